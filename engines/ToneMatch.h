#pragma once

#include "engines/CustomWeighting.h"
#include "engines/SectionPlan.h"
#include "engines/ToneMatchSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace trw
{
// One tilt filter: a cascade of biquads in transposed direct form II.
using ToneFilterChain = CustomWeightingFilterSet::BandStage;

// The filters of all 16 sections; sections asking for the same tilt and pivot share a chain.
struct ToneFilterSet
{
    static constexpr int maxChains = 16;

    ToneFilterSet() { chainForSection.fill (-1); }

    int32_t chainCount = 0;
    std::array<ToneFilterChain, maxChains> chains {};
    // -1: the section passes dry.
    std::array<int32_t, tone::numSections> chainForSection {};
};

namespace tone
{
    // A tilt of tiltDbPerOct turning around pivotHz (0 dB there); disabled when there is no tilt.
    // Designs off the audio thread only.
    ToneFilterChain designTilt (float tiltDbPerOct, double sampleRate, double pivotHz);
} // namespace tone

// Applies the tilt of the playing section, crossfading on every section change and every new
// design. Designs come from the message thread through three slots; the audio thread never blocks.
class ToneFilterBank
{
public:
    ToneFilterBank();

    void prepare (double newSampleRate, const ToneMatchSettings& settings);
    // Designs a set and offers it to the audio thread; dropped when no slot is free.
    void publish (const ToneMatchSettings& settings);
    // Audio thread: the newest published set, if one arrived since the last call.
    bool takeLatest (ToneFilterSet& out) noexcept;
    ToneFilterSet designSet (const ToneMatchSettings& settings);

    // Audio thread. Section numbers of the plan are clamped to 0..15; only the first two
    // channels are processed.
    void process (juce::AudioBuffer<float>& block, const SectionPlan& plan,
                  const std::array<bool, tone::numSections>& sectionDry, bool enabled) noexcept;

    // The set the audio thread plays now; read it only from the thread that calls process.
    const ToneFilterSet& getActiveSet() const noexcept { return active[(size_t) activeIndex].set; }

private:
    static constexpr int maxStages = CustomWeightingFilterSet::maxStages;
    static constexpr int numSources = tone::numSections + 1;
    static constexpr int drySource = tone::numSections;

    enum SlotState : int32_t
    {
        slotFree = 0,
        slotWriting = 1,
        slotReady = 2,
        slotReading = 3
    };

    struct Slot
    {
        ToneFilterSet set;
        std::atomic<int32_t> state { slotFree };
    };

    using ChainState = std::array<std::array<std::array<double, 2>, maxStages>, 2>;

    struct ActiveSet
    {
        ToneFilterSet set;
        std::array<ChainState, ToneFilterSet::maxChains> state {};
    };

    // The section weights folded onto one set's chains; single names the one source that has
    // all the weight (-1 dry, else a chain), or is -2 while several share it.
    struct Mix
    {
        std::array<double, ToneFilterSet::maxChains> chainWeight {};
        double dryWeight = 1.0;
        int single = -1;
    };

    static ToneFilterSet design (const ToneMatchSettings& settings, double rate);
    void computeMix (const ToneFilterSet& set, Mix& mix) const noexcept;
    template <int numChannels>
    static void runSet (ActiveSet& activeSet, const Mix& mix, const double* x, double* y) noexcept;
    template <int numChannels>
    void runFrame (float* const* data, int n, double r) noexcept;
    void resetPlayback() noexcept;

    std::array<Slot, 3> slots;
    std::atomic<int32_t> latest { -1 };
    std::mutex designMutex;
    double sampleRate = 48000.0;

    std::array<ActiveSet, 2> active;
    int32_t activeIndex = 0;
    int32_t setFadeRemaining = 0;
    int32_t fadeLength = 960;
    int32_t currentTarget = -2;
    int32_t targetFadeRemaining = 0;
    std::array<double, numSources> weights {};
    std::array<double, numSources> previousWeights {};
    // Per active set, rebuilt whenever the weights or the sets move.
    std::array<Mix, 2> mixes;
};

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
    ToneFilterBank* filterBank = nullptr;
    const SectionPlan* plan = nullptr;
    std::array<bool, tone::numSections> dry {};
    bool filterBankActs = false;
    bool enabled = false;
    std::array<float, tone::numSections> referenceLevels {};
    int measurementMode = 0;
    float rmsTimeSec = 3.0f;
    ToneTransport transport;
};

// A section's state as the section engine reports it.
struct SectionEngineStatus
{
    int32_t activeMode = 0;
    bool finished = false;
    int32_t state = 0;
    float gainDb = 0.0f;
    float tilt = 0.0f;
    float pivotHz = 1000.0f;
    float progress = 0.0f;
};

// The Tone Match stage of the audio block: the only caller of ToneFilterBank::process.
class SectionMeasurementEngine
{
public:
    // Audio thread (outside processing).
    void prepare (double newSampleRate, const CustomWeightingBands& bands, uint64_t settingsGeneration);
    // Audio thread: runs the filter bank over the block in place.
    void process (juce::AudioBuffer<float>& block, const SectionEngineBlock& input) noexcept;

    SectionEngineStatus getSectionStatus (int section) const noexcept;
    void stopPreview() noexcept;

    int32_t getStatusGeneration() const noexcept { return statusGeneration.load(); }

private:
    double sampleRate = 48000.0;
    std::atomic<int32_t> previewMode { 0 };
    std::atomic<int32_t> statusGeneration { 1 };
    std::atomic<uint64_t> bandsGeneration { 0 };
};
} // namespace trw
