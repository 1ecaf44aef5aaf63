// The loudness meters against libebur128 (the reference; never linked into the plug-in), and
// the Custom Weighted RMS meter with its cheapest useful and its costliest curve. Costs are
// in nanoseconds per sample frame (one sample of every channel).

#include "engines/CustomRmsMeter.h"
#include "engines/LoudnessMeter.h"

#include <benchmark/benchmark.h>
#include <ebur128.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int channels = 2;
constexpr int blockSize = 512;
constexpr int signalFrames = (int) (60 * sampleRate);

// 60 s of programme-like stereo: a few partials and noise under a slow level swing, so the
// gates and both halves of the K-weighting have something to do.
// Not const: the blocks below are views that AudioBuffer only builds from writable pointers.
juce::AudioBuffer<float>& testSignal()
{
    static juce::AudioBuffer<float> signal = [] {
        juce::AudioBuffer<float> buffer (channels, signalFrames);
        juce::Random random (1770);
        constexpr double twoPi = 2.0 * juce::MathConstants<double>::pi;
        for (int i = 0; i < signalFrames; ++i)
        {
            const double t = i / sampleRate;
            const double swing = 0.1 * (1.2 + std::sin (twoPi * 0.05 * t));
            const double tone = std::sin (twoPi * 110.0 * t) + 0.5 * std::sin (twoPi * 997.0 * t) + 0.25 * std::sin (twoPi * 6000.0 * t);
            for (int c = 0; c < channels; ++c)
                buffer.setSample (c, i, (float) (swing * (0.5 * tone + (random.nextFloat() - 0.5f))));
        }
        return buffer;
    }();
    return signal;
}

const std::vector<float>& interleavedSignal()
{
    static const std::vector<float> interleaved = [] {
        const auto& signal = testSignal();
        std::vector<float> data ((size_t) (signalFrames * channels));
        for (int i = 0; i < signalFrames; ++i)
            for (int c = 0; c < channels; ++c)
                data[(size_t) (i * channels + c)] = signal.getSample (c, i);
        return data;
    }();
    return interleaved;
}

using Clock = std::chrono::steady_clock;

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

// Both meters in one run, block by block over the same 60 s: momentary, short-term and
// integrated, read once at the end (libebur128 computes its readings on request by summing its
// windows, which would dominate if read every block). The counters are per sample frame.
void loudnessMeterAgainstLibebur128 (benchmark::State& state)
{
    auto& signal = testSignal();
    const auto& interleaved = interleavedSignal();
    double oursSeconds = 0.0, referenceSeconds = 0.0;
    float oursIntegrated = 0.0f;
    double referenceIntegrated = 0.0;

    for (auto _ : state)
    {
        trw::LoudnessMeter meter;
        meter.prepare (sampleRate, 3.0);
        meter.subBlocksEnabled = 0;
        meter.recordSubBlocks = false;
        ebur128_state* reference = ebur128_init ((unsigned) channels, (unsigned long) sampleRate,
                                                 EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I);

        auto start = Clock::now();
        for (int frame = 0; frame < signalFrames; frame += blockSize)
        {
            const int length = std::min (blockSize, signalFrames - frame);
            const juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), channels, frame, length);
            meter.process (block);
        }
        benchmark::DoNotOptimize (meter.momentaryLufs());
        benchmark::DoNotOptimize (meter.windowLufs());
        oursIntegrated = meter.integratedLufs();
        oursSeconds += secondsSince (start);

        start = Clock::now();
        for (int frame = 0; frame < signalFrames; frame += blockSize)
        {
            const int length = std::min (blockSize, signalFrames - frame);
            ebur128_add_frames_float (reference, interleaved.data() + (size_t) frame * channels, (size_t) length);
        }
        double momentary = 0.0, shortTerm = 0.0;
        ebur128_loudness_momentary (reference, &momentary);
        ebur128_loudness_shortterm (reference, &shortTerm);
        ebur128_loudness_global (reference, &referenceIntegrated);
        benchmark::DoNotOptimize (momentary);
        benchmark::DoNotOptimize (shortTerm);
        referenceSeconds += secondsSince (start);

        ebur128_destroy (&reference);
    }

    const double frames = (double) state.iterations() * signalFrames;
    state.counters["ours_ns_per_sample"] = 1.0e9 * oursSeconds / frames;
    state.counters["libebur128_ns_per_sample"] = 1.0e9 * referenceSeconds / frames;
    state.counters["ours_over_libebur128"] = oursSeconds / referenceSeconds;
    state.counters["ours_integrated"] = oursIntegrated;
    state.counters["libebur128_integrated"] = referenceIntegrated;
}

// "Standard K" (two biquads per channel), and the costliest curve the editor allows: six
// high- and low-pass bands at 90 dB/oct, each seven biquads plus six step stages.
trw::CustomWeightingBands benchCurve (int which)
{
    if (which == 0)
        return trw::weighting::standardKBands();

    auto bands = trw::weighting::flatBands();
    for (size_t b = 0; b < bands.bands.size(); ++b)
    {
        const bool low = b % 2 == 1;
        bands.bands[b] = { true, low ? trw::lowPass : trw::highPass, low ? 16000.0 : 30.0, 0.0, 0.7071067811865476, 90.0 };
    }
    return bands;
}

void customRmsMeter (benchmark::State& state)
{
    auto& signal = testSignal();
    trw::CustomRmsMeter meter;
    meter.prepare (sampleRate, benchCurve ((int) state.range (0)), 1);

    int stages = 0;
    for (const auto& band : meter.activeSet.bands)
        stages += band.enabled ? band.stageCount : 0;

    int frame = 0;
    for (auto _ : state)
    {
        const juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), channels, frame, blockSize);
        meter.process (block);
        benchmark::DoNotOptimize (meter.rmsDb (3.0));
        frame = frame + 2 * blockSize <= signalFrames ? frame + blockSize : 0;
    }

    state.counters["biquads_per_channel"] = stages;
    state.counters["ns_per_sample"] = benchmark::Counter ((double) state.iterations() * blockSize,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (loudnessMeterAgainstLibebur128)->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK (customRmsMeter)->ArgName ("costliest")->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
