/*
 * Drives the VOCAL window's section sidebar the way a user does, with centred left and right
 * clicks on row cells, chevrons, row buttons and ALL buttons, then checks the processor's section
 * records, its section parameter and request counter, and its undo depth. The EditorSections
 * fixture opens one VOCAL processor with its sidebar shown, and the helpers read or set the
 * parameter and copy record flags into the row toggles. Most cases follow one order: write records
 * straight into the processor, mirror them into the toggles, snapshot the counter and undo depth,
 * click, then compare. SectionParameterLog listens on the parameter to show what the host saw and
 * in what order.
 */
#include "ui/EditorFixture.h"

#include "helpers/ProcessorTestAccess.h"

#include <functional>
#include <string>
#include <vector>

// The section sidebar: row picks, previous and next, and the row and ALL buttons, clicked as
// the user does and checked against the processor's section records and its undo stack.
using namespace editortest;

namespace
{
// Folder the sidebar snapshot PNG is written to, taken from a build-time macro, so a developer can
// look at it after a run.
const juce::File renders (OSTREVAN_UI_OUTPUT_DIR);
// Colours compared exactly against a link button's colours array and, with a tolerance, against
// snapshot pixels.
constexpr juce::uint32 white = 0xffeaefe9;
constexpr juce::uint32 grey = 0xff7e7f83;
constexpr juce::uint32 red = 0xffc04a4a;
constexpr juce::uint32 green = 0xff3ecf82;
constexpr juce::uint32 blue = 0xff4a82c0;

// Left click at the component's centre, with the fixture's default modifiers.
void clickButton (juce::Component& button)
{
    click (button, centreOf (button));
}

// Same centre click, with the right-button modifier set so the button's right-click path runs.
void rightClickButton (juce::Component& button)
{
    click (button, centreOf (button), juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
}

float sectionParameter (TarrowinProcessor& processor)
{
    return processor.getValueTreeState().getRawParameterValue ("section")->load();
}

// Moves the parameter through the test access instead of a click, to set a starting section for a
// case.
void setSectionParameter (TarrowinProcessor& processor, int section)
{
    TarrowinProcessorTestAccess (processor).setParameter ("section", (float) section);
}

// The row toggles the refresh timer keeps in step with the records, set as it would.
void mirrorRows (TarrowinEditor& editor)
{
    // Covers all 16 rows, whether or not they are shown, so a toggle left from an earlier case
    // cannot disagree with its record.
    for (int i = 0; i < 16; ++i)
    {
        const auto& record = editor.processorRef.getSection (i);
        editor.rowBypassButtons[(size_t) i].setToggleState (record.bypass.load(), juce::dontSendNotification);
        editor.rowLockButtons[(size_t) i].setToggleState (record.locked.load(), juce::dontSendNotification);
    }
}

int selectedRow (const TarrowinEditor& editor)
{
    // Gives -1 when no cell is on, -2 when two or more are on, else the single row index; for
    // example only cell 5 on gives 5.
    int selected = -1;

    for (int i = 0; i < 16; ++i)
    {
        if (editor.sectionCells[(size_t) i].getToggleState())
        {
            if (selected >= 0)
                return -2; // more than one row on
            selected = i;
        }
    }

    return selected;
}

// Makes a section look measured, so a reset has something to clear; the reset tests check frozen
// afterwards.
void giveData (SectionState& record)
{
    record.frozen = true;
    record.selfLufs = -18.0f;
    record.gainDb = 2.0f;
}

// What reached the host from the section parameter, with the UI request as it stood when
// each value arrived.
class SectionParameterLog : public juce::AudioProcessorParameter::Listener
{
public:
    // Registers on the "section" parameter at construction and removes itself in the destructor,
    // so events cover only the log's lifetime; tests create it just before the click they watch.
    explicit SectionParameterLog (TarrowinProcessor& p)
        : processor (p), parameter (*p.getValueTreeState().getParameter ("section"))
    {
        parameter.addListener (this);
    }

    ~SectionParameterLog() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float value) override
    {
        // The value arrives normalised, so it is converted back and rounded; the requested section
        // is read at that instant, so "value 4 request 4" shows the request was already posted
        // when the host saw 4.
        events.push_back ("value " + std::to_string (juce::roundToInt (parameter.convertFrom0to1 (value))) + " request "
                          + std::to_string (processor.requestedSection.load()));
    }

    // Gesture edges; a complete click is expected to log begin, one value, then end.
    void parameterGestureChanged (int, bool starting) override { events.push_back (starting ? "begin" : "end"); }

    std::vector<std::string> events;

private:
    TarrowinProcessor& processor;
    juce::RangedAudioParameter& parameter;
};

// A VOCAL window with its sidebar shown, every section empty and unlocked.
class EditorSections : public EditorTest
{
protected:
    // Fails the whole test early if the sidebar or its first row is hidden, since every case here
    // clicks sidebar components.
    void SetUp() override
    {
        // The processor comes from the scene and the window from the fixture's open; both pointers
        // stay null until SetUp runs.
        vocal = &addView (scene, View::vocal);
        window = &open (*vocal);
        ASSERT_TRUE ((*window)->sidebarVisible) << "the shared settings keep the sidebar shown";
        ASSERT_TRUE ((*window)->sectionCells[0].isVisible());
    }

