#pragma once

#include "engines/KWeightingStage.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>

namespace trw
{
namespace fx
{
    constexpr int64_t noBlock = std::numeric_limits<int64_t>::min();

    // Division rounding toward minus infinity, so a position before the timeline's zero still
    // falls into the block that holds it.
    constexpr int64_t floorDiv (int64_t a, int32_t b) noexcept
    {
        const auto q = a / b;
        return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
    }
} // namespace fx

// The levels of one 1 ms block, as a reader sees them.
struct FxBlockValues
{
    float meanSquare = 0.0f;
    float meanSignal = 0.0f;
};

// Lock-free hand-over of 1 ms level blocks from one writing audio thread to readers on other
// instances' audio threads. An entry counts only when its index and epoch are the same before
// and after its values are read, so a reader never sees a half-replaced block.
class FxTransferRing
{
public:
    static constexpr int64_t numEntries = 16384;
    static constexpr int64_t indexMask = numEntries - 1;

    struct Entry
    {
        std::atomic<int64_t> blockIndex { fx::noBlock };
        std::atomic<int64_t> epoch { 0 };
        std::atomic<float> meanSquare { 0.0f };
        std::atomic<float> meanSignal { 0.0f };
    };

    // [writer]
    void writeBlock (int64_t index, float meanSquare, float meanSignal) noexcept;
    // [writer] Nothing written before matches any more.
    void restart() noexcept;

    // [any thread] False when the block is missing, overwritten or being written.
    bool readBlock (int64_t index, int64_t expectedEpoch, FxBlockValues& values) const noexcept;

    std::atomic<int64_t> latestIndex { fx::noBlock };
    std::atomic<int64_t> epoch { 1 };
    std::atomic<int64_t> generation { 0 };
    std::atomic<bool> active { false };
    std::atomic<bool> measuring { false };
    std::atomic<double> sampleRate { 48000.0 };

private:
    std::array<Entry, (size_t) numEntries> entries;
};

// Cuts the audio into blocks of about 1 ms numbered from the host timeline, so two instances of
// one host number the same moment alike, and writes each block seen whole into a ring.
class FxBlockMeter
{
public:
    void prepare (double sampleRate) noexcept;
    void reset() noexcept;
    void process (const juce::AudioBuffer<float>& block, int64_t startSample, FxTransferRing& ring) noexcept;

    int32_t getBlockSize() const noexcept { return blockSize; }

private:
    std::array<KWeightingStage, 2> shelves, highPasses;
    int32_t blockSize = 48;
    int32_t count = 0;
    double sumSquares = 0.0;
    double sumSignal = 0.0;
    int64_t currentIndex = fx::noBlock;
};
} // namespace trw
