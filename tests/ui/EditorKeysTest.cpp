#include "ui/EditorFixture.h"

#include "ui/panels/RangeEditPopup.h"
#include "ui/widgets/DynamicsTolerancePopup.h"

// Where the window's keys go: never to a button or a menu button the user clicked, and into a
// popup's field so that what is typed replaces the value it shows.
using namespace editortest;

namespace
{
class EditorKeysTest : public EditorTest
{
};

// The window's buttons and combo boxes, with those of every panel and popup it has opened.
std::vector<juce::Component*> clickControls (juce::Component& window)
{
    std::vector<juce::Component*> found;

    for (auto* child : descendants (window))
        if (dynamic_cast<juce::Button*> (child) != nullptr || dynamic_cast<juce::ComboBox*> (child) != nullptr)
            found.push_back (child);

    return found;
}
} // namespace

TEST_F (EditorKeysTest, NoButtonOrMenuOfTheWindowOrItsPanelsTakesTheKeyboard)
{
    for (const auto view : { View::vocal, View::instStatus, View::instTarget })
    {
        SCOPED_TRACE (viewName (view));
        scene.clear();
        auto& editor = open (addView (scene, view));
        // Panels take the focus as they open, which only a window on screen can.
        OnScreen screen (*editor);
        enterView (editor, view);

        if (view == View::vocal)
        {
            editor->openCustomWeightedRmsPanel();
            editor->openFxGainMatchPanel();
            editor->openToneMatchPanel();
            ASSERT_NE (editor->tonePanel, nullptr);
        }

        editor->showRangeEditPopup (1, editor->getScreenBounds().withSize (10, 10));
        ASSERT_NE (findIn<RangeEditPopup> (editor.get()), nullptr);

        const auto controls = clickControls (*editor);
        // MATCH TO INST, the section rows, the tabs, the panels' and the popup's buttons and lists.
        EXPECT_GT (controls.size(), view == View::vocal ? 150u : 60u);

        for (auto* control : controls)
        {
            // A popup's buttons are reached with Tab (while enabled), as its fields are; a click
            // still gives them no keys.
            const auto inPopup = control->findParentComponentOfClass<juce::CallOutBox>() != nullptr;
            EXPECT_EQ (control->getWantsKeyboardFocus(), inPopup && control->isEnabled()) << control->getName() << " " << control->getComponentID();
            EXPECT_FALSE (control->getMouseClickGrabsKeyboardFocus()) << control->getName() << " " << control->getComponentID();
        }

        // The popup's box goes through the message loop once its window is closed.
        editors.clear();
        pumpMessages (50);
    }
}

TEST_F (EditorKeysTest, APopupsFieldTakesTheKeysWithItsTextSelected)
{
    auto& processor = addView (scene, View::vocal);
    auto& editor = open (processor);
    OnScreen screen (*editor);

    struct Case
    {
        const char* what;
        std::function<void()> show;
        std::function<juce::TextEditor*()> field;
        juce::String typed;
    };

    const Case cases[] {
        { "the history range, from the chart", [&] { editor->showRangeEditPopup (1, editor->getScreenBounds().withSize (10, 10)); },
          [&] { auto* popup = findIn<RangeEditPopup> (editor.get()); return popup != nullptr ? &popup->minEditor : nullptr; },
          "-40" },
        { "the dynamics tolerance, from the settings menu", [&] { editor->showDynamicsTolerancePopup(); },
          [&] { auto* popup = findIn<DynamicsTolerancePopup> (editor.get()); return popup != nullptr ? &popup->valueEditor : nullptr; },
          "2.5" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.show();
        auto* field = c.field();
        ASSERT_NE (field, nullptr);
        EXPECT_TRUE (field->hasKeyboardFocus (true));
        EXPECT_EQ (field->getHighlightedRegion(), juce::Range<int> (0, field->getTotalNumChars())) << field->getText();

        for (auto character : c.typed)
            pressKey (*field, juce::KeyPress ((int) character, 0, character));

        EXPECT_EQ (field->getText(), c.typed) << "the old value was replaced";
    }

    editors.clear();
    pumpMessages (50);
}
