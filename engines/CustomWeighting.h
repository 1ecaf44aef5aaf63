#pragma once

#include "engines/AnalysisFrame.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

namespace trw
{
enum CustomWeightingBandType : int32_t
{
    highPass = 0,
    lowShelf = 1,
    bell = 2,
    highShelf = 3,
    lowPass = 4,
    flatTilt = 5
};

struct CustomWeightingBand
{
    bool enabled = false;
    int32_t type = bell;
    double frequencyHz = 1000.0;
    double gainDb = 0.0;
    double q = 0.7071067811865476;
    double slopeDbPerOct = 12.0;
};

struct CustomWeightingBands
{
    int32_t schemaVersion = 1;
    std::array<CustomWeightingBand, 6> bands {};

    bool operator== (const CustomWeightingBands& other) const;
    bool operator!= (const CustomWeightingBands& other) const { return ! (*this == other); }
};

namespace weighting
{
    // The curve that reproduces the two BS.1770 K-weighting stages (high-pass, then the
    // high shelf); every processor starts with it.
    CustomWeightingBands standardKBands();
    // The same bands, all switched off.
    CustomWeightingBands flatBands();
} // namespace weighting

// Custom Weighted RMS meter. Called in its final places by the block road; the filtering is
// still to come, so every reading is the "no value" -120.
class CustomRmsMeter
{
public:
    void prepare (double newSampleRate, const CustomWeightingBands& bands, int64_t generation);
    void setEnabled (bool shouldBeEnabled) { enabled = shouldBeEnabled; }
    void process (const juce::AudioBuffer<float>& block);
    void reset();

    // RMS in dB over the newest `seconds`; -120 without signal.
    float rmsDb (double seconds) const;

private:
    double sampleRate = 48000.0;
    bool enabled = false;
    int64_t activeGeneration = 0;
};
} // namespace trw
