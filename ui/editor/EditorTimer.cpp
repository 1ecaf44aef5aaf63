// The 50 ms tick: the editor learns everything by polling, and rebuilds its structure only when
// the role, the mode, the section count or the set of visible partners changed. Every refresher
// it calls compares before it writes, so a quiet tick repaints nothing.

#include "ui/editor/TarrowinEditor.h"

#include "plugin/TarrowinProcessor.h"

#include <cmath>

namespace
{
// Float fields that NaN makes unequal to anything, so a broken value still repaints.
bool differs (float a, float b) noexcept
{
    // Example: differs (NaN, NaN) is true, so a cell holding NaN reports a change on every tick,
    // while differs (-3.0f, -3.0f) is false and that cell stays quiet.
    return ! (a == b);
}

// Bounds how often one tick retries tryReadGainReadout; if all three reads fail, the tick keeps
// the cached readout and marks it unchanged.
constexpr int maxReadAttempts = 3;
} // namespace

// Steps run in a fixed order: the structural rebuilds come first, then the shared refreshers, then
// one role-specific block. Loudness Keep mode returns early, before the history charts, the
// spectrum and the role blocks.
void TarrowinEditor::timerCallback()
{
    const auto keepMode = processorRef.isLoudnessKeepMode();

    if (keepMode != lastKeepMode)
    {
        lastKeepMode = keepMode;

        // The Tone Match panel cannot be opened in Loudness Keep mode, so entering that mode
        // closes a panel that is already open.
        if (keepMode && tonePanel != nullptr && tonePanel->isVisible())
            tonePanel->closePanel();

        // Invalidating the history cache and setting chartSection to -1 makes the next chart
        // update redraw instead of reusing data from the other mode.
        historyChartCache.dataValid = false;
        chartSection = -1;
        updateMeterModeLabels();
        applyTooltips (processorRef.tooltipLang.load());
        updateLayout();
        resized();
    }

    // This must run before refreshSectionCells: it sets shownSection, and computeSectionCellState
    // reads shownSection to fill isCurrent.
    const auto learningShown = updateOffsetBinding();
    const auto cellsChanged = refreshSectionCells();

    const auto role = processorRef.getRoleValue();
    // Conflict and target mode are turned into ints so they compare directly with the
    // lastRoleConflict and lastTargetMode fields.
    const auto conflict = processorRef.roleConflict.load() ? 1 : 0;
    const auto targetMode = processorRef.instTargetUiOpen.load() ? 1 : 0;

    if (role != lastRole || conflict != lastRoleConflict || targetMode != lastTargetMode)
    {
        lastRole = role;
        lastRoleConflict = conflict;
        lastTargetMode = targetMode;
        instRoleTab.setToggleState (role == roleInst, juce::dontSendNotification);
        vocalRoleTab.setToggleState (role == roleVocal, juce::dontSendNotification);
        updateLayout();
        repaint();
    }

    // This runs on every tick because the displayed name can change without a role change; it
    // returns at once while the name editor is open.
    updateRoleTabs();

    if (processorRef.numSections.load() != lastSectionCount)
    {
        setNumSections (processorRef.numSections.load());
        updateLayout();
    }

    updateToneMatchStatus();

    // shownSection may be -1 or outside the panel's sections; the clamp maps -1 to 0 and 20 to 15.
    if (tonePanel != nullptr && tonePanel->isVisible())
        tonePanel->selectSection (juce::jlimit (0, 15, shownSection));

    // Partner bars only exist for a VOCAL instance outside Keep mode. A switch to INST drops the
    // count to 0, which removes the bars on this tick.
    const auto partners = role == roleVocal && ! keepMode ? (int) getVisibleVocalPeers().size() : 0;

    if (partners != partnerMeterCount)
    {
        partnerMeterCount = partners;
        rebuildMeterBars();
        updateSize();
    }

    updateConnectionStatus();

    // canUndo is queried first for the comparison, and only a difference leads to a write.
    if (undoButton != nullptr && undoButton->isEnabled() != processorRef.canUndo())
        undoButton->setEnabled (processorRef.canUndo());

    if (redoButton != nullptr && redoButton->isEnabled() != processorRef.canRedo())
        redoButton->setEnabled (processorRef.canRedo());

    if (keepMode)
    {
        keepPanel.refresh();

        const auto slot = processorRef.getCurrentAbSlot();
        abButton.setToggleState (slot == 1, juce::dontSendNotification);
        shownAbState = slot;

        // Slot 0 (A) copies into B, so the text reads "A > B"; any other slot gives "B > A".
        const juce::String copyText (slot == 0 ? "A > B" : "B > A");
        if (abCopyButton.getButtonText() != copyText)
            abCopyButton.setButtonText (copyText);

        const juce::String fixedText ("Fixed LUFS target - INST connection not required");
        if (connectionLabel.getText() != fixedText)
            connectionLabel.setText (fixedText, juce::dontSendNotification);
        connectionLabel.setColour (juce::Label::textColourId, juce::Colour (0xff7cf2c8));
        return;
    }

    // The learning flag from updateOffsetBinding tells the history charts and the learn status
    // whether a section is currently learning.
    updateLearnHistoryCharts (learningShown);
    updateSpectrumChart();

    if (role == roleVocal)
    {
        updateVocalMeters();
        updateSectionTable();
        updateLearnStatus (learningShown);
        updateAbButton();
        // cellsChanged lets the match button skip its work on ticks where no tracked cell field
        // moved.
        updateMatchButton (cellsChanged);
        return;
    }

    if (role == roleInst)
    {
        // The INST history is polled on every INST tick, even while a role conflict hides both
        // panels below.
        processorRef.pollInstHistory();

        // A role conflict suppresses both the target-mode panel and the status card.
        if (conflict == 0 && targetMode != 0)
        {
            updateTargetModePanel (processorRef.instLearning.load());
            updateMeterReadouts();
        }
        else if (conflict == 0)
        {
            updateInstStatusCard();
        }
    }
}

