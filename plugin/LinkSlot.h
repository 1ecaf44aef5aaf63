#pragma once

#include "engines/AnalysisFrame.h"
#include "engines/LoudnessAnalyser.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The block of values through which the instances of one process see each other. The owner's
// audio thread publishes into it; partners' audio threads and editors read it, and the INST
// writes its measurements into a VOCAL's partner entries. Nothing here takes a lock: scalars are
// atomics, histories are immutable vectors swapped as shared pointers, and the ring has one
// writer whose readers accept torn samples.
class LinkSlot
{
public:
    static constexpr int numSections = 16;
    static constexpr int ringSize = 16384;
    static constexpr int64_t ringMask = ringSize - 1;

    using LufsHistory = std::shared_ptr<const std::vector<double>>;
    using FrameHistory = std::shared_ptr<const std::vector<trw::AnalysisFrame>>;
    using CustomFrameHistory = std::shared_ptr<const std::vector<trw::CustomRmsFrame>>;

    // One learn result of one section.
    struct SectionEntry
    {
        std::atomic<bool> learning { false };
        std::atomic<bool> ready { false };
        std::atomic<float> lufs { -120.0f };
        std::atomic<float> seconds { 0.0f };
        LufsHistory lufsHistory;
        FrameHistory frameHistory;
        CustomFrameHistory customFrameHistory;
    };

    LinkSlot();

    // The last Loudness Keep input reading, its fields in the order they are published. Each
    // field is an atomic of its own so that a torn copy is a retry, never a data race.
    struct KeepReadingBlock
    {
        std::atomic<uint64_t> resetCount { 0 };
        std::atomic<int64_t> bandGeneration { 0 };
        std::array<std::atomic<float>, 6> levels {}; // K-weighted 6, 3, 1 s, then custom 6, 3, 1 s
        std::atomic<double> signalSeconds { 0.0 };
        std::atomic<double> sampleRate { 48000.0 };
        std::atomic<double> hostTimeSeconds { 0.0 };
        std::atomic<int64_t> nextSamplePosition { 0 };
        std::atomic<int32_t> numSamples { 0 };
        std::atomic<bool> present { false };
        std::atomic<bool> isPlaying { false };
        std::atomic<bool> hasPosition { false };
    };

    // [owner's audio thread] Between two raises of the sequence counter.
    void writeKeepReading (const trw::KeepMeterReading& reading) noexcept;
    // [any thread] False when every attempt met a write in progress.
    bool readKeepReading (trw::KeepMeterReading& reading) const noexcept;

    std::atomic<uint64_t> keepSequence { 0 };
    KeepReadingBlock keepReading;

    // When and how the owner's audio thread last ran: the editor tells from it whether audio
    // flows and how far the ring has moved on since. All zero before the first block.
    struct AudioTime
    {
        double sampleRate = 0.0;
        double blockSeconds = 0.0; // the high-resolution millisecond counter, in seconds
        int numSamples = 0;
    };

    // [owner's audio thread] Once per block, between two raises of the sequence counter.
    void writeAudioTime (double sampleRate, double seconds, int numSamples) noexcept;
    // [any thread] False when every attempt met a write in progress.
    bool readAudioTime (AudioTime& out) const noexcept;

    std::atomic<uint64_t> audioTimeSequence { 0 };
    std::atomic<double> audioSampleRate { 0.0 };
    std::atomic<double> audioBlockSeconds { 0.0 };
    std::atomic<int32_t> audioNumSamples { 0 };

    std::atomic<bool> keepActive { false };
    std::atomic<float> keepInputLufs { -120.0f };
    std::atomic<float> keepOutputLufs { -120.0f };
    std::atomic<float> shortTermLufs { -120.0f };
    std::atomic<float> momentaryLufs { -120.0f };
    std::atomic<bool> hasRole { false };
    std::atomic<int32_t> learnStartCounter { 0 };
    std::atomic<int32_t> learnStopCounter { 0 };
    // Equal to learnStopCounter when the last stop was a cancel; -1 so that no stop starts as one.
    std::atomic<int32_t> learnCancelCounter { -1 };
    std::atomic<int32_t> learningSection { 0 };
    std::atomic<int32_t> currentSection { 0 };
    std::atomic<float> sectionIntegratedLufs { -120.0f };
    std::atomic<float> shortTermOutLufs { -120.0f };
    std::atomic<float> momentaryOutLufs { -120.0f };
    std::atomic<float> sectionIntegratedOutLufs { -120.0f };
    std::atomic<float> sectionHistogramLufs { -120.0f };
    std::atomic<float> sectionHistogramOutLufs { -120.0f };
    std::atomic<float> kRmsDb { -120.0f };
    std::atomic<float> customRmsDb { -120.0f };
    std::atomic<float> rmsOutDb { -120.0f };
    std::atomic<int32_t> measMode { 0 };
    std::atomic<float> rmsTimeSec { 3.0f };
    std::atomic<bool> sectionMatched { false };
    std::atomic<int32_t> role { 0 };
    std::atomic<int32_t> vocalIndex { 0 };
    std::atomic<int32_t> meterResetCounter { 0 };
    std::array<std::atomic<float>, 2> peakDb;
    std::shared_ptr<const std::string> instanceName;

    std::array<SectionEntry, numSections> selfEntries;
    std::array<SectionEntry, numSections> partnerEntries;

    // Written by the owner's audio thread only (the rate by prepareToPlay). The count is
    // published with release after the samples it counts, so a reader that loads it with
    // acquire before copying sees those samples; samples written during the copy may still mix
    // in, which the spectrum display accepts.
    std::atomic<int64_t> ringCount { 0 };
    std::atomic<float> ringSampleRate { 0.0f };
    std::array<float, ringSize> ring {};

    // Writes (left + right) / 2 of a block at the ring's head and advances it; a mono block
    // passes its one channel as both, which keeps it whole.
    void writeRing (const float* left, const float* right, int numSamples) noexcept;

    std::shared_ptr<const std::string> getInstanceName() const;
    void setInstanceName (std::string name);

    // Moves a new pointer into a slot under the library's atomic shared-pointer lock; the old
    // one is released after the swap, outside it.
    template <typename Pointer>
    static void storeSharedSnapshot (Pointer& slot, Pointer value)
    {
        exchangeSharedSnapshot (slot, std::move (value));
    }

    template <typename Pointer>
    static void exchangeSharedSnapshot (Pointer& slot, Pointer value)
    {
        auto old = std::atomic_exchange (&slot, std::move (value));
        old.reset();
    }

    template <typename Pointer>
    static Pointer loadSharedSnapshot (const Pointer& slot)
    {
        return std::atomic_load (&slot);
    }

    JUCE_DECLARE_NON_COPYABLE (LinkSlot)
};

using LinkSlotList = std::vector<std::shared_ptr<LinkSlot>>;
