/*
 * Tests the editor's read-outs by driving real processor instances in a shared scene, calling the
 * editor's update methods directly and reading back label text, colours, bounds and chart state.
 * The EditorTest fixtures supply the scene, the open editors and helpers that add and open preset
 * views. Each table-driven test follows the same order: it writes processor state (roles,
 * parameters, INST result fields, section records, link-slot entries), runs the update, then
 * checks the widgets. Flags a test sets on a processor, such as instLearning, instArmed, learning
 * entries or locks, are put back at the end of that test.
 */
#include "ui/EditorFixture.h"

#include "helpers/ProcessorTestAccess.h"
#include "ui/widgets/Theme.h"

#include <string>
#include <vector>

// The read-outs the tick refreshes: the connection line, the Tone Match status line, the INST
// target panel with its learn button and chart, and which section's inline editors are live.
using namespace editortest;

namespace
{
// Directory the rendered PNGs are written to with writePng.
const juce::File renders (OSTREVAN_UI_OUTPUT_DIR);
// The placeholder the INST panel shows where it has no value; built from UTF-8 so it compares
// equal to the label text.
const juce::String dash = juce::String::fromUTF8 ("\xe2\x80\x94");
// Packed ARGB values; the tests wrap them in juce::Colour to compare with a label's text colour.
constexpr juce::uint32 red = 0xffcc4444;
constexpr juce::uint32 green = 0xff3ecf82;
constexpr juce::uint32 orange = 0xffe0922f;
constexpr juce::uint32 white = 0xffeaefe9;

// Expected strings with multibyte escapes go through here, so they compare as UTF-8 rather than
// through the plain const char* constructor.
juce::String u8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

// Reads the colour the label currently uses, which is whatever the last update set on it.
juce::Colour textColour (const juce::Label& label)
{
    return label.findColour (juce::Label::textColourId);
}

// Sets a parameter through the test-access wrapper, so the value is in place before the next
// update reads it.
void setParameter (TarrowinProcessor& processor, const juce::String& id, float value)
{
    TarrowinProcessorTestAccess (processor).setParameter (id, value);
}

// An INST result as the processor keeps it after a pass, without running one.
struct InstResult
{
    bool frozen = false;
    // The defaults match the "before a result" row of NumbersPerResult, where the panel shows dash
    // for both LUFS and match gain.
    float measuredLufs = -120.0f;
    float matchGainDb = 0.0f;
};

// Writes the three fields the panel reads, so a test can place any result without running a
// measuring pass.
void setResult (TarrowinProcessor& inst, const InstResult& result)
{
    inst.instFrozen = result.frozen;
    inst.instMeasuredLufs = result.measuredLufs;
    inst.instMatchGain = result.matchGainDb;
}
} // namespace

//==================================================================================================
// The connection line follows the processor's pairing: real instances pair up when their roles
// are set.
class EditorConnection : public EditorTest
{
};

TEST_F (EditorConnection, TextAndColourFollowThePairing)
{
    struct Case
    {
        const char* name;
        std::vector<int> roles; // the first is the window's
        bool forceConflict;
        const char* text;
        juce::uint32 colour;
    };

    // The first role is the one whose editor is opened; the others only exist to pair with it. A
    // VOCAL window names no count, while an INST window counts its Vocals, singular for 1 and
    // plural for 3.
    const std::vector<Case> cases {
        { "lone INST", { roleInst }, false, "Not connected (set roles on both sides)", orange },
        { "no role", { roleNone, roleInst, roleVocal }, false, "Not connected (set roles on both sides)", orange },
        { "INST and one VOCAL", { roleInst, roleVocal }, false, "Connected to 1 Vocal", green },
        { "INST and three VOCALs", { roleInst, roleVocal, roleVocal, roleVocal }, false, "Connected to 3 Vocals", green },
        { "VOCAL with its INST", { roleVocal, roleInst }, false, "Connected to partner instance", green },
        { "VOCAL in conflict", { roleVocal, roleInst }, true, "another instance already uses this role", red },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Editors are cleared before the scene because they are opened on the scene's processors.
        editors.clear();
        scene.clear();

        for (auto role : c.roles)
            scene.add (role);

        // One run of the scene before the editor is opened, so it reads the pairing the roles set
        // up.
        scene.run (1);
        auto& shown = scene[0];
        auto& editor = open (shown);

        // The conflict is forced on the processor after pairing. For a VOCAL the expected text
        // says "this role", while SecondInstIsInConflict expects the role named.
        if (c.forceConflict)
            shown.roleConflict = true;

        // Called directly instead of waiting for the editor's tick, so the check sees this case's
        // state only.
        editor->updateConnectionStatus();
        EXPECT_EQ (editor->connectionLabel.getText(), c.text);
        EXPECT_EQ (textColour (editor->connectionLabel), juce::Colour (c.colour));
    }
}

