/*
 * Runs the host tool as a child process and drives it from a test, and reads the virtual display
 * directly. HostProcess puts the child's stdin, stdout and stderr on pipes and replaces DISPLAY
 * with the test's display. Commands go out as single lines, and each answer is the next line of
 * stdout. A background thread echoes stderr to this process's stderr and keeps a locked copy of
 * it. Screen keeps its own Xlib connection for geometry, focus, button grabs, overlay windows and
 * pixel reads. The free helpers wrap protocol commands and their expected answers, and are meant
 * to run in order: startedAndReady, then commands, then expectCleanExit.
 */
#include "ViewHostDriver.h"

#include "helpers/MakeFolder.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#ifndef OSTREVAN_HOST_TOOL
 #error "OSTREVAN_HOST_TOOL must name the built host tool"
#endif

extern char** environ;

namespace trw::viewtest
{
namespace
{
// Closes only an open descriptor and always marks it -1, so a second call on the same field does
// nothing.
void closeFd (int& fd)
{
    if (fd >= 0)
        close (fd);

    fd = -1;
}
} // namespace

HostProcess::HostProcess (const std::vector<std::string>& arguments)
{
    // Index 0 of each pair is the read end and index 1 the write end. O_CLOEXEC keeps the parent's
    // ends out of the child, while the dup2 copies onto 0, 1 and 2 lose the flag and stay open
    // there.
    int input[2], output[2], errorPipe[2];

    // On a pipe failure the object keeps pid -1 and all descriptors at -1, so isRunning is false
    // and the destructor has no thread to join.
    if (pipe2 (input, O_CLOEXEC) != 0 || pipe2 (output, O_CLOEXEC) != 0 || pipe2 (errorPipe, O_CLOEXEC) != 0)
        return;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2 (&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2 (&actions, errorPipe[1], STDERR_FILENO);

    // argv[0] is the tool path itself, followed by the caller's arguments.
    std::vector<std::string> argumentCopies { OSTREVAN_HOST_TOOL };
    argumentCopies.insert (argumentCopies.end(), arguments.begin(), arguments.end());

    // Only the host sees the virtual display; this process keeps none.
    std::vector<std::string> environment;
    // The 8-character compare matches exactly the "DISPLAY=" prefix, so any inherited display is
    // dropped before the virtual one is added.
    for (auto** variable = environ; *variable != nullptr; ++variable)
        if (std::strncmp (*variable, "DISPLAY=", 8) != 0)
            environment.emplace_back (*variable);

    environment.push_back ("DISPLAY=" + displayName());

    // The pointers point into the strings owned by argumentCopies and environment, so both vectors
    // must outlive posix_spawn. The trailing nullptr ends each list as posix_spawn requires.
    const auto pointers = [] (std::vector<std::string>& strings)
    {
        std::vector<char*> result;
        for (auto& string : strings)
            result.push_back (string.data());

        result.push_back (nullptr);
        return result;
    };

    auto argv = pointers (argumentCopies);
    auto envp = pointers (environment);

    // Even when spawning fails, the pipe ends below are still assigned. With the child's ends
    // closed here, reads then see end of file at once, and the error thread ends by itself.
    if (posix_spawn (&pid, OSTREVAN_HOST_TOOL, &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;

    posix_spawn_file_actions_destroy (&actions);

    // The parent must drop its copies of the child's ends. If it kept the write ends of stdout and
    // stderr, reads would never see end of file after the host exits.
    close (input[0]);
    close (output[1]);
    close (errorPipe[1]);
    toHost = input[1];
    fromHost = output[0];
    errorsFromHost = errorPipe[0];

    // Started only after errorsFromHost is set, because the thread reads that field.
    errorReader = std::thread ([this] { gatherErrors(); });
}

HostProcess::~HostProcess()
{
    // The end of its input makes the host leave as after `quit`.
    closeFd (toHost);

    // Gives the host 10 s to leave on its own, then kills it and reaps it with waitpid so no
    // zombie remains.
    if (isRunning() && ! waitForExit (10s))
    {
        kill (pid, SIGKILL);
        waitpid (pid, nullptr, 0);
        pid = -1;
    }

    // Joined only after the host is gone. Its stderr then closes, read returns 0 and gatherErrors
    // returns.
    if (errorReader.joinable())
        errorReader.join();

    // These ends are closed only after the join, because the thread reads errorsFromHost until
    // then.
    closeFd (fromHost);
    closeFd (errorsFromHost);
}

// Bytes read past a newline stay in `pending` for the next call. For example, one read of
// "ok\nready\n" returns "ok" now and "ready" on the next call without polling. A single deadline
// covers all the reads of one call.
std::optional<std::string> HostProcess::readLine (std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;

    for (;;)
    {
        if (const auto newline = pending.find ('\n'); newline != std::string::npos)
        {
            auto line = pending.substr (0, newline);
            pending.erase (0, newline + 1);
            return line;
        }

        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (end - std::chrono::steady_clock::now());

        // On timeout, a partial line stays in `pending` and is completed by a later call.
        if (fromHost < 0 || left.count() <= 0)
            return std::nullopt;

        pollfd fd { fromHost, POLLIN, 0 };
        // Waits at most the time left. An EINTR retries with the remaining time recomputed.
        const auto ready = poll (&fd, 1, (int) left.count());

        if (ready < 0 && errno == EINTR)
            continue;

        if (ready <= 0)
            return std::nullopt;

        char buffer[1024];
        const auto count = read (fromHost, buffer, sizeof (buffer));

        // Zero means the host closed its stdout, and a negative count means a read error. Both
        // give nothing.
        if (count <= 0)
            return std::nullopt;

        pending.append (buffer, (size_t) count);
    }
}

// Loops over partial writes. A write to a host that has exited fails with an error instead of
// ending this process, since the test's main ignores SIGPIPE.
std::optional<std::string> HostProcess::send (const std::string& command, std::chrono::milliseconds timeout)
{
    const auto line = command + "\n";

    for (size_t written = 0; written < line.size();)
    {
        const auto count = write (toHost, line.data() + written, line.size() - written);

        if (count < 0 && errno == EINTR)
            continue;

        if (count <= 0)
            return std::nullopt;

        written += (size_t) count;
    }

    // Commands and answers pair up only as long as every command yields exactly one line. An extra
    // or missing line shifts every later answer.
    return readLine (timeout);
}

// Polls waitpid without blocking every 20 ms until the deadline. Once the child is reaped, pid
// becomes -1, so a later call or the destructor never waits or kills again.
std::optional<int> HostProcess::waitForExit (std::chrono::milliseconds timeout)
{
    if (! isRunning())
        return std::nullopt;

    const auto end = std::chrono::steady_clock::now() + timeout;

    for (;;)
    {
        int status = 0;
        const auto result = waitpid (pid, &status, WNOHANG);

        if (result == pid)
        {
            pid = -1;
            return WIFEXITED (status) ? std::optional<int> (WEXITSTATUS (status)) : std::nullopt;
        }

        // A waitpid error ends the wait at once, without clearing pid.
        if (result < 0 || std::chrono::steady_clock::now() >= end)
            return std::nullopt;

        std::this_thread::sleep_for (20ms);
    }
}

// Returns a copy under the lock, since gatherErrors appends from its own thread.
std::string HostProcess::errorOutput() const
{
    const std::lock_guard<std::mutex> lock (errorLock);
    return errors;
}

// Each chunk is echoed and flushed at once, so plug-in messages reach the test log even if the
// test later hangs. It is then appended under the lock.
void HostProcess::gatherErrors()
{
    char buffer[1024];

    for (;;)
    {
        const auto count = read (errorsFromHost, buffer, sizeof (buffer));

        if (count < 0 && errno == EINTR)
            continue;

        if (count <= 0)
            return;

        std::fwrite (buffer, 1, (size_t) count, stderr);
        std::fflush (stderr);

        const std::lock_guard<std::mutex> lock (errorLock);
        errors.append (buffer, (size_t) count);
    }
}

// Stream extraction splits on any whitespace, so runs of spaces collapse, and an empty line gives
// an empty vector.
std::vector<std::string> words (const std::string& line)
{
    std::istringstream stream (line);
    std::vector<std::string> result;

    for (std::string word; stream >> word;)
        result.push_back (word);

    return result;
}

//==============================================================================
Screen::Screen() : display (XOpenDisplay (displayName().c_str())) {}

Screen::~Screen()
{
    if (display != nullptr)
        XCloseDisplay (display);
}

// The size comes from the window's attributes. The position comes from translating the window's
// origin into root coordinates, so it is absolute on the screen even inside a window manager
// frame.
std::optional<Screen::Bounds> Screen::windowBounds (unsigned long window)
{
    XWindowAttributes attributes {};
    int x = 0, y = 0;
    Window child = 0;

    if (display == nullptr || ! XGetWindowAttributes (display, (Window) window, &attributes)
        || ! XTranslateCoordinates (display, (Window) window, DefaultRootWindow (display), 0, 0, &x, &y, &child))
        return std::nullopt;

    return Bounds { x, y, attributes.width, attributes.height };
}

// Walks from the focus window up through its parents and answers true only when the host's window
// is a strict ancestor. Focus on the host window itself counts as false.
bool Screen::keyboardIsIn (unsigned long window)
{
    Window focus = 0;
    int revert = 0;

    if (display == nullptr || ! XGetInputFocus (display, &focus, &revert) || focus == (Window) window)
        return false;

    for (auto current = focus; current != 0;)
    {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;

        if (! XQueryTree (display, current, &root, &parent, &children, &count))
            return false;

        if (children != nullptr)
            XFree (children);

        if (parent == (Window) window)
            return true;

        // Stops once the parent is the root, because the top-level window was reached without
        // meeting the host's window.
        current = parent == root ? 0 : parent;
    }

    return false;
}

// Counts only direct children of the root whose map state is IsViewable.
int Screen::shownTopLevelWindows()
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;

    if (display == nullptr || ! XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count))
        return -1;

    auto shown = 0;

    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes attributes {};
        if (XGetWindowAttributes (display, children[i], &attributes) && attributes.map_state == IsViewable)
            ++shown;
    }

    if (children != nullptr)
        XFree (children);

    return shown;
}

// Copies from the root window, so coordinates are screen coordinates. Pixels come back row-major:
// index = row * width + column.
std::vector<uint32_t> Screen::read (int x, int y, int width, int height)
{
    if (display == nullptr)
        return {};

    auto* image = XGetImage (display, DefaultRootWindow (display), x, y, (unsigned int) width, (unsigned int) height, AllPlanes, ZPixmap);

    if (image == nullptr)
        return {};

    // The visual's masks say where each channel sits; a 24-bit display has 8 bits for each.
    const auto channel = [] (unsigned long pixel, unsigned long mask)
    {
        if (mask == 0)
            return 0u;

        // Finds the mask's lowest set bit. For example, red_mask 0xff0000 gives shift 16, so pixel
        // 0x123456 yields 0x12. The final & 0xff keeps 8 bits even for a wider mask.
        auto shift = 0;
        while (((mask >> shift) & 1) == 0)
            ++shift;

        return (unsigned int) ((pixel & mask) >> shift) & 0xffu;
    };

    std::vector<uint32_t> pixels;
    pixels.reserve ((size_t) (width * height));

    for (int row = 0; row < height; ++row)
    {
        for (int column = 0; column < width; ++column)
        {
            const auto pixel = XGetPixel (image, column, row);
            pixels.push_back (0xff000000u | (channel (pixel, image->red_mask) << 16) | (channel (pixel, image->green_mask) << 8)
                              | channel (pixel, image->blue_mask));
        }
    }

    XDestroyImage (image);
    return pixels;
}

void Screen::giveKeysTo (unsigned long window)
{
    if (display == nullptr)
        return;

    // The sync makes the server apply the focus change before this call returns.
    XSetInputFocus (display, (Window) window, RevertToParent, CurrentTime);
    XSync (display, False);
}

bool Screen::clickHeldBack (unsigned long window, Point point, std::chrono::milliseconds hold)
{
    if (display == nullptr)
        return false;

    // The window manager grabs the button on the host's window itself: the grab goes on the
    // innermost window under the point, the plug-in's, whose press the window manager's replays.
    Window target = (Window) window;
    // Descends from the host's window to the deepest window under the point, converting the point
    // into each child's coordinates on the way. The loop stops when no child lies there.
    for (auto x = point.x, y = point.y;;)
    {
        Window child = 0, below = 0;
        if (! XTranslateCoordinates (display, target, target, x, y, &x, &y, &child) || child == 0)
            break;

        XTranslateCoordinates (display, target, child, x, y, &x, &y, &below);
        target = child;
    }

    // A synchronous grab on the pointer freezes pointer events at the press until XAllowEvents
    // releases them.
    XGrabButton (display, Button1, AnyModifier, target, False, ButtonPressMask | ButtonReleaseMask, GrabModeSync,
                 GrabModeAsync, None, None);
    XSync (display, False);

    XEvent press {};
    // The click comes from xdotool in another process, but the grab belongs to this connection, so
    // the ButtonPress is queued here. The queue is polled for up to 5 s.
    const auto caught = clickAt (window, point) && eventually ([&]
    {
        while (XPending (display) > 0)
        {
            XNextEvent (display, &press);
            if (press.type == ButtonPress)
                return true;
        }
        return false;
    }, 5s);

    if (caught)
    {
        // Uses the press's server timestamp, so the focus change is ordered at the click, as a
        // click-to-focus manager does.
        XSetInputFocus (display, (Window) window, RevertToParent, press.xbutton.time);
        XSync (display, False);
        std::this_thread::sleep_for (hold);
        // ReplayPointer delivers the frozen press as if no grab existed, to the window under the
        // pointer, `hold` after the focus change.
        XAllowEvents (display, ReplayPointer, CurrentTime);
    }

    // The grab is removed whether or not a press was caught, so later clicks reach the target
    // normally.
    XUngrabButton (display, Button1, AnyModifier, target);
    XSync (display, False);
    return caught;
}

void Screen::wake (unsigned long window)
{
    if (display == nullptr)
        return;

    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;

    if (! XQueryTree (display, (Window) window, &root, &parent, &children, &count))
        return;

    // Atoms belong to the server, so the atom interned on the first connection stays valid for
    // later Screens on the same display.
    static const auto property = XInternAtom (display, "_OSTREVAN_TEST_WAKE", False);
    const unsigned char value = 0;

    // Only the direct children of the host's window are touched. The property's value does not
    // matter; the change itself is the traffic.
    for (unsigned int i = 0; i < count; ++i)
        XChangeProperty (display, children[i], property, XA_CARDINAL, 8, PropModeReplace, &value, 1);

    if (children != nullptr)
        XFree (children);

    XFlush (display);
}

bool Screen::coverAndUncover (int x, int y, int width, int height, uint32_t colour)
{
    if (display == nullptr)
        return false;

    // Out of any window manager's hands, and in a colour the 24-bit visual shows as it is.
    XSetWindowAttributes attributes {};
    attributes.override_redirect = True;
    // The low 24 bits of the 0xAARRGGBB colour become the pixel value, matching what read returns
    // apart from its forced alpha.
    attributes.background_pixel = colour & 0xffffffu;

    const auto cover = XCreateWindow (display, DefaultRootWindow (display), x, y, (unsigned int) width, (unsigned int) height, 0,
                                      CopyFromParent, InputOutput, nullptr /* the parent's visual */, CWOverrideRedirect | CWBackPixel,
                                      &attributes);
    XMapRaised (display, cover);
    XSync (display, False);

    // Waits until every pixel of the rectangle reads exactly the colour. Destroying the cover
    // afterwards exposes the windows beneath.
    const auto shown = eventually ([&]
                                   {
                                       const auto pixels = read (x, y, width, height);
                                       return ! pixels.empty()
                                           && std::all_of (pixels.begin(), pixels.end(), [colour] (uint32_t p) { return p == colour; });
                                   },
                                   5s);

    XDestroyWindow (display, cover);
    XSync (display, False);
    return shown;
}

bool xdotool (const std::string& arguments)
{
    // The arguments go to the shell unquoted, so they split into words there. Only exit status 0
    // counts as success.
    return std::system (("DISPLAY=" + displayName() + " xdotool " + arguments).c_str()) == 0;
}

juce::Image screenshotWindow (unsigned long window, const std::string& name)
{
    const auto folder = juce::File (OSTREVAN_UI_OUTPUT_DIR);
    makeFolder (folder);

    // Written under a name of this process first, so parallel runs never read each other's.
    const auto file = folder.getChildFile (name);
    // The image is loaded from this process's own file before that file is moved onto the shared
    // name.
    const auto own = folder.getChildFile (name + "." + std::to_string (getpid()) + ".png");
    // A window id of 0 captures the root window, meaning the whole screen.
    const auto command = "DISPLAY=" + displayName() + " import -window " + (window != 0 ? std::to_string (window) : std::string ("root")) + " "
                       + own.getFullPathName().toStdString();

    if (std::system (command.c_str()) != 0)
        return {};

    const auto image = juce::ImageFileFormat::loadFrom (own);
    own.moveFileTo (file);
    return image;
}

std::vector<std::string> hostArguments (std::vector<std::string> extra)
{
    std::vector<std::string> arguments { "--view", "--bundle", OSTREVAN_BUNDLE_PATH };
    arguments.insert (arguments.end(), extra.begin(), extra.end());
    return arguments;
}

// Expects "opened I ID W H"; for example, "opened 1 123 972 612" gives id 123 and size 972 by 612.
// Any other shape or index is reported as a test failure.
std::optional<OpenedWindow> openView (HostProcess& host, int index)
{
    const auto answer = host.send ("open " + std::to_string (index));
    const auto parts = words (answer.value_or (""));

    if (parts.size() != 5 || parts[0] != "opened" || parts[1] != std::to_string (index))
    {
        ADD_FAILURE() << "open " << index << " answered \"" << answer.value_or ("(nothing)") << "\"";
        return std::nullopt;
    }

    return OpenedWindow { std::stoul (parts[2]), std::stoi (parts[3]), std::stoi (parts[4]) };
}

bool startedAndReady (HostProcess& host)
{
    if (! host.isRunning())
    {
        ADD_FAILURE() << "the host did not start: " << OSTREVAN_HOST_TOOL;
        return false;
    }

    // Loading the bundle and its first instances may take a while on a loaded machine.
    const auto answer = host.readLine (60s);
    // The very first line must be exactly "ready". Otherwise the failure carries the stderr
    // gathered so far.
    if (answer != std::optional<std::string> ("ready"))
    {
        ADD_FAILURE() << "the host said \"" << answer.value_or ("(nothing)") << "\" instead of ready; its errors:\n"
                      << host.errorOutput();
        return false;
    }

    return true;
}

std::unique_ptr<juce::XmlElement> savedState (HostProcess& host, int index)
{
    // Expects "state I DATA", where DATA is base64 of the chunk that getXmlFromBinary reads. Any
    // mismatch gives nullptr.
    const auto parts = words (host.send ("state " + std::to_string (index)).value_or (""));

    if (parts.size() != 3 || parts[0] != "state")
        return nullptr;

    juce::MemoryOutputStream chunk;
    if (! juce::Base64::convertFromBase64 (chunk, parts[2]))
        return nullptr;

    return juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getDataSize());
}

