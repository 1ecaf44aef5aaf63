/*
 * Opens the vocal view's editor on screen and drives its call-out popups through the editor.
 * showRmsTimePopup and showDynamicsTolerancePopup each put a CallOutBox into the editor and hold
 * it in currentCallOut, and a new launch replaces the box already open. The tests check where the
 * box lands at two zooms and that only one box remains once the message loop has deleted the old
 * one. They also check that each RMS Time drag or typed value is one undo step, and that changes
 * are refused while a partner slot learns. A drag cut short must not leave a gesture open, and the
 * tolerance is stored rounded without an undo step. TearDown dismisses any open box and pumps
 * messages before the window goes.
 */
#include "ui/EditorFixture.h"

#include "helpers/ProcessorTestAccess.h"
#include "ui/widgets/DynamicsTolerancePopup.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

// The window's small popups in their call-out boxes: where the box goes, that one replaces
// another, and what the RMS Time slider and the tolerance field send to the processor. The
// window stands in a headless top-level window, as a call-out box takes the keyboard focus.
using namespace editortest;

namespace
{
// The point at the slider's mid-height where value lies along it, used for synthesised mouse
// events.
juce::Point<float> pointOfValue (juce::Slider& slider, double value)
{
    return { (float) slider.getPositionOfValue (value), (float) slider.getHeight() * 0.5f };
}

// The last one wins when the cases measure something, so a nested mode never leaks.
struct MeasureInKRms
{
    // Sets measMode to 1 for the guard's lifetime and back to 0 in the destructor, so a failed
    // ASSERT still restores it.
    explicit MeasureInKRms (TarrowinProcessor& p) : processor (p) { processor.measMode = 1; }
    ~MeasureInKRms() { processor.measMode = 0; }
    TarrowinProcessor& processor;
};
} // namespace

class EditorCallOuts : public EditorTest
{
protected:
    // Adds the vocal view, opens its editor and puts that editor on screen, in that order.
    void SetUp() override
    {
        vocal = &addView (scene, View::vocal);
        window = &open (*vocal);
        screen = std::make_unique<OnScreen> (**window);
    }

    // Dismisses any open box while the editor still exists, then pumps messages so the box is
    // deleted before the screen and editor go. window is null when a test has already closed the
    // window.
    void TearDown() override
    {
        if (window != nullptr)
            if (auto* open = editor().currentCallOut.getComponent())
                open->dismiss();

        pumpMessages (30);
        screen.reset();
        EditorTest::TearDown();
    }

    TarrowinEditor& editor() { return **window; }
    // Null when no box is open or the last one has been deleted.
    juce::CallOutBox* box() { return editor().currentCallOut.getComponent(); }
    // The first slider inside the current box.
    juce::Slider* rmsSlider() { return findIn<juce::Slider> (box()); }
    size_t undoDepth() { return TarrowinProcessorTestAccess (*vocal).undoDepth(); }

    // Sets entry 3 of the first scene view's link slot learning, the state in which RMS Time
    // changes are refused.
    void setPartnerLearning (bool learning) { scene[0].getLinkSlot()->selfEntries[3].learning = learning; }

    TarrowinProcessor* vocal = nullptr;
    OpenEditor* window = nullptr;
    std::unique_ptr<OnScreen> screen;
};

