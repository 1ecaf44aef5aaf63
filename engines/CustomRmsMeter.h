#pragma once

#include "engines/AnalysisFrame.h"
#include "engines/CustomWeighting.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace trw
{
// RMS through a user-defined weighting curve, kept as 100 ms frames. New curves come from the
// message thread through a lock-free three-slot hand-over and take over after a 20 ms
// changeover in which both filter sets run, so the new filters settle before they are measured.
//
// Threads: publishBands on the message thread; prepare, reset, process and rmsDb on the audio
// thread (prepare also from prepareToPlay, never while publishBands runs). Only the slot states,
// latestSlot and activeGeneration are shared between them.
class CustomRmsMeter
{
public:
    static constexpr int ringFrames = 128;
    // 30 minutes of 100 ms frames: the longest recording, reserved up front so recording
    // never reallocates.
    static constexpr size_t recordedFramesCapacity = 18000;

    enum SlotState : uint8_t
    {
        slotFree = 0,
        slotWriting = 1,
        slotReady = 2,
        slotReading = 3
    };

    struct Payload
    {
        CustomWeightingFilterSet set;
        int64_t generation = 0;
    };

    struct HandoverSlot
    {
        Payload payload;
        std::atomic<uint8_t> state { slotFree };
    };

    // Per channel, per band.
    using ChannelStates = std::array<std::array<FilterChainState, 6>, 2>;

    void prepare (double newSampleRate, const CustomWeightingBands& bands, int64_t generation);
    void reset();

    // Room for recordedFramesCapacity frames (allocates). Recording stops at the reserve: the
    // audio thread never grows the list, and a meter without a reserve records nothing.
    void reserveRecording();

    // Hands the recorded frames, with their reserve, from one meter to another without
    // allocating, so a set of meters of which one records at a time needs one reserve.
    static void swapRecordings (CustomRmsMeter& a, CustomRmsMeter& b) noexcept;

    // [message thread] Designs the curve at the meter's rate and hands it over; false when no
    // slot is free, and the previous curve keeps running.
    bool publishBands (const CustomWeightingBands& bands, int64_t generation);

    // [audio thread] Takes the newest handed-over curve, then measures the block.
    void process (const juce::AudioBuffer<float>& block);

    // RMS in dB over the newest `seconds` (0.5..10 s); -120 without signal.
    float rmsDb (double seconds) const noexcept;

    std::shared_ptr<std::vector<CustomRmsFrame>> recordedFramesSnapshot() const;

    double sampleRate = 48000.0;
    int32_t channels = 2;
    int32_t frameSamples = 4800;
    CustomWeightingFilterSet activeSet;
    CustomWeightingFilterSet incomingSet;
    std::atomic<int64_t> activeGeneration { 0 };
    int64_t incomingGeneration = 0;
    ChannelStates activeState {};
    ChannelStates incomingState {};
    std::array<HandoverSlot, 3> handover;
    std::atomic<int32_t> latestSlot { -1 };
    int32_t nextWriteSlot = 0;
    int32_t changeoverSamples = 960;
    int32_t changeoverLeft = 0;
    std::array<CustomRmsFrame, ringFrames> frameRing {};
    int32_t framePos = 0;
    int32_t frameFill = 0;
    CustomRmsFrame currentFrame;
    bool recordFrames = false;
    std::vector<CustomRmsFrame> recordedFrames;

private:
    // The enabled stages of a set in running order, with their coefficients and each channel's
    // memories, so a sample runs through the whole cascade in one pass and the stages'
    // independent recursions overlap. Rebuilt whenever a set or its memories are replaced.
    struct StageRef
    {
        const BiquadCoefficients* coefficients = nullptr;
        std::array<FilterChainState::Memory*, 2> memory {};
    };

    struct StageList
    {
        std::array<StageRef, 6 * CustomWeightingFilterSet::maxStages> stages {};
        int count = 0;
    };

    StageList activeStages;
    StageList incomingStages;

    static void listStages (const CustomWeightingFilterSet& set, ChannelStates& states, StageList& list) noexcept;
    static void flushTinyStates (const StageList& list, int numChannels) noexcept;

    template <int numChannels>
    void processSamples (const float* const* input, int numSamples) noexcept;

    void takeHandover() noexcept;
    void finishChangeover() noexcept;
    void addEnergy (double energy) noexcept;
    void finishFrame() noexcept;
};
} // namespace trw
