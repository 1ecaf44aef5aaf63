#include "RealWindow.h"
#include "helpers/ProcessorRig.h"
#include "ui/editor/TarrowinEditor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// The two gain match panels in a real plug-in window on a virtual display, typed into with real
// keys after real clicks, as a user does: the focus has to reach the field under the pointer.

using namespace realwindow;

namespace
{
template <int role, bool keep>
struct WindowOn : public juce::Component
{
    WindowOn()
    {
        testrig::setRole (processor, role);
        processor.prepareToPlay (testrig::sampleRate, 512);
        if (keep)
            processor.setGainMatchMode (1);

        editor = std::make_unique<TarrowinEditor> (processor);
        addAndMakeVisible (*editor);
        setBounds (40, 40, editor->getWidth(), editor->getHeight());
    }

    ~WindowOn() override { editor.reset(); }

    TarrowinProcessor processor;
    std::unique_ptr<TarrowinEditor> editor;
};

using KeepWindow = WindowOn<roleVocal, true>;
using FxWindow = WindowOn<roleNone, false>;

template <typename Window>
juce::Point<int> screenCentreOf (OnScreen<Window>& window, std::function<juce::Component&()> find)
{
    juce::ignoreUnused (window);
    return readOnMessageThread<juce::Point<int>> ([&] { return find().getScreenBounds().getCentre(); });
}

juce::Component& textBoxOf (juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return *label;
    return slider;
}
} // namespace

TEST (ModePanelsWindow, ATargetTypedIntoTheLoudnessKeepPanel)
{
    OnScreen<KeepWindow> window;
    auto& processor = window.gallery->processor;
    auto& panel = window.gallery->editor->keepPanel;
    ASSERT_TRUE (readOnMessageThread<bool> ([&] { return panel.isShowing(); }));

    const auto box = screenCentreOf<KeepWindow> (window, [&]() -> juce::Component& { return textBoxOf (panel.targetField); });
    ASSERT_TRUE (xdotool ("mousemove " + at (box) + " click 1")) << "on " << displayName();
    ASSERT_TRUE (waitUntil ([&] { return panel.targetField.hasKeyboardFocus (true); })) << "the text box took no focus";
    ASSERT_TRUE (xdotool ("key ctrl+a"));
    ASSERT_TRUE (xdotool ("type --delay 30 -- -20"));
    ASSERT_TRUE (xdotool ("key Return"));

    EXPECT_TRUE (waitUntil ([&] { return processor.keepTargetReady.load() && processor.keepTargetLufs.load() == -20.0f; }))
        << "target " << processor.keepTargetLufs.load();
    settle();
    screenshot ("mode-panels-loudness-keep.png");
}

TEST (ModePanelsWindow, TheFxPanelTakesANameAndOnlyPlainEscapeClosesIt)
{
    OnScreen<FxWindow> window;
    auto& processor = window.gallery->processor;
    processor.getFxGainMatch().setMode (trw::fx::modeBefore + trw::fx::modeAfter);
    onMessageThread ([&] { window.gallery->editor->openFxGainMatchPanel(); });
    auto* panel = readOnMessageThread<FxGainMatchEditor*> ([&] { return window.gallery->editor->fxPanel.get(); });
    ASSERT_NE (panel, nullptr);
    ASSERT_TRUE (waitUntil ([&] { return panel->isShowing() && panel->nameEditor.isEnabled(); }));

    const auto name = screenCentreOf<FxWindow> (window, [&]() -> juce::Component& { return panel->nameEditor; });
    ASSERT_TRUE (xdotool ("mousemove " + at (name) + " click 1")) << "on " << displayName();
    ASSERT_TRUE (waitUntil ([&] { return panel->nameEditor.hasKeyboardFocus (true); })) << "the name took no focus";
    ASSERT_TRUE (xdotool ("key ctrl+a"));
    ASSERT_TRUE (xdotool ("type --delay 30 Lead"));
    // Two of the panel's own ticks while the user types leave the text alone.
    settle (std::chrono::milliseconds (250));
    ASSERT_TRUE (xdotool ("key Return"));
    EXPECT_TRUE (waitUntil ([&] { return processor.getFxGainMatch().getSettings().name == "Lead"; }))
        << "name " << processor.getFxGainMatch().getSettings().name;
    settle();
    screenshot ("mode-panels-fx-gain-match.png");

    // The keys go to the panel once it has the focus back.
    onMessageThread ([&] { panel->grabKeyboardFocus(); });
    ASSERT_TRUE (xdotool ("key shift+Escape"));
    settle (std::chrono::milliseconds (300));
    EXPECT_TRUE (readOnMessageThread<bool> ([&] { return panel->isVisible(); })) << "Shift+Escape closed the panel";
    ASSERT_TRUE (xdotool ("key Escape"));
    EXPECT_TRUE (waitUntil ([&] { return ! panel->isVisible() && ! panel->isTimerRunning(); }));
}

