#pragma once

#include "engines/CustomRmsMeter.h"
#include "engines/CustomWeighting.h"
#include "engines/LoudnessMeter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <vector>

namespace trw
{
// One block's reading of a LoudnessAnalyser. Plain data: it is also copied into the LinkSlot.
struct KeepMeterReading
{
    float kWeighted6 = -120.0f, kWeighted3 = -120.0f, kWeighted1 = -120.0f;
    float custom6 = -120.0f, custom3 = -120.0f, custom1 = -120.0f;
    double signalSeconds = 0.0;
    double sampleRate = 48000.0;
    double hostTimeSeconds = 0.0;
    int64_t nextSamplePosition = 0;
    uint64_t resetCount = 0;
    int64_t bandGeneration = 0;
    int32_t numSamples = 0;
    bool present = false;
    bool isPlaying = true;
    bool hasPosition = false;
};

// The Loudness Keep level analyser: K-weighted and Custom Weighted RMS over 6, 3 and 1 s of one
// signal, plus a 100 ms presence detector on the raw input with 3 dB of hysteresis.
class LoudnessAnalyser
{
public:
    // [audio thread or prepareToPlay]
    void prepare (double newSampleRate, const CustomWeightingBands& bands, int64_t generation);
    void reset();

    // [message thread] Hands a new curve to the custom meter; false when its hand-over is full.
    bool publishBands (const CustomWeightingBands& bands, int64_t generation);

    // [audio thread] Measures the block; with resetOnPresenceChange the meters restart whenever
    // the signal starts or stops, so the levels cover the current stretch of signal only.
    KeepMeterReading process (const juce::AudioBuffer<float>& block, bool resetOnPresenceChange);

    LoudnessMeter meter;
    CustomRmsMeter customMeter;
    std::vector<double> presenceRing;
    uint64_t presencePos = 0;
    double presenceSum = 0.0;
    double sampleRate = 48000.0;
    int64_t signalSamples = 0;
    uint64_t resetCount = 0;
    bool present = false;
};

// The level a meter shows for a measurement mode (0 LUFS, 1 K-weighted RMS, 2 Custom Weighted
// RMS) and speed (0: 6 s, 1: 3 s, 2: 1 s). levels: kWeighted6, kWeighted3, kWeighted1, custom6,
// custom3, custom1.
float selectLevel (const std::array<float, 6>& levels, int measurementMode, int speed) noexcept;

// A match gain as applied: 0 for a non-finite gain, else limited to ±24 dB.
void clampMatchGainDb (double& out, float gainDb) noexcept;
} // namespace trw
