// What the plug-in window costs the host's message thread, where it shares the time with every
// other window of the session:
// - one 50 ms tick of a VOCAL window paired with an INST and eight other VOCALs, with nothing
//   played between ticks and with one 512-sample block through every instance between ticks, so
//   the meters move. The budget is 0.5 ms per tick.
// - one full repaint of a VOCAL window paired with an INST at its base size, 972 x 612, and of
//   the same window widened by eight partner meters. The budget is 8 ms per repaint at the base
//   size.

#include "plugin/TarrowinProcessor.h"
#include "settings/AppSettings.h"
#include "ui/editor/TarrowinEditor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

namespace
{
// Set before main, so no benchmark of this program reads or writes the developer's settings
// file, whichever runs first.
[[maybe_unused]] const bool privateHome = []
{
    const auto home = std::filesystem::path { OSTREVAN_BENCH_HOME };
    std::filesystem::create_directories (home / ".config");
    ::setenv ("HOME", home.c_str(), 1);
    ::setenv ("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    return true;
}();

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double tickBudgetUs = 500.0;
constexpr double paintBudgetMs = 8.0;

using Clock = std::chrono::steady_clock;

// One prepared instance with its own sine, so every meter of the window shows its own level.
struct Instance
{
    Instance (int role, float peakAmplitude, double sineHz)
        : amplitude (peakAmplitude), phaseStep (2.0 * juce::MathConstants<double>::pi * sineHz / sampleRate)
    {
        auto* parameter = processor.getValueTreeState().getParameter ("role");
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) role));
        // The message thread would re-pair right after the host set the role.
        processor.handleUpdateNowIfNeeded();
        processor.prepareToPlay (sampleRate, blockSize);
    }

    void processBlock()
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const auto x = amplitude * (float) std::sin (phase);
            block.setSample (0, i, x);
            block.setSample (1, i, x);
            phase = std::fmod (phase + phaseStep, 2.0 * juce::MathConstants<double>::pi);
        }

        processor.processBlock (block, midi);
    }

    TarrowinProcessor processor;
    float amplitude;
    double phaseStep;
    double phase = 0.0;
    juce::AudioBuffer<float> block { 2, blockSize };
    juce::MidiBuffer midi;
};

// An INST and VOCALs at levels a step apart; the window belongs to the first VOCAL. The
// instances are process-wide partners, so a rig must be gone before the next one is made.
struct Rig
{
    explicit Rig (int numVocals)
    {
        // No request thread competes with the measured work.
        AppSettings::getInstance().setUpdateChecksEnabled (false);

        instances.push_back (std::make_unique<Instance> (roleInst, 0.3f, 220.0));
        for (int v = 0; v < numVocals; ++v)
            instances.push_back (std::make_unique<Instance> (roleVocal, 0.4f / (float) (v + 1), 997.0 + 50.0 * v));

        processAll();
        editor = std::make_unique<TarrowinEditor> (instances[1]->processor);

        // The first ticks rebuild the meter row and resize for the partners; steady state after.
        for (int t = 0; t < 3; ++t)
        {
            processAll();
            editor->timerCallback();
        }
    }

    void processAll()
    {
        for (auto& instance : instances)
            instance->processBlock();
    }

    std::vector<std::unique_ptr<Instance>> instances;
    // Declared last, so the window goes before the processors it polls.
    std::unique_ptr<TarrowinEditor> editor;
};

void reportTick (benchmark::State& state, const Rig& rig)
{
    state.counters["partner_meters"] = rig.editor->partnerMeterCount;
    state.counters["budget_us"] = tickBudgetUs;
}

void editorTickSteady (benchmark::State& state)
{
    Rig rig (9);

    for (auto _ : state)
        rig.editor->timerCallback();

    reportTick (state, rig);
}

// The blocks run outside the measured time, which the manual clock keeps to the tick alone.
void editorTickMetersMoving (benchmark::State& state)
{
    Rig rig (9);

    for (auto _ : state)
    {
        rig.processAll();

        const auto start = Clock::now();
        rig.editor->timerCallback();
        state.SetIterationTime (std::chrono::duration<double> (Clock::now() - start).count());
    }

    reportTick (state, rig);
}

void editorFullRepaint (benchmark::State& state)
{
    Rig rig (1 + (int) state.range (0));
    auto& editor = *rig.editor;

    if (state.range (0) == 0 && (editor.getWidth() != TarrowinEditor::baseWidth || editor.getHeight() != TarrowinEditor::baseHeight))
    {
        state.SkipWithError ("the window is not at its base size");
        return;
    }

    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        editor.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (editor.getWidth() / 2, editor.getHeight() / 2));
    }

    state.counters["width"] = editor.getWidth();
    state.counters["height"] = editor.getHeight();
    state.counters["budget_ms"] = paintBudgetMs;
}
} // namespace

BENCHMARK (editorTickSteady)->Unit (benchmark::kMicrosecond);
// A fixed count: the unmeasured blocks take far longer than the tick, and reaching the default
// measured time would take minutes.
BENCHMARK (editorTickMetersMoving)->UseManualTime()->Iterations (5000)->Unit (benchmark::kMicrosecond);
BENCHMARK (editorFullRepaint)->ArgName ("partners")->Arg (0)->Arg (8)->Unit (benchmark::kMillisecond);