// Returns true if any cell's learning, isCurrent, complete, linkGroup, selfLufs or gainDb changed.
// Locked, bypass, seconds and offset are still stored, but they do not count as a change.
bool TarrowinEditor::refreshSectionCells()
{
    auto changed = false;
    // The count is clamped to the 16 stored cell states. Cells at or above the count keep their
    // last values.
    const auto count = juce::jlimit (0, 16, processorRef.numSections.load());

    for (int i = 0; i < count; ++i)
    {
        const auto next = computeSectionCellState (i);
        auto& cell = sectionCellStates[(size_t) i];

        // Once changed is true, the || short-circuits the comparisons, but every cell is still
        // overwritten with its new state.
        changed = changed || next.learning != cell.learning || next.isCurrent != cell.isCurrent
               || next.complete != cell.complete || next.linkGroup != cell.linkGroup
               || differs (next.selfLufs, cell.selfLufs) || differs (next.gainDb, cell.gainDb);
        cell = next;
    }

    return changed;
}

SectionCellState TarrowinEditor::computeSectionCellState (int section) const
{
    const auto slot = processorRef.getLinkSlot();
    // Only the lookups use the clamped index. cell.section and isCurrent keep the raw section.
    const auto index = juce::jlimit (0, 15, section);
    const auto& record = processorRef.getSection (index);

    SectionCellState cell;
    cell.section = section;

    auto liveSeconds = 0.0f;
    if (slot != nullptr)
    {
        const auto& entry = slot->selfEntries[(size_t) index];
        cell.learning = entry.learning.load();
        liveSeconds = entry.seconds.load();
    }

    cell.hasResult = record.frozen.load();
    cell.selfLufs = record.selfLufs.load();
    cell.partnerLufs = record.partnerLufs.load();
    // Values at or below -119.5 count as no measurement. For example, partnerLufs -120 gives
    // hasPartner false, so complete is false.
    cell.hasSelf = cell.hasResult && cell.selfLufs > -119.5f;
    cell.hasPartner = cell.hasResult && cell.partnerLufs > -119.5f;
    cell.complete = cell.hasSelf && cell.hasPartner;
    cell.isCurrent = section == shownSection;
    cell.locked = record.locked.load();
    cell.bypassed = record.bypass.load();
    cell.linkGroup = record.linkGroup.load();
    cell.gainDb = record.gainDb.load();
    cell.offsetDb = processorRef.getRawOffsetDb (index);

    const auto learnedSeconds = record.seconds.load();
    const auto analysed = record.analysisSeconds.load();

    // A section that is learning shows the live seconds from the link slot. Otherwise it shows the
    // analysed span when it is the current section with a result over 0.05 s, or else its learned
    // seconds. A section without a result keeps displaySeconds as constructed.
    if (cell.learning)
    {
        cell.seconds = liveSeconds;
        cell.displaySeconds = liveSeconds;
    }
    else
    {
        cell.seconds = learnedSeconds;

        if (cell.isCurrent && cell.hasResult && analysed > 0.05f)
            cell.displaySeconds = analysed;
        else if (cell.hasResult)
            cell.displaySeconds = learnedSeconds;
    }

    return cell;
}

