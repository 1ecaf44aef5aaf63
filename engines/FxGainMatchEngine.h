#pragma once

#include "engines/FxGainMatchRegistry.h"
#include "engines/FxTransferRing.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace trw
{
// What the host transport said at the start of a block. Without a play head the block counts
// as playing with no position, so a chain keeps matching in hosts that report nothing.
struct FxTransport
{
    bool isPlaying = true;
    bool hasPosition = false;
    int64_t samplePosition = 0;
};

// The FX Gain Match settings of one instance, as the panel, the snapshots and the state carry them.
struct FxGainMatchSettings
{
    int32_t mode = 0; // bit 0 Before, bit 1 After
    int32_t speed = 1;
    juce::String id;
    juce::String source;
    juce::String name;
    bool hold = true;
    bool bypass = false;
    bool ready = false;
    float baselineDb = 0.0f;
    float gainDb = 0.0f;
    float limitDb = 12.0f;
    int32_t delayMs = -1;
};

// What the panel polls.
struct FxGainMatchStatus
{
    int32_t status = 0;
    float beforeDb = -120.0f;
    float afterDb = -120.0f;
    float appliedGainDb = 0.0f;
    float outputDb = -120.0f;
    float windowSeconds = 0.0f;
    float measuredDelayMs = 0.0f;
    float correlation = 0.0f;
    bool capturing = false;
};

// NaN or infinity gives the fallback, anything else is clamped.
float clampFinite (float value, float lo, float hi, float fallback) noexcept;

namespace fx
{
    constexpr int modeBefore = 1;
    constexpr int modeAfter = 2;

    // K-weighted mean square on the LUFS scale; -120 for silence.
    float meanSquareToLufs (double x) noexcept;
} // namespace fx

// Keeps the level behind an effect chain at a captured relation to the level in front of it.
// A Before instance publishes 1 ms levels of its output; an After instance measures its input in
// the same blocks, finds the chain's delay by correlation and moves its gain so that
// after-level + gain - before-level stays at the reference.
class FxGainMatchEngine
{
public:
    // Takes the lowest free registry slot; pairing waits for the first settings store.
    FxGainMatchEngine();
    // Frees the slot and re-pairs the others.
    ~FxGainMatchEngine();

    // What the owner's deleter calls.
    void destroy() noexcept;

    //==============================================================================
    // [message thread]
    FxGainMatchSettings getSettings() const;
    void setSettings (const FxGainMatchSettings& settings);
    void renewId();
    void setName (const juce::String& newName);
    void setMode (int newMode);
    void setSource (const juce::String& newSource);
    juce::Array<FxSenderEntry> listSenders() const;

    // Direct operations of the panel; no registry lock.
    void requestCapture() noexcept;
    void cancelCapture() noexcept;
    void requestZeroReference() noexcept;
    void setHold (bool on) noexcept;
    void setBypass (bool on) noexcept;
    void setDelayMs (int ms) noexcept;
    void setSpeed (int newSpeed) noexcept;
    void setLimitDb (float dB) noexcept;
    void touch() noexcept;

    FxGainMatchStatus getStatus() const noexcept;
    static juce::String statusText (int code);
    bool isActive() const noexcept { return mode.load() != 0; }

    // The "fxGainMatch" child of a state tree; a missing child or another version gives the
    // defaults, whose empty id keeps the engine's own. Nothing is clamped here: setSettings does.
    static FxGainMatchSettings readState (const juce::ValueTree& parent);
    static juce::ValueTree writeState (const FxGainMatchSettings& settings);

    int64_t getSlotIndex() const noexcept { return slotIndex; }
    double getSampleRate() const noexcept { return sampleRate; }
    bool isRunning() const noexcept { return running.load(); }

    //==============================================================================
    // [audio thread]
    // A rate at or below 1 kHz is not a real rate: 48 kHz is assumed instead.
    void prepare (double newSampleRate);
    // From releaseResources: stop matching and hold.
    void release();
    // First step of every block, whatever the mode; may change the block in place.
    void processAfter (juce::AudioBuffer<float>& block, const FxTransport& transport, bool instanceMeasuring) noexcept;
    // Last step of every block, on the processed output.
    void processBefore (const juce::AudioBuffer<float>& block) noexcept;

private:
    friend class FxGainMatchRegistry;

    void resetMatching() noexcept;
    int32_t matchAgainstPartner (FxTransferRing& partner, int32_t status) noexcept;
    float correlationAt (const FxTransferRing& partner, int32_t lag) const noexcept;
    void applyGain (juce::AudioBuffer<float>& block, bool isAfter) noexcept;
    void storeSettings (const FxGainMatchSettings& settings);
    static juce::String newId();

    FxGainMatchRegistry& registry;

    // Identity, guarded by the registry mutex.
    juce::String id, source, name;
    int64_t slotIndex = -1;
    FxTransferRing* sharedRing = nullptr;
    std::unique_ptr<FxTransferRing> privateRing;
    std::atomic<FxTransferRing*> partnerRing { nullptr };
    std::atomic<int64_t> partnerGeneration { 0 };

    // Settings and commands.
    std::atomic<int32_t> mode { 0 }, speed { 1 }, delayMs { -1 };
    std::atomic<int32_t> command { 0 };
    std::atomic<bool> running { false };
    std::atomic<bool> hold { true }, bypass { false }, ready { false }, conflict { false }, capturing { false };
    std::atomic<float> baselineDb { 0.0f }, gainDb { 0.0f }, limitDb { 12.0f };
    std::atomic<int32_t> settingsRevision { 1 }, gainRevision { 1 };

    // Status for the panel.
    std::atomic<int32_t> status { 0 };
    std::atomic<float> beforeDb { -120.0f }, afterDb { -120.0f };
    std::atomic<float> appliedGainDb { 0.0f };
    std::atomic<float> windowSeconds { 0.0f };
    std::atomic<float> measuredDelayMs { 0.0f };
    std::atomic<float> correlation { 0.0f };

    // Audio thread.
    FxBlockMeter inputMeter, outputMeter;
    double sampleRate = 48000.0;
    double currentGainDb = 0.0, rampedGainDb = 0.0, targetGainDb = 0.0;
    int64_t blockStart = 0, blockEnd = 0, runningSamples = 0;
    int64_t lastEvaluated = fx::noBlock;
    bool wasPlaying = false, hadPosition = false, prepared = false, delayLocked = false, captureRunning = false,
         playing = false, anyMeasuring = false, wasAfter = false;
    FxTransferRing* lastPartnerRing = nullptr;
    int64_t lastPartnerGeneration = 0, lastPartnerEpoch = 0;
    int32_t lastSettingsRevision = 1, lastGainRevision = 1;
    int32_t delayBlocks = 0, searchLag = 0, maxLag = 2000, bestLag = 0, lowCorrelationCount = 0;
    float bestCorrelation = 0.0f;
    float lastLinearGain = 1.0f;
    double lastLinearGainDb = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxGainMatchEngine)
};

// Owners hold the engine through this, so its slot is freed with it.
struct FxGainMatchDeleter
{
    void operator() (FxGainMatchEngine* engine) const noexcept
    {
        if (engine != nullptr)
            engine->destroy();
    }
};

using FxGainMatchEnginePtr = std::unique_ptr<FxGainMatchEngine, FxGainMatchDeleter>;
} // namespace trw
