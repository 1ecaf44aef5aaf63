/*
 * Passes 1 ms K-weighted levels from one instance's audio thread to readers on other threads
 * through a fixed ring of atomic entries. FxBlockMeter::process filters up to two channels, adds
 * up squares and signal per block numbered from the host timeline, and calls writeBlock once a
 * block has been seen from its first sample to its last. readBlock accepts an entry only if its
 * index and epoch match both before and after the values are loaded. restart invalidates earlier
 * entries by bumping the epoch. prepare must run before process to set the block size and the
 * filters.
 */
#include "engines/FxTransferRing.h"

#include <algorithm>
#include <cmath>

namespace trw
{
// Every store is a sequentially consistent exchange: a reader that sees the new index after the
// values must also see those values, on every architecture the host may run on.
void FxTransferRing::writeBlock (int64_t index, float meanSquare, float meanSignal) noexcept
{
    // The slot is the index modulo 16384, so block 16384 overwrites block 0 (about 16 s at 1 ms
    // blocks).
    auto& entry = entries[(size_t) (index & indexMask)];
    // Marked empty first, so a reader that overlaps the value stores fails its second check.
    entry.blockIndex.exchange (fx::noBlock);
    entry.meanSquare.exchange (meanSquare);
    entry.meanSignal.exchange (meanSignal);
    // Stamped with the writer's current epoch, which restart moves on.
    entry.epoch.exchange (epoch.load());
    entry.blockIndex.exchange (index);
    // latestIndex changes only after the entry is complete.
    latestIndex.exchange (index);
}

void FxTransferRing::restart() noexcept
{
    // Nothing is cleared: entries stamped with the old epoch simply stop matching readBlock's
    // expected epoch.
    epoch.fetch_add (1);
    latestIndex.exchange (fx::noBlock);
}

bool FxTransferRing::readBlock (int64_t index, int64_t expectedEpoch, FxBlockValues& values) const noexcept
{
    const auto& entry = entries[(size_t) (index & indexMask)];
    // First check: the slot must hold this very block from this epoch.
    if (entry.blockIndex.load() != index || entry.epoch.load() != expectedEpoch)
        return false;

    const auto meanSquare = entry.meanSquare.load();
    const auto meanSignal = entry.meanSignal.load();

    // Second check: if the writer began replacing the entry in between, the index now reads
    // noBlock or a newer block, so the values just loaded are discarded.
    if (entry.blockIndex.load() != index || entry.epoch.load() != expectedEpoch)
        return false;

    values = { meanSquare, meanSignal };
    return true;
}

//==============================================================================
void FxBlockMeter::prepare (double sampleRate) noexcept
{
    // The block size is the sample rate divided by 1000, rounded, and never below 1. For example,
    // 48000 Hz gives 48 samples and 44100 Hz gives 44.
    blockSize = std::max (1, (int32_t) std::lround (sampleRate / 1000.0));

    for (auto& stage : shelves)
        stage = KWeightingStage::shelf (sampleRate);
    for (auto& stage : highPasses)
        stage = KWeightingStage::highPass (sampleRate);

    // Also sets currentIndex to noBlock, so the first processed sample always opens a fresh block.
    reset();
}

void FxBlockMeter::reset() noexcept
{
    for (auto& stage : shelves)
        stage.resetState();
    for (auto& stage : highPasses)
        stage.resetState();

    count = 0;
    sumSquares = 0.0;
    sumSignal = 0.0;
    currentIndex = fx::noBlock;
}

// The block is walked in runs that end at 1 ms boundaries, so the block number is worked out
// once per run rather than once per sample.
void FxBlockMeter::process (const juce::AudioBuffer<float>& block, int64_t startSample, FxTransferRing& ring) noexcept
{
    const auto numSamples = block.getNumSamples();
    // Channels beyond the second are ignored.
    const auto numChannels = std::min (2, block.getNumChannels());
    // The second channel's signal sum counts half; both channels' squares count in full.
    constexpr double channelWeights[2] = { 1.0, 0.5 };

    int position = 0;
    while (position < numSamples)
    {
        const auto sample = startSample + position;
        // Example: startSample -10 with blockSize 48 gives index -1, offset 38, and a run of at
        // most 10 samples up to the boundary at 0.
        const auto index = fx::floorDiv (sample, blockSize);
        // A new block number restarts the sums. A block that an earlier call left unfinished
        // carries on while the index stays the same.
        if (index != currentIndex)
        {
            sumSquares = 0.0;
            sumSignal = 0.0;
            count = 0;
            currentIndex = index;
        }

        const auto offset = (int32_t) (sample - index * blockSize);
        // The run ends at the block boundary or at the end of the buffer, whichever comes first.
        const auto run = std::min (numSamples - position, blockSize - offset);

        for (int channel = 0; channel < numChannels; ++channel)
        {
            const auto* data = block.getReadPointer (channel, position);
            auto& shelf = shelves[(size_t) channel];
            auto& highPass = highPasses[(size_t) channel];
            double squares = 0.0, signal = 0.0;

            // Both stages in registers for the run; with finite input they cannot blow up, so
            // their state is checked once per run rather than once per sample.
            double s1 = shelf.z1, s2 = shelf.z2, h1 = highPass.z1, h2 = highPass.z2;
            for (int i = 0; i < run; ++i)
            {
                // Non-finite input is treated as silence.
                const double x = std::isfinite (data[i]) ? (double) data[i] : 0.0;
                const double shelved = shelf.b0 * x + s1;
                s1 = shelf.b1 * x - shelf.a1 * shelved + s2;
                s2 = shelf.b2 * x - shelf.a2 * shelved;
                const double y = highPass.b0 * shelved + h1;
                h1 = highPass.b1 * shelved - highPass.a1 * y + h2;
                h2 = highPass.b2 * shelved - highPass.a2 * y;
                squares += y * y;
                signal += x;
            }

            // If the filters or the run's squares blew up, the run's squares are dropped and both
            // stages restart from silence; the signal sum is kept.
            if (! std::isfinite (s1 + s2 + h1 + h2 + squares))
            {
                s1 = s2 = h1 = h2 = 0.0;
                squares = 0.0;
            }

            shelf.z1 = s1;
            shelf.z2 = s2;
            highPass.z1 = h1;
            highPass.z2 = h2;
            sumSquares += squares;
            sumSignal += channelWeights[channel] * signal;
        }

        count += run;
        position += run;

        // Written only when the run reaches the block's end and the block was counted from its
        // start. A block joined partway through, such as the first one after prepare or a jump, is
        // never published.
        if (offset + run == blockSize && count == blockSize)
        {
            // Clamped before narrowing to float, so huge sums stay finite in the ring.
            const auto meanSquare = std::clamp (sumSquares / blockSize, 0.0, 1.0e12);
            const auto meanSignal = std::clamp (sumSignal / blockSize, -1.0e6, 1.0e6);
            ring.writeBlock (index, (float) meanSquare, (float) meanSignal);
        }
    }
}
} // namespace trw
