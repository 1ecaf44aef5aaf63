/*
 * Publishes the owner's Loudness Keep reading and audio timing through field-wise atomics guarded
 * by a sequence counter, fills the mono spectrum ring, and swaps the instance name as an immutable
 * snapshot. Each writer raises its counter to an odd value, stores the fields relaxed, then raises
 * it to even again. A reader copies only between two equal even loads of that counter and retries
 * a bounded number of times, so neither side ever blocks. The ring has no counter of its own
 * beyond its running sample count, published after the samples.
 */
#include "plugin/LinkSlot.h"

LinkSlot::LinkSlot()
{
    // The header gives the peak array no initialiser, so both channels start at the same -120 dB
    // floor that the other level fields use.
    for (auto& peak : peakDb)
        peak.store (-120.0f);
}

void LinkSlot::writeKeepReading (const trw::KeepMeterReading& reading) noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;
    auto& block = keepReading;

    // The first raise makes the count odd, which tells readers a record is being written; the
    // release fence keeps the field stores below from moving ahead of it.
    keepSequence.fetch_add (1, std::memory_order_acq_rel);
    std::atomic_thread_fence (std::memory_order_release);

    block.resetCount.store (reading.resetCount, relaxed);
    block.bandGeneration.store (reading.bandGeneration, relaxed);
    // This order fixes the index mapping that readKeepReading undoes: 0 to 2 are the K-weighted 6,
    // 3 and 1 s levels, and 3 to 5 are the custom 6, 3 and 1 s levels.
    const float levels[6] = { reading.kWeighted6, reading.kWeighted3, reading.kWeighted1,
                              reading.custom6,    reading.custom3,    reading.custom1 };
    for (size_t i = 0; i < 6; ++i)
        block.levels[i].store (levels[i], relaxed);
    block.signalSeconds.store (reading.signalSeconds, relaxed);
    block.sampleRate.store (reading.sampleRate, relaxed);
    block.hostTimeSeconds.store (reading.hostTimeSeconds, relaxed);
    block.nextSamplePosition.store (reading.nextSamplePosition, relaxed);
    block.numSamples.store (reading.numSamples, relaxed);
    block.present.store (reading.present, relaxed);
    block.isPlaying.store (reading.isPlaying, relaxed);
    block.hasPosition.store (reading.hasPosition, relaxed);

    // The second raise makes the count even again, for example 4, then 5 during the stores, then
    // 6. Release ordering lets a reader that acquires 6 see every field stored before it.
    keepSequence.fetch_add (1, std::memory_order_release);
}

bool LinkSlot::readKeepReading (trw::KeepMeterReading& reading) const noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;
    const auto& block = keepReading;

    // There are at most eight tries. On failure the caller's reading is left untouched and false
    // is returned.
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        const auto before = keepSequence.load (std::memory_order_acquire);
        // An odd count means a write is under way, so nothing is copied on this try.
        if ((before & 1) != 0)
            continue;

        trw::KeepMeterReading copy;
        copy.resetCount = block.resetCount.load (relaxed);
        copy.bandGeneration = block.bandGeneration.load (relaxed);
        copy.kWeighted6 = block.levels[0].load (relaxed);
        copy.kWeighted3 = block.levels[1].load (relaxed);
        copy.kWeighted1 = block.levels[2].load (relaxed);
        copy.custom6 = block.levels[3].load (relaxed);
        copy.custom3 = block.levels[4].load (relaxed);
        copy.custom1 = block.levels[5].load (relaxed);
        copy.signalSeconds = block.signalSeconds.load (relaxed);
        copy.sampleRate = block.sampleRate.load (relaxed);
        copy.hostTimeSeconds = block.hostTimeSeconds.load (relaxed);
        copy.nextSamplePosition = block.nextSamplePosition.load (relaxed);
        copy.numSamples = block.numSamples.load (relaxed);
        copy.present = block.present.load (relaxed);
        copy.isPlaying = block.isPlaying.load (relaxed);
        copy.hasPosition = block.hasPosition.load (relaxed);

        // The acquire fence keeps the field loads ahead of the re-check. An unchanged count proves
        // no write began during the copy; with before at 6, a count of 7 or 8 means a retry.
        std::atomic_thread_fence (std::memory_order_acquire);
        if (keepSequence.load (relaxed) == before)
        {
            reading = copy;
            return true;
        }
    }

    return false;
}

void LinkSlot::writeAudioTime (double sampleRate, double seconds, int numSamples) noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;

    // This uses the same two-raise protocol as writeKeepReading, with a separate counter so that
    // the two records never hold each other up.
    audioTimeSequence.fetch_add (1, std::memory_order_acq_rel);
    std::atomic_thread_fence (std::memory_order_release);

    audioSampleRate.store (sampleRate, relaxed);
    audioBlockSeconds.store (seconds, relaxed);
    audioNumSamples.store (numSamples, relaxed);

    audioTimeSequence.fetch_add (1, std::memory_order_release);
}

bool LinkSlot::readAudioTime (AudioTime& out) const noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;

    // The writer holds the record for a few stores only; a reader that keeps meeting it is
    // better served by the next repaint than by spinning.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const auto before = audioTimeSequence.load (std::memory_order_acquire);
        if ((before & 1) != 0)
            continue;

        AudioTime copy;
        copy.sampleRate = audioSampleRate.load (relaxed);
        copy.blockSeconds = audioBlockSeconds.load (relaxed);
        copy.numSamples = audioNumSamples.load (relaxed);

        std::atomic_thread_fence (std::memory_order_acquire);
        if (audioTimeSequence.load (relaxed) == before)
        {
            out = copy;
            return true;
        }
    }

    return false;
}

void LinkSlot::writeRing (const float* left, const float* right, int numSamples) noexcept
{
    // The one writer reads its own count relaxed.
    const auto head = ringCount.load (std::memory_order_relaxed);
    for (int k = 0; k < numSamples; ++k)
        ring[(size_t) ((head + k) & ringMask)] = (left[k] + right[k]) * 0.5f;

    // Stored with release after the samples, so an acquiring reader that sees the new count also
    // sees the samples it covers.
    ringCount.store (head + numSamples, std::memory_order_release);
}

std::shared_ptr<const std::string> LinkSlot::getInstanceName() const
{
    // With no name stored yet, an empty string is returned, so callers never receive a null
    // pointer.
    if (auto name = loadSharedSnapshot (instanceName))
        return name;

    return std::make_shared<const std::string>();
}

void LinkSlot::setInstanceName (std::string name)
{
    // Readers that already hold the previous string keep it alive through their own pointer; the
    // swap never mutates a string in place.
    storeSharedSnapshot (instanceName, std::shared_ptr<const std::string> (std::make_shared<const std::string> (std::move (name))));
}
