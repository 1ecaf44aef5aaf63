/*
 * Prepares the per-section learn meters and moves partner measuring sets from the message thread
 * to the audio thread without a lock. post builds a set and reuses the record of any slot already
 * known, matched by slot pointer, then swaps it into `pending`. acquire, on the audio thread,
 * takes `pending`, seeds each newly taken record from its slot's learn counters and pushes the old
 * set onto the lock-free `retired` list. The message thread frees retired sets on its next post or
 * on destruction. Records are shared_ptrs, so a record carried into the new set outlives the
 * deletion of the set that held it before.
 */
#include "plugin/PartnerMeasures.h"

#include <algorithm>

namespace learnmeters
{
void prepare (LearnMeters& meters, LearnCustomMeters& customMeters, int recordingSection, double sampleRate,
              const trw::CustomWeightingBands& bands, int64_t generation)
{
    for (auto& meter : meters)
    {
        // Learn meters integrate and record; nobody reads their sliding window.
        meter.windowEnabled = false;
        meter.boundedRecording = true;
        meter.prepare (sampleRate, 0.4);
        meter.subBlocksEnabled = true;
    }

    for (auto& meter : customMeters)
    {
        meter.prepare (sampleRate, bands, generation);
        meter.recordFrames = true;
    }

    // The index is clamped to 0..15, so a recording section of -1 gives the reserve to meter 0.
    const auto holder = (size_t) juce::jlimit (0, 15, recordingSection);
    meters[holder].reserveRecording (recordingBlocks);
    customMeters[holder].reserveRecording();
}

void moveRecording (LearnMeters& meters, LearnCustomMeters& customMeters, int32_t& recordingSection, int section) noexcept
{
    // Nothing moves when the section already holds the reserve or is out of range;
    // `recordingSection` itself must already be a valid index.
    if (section == recordingSection || section < 0 || section >= (int) meters.size())
        return;

    trw::LoudnessMeter::swapRecordings (meters[(size_t) recordingSection], meters[(size_t) section]);
    trw::CustomRmsMeter::swapRecordings (customMeters[(size_t) recordingSection], customMeters[(size_t) section]);
    // The holder is updated so that the next move swaps from this section.
    recordingSection = section;
}
} // namespace learnmeters

void PartnerMeasure::prepare (double sampleRate, const trw::CustomWeightingBands& bands, int64_t generation)
{
    learnmeters::prepare (meters, customMeters, recordingSection, sampleRate, bands, generation);
}

//==============================================================================
PartnerMeasureHandover::PartnerMeasureHandover() : audioSet (new PartnerMeasureSet()) {}

// Frees a set that was posted but never taken, the audio thread's current set and every retired
// set; each record goes when its last shared_ptr does.
PartnerMeasureHandover::~PartnerMeasureHandover()
{
    delete pending.exchange (nullptr);
    delete audioSet;
    freeRetired();
}

void PartnerMeasureHandover::post (const LinkSlotList& slots, double sampleRate, const trw::CustomWeightingBands& bands,
                                   int64_t generation)
{
    // Sets the audio thread has retired since the last call are freed first, on this thread.
    freeRetired();

    auto set = std::make_unique<PartnerMeasureSet>();
    set->slots = slots;

    for (const auto& slot : slots)
    {
        // Null slots get no record but stay in `slots`, so `records` can be shorter than `slots`.
        if (slot == nullptr)
            continue;

        // Only the previous post's records are searched, by slot pointer; a record found there is
        // shared with the new set, not rebuilt.
        const auto known = std::find_if (postedRecords.begin(), postedRecords.end(),
                                         [&slot] (const std::shared_ptr<PartnerMeasure>& record) { return record->slot == slot; });
        if (known != postedRecords.end())
        {
            set->records.push_back (*known);
            continue;
        }

        auto record = std::make_shared<PartnerMeasure>();
        record->slot = slot;
        record->prepare (sampleRate, bands, generation);
        set->records.push_back (std::move (record));
    }

    // This becomes the newest set, the one that publishBands and the next post work from.
    postedRecords = set->records;

    // A set the audio thread never took up is freed here; the records it shares with the new
    // one live on in it.
    delete pending.exchange (set.release(), std::memory_order_acq_rel);
}

void PartnerMeasureHandover::publishBands (const trw::CustomWeightingBands& bands, int64_t generation)
{
    // Only the newest set's records are reached; a record still in use by the audio thread but
    // dropped from the newest set keeps its old bands.
    for (auto& record : postedRecords)
        for (auto& meter : record->customMeters)
            meter.publishBands (bands, generation);
}

void PartnerMeasureHandover::prepare (double sampleRate, const trw::CustomWeightingBands& bands, int64_t generation)
{
    // Records in both the audio set and the newest set are shared, so the second loop skips them
    // and each record is prepared once.
    for (auto& record : audioSet->records)
        record->prepare (sampleRate, bands, generation);

    for (auto& record : postedRecords)
        if (std::find (audioSet->records.begin(), audioSet->records.end(), record) == audioSet->records.end())
            record->prepare (sampleRate, bands, generation);
}

const PartnerMeasureSet& PartnerMeasureHandover::acquire() noexcept
{
    // The exchange empties `pending`, so each posted set is taken up only once.
    auto* incoming = pending.exchange (nullptr, std::memory_order_acq_rel);
    if (incoming == nullptr)
        return *audioSet;

    for (auto& record : incoming->records)
    {
        // Carried-over records keep their counters and active section; only records taken up for
        // the first time start from the slot's current counts, so earlier learn starts and stops
        // are not acted on.
        if (record->adopted)
            continue;

        record->startSeen = record->slot->learnStartCounter.load();
        record->stopSeen = record->slot->learnStopCounter.load();
        record->activeSection = -1;
        record->adopted = true;
    }

    // The old set goes back to the message thread: one writer pushes, the reader takes all.
    auto* old = audioSet;
    audioSet = incoming;
    old->nextRetired = retired.load (std::memory_order_relaxed);
    // On failure, compare_exchange_weak reloads the current head into `old->nextRetired`, so each
    // retry links the old set in front of whatever the message thread left.
    while (! retired.compare_exchange_weak (old->nextRetired, old, std::memory_order_release, std::memory_order_relaxed))
    {
    }

    return *audioSet;
}

void PartnerMeasureHandover::freeRetired() noexcept
{
    // The exchange takes the whole list at once; sets retired after this call wait for the next
    // one.
    for (auto* set = retired.exchange (nullptr, std::memory_order_acquire); set != nullptr;)
    {
        auto* next = set->nextRetired;
        delete set;
        set = next;
    }
}
