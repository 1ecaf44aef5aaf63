// What Loudness Keep costs a VOCAL: the same 512-sample stereo blocks through one VOCAL in
// Section mode and one in Loudness Keep mode learning its target, timed block by block in
// turn, so both see the same machine state. The budget is 150 ns per stereo frame on top of
// Section mode.

#include "plugin/TarrowinProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
// One second of signal, looped.
constexpr int signalFrames = 48000;

using Clock = std::chrono::steady_clock;

void makeVocal (TarrowinProcessor& processor)
{
    auto* role = processor.getValueTreeState().getParameter ("role");
    role->setValueNotifyingHost (role->convertTo0to1 ((float) roleVocal));
    processor.prepareToPlay (sampleRate, blockSize);
}

// A sung-level sine whose level swings by ±3 dB, so the Keep gain keeps working.
const juce::AudioBuffer<float>& vocalSignal()
{
    static const juce::AudioBuffer<float> signal = [] {
        juce::AudioBuffer<float> buffer (2, signalFrames);
        for (int i = 0; i < signalFrames; ++i)
        {
            const auto swing = std::pow (10.0, 3.0 * std::sin (2.0 * juce::MathConstants<double>::pi * i / signalFrames) / 20.0);
            const auto x = (float) (0.05 * swing * std::sin (2.0 * juce::MathConstants<double>::pi * 997.0 * i / sampleRate));
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
        return buffer;
    }();
    return signal;
}

double timeBlock (TarrowinProcessor& processor, juce::AudioBuffer<float>& block, int frame)
{
    for (int c = 0; c < 2; ++c)
        block.copyFrom (c, 0, vocalSignal(), c, frame, blockSize);

    juce::MidiBuffer midi;
    const auto start = Clock::now();
    processor.processBlock (block, midi);
    const auto seconds = std::chrono::duration<double> (Clock::now() - start).count();
    benchmark::DoNotOptimize (block.getReadPointer (0));
    return seconds;
}

void loudnessKeepAgainstSectionMode (benchmark::State& state)
{
    TarrowinProcessor section, keep;
    makeVocal (section);
    makeVocal (keep);
    keep.setLoudnessKeepSettings (1, 1, false, 0.0f, -18.0f, true, false);
    keep.toggleKeepLearning();

    juce::AudioBuffer<float> block (2, blockSize);
    double sectionSeconds = 0.0, keepSeconds = 0.0;
    int frame = 0;

    for (auto _ : state)
    {
        sectionSeconds += timeBlock (section, block, frame);
        const auto keepBlock = timeBlock (keep, block, frame);
        keepSeconds += keepBlock;
        state.SetIterationTime (keepBlock);
        frame += blockSize;
        if (frame + blockSize > signalFrames)
            frame = 0;
    }

    const auto frames = (double) state.iterations() * blockSize;
    state.counters["section_ns_per_frame"] = 1.0e9 * sectionSeconds / frames;
    state.counters["keep_ns_per_frame"] = 1.0e9 * keepSeconds / frames;
    state.counters["added_ns_per_frame"] = 1.0e9 * (keepSeconds - sectionSeconds) / frames;
    state.counters["keep_learning"] = keep.keepLearning.load() ? 1.0 : 0.0;
}
} // namespace

BENCHMARK (loudnessKeepAgainstSectionMode)->UseManualTime()->Unit (benchmark::kMicrosecond)->MinTime (2.0);