//==================================================================================================
TEST_F (EditorCallOuts, TheBoxStaysInsideTheWindowNearItsAnchorAtEveryZoom)
{
    struct Anchor
    {
        const char* name;
        juce::Rectangle<int> local;
    };

    const auto w = editor().getWidth();
    const auto h = editor().getHeight();
    const std::vector<Anchor> anchors { { "top-left corner", { 0, 0, 8, 8 } },
                                        { "bottom-right corner", { w - 8, h - 8, 8, 8 } },
                                        { "middle", { w / 2 - 4, h / 2 - 4, 8, 8 } } };

    for (const auto zoom : { 1.0f, 2.0f })
    {
        editor().applyZoom (zoom);

        for (const auto& anchor : anchors)
        {
            SCOPED_TRACE (testing::Message() << anchor.name << " at zoom " << zoom);
            // showRmsTimePopup takes the anchor in screen coordinates.
            editor().showRmsTimePopup (editor().localAreaToGlobal (anchor.local));
            ASSERT_NE (box(), nullptr);

            const auto bounds = box()->getBounds();
            EXPECT_EQ (box()->getParentComponent(), &editor());
            EXPECT_EQ (&box()->getLookAndFeel(), &editor().callOutLookAndFeel);
            // The box keeps its 260x64 size at both zooms.
            EXPECT_EQ (bounds.getWidth(), 260);
            EXPECT_EQ (bounds.getHeight(), 64);
            // Even for a corner anchor, the box is kept fully inside the window.
            EXPECT_TRUE (editor().getLocalBounds().contains (bounds)) << text (bounds);

            // Placed beside its anchor, in the window's own coordinates whatever the zoom: never
            // further from it than the box's own size.
            const auto centre = anchor.local.getCentre();
            // Half the box size plus the 8 px anchor: 130 + 8 across and 32 + 8 down.
            EXPECT_LE (std::abs (bounds.getCentreX() - centre.x), 130 + 8) << text (bounds);
            EXPECT_LE (std::abs (bounds.getCentreY() - centre.y), 32 + 8) << text (bounds);
        }
    }
}

TEST_F (EditorCallOuts, ASecondLaunchDismissesTheFirst)
{
    const MeasureInKRms mode (*vocal);
    const auto anchor = editor().readoutModeButton.getScreenBounds();

    editor().showRmsTimePopup (anchor);
    // SafePointers let the test see whether the first box has been deleted.
    const juce::Component::SafePointer<juce::CallOutBox> first (box());
    ASSERT_NE (first, nullptr);

    editor().showDynamicsTolerancePopup();
    const juce::Component::SafePointer<juce::CallOutBox> second (box());
    ASSERT_NE (second, nullptr);
    EXPECT_NE (second.getComponent(), first.getComponent());

    pumpMessages (50);
    EXPECT_EQ (first, nullptr) << "the first box went through the message loop";
    ASSERT_NE (second, nullptr);
    EXPECT_NE (findIn<DynamicsTolerancePopup> (second.getComponent()), nullptr);
    // Exactly one CallOutBox remains among the editor's children.
    EXPECT_EQ (std::count_if (editor().getChildren().begin(), editor().getChildren().end(),
                              [] (auto* child) { return dynamic_cast<juce::CallOutBox*> (child) != nullptr; }),
               1);
}

TEST_F (EditorCallOuts, RmsTimeIsRefusedWhileAPartnerLearns)
{
    const MeasureInKRms mode (*vocal);
    setPartnerLearning (true);

    // While a partner learns, no box opens at all.
    editor().showRmsTimePopup (editor().readoutModeButton.getScreenBounds());
    EXPECT_EQ (box(), nullptr);

    // Cleared so that later steps and TearDown see no learning.
    setPartnerLearning (false);
}

