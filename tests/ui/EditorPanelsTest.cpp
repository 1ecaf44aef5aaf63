/*
 * Tests of the INST and VOCAL panels through the editor's real event paths: double-click opens an
 * inline editor, typed text and Return commit it through the message loop, and clicks, drags and
 * chart callbacks reach the processor. HostRecorder listens on the processor for one parameter-id
 * prefix and records gesture begins, plain values and gesture ends, so each test asserts exactly
 * what a host would hear. undoDepth before and after a change counts its undo steps. Most tests
 * build a fresh Scene and editor per case, and those that type put the window on screen first,
 * since an inline editor needs keyboard focus.
 */
#include "ui/EditorFixture.h"

#include "helpers/LearnedSection.h"
#include "helpers/ProcessorTestAccess.h"
#include "ui/widgets/Fonts.h"
#include "ui/widgets/InlineEditorStyle.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

// The INST and VOCAL panels: the inline edits of the three editable read-outs as the host hears
// them, the INST learn and target mode buttons, the charts' range edits, the main offset slider's
// rebinding, and the look of the hover label and the call-to-action button.
using namespace editortest;

namespace
{
// Output directory for this file's renders, fixed at build time.
const juce::File renders (OSTREVAN_UI_OUTPUT_DIR);

float plainValue (TarrowinProcessor& processor, const juce::String& id)
{
    // The raw parameter holds the plain value, so expectations are written in dB or LUFS rather
    // than normalised.
    return processor.getValueTreeState().getRawParameterValue (id)->load();
}

// What the host hears of the parameters whose ids start with a prefix: "<id> begin",
// "<id> <plain value>", "<id> end", in order.
class HostRecorder : public juce::AudioProcessorListener
{
public:
    // Registered with the processor for its whole lifetime and removed in the destructor, so a
    // recorder must go out of scope before its processor.
    HostRecorder (TarrowinProcessor& p, juce::String idPrefix) : processor (p), prefix (std::move (idPrefix))
    {
        processor.addListener (this);
    }

    ~HostRecorder() override { processor.removeListener (this); }

    // Events in arrival order, each "<id> <what>", compared whole against the expected vectors.
    std::vector<std::string> events;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        if (auto* parameter = parameterAt (index))
            add (parameter, juce::String (parameter->convertFrom0to1 (value), 1));
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        if (auto* parameter = parameterAt (index))
            add (parameter, "begin");
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        if (auto* parameter = parameterAt (index))
            add (parameter, "end");
    }

    // Whole-processor changes are ignored; only parameter events are recorded.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

private:
    juce::RangedAudioParameter* parameterAt (int index) const
    {
        // juce::Array's operator[] yields null for an index out of range, and dynamic_cast passes
        // null through, so unknown, unranged or non-matching parameters all make the callbacks
        // ignore the event.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]);
        return parameter != nullptr && parameter->getParameterID().startsWith (prefix) ? parameter : nullptr;
    }

    void add (juce::RangedAudioParameter* parameter, const juce::String& what)
    {
        events.push_back ((parameter->getParameterID() + " " + what).toStdString());
    }

    TarrowinProcessor& processor;
    juce::String prefix;
};

// The user's double-click on a read-out; the editor it opens, or null.
juce::TextEditor* openInline (juce::Label& label)
{
    // The click is made at the label's centre with the left button.
    const auto at = centreOf (label);
    // Label overrides mouseDoubleClick; the call goes through the Component base, where the method
    // is public.
    static_cast<juce::Component&> (label).mouseDoubleClick (mouseEvent (label, at, leftButton, at));
    // Null when the double-click opened no editor.
    return label.getCurrentTextEditor();
}

// Typing over the selected text, then Return, whose commit the editor posts.
void typeAndReturn (juce::TextEditor& editor, const juce::String& typed)
{
    editor.insertTextAtCaret (typed);
    // Return posts the commit rather than applying it at once, so the messages are pumped before
    // the caller checks anything.
    pressKey (editor, juce::KeyPress (juce::KeyPress::returnKey));
    pumpMessages (20);
}

// One value per editable read-out, mapped to its label by fieldLabel.
enum class Field
{
    vocalOffset,
    targetLufs,
    instOffset
};

juce::Label& fieldLabel (TarrowinEditor& editor, Field field)
{
    switch (field)
    {
        case Field::vocalOffset: return editor.offsetGainValue;
        case Field::targetLufs: return editor.targetLufsValue;
        case Field::instOffset: return editor.instOffsetGainValue;
    }

    // Reached only by a value outside the three enumerators; it keeps every path returning a
    // label.
    return editor.offsetGainValue;
}

