/*
 * Runs K-weighting once per audio block and keeps the per-sample energies for several consumers.
 * prepare designs the filters and sizes the buffer. weigh saves the filter state at the block's
 * start, then either fills the buffer or, for a block too long for it, only advances the filters.
 * weighRun selects the one- or two-channel kernel.
 */
#include "engines/KWeightedBlock.h"

#include <algorithm>

namespace trw
{
void KWeightedBlock::prepare (double sampleRate, int maxBlockSamples)
{
    shelfStages.fill (KWeightingStage::shelf (sampleRate));
    highPassStages.fill (KWeightingStage::highPass (sampleRate));
    // The buffer always holds at least one runSamples run.
    energies.assign ((size_t) std::max (maxBlockSamples, runSamples), 0.0);
    numSamples = 0;
    channels = 0;
    reset();
}

void KWeightedBlock::reset() noexcept
{
    for (auto& stage : shelfStages)
        stage.resetState();
    for (auto& stage : highPassStages)
        stage.resetState();
}

void KWeightedBlock::weigh (const juce::AudioBuffer<float>& block) noexcept
{
    channels = std::min (block.getNumChannels(), 2);
    numSamples = channels > 0 && ! energies.empty() ? block.getNumSamples() : 0;
    if (numSamples <= 0)
        return;

    const juce::ScopedNoDenormals noDenormals;

    const auto* const* pointers = block.getArrayOfReadPointers();
    // For a mono block both pointers refer to channel 0; the one-channel kernel reads only the
    // first.
    input = { pointers[0], pointers[channels - 1] };
    // The start state lets forEachRun weigh a block that is too long a second time and get
    // identical energies.
    startShelf = shelfStages;
    startHighPass = highPassStages;

    const int capacity = (int) energies.size();
    if (numSamples <= capacity)
    {
        weighRun (shelfStages, highPassStages, 0, numSamples, energies.data());
        return;
    }

    // Too long to keep: only the filters move on here; forEachRun weighs it again.
    for (int done = 0; done < numSamples; done += capacity)
        weighRun (shelfStages, highPassStages, done, std::min (capacity, numSamples - done), energies.data());
}

void KWeightedBlock::weighRun (Stages& shelf, Stages& highPass, int offset, int length, double* out) const noexcept
{
    const float* run[2] = { input[0] + offset, input[1] + offset };

    // Two channels sum both squares; one channel uses stage 0 only.
    if (channels >= 2)
        weighKSamples<2> (shelf.data(), highPass.data(), run, length, out);
    else
        weighKSamples<1> (shelf.data(), highPass.data(), run, length, out);
}
} // namespace trw
