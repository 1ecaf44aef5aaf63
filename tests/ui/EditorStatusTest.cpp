/*
 * Checks the editor's status display with GoogleTest: a fixture class opens one editor on a VOCAL
 * processor and gives tests handles to its section records, its own link-slot entries and its
 * offset parameters. Each test sets that state, calls the fixture's refresh (or the window's full
 * tick), then reads label texts, label colours, button states and the editor's caches. Several
 * tests step refresh tick by tick to pin how long a vanished result, learn time or "Learning"
 * state is held. Some tests render the editor or a label and count pixels near a colour, writing
 * PNGs to the UI output directory.
 */
#include "ui/EditorFixture.h"
#include "ui/editor/LayoutRules.h"

#include "helpers/ProcessorTestAccess.h"
#include "ui/editor/EditorShared.h"
#include "ui/widgets/Fonts.h"
#include "ui/widgets/TextBuilders.h"

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

// The learn button, the section buttons, the section table's cells and the VOCAL panel's
// read-outs, driven through real processors: the records and the own link slot are written as
// the audio thread and the processor would, then the refreshers run in the tick's order.
using namespace editortest;

namespace
{
// Folder that the rendering tests write their PNG files into, taken from the build's UI output
// directory macro.
const juce::File renders (OSTREVAN_UI_OUTPUT_DIR);
// What the table cells and read-outs show where a value is absent; the expectations compare
// against this string byte for byte.
const std::string dash = "\xe2\x80\x94";

// Text colours as ARGB words. Tests wrap them in juce::Colour and compare through hexOf, so the
// alpha byte must match as well.
constexpr juce::uint32 white = 0xffeaefe9;
constexpr juce::uint32 grey = 0xff7e7f83;
constexpr juce::uint32 orange = 0xffe0922f;
constexpr juce::uint32 accent = 0xff7cf2c8;
constexpr juce::uint32 red = 0xffc04a4a;
constexpr juce::uint32 green = 0xff3ecf82;

std::string textOf (const juce::Label& label)
{
    return label.getText().toStdString();
}

// Writes a colour as a string with its alpha, so a failing colour check prints both values in
// readable form.
std::string hexOf (juce::Colour colour)
{
    return colour.toDisplayString (true).toStdString();
}

// Reads the text colour that the label resolves through findColour. That is what the refreshers
// set and what paint would use.
std::string colourOf (const juce::Label& label)
{
    return hexOf (label.findColour (juce::Label::textColourId));
}

// Fills a record as a finished pass would leave it: frozen marks it learned, and the match gain is
// partner minus self. For example, self -20 and partner -15.5 give +4.5 dB.
void learn (SectionState& record, float self, float partner, float seconds)
{
    record.frozen = true;
    record.selfLufs = self;
    record.partnerLufs = partner;
    record.gainDb = partner - self;
    record.seconds = seconds;
}

// A VOCAL window beside its INST, every section empty.
class EditorStatus : public EditorTest
{
protected:
    // Builds the fixture in order: add a VOCAL view to the scene, then open an editor on it, so
    // window points at a live editor for every test.
    void SetUp() override
    {
        vocal = &addView (scene, View::vocal);
        window = &open (*vocal);

        // The opening tick read the gain stage's block; the refreshers here run without the
        // tick's reader, so no stale block may stand in for the offsets set below.
        editor().publishedOffsetCache = {};
    }

    // The window holder dereferences twice to reach the editor itself.
    TarrowinEditor& editor() { return **window; }
    // The processor's own section record, which the tests write the way the processor would.
    SectionState& section (int index) { return vocal->getSection (index); }
    // The processor's own half of the link slot. Tests set its learning flag and live seconds the
    // way the audio thread would.
    LinkSlot::SectionEntry& entry (int index) { return vocal->getLinkSlot()->selfEntries[(size_t) index]; }

    // Writes a section's offset through the processor's test access, under the id that
    // makeOffsetParamId gives for that index. The cells and read-outs then see it as a parameter
    // value.
    void setOffset (int index, float decibels)
    {
        TarrowinProcessorTestAccess (*vocal).setParameter (TarrowinProcessor::makeOffsetParamId (index), decibels);
    }

    // One tick's share of the refresh: the cell snapshot, then the refreshers in the tick's order.
    void refresh (int shown, bool learningShown = false)
    {
        // shownSection is set first so every refresher works on the same section.
        // refreshSectionCells must run before the others: its "changed" result is what
        // updateMatchButton receives.
        auto& e = editor();
        e.shownSection = shown;
        const auto cellsChanged = e.refreshSectionCells();
        e.updateSectionTable();
        e.updateLearnStatus (learningShown);
        e.updateAbButton();
        e.updateMatchButton (cellsChanged);
    }

    // Columns are counted from 1 as in the table, and rows are section indices. The cell is
    // tableCells[column - 1][row].
    std::string cell (int column, int row) { return textOf (editor().tableCells[(size_t) column - 1][(size_t) row]); }

    std::string cellColour (int column, int row)
    {
        return colourOf (editor().tableCells[(size_t) column - 1][(size_t) row]);
    }

    TarrowinProcessor* vocal = nullptr;
    OpenEditor* window = nullptr;
};
} // namespace

//==================================================================================================
TEST (EditorStatusFormat, TenthsAreWrittenWithSignWholePartAndOneDecimal)
{
    // One formatTenths input and the exact string expected for it.
    struct Case
    {
        int tenths;
        bool withPlus;
        std::string expected;
    };

    // The cases fix the sign rules: zero takes "+" only on request, negatives always show "-", and
    // the whole part has no width limit. The last case expects the lowest int to come out in full,
    // as -214748364.8.
    const std::vector<Case> cases { { 0, false, "0.0" },
                                    { 0, true, "+0.0" },
                                    { -5, true, "-0.5" },
                                    { -5, false, "-0.5" },
                                    { 123, true, "+12.3" },
                                    { 123, false, "12.3" },
                                    { -123, true, "-12.3" },
                                    { 1234567, true, "+123456.7" },
                                    { std::numeric_limits<int>::min(), false, "-214748364.8" } };

    for (const auto& c : cases)
        EXPECT_EQ (trw::editor::formatTenths (c.tenths, c.withPlus).toStdString(), c.expected)
            << c.tenths << (c.withPlus ? " with plus" : "");

    // Pins how toTenths rounds. -18.05 gives -181 and 0.15 gives 2, so halves go away from zero.
    // -0.04 gives 0, and 4.449999 gives 44, so the value is rounded once to tenths.
    const std::vector<std::pair<double, int>> rounding { { -18.04, -180 }, { -18.05, -181 }, { 0.15, 2 },
                                                         { -0.04, 0 }, { 4.449999, 44 } };

    for (const auto& [value, tenths] : rounding)
        EXPECT_EQ (trw::editor::toTenths (value), tenths) << value;
}