    TarrowinEditor& editor() { return **window; }
    SectionState& section (int index) { return vocal->getSection (index); }

    // Fewer sections shown, as the user's choice does after a tick.
    void showSections (int count)
    {
        // The editor picks up the count only on a tick, so the tick must follow the assignment
        // before any ALL or chevron click.
        vocal->numSections = count;
        window->tick();
    }

    TarrowinProcessor* vocal = nullptr;
    OpenEditor* window = nullptr;
};
} // namespace

using EditorSectionsBuild = EditorTest;

//==================================================================================================
TEST_F (EditorSectionsBuild, EveryViewBuildsWithTheRowOfTheSectionParameterOn)
{
    // The parameter is set to 5 before each window opens, so whatever the view, the attachment
    // must select row 5 from its very first state, even where the cells are hidden.
    for (const auto view : { View::noRole, View::instStatus, View::instConflict, View::instTarget, View::vocal,
                             View::vocalKeep })
    {
        SCOPED_TRACE (viewName (view));
        Scene local;
        auto& shown = addView (local, view);
        setSectionParameter (shown, 5);

        OpenEditor window (shown);
        enterView (window, view);
        window.tick();

        ASSERT_NE (window->sectionAttachment, nullptr);
        EXPECT_EQ (selectedRow (*window), 5);
        // Only the VOCAL view shows the section cells; the selection is still kept in the others.
        EXPECT_EQ (window->sectionCells[0].isVisible(), view == View::vocal);
        window.close();
    }
}

TEST_F (EditorSections, TheRowsFollowTheSectionParameter)
{
    // Pairs of parameter value and expected row: 7.4 must round to 7, and the ends 0 and 15 must
    // select their own rows.
    const std::vector<std::pair<float, int>> cases { { 3.0f, 3 }, { 7.4f, 7 }, { 15.0f, 15 }, { 0.0f, 0 } };

    for (const auto& [value, row] : cases)
    {
        SCOPED_TRACE (value);
        setSectionParameter (*vocal, juce::roundToInt (value));
        EXPECT_EQ (selectedRow (editor()), row);

        // Calls the listener callback directly with the unrounded value, which the parameter
        // itself never holds.
        editor().sectionParameterChanged (value);
        EXPECT_EQ (selectedRow (editor()), row) << "a fractional value rounds";
    }

    // 40 lies past the last row, so the editor must clamp to 15 rather than clear every row.
    editor().sectionParameterChanged (40.0f);
    EXPECT_EQ (selectedRow (editor()), 15) << "out of range clamps";
}

//==================================================================================================
TEST_F (EditorSections, ARowClickPostsTheRequestBeforeTheParameterMoves)
{
    // Counter and undo depth are read before the click, so the checks below measure exactly one
    // click's effect.
    const auto counter = vocal->requestCounter.load();
    const auto depth = undoDepth (*vocal);
    SectionParameterLog log (*vocal);

    clickButton (editor().sectionCells[4]);

    EXPECT_FLOAT_EQ (sectionParameter (*vocal), 4.0f);
    // A single begin, value and end, with the request already 4 when the value arrived.
    EXPECT_EQ (log.events, (std::vector<std::string> { "begin", "value 4 request 4", "end" }))
        << "one complete gesture, the request already in place";
    EXPECT_EQ (vocal->requestCounter.load(), counter + 1);
    EXPECT_EQ (vocal->expectedSection.load(), 4);
    EXPECT_EQ (selectedRow (editor()), 4);
    EXPECT_EQ (undoDepth (*vocal), depth) << "a pick is no undo step";

    log.events.clear();
    // Clicking the row already on sends no gesture and no value, and the row stays selected.
    clickButton (editor().sectionCells[4]);
    EXPECT_TRUE (log.events.empty()) << "the shown row again: the host sees nothing";
    EXPECT_EQ (selectedRow (editor()), 4);
}

