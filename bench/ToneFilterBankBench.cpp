// The Tone Match filter bank on 512-sample stereo blocks at 48 kHz, with 0, 1, 4 and 16 chains,
// steady and during a set crossfade. Costs are in nanoseconds per stereo frame; only the
// process calls are timed.

#include "engines/ToneMatch.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int channels = 2;
constexpr int blockSize = 512;
constexpr int signalFrames = 48000;

juce::AudioBuffer<float>& testSignal()
{
    static juce::AudioBuffer<float> signal = [] {
        juce::AudioBuffer<float> buffer (channels, signalFrames);
        juce::Random random (2109);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < signalFrames; ++i)
                buffer.setSample (c, i, 0.2f * (random.nextFloat() - 0.5f));
        return buffer;
    }();
    return signal;
}

// Every section tilted, sharing chains so that exactly chainCount of them are designed: the
// pivots differ, the tilt is the same (one fitted prototype, so republishing stays cheap).
trw::ToneMatchSettings settingsWithChains (int chainCount)
{
    trw::ToneMatchSettings settings;
    settings.enabled = true;
    settings.valid.fill (true);

    for (size_t s = 0; s < (size_t) trw::tone::numSections; ++s)
    {
        settings.appliedSlope[s] = chainCount > 0 ? 1.5f : 0.0f;
        settings.manualPivotHz[s] = 200.0f + 150.0f * (float) ((int) s % std::max (1, chainCount));
    }

    return settings;
}

using Clock = std::chrono::steady_clock;

void toneFilterBank (benchmark::State& state)
{
    const int chainCount = (int) state.range (0);
    const bool crossfade = state.range (1) != 0;
    const auto settings = settingsWithChains (chainCount);

    trw::ToneFilterBank bank;
    bank.prepare (sampleRate, settings);

    auto& signal = testSignal();
    juce::AudioBuffer<float> block (channels, blockSize);
    trw::SectionPlan plan;
    std::array<bool, trw::tone::numSections> dry {};
    int frame = 0;

    const auto nextBlock = [&] {
        for (int c = 0; c < channels; ++c)
            block.copyFrom (c, 0, signal, c, frame, blockSize);
        frame = frame + 2 * blockSize <= signalFrames ? frame + blockSize : 0;
    };

    // Past the first section's fade-in from dry.
    for (int i = 0; i < 4; ++i)
    {
        nextBlock();
        bank.process (block, plan, dry, true);
    }

    double seconds = 0.0;
    for (auto _ : state)
    {
        if (crossfade)
            bank.publish (settings);

        nextBlock();
        const auto start = Clock::now();
        bank.process (block, plan, dry, true);
        const auto elapsed = std::chrono::duration<double> (Clock::now() - start).count();
        benchmark::DoNotOptimize (block.getReadPointer (0));
        seconds += elapsed;
        state.SetIterationTime (elapsed);

        // The rest of the 960-sample crossfade, untimed.
        if (crossfade)
        {
            nextBlock();
            bank.process (block, plan, dry, true);
        }
    }

    state.counters["chains"] = bank.getActiveSet().chainCount;
    state.counters["ns_per_stereo_frame"] = 1.0e9 * seconds / ((double) state.iterations() * blockSize);
}
} // namespace

BENCHMARK (toneFilterBank)
    ->ArgNames ({ "chains", "crossfade" })
    ->ArgsProduct ({ { 0, 1, 4, 16 }, { 0, 1 } })
    ->UseManualTime()
    ->Unit (benchmark::kMicrosecond);