//==================================================================================================
// Each case writes one row's record and checks all seven cells, text and colour.
TEST_F (EditorStatus, EachRowWritesItsSevenCells)
{
    // One row's setup plus the text and colour expected in each of the seven columns, in column
    // order.
    struct Case
    {
        std::string name;
        std::function<void (int row)> setUp;
        std::array<std::string, 7> texts;
        std::array<juce::uint32, 7> colours;
    };

    // Each case's index is also the row it writes, so all cases can sit in the table at once.
    const std::vector<Case> cases {
        { "empty",
          [] (int) {},
          { dash, "+0.0", dash, "--", dash, "+0.0 dB", dash },
          { grey, grey, grey, grey, grey, grey, grey } },
        { "learned",
          [this] (int row)
          {
              // -15.5 minus -20 gives a match of +4.5. Adding the +1.0 offset gives a total of
              // +5.5, and 12.34 seconds shows as "12.3 s".
              learn (section (row), -20.0f, -15.5f, 12.34f);
              setOffset (row, 1.0f);
          },
          { "+4.5", "+1.0", "-15.5", "12.3 s", "+4.5 dB", "+1.0 dB", "+5.5" },
          { grey, grey, white, white, orange, accent, white } },
        { "learning",
          [this] (int row)
          {
              // Only the link-slot entry is touched, so the record stays empty. The live seconds
              // and "Learning" come from the entry alone.
              entry (row).learning = true;
              entry (row).seconds = 7.4f;
          },
          { dash, "+0.0", dash, "7.4 s", dash, "+0.0 dB", "Learning" },
          { grey, grey, grey, white, orange, grey, orange } },
        { "learned, bypassed",
          [this] (int row)
          {
              // Same record as "learned", now bypassed. Only the total's colour changes, to grey;
              // every text stays.
              learn (section (row), -20.0f, -15.5f, 12.34f);
              setOffset (row, 1.0f);
              section (row).bypass = true;
          },
          { "+4.5", "+1.0", "-15.5", "12.3 s", "+4.5 dB", "+1.0 dB", "+5.5" },
          { grey, grey, white, white, orange, accent, grey } },
        { "empty, bypassed, offset",
          [this] (int row)
          {
              // With nothing learned, the total is the offset alone, -2.0. Bypass greys it, while
              // the offset column keeps its accent colour because the offset is not zero.
              setOffset (row, -2.0f);
              section (row).bypass = true;
          },
          { dash, "-2.0", dash, "--", dash, "-2.0 dB", "-2.0" },
          { grey, grey, grey, grey, grey, accent, grey } },
        { "empty, bypassed",
          [this] (int row) { section (row).bypass = true; },
          { dash, "+0.0", dash, "--", dash, "+0.0 dB", dash },
          { grey, grey, grey, grey, grey, grey, grey } },
        { "empty, offset",
          [this] (int row) { setOffset (row, 2.5f); },
          { dash, "+2.5", dash, "--", dash, "+2.5 dB", "+2.5" },
          { grey, grey, grey, grey, grey, accent, white } },
        { "learned without INST, offset",
          [this] (int row)
          {
              // A partner loudness of -120 is what this case names "without INST". Match and total
              // fall to the dash, and the learned time still shows.
              learn (section (row), -20.0f, -120.0f, 5.0f);
              setOffset (row, 2.5f);
          },
          { dash, "+2.5", dash, "5.0 s", dash, "+2.5 dB", dash },
          { grey, grey, grey, white, grey, accent, grey } },
        { "learned in link group 2",
          [this] (int row)
          {
              // Equal loudness gives a match of +0.0. Link group 2 turns the offset cell of column
              // 2 green even at zero, while column 6 stays grey because the offset is zero.
              learn (section (row), -19.0f, -19.0f, 3.0f);
              section (row).linkGroup = 2;
          },
          { "+0.0", "+0.0", "-19.0", "3.0 s", "+0.0 dB", "+0.0 dB", "+0.0" },
          { grey, green, white, white, orange, grey, white } },
        { "learned in link group 1, negative match rounding away from zero",
          [this] (int row)
          {
              // -18.25 minus -12 is -6.25, which shows as -6.3. The total, -6.25 plus -0.5, is
              // -6.75 and shows as -6.8. Link group 1 colours column 2 red.
              learn (section (row), -12.0f, -18.25f, 3.0f);
              section (row).linkGroup = 1;
              setOffset (row, -0.5f);
          },
          { "-6.3", "-0.5", "-18.3", "3.0 s", "-6.3 dB", "-0.5 dB", "-6.8" },
          { grey, red, white, white, orange, accent, white } },
        { "learned, tone re-measure pending",
          [this] (int row)
          {
              // While the tone needs measuring again, the total leaves out the match gain and
              // shows the offset alone: +1.0, not +5.5.
              learn (section (row), -20.0f, -15.5f, 12.34f);
              setOffset (row, 1.0f);
              section (row).toneNeedsRemeasure = true;
          },
          { "+4.5", "+1.0", "-15.5", "12.3 s", "+4.5 dB", "+1.0 dB", "+1.0" },
          { grey, grey, white, white, orange, accent, white } },
        { "learned, bypassed, tone re-measure pending, no offset",
          [this] (int row)
          {
              // With no offset, the total in this state is +0.0, and bypass greys it.
              learn (section (row), -20.0f, -15.5f, 12.34f);
              section (row).bypass = true;
              section (row).toneNeedsRemeasure = true;
          },
          { "+4.5", "+0.0", "-15.5", "12.3 s", "+4.5 dB", "+0.0 dB", "+0.0" },
          { grey, grey, white, white, orange, grey, grey } },
    };

    // Every case needs its own row, so the list may not outgrow the sixteen rows the table holds.
    ASSERT_LE (cases.size(), 16u);

    // Every row is set up before a single refresh, so one tick must write all rows at once. A
    // setup cannot leak into another row unseen.
    for (size_t i = 0; i < cases.size(); ++i)
        cases[i].setUp ((int) i);

    refresh (0);

    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE (cases[i].name);

        for (int column = 1; column <= 7; ++column)
        {
            // The column index is 1-based for cell() and 0-based for the expectation arrays.
            EXPECT_EQ (cell (column, (int) i), cases[i].texts[(size_t) column - 1]) << "cell " << column;
            EXPECT_EQ (cellColour (column, (int) i), hexOf (juce::Colour (cases[i].colours[(size_t) column - 1])))
                << "cell " << column;
        }
    }
}

