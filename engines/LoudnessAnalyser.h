#pragma once

#include "engines/CustomWeighting.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace trw
{
// One block's reading of a LoudnessAnalyser: K-weighted and custom levels over 6, 3 and 1 s.
struct KeepMeterReading
{
    float kWeighted6 = -120.0f, kWeighted3 = -120.0f, kWeighted1 = -120.0f;
    float custom6 = -120.0f, custom3 = -120.0f, custom1 = -120.0f;
    double signalSeconds = 0.0;
    double sampleRate = 48000.0;
    uint32_t resetCount = 0;
    int64_t bandGeneration = 0;
    int32_t numSamples = 0;
    bool present = false;
    bool isPlaying = true;
    bool hasPosition = false;
};

// The Loudness Keep level analyser; the levels are still to come, so it reads "no value".
class LoudnessAnalyser
{
public:
    void prepare (double newSampleRate, const CustomWeightingBands& bands, int64_t generation);
    void reset();
    KeepMeterReading process (const juce::AudioBuffer<float>& block, bool resetOnPresenceChange);

private:
    double sampleRate = 48000.0;
};
} // namespace trw
