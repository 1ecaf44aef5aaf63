// What opening one of the window's menus costs the host's message thread, between the click and
// the menu on the screen: building it from the processors' and the settings' state, and building
// and showing it (the framework makes, places and maps the menu's window). The window is a VOCAL
// beside an INST and a second VOCAL, with an update known, so every menu holds all it can. The
// budget is 2 ms for each. Showing waits for the X server's replies while the framework makes the
// menu's window: the real time includes that wait, the CPU time is the message thread's own work.
//
// Showing needs an X display: the program starts a virtual one of its own (Xvfb) before the
// framework connects, so no menu ever opens on the developer's desktop; without Xvfb the showing
// benchmarks report an error and only the building ones run.

#include "plugin/TarrowinProcessor.h"
#include "settings/AppSettings.h"
#include "tests/helpers/VirtualDisplay.h"
#include "ui/editor/TarrowinEditor.h"

#include <benchmark/benchmark.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <memory>
#include <vector>

// The plug-in's build permits no modal loops, so MessageManager::runDispatchLoopUntil is not
// there; the function it runs on is.
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double menuBudgetMs = 2.0;

VirtualDisplay& virtualDisplay()
{
    static VirtualDisplay display;
    return display;
}

// As a host does: the framework installs no X error handler inside a plug-in, and Xlib's own
// ends the process on the first error, such as a property of a window manager this bare display
// does not run.
int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}

// Before main, and so before the framework first asks for a display.
[[maybe_unused]] const bool displayStarted = []
{
    if (! virtualDisplay().start (1280, 800))
        return false;

    ::setenv ("DISPLAY", virtualDisplay().name().c_str(), 1);
    XSetErrorHandler (ignoreXError);
    return true;
}();

struct MenuRig
{
    MenuRig()
    {
        auto& settings = AppSettings::getInstance();
        // No request thread competes with the measured work.
        settings.setUpdateChecksEnabled (false);
        settings.setLatestSeen ("9.0.0", "https://example.com/releases/9.0.0");

        for (const auto role : { roleInst, roleVocal, roleVocal })
        {
            auto processor = std::make_unique<TarrowinProcessor>();
            auto* parameter = processor->getValueTreeState().getParameter ("role");
            parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) role));
            processor->handleUpdateNowIfNeeded();
            processor->prepareToPlay (sampleRate, blockSize);
            processors.push_back (std::move (processor));
        }

        processors[1]->measMode = 2;
        editor = std::make_unique<TarrowinEditor> (*processors[1]);
        editor->timerCallback();
    }

    ~MenuRig()
    {
        editor.reset();

        if (wakeConnection != nullptr)
            XCloseDisplay (wakeConnection);

        AppSettings::getInstance().setLatestSeen ({}, {});
    }

    bool putOnScreen()
    {
        if (! displayStarted)
            return false;

        editor->addToDesktop (0);
        editor->setVisible (true);
        wakeConnection = XOpenDisplay (virtualDisplay().name().c_str());
        pump();
        return editor->isShowing() && wakeConnection != nullptr;
    }

    // Closes the menus and runs what that and the window's own drawing posted, as a host's loop
    // would between two clicks.
    void closeMenusAndPump()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        pump();
    }

    // The framework reads X events when its connection's socket wakes it; those its own calls
    // already pulled off the socket wait for the next wake, and every window it destroys scans
    // all that wait. A desktop's traffic wakes it all the time; this bare display needs a touch
    // on a property of the window to do so, or the queue grows from one menu to the next.
    void pump()
    {
        if (wakeConnection != nullptr)
        {
            const auto window = (::Window) (juce::pointer_sized_uint) editor->getPeer()->getNativeHandle();
            static const auto property = XInternAtom (wakeConnection, "_OSTREVAN_BENCH_WAKE", False);
            const unsigned char value = 0;
            XChangeProperty (wakeConnection, window, property, XA_CARDINAL, 8, PropModeReplace, &value, 1);
            XSync (wakeConnection, False);
        }

        const auto end = juce::Time::getMillisecondCounter() + 5;

        while (juce::Time::getMillisecondCounter() < end)
            juce::dispatchNextMessageOnSystemQueue (true);
    }

    Display* wakeConnection = nullptr;

    std::vector<std::unique_ptr<TarrowinProcessor>> processors;
    // Declared last, so the window goes before the processors it polls.
    std::unique_ptr<TarrowinEditor> editor;
};

enum class Menu
{
    measurement,
    settings,
    update
};

juce::PopupMenu build (TarrowinEditor& editor, Menu menu)
{
    switch (menu)
    {
        case Menu::measurement: return editor.buildMeasurementMenu();
        case Menu::settings: return editor.buildSettingsMenu();
        case Menu::update: return editor.buildUpdateMenu();
    }

    return {};
}

void show (TarrowinEditor& editor, Menu menu)
{
    switch (menu)
    {
        case Menu::measurement: editor.showMeasurementMenu(); return;
        case Menu::settings: editor.showSettingsMenu(); return;
        case Menu::update: editor.showUpdateMenu(); return;
    }
}

void report (benchmark::State& state, const juce::PopupMenu& menu)
{
    state.counters["entries"] = menu.getNumItems();
    state.counters["budget_ms"] = menuBudgetMs;
}

void buildMenu (benchmark::State& state, Menu which)
{
    MenuRig rig;

    for (auto _ : state)
        benchmark::DoNotOptimize (build (*rig.editor, which));

    report (state, build (*rig.editor, which));
}

void buildAndShowMenu (benchmark::State& state, Menu which)
{
    MenuRig rig;

    if (! rig.putOnScreen())
    {
        state.SkipWithError ("no display: Xvfb did not start");
        return;
    }

    for (auto _ : state)
    {
        show (*rig.editor, which);

        state.PauseTiming();
        rig.closeMenusAndPump();
        state.ResumeTiming();
    }

    report (state, build (*rig.editor, which));
    state.counters["desktop_windows"] = juce::Desktop::getInstance().getNumComponents();
}
} // namespace

BENCHMARK_CAPTURE (buildMenu, measurement, Menu::measurement)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (buildMenu, settings, Menu::settings)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (buildMenu, update, Menu::update)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (buildAndShowMenu, measurement, Menu::measurement)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (buildAndShowMenu, settings, Menu::settings)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (buildAndShowMenu, update, Menu::update)->Unit (benchmark::kMicrosecond);