TEST (ModePanelsWindow, TheFxPanelTakesTheKeyboardAndTabStaysInsideIt)
{
    OnScreen<FxWindow> window;
    window.gallery->processor.getFxGainMatch().setMode (trw::fx::modeBefore + trw::fx::modeAfter);
    onMessageThread ([&] { window.gallery->editor->openFxGainMatchPanel(); });
    auto* panel = readOnMessageThread<FxGainMatchEditor*> ([&] { return window.gallery->editor->fxPanel.get(); });
    ASSERT_NE (panel, nullptr);
    ASSERT_TRUE (waitUntil ([&] { return panel->isShowing() && panel->hasKeyboardFocus (false); })) << "the panel took no focus";

    // Tab after Tab, past the last control and back past the first: the focus goes round the
    // panel's controls only.
    std::vector<std::string> presses (16, "Tab");
    presses.insert (presses.end(), 16, "shift+Tab");
    for (const auto& keys : presses)
    {
        SCOPED_TRACE (keys);
        ASSERT_TRUE (xdotool ("key " + keys));
        settle (std::chrono::milliseconds (60));
        EXPECT_TRUE (readOnMessageThread<bool> ([&]
                                                {
                                                    auto* focused = juce::Component::getCurrentlyFocusedComponent();
                                                    return focused != nullptr && focused != panel && panel->isParentOf (focused);
                                                }))
            << "focus left the panel";
    }

    // Escape reaches the panel from the control that holds the keyboard (the name field keeps an
    // Escape for its typing).
    for (int i = 0; i < 3 && readOnMessageThread<bool> ([] { return dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()) != nullptr; }); ++i)
    {
        ASSERT_TRUE (xdotool ("key Tab"));
        settle (std::chrono::milliseconds (120));
    }
    ASSERT_TRUE (xdotool ("key Escape"));
    EXPECT_TRUE (waitUntil ([&] { return ! panel->isVisible(); }));
}

TEST (ModePanelsWindow, TheSourceListKeepsItsItemsWhileItsPopupIsOpen)
{
    // Processors are made and destroyed on the message thread, as a host does.
    std::unique_ptr<TarrowinProcessor> firstBefore, secondBefore;
    const auto addBefore = [] (std::unique_ptr<TarrowinProcessor>& processor, const char* name)
    {
        onMessageThread ([&]
                         {
                             processor = std::make_unique<TarrowinProcessor>();
                             processor->getFxGainMatch().setName (name);
                             processor->getFxGainMatch().setMode (trw::fx::modeBefore);
                         });
    };
    addBefore (firstBefore, "First");

    OnScreen<FxWindow> window;
    window.gallery->processor.getFxGainMatch().setMode (trw::fx::modeAfter);
    onMessageThread ([&] { window.gallery->editor->openFxGainMatchPanel(); });
    auto* panel = readOnMessageThread<FxGainMatchEditor*> ([&] { return window.gallery->editor->fxPanel.get(); });
    ASSERT_NE (panel, nullptr);
    ASSERT_TRUE (waitUntil ([&] { return panel->sourceList.isEnabled() && panel->sourceList.getNumItems() == 1; }));

    const auto list = screenCentreOf<FxWindow> (window, [&]() -> juce::Component& { return panel->sourceList; });
    ASSERT_TRUE (xdotool ("mousemove " + at (list) + " click 1")) << "on " << displayName();
    ASSERT_TRUE (waitUntil ([&] { return panel->sourceList.isPopupActive(); })) << "no popup opened";
    screenshot ("mode-panels-fx-source-popup.png");

    // A second Before appears while the user looks at the list; the panel's timer runs on, for
    // as many refreshes as the user's look of 800 ms gives, a rebuild's turn among them. A loaded
    // machine runs fewer in that time, so they are counted rather than timed.
    addBefore (secondBefore, "Second");
    const auto refreshes = readOnMessageThread<int> ([&] { return panel->getRefreshCount(); });
    ASSERT_TRUE (waitUntil ([&] { return panel->getRefreshCount() >= refreshes + 8; })) << "the panel's timer ran";
    EXPECT_TRUE (readOnMessageThread<bool> ([&] { return panel->getSenders().size() == 1 && panel->sourceList.getNumItems() == 1; }))
        << "the list was rebuilt under its open popup";

    ASSERT_TRUE (xdotool ("key Escape"));
    EXPECT_TRUE (waitUntil ([&] { return ! panel->sourceList.isPopupActive(); }));
    EXPECT_TRUE (waitUntil ([&] { return panel->sourceList.getNumItems() == 2; })) << "no rebuild after the popup closed";
    EXPECT_TRUE (readOnMessageThread<bool> ([&] { return panel->isVisible(); })) << "the popup's Escape is not the panel's";
    onMessageThread ([&]
                     {
                         secondBefore.reset();
                         firstBefore.reset();
                     });
}
