/*
 * Builds a vocal view for each test through addView and opens a window on it with open, then sends
 * synthetic clicks straight into the header buttons' handlers. Results are read back from the
 * processor: its A/B slot, the first section's offset, and the depth of its undo stack, measured
 * before and after each click. Refreshes are run with tick wherever a button's enabled or toggle
 * state must first catch up with the processor. The sidebar tests use PrivateSettings and drop the
 * settings instance, so each new window reads what the last one wrote. The rendering tests write
 * PNGs into the build's UI output folder.
 */
#include "ui/EditorFixture.h"

#include "helpers/ProcessorTestAccess.h"
#include "settings/AppSettings.h"
#include "settings/AppSettingsTestAccess.h"

#include <memory>
#include <vector>

// The header's A/B, copy, undo and redo buttons, the sidebar toggle, Link All and the gear, each
// clicked as the user does and checked against the processor's state and its undo stack.
using namespace editortest;

namespace
{
// Output folder named at build time; writePng fails the test when it cannot write an image here.
const juce::File renders (OSTREVAN_UI_OUTPUT_DIR);
// The colour the header icons are expected to be drawn in, compared with a tolerance of 8 in the
// icon test.
constexpr juce::uint32 iconColour = 0xffeaefe9;

// Takes the centre from the button's local bounds, so the point lies inside the button wherever it
// sits in the window.
void clickButton (juce::Component& button)
{
    click (button, button.getLocalBounds().getCentre().toFloat());
}

// Reads the parameter's raw value, the value setOffset wrote, rather than a normalised 0..1 value.
float offsetOf (TarrowinProcessor& processor, int section)
{
    return processor.getValueTreeState().getRawParameterValue (TarrowinProcessor::makeOffsetParamId (section))->load();
}

void setOffset (TarrowinProcessor& processor, int section, float db)
{
    // Goes through the test access rather than a control, so the A/B and undo checks below see
    // only what the clicks themselves push.
    TarrowinProcessorTestAccess (processor).setParameter (TarrowinProcessor::makeOffsetParamId (section), db);
    // A failed ASSERT here returns only from this helper; the test is marked failed but carries
    // on.
    ASSERT_FLOAT_EQ (offsetOf (processor, section), db);
}

// The processor's A/B slot and the first section's offset, which the slots carry.
struct SlotState
{
    // 0 is A and 1 is B, matching getCurrentAbSlot.
    int slot;
    float offset;
};

void expectState (TarrowinProcessor& processor, SlotState expected, const char* when)
{
    SCOPED_TRACE (when);
    EXPECT_EQ (processor.getCurrentAbSlot(), expected.slot);
    EXPECT_FLOAT_EQ (offsetOf (processor, 0), expected.offset);
}

// Listeners hear every click whatever onClick is set to, so the gear test can tell a real click
// from the right-click route.
class ClickCounter : public juce::Button::Listener
{
public:
    int clicks = 0;

    void buttonClicked (juce::Button*) override { ++clicks; }
};
} // namespace

using EditorHeaderButtons = EditorTest;

//==================================================================================================
TEST_F (EditorHeaderButtons, AbSwitchSavesTheOutgoingSlotAndRestoresTheIncomingOneAsOneUndoStep)
{
    auto& processor = addView (scene, View::vocal);
    auto& editor = open (processor);

    setOffset (processor, 0, 2.0f);
    // Taken after the offset edit, so only the switches are counted.
    const auto depth = undoDepth (processor);

    clickButton (editor->abButton);
    EXPECT_EQ (processor.getCurrentAbSlot(), 1);
    EXPECT_EQ (undoDepth (processor), depth + 1);

    // This edit lands on B: the next switch must save -3 into B and bring back A's 2.
    setOffset (processor, 0, -3.0f);
    clickButton (editor->abButton);
    expectState (processor, { 0, 2.0f }, "back on A, as A was before the first switch");
    EXPECT_EQ (undoDepth (processor), depth + 2);

    clickButton (editor->abButton);
    expectState (processor, { 1, -3.0f }, "B kept what was made there");
    EXPECT_EQ (undoDepth (processor), depth + 3);
}

