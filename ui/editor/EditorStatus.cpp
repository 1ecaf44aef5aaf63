// Learn and section status: what the tick writes into the learn button, the section table and
// the VOCAL panel. Every text and toggle is compared before it is set, so an idle tick repaints
// nothing.

#include "ui/editor/TarrowinEditor.h"

#include "plugin/TarrowinProcessor.h"
#include "ui/editor/EditorShared.h"
#include "ui/editor/LayoutRules.h"
#include "ui/widgets/DynamicsDisplay.h"
#include "ui/widgets/Fonts.h"
#include "ui/widgets/QuietSetters.h"
#include "ui/widgets/TextBuilders.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>

using trw::ui::setTextIfChanged;

namespace
{
// Raw ARGB values: setCell takes them as they are, so a colour that comes from linkGroupColour is
// turned back into one with getARGB before it is passed in.
constexpr juce::uint32 mainTextColour = 0xffeaefe9;
constexpr juce::uint32 captionColour = 0xff7e7f83;
constexpr juce::uint32 learningColour = 0xffe0922f;
constexpr juce::uint32 accentColour = 0xff7cf2c8;
constexpr juce::uint32 linkAllOnColour = 0xffe0922f;
constexpr juce::uint32 linkAllOffColour = 0xff2a322c;

// A match gain outlives a missing result by this many ticks (a relink drops it for a moment).
constexpr int matchHoldTicks = 3;
// secondsHoldTicks keeps the status line's last learn time through that many ticks without one;
// learningHoldTicks keeps a row's total saying "Learning" for that many ticks after a pass ends
// without a result.
constexpr int secondsHoldTicks = 3;
constexpr int learningHoldTicks = 10;
// A time at or below this counts as none: the history chart gets 0 and the status line falls back
// to "Not learned yet".
constexpr float minimumSeconds = 0.05f;
// A hint too long for its two lines shrinks down to this height, the size of the window's captions.
constexpr float minimumHintHeight = 11.0f;
// Caps the processor's section count so that every row index used here stays inside the per-row
// arrays and tables.
constexpr int numRows = 16;

// Table columns, counted from zero.
enum Column
{
    // Indices into tableCells, one table of labels per column, each indexed by row.
    matchColumn,
    offsetColumn,
    instColumn,
    timeColumn,
    matchGainColumn,
    offsetGainColumn,
    totalColumn
};

// Both texts are compared against label text elsewhere (showValueAndUnit, the total colour, the
// instrument read-out), so they must stay exactly as setCell writes them.
const juce::String learningText ("Learning");
const juce::String noSecondsText ("--");

// Text is only written when it differs; the colour is set on every call.
void setCell (juce::Label& label, const juce::String& text, juce::uint32 colour)
{
    setTextIfChanged (label, text);
    label.setColour (juce::Label::textColourId, juce::Colour (colour));
}

// dontSendNotification keeps a refresh from the processor from calling the button's click
// handlers.
void setToggleIfChanged (juce::Button& button, bool on)
{
    if (button.getToggleState() != on)
        button.setToggleState (on, juce::dontSendNotification);
}

// One decimal place, e.g. 12.34 gives "12.3 s".
juce::String secondsText (float seconds)
{
    return juce::String (seconds, 1) + " s";
}

// Splits a table cell such as "+1.5 dB" over a read-out's number and unit labels.
void showValueAndUnit (juce::Label& value, juce::Label& unit, const juce::String& text)
{
    // Any of the three placeholders shows as the em dash; otherwise the text before " dB" is kept,
    // e.g. "+1.5 dB" gives "+1.5". The unit is set to "dB" in both cases.
    const auto noValue = text == noSecondsText || text == trw::editor::noValueText || text == learningText;
    const auto number = noValue ? trw::editor::noValueText : text.upToFirstOccurrenceOf (" dB", false, false).trim();

    setTextIfChanged (value, number);
    setTextIfChanged (unit, "dB");
}

// Floats compare unequal when either is NaN, so a NaN never counts as "the same offset".
bool sameValue (float a, float b)
{
    return a == b;
}
} // namespace

