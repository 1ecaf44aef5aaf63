#pragma once

#include "engines/AnalysisFrame.h"
#include "engines/KWeightedBlock.h"
#include "engines/KWeightingStage.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace trw
{
// ITU-R BS.1770-4 loudness meter: K-weighting of up to two channels, a sliding window of any
// length, 400 ms gating blocks every 100 ms with the two-stage gate (exact over the block list,
// approximate over an 800-bin histogram) and a ring of 100 ms energy blocks for RMS readings
// up to 12.8 s back.
//
// Threads: prepare, process and the readings run on one thread at a time (the audio thread,
// or the owner's lock); the meter has no lock of its own. All vectors are sized in prepare and
// reserveRecording; with boundedRecording on, process never allocates.
class LoudnessMeter
{
public:
    static constexpr int ringEntries = 128;
    static constexpr int histogramBins = 800;
    // Room reserved for the gating blocks of a 10-minute integration.
    static constexpr size_t reservedBlocks = 6000;

    // Sizes everything for a rate (allocates); windowSeconds is the sliding window (3 s gives
    // short-term, 0.4 s momentary loudness; no window is kept while windowEnabled is off).
    // Reserves room for reservedBlocks recorded blocks. Leaves the flags as they are.
    void prepare (double newSampleRate, double windowSeconds);

    // Room for `blocks` gating blocks, and 100 ms frames while recordSubBlocks is on, in the
    // recording lists (allocates).
    void reserveRecording (size_t blocks);

    // Hands the recording lists, with their reserve, from one meter to another without
    // allocating, so a set of meters of which one records at a time needs one large reserve.
    static void swapRecordings (LoudnessMeter& a, LoudnessMeter& b) noexcept;

    // [audio thread] Reads the block (never changes it). A mono block measures its one channel.
    void process (const juce::AudioBuffer<float>& block);

    // [audio thread] Measures a block that an instance's shared K-weighting has weighed; the
    // meter's own filters stay unused.
    void process (const KWeightedBlock& weighted);

    void reset();
    void resetIntegration();
    void resetHistogram();
    void fullReset();

    float windowLufs() const noexcept;
    float momentaryLufs() const noexcept;
    float integratedLufs();
    float histogramIntegratedLufs();

    // Energy of the newest `seconds` of signal, from the 100 ms ring (needs subBlocksEnabled).
    AnalysisFrame recentEnergy (double seconds) const noexcept;

    std::shared_ptr<std::vector<AnalysisFrame>> recordedSubBlocksSnapshot() const;

    double sampleRate = 44100.0;
    int32_t channels = 2;
    int32_t windowSamples = 0;
    int32_t subBlocksEnabled = 1;
    // Off for meters whose windowLufs nobody reads: the window costs a store per sample.
    bool windowEnabled = true;
    std::vector<KWeightingStage> shelf;
    std::vector<KWeightingStage> highPass;
    std::vector<float> window;
    int32_t windowPos = 0;
    // Samples written into the window and the gating block since they were last emptied: slots
    // beyond them count as silence, so emptying is O(1) instead of clearing the buffers.
    int32_t windowFill = 0;
    double windowSum = 0.0;
    int64_t samplesSinceReset = 0;
    std::vector<float> gatingBlock;
    int32_t gatingPos = 0;
    double gatingSum = 0.0;
    int32_t gatingFill = 0;
    int32_t blockSamples = 0;
    int32_t hopSamples = 0;
    int32_t hopCountdown = 0;
    std::vector<double> blockEnergies;
    float integratedCache = -120.0f;
    uint64_t integratedStamp = 0;
    uint64_t blockCounter = 0;
    std::vector<double> histogramEnergy;
    std::vector<int32_t> histogramCount;
    uint64_t histogramVersion = 0;
    uint64_t histogramStamp = 0;
    float histogramCache = -120.0f;
    std::vector<AnalysisFrame> subBlockRing;
    int32_t subBlockPos = 0;
    int32_t subBlockFill = 0;
    int32_t subBlockSamples = 0;
    AnalysisFrame currentSubBlock;
    bool recordSubBlocks = true;
    bool recordBlocks = true;
    std::vector<AnalysisFrame> recordedSubBlocks;

    // Bounded recording, for a meter on the audio thread: whose integration may run for hours
    // (the current-section meter resets only when the section changes), or whose learn pass
    // has no set end. blockEnergies and recordedSubBlocks then never grow past what prepare
    // and reserveRecording reserved, so the audio thread never reallocates, memory stays fixed and a new
    // integrated value costs at most one pass over the list or 800 bins. Past that point
    // integratedLufs comes from integrationHistogram*, which holds every block since
    // resetIntegration, so the first 10 minutes stay exact and the switch is seamless.
    // Constant memory and an exact gate cannot go together: the relative gate compares every
    // block with a threshold that moves with each new block, so an exact answer needs every
    // block. The histogram keeps exact energy sums per 0.1 LU bin; only blocks in the one bin
    // that straddles the relative gate can be misjudged, the bound histogramIntegratedLufs has.
    // Off by default: a meter off the audio thread keeps every block.
    bool boundedRecording = false;
    uint64_t blocksNotRecorded = 0;
    std::vector<double> integrationHistogramEnergy;
    std::vector<int32_t> integrationHistogramCount;

private:
    template <bool withWindow>
    void accumulate (const double* energies, int numSamples) noexcept;
    bool isPrepared() const noexcept;

    void finishSubBlock();
    void takeGatingBlock (double energy);
};

namespace loudness
{
    // The energy of -70 LUFS, BS.1770's absolute gate.
    constexpr double absoluteGateEnergy = 1.1724653045822956e-7; // 10^-6.9309

    // 10·log10(e) - 0.691; -120 for an energy at or below 1e-12 or not finite.
    float energyToLufs (double energy) noexcept;
    // 10·log10(e); -120 for an energy at or below 1e-12 or not finite.
    float energyToDb (double energy) noexcept;
    double lufsToEnergy (double lufs) noexcept;

    struct GateResult
    {
        bool valid = false;
        double absoluteMean = 0.0;
        double threshold = 0.0;
    };

    // BS.1770-4 gating over energies[first, end): the absolute gate at -70 LUFS, then the
    // relative threshold 10 LU under the absolutely gated mean. Out-of-range indices are clipped.
    GateResult relativeGate (const std::vector<double>& energies, size_t first, size_t end) noexcept;

    // Loudness of the energies at or above the gate's threshold; the absolute mean when none is.
    float gatedLoudness (const std::vector<double>& energies, size_t first, size_t end, const GateResult& gate) noexcept;

    // The histogram form of the same two gates over 0.1 LU bins from -70 LUFS.
    float histogramLoudness (const std::vector<double>& binEnergy, const std::vector<int32_t>& binCount) noexcept;
} // namespace loudness
} // namespace trw