TEST_F (EditorHeaderButtons, UndoingASwitchRestoresTheSlotItLeft)
{
    auto& processor = addView (scene, View::vocal);
    auto& editor = open (processor);

    setOffset (processor, 0, 2.0f);
    clickButton (editor->abButton);
    setOffset (processor, 0, -3.0f);
    clickButton (editor->abButton);
    // Depth after two switches; the undo below takes it down by one.
    const auto depth = undoDepth (processor);

    // The undo button is enabled by the refresh once there is something to undo.
    editor.tick();
    // Undoes the B to A switch: the slot goes back to 1 and the offset to -3, which B held when it
    // was left.
    clickButton (*editor->undoButton);
    expectState (processor, { 1, -3.0f }, "the undone switch went back to B as it was left");
    EXPECT_EQ (undoDepth (processor), depth - 1);

    // The undo step kept the slots too: A still holds what the first switch saved there. The
    // button is brought in line with the processor first, as the refresh does.
    editor->abButton.setToggleState (true, juce::dontSendNotification);
    // The toggle was set to show B, so this click asks for A, which must still hold the 2 saved by
    // the first switch.
    clickButton (editor->abButton);
    expectState (processor, { 0, 2.0f }, "switched to A again");
}

TEST_F (EditorHeaderButtons, AbClickOnTheCurrentSlotPushesNothing)
{
    auto& processor = addView (scene, View::vocal);
    auto& editor = open (processor);

    // The slot changed elsewhere and the button has not caught up yet: its click asks for the
    // slot that is current already.
    processor.switchAbSlot (1);
    // The button shows A while the processor is on B, so the click turns it on, asks for B, finds
    // B already current and pushes nothing.
    editor->abButton.setToggleState (false, juce::dontSendNotification);
    const auto depth = undoDepth (processor);

    clickButton (editor->abButton);
    EXPECT_TRUE (editor->abButton.getToggleState());
    EXPECT_EQ (processor.getCurrentAbSlot(), 1);
    EXPECT_EQ (undoDepth (processor), depth);
}

TEST_F (EditorHeaderButtons, CopyFillsTheOtherSlotAsOneUndoStep)
{
    auto& processor = addView (scene, View::vocal);
    auto& editor = open (processor);

    setOffset (processor, 0, 4.0f);
    const auto depth = undoDepth (processor);

    // Copies A's 4 into B; the later -1 on A must not reach B.
    clickButton (editor->abCopyButton);
    EXPECT_EQ (undoDepth (processor), depth + 1);
    EXPECT_EQ (processor.getCurrentAbSlot(), 0) << "copying stays on the slot";

    setOffset (processor, 0, -1.0f);
    clickButton (editor->abButton);
    expectState (processor, { 1, 4.0f }, "B holds the copy");
    clickButton (editor->abButton);
    expectState (processor, { 0, -1.0f }, "A kept its later edit");
}

TEST_F (EditorHeaderButtons, UndoAndRedoButtonsStepTheProcessor)
{
    auto& processor = addView (scene, View::vocal);
    auto& editor = open (processor);

    // Pushes one undo step and nothing more, so two undos (the second on an empty stack) and two
    // redos trace the table below.
    processor.setLinkOffsets (true);
    editor.tick();

    struct Step
    {
        juce::Component* button;
        bool linked;
        bool canUndo;
        bool canRedo;
    };

    const std::vector<Step> steps {
        { editor->undoButton.get(), false, false, true },
        { editor->undoButton.get(), false, false, true }, // an empty stack does nothing
        { editor->redoButton.get(), true, true, false },
        { editor->redoButton.get(), true, true, false },
    };

    for (size_t i = 0; i < steps.size(); ++i)
    {
        SCOPED_TRACE (testing::Message() << "step " << i << " " << steps[i].button->getName());
        clickButton (*steps[i].button);
        EXPECT_EQ (processor.linkOffsets.load(), steps[i].linked);
        EXPECT_EQ (processor.canUndo(), steps[i].canUndo);
        EXPECT_EQ (processor.canRedo(), steps[i].canRedo);
        // The refresh re-enables or disables the undo and redo buttons to match the stacks before
        // the next click.
        editor.tick();
    }
}