TEST_F (EditorStatus, RowButtonsFollowTheRecords)
{
    // Each of rows 1 to 3 gets one different flag and row 0 gets none, so a button that follows
    // the wrong row or the wrong flag fails.
    section (1).bypass = true;
    section (2).locked = true;
    section (3).linkGroup = 2;
    refresh (0);

    for (int row = 0; row < 4; ++row)
    {
        SCOPED_TRACE (row);
        EXPECT_EQ (editor().rowBypassButtons[(size_t) row].getToggleState(), row == 1);
        EXPECT_EQ (editor().rowLockButtons[(size_t) row].getToggleState(), row == 2);

        const auto expected = row == 3 ? green : grey;
        // The link button keeps two colours, and both must follow the group.
        EXPECT_EQ (editor().rowLinkButtons[(size_t) row].colours[0], expected);
        EXPECT_EQ (editor().rowLinkButtons[(size_t) row].colours[1], expected);
    }

    // Clearing the flags checks that the refresh also resets buttons, not only sets them.
    section (3).linkGroup = 0;
    section (1).bypass = false;
    refresh (0);
    EXPECT_EQ (editor().rowLinkButtons[3].colours[0], grey) << "group 0 falls back to the caption colour";
    EXPECT_FALSE (editor().rowBypassButtons[1].getToggleState());
}

TEST_F (EditorStatus, OnlyRowsBelowTheSectionCountAreWritten)
{
    // Only four sections count, and row 5 holds a learned record. The refresh must skip it, so its
    // cells keep the dash they started with.
    vocal->numSections = 4;
    learn (section (5), -20.0f, -15.0f, 2.0f);
    refresh (0);

    EXPECT_EQ (cell (7, 3), dash);
    EXPECT_EQ (cell (3, 5), dash) << "a row past the count keeps what it had";
    EXPECT_EQ (cell (7, 5), dash);
}

//==================================================================================================
// The gain stage's published offset stands in for the parameter while automation moves it.
TEST_F (EditorStatus, PublishedOffsetLeadsTheRowItBelongsTo)
{
    // One combination of lock, tick change, block sequence and block section, with the offset text
    // expected in the row.
    struct Case
    {
        std::string name;
        bool locked;
        bool changedThisTick;
        uint64_t sequence;
        int publishedSection;
        std::string expected;
    };

    // The parameter says +1.0 and the published block says -3.0. The block wins only with a
    // nonzero sequence and a matching section, and then only if the row is locked or the offset
    // changed this tick.
    const std::vector<Case> cases {
        { "locked row", true, false, 7, 0, "-3.0" },
        { "changed this tick", false, true, 7, 0, "-3.0" },
        { "unchanged, unlocked, parameter elsewhere", false, false, 7, 0, "+1.0" },
        { "no block read yet", true, true, 0, 0, "+1.0" },
        { "another section's block", true, true, 7, 1, "+1.0" },
    };

    // The parameter value that every case falls back to.
    setOffset (0, 1.0f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        section (0).locked = c.locked;
        // Writes the cache the way the tick's reader would after reading a gain-stage block. The
        // legal offset is set to the same value so the expectation does not depend on which of the
        // two is shown.
        auto& published = editor().publishedOffsetCache;
        published.sequence = c.sequence;
        published.section = c.publishedSection;
        published.offsetDb = -3.0f;
        published.legalOffsetDb = -3.0f;
        published.changedThisTick = c.changedThisTick;
        refresh (0);

        EXPECT_EQ (cell (2, 0), c.expected);
        EXPECT_EQ (cell (6, 0), c.expected + " dB");
    }
}

//==================================================================================================
TEST_F (EditorStatus, MatchGainOutlivesAMissingResultByThreeTicks)
{
    // A learned row with a match of +4.5, confirmed before the loss is simulated.
    learn (section (0), -20.0f, -15.5f, 4.0f);
    refresh (0);
    ASSERT_EQ (cell (1, 0), "+4.5");

    // A relink drops the INST loudness for a moment while the record stays learned.
    section (0).partnerLufs = -120.0f;

    // On each of the first three ticks without a partner loudness, the match, gain and total cells
    // still show the last result.
    for (int tick = 1; tick <= 3; ++tick)
    {
        refresh (0);
        EXPECT_EQ (cell (1, 0), "+4.5") << "tick " << tick;
        EXPECT_EQ (cell (5, 0), "+4.5 dB") << "tick " << tick;
        EXPECT_EQ (cell (7, 0), "+4.5") << "tick " << tick;
    }

    // On the fourth tick the hold has run out and the three cells fall to the dash.
    refresh (0);
    EXPECT_EQ (cell (1, 0), dash);
    EXPECT_EQ (cell (5, 0), dash);
    EXPECT_EQ (cell (7, 0), dash) << "a learned row without a match gain shows no total";

    // A returning result shows at once, and a record without a result drops the hold at once.
    section (0).partnerLufs = -15.5f;
    // The hold never delays a value that is present. Clearing frozen counts as no result at all,
    // so nothing is held.
    refresh (0);
    EXPECT_EQ (cell (1, 0), "+4.5");
    section (0).frozen = false;
    refresh (0);
    EXPECT_EQ (cell (1, 0), dash);
}

