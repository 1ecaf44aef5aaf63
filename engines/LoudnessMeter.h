#pragma once

#include "engines/AnalysisFrame.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace trw
{
// BS.1770 loudness meter. The block road already calls it in its final places; the metering
// itself is still to come, so every reading is the "no value" -120 and the audio is only read.
class LoudnessMeter
{
public:
    // [audio thread or owner's lock] Sizes the meter for a rate; windowSeconds sets the sliding
    // window (3 s gives short-term, 0.4 s momentary loudness).
    void prepare (double newSampleRate, double windowSeconds);

    // [audio thread] Reads the block; never changes it.
    void process (const juce::AudioBuffer<float>& block);

    void reset();
    void resetIntegration();
    void resetHistogram();
    void fullReset();

    float windowLufs() const;
    float momentaryLufs() const;
    float integratedLufs();
    float histogramIntegratedLufs();

    // Energy of the newest `seconds` of signal (needs subBlocksEnabled).
    AnalysisFrame recentEnergy (double seconds) const;

    std::shared_ptr<std::vector<AnalysisFrame>> recordedSubBlocksSnapshot() const;

    bool subBlocksEnabled = false;
    bool recordSubBlocks = true;
    bool recordBlocks = true;
    int64_t samplesSinceReset = 0;

private:
    double sampleRate = 44100.0;
    int windowSamples = 0;
};

namespace loudness
{
    // 10·log10(e) − 0.691; -120 for an energy at or below 1e-12.
    float energyToLufs (double energy);
    // 10·log10(e); -120 for an energy at or below 1e-12.
    float energyToDb (double energy);
} // namespace loudness
} // namespace trw