TEST_F (EditorHeaderButtons, LinkAllSetsLinkOffsetsWithOneUndoStepOnlyWhenItChanges)
{
    struct Case
    {
        const char* name;
        bool linked;      // linkOffsets before the click
        bool buttonShown; // the button's state before the click, possibly stale
        bool linkedAfter;
        size_t undoSteps;
    };

    // The click flips the button from buttonShown: in "already linked elsewhere" it turns on,
    // matching the processor's true, so nothing changes and no step is pushed.
    const std::vector<Case> cases {
        { "links", false, false, true, 1 },
        { "unlinks", true, true, false, 1 },
        { "already linked elsewhere", true, false, true, 0 },
        { "already unlinked elsewhere", false, true, false, 0 },
    };

    auto& processor = addView (scene, View::vocal);
    auto& editor = open (processor);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A direct store bypasses the undo stack, so the depth taken next counts only the click.
        processor.linkOffsets.store (c.linked);
        editor->linkAllButton.setToggleState (c.buttonShown, juce::dontSendNotification);
        const auto depth = undoDepth (processor);

        clickButton (editor->linkAllButton);
        EXPECT_EQ (processor.linkOffsets.load(), c.linkedAfter);
        EXPECT_EQ (undoDepth (processor), depth + c.undoSteps);
        EXPECT_FALSE (processor.linkAllOffsets.load()) << "Link All links the offsets, not all of them at once";
    }
}

TEST_F (EditorHeaderButtons, LinkAllStartsFromTheProcessorsState)
{
    for (const auto linked : { false, true })
    {
        Scene local;
        auto& processor = addView (local, View::vocal);
        processor.linkOffsets.store (linked);
        // No tick here, so the toggle state comes from the window's constructor. The window is
        // declared after the local scene and so is destroyed first, closing before its processor
        // goes.
        OpenEditor editor (processor);

        EXPECT_EQ (editor->linkAllButton.getToggleState(), linked);
    }
}

//==================================================================================================
TEST_F (EditorHeaderButtons, SidebarHiddenInOneWindowOpensHiddenInTheNext)
{
    const PrivateSettings settings ("ui-header-sidebar");
    auto& processor = addView (scene, View::vocal);

    // The first pass starts from the default shown sidebar and hides it; the second starts from
    // the hidden state saved by the first and shows it again.
    for (const auto visible : { false, true })
    {
        SCOPED_TRACE (visible ? "shown again" : "hidden");
        // Held by pointer so it can be closed before the next window opens, while the bystander
        // stays open through both.
        auto editor = std::make_unique<OpenEditor> (processor);
        OpenEditor bystander (processor);
        ASSERT_EQ ((*editor)->sidebarVisible, ! visible);
        ASSERT_TRUE ((*editor)->sidebarToggle->isVisible());

        clickButton (*(*editor)->sidebarToggle);
        EXPECT_EQ ((*editor)->sidebarVisible, visible);
        EXPECT_EQ ((*editor)->allLabel.isVisible(), visible);
        EXPECT_EQ (bystander->sidebarVisible, ! visible) << "an open window keeps its own";

        // The file, not the settings object in memory, is what the next window reads.
        AppSettingsTestAccess::dropInstance();
        // After the drop, getInstance reads the settings again instead of returning the copy
        // already in memory.
        EXPECT_EQ (AppSettings::getInstance().getSidebarVisible(), visible);
        editor.reset();
        // Dropped again after the close, so the next window starts from a fresh settings instance.
        AppSettingsTestAccess::dropInstance();

        OpenEditor next (processor);
        EXPECT_EQ (next->sidebarVisible, visible);
        EXPECT_EQ (next->sidebarToggle->getToggleState(), visible);
        EXPECT_EQ (next->allLabel.isVisible(), visible);
        EXPECT_EQ (next->sectionsTitle.isVisible(), visible);

        if (! visible)
            writePng (render (*next), renders, "editor-sidebar-hidden.png");
    }
}

TEST_F (EditorHeaderButtons, SidebarToggleIsShownOnlyOnAVocal)
{
    for (const auto view : { View::noRole, View::instStatus, View::instConflict, View::instTarget, View::vocal,
                             View::vocalKeep })
    {
        SCOPED_TRACE (viewName (view));
        Scene local;
        OpenEditor editor (addView (local, view));
        // enterView sets the mode that the processors alone don't set; the tick that follows lets
        // the refresh decide whether the toggle is shown.
        enterView (editor, view);
        editor.tick();

        const auto shown = view == View::vocal;
        EXPECT_EQ (editor->sidebarToggle->isVisible(), shown);

        if (shown)
        {
            EXPECT_FALSE (editor->sidebarToggle->getBounds().isEmpty()) << "a shown toggle can be clicked";
        }
    }
}

