// FX Gain Match engines at 48 kHz stereo, a Before and an After with a -6 dB, 10 ms chain
// between them played by the bench: the After's delay search per call, the locked pair per
// stereo frame, and the calls of a locked After that evaluate a full 6 s window.

#include "engines/FxGainMatchEngine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int channels = 2;
constexpr int chainDelay = 480;
constexpr float chainGain = 0.5011872f; // -6 dB

using Clock = std::chrono::steady_clock;

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

// 8 s, a whole number of 64- and 512-sample blocks, so the loop never cuts a block.
constexpr int signalFrames = 8 * 48000;

// Noise whose level swings ±6 dB at 2 Hz: its block levels correlate only at the chain's delay.
const juce::AudioBuffer<float>& swingingNoise()
{
    static const juce::AudioBuffer<float> signal = [] {
        juce::AudioBuffer<float> buffer (channels, signalFrames);
        juce::Random random (2107);
        for (int i = 0; i < signalFrames; ++i)
        {
            const auto swingDb = 6.0 * std::sin (2.0 * juce::MathConstants<double>::pi * 2.0 * i / sampleRate);
            const auto amplitude = 0.25f * juce::Decibels::decibelsToGain ((float) swingDb);
            for (int c = 0; c < channels; ++c)
                buffer.setSample (c, i, amplitude * (random.nextFloat() * 2.0f - 1.0f));
        }
        return buffer;
    }();
    return signal;
}

// A steady 1 kHz sine: one period per 1 ms block, so every block has the same level and no lag
// ever correlates; the search never locks and keeps reading full correlations.
const juce::AudioBuffer<float>& steadySine()
{
    static const juce::AudioBuffer<float> signal = [] {
        juce::AudioBuffer<float> buffer (channels, signalFrames);
        for (int i = 0; i < signalFrames; ++i)
            for (int c = 0; c < channels; ++c)
                buffer.setSample (c, i, 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / sampleRate));
        return buffer;
    }();
    return signal;
}

// The After hears the Before's output through the chain; both see the same advancing timeline.
class Chain
{
public:
    Chain (const juce::AudioBuffer<float>& sourceSignal, int blockSamples, int speed)
        : source (sourceSignal), blockSize (blockSamples), front (channels, blockSamples), back (channels, blockSamples),
          delayLine ((size_t) channels, std::vector<float> ((size_t) chainDelay, 0.0f))
    {
        auto beforeSettings = before->getSettings();
        beforeSettings.mode = trw::fx::modeBefore;
        before->setSettings (beforeSettings);

        auto afterSettings = after->getSettings();
        afterSettings.mode = trw::fx::modeAfter;
        afterSettings.source = beforeSettings.id;
        afterSettings.speed = speed;
        after->setSettings (afterSettings);

        before->prepare (sampleRate);
        after->prepare (sampleRate);
        after->requestZeroReference();
    }

    void run (double seconds)
    {
        for (int i = 0; i < (int) (seconds * sampleRate) / blockSize; ++i)
        {
            runBefore();
            after->processAfter (back, transport(), false);
            after->processBefore (back);
            advance();
        }
    }

    void loadBlock()
    {
        for (int c = 0; c < channels; ++c)
            front.copyFrom (c, 0, source, c, frame, blockSize);
        frame = (frame + blockSize) % signalFrames;
    }

    void runBefore()
    {
        loadBlock();
        before->processAfter (front, transport(), false);
        before->processBefore (front);
        feedChain();
    }

    // The effect chain, which the host plays between the two instances.
    void feedChain()
    {
        for (int c = 0; c < channels; ++c)
        {
            auto& line = delayLine[(size_t) c];
            const auto* in = front.getReadPointer (c);
            auto* out = back.getWritePointer (c);
            for (int i = 0; i < blockSize; ++i)
            {
                const auto slot = (size_t) ((delayIndex + i) % chainDelay);
                out[i] = chainGain * line[slot];
                line[slot] = in[i];
            }
        }
        delayIndex = (delayIndex + blockSize) % chainDelay;
    }

    void advance() noexcept { position += blockSize; }

    juce::AudioBuffer<float>& frontBlock() noexcept { return front; }
    juce::AudioBuffer<float>& backBlock() noexcept { return back; }

    trw::FxTransport transport() const noexcept { return { true, true, position }; }

    void report (benchmark::State& state) const
    {
        const auto status = after->getStatus();
        state.counters["status"] = status.status;
        state.counters["delay_ms"] = status.measuredDelayMs;
        state.counters["gain_db"] = status.appliedGainDb;
        state.counters["correlation"] = status.correlation;
    }

