#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

// Tests that open real windows on a virtual X display (Xvfb, started by this binary's main) and
// drive them with real mouse input from xdotool, as a user would. The tests run on a worker
// thread; the main thread runs the framework's message loop.
namespace realwindow
{
// Runs a function on the message thread and waits for it.
void onMessageThread (std::function<void()> function);

template <typename Result>
Result readOnMessageThread (std::function<Result()> function)
{
    Result result {};
    onMessageThread ([&] { result = function(); });
    return result;
}

// The framework reads X events only when its connection's socket wakes it; events that an X
// call of its own (a sync while painting) already pulled off the socket wait for the next
// wake. A desktop always has some traffic; this bare display does not, so while a test waits
// it touches a property of the window it drives every so often, which wakes the framework.
void setWakeWindow (unsigned long nativeWindow);

// Polls a condition on the message thread until it holds or the time is up.
bool waitUntil (std::function<bool()> condition, std::chrono::milliseconds timeout = std::chrono::milliseconds (15000));

// Lets the message loop run for a while (repaints, timers).
void settle (std::chrono::milliseconds time = std::chrono::milliseconds (150));

// Runs xdotool with these arguments on the virtual display; false when it fails.
bool xdotool (const std::string& arguments);

// Screenshot of the whole virtual screen (ImageMagick's import), written to the render folder
// under the name given, and read back.
juce::Image screenshot (const std::string& name);

// The display's name, for messages.
std::string displayName();

// A screen point as xdotool's arguments.
inline std::string at (juce::Point<int> p)
{
    return std::to_string (p.x) + " " + std::to_string (p.y);
}

// A component of the test's own, shown as a window of its own on the virtual screen and closed,
// with any menu it left open, when the test ends.
template <typename Content>
struct OnScreen
{
    OnScreen()
    {
        onMessageThread ([this]
                         {
                             gallery = std::make_unique<Content>();
                             gallery->addToDesktop (0);
                             gallery->setVisible (true);
                             gallery->toFront (true);
                         });
        waitUntil ([this] { return gallery->isShowing() && gallery->getPeer() != nullptr; });
        setWakeWindow (readOnMessageThread<unsigned long> ([this] { return (unsigned long) (juce::pointer_sized_uint) gallery->getPeer()->getNativeHandle(); }));
        settle (std::chrono::milliseconds (300));
    }

    ~OnScreen()
    {
        setWakeWindow (0);
        onMessageThread ([this]
                         {
                             juce::PopupMenu::dismissAllActiveMenus();
                             gallery.reset();
                         });
    }

    std::unique_ptr<Content> gallery;
};
} // namespace realwindow