// Where a real click lands: the frontmost shown component under the pointer, found from the
// window down through the viewport.
TEST_F (EditorSections, RealClicksReachTheRowAndItsButtons)
{
    // getComponentAt skips invisible components, so the editor is shown for the hit tests to find
    // anything.
    editor().setVisible (true);
    const auto hitAt = [this] (juce::Component& c)
    {
        // Maps the centre of c into editor coordinates and asks the editor for the frontmost
        // component there, as a real mouse event would.
        return editor().getComponentAt (editor().getLocalPoint (&c, c.getLocalBounds().getCentre()));
    };

    constexpr size_t row = 2;

    // Each value label of row 2 must pass the click through to the row cell underneath; columns
    // with empty bounds are skipped.
    for (size_t column = 0; column < editor().tableCells.size(); ++column)
    {
        auto& value = editor().tableCells[column][row];
        if (value.getBounds().isEmpty())
            continue; // a column this layout does not show

        SCOPED_TRACE (testing::Message() << "value column " << column);
        // Text is set so the label has content at its centre when hit-tested.
        value.setText ("-18.2", juce::dontSendNotification);
        EXPECT_EQ (hitAt (value), &editor().sectionCells[row]) << "the value lets the click through to the row";
    }

    // The row's own buttons, by contrast, must receive the click themselves.
    for (auto* buttons : { &editor().rowBypassButtons, &editor().rowResetButtons, &editor().rowLinkButtons,
                           &editor().rowLockButtons })
        EXPECT_EQ (hitAt ((*buttons)[row]), &(*buttons)[row]);

    // The ALL buttons must be hit directly as well.
    for (auto* button : { &editor().allBypassButton, &editor().allResetButton, &editor().allLinkButton,
                          &editor().allLockButton })
        EXPECT_EQ (hitAt (*button), button);

    // The click the hit test found picks the row.
    auto& value = editor().tableCells[0][row];
    // The click goes to whatever the hit test found, at the value label's centre mapped into that
    // component, and must pick row 2.
    auto* hit = hitAt (value);
    ASSERT_NE (hit, nullptr);
    click (*hit, hit->getLocalPoint (&value, centreOf (value)));
    EXPECT_FLOAT_EQ (sectionParameter (*vocal), 2.0f);
}

TEST_F (EditorSections, ARowClickDuringSectionAutomationKeepsTheAutomatedSection)
{
    // With section automation active, a row click must leave the automated section 1 in place: no
    // gesture, no value, no new request.
    setSectionParameter (*vocal, 1);
    vocal->sectionAutomationActive = true;
    const auto counter = vocal->requestCounter.load();
    SectionParameterLog log (*vocal);

    clickButton (editor().sectionCells[6]);

    EXPECT_FLOAT_EQ (sectionParameter (*vocal), 1.0f);
    EXPECT_TRUE (log.events.empty());
    EXPECT_EQ (vocal->requestCounter.load(), counter);
    EXPECT_EQ (selectedRow (editor()), 1) << "the automated row stays the one on";

    clickButton (editor().nextSectionButton);
    EXPECT_FLOAT_EQ (sectionParameter (*vocal), 1.0f) << "next is refused as well";
}