//==================================================================================================
TEST_F (EditorCallOuts, RmsTimeSliderAppliesADragAndATypedValueAsOneUndoStepEach)
{
    const MeasureInKRms mode (*vocal);
    // tooltipLang 1 gives the Japanese tooltip checked below, while the title stays English.
    vocal->rmsTimeSec = 3.0f;
    vocal->tooltipLang = 1;

    editor().showRmsTimePopup (editor().readoutModeButton.getScreenBounds());
    auto* slider = rmsSlider();
    ASSERT_NE (slider, nullptr);
    EXPECT_DOUBLE_EQ (slider->getValue(), 3.0);
    EXPECT_EQ (slider->getTextFromValue (slider->getValue()), "3.0 s");
    EXPECT_TRUE (slider->getTooltip().startsWith (juce::String::fromUTF8 ("RMS TimeはK-RMS"))) << "Japanese description";
    auto* title = findIn<juce::Label> (box());
    ASSERT_NE (title, nullptr);
    EXPECT_EQ (title->getText(), "RMS Time") << "the title stays English";

    {
        SCOPED_TRACE ("a drag from 3.0 to 5.0 s");
        const auto depth = undoDepth();
        const auto from = pointOfValue (*slider, 3.0);
        const auto via = pointOfValue (*slider, 4.0);
        const auto to = pointOfValue (*slider, 5.0);
        // Press, two drag steps and release: the 4.0 passed on the way must not become an undo
        // step of its own.
        press (*slider, from);
        dragTo (*slider, from, via);
        dragTo (*slider, from, to);
        release (*slider, from, to);

        EXPECT_FLOAT_EQ (vocal->rmsTimeSec.load(), 5.0f);
        EXPECT_EQ (undoDepth(), depth + 1);
        EXPECT_EQ (editor().meterCaptionState.value, 5.0f) << "the captions follow at once";
    }

    {
        SCOPED_TRACE ("7.5 typed into the text box");
        const auto depth = undoDepth();
        auto* textBox = findIn<juce::Label> (slider);
        ASSERT_NE (textBox, nullptr);
        // Commits through the slider's text box with Return, which is handled through the message
        // queue.
        textBox->showEditor();
        auto* field = textBox->getCurrentTextEditor();
        ASSERT_NE (field, nullptr);
        field->setText ("7.5");
        pressKey (*field, juce::KeyPress (juce::KeyPress::returnKey));
        pumpMessages (30);

        EXPECT_FLOAT_EQ (vocal->rmsTimeSec.load(), 7.5f);
        EXPECT_EQ (undoDepth(), depth + 1);
    }

    {
        SCOPED_TRACE ("learning starts while the popup is open");
        const auto depth = undoDepth();
        setPartnerLearning (true);
        // A synchronous change while learning is reverted: the slider value, the stored value and
        // the undo depth all stay as they were.
        slider->setValue (2.0, juce::sendNotificationSync);

        EXPECT_DOUBLE_EQ (slider->getValue(), 7.5) << "the slider snaps back";
        EXPECT_FLOAT_EQ (vocal->rmsTimeSec.load(), 7.5f);
        EXPECT_EQ (undoDepth(), depth);
        setPartnerLearning (false);
    }
}

//==================================================================================================
// A drag the popup never saw end must not leave the processor inside it: every later change
// outside a drag is an undo step of its own.
TEST_F (EditorCallOuts, ADragCutShortByClosingEndsTheGesture)
{
    const MeasureInKRms mode (*vocal);

    enum class Cut
    {
        windowClosed,
        popupReplaced
    };

    // Replacing the popup runs first, because closing the window leaves no editor for a later
    // pass.
    for (const auto cut : { Cut::popupReplaced, Cut::windowClosed })
    {
        SCOPED_TRACE (cut == Cut::windowClosed ? "the host closes the window" : "another popup replaces it");
        vocal->rmsTimeSec = 3.0f;
        editor().showRmsTimePopup (editor().readoutModeButton.getScreenBounds());
        auto* slider = rmsSlider();
        ASSERT_NE (slider, nullptr);

        const auto from = pointOfValue (*slider, 3.0);
        press (*slider, from);
        dragTo (*slider, from, pointOfValue (*slider, 4.0));
        // The drag is live: the processor already holds 4.0 in the middle of the gesture.
        ASSERT_FLOAT_EQ (vocal->rmsTimeSec.load(), 4.0f);

        if (cut == Cut::windowClosed)
        {
            // Closes the window by removing the screen, then the editors, and clears window so
            // TearDown skips the dismissal.
            screen.reset();
            editors.clear();
            window = nullptr;
        }
        else
        {
            editor().showDynamicsTolerancePopup();
        }

        pumpMessages (50);

        const auto depth = undoDepth();
        // Each of these sets adds its own undo step only if no gesture was left open.
        vocal->setRmsTime (6.0f);
        vocal->setRmsTime (7.0f);
        EXPECT_EQ (undoDepth(), depth + 2);
    }
}