TEST_F (EditorStatus, LearningOutlivesAPassThatEndsWithoutAResult)
{
    // The offset of +1.5 is what the total should show once "Learning" ends with no result.
    setOffset (0, 1.5f);
    entry (0).learning = true;
    refresh (0, true);
    ASSERT_EQ (cell (7, 0), "Learning");

    entry (0).learning = false;

    // Nine more ticks keep "Learning" after the entry's flag clears, leaving time for a result
    // that arrives late.
    for (int tick = 1; tick <= 9; ++tick)
    {
        refresh (0);
        EXPECT_EQ (cell (7, 0), "Learning") << "tick " << tick;
    }

    // The tenth tick gives up on the result: the total falls back to the offset, in white.
    refresh (0);
    EXPECT_EQ (cell (7, 0), "+1.5");
    EXPECT_EQ (cellColour (7, 0), hexOf (juce::Colour (white)));

    // A pass that ends with its result shows the total at once.
    entry (0).learning = true;
    // The pass starts again, then its flag clears while a result is written in the same step. -18
    // minus -20 is +2.0, and with the +1.5 offset that shows +3.5 at once.
    refresh (0, true);
    entry (0).learning = false;
    learn (section (0), -20.0f, -18.0f, 6.0f);
    refresh (0);
    EXPECT_EQ (cell (7, 0), "+3.5");
}

// A pass that an edit ended (its record put back by another, or locked) has no result coming:
// at the next tick the button leaves STOP and the row leaves "Learning", also where the record
// put back holds no result either.
TEST_F (EditorStatus, APassAnEditEndedLeavesTheButtonAndTheRowAtTheNextTick)
{
    // Captured before any pass runs, so the "state load" case puts back a record with no pass and
    // no result.
    juce::MemoryBlock saved;
    vocal->getStateInformation (saved);

    struct Case
    {
        std::string name;
        std::function<void (TarrowinProcessor&)> act;
    };

    // The four edits that each end a running pass. Each takes the processor, so the same list can
    // be reused below.
    const std::vector<Case> cases {
        { "undo", [] (TarrowinProcessor& p) { p.undo(); } },
        { "A/B switch", [] (TarrowinProcessor& p) { p.switchAbSlot (1 - p.getCurrentAbSlot()); } },
        { "state load", [&saved] (TarrowinProcessor& p) { p.setStateInformation (saved.getData(), (int) saved.getSize()); } },
        { "lock", [] (TarrowinProcessor& p) { p.setSectionLocked (0, true); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Starts a pass, runs eight audio blocks, then ticks, so the pass is running before the
        // edit.
        vocal->toggleLearn();
        scene.run (8);
        window->tick();
        ASSERT_EQ (editor().learnButton.getButtonText().toStdString(), "STOP");
        ASSERT_EQ (cell (7, 0), "Learning");

        // The edit and the next tick must already drop STOP and "Learning", with no further audio.
        c.act (*vocal);
        window->tick();
        EXPECT_EQ (editor().learnButton.getButtonText().toStdString(), "MATCH TO INST");
        EXPECT_NE (cell (7, 0), "Learning");

        // Eight more blocks confirm that the processor ended the pass as well, and that no late
        // tick brings "Learning" back.
        scene.run (8);
        window->tick();
        EXPECT_FALSE (vocal->isLearning());
        EXPECT_NE (cell (7, 0), "Learning");
    }

    // A pass the user stopped, its result waiting for the INST's half, which an edit then drops.
    const auto undoTwice = [] (TarrowinProcessor& p)
    {
        p.undo();
        p.undo();
    };
    // Reuses the A/B, state-load and lock cases, with the undo case replaced by the double undo.
    const std::vector<Case> dropping { { "the STOP and the MATCH undone", undoTwice }, cases[1], cases[2], cases[3] };
    auto& slot = *vocal->getLinkSlot();

    for (const auto& c : dropping)
    {
        SCOPED_TRACE (c.name + ", finished");
        // The lock case of the previous round leaves section 0 locked, which would block a new
        // pass.
        vocal->setSectionLocked (0, false);
        vocal->toggleLearn();
        scene.run (8);
        window->tick();

        // STOP, and a block of the VOCAL alone: its half is in, the INST has not seen the stop.
        vocal->toggleLearn();
        juce::AudioBuffer<float> block (2, 512);
        block.clear();
        juce::MidiBuffer midi;
        vocal->processBlock (block, midi);
        window->tick();
        // Guards the state the test depends on: the own entry is ready and the partner entry is
        // not.
        ASSERT_TRUE (slot.selfEntries[0].ready.load() && ! slot.partnerEntries[0].ready.load());
        ASSERT_EQ (cell (7, 0), "Learning") << "the result may still come";

        c.act (*vocal);
        window->tick();
        EXPECT_EQ (editor().learnButton.getButtonText().toStdString(), "MATCH TO INST");
        EXPECT_NE (cell (7, 0), "Learning");

        scene.run (8);
        window->tick();
        // The edit must drop the waiting half, so even after the INST runs the record stays
        // unlearned.
        EXPECT_FALSE (section (0).frozen.load()) << "the result was dropped";
        EXPECT_NE (cell (7, 0), "Learning");
    }

    // A pass armed on a stopped transport that measuring is linked to waits for nothing more.
    vocal->setSectionLocked (0, false);
    // Measuring tied to a transport already seen makes a new pass wait for play instead of
    // measuring.
    vocal->linkMeasurementToTransport = true;
    vocal->transportSeen = true;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name + ", armed");
        vocal->toggleLearn();
        // Two blocks only arm the pass; the button must read "WAITING FOR PLAY" before the edit.
        scene.run (2);
        window->tick();
        ASSERT_EQ (editor().learnButton.getButtonText().toStdString(), "WAITING FOR PLAY");

        c.act (*vocal);
        window->tick();
        EXPECT_EQ (editor().learnButton.getButtonText().toStdString(), "MATCH TO INST");
        // Unlocks after each case because the lock case leaves the section locked.
        vocal->setSectionLocked (0, false);
    }
}

