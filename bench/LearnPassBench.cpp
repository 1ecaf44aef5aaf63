// The learn pass: an INST measuring for its learning VOCALs, a learning VOCAL, and the block in
// which the INST takes up a new partner (its measuring record was made on the message thread).

#include "plugin/TarrowinProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

void setRole (TarrowinProcessor& processor, int role)
{
    auto* parameter = processor.getValueTreeState().getParameter ("role");
    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) role));
    processor.handleUpdateNowIfNeeded();
}

struct Block
{
    Block()
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                source.setSample (c, i, 0.1f * (float) std::sin (0.13 * i));
    }

    void run (TarrowinProcessor& processor)
    {
        buffer.makeCopyOf (source, true);
        processor.processBlock (buffer, midi);
    }

    juce::AudioBuffer<float> source { 2, blockSize };
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
};

using Clock = std::chrono::steady_clock;

// Runs one processBlock per iteration and reports nanoseconds per sample and the slowest block.
template <typename Body>
void timeBlocks (benchmark::State& state, Body&& body)
{
    double worstUs = 0.0;

    for (auto _ : state)
    {
        const auto start = Clock::now();
        body();
        worstUs = std::max (worstUs, std::chrono::duration<double, std::micro> (Clock::now() - start).count());
    }

    state.counters["ns_per_sample"] = benchmark::Counter ((double) state.iterations() * blockSize,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["worst_block_us"] = worstUs;
}

struct LearningSession
{
    explicit LearningSession (int numVocals)
    {
        setRole (inst, 1);
        for (int i = 0; i < numVocals; ++i)
        {
            vocals.push_back (std::make_unique<TarrowinProcessor>());
            setRole (*vocals.back(), 2);
        }

        inst.prepareToPlay (sampleRate, blockSize);
        for (auto& vocal : vocals)
            vocal->prepareToPlay (sampleRate, blockSize);

        runAll();
        for (auto& vocal : vocals)
            vocal->startLearningSection (0);
        runAll();
    }

    void runAll()
    {
        for (auto& vocal : vocals)
            block.run (*vocal);
        block.run (inst);
    }

    TarrowinProcessor inst;
    std::vector<std::unique_ptr<TarrowinProcessor>> vocals;
    Block block;
};

// The INST's own block with 1, 4 or 8 VOCALs learning at once.
void instMeasuringForLearningPartners (benchmark::State& state)
{
    LearningSession session ((int) state.range (0));
    timeBlocks (state, [&] { session.block.run (session.inst); });
}

// A VOCAL's block while it learns a section.
void learningVocal (benchmark::State& state)
{
    LearningSession session (1);
    timeBlocks (state, [&] { session.block.run (*session.vocals.front()); });
}

// The INST's block right after a VOCAL joins: it takes up the partner's ready-made record.
void instBlockWhenAPartnerJoins (benchmark::State& state)
{
    TarrowinProcessor inst;
    setRole (inst, 1);
    inst.prepareToPlay (sampleRate, blockSize);
    Block block;
    block.run (inst);

    for (auto _ : state)
    {
        state.PauseTiming();
        auto vocal = std::make_unique<TarrowinProcessor>();
        setRole (*vocal, 2);
        state.ResumeTiming();

        block.run (inst);

        state.PauseTiming();
        vocal.reset();
        block.run (inst);
        state.ResumeTiming();
    }
}
} // namespace

BENCHMARK (instMeasuringForLearningPartners)->ArgName ("partners")->Arg (1)->Arg (4)->Arg (8)->Unit (benchmark::kMicrosecond);
BENCHMARK (learningVocal)->Unit (benchmark::kMicrosecond);
BENCHMARK (instBlockWhenAPartnerJoins)->Unit (benchmark::kMicrosecond)->Iterations (200);