TEST_F (EditorSections, PreviousAndNextStepWithinTheShownSections)
{
    // Sections shown, the starting parameter, whether next or previous is clicked, and the section
    // expected after.
    struct Case
    {
        int sections;
        int from;
        bool next;
        int to;
    };

    // In the last case only 4 are shown and the parameter is 9; it counts as 3, so previous gives
    // 2.
    const std::vector<Case> cases {
        { 16, 0, false, 0 }, // previous on A
        { 4, 3, true, 3 },   // next on the last shown
        { 16, 15, true, 15 },
        { 16, 0, true, 1 },
        { 4, 2, false, 1 },
        { 4, 9, false, 2 }, // a parameter past the count counts as the last shown
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sections << " sections, from " << c.from
                                         << (c.next ? " next" : " previous"));
        showSections (c.sections);
        setSectionParameter (*vocal, c.from);
        // The chevrons step from the section the window shows, which follows the audio.
        scene.run (2);
        // The tick lets the window take the section the scene's run just reported.
        window->tick();
        const auto counter = vocal->requestCounter.load();
        const auto depth = undoDepth (*vocal);
        SectionParameterLog log (*vocal);

        clickButton (c.next ? editor().nextSectionButton : editor().previousSectionButton);

        // The effective start is the parameter clamped to the last shown; for 4 sections from 3
        // with next, jmin(3, 3) is 3 and the target is 3, so nothing moves, the parameter stays 3
        // and no events are logged.
        const auto moved = c.to != juce::jmin (c.from, c.sections - 1);
        EXPECT_FLOAT_EQ (sectionParameter (*vocal), moved ? (float) c.to : (float) c.from);
        EXPECT_EQ (vocal->requestCounter.load(), counter + (moved ? 1 : 0));
        // A move logs begin, value and end; a refused step logs nothing.
        EXPECT_EQ (log.events.size(), moved ? 3u : 0u);
        // Chevron steps, like row picks, add no undo step.
        EXPECT_EQ (undoDepth (*vocal), depth);
    }
}

//==================================================================================================
// One click on a row's button against the section's state before and after, and the undo steps.
TEST_F (EditorSections, RowButtonsActOnTheirSectionWithTheirLockChecks)
{
    // The three record fields a row button can change.
    struct State
    {
        bool locked;
        bool bypass;
        int group;
    };

    struct Case
    {
        const char* name;
        State before;
        std::function<void (TarrowinEditor&, int)> act;
        State after;
        size_t undoSteps;
    };

    // Turns a pointer to one of the editor's button arrays into an action that left-clicks that
    // array's button for the given row.
    const auto left = [] (auto member) {
        return [member] (TarrowinEditor& e, int row) { clickButton ((e.*member)[(size_t) row]); };
    };
    const auto rightOnLink = [] (TarrowinEditor& e, int row) { rightClickButton (e.rowLinkButtons[(size_t) row]); };

    const auto bypass = left (&TarrowinEditor::rowBypassButtons);
    const auto link = left (&TarrowinEditor::rowLinkButtons);
    const auto lock = left (&TarrowinEditor::rowLockButtons);

    // A locked row refuses bypass, link and right-click link with no undo step, but its lock
    // button still unlocks it; link moves group 2 to 3, and right-click link clears a group, with
    // no step when there is none.
    const std::vector<Case> cases {
        { "bypass", { false, false, 0 }, bypass, { false, true, 0 }, 1 },
        { "bypass off again", { false, true, 0 }, bypass, { false, false, 0 }, 1 },
        { "bypass on a locked row springs back", { true, false, 0 }, bypass, { true, false, 0 }, 0 },
        { "link", { false, false, 2 }, link, { false, false, 3 }, 1 },
        { "link on a locked row", { true, false, 1 }, link, { true, false, 1 }, 0 },
        { "lock", { false, true, 2 }, lock, { true, true, 2 }, 1 },
        { "lock on a locked row unlocks", { true, false, 0 }, lock, { false, false, 0 }, 1 },
        { "right-click on link", { false, false, 2 }, rightOnLink, { false, false, 0 }, 1 },
        { "right-click on link without group", { false, false, 0 }, rightOnLink, { false, false, 0 }, 0 },
        { "right-click on link of a locked row", { true, false, 3 }, rightOnLink, { true, false, 3 }, 0 },
    };

    // Row 5 is shown in the fixture's layout, so its buttons can be clicked.
    constexpr int row = 5;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& record = section (row);
        record.locked = c.before.locked;
        record.bypass = c.before.bypass;
        record.linkGroup = c.before.group;
        // Records are written directly, so the toggles are brought in line before the click, as
        // the refresh timer would.
        mirrorRows (editor());
        const auto depth = undoDepth (*vocal);

        c.act (editor(), row);

        EXPECT_EQ (record.locked.load(), c.after.locked);
        EXPECT_EQ (record.bypass.load(), c.after.bypass);
        EXPECT_EQ (record.linkGroup.load(), c.after.group);
        EXPECT_EQ (undoDepth (*vocal), depth + c.undoSteps);
        // The toggles must show the record after the click, so a refused bypass springs back.
        EXPECT_EQ (editor().rowBypassButtons[(size_t) row].getToggleState(), c.after.bypass) << "toggle shows record";
        EXPECT_EQ (editor().rowLockButtons[(size_t) row].getToggleState(), c.after.locked) << "toggle shows record";

        // The other rows must stay as the fixture left them, empty and unlocked, so a row button
        // cannot reach a neighbour.
        for (int other = 0; other < 16; ++other)
        {
            if (other != row)
            {
                EXPECT_TRUE (! section (other).bypass.load() && ! section (other).locked.load()
                             && section (other).linkGroup.load() == 0)
                    << "section " << other << " untouched";
            }
        }
    }
}

