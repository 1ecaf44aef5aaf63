/*
 * Runs the window tests against an Xvfb display that is started before the framework connects,
 * with the test bodies on a worker thread while main runs JUCE's message loop. The realwindow
 * helpers let a test run code on the message thread and block until it has run, poll a condition
 * with a timeout, move the real pointer with xdotool, and grab the root window with ImageMagick's
 * import. A second Xlib connection changes a property on the window named through setWakeWindow,
 * so the framework's side sees X traffic while a test waits. The helpers must be called from the
 * test thread, never from the message thread, since onMessageThread waits for the message thread.
 */
#include "RealWindow.h"
#include "helpers/MakeFolder.h"
#include "helpers/TestHome.h"
#include "helpers/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>
#include <unistd.h>

namespace
{
VirtualDisplay virtualDisplay;
std::string display;
Display* wakeConnection = nullptr;
// Zero means no window has been named yet; it is atomic so it can be stored and read from
// different threads.
std::atomic<unsigned long> wakeWindow { 0 };

void wakeTheFramework()
{
    // Does nothing until main has opened the wake connection and a test has named a window.
    const auto window = wakeWindow.load();
    if (wakeConnection == nullptr || window == 0)
        return;

    // Interned once, on the first wake, through the wake connection.
    static const auto property = XInternAtom (wakeConnection, "_OSTREVAN_TEST_WAKE", False);
    const unsigned char value = 0;
    // One 8-bit cardinal that replaces the old value each time; the value is always 0, so only the
    // change itself counts.
    XChangeProperty (wakeConnection, (Window) window, property, XA_CARDINAL, 8, PropModeReplace, &value, 1);
    // Flushed at once, because nothing else on this connection would push the request out.
    XFlush (wakeConnection);
}

bool startVirtualDisplay()
{
    if (! virtualDisplay.start (1280, 800))
        return false;

    display = virtualDisplay.name();
    // Overwritten so that the framework and the child tools, xdotool and import, all reach this
    // display.
    setenv ("DISPLAY", display.c_str(), 1);
    return true;
}

// As a host does: the framework installs no X error handler inside a plug-in, and Xlib's own
// ends the process on the first error, such as a property of a window manager this bare
// display does not run.
int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}

void stopVirtualDisplay()
{
    virtualDisplay.stop();
}
} // namespace

namespace realwindow
{
void onMessageThread (std::function<void()> function)
{
    std::promise<void> done;
    // The lambda captures by reference, which holds only because this thread blocks on the future
    // until the lambda has run.
    juce::MessageManager::callAsync ([&]
                                     {
                                         function();
                                         done.set_value();
                                     });
    done.get_future().wait();
}

void setWakeWindow (unsigned long nativeWindow)
{
    wakeWindow.store (nativeWindow);
}

bool waitUntil (std::function<bool()> condition, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    // Polls about every 20 ms on the message thread.
    for (int round = 1; std::chrono::steady_clock::now() < end; ++round)
    {
        if (readOnMessageThread<bool> (condition))
            return true;

        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        // Every fifth round, roughly every 100 ms, the framework is woken in case its loop is
        // idle.
        if (round % 5 == 0)
            wakeTheFramework();
    }
    // One last look after the deadline, so a condition that came true during the final sleep still
    // counts.
    return readOnMessageThread<bool> (condition);
}

void settle (std::chrono::milliseconds time)
{
    // Wakes before and after the wait.
    wakeTheFramework();
    std::this_thread::sleep_for (time);
    wakeTheFramework();
    // Then runs an empty task, so everything queued earlier on the message thread has been
    // dispatched before settle returns.
    onMessageThread ([] {});
}

bool xdotool (const std::string& arguments)
{
    // The arguments pass through the shell unquoted; the result is true only for exit status 0.
    return std::system (("xdotool " + arguments).c_str()) == 0;
}

juce::Image screenshot (const std::string& name)
{
    const auto folder = juce::File (OSTREVAN_UI_OUTPUT_DIR);
    makeFolder (folder);
    // Written under a name of this process first, so parallel runs never read each other's.
    const auto file = folder.getChildFile (name);
    const auto own = folder.getChildFile (name + "." + std::to_string (getpid()) + ".png");

    // Grabs the whole root window of the virtual display; on failure an invalid Image comes back,
    // which the tests check with isValid.
    if (std::system (("import -window root " + own.getFullPathName().toStdString()).c_str()) != 0)
        return {};

    // The image is loaded from this process's own file before the move, so a parallel run cannot
    // swap it; the shared name is then left behind for inspection.
    const auto image = juce::ImageFileFormat::loadFrom (own);
    own.moveFileTo (file);
    return image;
}

std::string displayName() { return display; }
} // namespace realwindow

// The display must exist before the framework connects to it.
int main (int argc, char** argv)
{
    useTestHome();
    ::testing::InitGoogleTest (&argc, argv);

    // ctest lists the tests first; that needs no display.
    if (::testing::GTEST_FLAG (list_tests))
        return RUN_ALL_TESTS();

    if (! startVirtualDisplay())
    {
        std::fprintf (stderr, "Could not start Xvfb (install it with tools/deps.sh)\n");
        return 1;
    }

    // Set before the wake connection is opened; Xlib's handler is process-wide, so errors on that
    // connection are ignored too.
    XSetErrorHandler (ignoreXError);
    wakeConnection = XOpenDisplay (display.c_str());

    int result = 1;
    {
        // JUCE's GUI state lives in this scope, so it is torn down before the wake connection is
        // closed and the display stops.
        const juce::ScopedJuceInitialiser_GUI juce;

        // The tests run off the message thread so their helpers can block on it; result is written
        // before the loop stops and read only after join.
        std::thread tests ([&result]
                           {
                               result = RUN_ALL_TESTS();
                               // The stop is itself queued as a message, behind anything the tests
                               // left on the queue.
                               juce::MessageManager::callAsync ([] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
                           });

        // Blocks here until that stop message runs.
        juce::MessageManager::getInstance()->runDispatchLoop();
        tests.join();
    }

    if (wakeConnection != nullptr)
        XCloseDisplay (wakeConnection);

    stopVirtualDisplay();
    return result;
}
