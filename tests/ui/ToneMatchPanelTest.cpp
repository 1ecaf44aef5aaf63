#include "helpers/ProcessorTestAccess.h"
#include "helpers/ToneRig.h"
#include "plugin/ToneMatchState.h"
#include "ui/EditorFixture.h"
#include "ui/panels/ToneMatchEditor.h"
#include "ui/widgets/Fonts.h"
#include "ui/widgets/Theme.h"

#include <algorithm>
#include <array>
#include <functional>

// The Tone Match panel on a VOCAL with two learned sections (flat and tilted noise): its knob and
// fit range, the panel's edits against the processor (one undo step per gesture, locks, undo
// elsewhere, new learn results), the launcher's view switch and chart wiring, how the fits
// settle once the sections are learned again through their EQ, the texts after a language
// switch, and the status badge beside the fit range's grips.

using namespace editortest;

namespace
{
template <typename T>
T& child (juce::Component& root, const juce::String& id)
{
    for (auto* c : descendants (root))
        if (c->getComponentID() == id)
            if (auto* typed = dynamic_cast<T*> (c))
                return *typed;

    ADD_FAILURE() << "no " << id;
    static T none;
    return none;
}

// A drag as the framework delivers it: a press, moves of `step` pixels, a release.
void dragBy (juce::Component& target, juce::Point<float> from, juce::Point<float> step, int moves,
             juce::ModifierKeys mods = leftButton)
{
    press (target, from, mods);
    auto at = from;
    for (int i = 0; i < moves; ++i)
    {
        at += step;
        dragTo (target, from, at, mods);
    }
    release (target, from, at, mods);
}

// An edit of another section left every value of `section` as it was.
void expectSectionKept (const trw::ToneMatchSettings& after, const trw::ToneMatchSettings& before, int section)
{
    SCOPED_TRACE ("section " + std::to_string (section));
    const auto s = (size_t) section;
    EXPECT_EQ (after.slope[s], before.slope[s]);
    EXPECT_EQ (after.appliedSlope[s], before.appliedSlope[s]);
    EXPECT_EQ (after.manualOffset[s], before.manualOffset[s]);
    EXPECT_EQ (after.autoPivotHz[s], before.autoPivotHz[s]);
    EXPECT_EQ (after.manualPivotHz[s], before.manualPivotHz[s]);
    EXPECT_EQ (after.valid[s], before.valid[s]);
    EXPECT_EQ (after.bypassed[s], before.bypassed[s]);
    EXPECT_EQ (after.individualFit[s], before.individualFit[s]);
    EXPECT_EQ (after.sectionStrength[s], before.sectionStrength[s]);
    EXPECT_EQ (after.sectionLowHz[s], before.sectionLowHz[s]);
    EXPECT_EQ (after.sectionHighHz[s], before.sectionHighHz[s]);
}

//==================================================================================================
class ToneSliders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (auto* slider : std::initializer_list<juce::Slider*> { &tilt, &range })
            slider->setLookAndFeel (&look);

        tilt.setSliderStyle (juce::Slider::Rotary);
        tilt.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        tilt.setRange (-12.0, 12.0, 0.0);
        tilt.setBounds (0, 0, 90, 76);

        range.setSliderStyle (juce::Slider::TwoValueHorizontal);
        range.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        range.setRange (20.0, 20000.0, 1.0);
        range.setBounds (0, 0, 460, 34);
        range.setMinAndMaxValues (1000.0, 4000.0, juce::dontSendNotification);
    }

    void TearDown() override
    {
        for (auto* slider : std::initializer_list<juce::Slider*> { &tilt, &range })
            slider->setLookAndFeel (nullptr);
    }

    float octaves() const { return (float) std::log2 (range.getMaxValue() / range.getMinValue()); }

    ToneMatchEditor::Look look;
    ToneTiltSlider tilt;
    ToneRangeSlider range;
};
} // namespace

TEST_F (ToneSliders, TiltDragsAddTheirDistanceAndStopAtTheEnds)
{
    int starts = 0, ends = 0;
    tilt.onDragStart = [&] { ++starts; };
    tilt.onDragEnd = [&] { ++ends; };

    const struct
    {
        juce::ModifierKeys mods;
        double expected;
    } cases[] = { { leftButton, 2.0 }, { leftWithShift, 0.2 } };

    for (const auto& c : cases)
    {
        tilt.setValue (1.0, juce::dontSendNotification);
        // 100 px right and 100 px up, in small moves as a hand gives them.
        dragBy (tilt, { 45.0f, 38.0f }, { 5.0f, -5.0f }, 20, c.mods);
        EXPECT_NEAR (tilt.getValue(), 1.0 + c.expected, 1.0e-9) << c.expected;
    }
    EXPECT_EQ (starts, 2);
    EXPECT_EQ (ends, 2);

    // Past +12 the value stops; the way back starts moving at once.
    tilt.setValue (11.0, juce::dontSendNotification);
    press (tilt, { 45.0f, 38.0f });
    dragTo (tilt, { 45.0f, 38.0f }, { 345.0f, 38.0f });
    EXPECT_DOUBLE_EQ (tilt.getValue(), 12.0);
    dragTo (tilt, { 45.0f, 38.0f }, { 335.0f, 38.0f });
    EXPECT_NEAR (tilt.getValue(), 11.9, 1.0e-9);
    release (tilt, { 45.0f, 38.0f }, { 335.0f, 38.0f });

    // A press alone never jumps to the pointer.
    tilt.setValue (-3.0, juce::dontSendNotification);
    click (tilt, { 80.0f, 10.0f });
    EXPECT_DOUBLE_EQ (tilt.getValue(), -3.0);

    // Typed text: a number with its unit counts, a text without one changes nothing.
    EXPECT_DOUBLE_EQ (tilt.getValueFromText ("3.5 dB/oct"), 3.5);
    EXPECT_DOUBLE_EQ (tilt.getValueFromText ("abc"), -3.0);
    EXPECT_DOUBLE_EQ (tilt.getValueFromText ("  -1.25"), -1.25);

    // Linear and centred whatever the range.
    EXPECT_DOUBLE_EQ (tilt.valueToProportionOfLength (0.0), 0.5);
    EXPECT_DOUBLE_EQ (tilt.valueToProportionOfLength (30.0), 1.0);
    EXPECT_DOUBLE_EQ (tilt.proportionOfLengthToValue (0.25), -6.0);
}

