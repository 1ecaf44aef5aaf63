/*
 * Times processBlock of one stereo instance at each role, feeding the same 512-sample sine block
 * on every iteration.
 */
#include "plugin/TarrowinProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

void setRole (TarrowinProcessor& processor, int role)
{
    auto* parameter = processor.getValueTreeState().getParameter ("role");
    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) role));
}

// processBlock of one prepared stereo instance; the counter reports nanoseconds per sample.
void processBlockAtRole (benchmark::State& state)
{
    TarrowinProcessor processor;
    setRole (processor, (int) state.range (0));
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> source (2, blockSize);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            source.setSample (c, i, 0.25f * (float) std::sin (0.05 * (i + 7 * c)));

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        // processBlock works in place, so the input is restored first; without it, each block
        // would process the previous block's output.
        block.makeCopyOf (source, true);
        processor.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    // Each iteration is one 512-sample block, so 1000 iterations count as 512,000 samples.
    state.SetItemsProcessed (state.iterations() * blockSize);
    // Inverting the rate of samples per second gives time per sample; a 512-sample block taking 5
    // us comes to about 9.8 ns.
    state.counters["ns_per_sample"] = benchmark::Counter ((double) state.iterations() * blockSize,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

// Each role value runs as its own benchmark and reaches the code as state.range (0).
BENCHMARK (processBlockAtRole)->ArgName ("role")->Arg (roleNone)->Arg (roleInst)->Arg (roleVocal)->Unit (benchmark::kMicrosecond);