//==================================================================================================
juce::String trw::editor::formatTenths (int tenths, bool withPlus)
{
    // Widening to 64 bits lets the lowest int be negated without overflow. Example: -5 gives
    // magnitude 5 and sign "-", so "-0.5"; 0 with withPlus gives "+0.0".
    const auto magnitude = std::abs ((int64_t) tenths);
    const juce::String sign (tenths < 0 ? "-" : (withPlus ? "+" : ""));
    return sign + juce::String (magnitude / 10) + "." + juce::String (magnitude % 10);
}

int trw::editor::clampedMeasurementMode (const TarrowinProcessor& processor)
{
    // A stored mode outside the range is pulled to the nearest end, e.g. 7 becomes 2 and -1
    // becomes 0.
    return juce::jlimit (0, 2, (int) processor.measMode.load());
}

int trw::editor::toTenths (double value)
{
    // Example: -23.46 gives -234.6, which rounds to -235.
    return (int) std::round (value * 10.0);
}

//==================================================================================================
void TarrowinEditor::updateMatchButton (bool cellsChanged)
{
    // With no link slot nothing counts as learning and lastLearning stays -1; otherwise it ends on
    // the highest learning row.
    const auto count = juce::jlimit (0, numRows, (int) processorRef.numSections.load());
    auto learning = false;
    auto lastLearning = -1;

    if (const auto slot = processorRef.getLinkSlot())
    {
        for (int i = 0; i < count; ++i)
        {
            if (slot->selfEntries[(size_t) i].learning.load())
            {
                learning = true;
                lastLearning = i;
            }
        }
    }

    const auto waiting = processorRef.waitingForPlay.load();
    // Busy covers three cases: a row still learning, a learn request not yet started, and a learn
    // waiting for the transport to play.
    const auto busy = learning || processorRef.learnPending.load() || waiting;

    // Automation moves the section only while blocks arrive; a stopped transport frees the picks.
    const auto counter = processorRef.blockCounter.load();
    // The lock only holds when the block counter moved since the previous call, so the first tick
    // after blocks stop arriving unlocks the picks.
    const auto lock = counter != sectionTableState.blockCounter && processorRef.sectionAutomationActive.load();
    const auto lockChanged = lock != sectionTableState.lock;
    // This is the only place the stored counter moves; a second call in the same tick would see no
    // change and drop the lock.
    sectionTableState.blockCounter = counter;
    sectionTableState.lock = lock;

    for (auto& cell : sectionCells)
        cell.setEnabled (! lock);

    sectionTableState.lastLearning = lastLearning;

    // The whole list repaints only when a cell or the lock changed.
    if (cellsChanged || lockChanged)
        sectionList.repaint();

    // The pulse replaces the fill while running; a fill left over from elsewhere is cleared.
    if (std::abs (learnButton.progress) > 0.001f)
    {
        learnButton.progress = 0.0f;
        learnButton.repaint();
    }

    // Compared first so an idle tick does not repaint the button.
    if (learnButton.active != busy)
    {
        learnButton.active = busy;
        learnButton.repaint();
    }

    learnButtonState.state = busy ? 1 : 0;

    const auto shown = shownSection;
    const auto sections = (int) processorRef.numSections.load();
    // The section arrows stop at both ends and while locked. Example: 4 sections with section 3
    // shown disables next.
    previousSectionButton.setEnabled (! lock && shown > 0);
    nextSectionButton.setEnabled (! lock && shown < sections - 1);

    juce::String text ("MATCH TO INST");

    if (busy)
    {
        // The millisecond counter modulo 1000 gives a one-second cycle. The pulse is 1 at phase 0
        // and 0 at phase 0.5; at 250 ms, cos(pi/2) is 0, so the pulse is 0.5.
        const auto phase = (double) (juce::Time::getMillisecondCounter() % 1000u) / 1000.0;
        learnButton.setPulse ((float) (0.5 + 0.5 * std::cos (juce::MathConstants<double>::twoPi * phase)));

        // Waiting for play takes precedence over the transport-linked text, which takes precedence
        // over plain STOP.
        if (waiting)
            text = "WAITING FOR PLAY";
        else if (processorRef.linkMeasurementToTransport.load())
            text = "STOPS WITH PLAYBACK";
        else
            text = "STOP";
    }
    else
    {
        // Not drawn while idle; cleared so the next pass starts from rest.
        learnButton.pulse = 0.0f;
    }

    setTextIfChanged (learnButton, text);
}