const juce::XmlElement* appliedOf (const std::unique_ptr<juce::XmlElement>& state)
{
    return state != nullptr ? state->getChildByName ("applied") : nullptr;
}

bool loadState (HostProcess& host, int index, const juce::XmlElement& state)
{
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (state, chunk);
    const auto reply = host.send ("load " + std::to_string (index) + " "
                                  + juce::Base64::toBase64 (chunk.getData(), chunk.getSize()).toStdString());
    const auto loaded = "loaded " + std::to_string (index) + " ok";
    EXPECT_EQ (reply, std::optional<std::string> (loaded));
    return reply == loaded;
}

// Edits the "applied" child in place inside the whole saved tree, then sends the entire tree back.
bool loadEdited (HostProcess& host, int index, const std::function<void (juce::XmlElement& applied)>& edit)
{
    auto state = savedState (host, index);
    auto* applied = state != nullptr ? state->getChildByName ("applied") : nullptr;
    if (applied == nullptr)
    {
        ADD_FAILURE() << "instance " << index << " gave no state with an \"applied\" tree";
        return false;
    }

    edit (*applied);
    return loadState (host, index, *state);
}

// The point is relative to the window's top-left corner. The 0 returned on failure never equals a
// real read, since read always sets alpha to 0xff.
uint32_t pixelAt (Screen& screen, unsigned long window, Screen::Point point)
{
    const auto bounds = screen.windowBounds (window);
    const auto pixels = bounds ? screen.read (bounds->x + point.x, bounds->y + point.y, 1, 1) : std::vector<uint32_t> {};
    return pixels.empty() ? 0u : pixels.front();
}