    trw::FxGainMatchEnginePtr before { new trw::FxGainMatchEngine() };
    trw::FxGainMatchEnginePtr after { new trw::FxGainMatchEngine() };

private:
    const juce::AudioBuffer<float>& source;
    const int blockSize;
    juce::AudioBuffer<float> front, back;
    std::vector<std::vector<float>> delayLine;
    int delayIndex = 0, frame = 0;
    int64_t position = 0;
};

// The After's processAfter while it searches: 64 lags of 96 block pairs per call.
void searchingFxDelay (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    Chain chain (steadySine(), blockSize, 1);

    // More than the 2 s of the widest lag plus 96 blocks, so every correlation reads all pairs.
    chain.run (3.0);

    for (auto _ : state)
    {
        chain.runBefore();
        const auto start = Clock::now();
        chain.after->processAfter (chain.backBlock(), chain.transport(), false);
        state.SetIterationTime (secondsSince (start));
        chain.after->processBefore (chain.backBlock());
        chain.advance();
    }

    chain.report (state);
}

// Both engines of a locked pair, per stereo frame; the chain itself is not timed.
void lockedFxPair (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    Chain chain (swingingNoise(), blockSize, 1);
    chain.run (5.0);

    double beforeSeconds = 0.0, afterSeconds = 0.0;
    for (auto _ : state)
    {
        chain.loadBlock();
        const auto start = Clock::now();
        chain.before->processAfter (chain.frontBlock(), chain.transport(), false);
        chain.before->processBefore (chain.frontBlock());
        const auto beforeElapsed = secondsSince (start);

        chain.feedChain();

        const auto afterStart = Clock::now();
        chain.after->processAfter (chain.backBlock(), chain.transport(), false);
        chain.after->processBefore (chain.backBlock());
        const auto afterElapsed = secondsSince (afterStart);

        chain.advance();
        beforeSeconds += beforeElapsed;
        afterSeconds += afterElapsed;
        state.SetIterationTime (beforeElapsed + afterElapsed);
    }

    // Per stereo frame, the pair and each side alone.
    const auto frames = (double) state.iterations() * blockSize;
    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["ns_per_stereo_frame"] = 1.0e9 * (beforeSeconds + afterSeconds) / frames;
    state.counters["before_ns"] = 1.0e9 * beforeSeconds / frames;
    state.counters["after_ns"] = 1.0e9 * afterSeconds / frames;
    chain.report (state);
}

// A locked After at slow speed with its 6 s window full, 64-sample blocks. An iteration runs
// blocks until one evaluates the window (its window levels changed) and times that call alone.
void evaluatingFxWindow (benchmark::State& state)
{
    constexpr int blockSize = 64;
    constexpr int callsPerEvaluation = 38; // 50 blocks of 1 ms in 64-sample calls, rounded up
    Chain chain (swingingNoise(), blockSize, 0);
    chain.run (8.0);

    double otherWorst = 0.0;
    std::vector<double> evaluating;
    evaluating.reserve (1 << 20);

    for (auto _ : state)
    {
        bool evaluated = false;
        for (int call = 0; call < 2 * callsPerEvaluation && ! evaluated; ++call)
        {
            chain.runBefore();

            const auto last = chain.after->getStatus();
            const auto start = Clock::now();
            chain.after->processAfter (chain.backBlock(), chain.transport(), false);
            const auto elapsed = secondsSince (start);
            chain.after->processBefore (chain.backBlock());
            chain.advance();

            const auto now = chain.after->getStatus();
            evaluated = now.afterDb != last.afterDb || now.beforeDb != last.beforeDb;

            if (evaluated)
            {
                evaluating.push_back (elapsed);
                state.SetIterationTime (elapsed);
            }
            else
            {
                otherWorst = std::max (otherWorst, elapsed);
            }
        }

        if (! evaluated)
        {
            state.SkipWithError ("no call evaluated the window");
            break;
        }
    }

    state.counters["window_s"] = chain.after->getStatus().windowSeconds;
    // The slowest evaluating call, and the one 99 % stay under: on a shared machine a lone
    // preemption makes the first, the second shows what the code itself costs at worst.
    if (! evaluating.empty())
    {
        std::sort (evaluating.begin(), evaluating.end());
        state.counters["worst_eval_us"] = 1.0e6 * evaluating.back();
        state.counters["p99_eval_us"] = 1.0e6 * evaluating[(size_t) ((double) (evaluating.size() - 1) * 0.99)];
    }
    state.counters["worst_other_call_us"] = 1.0e6 * otherWorst;
    chain.report (state);
}
} // namespace

BENCHMARK (searchingFxDelay)->ArgName ("block")->Arg (64)->Arg (512)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (lockedFxPair)->ArgName ("block")->Arg (64)->Arg (512)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (evaluatingFxWindow)->UseManualTime()->Unit (benchmark::kMicrosecond);