//==================================================================================================
void TarrowinEditor::updateAbButton()
{
    // The colour is read back from the button after the toggle is set, so both always agree.
    const auto linked = processorRef.linkOffsets.load();
    setToggleIfChanged (linkAllButton, linked);
    linkAllButton.setColour (juce::TextButton::buttonColourId,
                             juce::Colour (linkAllButton.getToggleState() ? linkAllOnColour : linkAllOffColour));

    const auto section = shownSection;

    // The slider is rebound and the window repainted only when the shown section changes.
    if (section != boundSection)
    {
        bindOffsetSlider (section);
        boundSection = section;
        repaint();
    }

    // A section outside 0..numRows-1 counts as unlocked.
    const auto locked = juce::isPositiveAndBelow (section, numRows) && processorRef.getSection (section).locked.load();
    offsetSlider.setEnabled (! locked);

    // Skipped while the value is being typed into, so an edit in progress is not interrupted.
    // Otherwise it is made editable by double-click only while unlocked, with focus loss keeping
    // the typed text, and reset only when one of those three flags differs.
    if (offsetGainValue.getCurrentTextEditor() == nullptr)
    {
        const auto editable = ! locked;

        if (offsetGainValue.isEditableOnSingleClick() || offsetGainValue.isEditableOnDoubleClick() != editable
            || offsetGainValue.doesLossOfFocusDiscardChanges())
            offsetGainValue.setEditable (false, editable, false);
    }

    updateOffsetTargetButton();

    const auto slot = processorRef.getCurrentAbSlot();

    // The toggle is only touched when the slot differs from the one last shown.
    if (slot != shownAbState)
    {
        shownAbState = slot;
        setToggleIfChanged (abButton, slot == 1);
    }

    // The copy label names the current slot first: slot 0 reads "A > B", otherwise "B > A".
    setTextIfChanged (abCopyButton, slot == 0 ? "A > B" : "B > A");
}