// Returns whether a section is learning and sets shownSection. The readout cache is rewritten on
// every successful read, but changedThisTick is set only when the sequence number moved.
bool TarrowinEditor::updateOffsetBinding()
{
    auto read = false;

    for (int attempt = 0; attempt < maxReadAttempts && ! read; ++attempt)
    {
        TarrowinProcessor::GainReadout readout;
        uint64_t sequence = 0;

        if (! processorRef.tryReadGainReadout (readout, sequence))
            continue;

        read = true;
        auto& cache = publishedOffsetCache;
        const auto previous = cache.sequence;
        cache.section = readout.section;
        cache.offsetDb = readout.offsetDb;
        cache.totalDb = readout.totalDb;
        cache.gainDb = readout.gainDb;
        cache.sequence = sequence;
        cache.changedThisTick = sequence != previous;

        if (cache.changedThisTick)
        {
            // The offset is snapped, taken to the 0..1 range with a clamp, brought back and
            // snapped again. The result is a value the parameter can actually hold: a readout
            // above the range end clamps to 1 and comes back as the range end.
            const auto index = juce::jlimit (0, 15, readout.section);
            cache.legalOffsetDb = readout.offsetDb;

            if (auto* parameter = processorRef.getValueTreeState().getParameter (TarrowinProcessor::makeOffsetParamId (index)))
            {
                const auto& range = parameter->getNormalisableRange();
                const auto snapped = range.snapToLegalValue (readout.offsetDb);
                const auto normalised = juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (snapped));
                cache.legalOffsetDb = range.snapToLegalValue (range.convertFrom0to1 (normalised));
            }
        }
    }

    // Without a read this tick, consumers must not act on the previous tick's change flag.
    if (! read)
        publishedOffsetCache.changedThisTick = false;

    const auto learning = processorRef.getLearningSection();
    const auto learningShown = learning >= 0;

    // Priority: a learning section wins. Otherwise the open Tone Match panel follows the
    // processor's current section while no section automation runs. Otherwise the readout's
    // section is used, or trackedSection when nothing was read.
    if (learningShown)
        shownSection = learning;
    else
    {
        shownSection = read ? publishedOffsetCache.section : processorRef.trackedSection.load();

        if (tonePanel != nullptr && tonePanel->isVisible() && ! processorRef.sectionAutomationActive.load())
            shownSection = processorRef.getCurrentSection();
    }

    if (shownSection != boundSection)
    {
        // A drag or an open editor on the previous section's offset must not land on this one.
        if (offsetSlider.dragging && offsetSlider.pressEvent.has_value())
            offsetSlider.mouseUp (*offsetSlider.pressEvent);

        offsetGainValue.hideEditor (true);
        // -1 marks that no section's offset is being typed.
        offsetEditSection = -1;
    }

    return learningShown;
}