TEST_F (ToneSliders, FitRangeTrackClicksMoveTheRangeAndThumbsDragAlone)
{
    EXPECT_NEAR (range.proportionOfLengthToValue (0.5), 632.46, 0.01);
    EXPECT_NEAR (range.valueToProportionOfLength (20000.0), 1.0, 1.0e-12);

    const auto minPos = range.getPositionOfValue (1000.0);
    const auto maxPos = range.getPositionOfValue (4000.0);
    const auto before = octaves();

    // 200 px left of both thumbs: the range centres on the click, its width kept.
    const auto x = minPos - 200.0f;
    click (range, { x, 17.0f });
    EXPECT_NEAR ((range.getPositionOfValue (range.getMinValue()) + range.getPositionOfValue (range.getMaxValue())) / 2.0f, x, 1.0f);
    EXPECT_NEAR (octaves(), before, 0.01f);

    // Within 10 px of the upper thumb: only that thumb moves.
    range.setMinAndMaxValues (1000.0, 4000.0, juce::dontSendNotification);
    press (range, { maxPos + 8.0f, 17.0f });
    dragTo (range, { maxPos + 8.0f, 17.0f }, { maxPos + 58.0f, 17.0f });
    release (range, { maxPos + 8.0f, 17.0f }, { maxPos + 58.0f, 17.0f });
    EXPECT_DOUBLE_EQ (range.getMinValue(), 1000.0);
    EXPECT_GT (range.getMaxValue(), 4500.0);

    // A range drag to the right stops at 20 kHz with the width in octaves unchanged.
    range.setMinAndMaxValues (1000.0, 4000.0, juce::dontSendNotification);
    const auto middle = (minPos + maxPos) / 2.0f;
    dragBy (range, { middle, 17.0f }, { 50.0f, 0.0f }, 20);
    EXPECT_DOUBLE_EQ (range.getMaxValue(), 20000.0);
    EXPECT_NEAR (octaves(), 2.0f, 0.01f);
}

TEST_F (ToneSliders, DisabledFitRangeDrawsFaint)
{
    const auto accent = juce::Colour (trw::ui::colours::accent);
    const auto track = juce::Colour (trw::ui::colours::tone::rule);
    const auto cy = 17;

    for (const bool enabled : { true, false })
    {
        range.setEnabled (enabled);
        const auto image = render (range);
        const auto minX = juce::roundToInt (range.getPositionOfValue (1000.0));
        const auto maxX = juce::roundToInt (range.getPositionOfValue (4000.0));

        // The selected span lies over the track; a thumb's end stands clear of it.
        const auto span = pixelAt (image, { (minX + maxX) / 2, cy });
        const auto spanAlpha = enabled ? trw::ui::colours::tone::rangeAlpha : trw::ui::colours::tone::rangeAlphaDisabled;
        EXPECT_TRUE (sameColour (span, track.overlaidWith (accent.withAlpha (spanAlpha)), 2)) << enabled << " " << uitest::hex (span);

        const auto thumb = pixelAt (image, { minX, cy - 6 });
        EXPECT_NEAR (thumb.getAlpha(), enabled ? 0xff : trw::ui::colours::tone::thumbAlphaDisabled, 1) << enabled;
        EXPECT_TRUE (uitest::sameRgb (thumb, accent, 4)) << uitest::hex (thumb);
    }
}

//==================================================================================================
namespace
{
class ToneMatchPanel : public EditorTest
{
protected:
    OpenEditor& openVocal (bool learned = true)
    {
        if (learned)
            rig.learnFlatAndTilted();
        return open (rig.vocal);
    }

    ToneMatchEditor& openPanel (OpenEditor& editor)
    {
        editor->openToneMatchPanel();
        EXPECT_NE (editor->tonePanel, nullptr);
        return *editor->tonePanel;
    }

    trw::ToneMatchSettings settings() { return rig.vocal.getToneMatchSettings(); }

    testrig::ToneRig rig;
};
} // namespace

TEST_F (ToneMatchPanel, OpeningTurnsTheEqOnAndKeepsTheStateBeforeInTheOtherSlot)
{
    auto& editor = openVocal();
    const auto before = settings();
    ASSERT_NE (rig.vocal.getSection (0).toneHistory, nullptr);
    ASSERT_FALSE (before.enabled);

    auto& panel = openPanel (editor);
    EXPECT_TRUE (panel.isVisible());
    auto after = settings();
    EXPECT_TRUE (after.enabled);
    for (size_t s = 0; s < 16; ++s)
        EXPECT_FALSE (after.bypassed[s]) << s;

    rig.vocal.switchAbSlot (1 - rig.vocal.getCurrentAbSlot());
    EXPECT_FALSE (settings().enabled) << "the other slot holds the instance without the EQ";
    rig.vocal.switchAbSlot (1 - rig.vocal.getCurrentAbSlot());
    EXPECT_TRUE (settings().enabled);

    // Closed and opened again, as a user does to look.
    panel.closePanel();
    openPanel (editor);
    panel.closePanel();

    // The user's other variant: the EQ off in the other slot.
    rig.vocal.switchAbSlot (1 - rig.vocal.getCurrentAbSlot());
    auto variant = settings();
    variant.enabled = false;
    rig.vocal.setToneMatchSettings (variant);
    rig.vocal.switchAbSlot (1 - rig.vocal.getCurrentAbSlot());
    after = settings();

    // Reopening with nothing to change leaves the other slot alone.
    openPanel (editor);
    EXPECT_TRUE (sameToneMatchState (settings(), after));
    rig.vocal.switchAbSlot (1 - rig.vocal.getCurrentAbSlot());
    EXPECT_FALSE (settings().enabled) << "the variant survived";
}

TEST_F (ToneMatchPanel, WithoutAReferenceOpeningPushesNothing)
{
    auto& editor = openVocal (false);
    const auto before = settings();
    const auto depth = undoDepth (rig.vocal);

    auto& panel = openPanel (editor);
    EXPECT_TRUE (panel.isVisible());
    EXPECT_EQ (undoDepth (rig.vocal), depth);
    EXPECT_TRUE (sameToneMatchState (settings(), before));
    EXPECT_FALSE (settings().enabled);
}

TEST_F (ToneMatchPanel, StrengthIsSharedByTheSectionsTheLinksJoin)
{
    auto& editor = openVocal();
    auto& panel = openPanel (editor);
    auto& strength = child<juce::Slider> (panel, "tone-strength");

    const struct
    {
        const char* name;
        bool linkAll;
        int group;
        std::vector<int> changed;
    } cases[] = { { "all linked", true, 0, { 0, 1, 2, 3, 15 } }, { "group 2", false, 2, { 0, 3 } }, { "no link", false, 0, { 0 } } };

    auto value = 20.0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        rig.vocal.linkOffsets.store (c.linkAll);
        for (const int s : { 0, 3 })
            rig.vocal.getSection (s).linkGroup.store (c.group);

        value += 10.0;
        strength.setValue (value, juce::sendNotificationSync);

        const auto now = settings();
        for (int s = 0; s < 16; ++s)
        {
            const auto shared = std::find (c.changed.begin(), c.changed.end(), s) != c.changed.end()
                                || (c.linkAll && s != 0);
            EXPECT_EQ (std::abs (now.sectionStrength[(size_t) s] - (float) value * 0.01f) < 1.0e-6f, shared) << s;
        }
    }
}