TEST_F (EditorConnection, SecondInstIsInConflict)
{
    // This preset adds a second INST. The assertion confirms the processor itself flagged the
    // conflict before the text is checked.
    auto& shown = addView (scene, View::instConflict);
    auto& editor = open (shown);
    ASSERT_TRUE (shown.roleConflict.load());

    editor->updateConnectionStatus();
    EXPECT_EQ (editor->connectionLabel.getText(), "another instance already uses Inst");
    EXPECT_EQ (textColour (editor->connectionLabel), juce::Colour (red));
}

// A plain TEST with no fixture: describeConnection is called as a static function on plain values,
// so no scene is needed. The rows show the suffix joined after the connection text by two spaces,
// a pipe and two spaces, the gain printed with one decimal (1.26 gives "1.3"), no gain for the
// sending mode, the suffix alone without a role, and "OFF" for code 99.
TEST (EditorConnectionText, FxGainMatchSuffix)
{
    struct Case
    {
        const char* name;
        int role;
        bool conflict;
        bool connected;
        int partners;
        int fxMode;
        int code;
        float gainDb;
        const char* text;
    };

    const std::vector<Case> cases {
        { "FX unused", roleInst, false, true, 3, 0, 8, 1.5f, "Connected to 3 Vocals" },
        { "INST, auto", roleInst, false, true, 3, 2, 8, 1.26f, "Connected to 3 Vocals  |  FX AUTO 1.3 dB" },
        { "VOCAL, hold, cut", roleVocal, false, true, 1, 3, 9, -2.0f, "Connected to partner instance  |  FX HOLD -2.0 dB" },
        { "sender shows no gain", roleVocal, false, false, 0, 1, 1, 4.0f,
          "Not connected (set roles on both sides)  |  FX BEFORE / SENDING" },
        { "conflict keeps its text", roleInst, true, false, 0, 2, 13, 12.0f,
          "another instance already uses Inst  |  FX GAIN LIMIT 12.0 dB" },
        { "no role: FX only", roleNone, false, false, 0, 2, 8, 0.0f, "FX AUTO 0.0 dB" },
        { "no role, sender", roleNone, false, false, 0, 1, 1, 0.0f, "FX BEFORE / SENDING" },
        { "unknown code", roleNone, false, false, 0, 2, 99, 0.5f, "FX OFF 0.5 dB" },
    };

    for (const auto& c : cases)
    {
        // Only the status code and the applied gain are filled in; these are the two fields the
        // expected texts vary with.
        trw::FxGainMatchStatus fx;
        fx.status = c.code;
        fx.appliedGainDb = c.gainDb;

        const auto status = TarrowinEditor::describeConnection (c.role, c.conflict, c.connected, c.partners, c.fxMode, fx);
        EXPECT_EQ (status.text, c.text) << c.name;
    }
}

//==================================================================================================
// The Tone Match status line of the shown section, in the spectrum chart's badge.
class EditorToneStatus : public EditorTest
{
protected:
    void SetUp() override
    {
        vocal = &addView (scene, View::vocal);
        editor = &open (*vocal);
    }

