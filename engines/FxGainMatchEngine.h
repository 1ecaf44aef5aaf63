#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>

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

// The per-instance FX Gain Match settings; their fields arrive with FX Gain Match.
struct FxGainMatchSettings
{
};

// The Before/After gain matcher around an effect chain. The block road calls it in its final
// places; until matching is built it leaves the audio untouched.
class FxGainMatchEngine
{
public:
    // [audio thread] A rate at or below 1 kHz is not a real rate: 48 kHz is assumed instead.
    void prepare (double sampleRate);
    // [audio thread] From releaseResources: stop matching and hold.
    void stop();

    // [audio thread] After side: may change the block in place.
    void processAfter (juce::AudioBuffer<float>& block, const FxTransport& transport, bool measuring);
    // [audio thread] Before side: reads the block.
    void processBefore (const juce::AudioBuffer<float>& block);

    double getSampleRate() const noexcept { return rate; }

    // [message thread]
    FxGainMatchSettings getSettings() const { return settings; }
    void setSettings (const FxGainMatchSettings& newSettings) { settings = newSettings; }
    bool isRunning() const noexcept { return running.load(); }

private:
    double rate = 48000.0;
    std::atomic<bool> running { false };
    FxGainMatchSettings settings;
};
} // namespace trw