TEST_F (ToneMatchPanel, TypedFrequenciesAreClamped)
{
    auto& editor = openVocal();
    auto& panel = openPanel (editor);
    auto& low = child<juce::Label> (panel, "tone-low");
    auto& high = child<juce::Label> (panel, "tone-high");

    const struct
    {
        juce::Label* field;
        const char* typed;
        float lowHz, highHz;
    } cases[] = { { &low, "10", 20.0f, 8000.0f }, { &high, "30000", 20.0f, 20000.0f }, { &low, "500", 500.0f, 20000.0f },
                  { &high, "300", 500.0f, 501.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        c.field->setText (c.typed, juce::sendNotificationSync);
        EXPECT_EQ (panel.getModel().lowHz, c.lowHz);
        EXPECT_EQ (panel.getModel().highHz, c.highHz);
        EXPECT_EQ (low.getText(), juce::String ((int) c.lowHz) + " Hz");
        EXPECT_EQ (high.getText(), juce::String ((int) c.highHz) + " Hz");
        EXPECT_EQ (settings().sectionLowHz[0], c.lowHz);
        EXPECT_EQ (settings().sectionHighHz[0], c.highHz);
    }
}

TEST_F (ToneMatchPanel, ALockedSectionOrALearningProcessorRefusesEveryEdit)
{
    auto& editor = openVocal();
    auto& panel = openPanel (editor);

    for (const bool locked : { true, false })
    {
        SCOPED_TRACE (locked ? "locked" : "learning");
        if (locked)
            rig.vocal.setSectionLocked (0, true);
        else
            rig.vocal.toggleLearn();
        panel.timerCallback();

        for (const auto* id : { "tone-tilt", "tone-frequency", "tone-enabled", "tone-strength", "tone-fit-range", "tone-low" })
            EXPECT_FALSE (child<juce::Component> (panel, id).isEnabled()) << id;

        const auto before = settings();
        const auto model = panel.getModel();
        panel.setTiltAndPivotFromChart (0, 5.0f, 3000.0f);
        panel.setFitRangeFromChart (300.0f, 3000.0f);
        child<juce::Slider> (panel, "tone-tilt").setValue (4.0, juce::sendNotificationSync);
        child<juce::Slider> (panel, "tone-frequency").setValue (3000.0, juce::sendNotificationSync);
        child<juce::TextButton> (panel, "tone-reset-tilt").onClick();
        auto& power = child<SvgIconButton> (panel, "tone-enabled");
        power.setToggleState (false, juce::dontSendNotification);
        power.onClick();

        EXPECT_TRUE (sameToneMatchState (settings(), before));
        EXPECT_TRUE (sameToneMatchState (panel.getModel(), model)) << "the panel's own values stay too";
        EXPECT_TRUE (power.getToggleState()) << "a refused click leaves the button as it was";

        if (locked)
        {
            rig.vocal.setSectionLocked (0, false);
            panel.timerCallback();
            EXPECT_TRUE (child<juce::Component> (panel, "tone-tilt").isEnabled()) << "unlocking enables at the next tick";
        }
    }
}

TEST_F (ToneMatchPanel, UndoElsewhereReplacesThePanelValuesAndPushesNothing)
{
    auto& editor = openVocal();
    auto& panel = openPanel (editor);
    const auto before = settings();

    child<juce::Slider> (panel, "tone-tilt").setValue (4.0, juce::sendNotificationSync);
    ASSERT_NEAR (settings().appliedSlope[0], 4.0f, 1.0e-4f);

    rig.vocal.undo();
    const auto depth = undoDepth (rig.vocal);
    panel.timerCallback();

    EXPECT_EQ (undoDepth (rig.vocal), depth);
    EXPECT_TRUE (sameToneMatchState (settings(), before));
    // The user's values come back; the slope is fitted again from them.
    EXPECT_FLOAT_EQ (panel.getModel().manualOffset[0], before.manualOffset[0]);
    EXPECT_FLOAT_EQ (panel.getModel().sectionStrength[0], before.sectionStrength[0]);
    EXPECT_NEAR (child<juce::Slider> (panel, "tone-tilt").getValue(), panel.getModel().appliedSlope[0], 1.0e-5);
}

TEST_F (ToneMatchPanel, AKnobDragAndAChartDragEachLeaveOneUndoStep)
{
    auto& editor = openVocal();
    auto& panel = openPanel (editor);
    editor.tick();

    auto& tilt = child<ToneTiltSlider> (panel, "tone-tilt");
    const auto start = settings().appliedSlope[0];
    auto depth = undoDepth (rig.vocal);
    dragBy (tilt, { 40.0f, 38.0f }, { 0.0f, -10.0f }, 10);
    EXPECT_GT (settings().appliedSlope[0], start + 0.5f);
    EXPECT_EQ (undoDepth (rig.vocal), depth + 1);

    // The chart: the pivot handle dragged up, released through the chart's mouse listeners too.
    auto& chart = editor->spectrumChart;
    ASSERT_TRUE (chart.pivotHandleEnabled());
    const auto handle = chart.pivotHandleCentre();
    const auto tiltBefore = settings().appliedSlope[0];
    depth = undoDepth (rig.vocal);

    press (chart, handle);
    auto at = handle;
    for (int i = 0; i < 8; ++i)
    {
        at += juce::Point<float> (0.0f, -4.0f);
        dragTo (chart, handle, at);
    }
    const auto up = mouseEvent (chart, at, leftButton, handle, true);
    chart.mouseUp (up);
    panel.gestureEndListener().mouseUp (up);

    EXPECT_GT (settings().appliedSlope[0], tiltBefore + 0.1f);
    EXPECT_EQ (undoDepth (rig.vocal), depth + 1);

    // After the gesture a typed value is a step of its own.
    tilt.setValue (0.5, juce::sendNotificationSync);
    EXPECT_EQ (undoDepth (rig.vocal), depth + 2);

    // A fit range dragged in the chart: the range follows each move, the refit waits for the
    // mouse-up, and the whole drag is one step.
    depth = undoDepth (rig.vocal);
    const auto lowBefore = settings().sectionLowHz[0];
    chart.onDragStart();
    for (const auto lowHz : { 300.0f, 350.0f, 400.0f })
        panel.setFitRangeFromChart (lowHz, 4000.0f);
    EXPECT_EQ (panel.getModel().lowHz, 400.0f);
    EXPECT_EQ (settings().sectionLowHz[0], lowBefore);
    panel.gestureEndListener().mouseUp (up);
    EXPECT_EQ (settings().sectionLowHz[0], 400.0f);
    EXPECT_EQ (settings().sectionHighHz[0], 4000.0f);
    EXPECT_EQ (undoDepth (rig.vocal), depth + 1);
}

TEST_F (ToneMatchPanel, ALearnResultWithThePanelOpenPushesNothingAndShowsTheAppliedFit)
{
    auto& editor = openVocal();
    auto& panel = openPanel (editor);
    editor.tick();

    // Section A learned again on tilted noise: its fit moves.
    rig.useTilt (-4.0f);
    rig.learn (0, 3.0);
    rig.useTilt (0.0f);
    const auto depth = undoDepth (rig.vocal);
    const auto applied = settings();

    for (int i = 0; i < 3; ++i)
    {
        editor.tick();
        panel.timerCallback();
    }

    EXPECT_EQ (undoDepth (rig.vocal), depth);
    EXPECT_TRUE (sameToneMatchState (settings(), applied));
    // A refit shown but not applied would be a tilt the audio does not have.
    EXPECT_FALSE (editor->spectrumChart.tonePreview.auditionEq);
    EXPECT_NEAR (panel.getModel().appliedSlope[0], applied.appliedSlope[0], 1.0e-3f);
    EXPECT_NEAR (panel.getModel().pivotHz (0), applied.pivotHz (0), 1.0e-3f);
}

TEST_F (ToneMatchPanel, FromItsOpeningThePanelShowsWhatTheProcessorAppliesAndAnEditStaysInItsSection)
{
    auto& editor = openVocal();
    auto& panel = openPanel (editor);
    editor.tick();
    auto& tilt = child<ToneTiltSlider> (panel, "tone-tilt");
    auto& pivot = child<juce::Slider> (panel, "tone-frequency");

    const auto expectShowsApplied = [&] (const char* when)
    {
        SCOPED_TRACE (when);
        panel.timerCallback();
        const auto applied = settings();
        for (int s = 0; s < 2; ++s)
        {
            EXPECT_NEAR (panel.getModel().appliedSlope[(size_t) s], applied.appliedSlope[(size_t) s], 1.0e-3f) << s;
            EXPECT_NEAR (panel.getModel().pivotHz (s), applied.pivotHz (s), 1.0e-3f) << s;
        }

        // The shown section's knobs and the chart's two EQ lines, the panel's and the applied one.
        const auto s = panel.getSectionIndex();
        const auto& preview = editor->spectrumChart.tonePreview;
        EXPECT_NEAR (tilt.getValue(), applied.appliedSlope[(size_t) s], 1.0e-3);
        EXPECT_NEAR (pivot.getValue(), applied.pivotHz (s), 0.5) << "the knob's step is 1 Hz";
        const auto line = applied.enabled && ! applied.bypassed[(size_t) s] ? applied.appliedSlope[(size_t) s] : 0.0f;
        EXPECT_NEAR (preview.tiltDbPerOct, line, 1.0e-3f);
        EXPECT_NEAR (preview.secondTiltDbPerOct, line, 1.0e-3f);
        EXPECT_NEAR (preview.pivotHz, applied.pivotHz (s), 1.0e-3f);
        EXPECT_NEAR (preview.secondPivotHz, applied.pivotHz (s), 1.0e-3f);
        EXPECT_FALSE (preview.auditionEq);
    };

    // Opening marks both sections for a new Learn pass, which moves the gains the fit weighs.
    ASSERT_TRUE (rig.vocal.getSection (0).toneNeedsRemeasure.load());
    ASSERT_TRUE (settings().valid[0] && settings().valid[1]);
    ASSERT_GT (std::abs (settings().appliedSlope[1] - settings().appliedSlope[0]), 1.0f) << "two different tilts";
    expectShowsApplied ("A, just opened");

    rig.select (1);
    editor.tick (2);
    ASSERT_EQ (panel.getSectionIndex(), 1);
    expectShowsApplied ("B shown");

    // B's tilt typed, then B's power switched off as a click leaves it: A keeps every value.
    const auto before = settings();
    tilt.setValue (before.appliedSlope[1] + 1.0, juce::sendNotificationSync);
    auto& power = child<SvgIconButton> (panel, "tone-enabled");
    power.setToggleState (false, juce::dontSendNotification);
    power.onClick();

    const auto after = settings();
    EXPECT_NEAR (after.appliedSlope[1], before.appliedSlope[1] + 1.0f, 1.0e-3f);
    EXPECT_TRUE (after.bypassed[1]);
    expectSectionKept (after, before, 0);
    expectShowsApplied ("after B's edits");
}

//==================================================================================================
TEST_F (ToneMatchPanel, LauncherRefusesAndRestoresTheChartView)
{
    {
        auto& inst = open (rig.inst);
        inst->openToneMatchPanel();
        EXPECT_EQ (inst->tonePanel, nullptr) << "INST";
    }

    auto& editor = openVocal();
    ASSERT_EQ (editor->chartView, 0);
    ASSERT_FALSE (editor->chartExpanded);

    auto& panel = openPanel (editor);
    EXPECT_EQ (editor->chartView, 1);
    EXPECT_TRUE (editor->freqTab.getToggleState());
    EXPECT_FALSE (editor->lufsTab.getToggleState());
    EXPECT_TRUE (editor->chartExpanded);
    EXPECT_TRUE (editor->spectrumChart.isVisible());
    EXPECT_EQ (panel.getY(), editor->spectrumChart.getBounds().getBottom()) << "the panel lies under the chart";
    EXPECT_TRUE (editor->spectrumChart.tonePreview.active);
    EXPECT_FLOAT_EQ (editor->spectrumChart.tonePreview.eqScaleDb, 1.0f);

    // Where the window test under the host presses the tilt knob, at zoom 1.
    auto& tiltKnob = child<ToneTiltSlider> (panel, "tone-tilt");
    const auto knobCentre = editor->getLocalArea (&tiltKnob, tiltKnob.getLocalBounds()).getCentre();
    EXPECT_EQ (knobCentre, juce::Point<int> (699, 538)) << "tests/host/ViewToneMatchTest.cpp presses it there";

    // A new instance speaks Japanese: the captions draw in the Japanese face, not as empty boxes.
    ASSERT_EQ (rig.vocal.tooltipLang.load(), 1);
    EXPECT_EQ (child<juce::TextButton> (panel, "tone-close").getButtonText(), juce::String::fromUTF8 ("閉じる"));
    writePng (render (*editor), juce::File (OSTREVAN_UI_OUTPUT_DIR), "tone-match-panel-japanese.png");
    rig.vocal.tooltipLang.store (0);
    panel.refreshControls();
    writePng (render (*editor), juce::File (OSTREVAN_UI_OUTPUT_DIR), "tone-match-panel-english.png");

    // A second launch while shown changes nothing, so closing still restores the view before.
    editor->openToneMatchPanel();
    EXPECT_TRUE (pressKey (panel, juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, 0)) == false);
    EXPECT_TRUE (pressKey (panel, juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (panel.isVisible());
    EXPECT_EQ (editor->chartView, 0);
    EXPECT_FALSE (editor->chartExpanded);
    EXPECT_FALSE (editor->spectrumChart.tonePreview.active);

    // In Loudness Keep mode the launcher does nothing.
    enterView (editor, View::vocalKeep);
    editor->openToneMatchPanel();
    EXPECT_FALSE (panel.isVisible());
}

// The panel open while the settings menu switches the language: every caption, button text and
// tooltip of it follows at once, both ways, and a panel closed during a switch opens in the new
// language.
TEST_F (ToneMatchPanel, TextsFollowALanguageSwitchWhileOpen)
{
    auto& editor = openVocal();
    auto& panel = openPanel (editor);

    const std::vector<Translation> pairs {
        { "FIT RANGE", "解析帯域" },
        { "Reset", "提案に戻す" },
        { "Close", "閉じる" },
        { "EQ power for this Section. Lit means ON.", "このSectionのEQを有効・無効にします。点灯中はEQが有効です。" },
        { "SCALE", "SCALE" },
        { "TILT", "TILT" },
        { "FREQ", "FREQ" },
        { "SECTION A", "SECTION A" },
    };

    const auto expectLanguage = [&] (bool japanese, const char* when)
    {
        SCOPED_TRACE (when);
        ASSERT_TRUE (panel.isVisible());
        expectShownIn (panel, pairs, japanese);

        // The Japanese caption needs the Japanese face, which has its glyphs.
        for (auto* component : descendants (panel))
        {
            auto* caption = dynamic_cast<juce::Label*> (component);
            if (caption != nullptr && caption->getText() == juce::String::fromUTF8 ("解析帯域"))
            {
                EXPECT_EQ (trw::ui::faceOf (caption->getFont()), trw::ui::Face::japanese);
            }
        }
    };

    ASSERT_EQ (rig.vocal.tooltipLang.load(), 1) << "a new instance speaks Japanese";
    expectLanguage (true, "opened in Japanese");

    chooseFromSettingsMenu (*editor, "English");
    expectLanguage (false, "switched to English while open");
    writePng (render (*editor), juce::File (OSTREVAN_UI_OUTPUT_DIR), "tone-match-panel-switched-to-english.png");

    chooseFromSettingsMenu (*editor, "Japanese");
    expectLanguage (true, "switched back to Japanese while open");

    panel.closePanel();
    chooseFromSettingsMenu (*editor, "English");
    openPanel (editor);
    expectLanguage (false, "closed, switched to English, opened");
}

// The status badge of a section whose EQ power is off reads "ToneMatch BYPASS · GainMatch ...",
// the widest it gets; its box stays clear of the fit range's grips wherever they are dragged, at
// every zoom and in both languages, and a press on a grip takes it.
TEST_F (ToneMatchPanel, TheStatusBadgeLeavesTheFitRangeGripsClear)
{
    auto& editor = openVocal();
    auto& panel = openPanel (editor);
    auto& chart = editor->spectrumChart;
    auto& power = child<SvgIconButton> (panel, "tone-enabled");
    click (power, centreOf (power));
    editor.tick();
    ASSERT_FALSE (power.getToggleState());
    ASSERT_TRUE (chart.fitRangeEnabled());

    const auto accent = juce::Colour (trw::ui::colours::accent);
    const auto plot = chart.plotArea();
    const auto xOf = [&] (double hz) { return plot.getX() + plot.getWidth() * (float) (std::log (hz / 20.0) / std::log (1000.0)); };

    // A grip dragged by the mouse in the chart, as the user does: pressed at its middle, moved to
    // the frequency, released.
    const auto dragGrip = [&] (bool low, double toHz)
    {
        const auto band = chart.fitRangeBand();
        const juce::Point<float> from (low ? band.getX() : band.getRight(), band.getCentreY());
        ASSERT_EQ (chart.hitTestDrag (from), low ? SpectrumChart::dragRangeLow : SpectrumChart::dragRangeHigh);
        const juce::Point<float> to ((float) xOf (toHz), from.y);
        press (chart, from);
        dragTo (chart, from, to);
        const auto up = mouseEvent (chart, to, leftButton, from, true);
        chart.mouseUp (up);
        panel.gestureEndListener().mouseUp (up);
        editor.tick();
    };

    struct Grips
    {
        const char* name;
        bool low;
        double toHz;
    };

    // Each step starts where the last one left the grips; the default range is 200 Hz to 8 kHz.
    const std::vector<Grips> steps {
        { "default range", true, 200.0 },
        { "low grip dragged to 100 Hz", true, 100.0 },
        { "low grip dragged to 40 Hz", true, 40.0 },
        { "high grip dragged down to 300 Hz", false, 300.0 },
        { "low grip dragged down to the end", true, 20.0 },
    };

    std::vector<juce::Image> sheet;

    for (const auto language : { 1, 0 })
    {
        chooseFromSettingsMenu (*editor, language == 1 ? "Japanese" : "English");
        editor.tick();
        ASSERT_TRUE (chart.eqBadgeText.startsWith ("ToneMatch BYPASS")) << chart.eqBadgeText;
        ASSERT_TRUE (chart.eqBadgeText.endsWith (language == 1 ? juce::String::fromUTF8 ("GainMatch未実施")
                                                               : juce::String ("GainMatch required")))
            << chart.eqBadgeText;

        panel.setFitRangeFromChart (200.0f, 8000.0f);
        editor.tick();

        for (const auto& step : steps)
        {
            SCOPED_TRACE (testing::Message() << (language == 1 ? "Japanese, " : "English, ") << step.name);
            dragGrip (step.low, step.toHz);
            const auto band = chart.fitRangeBand();

            for (const auto zoom : { 0.5f, 1.0f, 1.5f, 2.0f })
            {
                SCOPED_TRACE (testing::Message() << "zoom " << zoom);
                editor->applyZoom (zoom);
                const auto area = chart.getBounds();
                const auto shot = [&] { return editor->createComponentSnapshot (area, true, zoom); };
                // The snapshot starts at the chart's corner: chart pixels times the zoom.
                const auto toShot = [zoom] (juce::Rectangle<float> r) { return (r * zoom).getSmallestIntegerContainer(); };

                const auto withBadge = shot();
                chart.showEqBadge = false;
                const auto withoutBadge = shot();
                chart.showEqBadge = true;

                // The badge's box: every pixel it changes.
                const auto badge = uitest::changedArea (withBadge, withoutBadge);
                ASSERT_FALSE (badge.isEmpty()) << "the badge is drawn";

                for (const auto edge : { band.getX(), band.getRight() })
                {
                    const auto grip = toShot (SpectrumChart::fitRangeGrip (edge));
                    EXPECT_FALSE (grip.intersects (badge)) << "grip " << text (grip) << ", badge " << text (badge);
                    EXPECT_TRUE (uitest::sameRgb (withBadge.getPixelAt (grip.getCentreX(), grip.getCentreY()), accent, 60))
                        << "the grip shows at " << text (grip);
                    EXPECT_NE (chart.hitTestDrag ({ edge, band.getCentreY() }), SpectrumChart::dragNone) << "a press takes it";
                }

                if (zoom == 1.0f)
                    sheet.push_back (withBadge.getClippedImage ({ 0, 0, withBadge.getWidth(), 140 }));
            }

            editor->applyZoom (1.0f);
        }
    }

    uitest::writeSheet ("tone-match-badge-and-grips.png", sheet, 1);
}

// The chart area right of the sidebar, less the bands: the chart above, the panel in its bottom
// 136 px, over the lower ends of the meters. Zoom scales the whole window alike.
TEST_F (ToneMatchPanel, ThePanelTakesTheBandUnderTheChartAndCoversTheMeters)
{
    auto& editor = openVocal();
    const auto chartBefore = editor->vocalHistoryChart.getBounds();
    const auto meterBefore = editor->vocalMeter.getBounds();
    auto& panel = openPanel (editor);
    auto& tiltKnob = child<ToneTiltSlider> (panel, "tone-tilt");
    auto& closeButton = child<juce::TextButton> (panel, "tone-close");

    const juce::Rectangle<int> band (296, 450, 676, 136);
    ASSERT_GT (meterBefore.getBottom(), band.getY()) << "the meters reach into the panel's band";

    struct Case
    {
        const char* name;
        float zoom;
        bool sidebar;
    };

    for (const auto& c : { Case { "zoom 1", 1.0f, true }, Case { "zoom 1.5", 1.5f, true },
                           Case { "zoom 1, sidebar switched off", 1.0f, false } })
    {
        SCOPED_TRACE (c.name);
        editor->applyZoom (c.zoom);
        editor->sidebarVisible = c.sidebar;
        editor->updateLayout();

        EXPECT_EQ (text (panel.getBounds()), text (band));
        EXPECT_EQ (text (editor->spectrumChart.getBounds()), text ({ 296, 46, 676, 404 }));
        EXPECT_GE (editor->spectrumChart.getY() + juce::roundToInt (editor->spectrumChart.plotArea().getBottom()), 410)
            << "the curves run down to the frequency scale above the panel";
        for (auto* control : std::initializer_list<juce::Component*> { &tiltKnob, &closeButton })
            EXPECT_TRUE (band.contains (editor->getLocalArea (control, control->getLocalBounds())));

        // Whatever the meters draw stays under the panel: the band looks the same without them.
        const auto shot = [&] { return editor->createComponentSnapshot (editor->getLocalBounds(), true, c.zoom); };
        const auto withMeters = shot();
        for (auto* meter : std::initializer_list<juce::Component*> { &editor->vocalMeter, &editor->instMeter })
            meter->setVisible (false);
        const auto withoutMeters = shot();
        editor->updateLayout();

        const auto scaled = (band.toFloat() * c.zoom).getSmallestIntegerContainer();
        auto differing = 0;
        for (int y = scaled.getY(); y < scaled.getBottom(); ++y)
            for (int x = scaled.getX(); x < scaled.getRight(); ++x)
                differing += withMeters.getPixelAt (x, y) != withoutMeters.getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (differing, 0);

        // The knob's accent arc is drawn where the knob sits.
        const auto knob = (editor->getLocalArea (&tiltKnob, tiltKnob.getLocalBounds()).toFloat() * c.zoom).getSmallestIntegerContainer();
        EXPECT_GT (uitest::countNear (withMeters, knob, juce::Colour (trw::ui::colours::accent), 40), 5);
        writePng (withMeters, juce::File (OSTREVAN_UI_OUTPUT_DIR),
                  juce::String ("tone-match-panel-band-") + juce::String (c.name).replace (" ", "-").replace (",", "") + ".png");
    }

    editor->applyZoom (1.0f);
    editor->sidebarVisible = true;
    panel.closePanel();
    EXPECT_EQ (text (editor->vocalHistoryChart.getBounds()), text (chartBefore)) << "closing restores the chart";
    EXPECT_EQ (text (editor->vocalMeter.getBounds()), text (meterBefore));
    EXPECT_TRUE (editor->vocalMeter.isVisible());
}

TEST_F (ToneMatchPanel, AChartDragBegunOnAChangesNothingAfterTheSwitchToB)
{
    auto& editor = openVocal();
    auto& panel = openPanel (editor);
    editor.tick();

    auto& chart = editor->spectrumChart;
    ASSERT_TRUE (chart.pivotHandleEnabled());
    const auto handle = chart.pivotHandleCentre();
    const auto before = settings();

    press (chart, handle);
    rig.select (1);
    editor.tick (2);
    ASSERT_EQ (panel.getSectionIndex(), 1);

    dragTo (chart, handle, handle + juce::Point<float> (0.0f, -30.0f));
    panel.setTiltAndPivotFromChart (0, 6.0f, 2000.0f);
    release (chart, handle, handle + juce::Point<float> (0.0f, -30.0f));

    const auto now = settings();
    for (const size_t s : { 0u, 1u })
    {
        EXPECT_EQ (now.manualOffset[s], before.manualOffset[s]) << s;
        EXPECT_EQ (now.manualPivotHz[s], before.manualPivotHz[s]) << s;
    }
}

//==================================================================================================
namespace
{
trw::spectrum::BandLevels averageLevels (const trw::tone::History& history)
{
    trw::spectrum::BandLevels levels {};
    for (size_t band = 0; band < levels.size(); ++band)
    {
        double power = 0.0;
        for (const auto& frame : history.frames)
            power += std::pow (10.0, frame.bandDb[band] / 10.0);
        levels[band] = (float) (10.0 * std::log10 (power / (double) history.frames.size()));
    }

    return levels;
}

// The fitted slope of section A's output against the fit target, as a Learn pass would capture it.
float outputSlope (testrig::ToneRig& rig, const trw::spectrum::BandLevels& target, float lowHz, float highHz)
{
    // The filter bank crossfades to a new design; the capture starts after it.
    rig.run (40);

    trw::SpectrumAnalyser analyser;
    analyser.prepare (testrig::sampleRate);
    for (int b = 0; b < (int) (3.0 * testrig::sampleRate / testrig::ToneRig::blockSize); ++b)
        analyser.process (rig.run (1));

    return trw::spectrum::fitSlope (averageLevels (*analyser.makeHistory()), target, lowHz, highHz).slopeDbPerOct;
}

// The tilt the playing section's EQ gives the audio: the fitted slope of the VOCAL's output
// against its input over the same second, so the noise's own ripple cancels.
float playedTilt (testrig::ToneRig& rig, float lowHz, float highHz)
{
    rig.run (40);

    trw::SpectrumAnalyser input, output;
    input.prepare (testrig::sampleRate);
    output.prepare (testrig::sampleRate);
    for (int b = 0; b < (int) (testrig::sampleRate / testrig::ToneRig::blockSize); ++b)
    {
        const auto out = rig.run (1);
        input.process (rig.lastInput);
        output.process (out);
    }

    return trw::spectrum::fitSlope (averageLevels (*input.makeHistory()), averageLevels (*output.makeHistory()), lowHz, highHz)
        .slopeDbPerOct;
}
} // namespace

TEST_F (ToneMatchPanel, TheAppliedEqTakesTheSectionToTheFitTarget)
{
    auto& editor = openVocal();
    auto& panel = openPanel (editor);
    // The fit weighs the sections at their learned gains (A 10 dB over B here), also while they
    // wait for a re-measure; a second opening changes nothing.
    panel.closePanel();
    openPanel (editor);

    const auto now = settings();
    const auto target = rig.vocal.computeToneBandStats (now).overallDb;
    const auto lowHz = now.sectionLowHz[0], highHz = now.sectionHighHz[0];
    auto& power = child<SvgIconButton> (panel, "tone-enabled");
    auto& strength = child<juce::Slider> (panel, "tone-strength");

    const auto setPower = [&] (bool on)
    {
        // As a click leaves it: the button flips, then tells the panel.
        power.setToggleState (on, juce::dontSendNotification);
        power.onClick();
        ASSERT_EQ (settings().bypassed[0], ! on);
    };

    setPower (false);
    const auto s0 = outputSlope (rig, target, lowHz, highHz);
    EXPECT_GT (std::abs (s0), 0.5f) << "flat noise against the gain-weighted average of flat and +3 dB/oct";

    setPower (true);
    strength.setValue (100.0, juce::sendNotificationSync);
    EXPECT_LT (std::abs (outputSlope (rig, target, lowHz, highHz)), 0.15f);

    strength.setValue (60.0, juce::sendNotificationSync);
    EXPECT_NEAR (outputSlope (rig, target, lowHz, highHz), 0.4f * s0, 0.15f);
}

//==================================================================================================
// The fits settle: once each section is learned again through its EQ, as the window's status asks
// after the panel's opening applied the fit, nothing moves a section's EQ or asks for another
// Learn pass unless the user edits something; a gain the user changes refits at once, once.
namespace
{
// A section as far as the fits go: the tilt and pivot it applies and whether it waits for a
// re-measure.
struct SectionTone
{
    float tilt = 0.0f;
    float pivotHz = 0.0f;
    bool remeasure = false;
};

using Tones = std::array<SectionTone, 2>;

Tones tonesOf (TarrowinProcessor& vocal)
{
    const auto settings = vocal.getToneMatchSettings();
    Tones tones;
    for (int s = 0; s < 2; ++s)
        tones[(size_t) s] = { settings.appliedSlope[(size_t) s], settings.pivotHz (s), vocal.getSection (s).toneNeedsRemeasure.load() };
    return tones;
}

void expectTones (const Tones& now, const Tones& expected)
{
    for (size_t s = 0; s < now.size(); ++s)
    {
        EXPECT_NEAR (now[s].tilt, expected[s].tilt, 1.0e-3f) << "section " << s;
        EXPECT_NEAR (now[s].pivotHz, expected[s].pivotHz, 1.0e-3f) << "section " << s;
        EXPECT_EQ (now[s].remeasure, expected[s].remeasure) << "section " << s;
    }
}

std::array<uint64_t, 16> revisionsOf (TarrowinProcessor& vocal)
{
    std::array<uint64_t, 16> revisions {};
    for (size_t s = 0; s < revisions.size(); ++s)
        revisions[s] = vocal.sectionDataRevision[s].load();
    return revisions;
}

class ToneMatchSettling : public ToneMatchPanel
{
protected:
    // 200 ms of a playing session: the audio, the window's four ticks and the panel's one.
    void play (OpenEditor& editor, ToneMatchEditor& panel, int ticks = 1)
    {
        for (int i = 0; i < ticks; ++i)
        {
            rig.run (19);
            editor.tick (4);
            if (panel.isPanelOpen())
                panel.timerCallback();
        }
    }

    // MATCH TO INST again on A (flat noise) and B (tilted), the panel open; A is shown after.
    void learnBothAgain (OpenEditor& editor, ToneMatchEditor& panel)
    {
        for (const auto& [section, tilt] : { std::pair { 0, 0.0f }, std::pair { 1, 3.0f } })
        {
            rig.useTilt (tilt);
            rig.learn (section, 3.0);
            play (editor, panel, 2);
        }

        rig.useTilt (0.0f);
        rig.select (0);
        play (editor, panel, 2);
    }

    // The way the window leads a user: learn, open Tone Match (the fit applies and both sections
    // ask for a Learn pass), learn both again. Returns what the sections apply then.
    Tones settle (OpenEditor& editor, ToneMatchEditor& panel)
    {
        play (editor, panel, 2);
        const auto opened = tonesOf (rig.vocal);
        EXPECT_TRUE (opened[0].remeasure && opened[1].remeasure) << "the opening applied the fit";
        EXPECT_GT (std::abs (opened[1].tilt - opened[0].tilt), 1.0f) << "two different tilts";

        learnBothAgain (editor, panel);
        return { SectionTone { opened[0].tilt, opened[0].pivotHz, false }, SectionTone { opened[1].tilt, opened[1].pivotHz, false } };
    }
};
} // namespace

TEST_F (ToneMatchSettling, OnceLearnedThroughTheEqNothingMovesTheFitOrAsksForAnotherPass)
{
    auto& editor = openVocal();
    auto& panel = openPanel (editor);
    const auto settled = settle (editor, panel);

    {
        SCOPED_TRACE ("learned again with the panel open");
        expectTones (tonesOf (rig.vocal), settled);
    }

    {
        SCOPED_TRACE ("a second of the panel's ticks");
        play (editor, panel, 5);
        expectTones (tonesOf (rig.vocal), settled);
    }

    {
        SCOPED_TRACE ("closed and opened again");
        panel.closePanel();
        play (editor, panel, 2);
        openPanel (editor);
        play (editor, panel, 3);
        expectTones (tonesOf (rig.vocal), settled);
    }

    {
        SCOPED_TRACE ("the project saved, loaded, played and the panel opened again");
        panel.closePanel();
        juce::MemoryBlock chunk;
        rig.vocal.getStateInformation (chunk);
        rig.vocal.setStateInformation (chunk.getData(), (int) chunk.getSize());
        play (editor, panel, 3);
        expectTones (tonesOf (rig.vocal), settled);
        openPanel (editor);
        play (editor, panel, 3);
        expectTones (tonesOf (rig.vocal), settled);
    }

    {
        SCOPED_TRACE ("section B shown and played, then A again");
        rig.select (1);
        play (editor, panel, 3);
        EXPECT_EQ (panel.getSectionIndex(), 1);
        rig.select (0);
        play (editor, panel, 3);
        EXPECT_EQ (panel.getSectionIndex(), 0);
        expectTones (tonesOf (rig.vocal), settled);
    }

    // What the panel shows is what plays: its tilt knob against the EQ measured on the output.
    const auto applied = rig.vocal.getToneMatchSettings();
    const auto tiltShown = (float) child<ToneTiltSlider> (panel, "tone-tilt").getValue();
    EXPECT_NEAR (tiltShown, applied.appliedSlope[0], 1.0e-3f);
    EXPECT_NEAR (panel.getModel().pivotHz (0), applied.pivotHz (0), 1.0e-3f);

    EXPECT_NEAR (playedTilt (rig, applied.sectionLowHz[0], applied.sectionHighHz[0]), tiltShown, 0.05f);
}

TEST_F (ToneMatchSettling, AnOffsetMovedWithThePanelOpenRefitsAtOnceAndTheRefitsStop)
{
    auto& editor = openVocal();
    auto& panel = openPanel (editor);
    const auto settled = settle (editor, panel);

    // B 6 dB up: the fit target leans toward B, so both fits move at the panel's next tick.
    testrig::setParameter (rig.vocal, TarrowinProcessor::makeOffsetParamId (1), 6.0f);
    rig.vocal.handleUpdateNowIfNeeded();
    play (editor, panel, 1);

    const auto refitted = tonesOf (rig.vocal);
    const auto fit = rig.vocal.computeToneBandStats (rig.vocal.getToneMatchSettings()).settings;
    for (size_t s = 0; s < 2; ++s)
    {
        SCOPED_TRACE (s);
        EXPECT_NEAR (refitted[s].tilt, fit.appliedSlope[s], 1.0e-3f) << "the applied fit is the one the gains give";
        EXPECT_NEAR (refitted[s].pivotHz, fit.pivotHz ((int) s), 1.0e-3f);
        EXPECT_GT (std::abs (refitted[s].tilt - settled[s].tilt), 0.01f) << "the fit moved with the gain";
        EXPECT_TRUE (refitted[s].remeasure) << "the moved EQ asks for a Learn pass";
    }
    EXPECT_NEAR (child<ToneTiltSlider> (panel, "tone-tilt").getValue(), refitted[0].tilt, 1.0e-3);

    // The refit changed the gains it marked for a re-measure; no further round follows, and it
    // took no undo step per tick.
    const auto revisions = revisionsOf (rig.vocal);
    const auto depth = undoDepth (rig.vocal);
    play (editor, panel, 5);
    expectTones (tonesOf (rig.vocal), refitted);
    EXPECT_EQ (revisionsOf (rig.vocal), revisions);
    EXPECT_EQ (undoDepth (rig.vocal), depth);

    // The Learn passes the refit asked for settle it: the new gains move no fit again.
    learnBothAgain (editor, panel);
    play (editor, panel, 3);
    expectTones (tonesOf (rig.vocal), { SectionTone { refitted[0].tilt, refitted[0].pivotHz, false },
                                        SectionTone { refitted[1].tilt, refitted[1].pivotHz, false } });
}

TEST_F (ToneMatchSettling, AnEditOfOneSectionChangesThatSectionAlone)
{
    auto& editor = openVocal();
    auto& panel = openPanel (editor);
    settle (editor, panel);

    // A gain moved first, so that every fit had to follow it.
    testrig::setParameter (rig.vocal, TarrowinProcessor::makeOffsetParamId (1), 6.0f);
    rig.vocal.handleUpdateNowIfNeeded();
    play (editor, panel, 2);
    learnBothAgain (editor, panel);

    rig.select (1);
    play (editor, panel, 2);
    ASSERT_EQ (panel.getSectionIndex(), 1);

    auto& tilt = child<ToneTiltSlider> (panel, "tone-tilt");
    auto& pivot = child<juce::Slider> (panel, "tone-frequency");
    auto& strength = child<juce::Slider> (panel, "tone-strength");
    auto& low = child<juce::Label> (panel, "tone-low");
    auto& power = child<SvgIconButton> (panel, "tone-enabled");

    const struct
    {
        const char* name;
        std::function<void()> edit;
    } edits[] = {
        { "tilt", [&] { tilt.setValue (tilt.getValue() + 0.5, juce::sendNotificationSync); } },
        { "pivot", [&] { pivot.setValue (2000.0, juce::sendNotificationSync); } },
        { "reset", [&] { child<juce::TextButton> (panel, "tone-reset-tilt").onClick(); } },
        { "strength", [&] { strength.setValue (80.0, juce::sendNotificationSync); } },
        { "fit range", [&] { low.setText ("300", juce::sendNotificationSync); } },
        { "power", [&] {
             power.setToggleState (false, juce::dontSendNotification);
             power.onClick();
         } },
    };

    for (const auto& e : edits)
    {
        SCOPED_TRACE (e.name);
        const auto before = settings();
        const auto remeasureA = rig.vocal.getSection (0).toneNeedsRemeasure.load();

        e.edit();
        play (editor, panel, 2);

        const auto after = settings();
        EXPECT_FALSE (sameToneMatchState (after, before)) << "the edit changed section B";
        expectSectionKept (after, before, 0);
        EXPECT_EQ (rig.vocal.getSection (0).toneNeedsRemeasure.load(), remeasureA);
    }
}

// Escape during a drag while a gain moves (offset automation on a playing transport) or a Learn
// pass starts: the panel shows what the processor applies from then on, and the fits follow the
// gains as they would have without the drag.
TEST_F (ToneMatchSettling, EscapeDuringADragLeavesThePanelOnWhatPlaysAndTheFitsOnTheGains)
{
    auto& editor = openVocal();
    auto& panel = openPanel (editor);
    settle (editor, panel);

    auto& pivot = child<juce::Slider> (panel, "tone-frequency");
    auto& range = child<juce::Slider> (panel, "tone-fit-range");
    auto& tilt = child<ToneTiltSlider> (panel, "tone-tilt");
    const auto knob = [&pivot] { return juce::Point<float> ((float) pivot.getWidth() / 2.0f, 24.0f); };
    const auto thumb = [&range] { return juce::Point<float> ((float) range.getPositionOfValue (range.getMinValue()), 17.0f); };
    const auto moveOffset = [this] (int section, float db)
    {
        return [this, section, db]
        {
            testrig::setParameter (rig.vocal, TarrowinProcessor::makeOffsetParamId (section), db);
            rig.vocal.handleUpdateNowIfNeeded();
        };
    };

    const struct
    {
        const char* name;
        juce::Slider& target;
        std::function<juce::Point<float>()> from;
        juce::Point<float> step;
        // What happens during the drag, before a tick of the panel's.
        std::function<void()> meanwhile;
        // The processor keeps what it applies at the Escape: the refit of the tick during the
        // drag (a fit range drag takes no undo step), or the drag itself (a pass began).
        bool keepsApplied;
    } cases[] = {
        { "FREQ, B's offset moved", pivot, knob, { 0.0f, -6.0f }, moveOffset (1, 6.0f), false },
        { "a FIT RANGE thumb, A's offset moved", range, thumb, { 8.0f, 0.0f }, moveOffset (0, 4.0f), true },
        { "FREQ, a Learn pass started", pivot, knob, { 0.0f, -6.0f }, [this] { rig.vocal.toggleLearn(); }, true },
    };

    const auto expectPanelShowsWhatPlays = [&]
    {
        EXPECT_TRUE (sameToneMatchState (panel.getModel(), settings())) << "what the panel shows is what plays";
        EXPECT_NEAR (tilt.getValue(), settings().appliedSlope[0], 1.0e-3);
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto pressed = settings();
        const auto from = c.from();
        auto at = from;
        press (c.target, from);
        for (int i = 0; i < 4; ++i)
            dragTo (c.target, from, at += c.step);
        c.meanwhile();
        play (editor, panel, 1);
        dragTo (c.target, from, at += c.step);
        const auto atEscape = tonesOf (rig.vocal);

        EXPECT_TRUE (pressKey (panel, juce::KeyPress (juce::KeyPress::escapeKey)));
        dragTo (c.target, from, at += c.step);
        release (c.target, from, at);
        expectPanelShowsWhatPlays();

        // The pass, where one began, ends with its result: section A is learned again.
        const auto passRan = rig.vocal.isLearning();
        if (passRan)
        {
            play (editor, panel, 10);
            rig.vocal.toggleLearn();
            play (editor, panel, 1);
            ASSERT_FALSE (rig.vocal.isLearning());
            ASSERT_TRUE (rig.vocal.getSection (0).frozen.load());
        }

        play (editor, panel, 3);
        expectPanelShowsWhatPlays();
        if (c.keepsApplied)
        {
            // The refit the next tick makes after the Escape is one nobody could hear: nothing
            // changes and no section is marked for another Learn pass.
            auto expected = atEscape;
            if (passRan)
                expected[0].remeasure = false;
            expectTones (tonesOf (rig.vocal), expected);
        }

        const auto applied = settings();
        const auto fit = rig.vocal.computeToneBandStats (applied).settings;
        for (int s = 0; s < 2; ++s)
        {
            const auto i = (size_t) s;
            if (! passRan)
            {
                EXPECT_TRUE (applied.manualPivotHz[i] == pressed.manualPivotHz[i]
                             && applied.sectionLowHz[i] == pressed.sectionLowHz[i]
                             && applied.sectionHighHz[i] == pressed.sectionHighHz[i])
                    << "section " << s << ": the user's values of the press";
            }

            EXPECT_NEAR (applied.appliedSlope[i], fit.appliedSlope[i], 1.0e-3f)
                << "section " << s << ": the fit the gains give";
            EXPECT_NEAR (applied.pivotHz (s), fit.pivotHz (s), 1.0e-3f) << "section " << s;
        }
    }
}
