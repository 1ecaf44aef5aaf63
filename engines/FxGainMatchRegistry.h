#pragma once

#include "engines/FxTransferRing.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

namespace trw
{
class FxGainMatchEngine;

// An FX Gain Match instance that can be chosen as a source.
struct FxSenderEntry
{
    juce::String id;
    juce::String name;
    bool available = true;
};

// The process-wide table through which the FX Gain Match engines of one host find each other.
// A slot's ring outlives the engines that use it, so a reader on another audio thread never
// holds a dangling ring; its generation tells a new occupant from an old one.
class FxGainMatchRegistry
{
public:
    static constexpr int numSlots = 128;

    static FxGainMatchRegistry& instance();

    // Guards the slot table, the pairing and every engine's identity strings. Message thread only.
    std::mutex& getMutex() noexcept { return mutex; }

    // [caller holds the mutex] The engine takes the lowest free slot, or none when all are taken.
    void registerEngine (FxGainMatchEngine& engine);
    // [caller holds the mutex] Frees the engine's slot (its ring stays) and re-pairs the rest.
    void unregisterEngine (FxGainMatchEngine& engine);
    // [caller holds the mutex] Recomputes every After's partner and every conflict.
    void pairSlots();
    // [caller holds the mutex] Every other engine in a slot that sends as a Before.
    juce::Array<FxSenderEntry> listSendersExcept (const FxGainMatchEngine& engine) const;

    // Engines whose instance is measuring; changed only by atomic add.
    std::atomic<int32_t> measuringCount { 0 };

private:
    FxGainMatchRegistry() = default;

    std::mutex mutex;
    std::array<FxGainMatchEngine*, numSlots> engines {};
    std::array<std::unique_ptr<FxTransferRing>, numSlots> rings;
    int64_t generationCounter = 0;
};
} // namespace trw