// Pixels of a render whose red, green and blue are all at least the level.
int brightPixels (const juce::Image& image, juce::Rectangle<int> area, int level)
{
    // Alpha is ignored; callers pick the level, 240 for the white text and 170 for the thinner,
    // antialiased arrows.
    int count = 0;
    const auto clipped = area.getIntersection (image.getBounds());

    for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
        for (int x = clipped.getX(); x < clipped.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            if (c.getRed() >= level && c.getGreen() >= level && c.getBlue() >= level)
                ++count;
        }

    return count;
}
} // namespace

using EditorPanels = EditorTest;

//==================================================================================================
TEST_F (EditorPanels, TypedValuesReachTheHostClampedSnappedAndWithTheirGestures)
{
    // heard lists the exact events the host must receive; empty means the commit must send nothing
    // at all.
    struct Case
    {
        const char* name;
        Field field;
        juce::String typed;
        std::vector<std::string> heard;
    };

    // Offset Gain clamps 20 to 12.0 and reads "-3.46 dB" as -3.5 with gestures. Target LUFS clamps
    // -50 to -36 and -2 to -6 and arrives as a single value without gestures. Inst Offset clamps 9
    // to 6. Cutting "-12.3456" to seven characters and "-1.5555" to six gives -12.3 and -1.6 at
    // one decimal. Letters and a lone sign send nothing.
    const std::vector<Case> cases {
        { "letters as the Offset Gain", Field::vocalOffset, "abc", {} },
        { "20 as the Offset Gain", Field::vocalOffset, "20", { "offset_A begin", "offset_A 12.0", "offset_A end" } },
        { "an Offset Gain with its unit", Field::vocalOffset, "-3.46 dB",
          { "offset_A begin", "offset_A -3.5", "offset_A end" } },
        { "letters as the Target LUFS", Field::targetLufs, "abc", {} },
        { "-50 as the Target LUFS", Field::targetLufs, "-50", { "targetLufs -36.0" } },
        { "a Target LUFS above the range", Field::targetLufs, "-2", { "targetLufs -6.0" } },
        { "a Target LUFS keeps only its digits and signs", Field::targetLufs, "-14.3 LUFS", { "targetLufs -14.3" } },
        { "a Target LUFS of at most seven characters", Field::targetLufs, "-12.3456", { "targetLufs -12.3" } },
        { "letters as the Inst Offset", Field::instOffset, "abc", {} },
        { "a sign alone as the Inst Offset", Field::instOffset, "-", {} },
        { "9 as the Inst Offset", Field::instOffset, "9", { "instOffset begin", "instOffset 6.0", "instOffset end" } },
        { "an Inst Offset of at most six characters", Field::instOffset, "-1.5555",
          { "instOffset begin", "instOffset -1.6", "instOffset end" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Scene local;
        const auto vocal = c.field == Field::vocalOffset;
        auto& processor = addView (local, vocal ? View::vocal : View::instTarget);
        OpenEditor editor (processor);
        // The inline editor takes the keyboard focus, which only a window on screen can give.
        OnScreen screen (*editor);
        editor.tick();
        enterView (editor, vocal ? View::vocal : View::instTarget);

        // Section 0 is tracked and a tick run so that the read-out is bound to section 0 before
        // the editor opens.
        processor.trackedSection.store (0);
        editor.tick();
        // Measured after setup, so only the commit's own undo steps could change it.
        const auto depth = undoDepth (processor);

        // The prefix picks the family to record; "offset_" covers the offset of every section.
        HostRecorder host (processor, vocal ? "offset_" : c.field == Field::targetLufs ? "targetLufs" : "instOffset");
        auto& label = fieldLabel (*editor, c.field);
        auto* field = openInline (label);
        ASSERT_NE (field, nullptr);
        typeAndReturn (*field, c.typed);

        EXPECT_EQ (label.getCurrentTextEditor(), nullptr) << "Return closes the editor";
        EXPECT_EQ (host.events, c.heard);
        // The section is cleared after every commit, whether or not anything was sent.
        EXPECT_EQ (editor->offsetEditSection, -1) << "a commit uses up the section it was opened on";

        // A commit that sets nothing records no step.
        if (c.heard.empty())
        {
            EXPECT_EQ (undoDepth (processor), depth);
        }
    }
}

TEST_F (EditorPanels, AnOffsetGainCommitLandsOnlyOnTheSectionStillActiveAndUnlocked)
{
    using Step = std::function<void (TarrowinProcessor&, TarrowinEditor&)>;
    // The case for a commit that should land needs no change while the editor is open.
    const Step nothing = [] (TarrowinProcessor&, TarrowinEditor&) {};

    struct Case
    {
        const char* name;
        int learning; // -1: none, else learning from before the editor opens
        Step whileOpen;
        bool lands;
    };

    // The commit lands only if the section remembered when the editor opened is still the shown
    // one, unlocked, with no other section starting to learn and the remembered section not
    // cleared.
    const std::vector<Case> cases {
        { "the playing section", -1, nothing, true },
        { "the learning section while another plays", 2, nothing, true },
        { "the section changed while the editor was open", -1,
          [] (TarrowinProcessor& p, TarrowinEditor&) { p.trackedSection.store (1); }, false },
        { "the refresh invalidated the edit", -1, [] (TarrowinProcessor&, TarrowinEditor& e) { e.offsetEditSection = -1; },
          false },
        { "the section was locked", -1, [] (TarrowinProcessor& p, TarrowinEditor&) { p.setSectionLocked (0, true); },
          false },
        { "another section started learning", -1,
          [] (TarrowinProcessor& p, TarrowinEditor&) { p.startLearningSection (3); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Scene local;
        auto& vocal = addView (local, View::vocal);
        OpenEditor editor (vocal);
        OnScreen screen (*editor);
        editor.tick();

        vocal.trackedSection.store (0);
        if (c.learning >= 0)
            vocal.startLearningSection (c.learning);

        // What the refresh shows: the learning section, else the playing one. The refresh itself
        // puts it there, so one that falls due while the commit is on its way changes nothing.
        const auto section = c.learning >= 0 ? c.learning : 0;
        editor.tick();
        ASSERT_EQ (editor->shownSection, section);
        const auto id = TarrowinProcessor::makeOffsetParamId (section).toStdString();

        auto* field = openInline (editor->offsetGainValue);
        ASSERT_NE (field, nullptr);
        // Opening the inline editor remembers the section it was opened on.
        EXPECT_EQ (editor->offsetEditSection, section);
        c.whileOpen (vocal, *editor);

        // Created after whileOpen, so events caused by those changes are not counted.
        HostRecorder host (vocal, "offset_");
        typeAndReturn (*field, "5");

        const std::vector<std::string> landed { id + " begin", id + " 5.0", id + " end" };
        EXPECT_EQ (host.events, c.lands ? landed : std::vector<std::string> {});
        // A commit that does not land leaves the offset at 0.0, the value this test expects a
        // fresh section to hold.
        EXPECT_FLOAT_EQ (plainValue (vocal, TarrowinProcessor::makeOffsetParamId (section)), c.lands ? 5.0f : 0.0f);
    }
}

TEST_F (EditorPanels, TheInlineEditorLooksLikeTheReadOutItReplaces)
{
    auto& vocal = addView (scene, View::vocal);
    auto& editor = open (vocal);
    OnScreen screen (*editor);
    auto& label = editor->offsetGainValue;
    // The tooltip is set before opening, so the check below can show the field copying it.
    label.setTooltip ("Offset Gain");
    ASSERT_FALSE (label.getBounds().isEmpty());

    auto* field = openInline (label);
    ASSERT_NE (field, nullptr);

    // The field copies the label's justification and font height, fits within the label's height
    // and sits on its bottom edge, in the label's coordinates.
    EXPECT_EQ (field->getJustificationType().getFlags(), label.getJustificationType().getFlags());
    EXPECT_EQ (field->getFont().getHeight(), label.getFont().getHeight());
    EXPECT_EQ (field->getBottom(), label.getHeight()) << "on the label's bottom edge";
    EXPECT_LE (field->getHeight(), label.getHeight());
    EXPECT_EQ (field->getTooltip(), "Offset Gain");

    // A click elsewhere keeps what was typed. The field hands its text over from the message
    // loop, where a refresh that falls due soon after writes the value back in the window's own
    // format: the read-out's text is taken as the field leaves it.
    struct TextOnCommit : juce::Label::Listener
    {
        void labelTextChanged (juce::Label* changed) override { text = changed->getText(); }
        juce::String text;
    } kept;
    label.addListener (&kept);
    field->insertTextAtCaret ("-2");
    // Unfocusing every component acts as the click elsewhere; the commit then arrives through the
    // pumped message loop.
    juce::Component::unfocusAllComponents();
    pumpMessages (20);
    label.removeListener (&kept);
    EXPECT_EQ (label.getCurrentTextEditor(), nullptr);
    EXPECT_EQ (kept.text, "-2");
}

// No editor fixture: a bare Label and TextEditor checked against styleInlineEditor alone.
TEST (InlineEditorStyle, TheEditorTakesTheLabelsLookAndSitsOnItsBottomEdge)
{
    struct Case
    {
        const char* name;
        // juce::BorderSize takes top, left, bottom, right, so { 2, 5, 3, 6 } means top 2, left 5,
        // bottom 3, right 6.
        juce::BorderSize<int> border;
        int labelHeight;
        int right;  // the editor's right inset
        int height; // the editor's height
    };

    const auto font = trw::ui::monoFont (36.0f, juce::Font::bold);
    // One text line: the font height rounded up to whole pixels.
    const auto line = (int) std::ceil (font.getHeight());

    // A tall label gives the editor top 2 + bottom 3 + one line and a right inset of 4 from a
    // right border of 6. A 30 px label caps the editor at 30. A right border of 1 leaves an inset
    // of 0.
    const std::vector<Case> cases {
        { "a tall label", { 2, 5, 3, 6 }, 80, 4, 2 + 3 + line },
        { "a label lower than a line", { 2, 5, 3, 6 }, 30, 4, 30 },
        { "a right inset below the caret's room", { 0, 0, 0, 1 }, 80, 0, line },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::Label label;
        label.setBounds (0, 0, 138, c.labelHeight);
        label.setBorderSize (c.border);
        label.setFont (font);
        label.setJustificationType (juce::Justification::bottomRight);
        juce::TextEditor editor;
        editor.setText ("+1.5", false);

        trw::ui::styleInlineEditor (label, editor);

        EXPECT_EQ (editor.getJustificationType().getFlags(), juce::Justification::bottomRight);
        EXPECT_EQ (editor.getLeftIndent(), c.border.getLeft());
        EXPECT_EQ (editor.getTopIndent(), c.border.getTop());
        EXPECT_EQ (editor.getBorder().getBottom(), c.border.getBottom());
        EXPECT_EQ (editor.getBorder().getRight(), c.right);
        EXPECT_EQ (editor.getFont().getTypefacePtr(), font.getTypefacePtr());
        EXPECT_EQ (editor.getFont().getHeight(), font.getHeight());
        // Bounds are compared as text so a failure prints both rectangles; y = labelHeight -
        // height puts the editor's bottom on the label's.
        EXPECT_EQ (text (editor.getBounds()), text ({ 0, c.labelHeight - c.height, 138, c.height }));

        // All three colours must be fully transparent so the label's own background shows behind
        // the text.
        for (const auto id : { juce::TextEditor::backgroundColourId, juce::TextEditor::outlineColourId,
                               juce::TextEditor::focusedOutlineColourId })
            EXPECT_EQ (editor.findColour (id), juce::Colour (0x00000000));
    }
}

//==================================================================================================
TEST_F (EditorPanels, TheInstLearnButtonArmsStartsAndStopsThePass)
{
    // The transport link is a user setting the processor writes to the settings file, which the
    // other test processes read.
    const PrivateSettings settings ("ui-panels-inst-learn");

    struct Case
    {
        const char* name;
        bool linked;
        bool playing;
        bool armed; // after the first click; else measuring
    };

    // Only a link to a stopped transport arms on the first click; a playing transport or no link
    // starts measuring at once.
    const std::vector<Case> cases {
        { "linked to a stopped transport", true, false, true },
        { "linked to a playing transport", true, true, false },
        { "not linked", false, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Scene local;
        auto& inst = addView (local, View::instTarget);
        OpenEditor editor (inst);
        editor.tick();
        enterView (editor, View::instTarget);

        inst.setLinkMeasurementToTransport (c.linked);
        inst.transportSeen.store (true);
        inst.transportPlaying.store (c.playing);
        // Frozen beforehand, so the first click can show arming keep the result and measuring
        // clear it.
        inst.instFrozen.store (true);

        auto& button = editor->instLearnButton;
        ASSERT_TRUE (button.isVisible());
        const auto depth = undoDepth (inst);
        const auto starts = inst.instLearnStartCounter.load();
        const auto stops = inst.instLearnStopCounter.load();

        // Each click adds one undo step; the second one disarms or stops the pass.
        click (button, centreOf (button));
        EXPECT_EQ (inst.instArmed.load(), c.armed);
        EXPECT_EQ (inst.instLearning.load(), ! c.armed);
        EXPECT_EQ (inst.instFrozen.load(), c.armed) << "arming keeps the last result";
        EXPECT_EQ (inst.instLearnStartCounter.load(), starts + (c.armed ? 0 : 1));
        EXPECT_EQ (undoDepth (inst), depth + 1);

        click (button, centreOf (button));
        EXPECT_FALSE (inst.instArmed.load());
        EXPECT_FALSE (inst.instLearning.load());
        EXPECT_EQ (inst.instLearnStopCounter.load(), stops + (c.armed ? 0 : 1)) << "only a running pass stops";
        EXPECT_EQ (undoDepth (inst), depth + 2);
    }
}

TEST_F (EditorPanels, TheTargetModeButtonsOpenAndCloseTheTargetPanel)
{
    auto& inst = addView (scene, View::instStatus);
    auto& editor = open (inst);
    const auto depth = undoDepth (inst);

    // Every target-panel control must be visible with non-empty bounds or hidden with empty
    // bounds, and openTargetButton the opposite.
    const auto panelShown = [&editor] (bool shown)
    {
        for (auto* component : std::initializer_list<juce::Component*> {
                 &editor->closeTargetButton, &editor->instLearnButton, &editor->instOffsetSlider,
                 &editor->targetLufsValue, &editor->instOffsetGainValue })
        {
            EXPECT_EQ (component->isVisible(), shown);
            EXPECT_EQ (component->getBounds().isEmpty(), ! shown) << text (component->getBounds());
        }

        EXPECT_EQ (editor->openTargetButton.isVisible(), ! shown);
    };

    ASSERT_FALSE (inst.instTargetUiOpen.load());
    panelShown (false);
    // Without bounds, the click below could not reach the open button.
    ASSERT_FALSE (editor->openTargetButton.getBounds().isEmpty());

    click (editor->openTargetButton, centreOf (editor->openTargetButton));
    EXPECT_TRUE (inst.instTargetUiOpen.load());
    panelShown (true);

    click (editor->closeTargetButton, centreOf (editor->closeTargetButton));
    EXPECT_FALSE (inst.instTargetUiOpen.load());
    panelShown (false);

    EXPECT_EQ (undoDepth (inst), depth) << "the target mode is no undo step";
}

//==================================================================================================
TEST_F (EditorPanels, AnInstChartEditReachesTheProcessorOnlyForAFrozenIdleResult)
{
    struct Case
    {
        const char* name;
        bool frozen;
        bool measuring;
        bool stored;
    };

    const std::vector<Case> cases {
        { "a frozen result", true, false, true },
        { "while the INST measures", true, true, false },
        { "before a result is frozen", false, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Scene local;
        auto& inst = addView (local, View::instTarget);
        OpenEditor editor (inst);
        editor.tick();
        enterView (editor, View::instTarget);

        {
            // The history is written under the processor's section mutex, reached through the test
            // access helper.
            const std::lock_guard<std::mutex> lock (TarrowinProcessorTestAccess (inst).sectionMutex());
            // 100 equal samples over the 10 s stored next, so the chart has data to trim.
            inst.instHistory.assign (100, 0.01);
        }
        inst.instAnalysisSeconds.store (10.0f);
        inst.instFrozen.store (c.frozen);
        inst.instLearning.store (c.measuring);

        // The chart as the user left it after a drag.
        auto& chart = editor->instHistoryChart;
        chart.setData (inst.getInstHistoryChartData());
        // The chart is left as a drag would leave it (trim 0.25 to 0.75, 0.4 to 0.5 excluded),
        // then the callback the chart raises is called by hand.
        chart.setTrimWindow (0.25f, 0.75f, true);
        chart.setExcludedRanges ({ { 0.4f, 0.5f } });
        editor->instChartRangesEdited (0.25f, 0.75f, { { 0.4f, 0.5f } });

        // A trim start above 0.2 shows the edit was stored; otherwise the processor keeps its own
        // trim, and the chart must be reset to it.
        EXPECT_EQ (inst.instTrimStart.load() > 0.2f, c.stored);
        EXPECT_EQ (inst.instExcludedRanges.size(), c.stored ? 1u : 0u);

        // Either way the chart shows what the processor holds.
        EXPECT_NEAR (chart.getTrimStart(), inst.instTrimStart.load(), 1.0e-4f);
        EXPECT_NEAR (chart.getTrimEnd(), inst.instTrimEnd.load(), 1.0e-4f);
        EXPECT_EQ (chart.getExcludedRanges(), inst.instExcludedRanges);
        EXPECT_FLOAT_EQ (chart.getSeconds(), 10.0f);
        // The chart can be edited only for a frozen result while nothing is measuring.
        EXPECT_EQ (chart.isEditable(), c.frozen && ! c.measuring);
    }
}

TEST_F (EditorPanels, AVocalChartEditIsCheckedByTheProcessorAndTheChartFollowsIt)
{
    struct Case
    {
        const char* name;
        bool locked;
    };

    for (const auto& c : { Case { "an unlocked learned section", false }, Case { "a locked section", true } })
    {
        SCOPED_TRACE (c.name);
        Scene local;
        auto& vocal = addView (local, View::vocal);
        OpenEditor editor (vocal);
        editor.tick();

        // Learning section 2 by hand gives it history to chart; the locked case then locks it.
        testrig::learnByHand (vocal, 2);
        if (c.locked)
            vocal.setSectionLocked (2, true);
        // chartSection tells the callback which section the edit belongs to.
        editor->chartSection = 2;

        auto& chart = editor->vocalHistoryChart;
        chart.setData (vocal.getSectionHistoryChartData (2));
        // Seconds are zeroed first, so matching the processor afterwards shows the editor pushed
        // its value back into the chart.
        chart.setSeconds (0.0f);
        chart.setTrimWindow (0.2f, 0.8f, true);
        editor->vocalChartRangesEdited (0.2f, 0.8f, {});

        const auto& section = vocal.getSection (2);
        // The trim moves past 0.1 only when unlocked; either way the chart ends up matching the
        // section.
        EXPECT_EQ (section.trimStart.load() > 0.1f, ! c.locked);
        EXPECT_NEAR (chart.getTrimStart(), section.trimStart.load(), 1.0e-4f);
        EXPECT_NEAR (chart.getTrimEnd(), section.trimEnd.load(), 1.0e-4f);
        EXPECT_NEAR (chart.getSeconds(), vocal.getSectionHistoryChartData (2).seconds, 1.0e-4f);
    }
}

//==================================================================================================
TEST_F (EditorPanels, RebindingTheOffsetSliderMidDragClosesTheOldSectionsGesture)
{
    auto& vocal = addView (scene, View::vocal);
    auto& editor = open (vocal);
    vocal.trackedSection.store (0);
    // Bound to section 0 before the drag, so the gesture opens on that section's parameter.
    editor->bindOffsetSlider (0);

    auto& slider = editor->offsetSlider;
    const auto from = centreOf (slider);
    const auto to = from + juce::Point<float> (40.0f, 0.0f);
    HostRecorder host (vocal, "offset_");

    press (slider, from);
    dragTo (slider, from, to);
    // Pumping lets the drag's begin and value reach the host before the rebind.
    pumpMessages (10);
    ASSERT_TRUE (slider.dragging);
    ASSERT_FALSE (host.events.empty());
    EXPECT_EQ (host.events.front(), "offset_A begin");

    // Rebinding mid-drag must end the drag and the old parameter's gesture before switching to
    // section 1.
    editor->bindOffsetSlider (1);
    EXPECT_FALSE (slider.dragging);
    EXPECT_EQ (editor->boundSection, 1);
    EXPECT_EQ (host.events.back(), "offset_A end");
    EXPECT_FALSE (TarrowinProcessorTestAccess (vocal).offsetGestureActive()) << "the undo gesture ends with it";

    // The pointer's late release finds no drag: nothing reaches the new section.
    const auto heard = host.events.size();
    // The pointer is released after the rebind; with no drag active, no event may follow.
    release (slider, from, to);
    EXPECT_EQ (host.events.size(), heard);

    // Every recorded event belongs to the old section's parameter.
    for (const auto& event : host.events)
        EXPECT_EQ (event.rfind ("offset_A", 0), 0u) << event;

    // After the rebind the slider shows the new section's stored value.
    EXPECT_DOUBLE_EQ (slider.getValue(), (double) plainValue (vocal, "offset_B")) << "the slider shows its new section";
}

TEST_F (EditorPanels, AnInstOffsetDragIsOneUndoStep)
{
    auto& inst = addView (scene, View::instTarget);
    auto& editor = open (inst);
    enterView (editor, View::instTarget);

    auto& slider = editor->instOffsetSlider;
    ASSERT_TRUE (slider.isVisible());
    const auto depth = undoDepth (inst);
    const auto from = centreOf (slider);
    HostRecorder host (inst, "instOffset");

    // The message loop runs between the pointer's events, as it does in a host.
    press (slider, from);
    // Two drag steps with messages pumped between them, as the comment above describes.
    for (const auto dx : { 30.0f, 60.0f })
    {
        dragTo (slider, from, from + juce::Point<float> (dx, 0.0f));
        pumpMessages (10);
    }
    release (slider, from, from + juce::Point<float> (60.0f, 0.0f));
    pumpMessages (20);

    EXPECT_GT (plainValue (inst, "instOffset"), 0.0f);
    // The whole drag is one undo step, heard as begin, at least one value, then end.
    EXPECT_EQ (undoDepth (inst), depth + 1);
    ASSERT_GE (host.events.size(), 3u);
    EXPECT_EQ (host.events.front(), "instOffset begin");
    EXPECT_EQ (host.events.back(), "instOffset end");
}

// Each typed INST target value is one undo step that gives back the value before it.
TEST_F (EditorPanels, ATypedInstTargetIsUndoneToTheValueBeforeAndRedone)
{
    struct Case
    {
        Field field;
        const char* id;
        float before, first, second;
    };

    // Two values are typed per field, then undone to the first and to before, then redone to the
    // first and second; before holds the defaults this test expects.
    const std::vector<Case> cases { { Field::targetLufs, "targetLufs", -18.0f, -20.0f, -14.5f },
                                    { Field::instOffset, "instOffset", 0.0f, 2.0f, -1.5f } };

    auto& inst = addView (scene, View::instTarget);
    auto& editor = open (inst);
    OnScreen screen (*editor);
    enterView (editor, View::instTarget);

    // One window for both: the steps of one value leave the other as it was.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);

        for (const auto value : { c.first, c.second })
        {
            // Typed values come seconds apart, past the half second that joins edits into one step.
            TarrowinProcessorTestAccess (inst).targetGestureTime() -= 1000;
            auto* field = openInline (fieldLabel (*editor, c.field));
            ASSERT_NE (field, nullptr);
            // Typed with one decimal, for example -14.5 as "-14.5".
            typeAndReturn (*field, juce::String (value, 1));
        }
        ASSERT_FLOAT_EQ (plainValue (inst, c.id), c.second);

        for (const auto expected : { c.first, c.before })
        {
            inst.undo();
            // Pumped after each undo and redo so the restored value has reached the parameter
            // before it is read.
            pumpMessages (20);
            EXPECT_FLOAT_EQ (plainValue (inst, c.id), expected) << "undo";
        }

        for (const auto expected : { c.first, c.second })
        {
            inst.redo();
            pumpMessages (20);
            EXPECT_FLOAT_EQ (plainValue (inst, c.id), expected) << "redo";
        }
    }
}

//==================================================================================================
TEST_F (EditorPanels, TheCallToActionButtonPaintsItsGradientArrowAndStates)
{
    // The second argument sets the arrow's side: per the checks below, 0 draws it at the right end
    // and 1 at the left end.
    TarrowinEditor::PrimaryCtaButton openButton (juce::String::fromUTF8 ("SET INST TARGET LUFS\xe2\x80\xa6"), 0);
    TarrowinEditor::PrimaryCtaButton backButton ("BACK TO INST STATUS", 1);
    constexpr int width = 300;
    constexpr int height = 44;
    // The body's height inside a 1 px border, the denominator of the gradient position.
    const auto h = (float) (height - 2);

    struct State
    {
        const char* name;
        juce::Button::ButtonState state;
        juce::Colour top;
        juce::Colour bottom;
    };

    // Pressed is expected to be the hover colours darkened by 0.1.
    const std::vector<State> states {
        { "normal", juce::Button::buttonNormal, juce::Colour (0xff8bf0c4), juce::Colour (0xff39c98a) },
        { "hover", juce::Button::buttonOver, juce::Colour (0xff91f0c7), juce::Colour (0xff44cc90) },
        { "pressed", juce::Button::buttonDown, juce::Colour (0xff91f0c7).darker (0.1f),
          juce::Colour (0xff44cc90).darker (0.1f) },
    };

    juce::Image sheet (juce::Image::ARGB, width * 2 + 30, (height + 20) * (int) states.size() + 10, true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff0e1217));

    for (size_t i = 0; i < states.size(); ++i)
    {
        const auto& s = states[i];
        SCOPED_TRACE (s.name);

        for (auto* button : { &openButton, &backButton })
        {
            button->setSize (width, height);
            button->setState (s.state);
        }

        const auto image = render (openButton);
        const auto backImage = render (backButton);
        g.drawImageAt (image, 10, 10 + (int) i * (height + 20));
        g.drawImageAt (backImage, width + 20, 10 + (int) i * (height + 20));

        // The body's vertical gradient, probed left of the text.
        for (const int y : { 5, 20, 38 })
        {
            // Position at the pixel centre measured from the body's top at y 1: y 20 gives 19.5 /
            // 42, about 0.46 of the way from top to bottom colour.
            const auto expected = s.top.interpolatedWith (s.bottom, ((float) y + 0.5f - 1.0f) / h);
            EXPECT_TRUE (uitest::near (pixelAt (image, { 20, y }), expected, 3)) << "y " << y;
        }

        // The highlight line just under the top edge.
        const auto line = pixelAt (image, { 20, 2 });
        // The highlight line at y 2 must be greener than the body two rows below it.
        EXPECT_GT (line.getGreen(), pixelAt (image, { 20, 4 }).getGreen());

        // The text in the middle and the arrows at their ends, drawn in white.
        EXPECT_GT (brightPixels (image, { 60, 10, 180, 24 }, 240), 40);
        // The arrow sits in the 26 px just inside the right end; the back button's sits near the
        // left end, and each button must leave the other end bare.
        EXPECT_GT (brightPixels (image, { width - 41, 10, 26, 24 }, 170), 5) << "the arrow at the right end";
        EXPECT_EQ (brightPixels (image, { 12, 10, 30, 24 }, 170), 0) << "nothing at the left end";
        EXPECT_GT (brightPixels (backImage, { 15, 10, 24, 24 }, 170), 5) << "the arrow at the left end";
        EXPECT_EQ (brightPixels (backImage, { width - 41, 10, 26, 24 }, 170), 0) << "nothing at the right end";
    }

    writePng (sheet, renders, "panels-call-to-action.png");
}

TEST_F (EditorPanels, TheHoverLabelLightsUpUnderTheMouseUnlessItsEditorIsOpen)
{
    TarrowinEditor::HoverEditLabel label;
    label.setBounds (0, 0, 140, 46);
    label.setFont (trw::ui::monoFont (36.0f, juce::Font::bold));
    label.setJustificationType (juce::Justification::bottomRight);
    label.setColour (juce::Label::textColourId, juce::Colour (0xffeaefe9));
    label.setText ("+1.5", juce::dontSendNotification);
    // Editable on double-click only; the hover label is expected to show an I-beam cursor.
    label.setEditable (false, true, false);
    EXPECT_EQ (label.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::IBeamCursor));

    const auto at = centreOf (label);
    const juce::Point<int> background { 8, 8 };
    // The hover tint expected at (8, 8), clear of the right-aligned text: white at alpha 0x14.
    const auto tint = juce::Colour (0x14ffffff);

    const auto idle = render (label);
    EXPECT_EQ (pixelAt (idle, background).getAlpha(), 0);

    label.mouseEnter (mouseEvent (label, at, {}, at));
    EXPECT_TRUE (label.hovered);
    const auto hovered = render (label);
    EXPECT_TRUE (uitest::near (pixelAt (hovered, background), tint, 2));
    // The corner pixel is less opaque than the tint because the tint's corners are rounded.
    EXPECT_LT (pixelAt (hovered, { 0, 0 }).getAlpha(), tint.getAlpha()) << "rounded corners";
    EXPECT_TRUE (anyPixel (hovered, { 60, 0, 80, 46 }, juce::Colour (0xffeaefe9), 10)) << "the text drawn over it";

    {
        // On screen only while showEditor runs, which the editor's focus needs; the editor stays
        // open afterwards.
        OnScreen screen (label);
        label.showEditor();
    }
    ASSERT_NE (label.getCurrentTextEditor(), nullptr);
    juce::Image editing (juce::Image::ARGB, 140, 46, true);
    {
        juce::Graphics g (editing);
        // The label's paint is called directly, so the open editor child is left out and only the
        // label's own background is tested.
        label.paint (g);
    }
    EXPECT_EQ (pixelAt (editing, background).getAlpha(), 0);
    // Passing true discards the editor's text, leaving the label as before.
    label.hideEditor (true);

    label.mouseExit (mouseEvent (label, at, {}, at));
    EXPECT_FALSE (label.hovered);
    EXPECT_EQ (pixelAt (render (label), background).getAlpha(), 0);

    juce::Image sheet (juce::Image::ARGB, 3 * 160, 66, true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff181a1d));
    g.drawImageAt (idle, 10, 10);
    g.drawImageAt (hovered, 170, 10);
    g.drawImageAt (editing, 330, 10);
    writePng (sheet, renders, "panels-hover-label.png");
}

//==================================================================================================
TEST_F (EditorPanels, BothPanelsRender)
{
    struct Case
    {
        const char* name;
        View view;
        // A plain function pointer; the captureless lambdas below convert to it.
        std::vector<juce::Label*> (*headings) (TarrowinEditor&);
    };

    const std::vector<Case> cases {
        { "vocal", View::vocal,
          [] (TarrowinEditor& e) {
              // The layout gives GAIN DETAIL no room: the gain card's own headings say it.
              return std::vector<juce::Label*> { &e.vocalLufsHeading, &e.instLufsHeading, &e.matchGainHeading, &e.offsetGainHeading, &e.totalGainHeading,
                                                 &e.vocalLufsUnit, &e.matchGainUnit };
          } },
        { "inst-target", View::instTarget,
          [] (TarrowinEditor& e) {
              return std::vector<juce::Label*> { &e.instPanelLufsHeading, &e.targetLufsHeading,
                                                 &e.instMatchGainHeading, &e.instOffsetGainHeading,
                                                 &e.instTotalGainHeading, &e.targetLufsUnit, &e.instOffsetGainUnit };
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Scene local;
        OpenEditor editor (addView (local, c.view));
        editor.tick();
        enterView (editor, c.view);
        editor.tick();

        const auto image = render (*editor);
        writePng (image, renders, juce::String ("panels-") + c.name + ".png");

        // Headings and units in the caption colour where the layout put them.
        for (auto* label : c.headings (*editor))
        {
            ASSERT_TRUE (label->isVisible()) << label->getText();
            // Tolerance 24 allows for the antialiased caption text within each label's bounds.
            EXPECT_TRUE (anyPixel (image, label->getBounds(), juce::Colour (0xff7e7f83), 24)) << label->getText();
        }
    }
}
