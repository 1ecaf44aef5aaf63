// Section records and the operations the editor calls on them (message thread).

#include "plugin/TarrowinProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
bool validSection (int section)
{
    return section >= 0 && section < TarrowinProcessor::numSectionSlots;
}

bool entryHasContent (const LinkSlot::SectionEntry& entry)
{
    return entry.learning.load() || entry.ready.load() || std::abs (entry.lufs.load() + 120.0f) > 1.0e-4f
        || std::abs (entry.seconds.load()) > 1.0e-4f || LinkSlot::loadSharedSnapshot (entry.lufsHistory) != nullptr
        || LinkSlot::loadSharedSnapshot (entry.customFrameHistory) != nullptr;
}
} // namespace

void TarrowinProcessor::renewSectionRevision (int section)
{
    sectionDataRevision[(size_t) juce::jlimit (0, 15, section)].store (dataRevisionCounter.fetch_add (1) + 1);
}

//==============================================================================
void TarrowinProcessor::toggleLearn()
{
    if (isLoudnessKeepMode())
    {
        pushUndoSnapshot();
        keepHold.store (! keepHold.load());
        return;
    }

    auto section = getLearningSection();
    if (section < 0)
        section = getCurrentSection();

    auto& record = sections[(size_t) section];
    auto& entry = linkSlot->selfEntries[(size_t) section];

    if (record.locked.load())
    {
        learnPending.store (! learnPending.load());
        return;
    }

    if (entry.learning.load() || learnPending.load() || waitingForPlay.load())
    {
        pushUndoSnapshot();
        learnPending.store (false);
        waitingForPlay.store (false);
        waitingSection.store (-1);
        entry.learning.store (false);
        entry.seconds.store (0.0f);
        linkSlot->learnStopCounter.fetch_add (1);
        return;
    }

    if (linkMeasurementToTransport.load() && transportSeen.load() && ! transportPlaying.load())
    {
        pushUndoSnapshot();
        // The armed pass belongs to the record as a running one does: undo of this step, an
        // A/B switch or a loaded state puts another record in place and disarms it.
        beginLearnPass (section);
        waitingSection.store (section);
        waitingForPlay.store (true);
        return;
    }

    pushUndoSnapshot();
    record.frozen.store (false);
    record.selfLufs.store (-120.0f);
    record.partnerLufs.store (-120.0f);
    record.gainDb.store (0.0f);
    record.seconds.store (0.0f);
    clearSectionHistory (section, false);
    startLearningSection (section);
}

void TarrowinProcessor::startLearningSection (int section)
{
    if (isLoudnessKeepMode() || ! validSection (section))
        return;

    auto& slot = *linkSlot;

    // One pass at a time per instance.
    for (int i = 0; i < numSectionSlots; ++i)
        if (i != section && slot.selfEntries[(size_t) i].learning.load())
        {
            slot.selfEntries[(size_t) i].learning.store (false);
            slot.selfEntries[(size_t) i].seconds.store (0.0f);
        }

    auto& self = slot.selfEntries[(size_t) section];
    emptyLearnEntry (self);
    beginLearnPass (section);
    self.learning.store (true);

    auto& partner = slot.partnerEntries[(size_t) section];
    emptyLearnEntry (partner);
    partner.learning.store (false);

    slot.learningSection.store (section);
    slot.learnStartCounter.fetch_add (1);
}

void TarrowinProcessor::beginLearnPass (int section)
{
    const auto pass = learnPassCounter.fetch_add (1) + 1;
    sections[(size_t) section].learnPass.store (pass);
    openLearnPass[(size_t) section].store (pass);
}

void TarrowinProcessor::retireLearnPasses()
{
    // A number no record carries, so no pass open now commits anywhere.
    const auto retired = learnPassCounter.fetch_add (1) + 1;
    for (auto& pass : openLearnPass)
        pass.store (retired);
    instOpenPass.store (retired);
}