//==================================================================================================
void TarrowinEditor::updateLearnStatus (bool learningShown)
{
    // c is the shown section held to 0..n-1 (0 when there are no sections) and then to the table's
    // rows, so the badge always reads a real row even when s is out of range.
    const auto s = shownSection;
    const auto n = (int) processorRef.numSections.load();
    const auto c = juce::jlimit (0, juce::jmax (n - 1, 0), s);
    const auto& badgeCell = sectionCellStates[(size_t) juce::jlimit (0, numRows - 1, c)];

    // The badge area repaints only when one of these four fields differs; the whole cell state is
    // then copied.
    if (badgeCell.learning != vocalCardState.learning || badgeCell.isCurrent != vocalCardState.isCurrent
        || badgeCell.complete != vocalCardState.complete || badgeCell.linkGroup != vocalCardState.linkGroup)
    {
        vocalCardState = badgeCell;
        const auto badge = vocalCardAreas[vocalBadge];

        if (! badge.isEmpty())
            repaint (badge);
    }

    // With no valid section every read-out shows the dash, the title shows "SECTION --", and the
    // function returns before any row is indexed.
    if (s < 0 || s >= n || s >= numRows)
    {
        for (auto* label : { &vocalLufsValue, &instLufsValue, &matchGainValue,
                             static_cast<juce::Label*> (&offsetGainValue), &totalGainValue })
            setTextIfChanged (*label, trw::editor::noValueText);

        setTextIfChanged (totalGainUnit, {});
        setTextIfChanged (sectionTitle, "SECTION --");
        setTextIfChanged (learnStatusLine, {});
        setTextIfChanged (linkBadge, {});
        return;
    }

    const auto row = (size_t) s;
    const auto& cell = sectionCellStates[row];
    const auto& record = processorRef.getSection (s);

    // LUFS read-outs: the learning state shrinks them and drops the unit.
    if (learningShown)
        setTextIfChanged (vocalLufsValue, learningText);
    else if (cell.hasSelf)
        setTextIfChanged (vocalLufsValue, trw::editor::formatTenths (trw::editor::toTenths (cell.selfLufs), false));
    else
        setTextIfChanged (vocalLufsValue, trw::editor::noValueText);

    if (learningShown)
    {
        setTextIfChanged (instLufsValue, learningText);
    }
    else
    {
        // The instrument read-out shows whatever the inst column last held, with "--" shown as the
        // em dash.
        const auto instText = tableCells[instColumn][row].getText();
        setTextIfChanged (instLufsValue, instText == noSecondsText ? trw::editor::noValueText : instText);
    }

    // The figures shrink from 36 to 25 while learning, so the wider "Learning" text fits.
    const auto lufsFont = trw::ui::monoFont (learningShown ? 25.0f : 36.0f, juce::Font::bold);

    for (auto* label : { &vocalLufsValue, &instLufsValue })
    {
        label->setColour (juce::Label::textColourId, juce::Colour (learningShown ? learningColour : mainTextColour));

        // Outside learning the placement below bottom-aligns the figure; centring it first would
        // only flip the justification back and forth on every tick.
        if (learningShown && label->getJustificationType() != juce::Justification::centred)
            label->setJustificationType (juce::Justification::centred);

        if (label->getFont() != lufsFont)
            label->setFont (lufsFont);
    }

    // The unit is blank while learning; otherwise it follows the measurement mode.
    const auto unitText = learningShown ? juce::String() : lufsUnitText (processorRef.measMode.load());
    setTextIfChanged (vocalLufsUnit, unitText);
    setTextIfChanged (instLufsUnit, unitText);

    const auto r = vocalCardAreas[vocalReadoutCard];

    if (! r.isEmpty())
    {
        // The card is split into two columns with a 10 px gap, and each box is 182 wide. Example:
        // a card 410 wide gives columnWidth 200, x = left + 14 + (172 - 182) / 2 = left + 9, and
        // the inst box shifted 210 to the right. For a card 100 high, innerHeight is 76, gap is
        // 20, and the box starts 32 down with height 56.
        const auto columnWidth = juce::jmax ((r.getWidth() - 10) / 2, 0);
        const auto innerHeight = juce::jmax (r.getHeight() - 24, 0);
        const auto gap = juce::jmin (innerHeight, 20);
        const auto x = r.getX() + 14 + (juce::jmax (columnWidth - 28, 0) - 182) / 2;
        const auto y = r.getY() + 12 + gap;
        const juce::Rectangle<int> vocalBox (x, y, 182, innerHeight - gap);
        const auto instBox = vocalBox.translated (r.getWidth() - (r.getWidth() - 10) / 2, 0);

        // While learning, the labels fill their boxes and stay centred; otherwise each figure and
        // unit pair is placed on a shared baseline.
        if (learningShown)
        {
            vocalLufsValue.setBounds (vocalBox);
            instLufsValue.setBounds (instBox);
        }
        else
        {
            const auto lift = trw::editor::baselineOffset (39.0f, 16.0f);
            trw::editor::placeValueWithUnit (vocalBox, vocalLufsValue, vocalLufsUnit, 44, lift);
            trw::editor::placeValueWithUnit (instBox, instLufsValue, instLufsUnit, 44, lift);
        }
    }

    // Gain detail, read back from the table so that both always agree.
    showValueAndUnit (matchGainValue, matchGainUnit, tableCells[matchGainColumn][row].getText());

    // The offset read-out is left alone while its text editor is open.
    if (offsetGainValue.getCurrentTextEditor() == nullptr)
        showValueAndUnit (offsetGainValue, offsetGainUnit, tableCells[offsetGainColumn][row].getText());

    const auto& totalCell = tableCells[totalColumn][row];
    showValueAndUnit (totalGainValue, totalGainUnit, totalCell.getText());

    const auto gainLift = trw::editor::baselineOffset (36.0f, 17.0f);

    const std::array<std::pair<juce::Label*, juce::Label*>, 3> gainLabels {
        { { &matchGainValue, &matchGainUnit }, { &offsetGainValue, &offsetGainUnit }, { &totalGainValue, &totalGainUnit } }
    };

    // Each pair is re-placed within its own current bounds.
    for (const auto& [value, unit] : gainLabels)
    {
        // A collapsed layout stays collapsed.
        if (! value->getBounds().isEmpty())
            trw::editor::placeValueWithUnit (value->getBounds(), *value, *unit, 30, gainLift);
    }

    matchGainValue.setColour (juce::Label::textColourId, juce::Colour (mainTextColour));
    offsetGainValue.setColour (juce::Label::textColourId,
                               linkGroupColour (cell.linkGroup, juce::Colour (mainTextColour)));
    // The total takes the table cell's colour, except for "Learning", which the table colours
    // orange but this read-out shows in the main text colour.
    totalGainValue.setColour (juce::Label::textColourId,
                              totalCell.getText() == learningText
                                  ? juce::Colour (mainTextColour)
                                  : totalCell.findColour (juce::Label::textColourId));

    // Section 0 is titled "SECTION A", section 2 "SECTION C".
    setTextIfChanged (sectionTitle, "SECTION " + juce::String::charToString ((juce::juce_wchar) ('A' + s)));

    vocalHistoryChart.setSeconds (cell.displaySeconds > minimumSeconds ? cell.displaySeconds : 0.0f);

    // The learn time is held over a short gap so the status line does not blink during a relink.
    auto seconds = cell.displaySeconds;

    // Example: 4.2 s on section s is stored with a countdown of 3. While that section still learns
    // or has a result, later ticks with no time keep showing 4.2 s for up to three ticks, then
    // "--". Switching sections ends the hold.
    if (seconds > minimumSeconds)
    {
        learnStatusState.heldSeconds = seconds;
        learnStatusState.heldSection = s;
        learnStatusState.countdown = secondsHoldTicks;
    }
    else if ((cell.learning || cell.hasResult) && learnStatusState.heldSection == s && learnStatusState.countdown > 0)
    {
        seconds = learnStatusState.heldSeconds;
        --learnStatusState.countdown;
    }
    else
    {
        learnStatusState.countdown = 0;
    }

    const auto timeText = seconds > minimumSeconds ? secondsText (seconds) : noSecondsText;
    // Language 1 selects the Japanese text for the tone re-measure hint.
    const auto language = processorRef.tooltipLang.load();
    juce::String hint;

    // Precedence: a tone change needing a re-measure, then data missing for the mode, then not
    // learned, then the learn time.
    if (record.toneNeedsRemeasure.load())
        hint = language == 1 ? juce::String::fromUTF8 ("EQ変更済み・MATCHで再測定") : juce::String ("EQ changed - run MATCH again");
    else if (record.modeDataMissing.load())
        hint = remeasureText (language, processorRef.measMode.load());
    else if (timeText == noSecondsText)
        hint = "Not learned yet";
    else
        hint = "Learned in " + timeText;

    // The framework has no glyph fallback: a Japanese hint needs the Japanese face. A hint too
    // long for its line takes a second one, then a smaller height, so it always shows whole.
    const auto textArea = learnStatusLine.getBorderSize().subtractedFrom (learnStatusLine.getLocalBounds());
    learnStatusLine.setFont (trw::editor::fontShowingWhole (trw::ui::needsJapaneseFont (hint) ? trw::ui::japaneseFont (16.0f)
                                                                                              : trw::ui::monoFont (16.0f),
                                                            hint, textArea, minimumHintHeight));

    setTextIfChanged (learnStatusLine, hint);
    // The badge shows only for rows in a link group (linkGroup at least 1).
    setTextIfChanged (linkBadge, cell.linkGroup >= 1 ? juce::String::fromUTF8 ("· LINK") : juce::String());
}

