// The Tone Match spectrum capture on the audio thread (amortised per stereo sample frame, and
// the worst block: the one that makes a frame with two 4096-point FFTs), and the band
// statistics over all 16 sections on the message thread.

#include "engines/ToneSpectrum.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int channels = 2;
constexpr int blockSize = 512;
constexpr int signalFrames = (int) (30 * sampleRate);

using Clock = std::chrono::steady_clock;

// 30 s of vocal-like stereo: a few partials over noise, so the level conversions see real values.
juce::AudioBuffer<float>& testSignal()
{
    static juce::AudioBuffer<float> signal = [] {
        juce::AudioBuffer<float> buffer (channels, signalFrames);
        juce::Random random (2110);
        constexpr double twoPi = 2.0 * juce::MathConstants<double>::pi;
        for (int i = 0; i < signalFrames; ++i)
        {
            const double t = i / sampleRate;
            const double tone = std::sin (twoPi * 220.0 * t) + 0.5 * std::sin (twoPi * 1320.0 * t) + 0.2 * std::sin (twoPi * 4400.0 * t);
            for (int c = 0; c < channels; ++c)
                buffer.setSample (c, i, (float) (0.2 * tone + 0.05 * (random.nextFloat() - 0.5f)));
        }
        return buffer;
    }();
    return signal;
}

void spectrumAnalyserProcess (benchmark::State& state)
{
    auto& signal = testSignal();
    trw::SpectrumAnalyser analyser;
    analyser.prepare (sampleRate);

    double totalSeconds = 0.0, worstSeconds = 0.0;
    std::vector<double> blockSeconds, frameBlockSeconds;
    blockSeconds.reserve ((size_t) (signalFrames / blockSize + 1));

    for (auto _ : state)
    {
        analyser.reset();
        blockSeconds.clear();

        for (int frame = 0; frame < signalFrames; frame += blockSize)
        {
            const int length = std::min (blockSize, signalFrames - frame);
            const juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), channels, frame, length);
            const auto start = Clock::now();
            analyser.process (block);
            blockSeconds.push_back (std::chrono::duration<double> (Clock::now() - start).count());
        }

        for (auto seconds : blockSeconds)
        {
            totalSeconds += seconds;
            worstSeconds = std::max (worstSeconds, seconds);
        }

        // The blocks that make a frame are the slowest ones: one per 9600 samples.
        std::sort (blockSeconds.begin(), blockSeconds.end());
        const auto frameBlocks = blockSeconds.size() * blockSize / 9600;
        frameBlockSeconds.insert (frameBlockSeconds.end(), blockSeconds.end() - (std::ptrdiff_t) frameBlocks, blockSeconds.end());
    }

    // The maximum also catches the machine's own interruptions; the frame blocks' median and
    // 99th percentile show the analysis itself.
    std::sort (frameBlockSeconds.begin(), frameBlockSeconds.end());
    const auto percentile = [&] (double p) { return 1.0e6 * frameBlockSeconds[(size_t) (p * (double) (frameBlockSeconds.size() - 1))]; };
    const double frames = (double) state.iterations() * signalFrames;
    state.counters["ns_per_stereo_frame"] = 1.0e9 * totalSeconds / frames;
    state.counters["worst_block_us"] = 1.0e6 * worstSeconds;
    state.counters["frame_block_median_us"] = percentile (0.5);
    state.counters["frame_block_p99_us"] = percentile (0.99);
}

// 16 sections of `frames` frames each, 0.2 s apart, with a trim and two excluded stretches.
struct StatsInput
{
    explicit StatsInput (int frames)
    {
        juce::Random random (16);
        for (size_t s = 0; s < histories.size(); ++s)
        {
            auto history = std::make_shared<trw::tone::History>();
            history->frames.resize ((size_t) frames);
            for (int k = 0; k < frames; ++k)
            {
                auto& frame = history->frames[(size_t) k];
                frame.timeSeconds = 0.2 * (k + 1);
                for (size_t b = 0; b < frame.bandDb.size(); ++b)
                    frame.bandDb[b] = -30.0f - 0.1f * (float) b + 10.0f * random.nextFloat();
            }
            history->durationSeconds = 0.2 * frames;
            histories[s] = std::move (history);
            trims[s] = { 0.05f, 0.95f };
            excluded[s] = { { 0.2f, 0.25f }, { 0.6f, 0.7f } };
            gains[s] = -3.0f + 0.4f * (float) s;
        }
    }

    trw::spectrum::SectionHistories histories {};
    trw::spectrum::SectionTrims trims {};
    trw::spectrum::SectionExcludedRanges excluded {};
    std::array<float, trw::tone::numSections> gains {};
};

void computeBandStats (benchmark::State& state)
{
    const StatsInput input ((int) state.range (0));
    trw::ToneMatchSettings settings;

    for (auto _ : state)
    {
        auto snapshot = trw::spectrum::computeBandStats (input.histories, input.trims, settings, input.gains, input.excluded);
        benchmark::DoNotOptimize (snapshot);
    }
}
} // namespace

BENCHMARK (spectrumAnalyserProcess)->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK (computeBandStats)->ArgName ("frames_per_section")->Arg (1500)->Arg (9000)->Unit (benchmark::kMillisecond);