void TarrowinProcessor::endPassOf (int section)
{
    auto& slot = *linkSlot;
    auto& self = slot.selfEntries[(size_t) section];
    auto& partner = slot.partnerEntries[(size_t) section];

    // Whatever of the pass is still on its way, a half the INST hands in late above all, finds
    // the record no longer its own and commits nowhere, even once the record is unlocked.
    openLearnPass[(size_t) section].store (learnPassCounter.fetch_add (1) + 1);

    // A pass armed for Play starts nowhere; a start Play already asked for finds no section.
    if (waitingSection.load() == section)
    {
        waitingForPlay.store (false);
        waitingSection.store (-1);
    }

    // A running pass is cancelled, so the INST discards its side too; a finished one that waits
    // for its commit is emptied on both sides, so neither half pairs up with anything later.
    const bool running = self.learning.exchange (false);
    if (running)
    {
        self.seconds.store (0.0f);
        cancelPass (slot);
    }

    if (self.ready.load() || partner.ready.load())
    {
        emptyLearnEntry (self);
        emptyLearnEntry (partner);

        // A cancel also tells the window that no result is coming, so the row leaves "Learning"
        // at once. With no pass running, the audio threads find nothing to discard but a half
        // of this one not yet handed in; a running pass of another section must go on.
        const bool anyRunning = std::any_of (slot.selfEntries.begin(), slot.selfEntries.end(),
                                             [] (const LinkSlot::SectionEntry& entry) { return entry.learning.load(); });
        if (! running && ! anyRunning)
            cancelPass (slot);
    }
}

void TarrowinProcessor::resetSection (int section)
{
    if (isLoudnessKeepMode() || ! validSection (section) || sections[(size_t) section].locked.load())
        return;

    auto& slot = *linkSlot;
    auto& record = sections[(size_t) section];

    // A normal stop would let the next block commit the half-measured pass into the section
    // being emptied; a cancel makes both sides discard it.
    if (slot.selfEntries[(size_t) section].learning.load())
        cancelPass (slot);

    learnPending.store (false);

    record.frozen.store (false);
    record.selfLufs.store (-120.0f);
    record.partnerLufs.store (-120.0f);
    record.gainDb.store (0.0f);
    record.seconds.store (0.0f);
    record.linkGroup.store (0);

    clearToneSection (section);
    clearSectionHistory (section, true);

    offsetWriteGuard.store (true);
    if (auto* parameter = parameters.getParameter (makeOffsetParamId (section)))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (0.0f));
    frozenOffset[(size_t) section].store (0.0f);
    offsetWriteGuard.store (false);

    emptyLearnEntry (slot.selfEntries[(size_t) section]);
    emptyLearnEntry (slot.partnerEntries[(size_t) section]);
}

void TarrowinProcessor::resetSectionWithUndo (int section)
{
    if (isLoudnessKeepMode() || ! validSection (section) || sections[(size_t) section].locked.load())
        return;

    pushUndoSnapshot();
    resetSection (section);
}

void TarrowinProcessor::resetAllSections()
{
    const auto count = juce::jlimit (0, numSectionSlots, (int) numSections.load());

    bool anyContent = false;
    for (int i = 0; i < count && ! anyContent; ++i)
        anyContent = sectionHasContent (i);

    if (! anyContent)
        return;

    pushUndoSnapshot();
    for (int i = 0; i < count; ++i)
        resetSection (i);
}

bool TarrowinProcessor::sectionHasContent (int section)
{
    if (isLoudnessKeepMode() || ! validSection (section))
        return false;

    const auto& record = sections[(size_t) section];
    if (record.locked.load())
        return false;

    const auto differs = [] (float value, float from) { return std::abs (value - from) > 1.0e-4f; };

    if (record.frozen.load() || differs (record.selfLufs.load(), -120.0f) || differs (record.partnerLufs.load(), -120.0f)
        || differs (record.gainDb.load(), 0.0f) || differs (record.seconds.load(), 0.0f) || record.linkGroup.load() != 0
        || differs (getRawOffsetDb (section), 0.0f) || entryHasContent (linkSlot->selfEntries[(size_t) section])
        || entryHasContent (linkSlot->partnerEntries[(size_t) section]))
        return true;

    const std::lock_guard<std::mutex> lock (sectionMutex);
    return differs (record.analysisSeconds.load(), 0.0f) || differs (record.trimStart.load(), 0.0f)
        || differs (record.trimEnd.load(), 1.0f) || ! record.excludedRanges.empty() || ! record.selfHistory.empty()
        || ! record.partnerHistory.empty() || record.toneHistory != nullptr || record.toneNeedsRemeasure.load();
}

void TarrowinProcessor::setSectionLocked (int section, bool shouldBeLocked)
{
    if (! validSection (section) || sections[(size_t) section].locked.load() == shouldBeLocked)
        return;

    pushUndoSnapshot();
    sections[(size_t) section].locked.store (shouldBeLocked);

    // A locked section takes no result: its pass ends now rather than at a STOP that could
    // only keep it waiting.
    if (shouldBeLocked)
        endPassOf (section);
}

void TarrowinProcessor::setSectionBypass (int section, bool shouldBeBypassed)
{
    if (! validSection (section) || sections[(size_t) section].bypass.load() == shouldBeBypassed)
        return;

    pushUndoSnapshot();
    sections[(size_t) section].bypass.store (shouldBeBypassed);
}

