#pragma once

#include "engines/KWeightingStage.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

namespace trw
{
// ITU-R BS.1770-4 K-weighting of up to two channels into one mean-square energy per sample
// frame (the sum of the channels' squares). Non-finite input counts as silence, and a
// non-finite energy as 0.
template <int numChannels>
void weighKSamples (KWeightingStage* shelf, KWeightingStage* highPass, const float* const* input, int numSamples,
                    double* energies) noexcept
{
    // Locals instead of the callers' arrays: the compiler keeps them in registers across the
    // stores into `energies`, and the two filters per channel are a meter's whole cost.
    KWeightingStage first[(size_t) numChannels], second[(size_t) numChannels];
    for (int c = 0; c < numChannels; ++c)
    {
        first[c] = shelf[c];
        second[c] = highPass[c];
    }

    for (int i = 0; i < numSamples; ++i)
    {
        double energy = 0.0;
        for (int c = 0; c < numChannels; ++c)
        {
            double x = (double) input[c][i];
            if (x - x != 0.0)
                x = 0.0;

            const double k = second[c].process (first[c].process (x));
            energy += k * k;
        }

        energies[i] = energy - energy == 0.0 ? energy : 0.0;
    }

    for (int c = 0; c < numChannels; ++c)
    {
        shelf[c] = first[c];
        highPass[c] = second[c];
    }
}

// The K-weighted energies of one block, computed once for every meter of an instance that
// weighs that same block (the live meter, the current-section meter, the learn meters), so
// each of them only accumulates. The filters run continuously across blocks.
//
// Threads: prepare on any thread while no block runs; weigh and forEachRun on the audio thread.
class KWeightedBlock
{
public:
    static constexpr int runSamples = 256;

    // Designs the filters for a rate and sizes the energy buffer for blocks of up to
    // maxBlockSamples (allocates); longer blocks still work, see forEachRun.
    void prepare (double sampleRate, int maxBlockSamples);

    // Filter memories to silence.
    void reset() noexcept;

    // [audio thread] Weighs a block of up to two channels (a mono block weighs its one channel).
    // The block's samples must stay as they are until its last forEachRun.
    void weigh (const juce::AudioBuffer<float>& block) noexcept;

    // [audio thread] Calls consume (const double* energies, int count) over the weighed block's
    // energies in order. A block longer than the buffer is weighed again run by run from the
    // filter state it started with, which gives the same energies.
    template <typename Consumer>
    void forEachRun (Consumer&& consume) const noexcept
    {
        if (numSamples <= 0)
            return;

        if (numSamples <= (int) energies.size())
        {
            consume (energies.data(), numSamples);
            return;
        }

        auto shelf = startShelf;
        auto highPass = startHighPass;
        double run[runSamples];

        for (int done = 0; done < numSamples; done += runSamples)
        {
            const int length = std::min (runSamples, numSamples - done);
            weighRun (shelf, highPass, done, length, run);
            consume (static_cast<const double*> (run), length);
        }
    }

    int getNumSamples() const noexcept { return numSamples; }

private:
    using Stages = std::array<KWeightingStage, 2>;

    void weighRun (Stages& shelf, Stages& highPass, int offset, int length, double* out) const noexcept;

    Stages shelfStages {}, highPassStages {};
    Stages startShelf {}, startHighPass {};
    std::vector<double> energies;
    std::array<const float*, 2> input {};
    int channels = 0;
    int numSamples = 0;
};
} // namespace trw