TEST_F (EditorSections, RightClickOnARowsLinkTurnsItGrey)
{
    auto& button = editor().rowLinkButtons[3];
    // Starting from red proves the right click itself repaints both colours grey.
    button.colours = { red, red };

    rightClickButton (button);

    EXPECT_EQ (button.colours[0], grey);
    EXPECT_EQ (button.colours[1], grey);
}

TEST_F (EditorSections, FourLinkClicksGoRoundTheGroupsToNone)
{
    const auto depth = undoDepth (*vocal);
    std::vector<int> groups;

    // From group 0, four clicks give 1, 2, 3 and back to 0, each as its own undo step; one undo
    // restores 3.
    for (int i = 0; i < 4; ++i)
    {
        clickButton (editor().rowLinkButtons[2]);
        groups.push_back (section (2).linkGroup.load());
    }

    EXPECT_EQ (groups, (std::vector<int> { 1, 2, 3, 0 }));
    EXPECT_EQ (undoDepth (*vocal), depth + 4);

    vocal->undo();
    EXPECT_EQ (section (2).linkGroup.load(), 3) << "each click is its own step";
}

TEST_F (EditorSections, RowResetClearsAnUnlockedSectionWithOneStep)
{
    struct Case
    {
        const char* name;
        bool hasData;
        bool locked;
        size_t undoSteps;
    };

    // An unlocked reset costs one step even with nothing to clear; a locked one costs none and
    // keeps data and group.
    const std::vector<Case> cases {
        { "with data", true, false, 1 },
        { "without data", false, false, 1 },
        { "locked", true, true, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& record = section (7);
        if (c.hasData)
            giveData (record);
        // Group 2 is set each case so the reset's clearing of the group can be seen.
        record.linkGroup = 2;
        record.locked = c.locked;
        const auto depth = undoDepth (*vocal);

        clickButton (editor().rowResetButtons[7]);

        EXPECT_EQ (undoDepth (*vocal), depth + c.undoSteps);
        // The data survives only in the locked case.
        EXPECT_EQ (record.frozen.load(), c.hasData && c.locked);
        EXPECT_EQ (record.linkGroup.load(), c.locked ? 2 : 0);
        record.locked = false;
    }
}

//==================================================================================================
// The ALL buttons on the shown sections (six here), some locked, against state and undo steps.
TEST_F (EditorSections, AllBypassTurnsTheUnlockedSectionsTogether)
{
    struct Case
    {
        const char* name;
        std::vector<bool> bypass;
        std::vector<bool> locked;
        std::vector<bool> after;
        size_t undoSteps;
    };

    // Any unlocked shown section still playing makes all unlocked ones bypassed; if all unlocked
    // are already bypassed they all play. In the second case sections 0 to 4 are unlocked and 2 is
    // playing, so 0 to 4 end bypassed and locked 5 keeps false.
    const std::vector<Case> cases {
        { "every section locked", { false, true, false, false, false, false }, { 1, 1, 1, 1, 1, 1 },
          { false, true, false, false, false, false }, 0 },
        { "one unlocked playing", { true, true, false, true, true, false }, { 0, 0, 0, 0, 0, 1 },
          { true, true, true, true, true, false }, 1 },
        { "every unlocked bypassed", { true, true, true, false, true, true }, { 0, 0, 0, 1, 0, 0 },
          { false, false, false, false, false, false }, 1 },
    };

    showSections (6);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        for (int i = 0; i < 6; ++i)
        {
            section (i).bypass = c.bypass[(size_t) i];
            section (i).locked = c.locked[(size_t) i];
        }
        // Section 8 lies past the six shown, so ALL must not reach it.
        section (8).bypass = false; // not shown: untouched
        const auto depth = undoDepth (*vocal);

        clickButton (editor().allBypassButton);

        for (int i = 0; i < 6; ++i)
            EXPECT_EQ (section (i).bypass.load(), c.after[(size_t) i]) << "section " << i;
        EXPECT_FALSE (section (8).bypass.load());
        EXPECT_EQ (undoDepth (*vocal), depth + c.undoSteps);
    }
}

