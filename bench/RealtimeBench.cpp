// Worst blocks at the buffer a singer tracks with: 48 kHz, 64 samples, so a block lasts 1,333 us
// and every instance of the song shares that time. Each scenario times every processBlock call
// of every instance around an event (a partner joining, all VOCALs starting Learn, a section
// change, a meter reset) or through a busy stretch (an INST measuring 8 learning partners), and
// reports the slowest call, in microseconds and as a percentage of the block period.
//
// Run on an idle core (taskset): a worst case also catches what the machine does besides.

#include "plugin/TarrowinProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;
constexpr double blockPeriodUs = 1.0e6 * blockSize / sampleRate;
constexpr int numVocals = 8;

using Clock = std::chrono::steady_clock;

void setParameter (TarrowinProcessor& processor, const juce::String& id, float plainValue)
{
    auto* parameter = processor.getValueTreeState().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    processor.handleUpdateNowIfNeeded();
}

// An INST and its VOCALs, each fed its own sine, block by block as one host period.
class Session
{
public:
    explicit Session (int vocals)
    {
        inst = add (roleInst);
        for (int i = 0; i < vocals; ++i)
            add (roleVocal);

        // Fill the live meters' windows, so later blocks cost what a running song costs.
        for (int i = 0; i < (int) (4.0 * sampleRate) / blockSize; ++i)
            runAll (false);
    }

    TarrowinProcessor* add (int role)
    {
        instances.push_back (std::make_unique<TarrowinProcessor>());
        auto& processor = *instances.back();
        processor.prepareToPlay (sampleRate, blockSize);
        setParameter (processor, "role", (float) role);
        return &processor;
    }

    void remove (TarrowinProcessor* processor)
    {
        instances.erase (std::remove_if (instances.begin(), instances.end(),
                                         [processor] (const auto& p) { return p.get() == processor; }),
                         instances.end());
    }

    std::vector<TarrowinProcessor*> vocals() const
    {
        std::vector<TarrowinProcessor*> result;
        for (const auto& p : instances)
            if (p.get() != inst)
                result.push_back (p.get());
        return result;
    }

    // One host period: every instance's block, timed when asked.
    void runAll (bool timed)
    {
        for (auto& processor : instances)
        {
            auto& buffer = buffers[(size_t) (&processor - instances.data()) % buffers.size()];
            fill (buffer, processor.get() == inst ? 0.2f : 0.05f);

            const auto start = Clock::now();
            processor->processBlock (buffer, midi);
            const auto us = std::chrono::duration<double, std::micro> (Clock::now() - start).count();

            if (timed)
            {
                timesUs.push_back (us);
                if (processor.get() == inst)
                    instTimesUs.push_back (us);
            }
        }

        position += blockSize;
    }

    // The slowest call, and the one 99.9 % of calls stay under: on a shared machine a lone
    // interrupt can make the first, the second shows whether the code itself ever comes close.
    void report (benchmark::State& state)
    {
        if (timesUs.empty())
            return;

        std::sort (timesUs.begin(), timesUs.end());
        const auto worstUs = timesUs.back();
        const auto p999Us = timesUs[(size_t) ((double) (timesUs.size() - 1) * 0.999)];
        state.counters["worst_block_us"] = worstUs;
        state.counters["worst_pct_of_period"] = 100.0 * worstUs / blockPeriodUs;
        state.counters["p99.9_block_us"] = p999Us;

        // The INST's own blocks: a learning VOCAL's block that completes a spectrum frame for
        // Tone Match is the slowest of the others.
        if (! instTimesUs.empty())
            state.counters["worst_inst_block_us"] = *std::max_element (instTimesUs.begin(), instTimesUs.end());
    }

    TarrowinProcessor* inst = nullptr;

private:
    void fill (juce::AudioBuffer<float>& buffer, float amplitude) const
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, amplitude * (float) std::sin (0.0417 * (double) (position + i) + c));
    }

    std::vector<std::unique_ptr<TarrowinProcessor>> instances;
    std::array<juce::AudioBuffer<float>, 2> buffers { juce::AudioBuffer<float> (2, blockSize),
                                                      juce::AudioBuffer<float> (2, blockSize) };
    juce::MidiBuffer midi;
    int64_t position = 0;
    std::vector<double> timesUs;
    std::vector<double> instTimesUs;
};

// The 8th VOCAL gets its role while the INST and 7 VOCALs play; later it is removed again.
void partnerJoinsWhileAudioRuns (benchmark::State& state)
{
    Session session (numVocals - 1);

    for (auto _ : state)
    {
        auto* joining = session.add (roleVocal);
        session.runAll (true);
        session.runAll (true);

        session.remove (joining);
        session.runAll (true);
        session.runAll (true);
    }

    session.report (state);
}

// All 8 VOCALs start Learn in the same period; the INST takes up all 8 passes at once.
void allVocalsStartLearn (benchmark::State& state)
{
    Session session (numVocals);

    for (auto _ : state)
    {
        for (auto* vocal : session.vocals())
            vocal->startLearningSection (0);

        session.runAll (true);
        session.runAll (true);

        state.PauseTiming();
        for (int i = 0; i < 20; ++i)
            session.runAll (false);
        for (auto* vocal : session.vocals())
            vocal->toggleLearn();
        for (int i = 0; i < 4; ++i)
            session.runAll (false);
        state.ResumeTiming();
    }

    session.report (state);
}

// The host moves the section on every VOCAL: the current-section meters restart.
void sectionChange (benchmark::State& state)
{
    Session session (numVocals);
    int section = 0;

    for (auto _ : state)
    {
        section = (section + 1) % 4;
        for (auto* vocal : session.vocals())
            setParameter (*vocal, "section", (float) section);

        for (int i = 0; i < 4; ++i)
            session.runAll (true);
    }

    session.report (state);
}

// A meter reset from the editor reaches every linked instance in the same period.
void meterReset (benchmark::State& state)
{
    Session session (numVocals);

    for (auto _ : state)
    {
        session.vocals().front()->requestLinkedMeterReset();
        session.runAll (true);
        session.runAll (true);

        state.PauseTiming();
        for (int i = 0; i < 10; ++i)
            session.runAll (false);
        state.ResumeTiming();
    }

    session.report (state);
}

// The INST measures for 8 learning VOCALs over 10 s of audio.
void instMeasuringEightLearningPartners (benchmark::State& state)
{
    Session session (numVocals);
    for (auto* vocal : session.vocals())
        vocal->startLearningSection (0);
    session.runAll (false);

    for (auto _ : state)
        session.runAll (true);

    session.report (state);
}
} // namespace

BENCHMARK (partnerJoinsWhileAudioRuns)->Unit (benchmark::kMicrosecond)->Iterations (100);
BENCHMARK (allVocalsStartLearn)->Unit (benchmark::kMicrosecond)->Iterations (100);
BENCHMARK (sectionChange)->Unit (benchmark::kMicrosecond)->Iterations (200);
BENCHMARK (meterReset)->Unit (benchmark::kMicrosecond)->Iterations (100);
BENCHMARK (instMeasuringEightLearningPartners)->Unit (benchmark::kMicrosecond)->Iterations ((int64_t) (10.0 * sampleRate / blockSize));
