#pragma once

#include "engines/SectionPlan.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <vector>

namespace trw
{
namespace tone
{
    // One captured spectrum frame of a section's learn pass.
    struct Frame
    {
        double timeSeconds = 0.0;
        std::array<float, 128> bandDb {};
    };

    // The Tone Match spectrum history of one section.
    struct History
    {
        std::vector<Frame> frames;
    };

    // Per-instance Tone Match settings (per section slopes and pivots).
    struct Settings
    {
        bool enabled = false;

        bool operator== (const Settings& other) const { return enabled == other.enabled; }
        bool operator!= (const Settings& other) const { return ! (*this == other); }
    };

    // The Tone Match state of one section as the window shows it.
    struct SectionStatus
    {
        int32_t state = 0;
        float tiltDbPerOct = 0.0f;
        float pivotHz = 1000.0f;
    };

    // The per-section tilt EQ that the tone stage runs; still flat.
    class FilterBank
    {
    public:
        void prepare (double newSampleRate, const Settings& settings);

    private:
        double sampleRate = 48000.0;
    };
} // namespace tone

namespace spectrum
{
    // Captures the VOCAL's spectrum for Tone Match while a section learns.
    class SpectrumAnalyser
    {
    public:
        void prepare (double newSampleRate);
        void process (const juce::AudioBuffer<float>& block);

    private:
        double sampleRate = 48000.0;
    };
} // namespace spectrum

// What the host transport said, read for the tone stage.
struct ToneTransport
{
    bool isPlaying = false;
    bool hasPosition = false;
    int64_t samplePosition = 0;
};

// The inputs of one block of the section engine, filled by the processor.
struct SectionEngineBlock
{
    const SectionPlan* plan = nullptr;
    std::array<bool, 16> dry {};
    bool filterBankActs = false;
    bool enabled = false;
    int measurementMode = 0;
    float rmsTimeSec = 3.0f;
    tone::FilterBank* filterBank = nullptr;
    ToneTransport transport;
};

// The section engine: applies the Tone Match EQ in place. Still a pass-through.
class SectionMeasurementEngine
{
public:
    void prepare (double newSampleRate, const struct CustomWeightingBands& bands, int64_t generation);
    void process (juce::AudioBuffer<float>& block, const SectionEngineBlock& input);

private:
    double sampleRate = 48000.0;
};
} // namespace trw
