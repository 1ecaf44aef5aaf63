/*
 * Measures one signal for the level display. Each block first updates a 100 ms presence detector
 * from the raw samples. When the caller asks, a change in presence restarts both meters. The block
 * then goes to the K-weighted and custom meters, and their 6, 3 and 1 s levels are read into a
 * KeepMeterReading. process must follow a prepare, which ends in reset.
 */
#include "engines/LoudnessAnalyser.h"

#include <algorithm>
#include <cmath>

namespace trw
{
namespace
{
    // Presence thresholds on the 100 ms mean square: -60 dB to stay present, -57 dB to become
    // present, so a level hovering at one threshold does not flicker.
    constexpr double stayPresentEnergy = 1.0e-6;
    constexpr double becomePresentEnergy = 1.995262315e-6;

    float levelDb (const AnalysisFrame& frame) noexcept
    {
        // Mean energy per sample of the frame, in dB; an empty frame (count 0) gives the -120
        // floor instead of dividing by zero.
        return frame.count > 0 ? loudness::energyToDb (frame.sum / (double) frame.count) : -120.0f;
    }
} // namespace

void LoudnessAnalyser::prepare (double newSampleRate, const CustomWeightingBands& bands, int64_t generation)
{
    sampleRate = newSampleRate;
    // The ring holds one mean square per sample for 100 ms, 4800 entries at 48 kHz; a rate under 5
    // Hz or a NaN rate gives a one-entry ring, and the size is capped at 1e7.
    const double ringLength = std::round (0.1 * newSampleRate);
    presenceRing.assign ((size_t) (ringLength >= 1.0 ? std::min (ringLength, 1.0e7) : 1.0), 0.0);

    // Recording stays off, so the meter keeps no per-block lists; the sub-block ring must stay on
    // because every level below comes from recentEnergy.
    meter.recordSubBlocks = false;
    meter.recordBlocks = false;
    meter.prepare (newSampleRate, 3.0);
    meter.subBlocksEnabled = 1;

    customMeter.prepare (newSampleRate, bands, generation);
    customMeter.recordFrames = false;

    reset();
}

void LoudnessAnalyser::reset()
{
    meter.reset();
    meter.resetHistogram();
    customMeter.reset();
    std::fill (presenceRing.begin(), presenceRing.end(), 0.0);
    ++resetCount;
    presencePos = 0;
    presenceSum = 0.0;
    signalSamples = 0;
    present = false;
}

bool LoudnessAnalyser::publishBands (const CustomWeightingBands& bands, int64_t generation)
{
    return customMeter.publishBands (bands, generation);
}

KeepMeterReading LoudnessAnalyser::process (const juce::AudioBuffer<float>& block, bool resetOnPresenceChange)
{
    KeepMeterReading reading;
    // Empty only before the first prepare; the reading then keeps its -120 defaults.
    if (presenceRing.empty())
        return reading;

    const int numChannels = block.getNumChannels();
    const int numSamples = std::max (0, block.getNumSamples());
    const double channelShare = 1.0 / (double) std::max (numChannels, 1);
    const auto ringSize = (uint64_t) presenceRing.size();

    for (int i = 0; i < numSamples; ++i)
    {
        double square = 0.0;
        for (int c = 0; c < numChannels; ++c)
        {
            const double x = (double) block.getReadPointer (c)[i];
            if (std::isfinite (x))
                square += x * x;
        }
        // Each sample's squares are averaged over the channels, so stereo 0.5 and 0.5 gives 0.25;
        // a non-finite sample adds nothing.
        square *= channelShare;

        auto& entry = presenceRing[(size_t) presencePos];
        // The running sum drops the square leaving the ring and adds the new one, so the 100 ms
        // mean costs one step per sample.
        presenceSum += square - entry;
        entry = square;
        presencePos = (presencePos + 1) % ringSize;
    }

    // Divides by the full ring size, so right after reset the missing part counts as silence; the
    // clamp keeps a rounding residue below zero from giving a negative mean.
    const double mean = std::max (presenceSum / (double) ringSize, 0.0);
    const bool nowPresent = present ? mean > stayPresentEnergy : mean > becomePresentEnergy;

    // Presence is decided before the meters see the block, so the block that starts or ends the
    // signal opens the new measurement; the presence ring itself keeps its history.
    if (resetOnPresenceChange && nowPresent != present)
    {
        meter.reset();
        meter.resetHistogram();
        customMeter.reset();
        signalSamples = 0;
        ++resetCount;
    }

    present = nowPresent;
    meter.process (block);
    customMeter.process (block);

    // Counts samples only while the signal is present; any absent block sets it back to 0.
    signalSamples = present ? signalSamples + numSamples : 0;

    reading.kWeighted6 = levelDb (meter.recentEnergy (6.0));
    reading.kWeighted3 = levelDb (meter.recentEnergy (3.0));
    reading.kWeighted1 = levelDb (meter.recentEnergy (1.0));
    reading.custom6 = customMeter.rmsDb (6.0);
    reading.custom3 = customMeter.rmsDb (3.0);
    reading.custom1 = customMeter.rmsDb (1.0);
    reading.signalSeconds = sampleRate > 0.0 ? (double) signalSamples / sampleRate : 0.0;
    reading.sampleRate = sampleRate;
    reading.resetCount = resetCount;
    reading.bandGeneration = customMeter.activeGeneration.load (std::memory_order_relaxed);
    reading.numSamples = numSamples;
    reading.present = present;
    reading.isPlaying = true;
    reading.hasPosition = false;
    return reading;
}

float selectLevel (const std::array<float, 6>& levels, int measurementMode, int speed) noexcept
{
    // An out-of-range speed is held in range, so 5 reads the 1 s level.
    const auto i = (size_t) std::clamp (speed, 0, 2);

    if (measurementMode == 2)
        return levels[3 + i];

    // Turns the K-weighted dB into LUFS with the same -0.691 offset energyToLufs adds over
    // energyToDb; mode 1 and any unknown mode return the raw level.
    if (measurementMode == 0)
        return levels[i] - 0.691f;

    return levels[i];
}

void clampMatchGainDb (double& out, float gainDb) noexcept
{
    // 30 dB gives 24, -30 gives -24, and NaN or infinity gives 0.
    out = std::isfinite (gainDb) ? (double) std::clamp (gainDb, -24.0f, 24.0f) : 0.0;
}
} // namespace trw