TEST_F (EditorSections, AllLockLocksEveryShownSectionUnlessAllAreLocked)
{
    struct Case
    {
        const char* name;
        std::vector<bool> locked;
        bool after;
        size_t undoSteps;
    };

    // Any unlocked shown section means lock them all; only when all six are locked does the click
    // unlock them, one step either way.
    const std::vector<Case> cases {
        { "one unlocked", { true, true, false, true, true, true }, true, 1 },
        { "none locked", { false, false, false, false, false, false }, true, 1 },
        { "all locked", { true, true, true, true, true, true }, false, 1 },
    };

    showSections (6);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        for (int i = 0; i < 6; ++i)
            section (i).locked = c.locked[(size_t) i];
        const auto depth = undoDepth (*vocal);

        clickButton (editor().allLockButton);

        for (int i = 0; i < 6; ++i)
            EXPECT_EQ (section (i).locked.load(), c.after) << "section " << i;
        // Section 6 is the first past the six shown, so it stays unlocked.
        EXPECT_FALSE (section (6).locked.load()) << "a section past the count is not shown";
        EXPECT_EQ (undoDepth (*vocal), depth + c.undoSteps);
    }
}

TEST_F (EditorSections, AllLinkCyclesTheGroupsOverTheUnlockedSections)
{
    // Four shown, section 1 locked in group 3; only 0, 2 and 3 may follow the ALL group.
    showSections (4);
    section (1).locked = true;
    section (1).linkGroup = 3;
    auto& button = editor().allLinkButton;
    const auto depth = undoDepth (*vocal);

    // Each click's expected group and the ALL button's first colour, ending back at 0 in grey.
    const std::vector<std::pair<int, juce::uint32>> expected { { 1, red }, { 2, green }, { 3, blue }, { 0, grey } };

    for (const auto& [group, colour] : expected)
    {
        SCOPED_TRACE (group);
        clickButton (button);
        EXPECT_EQ (editor().allLinkGroup, group);
        EXPECT_EQ (button.colours[0], colour);
        for (const auto i : { 0, 2, 3 })
            EXPECT_EQ (section (i).linkGroup.load(), group) << "section " << i;
        EXPECT_EQ (section (1).linkGroup.load(), 3) << "locked";
        EXPECT_EQ (section (4).linkGroup.load(), 0) << "not shown";
    }

    // One undo step per click, four in all.
    EXPECT_EQ (undoDepth (*vocal), depth + 4);
}

TEST_F (EditorSections, RightClickOnAllLinkClearsTheGroupsAndTurnsItGrey)
{
    auto& button = editor().allLinkButton;

    // No unlocked section has a group: grey, and no step.
    section (0).locked = true;
    // Section 0 has a group but is locked, so no unlocked section has anything to clear.
    section (0).linkGroup = 2;
    button.colours = { red, red };
    auto depth = undoDepth (*vocal);

    rightClickButton (button);

    EXPECT_EQ (button.colours[0], grey);
    EXPECT_EQ (undoDepth (*vocal), depth);
    EXPECT_EQ (section (0).linkGroup.load(), 2);

    // After two clicks the groups are green; the right click clears them in one step and the
    // next click starts again from red.
    clickButton (button);
    // Two clicks take the unlocked sections to group 2, green.
    clickButton (button);
    ASSERT_EQ (section (3).linkGroup.load(), 2);
    depth = undoDepth (*vocal);

    // Clears the groups in one undo step and greys the button.
    rightClickButton (button);

    EXPECT_EQ (section (3).linkGroup.load(), 0);
    EXPECT_EQ (undoDepth (*vocal), depth + 1);
    EXPECT_EQ (button.colours[0], grey);

    // The cycle starts again at group 1 after the clear.
    clickButton (button);
    EXPECT_EQ (section (3).linkGroup.load(), 1);
}

