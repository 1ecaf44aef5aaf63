#pragma once

// Drives `ostrevan-host --view` on the test's virtual display: its line protocol through pipes,
// the mouse through xdotool, and the screen's pixels through the display's own connection.

#include <juce_graphics/juce_graphics.h>

#include <memory>

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

// Xlib's display connection, whose header stays out of the tests' way.
struct _XDisplay;

namespace trw::viewtest
{
using namespace std::chrono_literals;

// The display main started for this process, as ":N".
const std::string& displayName();

// The host tool with its stdin, stdout and stderr on pipes of this process and DISPLAY set to
// the virtual display. Its stderr is gathered and also passed on to this process's stderr, so a
// plug-in's assertion reaches the test log.
class HostProcess
{
public:
    explicit HostProcess (const std::vector<std::string>& arguments);
    ~HostProcess();

    bool isRunning() const noexcept { return pid > 0; }

    // One line of output, without its newline; nothing when none arrives in time.
    std::optional<std::string> readLine (std::chrono::milliseconds timeout = 30s);

    // Sends one command and waits for its one-line answer.
    std::optional<std::string> send (const std::string& command, std::chrono::milliseconds timeout = 30s);

    // Waits for the process to end; its exit code, or nothing when it did not end in time or was
    // killed by a signal.
    std::optional<int> waitForExit (std::chrono::milliseconds timeout = 30s);

    std::string errorOutput() const;

private:
    void gatherErrors();

    pid_t pid = -1;
    int toHost = -1, fromHost = -1, errorsFromHost = -1;
    std::string pending;
    std::thread errorReader;
    mutable std::mutex errorLock;
    std::string errors;

    HostProcess (const HostProcess&) = delete;
    HostProcess& operator= (const HostProcess&) = delete;
};

// Space-separated words of a line.
std::vector<std::string> words (const std::string& line);

// Polls a condition every few milliseconds until it holds or the time is up.
template <typename Condition>
bool eventually (Condition&& condition, std::chrono::milliseconds timeout = 10s)
{
    const auto end = std::chrono::steady_clock::now() + timeout;

    while (std::chrono::steady_clock::now() < end)
    {
        if (condition())
            return true;

        std::this_thread::sleep_for (20ms);
    }

    return condition();
}

//==============================================================================
// Reads pixels straight off the virtual display, as 0xAARRGGBB with opaque alpha.
class Screen
{
public:
    Screen();
    ~Screen();

    bool isOpen() const noexcept { return display != nullptr; }

    struct Point
    {
        int x, y;
    };

    struct Bounds
    {
        int x, y, width, height;
    };

    // Where a window is on the screen and how large it is now.
    std::optional<Bounds> windowBounds (unsigned long window);

    // How many windows show at the top of the screen's window tree: the window manager's frames
    // and the windows it does not manage, such as an open menu; -1 when it cannot be read.
    int shownTopLevelWindows();

    // Whether the X input focus is on a window inside the host's window (the plug-in's view), so
    // typed keys go to the view: a user types once the caret shows, which on a busy machine can
    // be well after the field showed.
    bool keyboardIsIn (unsigned long window);

    // Gives the X input focus to a window, as a host's toolkit takes the keys for its own window.
    void giveKeysTo (unsigned long window);

    // A click at a point of the host's window that a busy window manager holds back: the press is
    // caught by a button grab on the window, the keys go to the window as a window manager that
    // focuses on click gives them, and only after `hold` does the press come down to what lies
    // under the pointer. False when the press never came to the grab.
    bool clickHeldBack (unsigned long window, Point point, std::chrono::milliseconds hold);

    // The pixels of a rectangle of the screen, row by row; empty when it cannot be read.
    std::vector<uint32_t> read (int x, int y, int width, int height);

    // The plug-in's framework reads X events only when its connection's socket wakes it; events
    // an X call of its own (a sync while painting) already pulled off the socket wait for the next
    // wake. A desktop always has some traffic, this bare display has none, so a waiting test
    // touches a property of the windows inside the host's window now and then.
    void wake (unsigned long window);

    // Polls a condition until it holds or the time is up, waking the window's framework between
    // rounds.
    template <typename Condition>
    bool eventuallyIn (unsigned long window, Condition&& condition, std::chrono::milliseconds timeout = 10s)
    {
        auto round = 0;
        return eventually ([&]
                           {
                               if (++round % 5 == 0)
                                   wake (window);

                               return condition();
                           },
                           timeout);
    }

    // Lays a window of this process over a rectangle until the screen shows its colour, then
    // takes it away again. The windows below get Expose events for the rectangle; one whose
    // events nobody serves keeps the cover's colour there, as its background is none. False
    // when the cover never showed.
    bool coverAndUncover (int x, int y, int width, int height, uint32_t colour);

private:
    ::_XDisplay* display = nullptr;

    Screen (const Screen&) = delete;
    Screen& operator= (const Screen&) = delete;
};

// Runs xdotool with these arguments on the virtual display; false when it fails.
bool xdotool (const std::string& arguments);

// ImageMagick's picture of one window (0: the whole screen), written to the render folder under
// this name and read back; an invalid image when import fails.
juce::Image screenshotWindow (unsigned long window, const std::string& name);

// The host's command line for the bundle under test in view mode, with these extra arguments.
std::vector<std::string> hostArguments (std::vector<std::string> extra);

// A window the host opened: its X id and size.
struct OpenedWindow
{
    unsigned long id = 0;
    int width = 0, height = 0;
};

// Opens instance index's window; a failure is reported and gives nothing.
std::optional<OpenedWindow> openView (HostProcess& host, int index);

// The host started and said it is ready; a failure is reported.
bool startedAndReady (HostProcess& host);

// The plug-in's own tree in the chunk the host would save with the project; nothing when the
// host gives no state.
std::unique_ptr<juce::XmlElement> savedState (HostProcess& host, int index);
const juce::XmlElement* appliedOf (const std::unique_ptr<juce::XmlElement>& state);

// Hands instance index the chunk of this tree, as opening a project does; true when the host
// says it loaded it.
bool loadState (HostProcess& host, int index, const juce::XmlElement& state);

// A parameter's plain value in a saved state; NaN without one.
double parameterValue (const std::unique_ptr<juce::XmlElement>& state, const char* id);

// The instance's saved state with `edit` applied to its "applied" tree, handed back to it as a
// project would; false when there is no such state or the host does not load it.
bool loadEdited (HostProcess& host, int index, const std::function<void (juce::XmlElement& applied)>& edit);

// One pixel of a window, 0 when it cannot be read.
uint32_t pixelAt (Screen& screen, unsigned long window, Screen::Point point);

// The theme's accent (mint) as the screen shows it, anti-aliased edges included.
bool isAccent (uint32_t pixel);

// The pixels of a window's area that are wanted; -1 when they cannot be read.
int pixelsWhere (Screen& screen, unsigned long window, Screen::Bounds area, const std::function<bool (uint32_t)>& wanted);

// The pixels of a window's area in the accent; -1 when they cannot be read.
int accentPixels (Screen& screen, unsigned long window, Screen::Bounds area);

// Asks the host to quit and expects a clean end: exit code 0, no framework assertion and no
// timer or watch left behind on stderr.
void expectCleanExit (HostProcess& host);

// Moves the pointer to a point of the window and clicks there (xdotool's words after the move).
bool clickAt (unsigned long window, Screen::Point point, const std::string& clicks = "click 1");

} // namespace trw::viewtest