// A real click goes to the topmost child under the pointer: nothing may lie over the buttons.
TEST_F (EditorHeaderButtons, RealClicksReachTheButtons)
{
    auto& editor = open (addView (scene, View::vocal));

    // The hit test only looks into a shown window, as the host's is.
    editor->setVisible (true);

    for (auto* button : std::initializer_list<juce::Component*> { &editor->abButton, &editor->abCopyButton,
                                                                  editor->undoButton.get(), editor->redoButton.get(),
                                                                  editor->sidebarToggle.get(), &editor->gearButton })
    {
        SCOPED_TRACE (button->getName().toStdString());
        ASSERT_TRUE (button->isVisible());
        // The hit may be a child of the button, such as its artwork, which still passes the press
        // on to the button.
        auto* hit = editor->getComponentAt (button->getBounds().getCentre());
        EXPECT_TRUE (hit == button || button->isParentOf (hit))
            << (hit != nullptr ? hit->getName() : juce::String ("nothing"));
    }
}

//==================================================================================================
TEST_F (EditorHeaderButtons, GearLeftClickAndRightClickTakeTheirOwnRoutes)
{
    auto& processor = addView (scene, View::vocal);
    auto& editor = open (processor);
    auto& gear = editor->gearButton;
    const auto centre = gear.getLocalBounds().getCentre().toFloat();
    // Neither route may edit the processor; this is checked at the end.
    const auto depth = undoDepth (processor);

    ClickCounter counter;
    gear.addListener (&counter);
    // The menus themselves need a display (tests/window/MenuWindowTest.cpp); here only the route
    // to each is followed.
    int settingsMenus = 0, measurementMenus = 0;
    // Replacing both callbacks keeps any menu from opening; only which callback runs is counted.
    gear.onClick = [&settingsMenus] { ++settingsMenus; };
    gear.onRightClick = [&measurementMenus] (const juce::MouseEvent&) { ++measurementMenus; };

    click (gear, centre);
    EXPECT_EQ (counter.clicks, 1) << "a left click clicks: the settings menu";
    EXPECT_EQ (settingsMenus, 1);
    EXPECT_EQ (measurementMenus, 0);

    const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier };
    press (gear, centre, rightButton);
    // The flag stays set from the right press until its release, while neither onClick nor the
    // listeners are called.
    EXPECT_TRUE (gear.rightClickActive) << "the right press went to the right-click callback: the measurement menu";
    release (gear, centre, centre, rightButton);
    EXPECT_FALSE (gear.rightClickActive);
    EXPECT_EQ (counter.clicks, 1) << "a right click never reaches the settings menu";
    EXPECT_EQ (settingsMenus, 1);
    EXPECT_EQ (measurementMenus, 1);

    gear.removeListener (&counter);
    EXPECT_EQ (undoDepth (processor), depth);
}

TEST_F (EditorHeaderButtons, IconButtonsDrawTheirArtworkInTheTextColour)
{
    auto& processor = addView (scene, View::vocal);
    auto& editor = open (processor);

    // Both stacks hold a step, so neither button has a reason to be dimmed.
    processor.setLinkOffsets (true);
    processor.setLinkOffsets (false);
    processor.undo();
    editor.tick();

    const auto image = render (*editor);
    writePng (image, renders, "editor-header-buttons.png");
    // The header strip, cut out and enlarged three times with low-quality resampling, for a person
    // to inspect.
    writePng (image.getClippedImage ({ 560, 0, 412, 46 }).rescaled (412 * 3, 46 * 3, juce::Graphics::lowResamplingQuality),
              renders, "editor-header-buttons-zoomed.png");

    for (auto* button : { editor->undoButton.get(), editor->redoButton.get(), editor->sidebarToggle.get() })
    {
        SCOPED_TRACE (button->getName().toStdString());
        const auto bounds = button->getBounds();
        ASSERT_FALSE (bounds.isEmpty());
        // More than 12 pixels within the tolerance of the icon colour must show inside each
        // button's bounds.
        EXPECT_GT (countPixels (image, bounds, juce::Colour (iconColour), 8), 12) << text (bounds);
        EXPECT_FALSE (anyPixel (image, bounds, juce::Colours::black, 8)) << "the artwork's own black is gone";
    }
}