TEST_F (EditorSections, AllResetClearsTheUnlockedSectionsInOneStep)
{
    // All sections start empty, so reset adds no step.
    auto depth = undoDepth (*vocal);
    clickButton (editor().allResetButton);
    EXPECT_EQ (undoDepth (*vocal), depth) << "nothing to clear";

    giveData (section (0));
    giveData (section (2));
    // The locked section keeps its data; clearing section 0 alone is still one step.
    section (2).locked = true;
    depth = undoDepth (*vocal);

    clickButton (editor().allResetButton);

    EXPECT_FALSE (section (0).frozen.load());
    EXPECT_TRUE (section (2).frozen.load()) << "locked";
    EXPECT_EQ (undoDepth (*vocal), depth + 1);
}

//==================================================================================================
TEST_F (EditorSections, TheSidebarDrawsTheButtonsInTheirStateColours)
{
    section (0).bypass = true;
    section (1).locked = true;
    mirrorRows (editor());
    // One ALL link click sets group 1, drawn red in the probes below.
    clickButton (editor().allLinkButton);

    // Three times the size, so the thin icon strokes have solid pixels to probe.
    constexpr int scale = 3;
    // The sidebar rectangle in editor coordinates; the snapshot covers only this area.
    const auto sidebar = juce::Rectangle<int> (0, 40, 300, 240);
    const auto image = editor().createComponentSnapshot (sidebar, true, (float) scale);
    writePng (image, renders, "editor-section-sidebar.png");

    // Maps a button into snapshot pixels: editor coordinates, minus the sidebar origin, times the
    // scale; a button at (10, 50) sized 20 by 20 lands at (30, 30) sized 60 by 60.
    const auto areaOf = [this, sidebar] (juce::Component& c)
    {
        return (editor().getLocalArea (&c, c.getLocalBounds()) - sidebar.getPosition()) * scale;
    };

    struct Probe
    {
        const char* name;
        juce::Component* button;
        juce::uint32 colour;
    };

    const std::vector<Probe> probes {
        { "bypassed row", &editor().rowBypassButtons[0], grey },
        { "playing row", &editor().rowBypassButtons[1], white },
        { "unlocked row", &editor().rowLockButtons[0], grey },
        { "locked row", &editor().rowLockButtons[1], white },
        { "row reset", &editor().rowResetButtons[0], grey },
        { "row link", &editor().rowLinkButtons[0], grey },
        { "ALL link in group 1", &editor().allLinkButton, red },
        { "ALL lock", &editor().allLockButton, grey },
    };

    for (const auto& probe : probes)
    {
        const auto area = areaOf (*probe.button);
        // More than 40 pixels within 2 of the state colour counts as the icon drawn in that
        // colour.
        EXPECT_GT (countPixels (image, area, juce::Colour (probe.colour), 2), 40)
            << probe.name << " at " << text (area);
    }

    // A bypassed row must not draw any white at all.
    EXPECT_EQ (countPixels (image, areaOf (editor().rowBypassButtons[0]), juce::Colour (white), 2), 0)
        << "the bypassed row's icon is grey only";

    // The locked row's padlock is closed: its shackle comes down on the left, where the open one
    // has none, and does not rise on the right, where the open one swings out.
    struct Shackle
    {
        const char* name;
        juce::Component* button;
        juce::uint32 colour;
        bool closed;
    };

    for (const auto& lock : { Shackle { "locked row", &editor().rowLockButtons[1], white, true },
                              Shackle { "unlocked row", &editor().rowLockButtons[0], grey, false } })
    {
        SCOPED_TRACE (lock.name);
        const auto area = areaOf (*lock.button);
        // Both rectangles are in scaled pixels relative to the button's area, and the count uses a
        // wide tolerance of 40.
        const auto leftLeg = juce::Rectangle<int> (15, 14, 6, 5) + area.getPosition();
        const auto rightOpening = juce::Rectangle<int> (34, 11, 5, 6) + area.getPosition();
        // A closed shackle leaves pixels in the left leg and none in the right opening; the open
        // one is the reverse.
        EXPECT_EQ (countPixels (image, leftLeg, juce::Colour (lock.colour), 40) > 0, lock.closed);
        EXPECT_EQ (countPixels (image, rightOpening, juce::Colour (lock.colour), 40) > 0, ! lock.closed);
    }
}