//==================================================================================================
TEST_F (EditorCallOuts, ToleranceIsStoredRoundedWithoutAnUndoStep)
{
    editor().showDynamicsTolerancePopup();
    auto* popup = findIn<DynamicsTolerancePopup> (box());
    ASSERT_NE (popup, nullptr);
    // The field takes the keyboard focus when the box opens.
    EXPECT_TRUE (popup->valueEditor.hasKeyboardFocus (false));

    // Anchored at the gear: the menu entry that opened it is gone.
    const auto gear = editor().gearButton.getBounds();
    EXPECT_LE (std::abs (box()->getBounds().getCentreX() - gear.getCentreX()), 136 + gear.getWidth());

    // The field takes no minus sign: a negative value can only come through the callback.
    popup->valueEditor.setText ({});
    popup->valueEditor.insertTextAtCaret ("-1");
    EXPECT_EQ (popup->valueEditor.getText(), "1");

    const auto depth = undoDepth();

    struct Case
    {
        const char* typed;
        float stored;
    };

    // Stored to one decimal: 2.34 gives 2.3 and 2.36 gives 2.4.
    for (const auto& c : { Case { "2.34", 2.3f }, Case { "2.36", 2.4f }, Case { "0", 0.0f } })
    {
        SCOPED_TRACE (c.typed);
        vocal->dynamicsTolerance = 3.0f;
        // Reopening replaces the previous box; the pump lets the old one go before the new popup
        // is looked up.
        editor().showDynamicsTolerancePopup();
        pumpMessages (20);
        popup = findIn<DynamicsTolerancePopup> (box());
        ASSERT_NE (popup, nullptr);

        popup->valueEditor.setText (c.typed);
        popup->okButton.onClick();
        EXPECT_FLOAT_EQ (vocal->dynamicsTolerance.load(), c.stored);
    }

    // A negative or NaN value passed straight to onApply is stored as 3.0, replacing both the
    // entered value and the previous 1.0.
    for (const auto entered : { -1.0f, std::numeric_limits<float>::quiet_NaN() })
    {
        SCOPED_TRACE (entered);
        vocal->dynamicsTolerance = 1.0f;
        editor().showDynamicsTolerancePopup();
        pumpMessages (20);
        popup = findIn<DynamicsTolerancePopup> (box());
        ASSERT_NE (popup, nullptr);

        popup->onApply (entered);
        EXPECT_FLOAT_EQ (vocal->dynamicsTolerance.load(), 3.0f);
    }

    // None of the commits above added an undo step.
    EXPECT_EQ (undoDepth(), depth);

    // Undo and redo leave it alone.
    vocal->dynamicsTolerance = 2.3f;
    // A snapshot followed by an undo leaves the tolerance unchanged.
    vocal->pushUndoSnapshot();
    vocal->undo();
    EXPECT_FLOAT_EQ (vocal->dynamicsTolerance.load(), 2.3f);
}

TEST_F (EditorCallOuts, ToleranceCommitAfterTheWindowWentDoesNothing)
{
    editor().showDynamicsTolerancePopup();
    juce::Component::SafePointer<DynamicsTolerancePopup> popup (findIn<DynamicsTolerancePopup> (box()));
    ASSERT_NE (popup, nullptr);
    vocal->dynamicsTolerance = 1.5f;

    // The box outlives the window until the message loop deletes it.
    screen.reset();
    editors.clear();
    window = nullptr;
    ASSERT_NE (popup, nullptr);
    // Once the editor is gone, onApply on the surviving popup leaves the stored 1.5 unchanged.
    popup->onApply (2.0f);
    EXPECT_FLOAT_EQ (vocal->dynamicsTolerance.load(), 1.5f);
    pumpMessages (50);
    EXPECT_EQ (popup, nullptr);
}