//==================================================================================================
TEST_F (EditorStatus, DynamicsWarningIsCachedPerRowAndKeyed)
{
    // Learns with no learn history, so the first comparison finds nothing to compare.
    learn (section (0), -20.0f, -18.0f, 6.0f);
    refresh (0);

    // The row's cache is keyed by, among other things, the section's data revision. A key that
    // differs from the current state makes the next refresh compare again.
    auto& cache = editor().sectionValueCache[0];
    ASSERT_TRUE (cache.valid);
    EXPECT_EQ (cache.historyKey, vocal->sectionDataRevision[0].load());
    EXPECT_FALSE (cache.comparison.valid) << "no learn history, nothing to compare";
    EXPECT_FALSE (cache.warning);

    // A comparison planted under the current keys stays: nothing is recomputed.
    DynamicsComparison wide;
    wide.valid = true;
    wide.vocalDynamics = 9.0;
    wide.instDynamics = 5.0;
    cache.comparison = wide;

    struct Case
    {
        float tolerance;
        bool warning;
    };

    // With a spread of 4, tolerances 3 and 4 warn and 4.1 does not; 0.04, NaN and infinity give no
    // warning either. Each tolerance is re-checked on the next refresh.
    for (const auto& c : std::vector<Case> { { 3.0f, true },
                                             { 4.0f, true },
                                             { 4.1f, false },
                                             { 0.04f, false },
                                             { std::numeric_limits<float>::quiet_NaN(), false },
                                             { std::numeric_limits<float>::infinity(), false } })
    {
        vocal->dynamicsTolerance = c.tolerance;
        refresh (0);
        EXPECT_EQ (cache.warning, c.warning) << "tolerance " << c.tolerance;
        // The planted comparison survives every tolerance change, so the tolerance is not one of
        // the keys.
        EXPECT_TRUE (cache.comparison.valid) << "cached";
    }

    vocal->dynamicsTolerance = 3.0f;
    // The same warning conditions, but the row is learning, so the warning is suppressed.
    entry (0).learning = true;
    refresh (0, true);
    EXPECT_FALSE (cache.warning) << "no warning while the row learns";
    entry (0).learning = false;

    // Each key, changed alone, makes the row compare afresh (and find no history).
    const std::vector<std::pair<std::string, std::function<void()>>> keys {
        { "history", [this] { vocal->sectionDataRevision[0] = vocal->sectionDataRevision[0].load() + 1; } },
        { "mode", [this] { vocal->measMode = 1; } },
        { "re-measure flag", [this] { section (0).toneNeedsRemeasure = true; } },
    };

    for (const auto& [name, change] : keys)
    {
        SCOPED_TRACE (name);
        // Planted again for each key, because the previous key's change replaced it with an
        // invalid comparison.
        cache.comparison = wide;
        refresh (0);
        ASSERT_TRUE (cache.warning);

        // After the key changes, the refresh compares afresh and finds no history, so both the
        // comparison and the warning drop.
        change();
        refresh (0);
        EXPECT_FALSE (cache.comparison.valid);
        EXPECT_FALSE (cache.warning);
    }
}