void TarrowinProcessor::setSectionLinkGroup (int section, int group)
{
    group = juce::jlimit (0, 3, group);
    if (! validSection (section) || sections[(size_t) section].linkGroup.load() == group)
        return;

    pushUndoSnapshot();
    sections[(size_t) section].linkGroup.store (group);
}

void TarrowinProcessor::setLockedForAllSections (bool shouldBeLocked)
{
    const auto count = juce::jlimit (0, numSectionSlots, (int) numSections.load());

    bool anyDiffers = false;
    for (int i = 0; i < count; ++i)
        anyDiffers = anyDiffers || sections[(size_t) i].locked.load() != shouldBeLocked;

    if (! anyDiffers)
        return;

    pushUndoSnapshot();
    for (int i = 0; i < count; ++i)
    {
        sections[(size_t) i].locked.store (shouldBeLocked);
        if (shouldBeLocked)
            endPassOf (i);
    }
}

void TarrowinProcessor::setBypassForAllSections (bool shouldBeBypassed)
{
    const auto count = juce::jlimit (0, numSectionSlots, (int) numSections.load());

    bool anyDiffers = false;
    for (int i = 0; i < count; ++i)
        anyDiffers = anyDiffers || (! sections[(size_t) i].locked.load() && sections[(size_t) i].bypass.load() != shouldBeBypassed);

    if (! anyDiffers)
        return;

    pushUndoSnapshot();
    for (int i = 0; i < count; ++i)
        if (! sections[(size_t) i].locked.load())
            sections[(size_t) i].bypass.store (shouldBeBypassed);
}

void TarrowinProcessor::setLinkGroupForAllSections (int group)
{
    group = juce::jlimit (0, 3, group);
    const auto count = juce::jlimit (0, numSectionSlots, (int) numSections.load());

    bool anyDiffers = false;
    for (int i = 0; i < count; ++i)
        anyDiffers = anyDiffers || (! sections[(size_t) i].locked.load() && sections[(size_t) i].linkGroup.load() != group);

    if (! anyDiffers)
        return;

    pushUndoSnapshot();
    for (int i = 0; i < count; ++i)
        if (! sections[(size_t) i].locked.load())
            sections[(size_t) i].linkGroup.store (group);
}

void TarrowinProcessor::setLinkOffsets (bool shouldLink)
{
    if (linkOffsets.load() == shouldLink)
        return;

    pushUndoSnapshot();
    linkOffsets.store (shouldLink);
}

//==============================================================================
void TarrowinProcessor::requestLinkedMeterReset()
{
    linkSlot->meterResetCounter.fetch_add (1);

    const std::lock_guard<std::mutex> lock (linkMutex);
    for (const auto* list : { &partnerSlots, &vocalPeerSlots })
        for (const auto& slot : *list)
            if (slot != nullptr)
                slot->meterResetCounter.fetch_add (1);
}

void TarrowinProcessor::requestPeerMeterReset (int index)
{
    const std::lock_guard<std::mutex> lock (linkMutex);
    if (index >= 0 && index < (int) vocalPeerSlots.size() && vocalPeerSlots[(size_t) index] != nullptr)
        vocalPeerSlots[(size_t) index]->meterResetCounter.fetch_add (1);
}

void TarrowinProcessor::requestInstMeterReset()
{
    const std::lock_guard<std::mutex> lock (linkMutex);
    for (const auto& slot : partnerSlots)
        if (slot != nullptr && slot->role.load() == roleInst)
        {
            slot->meterResetCounter.fetch_add (1);
            return;
        }
}

void TarrowinProcessor::resetOwnMeters()
{
    linkSlot->meterResetCounter.fetch_add (1);
    for (auto* peak : { &vocalPeakDb[0], &vocalPeakDb[1], &instPeakDb[0], &instPeakDb[1] })
        peak->store (-120.0f);
}

juce::String TarrowinProcessor::getOffsetTargetName() const
{
    const std::lock_guard<std::mutex> lock (linkMutex);
    return offsetTargetName;
}

void TarrowinProcessor::setOffsetTargetName (const juce::String& name)
{
    // Trimmed again after the cut, so the name reads back as it was stored.
    const auto kept = name.trim().substring (0, 24).trimEnd();
    const std::lock_guard<std::mutex> lock (linkMutex);
    offsetTargetName = kept;
}

void TarrowinProcessor::setDynamicsTolerance (float toleranceDb)
{
    if (! std::isfinite (toleranceDb) || toleranceDb < 0.0f)
    {
        dynamicsTolerance.store (3.0f);
        return;
    }

    // Tenths, halves away from zero.
    dynamicsTolerance.store ((float) (std::round ((double) toleranceDb * 10.0) / 10.0));
}