bool isAccent (uint32_t pixel)
{
    // For example, 0xff40c090 has g 0xc0 > 0xa0, g > r + 0x40 = 0x80 and b 0x90 > r + 0x20 = 0x60,
    // so it counts as accent. A grey such as 0xffc0c0c0 fails the green test.
    const auto r = (int) ((pixel >> 16) & 0xffu), g = (int) ((pixel >> 8) & 0xffu), b = (int) (pixel & 0xffu);
    return g > 0xa0 && g > r + 0x40 && b > r + 0x20;
}

// The area is relative to the window. -1 means the window or its pixels could not be read, which
// is distinct from 0 matching pixels.
int pixelsWhere (Screen& screen, unsigned long window, Screen::Bounds area, const std::function<bool (uint32_t)>& wanted)
{
    const auto bounds = screen.windowBounds (window);
    if (! bounds)
        return -1;

    const auto pixels = screen.read (bounds->x + area.x, bounds->y + area.y, area.width, area.height);
    return pixels.empty() ? -1 : (int) std::count_if (pixels.begin(), pixels.end(), wanted);
}

int accentPixels (Screen& screen, unsigned long window, Screen::Bounds area)
{
    return pixelsWhere (screen, window, area, isAccent);
}

double parameterValue (const std::unique_ptr<juce::XmlElement>& state, const char* id)
{
    // Searches only the direct children of the state for an id attribute. The NaN fallback makes
    // any comparison with it fail.
    const auto* entry = state != nullptr ? state->getChildByAttribute ("id", id) : nullptr;
    return entry != nullptr ? entry->getDoubleAttribute ("value", std::nan ("")) : std::nan ("");
}

bool clickAt (unsigned long window, Screen::Point point, const std::string& clicks)
{
    // The move is relative to the window's origin, and the click words follow the move within the
    // same xdotool run.
    return xdotool ("mousemove --window " + std::to_string (window) + " " + std::to_string (point.x) + " "
                    + std::to_string (point.y) + " " + clicks);
}

void expectCleanExit (HostProcess& host)
{
    // "bye" must arrive before the wait, so the exit code checked is that of an orderly quit.
    EXPECT_EQ (host.send ("quit"), std::optional<std::string> ("bye"));
    EXPECT_EQ (host.waitForExit(), std::optional<int> (0));

    const auto errors = host.errorOutput();
    EXPECT_EQ (errors.find ("JUCE Assertion failure"), std::string::npos);
    // The plug-in lets go of every run loop of a window it leaves.
    EXPECT_EQ (errors.find ("still watches"), std::string::npos);
    EXPECT_EQ (errors.find ("still runs"), std::string::npos);
}

} // namespace trw::viewtest