//==================================================================================================
TEST_F (EditorStatus, LearnButtonShowsTheStateOfThePass)
{
    // One combination of the processor's flags, with the button text and active state expected.
    struct Case
    {
        std::string name;
        bool learning;
        bool pending;
        bool waiting;
        bool linkedToTransport;
        std::string text;
        bool active;
    };

    // The cases run in sequence on the same editor. "idle again" checks that a linked but idle
    // processor returns to the idle text and inactive state.
    const std::vector<Case> cases {
        { "idle", false, false, false, false, "MATCH TO INST", false },
        { "learning", true, false, false, false, "STOP", true },
        { "learn pending", false, true, false, false, "STOP", true },
        { "waiting for play", false, false, true, true, "WAITING FOR PLAY", true },
        { "linked and playing", true, false, false, true, "STOPS WITH PLAYBACK", true },
        { "idle again", false, false, false, true, "MATCH TO INST", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Row 2 is both the learning entry and the shown section, so lastLearning can be checked
        // against 2.
        entry (2).learning = c.learning;
        vocal->learnPending = c.pending;
        vocal->waitingForPlay = c.waiting;
        vocal->linkMeasurementToTransport = c.linkedToTransport;
        // A nonzero fill is planted so the check below proves that the refresh clears it.
        editor().learnButton.progress = 0.4f;
        refresh (2, c.learning);

        const auto& button = editor().learnButton;
        EXPECT_EQ (button.getButtonText().toStdString(), c.text);
        EXPECT_EQ (button.active, c.active);
        EXPECT_EQ (button.progress, 0.0f) << "the pulse, not the fill, shows a running pass";
        EXPECT_GE (button.pulse, 0.0f);
        EXPECT_LE (button.pulse, 1.0f);

        if (! c.active)
        {
            EXPECT_EQ (button.pulse, 0.0f);
        }

        // The table state records the learning row's index, or -1 when no row learns.
        EXPECT_EQ (editor().sectionTableState.lastLearning, c.learning ? 2 : -1);
    }
}

TEST_F (EditorStatus, AutomationWithRunningAudioDisablesTheSectionPicks)
{
    // Automation drives the section, and four sections are shown.
    vocal->numSections = 4;
    vocal->sectionAutomationActive = true;
    // A first refresh with no new block, so the counter step below is what marks blocks as
    // arriving.
    refresh (1);

    const auto enabledCount = [this]
    {
        int count = 0;
        for (auto& cell : editor().sectionCells)
            count += cell.isEnabled() ? 1 : 0;
        return count;
    };

    // Blocks arrive: the host moves the section, the user may not.
    vocal->blockCounter = vocal->blockCounter.load() + 1;
    refresh (1);
    EXPECT_EQ (enabledCount(), 0);
    EXPECT_FALSE (editor().previousSectionButton.isEnabled());
    EXPECT_FALSE (editor().nextSectionButton.isEnabled());
    EXPECT_TRUE (editor().sectionTableState.lock);

    // The transport stopped: no new block, so the picks come back on the next tick.
    refresh (1);
    // All sixteen section cells come back, not just the four counted sections.
    EXPECT_EQ (enabledCount(), 16);
    EXPECT_TRUE (editor().previousSectionButton.isEnabled());
    EXPECT_TRUE (editor().nextSectionButton.isEnabled());

    // Blocks without automation lock nothing.
    vocal->sectionAutomationActive = false;
    vocal->blockCounter = vocal->blockCounter.load() + 1;
    refresh (1);
    EXPECT_EQ (enabledCount(), 16);

    // The chevrons stop at the ends of the shown sections.
    const std::vector<std::tuple<int, bool, bool>> ends { { 0, false, true }, { 2, true, true }, { 3, true, false } };

    for (const auto& [shown, previous, next] : ends)
    {
        refresh (shown);
        EXPECT_EQ (editor().previousSectionButton.isEnabled(), previous) << shown;
        EXPECT_EQ (editor().nextSectionButton.isEnabled(), next) << shown;
    }
}

//==================================================================================================
TEST_F (EditorStatus, StatusLineSaysWhatTheShownSectionNeeds)
{
    // One language and measuring mode, the record setup, and the hint the status line must show.
    struct Case
    {
        std::string name;
        int language;
        int mode;
        std::function<void()> setUp;
        std::string hint;
    };

    // The expected texts of the other-mode cases come from remeasureText, so they follow that
    // helper's wording in each language.
    const std::vector<Case> cases {
        { "empty", 0, 0, [] {}, "Not learned yet" },
        { "learned", 0, 0, [this] { learn (section (0), -20.0f, -18.0f, 12.34f); }, "Learned in 12.3 s" },
        { "analysed length wins", 0, 0,
          [this]
          {
              learn (section (0), -20.0f, -18.0f, 12.34f);
              section (0).analysisSeconds = 8.06f;
          },
          "Learned in 8.1 s" },
        { "EQ changed", 0, 0,
          [this]
          {
              // Both flags are set, and the EQ hint is the one shown.
              learn (section (0), -20.0f, -18.0f, 12.34f);
              section (0).toneNeedsRemeasure = true;
              section (0).modeDataMissing = true;
          },
          "EQ changed - run MATCH again" },
        { "EQ changed, Japanese", 1, 0,
          [this]
          {
              learn (section (0), -20.0f, -18.0f, 12.34f);
              section (0).toneNeedsRemeasure = true;
          },
          juce::String::fromUTF8 ("EQ変更済み・MATCHで再測定").toStdString() },
        { "measured in another mode", 0, 1,
          [this]
          {
              learn (section (0), -20.0f, -18.0f, 12.34f);
              section (0).modeDataMissing = true;
          },
          remeasureText (0, 1).toStdString() },
        { "measured in another mode, Japanese", 1, 2,
          [this]
          {
              learn (section (0), -20.0f, -18.0f, 12.34f);
              section (0).modeDataMissing = true;
          },
          remeasureText (1, 2).toStdString() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& record = section (0);
        // All cases share record 0, so each resets every field a setup may have touched.
        record.frozen = false;
        record.seconds = 0.0f;
        record.analysisSeconds = 0.0f;
        record.toneNeedsRemeasure = false;
        record.modeDataMissing = false;
        // Language 1 selects the Japanese hints.
        vocal->tooltipLang = c.language;
        vocal->measMode = c.mode;
        c.setUp();

        // A fresh hold: a held time of an earlier case must not leak in.
        editor().learnStatusState = {};
        refresh (0);

        EXPECT_EQ (textOf (editor().learnStatusLine), c.hint);
        EXPECT_EQ (textOf (editor().sectionTitle), "SECTION A");

        // Without a glyph fallback, a Japanese hint in the mono face draws as empty boxes.
        const auto japanese = trw::ui::needsJapaneseFont (juce::String::fromUTF8 (c.hint.c_str()));
        EXPECT_EQ (editor().learnStatusLine.getFont().getTypefaceName(),
                   (japanese ? trw::ui::japaneseFont (16.0f) : trw::ui::monoFont (16.0f)).getTypefaceName());

        // The whole hint, where the label would cut a longer one short with an ellipsis.
        const auto& line = editor().learnStatusLine;
        // The text area inside the label's border. If fontShowingWhole fits the text at the line's
        // own height, the label draws the hint whole, without an ellipsis.
        const auto area = line.getBorderSize().subtractedFrom (line.getLocalBounds());
        EXPECT_GT (trw::editor::fontShowingWhole (line.getFont(), line.getText(), area, 0.0f).getHeight(), line.getFont().getHeight() - 0.01f)
            << "the text is whole at its height";
        // A lower bound on the height, so fitting does not shrink the text below 11.
        EXPECT_GE (line.getFont().getHeight(), 11.0f);
        // Renders each Japanese hint for inspection; spaces and commas in the case name become
        // dashes in the file name.
        if (japanese)
            writePng (render (editor().learnStatusLine), juce::File (OSTREVAN_UI_OUTPUT_DIR),
                      "learn-status-" + juce::String (c.name).replaceCharacters (" ,", "--") + ".png");
    }
}

TEST_F (EditorStatus, ReadoutsOfALearnedSection)
{
    // -20.04 and -15.46 show as -20.0 and -15.5. The match reads +4.5 although the record holds
    // 4.58, so it is the difference of the rounded figures. The total is +4.5 plus +1.0, giving
    // +5.5.
    learn (section (3), -20.04f, -15.46f, 9.0f);
    section (3).linkGroup = 2;
    setOffset (3, 1.0f);
    vocal->numSections = 8;
    refresh (3);

    auto& e = editor();
    EXPECT_EQ (textOf (e.sectionTitle), "SECTION D");
    EXPECT_EQ (textOf (e.vocalLufsValue), "-20.0");
    EXPECT_EQ (textOf (e.instLufsValue), "-15.5");
    EXPECT_EQ (textOf (e.vocalLufsUnit), "LUFS");
    EXPECT_EQ (textOf (e.instLufsUnit), "LUFS");
    EXPECT_EQ (colourOf (e.vocalLufsValue), hexOf (juce::Colour (white)));
    // Learned figures use the bold mono face at 36, which the learning test below replaces with
    // 25.
    EXPECT_EQ (e.vocalLufsValue.getFont().getHeight(), trw::ui::monoFont (36.0f, juce::Font::bold).getHeight());
    EXPECT_EQ (textOf (e.matchGainValue), "+4.5");
    EXPECT_EQ (textOf (e.matchGainUnit), "dB");
    EXPECT_EQ (textOf (e.offsetGainValue), "+1.0");
    EXPECT_EQ (textOf (e.totalGainValue), "+5.5");
    EXPECT_EQ (textOf (e.totalGainUnit), "dB");
    EXPECT_EQ (colourOf (e.offsetGainValue), hexOf (juce::Colour (green))) << "link group 2";
    EXPECT_EQ (colourOf (e.totalGainValue), hexOf (juce::Colour (white)));
    EXPECT_EQ (textOf (e.linkBadge), juce::String::fromUTF8 ("· LINK").toStdString());

    // The unit sits right of its figure: 10 px after the text, whatever the figure's width.
    EXPECT_GT (e.matchGainUnit.getX(), e.matchGainValue.getBounds().getCentreX());
    EXPECT_GT (e.vocalLufsUnit.getX(), e.vocalLufsValue.getBounds().getCentreX());

    // Measuring mode 2 labels the levels in dB instead of LUFS. Group 0 clears the badge and
    // returns the offset to white.
    vocal->measMode = 2;
    section (3).linkGroup = 0;
    refresh (3);
    EXPECT_EQ (textOf (e.vocalLufsUnit), "dB");
    EXPECT_EQ (textOf (e.linkBadge), "");
    EXPECT_EQ (colourOf (e.offsetGainValue), hexOf (juce::Colour (white)));

    // A bypassed section's total takes the table's muted colour.
    section (3).bypass = true;
    // Bypass greys only the total.
    refresh (3);
    EXPECT_EQ (colourOf (e.totalGainValue), hexOf (juce::Colour (grey)));
}

TEST_F (EditorStatus, ReadoutsWhileLearning)
{
    // Only the entry says the shown section learns; its record stays empty.
    entry (2).learning = true;
    entry (2).seconds = 4.2f;
    refresh (2, true);

    auto& e = editor();
    // Both level boxes show "Learning" in orange, centred, in the smaller bold face, at a fixed
    // width of 182.
    for (auto* label : { &e.vocalLufsValue, &e.instLufsValue })
    {
        EXPECT_EQ (textOf (*label), "Learning");
        EXPECT_EQ (colourOf (*label), hexOf (juce::Colour (orange)));
        EXPECT_EQ (label->getFont().getHeight(), trw::ui::monoFont (25.0f, juce::Font::bold).getHeight());
        EXPECT_EQ (label->getJustificationType(), juce::Justification::centred);
        EXPECT_EQ (label->getWidth(), 182);
    }

    EXPECT_EQ (textOf (e.vocalLufsUnit), "");
    EXPECT_EQ (textOf (e.matchGainValue), dash);
    // The table's total cell reads "Learning" for this row, but the panel's total shows the dash.
    EXPECT_EQ (textOf (e.totalGainValue), dash) << "\"Learning\" in the table is no value here";
    EXPECT_EQ (colourOf (e.totalGainValue), hexOf (juce::Colour (white)));
    EXPECT_EQ (textOf (e.learnStatusLine), "Learned in 4.2 s") << "the live time";

    // The two boxes sit in the two halves of the read-out card.
    const auto card = e.vocalCardAreas[TarrowinEditor::vocalReadoutCard];
    ASSERT_FALSE (card.isEmpty());
    EXPECT_LT (e.vocalLufsValue.getRight(), card.getCentreX());
    EXPECT_GT (e.instLufsValue.getX(), card.getCentreX());
    // The figures start 32 px below the card's top.
    EXPECT_EQ (e.vocalLufsValue.getY(), card.getY() + 32);
}

TEST_F (EditorStatus, LearnTimeIsHeldOverAShortGap)
{
    // A learned time that the status line shows before the gap.
    learn (section (0), -20.0f, -18.0f, 12.34f);
    refresh (0);
    ASSERT_EQ (textOf (editor().learnStatusLine), "Learned in 12.3 s");

    // The seconds drop to zero while the record stays learned.
    section (0).seconds = 0.0f;

    // Three ticks keep the last time shown.
    for (int tick = 1; tick <= 3; ++tick)
    {
        refresh (0);
        EXPECT_EQ (textOf (editor().learnStatusLine), "Learned in 12.3 s") << "tick " << tick;
    }

    // The fourth tick gives up and shows the unlearned hint.
    refresh (0);
    EXPECT_EQ (textOf (editor().learnStatusLine), "Not learned yet");
}

TEST_F (EditorStatus, ASectionOutsideTheCountShowsNoValues)
{
    // Shown while it counts, so the loop below proves the values leave once the section falls
    // outside the count.
    learn (section (5), -20.0f, -18.0f, 3.0f);
    refresh (5);
    ASSERT_EQ (textOf (editor().vocalLufsValue), "-20.0");

    // Section 5 with only 4 counted, index -1, and index 16 with 16 counted: each lies outside the
    // valid range 0 to count minus 1.
    for (const auto& [shown, count] : std::vector<std::pair<int, int>> { { 5, 4 }, { -1, 16 }, { 16, 16 } })
    {
        SCOPED_TRACE (shown);
        vocal->numSections = count;
        refresh (shown);

        auto& e = editor();
        // The cast gives the braced list a single pointer type, since the offset figure is listed
        // beside plain labels.
        for (auto* label : { &e.vocalLufsValue, &e.instLufsValue, &e.matchGainValue,
                             static_cast<juce::Label*> (&e.offsetGainValue), &e.totalGainValue })
            EXPECT_EQ (textOf (*label), dash);

        // Units, title, hint and badge empty too, so no stale text of section 5 survives.
        EXPECT_EQ (textOf (e.totalGainUnit), "");
        EXPECT_EQ (textOf (e.sectionTitle), "SECTION --");
        EXPECT_EQ (textOf (e.learnStatusLine), "");
        EXPECT_EQ (textOf (e.linkBadge), "");
    }
}

//==================================================================================================
TEST_F (EditorStatus, LinkAllAndABFollowTheProcessor)
{
    auto& e = editor();

    // The Link All toggle and its fill colour follow linkOffsets both ways; the linked fill is the
    // same word as the orange constant.
    for (const auto linked : { true, false })
    {
        vocal->linkOffsets = linked;
        refresh (0);
        EXPECT_EQ (e.linkAllButton.getToggleState(), linked);
        EXPECT_EQ (hexOf (e.linkAllButton.findColour (juce::TextButton::buttonColourId)),
                   hexOf (juce::Colour (linked ? 0xffe0922fu : 0xff2a322cu)));
    }

    // In slot A the A/B toggle is off and the copy button offers A to B.
    EXPECT_FALSE (e.abButton.getToggleState());
    EXPECT_EQ (e.abCopyButton.getButtonText(), "A > B");

    // Switching in the processor alone must reach the toggle, the copy label and the editor's
    // shown slot on the next refresh.
    vocal->switchAbSlot (1);
    refresh (0);
    EXPECT_TRUE (e.abButton.getToggleState());
    EXPECT_EQ (e.abCopyButton.getButtonText(), "B > A");
    EXPECT_EQ (e.shownAbState, 1);

    vocal->switchAbSlot (0);
    refresh (0);
    EXPECT_FALSE (e.abButton.getToggleState());
    EXPECT_EQ (e.abCopyButton.getButtonText(), "A > B");
}

TEST_F (EditorStatus, ALockedSectionFreezesItsOffsetControls)
{
    // Section 6 carries an offset of -4 and is locked.
    auto& e = editor();
    setOffset (6, -4.0f);
    section (6).locked = true;

    // Showing the section rebinds the slider to it, so the slider reads that section's offset and
    // is disabled along with the figure's editing.
    refresh (6);
    EXPECT_EQ (e.boundSection, 6);
    EXPECT_NEAR (e.offsetSlider.getValue(), -4.0, 1e-6) << "the slider was bound to the shown section";
    EXPECT_FALSE (e.offsetSlider.isEnabled());
    EXPECT_FALSE (e.offsetGainValue.isEditableOnDoubleClick());
    EXPECT_FALSE (e.offsetGainValue.isEditableOnSingleClick());

    // Showing an unlocked section rebinds to its zero offset and enables editing again. Only
    // double click opens the figure, and losing focus keeps the typed value.
    refresh (2);
    EXPECT_EQ (e.boundSection, 2);
    EXPECT_NEAR (e.offsetSlider.getValue(), 0.0, 1e-6);
    EXPECT_TRUE (e.offsetSlider.isEnabled());
    EXPECT_TRUE (e.offsetGainValue.isEditableOnDoubleClick());
    EXPECT_FALSE (e.offsetGainValue.isEditableOnSingleClick());
    EXPECT_FALSE (e.offsetGainValue.doesLossOfFocusDiscardChanges());
}

//==================================================================================================
// The whole tick after a learn, rendered: the VOCAL panel's figures are drawn where they belong.
TEST_F (EditorStatus, VocalPanelAfterALearnRenders)
{
    // -16.8 minus -21.3 is +4.5; with a +1.5 offset the total is +6.0.
    learn (section (0), -21.3f, -16.8f, 14.2f);
    setOffset (0, 1.5f);
    section (0).linkGroup = 2;
    // The full tick twice, with audio, in place of refresh, so the shown section comes from what
    // the audio run published.
    window->tick (2);

    auto& e = editor();
    ASSERT_EQ (e.shownSection, 0) << "the published section of the audio run";
    EXPECT_EQ (textOf (e.vocalLufsValue), "-21.3");
    EXPECT_EQ (textOf (e.instLufsValue), "-16.8");
    EXPECT_EQ (textOf (e.matchGainValue), "+4.5");
    EXPECT_EQ (textOf (e.offsetGainValue), "+1.5");
    EXPECT_EQ (textOf (e.totalGainValue), "+6.0");
    EXPECT_EQ (textOf (e.learnStatusLine), "Learned in 14.2 s");
    EXPECT_EQ (e.learnButton.getButtonText(), "MATCH TO INST");

    // The whole editor is rendered once, kept as a PNG, and searched below.
    const auto image = render (e);
    writePng (image, renders, "status-vocal-learned.png");

    // Glyph ink of each figure in its colour, inside the figure's own box.
    const std::vector<std::tuple<std::string, juce::Label*, juce::uint32>> figures {
        { "VOCAL LUFS", &e.vocalLufsValue, white },
        { "INST LUFS", &e.instLufsValue, white },
        { "MATCH GAIN", &e.matchGainValue, white },
        { "OFFSET GAIN", &e.offsetGainValue, green },
        { "TOTAL GAIN", &e.totalGainValue, white },
    };

    // More than twenty pixels inside each figure's box must lie within 8 of its colour. The offset
    // is green because of link group 2.
    for (const auto& [name, label, colour] : figures)
    {
        SCOPED_TRACE (name);
        ASSERT_FALSE (label->getBounds().isEmpty());
        EXPECT_GT (uitest::countNear (image, label->getBounds(), juce::Colour (colour), 8), 20);
    }
}

//==================================================================================================
// The "*" after a row's gain is painted by the section list: a tolerance that ends or starts the
// warning must repaint it on the screen within the tick, as the row's labels repaint themselves.
TEST_F (EditorStatus, ARowsWarningMarkFollowsTheToleranceOnTheScreen)
{
    // A learned row with the tolerance at 3, refreshed once so its cache exists before the
    // comparison is planted.
    learn (section (0), -20.0f, -18.0f, 6.0f);
    vocal->dynamicsTolerance = 3.0f;
    refresh (0);

    // A spread of 4, so tolerance 3 warns and 5 does not.
    DynamicsComparison wide;
    wide.valid = true;
    wide.vocalDynamics = 9.0;
    wide.instDynamics = 5.0;
    editor().sectionValueCache[0].comparison = wide;

    // The screen objects are built once, before the loop, and updated after each refresh. That is
    // how pixels left over from an earlier tick can show up.
    const OnScreen screen (editor());
    ScreenModel model (editor());
    const auto& gain = editor().tableCells[6][0];
    // The mark's box: 9 by 10 px at the right end of the gain cell, one px below its top,
    // converted from the section list's coordinates into the editor's.
    const auto mark = editor().getLocalArea (&editor().sectionList, juce::Rectangle<int> (gain.getRight() - 9, gain.getY() + 1, 9, 10));
    // The whole first row in editor coordinates, used for the stale-pixel count and the saved
    // image.
    const auto row = editor().getLocalArea (&editor().sectionList, editor().sectionRowAreas.rows[0]);

    // The sequence turns the warning on, off, and on again, so both the start and the end of the
    // warning must reach the screen.
    for (const auto& [tolerance, warned] : { std::pair { 3.0f, true }, std::pair { 5.0f, false }, std::pair { 3.0f, true } })
    {
        SCOPED_TRACE ("tolerance " + std::to_string (tolerance));
        vocal->dynamicsTolerance = tolerance;
        refresh (0);
        model.update();

        EXPECT_EQ (editor().sectionValueCache[0].warning, warned);
        // Orange within 30 appears in the mark's box exactly when the cache warns.
        EXPECT_EQ (uitest::countNear (model.fresh(), mark, juce::Colour (orange), 30) > 0, warned);
        // No pixel of the row may differ from a fresh paint, so the mark's change has been
        // repainted within the tick.
        EXPECT_EQ (model.stalePixels (row), 0);
    }

    // Saves only the first row's strip of the screen, with the warning as the last tolerance left
    // it.
    writePng (model.screen().getClippedImage (row), renders, "section-row-warning.png");
}