    // Section 3 carries a Tone Match state: 1 with the EQ off, 2 with the section's EQ bypassed.
    void giveToneState (int state)
    {
        auto settings = vocal->getToneMatchSettings();
        settings.valid[3] = state != 0;
        settings.enabled = state != 1;
        settings.bypassed[3] = state == 2;
        vocal->setToneMatchSettings (settings);
        // Guards the mapping the helper relies on. For example, state 2 sets valid and enabled
        // with section 3 bypassed, and the processor must report 2; state 0 leaves valid false.
        ASSERT_EQ (vocal->getToneSectionStatus (3).state, state);
    }

    juce::String refresh()
    {
        (*editor)->shownSection = 3;
        (*editor)->updateToneMatchStatus();
        return (*editor)->spectrumChart.eqBadgeText;
    }

    TarrowinProcessor* vocal = nullptr;
    OpenEditor* editor = nullptr;
};

TEST_F (EditorToneStatus, TextPerStateAndMeasurement)
{
    enum Record
    {
        notMatched,
        matched,
        matchedButRemeasure,
        matchedInOtherMode,
        learning
    };

    struct Case
    {
        const char* name;
        int state;
        Record record;
        int language;
        const char* text;
    };

    const std::vector<Case> cases {
        { "no Tone Match", 0, matched, 0, "" },
        { "off, not matched", 1, notMatched, 0, "ToneMatch OFF \xc2\xb7 GainMatch required" },
        { "bypassed, not matched", 2, notMatched, 0, "ToneMatch BYPASS \xc2\xb7 GainMatch required" },
        { "on, matched", 4, matched, 0, "ToneMatch \xc2\xb7 GainMatch complete" },
        { "re-measure due", 1, matchedButRemeasure, 0, "ToneMatch OFF \xc2\xb7 GainMatch required" },
        { "other mode", 1, matchedInOtherMode, 0, "ToneMatch OFF \xc2\xb7 GainMatch required" },
        { "learning", 2, learning, 0, "ToneMatch BYPASS \xc2\xb7 GainMatch measuring" },
        { "Japanese required", 1, notMatched, 1,
          "ToneMatch OFF \xc2\xb7 GainMatch\xe6\x9c\xaa\xe5\xae\x9f\xe6\x96\xbd" },
        { "Japanese complete", 1, matched, 1, "ToneMatch OFF \xc2\xb7 GainMatch\xe5\xae\x8c\xe4\xba\x86" },
        { "Japanese learning", 1, learning, 1, "ToneMatch OFF \xc2\xb7 GainMatch\xe8\xa8\x88\xe6\xb8\xac\xe4\xb8\xad" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& record = vocal->getSection (3);
        auto& entry = vocal->getLinkSlot()->selfEntries[3];
        // Matched, re-measure and other-mode records all start frozen and gain-matched. The table
        // still expects "required" for the last two, so their flags must outweigh the matched
        // ones.
        const auto done = c.record != notMatched && c.record != learning;
        record.frozen = done;
        record.toneGainMatched = done;
        record.toneNeedsRemeasure = c.record == matchedButRemeasure;
        record.modeDataMissing = c.record == matchedInOtherMode;
        // Learning is read from the link slot's entry for section 3, not from the section record.
        entry.learning = c.record == learning;
        vocal->tooltipLang = c.language;

        // State 4 is built with an applied slope as well, and the assertion confirms the processor
        // really reports 4 before the text is checked.
        if (c.state == 4)
        {
            auto settings = vocal->getToneMatchSettings();
            settings.valid[3] = true;
            settings.enabled = true;
            settings.bypassed[3] = false;
            settings.appliedSlope[3] = 1.5f;
            vocal->setToneMatchSettings (settings);
            ASSERT_EQ (vocal->getToneSectionStatus (3).state, 4);
        }
        else
        {
            giveToneState (c.state);
        }

        EXPECT_EQ (refresh(), u8 (c.text));

        const auto& chart = (*editor)->spectrumChart;
        // Every row, including state 0 with its empty text, expects the badge shown and the state
        // cached under section 3.
        EXPECT_EQ (chart.eqStatus, c.state);
        EXPECT_TRUE (chart.showEqBadge);
        EXPECT_EQ ((*editor)->toneStatusCache[3].state, c.state);
        // Cleared at once, so the next row and later tests start with no section learning.
        entry.learning = false;
    }
}

TEST_F (EditorToneStatus, OnlyTheShownSectionOfAVocalSpeaks)
{
    vocal->tooltipLang = 0;
    giveToneState (2);
    EXPECT_EQ (refresh(), u8 ("ToneMatch BYPASS \xc2\xb7 GainMatch required"));

    // Another section shown: section 3's state stays in the cache for the section list.
    (*editor)->shownSection = 5;
    (*editor)->updateToneMatchStatus();
    // Showing section 5 empties the badge, yet the cache keeps section 3's state 2.
    EXPECT_EQ ((*editor)->spectrumChart.eqBadgeText, "");
    EXPECT_EQ ((*editor)->toneStatusCache[3].state, 2);

    // A section beyond the list reads as the last one.
    (*editor)->shownSection = 40;
    (*editor)->updateToneMatchStatus();
    // Section 40 is past the sixteen sections and resolves to index 15, so the chart takes that
    // entry's state.
    EXPECT_EQ ((*editor)->spectrumChart.eqStatus, (*editor)->toneStatusCache[15].state);

    // The same settings without the VOCAL role say nothing and hide the badge.
    TarrowinProcessorTestAccess (*vocal).setParameter ("role", (float) roleNone);
    // With roleNone the same Tone Match settings give empty text and a hidden badge, unlike state
    // 0 under VOCAL, which keeps the badge.
    EXPECT_EQ (refresh(), "");
    EXPECT_FALSE ((*editor)->spectrumChart.showEqBadge);
}

//==================================================================================================
// The INST target panel: numbers, the learn button and the INST learn-history chart.
class EditorTargetPanel : public EditorTest
{
protected:
    void SetUp() override
    {
        inst = &addView (scene, View::instTarget);
        editor = &open (*inst);
        // The target panel must be the entered view so its widgets are laid out and updated.
        enterView (*editor, View::instTarget);
    }

    TarrowinEditor& window() { return **editor; }

    TarrowinProcessor* inst = nullptr;
    OpenEditor* editor = nullptr;
};

TEST_F (EditorTargetPanel, NumbersPerResult)
{
    struct Case
    {
        const char* name;
        InstResult result;
        float targetLufs;
        float instOffsetDb;
        bool measuring;
        const char* lufs;
        const char* unit;
        const char* match;
        const char* offset;
        const char* total;
    };

    // When frozen, the total is match plus offset, for example 2.0 + 1.5 = +3.5 and 24.0 - 1.0 =
    // +23.0. The frozen flag decides between "-inf" (frozen at -119) and dash (unfrozen at -120).
    // While measuring, the value reads "Learning" with no unit and the total shows dash.
    const std::vector<Case> cases {
        { "before a result", { false, -120.0f, 0.0f }, -18.0f, 0.0f, false, "\xe2\x80\x94", "LUFS", "\xe2\x80\x94", "+0.0", "+0.0" },
        { "frozen silence", { true, -119.0f, 0.0f }, -18.0f, 1.0f, false, "-inf", "LUFS", "\xe2\x80\x94", "+1.0", "+1.0" },
        { "result", { true, -20.04f, 2.0f }, -18.0f, 1.5f, false, "-20.0", "LUFS", "+2.0", "+1.5", "+3.5" },
        { "quiet INST, match capped", { true, -50.0f, 24.0f }, -18.0f, -1.0f, false, "-50.0", "LUFS", "+24.0", "-1.0", "+23.0" },
        { "loud INST, cut capped", { true, -2.0f, -24.0f }, -30.0f, 0.0f, false, "-2.0", "LUFS", "-24.0", "+0.0", "-24.0" },
        { "measuring", { true, -20.0f, 2.0f }, -18.0f, 0.5f, true, "Learning", "", "\xe2\x80\x94", "+0.5", "\xe2\x80\x94" },
        // Without a frozen result the total adds the match gain the processor applies.
        { "stale match gain", { false, -120.0f, 3.0f }, -18.0f, 0.5f, false, "\xe2\x80\x94", "LUFS", "\xe2\x80\x94", "+0.5", "+3.5" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setParameter (*inst, "targetLufs", c.targetLufs);
        setParameter (*inst, "instOffset", c.instOffsetDb);
        setResult (*inst, c.result);
        // The panel's label text comes from the argument to updateTargetModePanel; the processor
        // flag is set to match so both agree.
        inst->instLearning = c.measuring;

        window().updateTargetModePanel (c.measuring);

        EXPECT_EQ (window().instPanelLufsValue.getText(), u8 (c.lufs));
        EXPECT_EQ (window().instPanelLufsUnit.getText(), c.unit);
        EXPECT_EQ (window().instMatchGainValue.getText(), u8 (c.match));
        EXPECT_EQ (window().instOffsetGainValue.getText(), c.offset);
        EXPECT_EQ (window().instTotalGainValue.getText(), u8 (c.total));
        // The target value is shown with one decimal, formatted the same way here as juce::String
        // (float, 1) does.
        EXPECT_EQ (window().targetLufsValue.getText(), juce::String (c.targetLufs, 1));
        EXPECT_EQ (window().instMatchGainUnit.getText(), "dB");
        EXPECT_EQ (textColour (window().instPanelLufsValue), juce::Colour (c.measuring ? orange : white));
        // While measuring, the LUFS value switches to a 25 px centred font in orange; otherwise it
        // uses 39 px, bottom-right, in white.
        EXPECT_EQ (window().instPanelLufsValue.getFont().getHeight(), c.measuring ? 25.0f : 39.0f);
        EXPECT_EQ (window().instPanelLufsValue.getJustificationType(),
                   c.measuring ? juce::Justification::centred : juce::Justification::bottomRight);
    }

    // Reset so the following tests see no pass running.
    inst->instLearning = false;
}

TEST_F (EditorTargetPanel, LufsValueTakesTheWideAreaWhileMeasuring)
{
    const auto& areas = window().instCardAreas;
    // The areas are computed by the layout. A non-empty wide area keeps the bounds checks below
    // from passing on two empty rectangles.
    ASSERT_FALSE (areas[TarrowinEditor::instValueWide].isEmpty());

    window().updateTargetModePanel (true);
    EXPECT_EQ (window().instPanelLufsValue.getBounds(), areas[TarrowinEditor::instValueWide]);
    EXPECT_FALSE (window().instPanelLufsUnit.isVisible());
    // While measuring, the unit label is hidden and its bounds are emptied too, so it takes no
    // room.
    EXPECT_TRUE (window().instPanelLufsUnit.getBounds().isEmpty());

    window().updateTargetModePanel (false);
    EXPECT_EQ (window().instPanelLufsValue.getBounds(), areas[TarrowinEditor::instValueNumber]);
    EXPECT_EQ (window().instPanelLufsUnit.getBounds(), areas[TarrowinEditor::instValueUnit]);
    EXPECT_TRUE (window().instPanelLufsUnit.isVisible());

    // A relayout during a pass keeps the wide value.
    inst->instLearning = true;
    // updateLayout takes the measuring state from the processor flag, not from an argument, so the
    // wide area survives a relayout.
    window().updateLayout();
    EXPECT_EQ (window().instPanelLufsValue.getBounds(), areas[TarrowinEditor::instValueWide]);
    inst->instLearning = false;
}

TEST_F (EditorTargetPanel, GainUnitsFollowTheirValues)
{
    setParameter (*inst, "instOffset", 0.0f);
    setResult (*inst, { true, -20.0f, 2.0f });
    window().updateTargetModePanel (false);
    // The unit's x position after a short value; the next value is wider, so the unit must move
    // right.
    const auto shortUnit = window().instTotalGainUnit.getX();

    setResult (*inst, { true, -50.0f, 24.0f });
    window().updateTargetModePanel (false);
    EXPECT_GT (window().instTotalGainUnit.getX(), shortUnit) << "+24.0 is a digit wider than +2.0";
    // Checked after the relayout, since the unit positions depend on the values.
    EXPECT_EQ (window().instMatchGainValue.getJustificationType(), juce::Justification::centredBottom);
}

TEST_F (EditorTargetPanel, LearnButtonPerState)
{
    struct Case
    {
        const char* name;
        bool armed;
        bool measuring;
        bool linked;
        const char* text;
    };

    // The text depends on linking only while measuring: "STOPS WITH PLAYBACK" when linked to the
    // transport, "STOP" when not. Idle reads the same either way.
    const std::vector<Case> cases {
        { "idle", false, false, false, "MATCH TO TARGET LUFS" },
        { "idle, linked", false, false, true, "MATCH TO TARGET LUFS" },
        { "armed", true, false, true, "WAITING FOR PLAY" },
        { "measuring, linked", false, true, true, "STOPS WITH PLAYBACK" },
        { "measuring", false, true, false, "STOP" },
    };

    auto& button = window().instLearnButton;
    // A nonzero progress shows that each update resets it to 0 in every state.
    button.progress = 0.7f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        inst->instArmed = c.armed;
        inst->instLearning = c.measuring;
        inst->linkMeasurementToTransport = c.linked;

        window().updateTargetModePanel (c.measuring);
        EXPECT_EQ (button.getButtonText(), c.text);
        // The button is active exactly when armed or measuring.
        EXPECT_EQ (button.active, c.armed || c.measuring);
        EXPECT_EQ (button.progress, 0.0f);
    }

    inst->instArmed = false;
    inst->instLearning = false;
}

// A real pass of the INST: start, audio, stop, the commit, as the host and the tick drive them.
TEST_F (EditorTargetPanel, ChartFollowsAPass)
{
    auto& chart = window().instHistoryChart;
    window().updateTargetModePanel (false);
    EXPECT_EQ (chart.getFrameCount(), 0) << "no history yet";

    // Starts a real pass on the processor; scene.run then feeds it audio the way the host would.
    inst->toggleInstLearn();
    ASSERT_TRUE (inst->instLearning.load());
    scene.run (8);
    window().updateTargetModePanel (true);
    // The first measuring update clears the chart and appends one live point at zero seconds.
    EXPECT_EQ (chart.getFrameCount(), 1) << "the pass starts on a cleared chart";
    EXPECT_EQ (chart.getSeconds(), 0.0f);

    scene.run (8);
    window().updateTargetModePanel (true);
    EXPECT_EQ (chart.getFrameCount(), 2) << "each measuring tick appends a live point";

    scene.run (200);
    // The second toggle stops the pass, and the extra runs let the processor reach its commit.
    inst->toggleInstLearn();
    scene.run (2);
    // Polls up to five times until the commit freezes the result; the bound keeps a broken commit
    // from hanging the test.
    for (int i = 0; i < 5 && ! inst->instFrozen.load(); ++i)
        inst->pollInstHistory();
    ASSERT_TRUE (inst->instFrozen.load());

    const auto data = inst->getInstHistoryChartData();
    ASSERT_TRUE (data.hasData);

    window().updateTargetModePanel (false);
    // After the pass, the chart holds one frame per entry of the committed history.
    EXPECT_EQ (chart.getFrameCount(), (int) data.selfLufs.size()) << "the end of the pass loads the history";
    EXPECT_TRUE (window().targetModeState.chartLoaded);
    // The panel records the data revision it loaded; a later mismatch is what triggers a reload.
    EXPECT_EQ (window().targetModeState.revision, inst->instDataRevision.load());
    EXPECT_NE (window().instPanelLufsValue.getText(), dash);
    EXPECT_NE (window().instMatchGainValue.getText(), dash);
    writePng (render (window()), renders, "readouts-inst-target.png");

    // A later change of the history (a trim edit) loads again on the idle tick.
    ASSERT_TRUE (inst->setInstTrimAndExclusions (0.25f, 1.0f, {}));
    ASSERT_NE (window().targetModeState.revision, inst->instDataRevision.load());
    window().updateTargetModePanel (false);
    EXPECT_EQ (chart.getTrimStart(), inst->getInstHistoryChartData().trimStart);
    EXPECT_EQ (window().targetModeState.revision, inst->instDataRevision.load());

    // A cleared history empties the chart.
    inst->clearInstHistory();
    // The test moves the revision itself, so the idle update sees a change and reloads the empty
    // history.
    inst->instDataRevision += 1;
    window().updateTargetModePanel (false);
    EXPECT_EQ (chart.getFrameCount(), 0);
}

// Before any measurement the chart shows "Not measured" (in both languages), and no line across
// the plot strikes it through: not the TARGET LUFS line, not the level grid, whatever the target
// and the display range.
TEST_F (EditorTargetPanel, TheEmptyChartTextMeetsNoLine)
{
    auto& chart = window().instHistoryChart;

    struct Range
    {
        float low, high;
    };

    // The default, the meters' default, ranges whose grid steps are 0.5 to 12 dB (two with the
    // most lines a step gives: 5.3 and 31.8 dB wide), the narrowest range (3 dB) and one the
    // targets mostly lie outside of.
    const std::vector<Range> ranges { { -30.0f, -6.0f },  { -36.0f, 0.0f },  { -24.0f, -12.0f }, { -20.0f, -17.0f },
                                      { -24.0f, -18.7f }, { -40.0f, -8.2f }, { -60.0f, 0.0f },   { -100.0f, 0.0f },
                                      { -21.0f, -11.0f }, { -40.0f, -30.0f } };
    const std::vector<float> targets { -36.0f, -30.0f, -24.0f, -21.0f, -19.3f, -18.0f, -15.0f, -12.0f, -6.0f };

    const auto muted = juce::Colour (trw::ui::colours::mutedText);
    std::vector<juce::Image> sheet;

    // Japanese first, then English, so the window ends the test in language 0.
    for (const auto language : { 1, 0 })
    {
        window().setTooltipLanguage (language);

        for (const auto& range : ranges)
            for (const auto target : targets)
            {
                SCOPED_TRACE (testing::Message() << "language " << language << ", range " << range.low << " to "
                                                 << range.high << ", target " << target);
                chart.setLufsRange (range.low, range.high);
                setParameter (*inst, "targetLufs", target);
                window().updateTargetModePanel (false);
                ASSERT_EQ (chart.getFrameCount(), 0);

                const auto withText = render (chart);
                // Clearing the empty text gives a second render that differs only in the text's
                // pixels.
                chart.setEmptyText ({});
                const auto withoutText = render (chart);
                // Puts the empty-chart text back for the current language before the next
                // combination.
                window().applyTooltips (language);

                // The text's box: every pixel the text changes.
                const auto box = uitest::changedArea (withText, withoutText);

                const auto plot = chart.plotBounds();
                ASSERT_FALSE (box.isEmpty()) << "the text is drawn";
                // The text must lie fully inside the plot area.
                EXPECT_TRUE (plot.contains (box)) << text (box);
                // More than ten pixels of the box must be in the muted text colour.
                EXPECT_GT (countPixels (withText, box, muted, 40), 10) << "in the muted colour";

                // The rows each line across the plot paints: the grid's 0.8 px and the target's 1.2 px.
                std::vector<std::pair<float, float>> lines;
                for (const auto v : trw::ui::historyLevelGridLines (range.low, range.high))
                    lines.emplace_back (chart.valueToY ((float) v), 0.8f);
                // The target line is drawn only strictly inside the range, 0.01 dB in from each
                // edge; the grid lines are always included.
                if (range.low + 0.01f < target && target < range.high - 0.01f)
                    lines.emplace_back (chart.valueToY (target), 1.2f);

                for (const auto& [y, thickness] : lines)
                {
                    // For example, y 100.3 with a 1.2 px line gives rows 99 up to, but not
                    // including, 101. The half-open overlap test then compares those rows with the
                    // box.
                    const auto top = (int) std::floor (y - thickness / 2.0f);
                    const auto bottom = (int) std::ceil (y + thickness / 2.0f);
                    EXPECT_FALSE (box.getY() < bottom && top < box.getBottom())
                        << "the line at y " << y << " meets the text's box " << text (box);
                }

                // The target line is where the mapping says, left of the text.
                if (range.low + 0.01f < target && target < range.high - 0.01f)
                {
                    const auto y = chart.valueToY (target);
                    const auto row = (int) std::floor (y);
                    // An eighth of the width from the left lies away from the text, so only the
                    // line can change this pixel.
                    const auto x = plot.getX() + plot.getWidth() / 8;
                    // The row on the line must differ from the row three pixels above it, which
                    // shows the line was painted there.
                    EXPECT_NE (withoutText.getPixelAt (x, row), withoutText.getPixelAt (x, row - 3)) << "the target line shows";
                }

                // Keeps the default range with two targets in each language, four images in all,
                // for the sheet.
                if (range.low == -30.0f && (target == -18.0f || target == -19.3f))
                    sheet.push_back (withText);
            }
    }

    uitest::writeSheet ("inst-target-empty-chart.png", sheet, 2);
    // Restores the default range, the first entry of the list.
    chart.setLufsRange (-30.0f, -6.0f);
}

//==================================================================================================
// The section whose inline offset editors accept input: the one learning, else the one the
// audio plays, never a locked one.
class EditorLiveSection : public EditorTest
{
};

TEST_F (EditorLiveSection, Table)
{
    auto& vocal = addView (scene, View::vocal);
    auto& editor = open (vocal);
    auto& slot = *vocal.getLinkSlot();

    struct Case
    {
        const char* name;
        int tracked;
        int learning; // -1: none
        int locked;   // -1: none
        int section;
        bool expected;
    };

    // A learning section takes over from the played one, a lock disables whichever section would
    // be live, and 16 and -1 fall outside the sixteen sections.
    const std::vector<Case> cases {
        { "the played section", 2, -1, -1, 2, true },
        { "another section", 2, -1, -1, 3, false },
        { "the played section, locked", 2, -1, 2, 2, false },
        { "another section locked", 2, -1, 5, 2, true },
        { "the learning section wins", 2, 7, -1, 7, true },
        { "the played one while another learns", 2, 7, -1, 2, false },
        { "the learning section, locked", 2, 7, 7, 7, false },
        { "last section", 15, -1, -1, 15, true },
        { "beyond the sections", 15, -1, -1, 16, false },
        { "negative", 0, -1, -1, -1, false },
    };

    for (const auto& c : cases)
    {
        vocal.trackedSection = c.tracked;

        // All sixteen entries and locks are rewritten on each row, so no flag from an earlier row
        // carries over.
        for (int i = 0; i < 16; ++i)
        {
            slot.selfEntries[(size_t) i].learning = i == c.learning;
            vocal.getSection (i).locked = i == c.locked;
        }

        EXPECT_EQ (editor->isLiveSectionUnlocked (c.section), c.expected) << c.name;
    }

    // Clears learning and locks so later tests see no section learning or locked.
    for (int i = 0; i < 16; ++i)
    {
        slot.selfEntries[(size_t) i].learning = false;
        vocal.getSection (i).locked = false;
    }
}
