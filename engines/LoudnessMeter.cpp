/*
 * Implements a BS.1770 loudness meter and its gating helpers. process K-weights each block in
 * short runs into per-sample energies, and accumulate feeds them into three places: the 100 ms
 * sub-block ring, the optional sliding window, and a 400 ms gating ring. Every 100 ms hop that
 * gating ring emits a block to takeGatingBlock, which records it and adds it to the histograms.
 * integratedLufs and histogramIntegratedLufs recompute only when a stamp shows new blocks since
 * their cache. prepare must run first, and the reset functions clear progressively less state.
 */
#include "engines/LoudnessMeter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace trw
{
namespace
{
    // Returned wherever there is no reading: silence, an empty meter or an invalid gate.
    constexpr float noValue = -120.0f;
    constexpr double silenceEnergy = 1.0e-12;
    constexpr double binWidthLu = 0.1;
    // Together with histogramBins these span -70 to +10 LUFS in 0.1 LU steps; anything louder
    // lands in the top bin.
    constexpr double histogramFloorLufs = -70.0;

    // max(1, round(x)) with halves away from zero; a NaN counts as 1 and a huge length is held
    // where an int32 index cannot overflow.
    int32_t atLeastOneSample (double samples) noexcept
    {
        if (! (samples >= 1.0))
            return 1;

        return (int32_t) std::min (std::round (samples), (double) (1 << 30));
    }

    // Finite values give 0, while infinity and NaN both give NaN, so one comparison rejects both.
    bool isFinite (double x) noexcept { return x - x == 0.0; }

    int histogramBin (float lufs) noexcept
    {
        // Truncates towards zero: -23 LUFS gives (-23 + 70) / 0.1 = bin 470. Callers pass only
        // values at or above -70, so the bin is never negative.
        const auto bin = (int) (((double) lufs - histogramFloorLufs) / binWidthLu);
        return std::min (bin, LoudnessMeter::histogramBins - 1);
    }

    void addToHistogram (std::vector<double>& energy, std::vector<int32_t>& count, double blockEnergy) noexcept
    {
        // Silent blocks and blocks under -70 LUFS never enter a bin, which applies the absolute
        // gate at insertion time; an unprepared histogram is skipped.
        if (energy.empty() || count.empty() || blockEnergy <= silenceEnergy)
            return;

        const auto lufs = loudness::energyToLufs (blockEnergy);
        if (lufs < (float) histogramFloorLufs)
            return;

        const auto bin = (size_t) histogramBin (lufs);
        energy[bin] += blockEnergy;
        count[bin] += 1;
    }

    void clearHistogram (std::vector<double>& energy, std::vector<int32_t>& count)
    {
        energy.assign ((size_t) LoudnessMeter::histogramBins, 0.0);
        count.assign ((size_t) LoudnessMeter::histogramBins, 0);
    }
} // namespace

void LoudnessMeter::prepare (double newSampleRate, double windowSeconds)
{
    sampleRate = newSampleRate;
    // Always two filter stages, whatever the block has; process measures at most the first two
    // channels.
    channels = 2;
    windowSamples = atLeastOneSample (newSampleRate * windowSeconds);

    shelf.assign ((size_t) channels, KWeightingStage::shelf (newSampleRate));
    highPass.assign ((size_t) channels, KWeightingStage::highPass (newSampleRate));

    // Swapping with an empty vector releases the memory, which clear would keep; isPrepared then
    // stops requiring the window.
    if (windowEnabled)
        window.assign ((size_t) windowSamples, 0.0f);
    else
        std::vector<float>().swap (window);
    windowPos = 0;
    windowFill = 0;
    windowSum = 0.0;

    // At 48 kHz this gives gating blocks of 19200 samples every 4800. The countdown starts at a
    // full block, so the first block comes out exactly when the gating ring first fills.
    blockSamples = atLeastOneSample (0.4 * newSampleRate);
    hopSamples = atLeastOneSample (0.1 * newSampleRate);
    gatingBlock.assign ((size_t) blockSamples, 0.0f);
    hopCountdown = blockSamples;
    gatingPos = 0;
    gatingSum = 0.0;
    gatingFill = 0;
    samplesSinceReset = 0;

    blockEnergies.clear();
    blockEnergies.reserve (reservedBlocks);
    blocksNotRecorded = 0;
    clearHistogram (integrationHistogramEnergy, integrationHistogramCount);

    clearHistogram (histogramEnergy, histogramCount);
    // Each stamp equals its counter, which marks the -120 caches as current until a block or reset
    // moves a counter.
    integratedCache = noValue;
    histogramCache = noValue;
    blockCounter = 0;
    integratedStamp = 0;
    histogramVersion = 0;
    histogramStamp = 0;

    // With 128 ring entries of 100 ms, recentEnergy can reach 12.8 s back.
    subBlockSamples = atLeastOneSample (0.1 * newSampleRate);
    subBlockRing.assign ((size_t) ringEntries, AnalysisFrame {});
    subBlockPos = 0;
    subBlockFill = 0;
    currentSubBlock = {};
    recordedSubBlocks.clear();
}

void LoudnessMeter::reserveRecording (size_t blocks)
{
    blockEnergies.reserve (blocks);
    if (recordSubBlocks)
        recordedSubBlocks.reserve (blocks);
}

// Only the two lists move; the histograms, blocksNotRecorded and all meter state stay with their
// own meter.
void LoudnessMeter::swapRecordings (LoudnessMeter& a, LoudnessMeter& b) noexcept
{
    std::swap (a.blockEnergies, b.blockEnergies);
    std::swap (a.recordedSubBlocks, b.recordedSubBlocks);
}

bool LoudnessMeter::isPrepared() const noexcept
{
    return ! gatingBlock.empty() && (! windowEnabled || ! window.empty());
}

void LoudnessMeter::process (const juce::AudioBuffer<float>& block)
{
    // Extra channels are ignored; a meter that prepare has not run on returns below without
    // measuring.
    const int numChannels = std::min (block.getNumChannels(), (int) channels);
    const int numSamples = block.getNumSamples();

    if (numChannels <= 0 || numSamples <= 0 || ! isPrepared() || (int) shelf.size() < numChannels
        || (int) highPass.size() < numChannels)
        return;

    // Filter memories decay towards denormals in long silences; flushing them costs nothing here
    // and keeps a quiet stretch as cheap as a loud one.
    const juce::ScopedNoDenormals noDenormals;

    const float* const* input = block.getArrayOfReadPointers();
    // Holds one run's energies on the stack, so the loop below never allocates whatever the block
    // length.
    double energies[KWeightedBlock::runSamples];

    for (int done = 0; done < numSamples; done += KWeightedBlock::runSamples)
    {
        const int length = std::min (KWeightedBlock::runSamples, numSamples - done);
        // With two channels this points at channels 0 and 1, since numChannels is at most 2; with
        // one, both pointers are channel 0.
        const float* run[2] = { input[0] + done, input[numChannels - 1] + done };

        if (numChannels >= 2)
            weighKSamples<2> (shelf.data(), highPass.data(), run, length, energies);
        else
            weighKSamples<1> (shelf.data(), highPass.data(), run, length, energies);

        // The flag is turned into a template argument, so a meter without a window pays no
        // per-sample branch for it.
        if (windowEnabled)
            accumulate<true> (energies, length);
        else
            accumulate<false> (energies, length);
    }
}

void LoudnessMeter::process (const KWeightedBlock& weighted)
{
    if (! isPrepared())
        return;

    // Runs come from the shared weighting, so this path has no channel checks of its own.
    weighted.forEachRun ([this] (const double* energies, int numSamples)
                         {
                             if (windowEnabled)
                                 accumulate<true> (energies, numSamples);
                             else
                                 accumulate<false> (energies, numSamples);
                         });
}

template <bool withWindow>
void LoudnessMeter::accumulate (const double* energies, int numSamples) noexcept
{
    // Locals instead of members: the compiler cannot keep members in registers across the
    // stores into the rings.
    float* const windowData = window.data();
    float* const gatingData = gatingBlock.data();
    const int32_t windowLength = windowSamples;
    const int32_t gatingLength = blockSamples;
    const bool feedRing = subBlocksEnabled != 0;

    int32_t wPos = windowPos, wFill = windowFill, gPos = gatingPos, gFill = gatingFill, hop = hopCountdown;
    double wSum = windowSum, gSum = gatingSum;
    double subSum = currentSubBlock.sum;
    int32_t subCount = currentSubBlock.count;

    for (int i = 0; i < numSamples; ++i)
    {
        const double energy = energies[i];

        if (feedRing)
        {
            subSum += energy;
            // finishSubBlock reads currentSubBlock, so the finished totals are stored there first
            // and the locals restart afterwards.
            if (++subCount >= subBlockSamples)
            {
                currentSubBlock = { subSum, subCount };
                finishSubBlock();
                subSum = 0.0;
                subCount = 0;
            }
        }

        // Each ring stores the float and the sums add and remove that same float. A value leaving
        // the ring therefore takes out exactly what it once put in.
        const float stored = (float) energy;

        if constexpr (withWindow)
        {
            // Slots past the fill count are treated as zero whatever they hold; this is what lets
            // reset empty the ring in O(1).
            const float oldWindow = wFill < windowLength ? 0.0f : windowData[wPos];
            windowData[wPos] = stored;
            wSum += (double) stored - (double) oldWindow;
            if (++wPos == windowLength)
                wPos = 0;
            if (wFill < windowLength)
                ++wFill;
        }

        const float oldGating = gFill < gatingLength ? 0.0f : gatingData[gPos];
        gatingData[gPos] = stored;
        gSum += (double) stored - (double) oldGating;
        if (++gPos == gatingLength)
            gPos = 0;
        if (gFill < gatingLength)
            ++gFill;

        // A hop ends every hopSamples samples, but a block comes out only once the gating ring is
        // full, so after resetIntegration no partial 400 ms block is ever measured.
        if (--hop <= 0)
        {
            hop = hopSamples;
            if (gFill == gatingLength)
                takeGatingBlock (std::max (gSum, 0.0) / (double) gatingLength);
        }
    }

    windowPos = wPos;
    windowFill = wFill;
    windowSum = wSum;
    gatingPos = gPos;
    gatingSum = gSum;
    gatingFill = gFill;
    hopCountdown = hop;
    currentSubBlock = { subSum, subCount };
    samplesSinceReset += numSamples;
}

void LoudnessMeter::finishSubBlock()
{
    if (! subBlockRing.empty())
    {
        subBlockRing[(size_t) subBlockPos] = currentSubBlock;
        // The position wraps at 128 and the fill stops growing there, so recentEnergy walks at
        // most one full lap.
        subBlockPos = (subBlockPos + 1) % ringEntries;
        subBlockFill = std::min (subBlockFill + 1, (int32_t) ringEntries);
    }

    // In bounded mode recording stops at the reserved capacity, so push_back never reallocates on
    // the audio thread.
    if (recordSubBlocks && (! boundedRecording || recordedSubBlocks.size() < recordedSubBlocks.capacity()))
        recordedSubBlocks.push_back (currentSubBlock);

    currentSubBlock = {};
}

void LoudnessMeter::takeGatingBlock (double energy)
{
    if (recordBlocks)
    {
        if (boundedRecording && blockEnergies.size() >= blockEnergies.capacity())
        {
            // From here on the histogram answers; the exact value cached so far is stale.
            if (blocksNotRecorded++ == 0)
                integratedStamp = blockCounter - 1;
        }
        else
        {
            blockEnergies.push_back (energy);
        }

        // The integration histogram takes every block, recorded or dropped, so it always covers
        // the whole integration.
        addToHistogram (integrationHistogramEnergy, integrationHistogramCount, energy);
    }

    // A zero-energy block lies below the absolute gate and cannot change either result, so it does
    // not invalidate the caches.
    if (energy > 0.0)
    {
        addToHistogram (histogramEnergy, histogramCount, energy);
        ++histogramVersion;
        ++blockCounter;
    }
}

void LoudnessMeter::reset()
{
    // Clears the filters, window and sub-block ring. It leaves the display histogram, which
    // resetHistogram clears separately.
    for (auto& stage : shelf)
        stage.resetState();
    for (auto& stage : highPass)
        stage.resetState();

    windowPos = 0;
    windowFill = 0;
    windowSum = 0.0;

    std::fill (subBlockRing.begin(), subBlockRing.end(), AnalysisFrame {});
    subBlockPos = 0;
    subBlockFill = 0;

    resetIntegration();
}

void LoudnessMeter::resetIntegration()
{
    samplesSinceReset = 0;
    gatingPos = 0;
    gatingSum = 0.0;
    gatingFill = 0;
    // With the fill at 0 and a full countdown, the next gating block needs 400 ms of fresh
    // samples.
    hopCountdown = blockSamples;

    blockEnergies.clear();
    blocksNotRecorded = 0;
    std::fill (integrationHistogramEnergy.begin(), integrationHistogramEnergy.end(), 0.0);
    std::fill (integrationHistogramCount.begin(), integrationHistogramCount.end(), 0);

    // Moving the counter and then matching the stamp to it, with the cache at -120, makes readings
    // return -120 until a new block arrives.
    ++blockCounter;
    integratedCache = noValue;
    integratedStamp = blockCounter;

    currentSubBlock = {};
    recordedSubBlocks.clear();
}

void LoudnessMeter::resetHistogram()
{
    std::fill (histogramEnergy.begin(), histogramEnergy.end(), 0.0);
    std::fill (histogramCount.begin(), histogramCount.end(), 0);
    // Same pattern as resetIntegration: a new version with a matching stamp and a -120 cache.
    ++histogramVersion;
    histogramCache = noValue;
    histogramStamp = histogramVersion;
}

void LoudnessMeter::fullReset()
{
    reset();
    resetHistogram();
}

float LoudnessMeter::windowLufs() const noexcept
{
    if (windowSamples <= 0)
        return noValue;

    // Divides by the full window length, so until the window has filled the missing part counts as
    // silence.
    return loudness::energyToLufs (std::max (windowSum, 0.0) / (double) windowSamples);
}

float LoudnessMeter::momentaryLufs() const noexcept
{
    if (blockSamples <= 0)
        return noValue;

    return loudness::energyToLufs (std::max (gatingSum, 0.0) / (double) blockSamples);
}

float LoudnessMeter::integratedLufs()
{
    if (integratedStamp == blockCounter)
        return integratedCache;

    float result = noValue;
    // Once any block has been dropped the list is incomplete, so only the histogram covers the
    // whole integration.
    if (blocksNotRecorded > 0)
    {
        result = loudness::histogramLoudness (integrationHistogramEnergy, integrationHistogramCount);
    }
    else
    {
        // When no block reaches -70 LUFS the gate is invalid and the result stays -120.
        const auto gate = loudness::relativeGate (blockEnergies, 0, blockEnergies.size());
        if (gate.valid)
            result = loudness::gatedLoudness (blockEnergies, 0, blockEnergies.size(), gate);
    }

    integratedCache = result;
    integratedStamp = blockCounter;
    return result;
}

float LoudnessMeter::histogramIntegratedLufs()
{
    if (histogramStamp == histogramVersion)
        return histogramCache;

    histogramCache = loudness::histogramLoudness (histogramEnergy, histogramCount);
    histogramStamp = histogramVersion;
    return histogramCache;
}

AnalysisFrame LoudnessMeter::recentEnergy (double seconds) const noexcept
{
    const double wanted = std::round (seconds * sampleRate);
    // A request under one sample, or a NaN one, asks for one sample.
    const int64_t wantedSamples = wanted >= 1.0 ? (int64_t) std::min (wanted, 1.0e15) : 1;

    AnalysisFrame result;
    int64_t covered = 0;

    if (currentSubBlock.count > 0)
    {
        // The partial sub-block alone covers the request, so its sum is scaled by the share
        // wanted, assuming energy spread evenly over it.
        if (currentSubBlock.count >= wantedSamples)
            return { (double) wantedSamples / (double) currentSubBlock.count * currentSubBlock.sum, (int32_t) wantedSamples };

        result.sum = currentSubBlock.sum;
        covered = currentSubBlock.count;
    }

    if (! subBlockRing.empty())
    {
        // Walks back from the newest entry. For 1 s at 48 kHz with 1000 samples pending, nine full
        // entries bring the total to 44200, then 3800/4800 of the tenth entry's sum completes
        // 48000.
        int index = subBlockPos;
        for (int taken = 0; taken < subBlockFill && covered < wantedSamples; ++taken)
        {
            index = (index + ringEntries - 1) % ringEntries;
            const auto& entry = subBlockRing[(size_t) index];
            // Entries zeroed by reset are skipped rather than counted as silence.
            if (entry.count <= 0)
                continue;

            const int64_t missing = wantedSamples - covered;
            if (missing < entry.count)
            {
                result.sum += (double) missing / (double) entry.count * entry.sum;
                covered = wantedSamples;
            }
            else
            {
                result.sum += entry.sum;
                covered += entry.count;
            }
        }
    }

    // Falls short of the request when the ring holds less history, so a caller dividing by count
    // averages only the signal actually covered.
    result.count = (int32_t) covered;
    return result;
}

std::shared_ptr<std::vector<AnalysisFrame>> LoudnessMeter::recordedSubBlocksSnapshot() const
{
    auto copy = std::make_shared<std::vector<AnalysisFrame>>();
    // The extra slot keeps push_back of the partial sub-block from reallocating; the snapshot
    // itself allocates.
    copy->reserve (recordedSubBlocks.size() + 1);
    copy->assign (recordedSubBlocks.begin(), recordedSubBlocks.end());
    if (currentSubBlock.count > 0)
        copy->push_back (currentSubBlock);
    return copy;
}

namespace loudness
{
    float energyToLufs (double energy) noexcept
    {
        // A NaN fails the comparison and also yields -120.
        if (! (energy > silenceEnergy) || ! isFinite (energy))
            return noValue;

        return (float) (10.0 * std::log10 (energy) - 0.691);
    }

    float energyToDb (double energy) noexcept
    {
        if (! (energy > silenceEnergy) || ! isFinite (energy))
            return noValue;

        return (float) (10.0 * std::log10 (energy));
    }

    double lufsToEnergy (double lufs) noexcept { return std::pow (10.0, (lufs + 0.691) / 10.0); }

    GateResult relativeGate (const std::vector<double>& energies, size_t first, size_t end) noexcept
    {
        // Indices past the end are clipped, and an empty range finds no block, so the gate comes
        // back invalid.
        end = std::min (end, energies.size());

        double sum = 0.0;
        size_t count = 0;
        for (size_t i = first; i < end; ++i)
        {
            if (energies[i] >= absoluteGateEnergy)
            {
                sum += energies[i];
                ++count;
            }
        }

        if (count == 0)
            return {};

        GateResult gate;
        gate.valid = true;
        gate.absoluteMean = sum / (double) count;
        const auto absoluteLufs = energyToLufs (gate.absoluteMean);
        // Ten LU down is a tenth of the energy: an absolute mean of 0.01 (-20.691 LUFS) gives a
        // threshold near 0.001. The threshold never drops under the absolute gate.
        gate.threshold = std::max (std::pow (10.0, ((double) absoluteLufs - 10.0 + 0.691) / 10.0), absoluteGateEnergy);
        return gate;
    }

    float gatedLoudness (const std::vector<double>& energies, size_t first, size_t end, const GateResult& gate) noexcept
    {
        end = std::min (end, energies.size());

        double sum = 0.0;
        size_t count = 0;
        for (size_t i = first; i < end; ++i)
        {
            if (energies[i] >= gate.threshold)
            {
                sum += energies[i];
                ++count;
            }
        }

        return energyToLufs (count > 0 ? sum / (double) count : gate.absoluteMean);
    }

    float histogramLoudness (const std::vector<double>& binEnergy, const std::vector<int32_t>& binCount) noexcept
    {
        const auto bins = std::min (binEnergy.size(), binCount.size());

        double totalEnergy = 0.0;
        int64_t totalCount = 0;
        for (size_t i = 0; i < bins; ++i)
        {
            totalEnergy += binEnergy[i];
            totalCount += binCount[i];
        }

        if (totalCount == 0)
            return noValue;

        // Every binned block already passed the absolute gate at insertion, so the plain mean of
        // all bins is the absolutely gated mean.
        const double overallMean = totalEnergy / (double) totalCount;
        const auto absoluteLufs = (double) energyToLufs (overallMean);

        double gatedEnergy = 0.0;
        int64_t gatedCount = 0;
        for (size_t i = 0; i < bins; ++i)
        {
            const double centre = ((double) i + 0.5) * binWidthLu + histogramFloorLufs;
            // Whole bins are kept or dropped by their centre: with the absolute mean at -20 LUFS
            // the gate is -30, so bin 400 (centre -29.95) stays and bin 399 (centre -30.05) goes.
            if (centre >= absoluteLufs - 10.0)
            {
                gatedEnergy += binEnergy[i];
                gatedCount += binCount[i];
            }
        }

        return energyToLufs (gatedCount > 0 ? gatedEnergy / (double) gatedCount : overallMean);
    }
} // namespace loudness
} // namespace trw