//==================================================================================================
void TarrowinEditor::updateSectionTable()
{
    // Rows at or beyond count keep whatever they last showed.
    const auto count = juce::jlimit (0, numRows, (int) processorRef.numSections.load());
    // Clamped the same way as clampedMeasurementMode; it is part of the dynamics cache key.
    const auto mode = juce::jlimit (0, 2, (int) processorRef.measMode.load());
    const auto generation = processorRef.getCustomSettingsGeneration();
    const auto tolerance = (double) processorRef.dynamicsTolerance.load();
    const auto& published = publishedOffsetCache;

    const auto slot = processorRef.getLinkSlot();
    // The last end was a cancel when the stop and cancel counters are equal. With no slot, both
    // are false.
    const auto learnStop = slot != nullptr ? slot->learnStopCounter.load() : 0;
    const auto lastEndCancelled = slot != nullptr && learnStop == slot->learnCancelCounter.load();

    for (int i = 0; i < count; ++i)
    {
        const auto row = (size_t) i;
        const auto& cell = sectionCellStates[row];
        auto& rowCache = sectionRowCache[row];
        auto& valueCache = sectionValueCache[row];
        const auto& record = processorRef.getSection (i);

        const auto self = trw::editor::toTenths (cell.selfLufs);
        const auto partner = trw::editor::toTenths (cell.partnerLufs);

        // The gain stage's published offset leads the parameter while automation moves it.
        auto offset = cell.offsetDb;

        // The published offset replaces the parameter only when it has been published (sequence is
        // not 0) for this row and it changed this tick, the row is locked, or the parameter still
        // equals the published legal offset.
        if (published.sequence != 0 && published.section == i
            && (published.changedThisTick || cell.locked || sameValue (cell.offsetDb, published.legalOffsetDb)))
            offset = published.offsetDb;

        const auto offsetTenths = trw::editor::toTenths (offset);

        // Example: partner -18.0 gives -180 and self -21.5 gives -215, so m is 35, shown as
        // "+3.5".
        const auto m = partner - self;
        auto matchShown = false;
        auto shownMatch = 0;

        // A fresh match needs a finished result and both loudness values. Otherwise the last one
        // is held for up to matchHoldTicks ticks while a result remains.
        if (! cell.learning && cell.hasResult && cell.hasSelf && cell.hasPartner)
        {
            rowCache.heldMatchTenths = m;
            rowCache.held = true;
            rowCache.countdown = matchHoldTicks;
            matchShown = true;
            shownMatch = m;
        }
        else if (! cell.learning && cell.hasResult && rowCache.held && rowCache.countdown > 0)
        {
            matchShown = true;
            shownMatch = rowCache.heldMatchTenths;
            --rowCache.countdown;
        }
        else
        {
            rowCache.held = false;
            rowCache.countdown = 0;
        }

        // The row's "*" and the " dB" after its gain are painted by the list, not by a label.
        const auto warnedBefore = valueCache.warning;
        auto& total = tableCells[totalColumn][row];
        const auto totalBefore = total.getText();

        // Cleared on every tick; only finished rows can set the warning again.
        valueCache.warning = false;

        if (! cell.learning && cell.hasResult)
        {
            // The dynamics comparison is recomputed only when the row's data revision, the mode,
            // the custom settings generation or the re-measure flag changes. Tolerance is not part
            // of the key, so a new tolerance re-checks the cached comparison without recomputing
            // it.
            const auto historyKey = processorRef.sectionDataRevision[row].load();
            const auto remeasure = record.toneNeedsRemeasure.load();

            if (! valueCache.valid || valueCache.historyKey != historyKey || valueCache.mode != mode
                || valueCache.generation != generation || valueCache.remeasure != remeasure)
            {
                valueCache.comparison = processorRef.computeDynamics (i);
                valueCache.historyKey = historyKey;
                valueCache.mode = mode;
                valueCache.generation = generation;
                valueCache.remeasure = remeasure;
                valueCache.valid = true;
            }

            valueCache.warning = exceedsTolerance (valueCache.comparison, tolerance);
        }

        // Cells 1 and 2: the compact match and offset columns of the row.
        setCell (tableCells[matchColumn][row],
                 matchShown ? trw::editor::formatTenths (shownMatch, true) : trw::editor::noValueText, captionColour);
        setCell (tableCells[offsetColumn][row], trw::editor::formatTenths (offsetTenths, true),
                 linkGroupColour (cell.linkGroup, juce::Colour (captionColour)).getARGB());

        if (cell.hasPartner)
            setCell (tableCells[instColumn][row], trw::editor::formatTenths (partner, false), mainTextColour);
        else
            setCell (tableCells[instColumn][row], trw::editor::noValueText, captionColour);

        // While learning the cell's seconds are the live ones, else the record's learned seconds.
        if (cell.learning || (cell.hasResult && cell.seconds > 0.0f))
            setCell (tableCells[timeColumn][row], secondsText (cell.seconds), mainTextColour);
        else
            setCell (tableCells[timeColumn][row], noSecondsText, captionColour);

        // While learning the match gain shows the dash in the learning colour; a shown match
        // appends " dB".
        if (cell.learning)
            setCell (tableCells[matchGainColumn][row], trw::editor::noValueText, learningColour);
        else if (matchShown)
            setCell (tableCells[matchGainColumn][row], trw::editor::formatTenths (shownMatch, true) + " dB",
                     learningColour);
        else
            setCell (tableCells[matchGainColumn][row], trw::editor::noValueText, captionColour);

        // The offset gain is accented only when it is not zero.
        setCell (tableCells[offsetGainColumn][row], trw::editor::formatTenths (offsetTenths, true) + " dB",
                 offsetTenths != 0 ? accentColour : captionColour);

        // "Learning" outlasts a pass that ends without a result, so a late result does not flash
        // the offset alone first. A cancelled pass (undo, a slot switch or a lock ended it) has
        // no result coming: the row says so at once.
        if (cell.learning)
        {
            // learnStopSeen records the stop counter during learning, so only a cancel counted
            // after this row's pass ends the hold at once.
            rowCache.learningCountdown = learningHoldTicks;
            rowCache.learnStopSeen = learnStop;
        }
        else if (cell.hasResult || (lastEndCancelled && learnStop != rowCache.learnStopSeen))
            rowCache.learningCountdown = 0;
        else if (rowCache.learningCountdown > 0)
            --rowCache.learningCountdown;

        // A section waiting for a tone re-measure plays its offset alone, so no match gain adds in.
        const auto addsMatch = matchShown && ! record.toneNeedsRemeasure.load();

        const auto offsetAlone = trw::editor::formatTenths (offsetTenths, true);

        // Example: a match of 35 and an offset of -10 give "+2.5", in the main colour, or in the
        // caption colour when bypassed. A result whose match hold has expired shows the dash.
        if (cell.learning || rowCache.learningCountdown > 0)
            setCell (total, learningText, learningColour);
        else if (cell.bypassed && addsMatch)
            setCell (total, trw::editor::formatTenths (shownMatch + offsetTenths, true), captionColour);
        else if (cell.bypassed)
            setCell (total, matchShown || offsetTenths != 0 ? offsetAlone : trw::editor::noValueText, captionColour);
        else if (addsMatch)
            setCell (total, trw::editor::formatTenths (shownMatch + offsetTenths, true), mainTextColour);
        else if (matchShown)
            setCell (total, offsetAlone, mainTextColour);
        else if (cell.hasResult)
            setCell (total, trw::editor::noValueText, captionColour);
        else if (offsetTenths != 0)
            setCell (total, offsetAlone, mainTextColour);
        else
            setCell (total, trw::editor::noValueText, captionColour);

        // The list paints the row's "*" and " dB", so the row repaints when the warning or the
        // total text changes.
        if (valueCache.warning != warnedBefore || total.getText() != totalBefore)
            sectionList.repaint (sectionRowAreas.rows[row]);

        // Row toggles follow the section record without notifying listeners.
        setToggleIfChanged (rowBypassButtons[row], record.bypass.load());
        setToggleIfChanged (rowLockButtons[row], record.locked.load());

        auto& link = rowLinkButtons[row];
        const auto linkColour = linkGroupColour (cell.linkGroup, juce::Colour (captionColour)).getARGB();

        // Both link colours follow the row's link group; the button repaints only when they
        // change.
        if (link.colours[0] != linkColour || link.colours[1] != linkColour)
        {
            link.colours = { linkColour, linkColour };
            link.repaint();
        }
    }
}
