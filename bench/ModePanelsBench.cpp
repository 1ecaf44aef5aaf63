// What the gain match mode panels cost the message thread:
// - the Loudness Keep panel's refresh, which the window's 50 ms tick runs, with a full history of
//   300 entries to copy: under 0.1 ms.
// - the Loudness Keep panel's full repaint at 972 x 540, which follows every refresh: under 4 ms.
// - the FX Gain Match panel's refresh on the tick that rebuilds its source list from 16 Before
//   instances (every fifth tick of its 100 ms timer): under 0.3 ms.

#include "plugin/TarrowinProcessor.h"
#include "ui/panels/FxGainMatchEditor.h"
#include "ui/panels/LoudnessKeepEditor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr double keepRefreshBudgetUs = 100.0;
constexpr double keepPaintBudgetMs = 4.0;
constexpr double fxRefreshBudgetUs = 300.0;
constexpr int numSenders = 16;

using Clock = std::chrono::steady_clock;

// A processor whose Loudness Keep history holds 30 s of a phrase that swings around its target.
void fillKeepHistory (TarrowinProcessor& processor)
{
    processor.keepTargetReady = true;
    processor.keepTargetLufs = -20.0f;
    processor.keepInputLufs = -26.0f;
    processor.keepOutputLufs = -20.1f;
    processor.keepGainDb = 5.9f;

    for (uint64_t sequence = 1; sequence <= (uint64_t) TarrowinProcessor::keepHistorySize; ++sequence)
    {
        auto& entry = processor.keepHistory[(size_t) (sequence - 1)];
        const auto swing = 4.0f * (float) std::sin ((double) sequence * 0.05);
        entry.inputLufs = -26.0f + swing;
        entry.targetLufs = -20.0f;
        entry.outputLufs = -20.0f + 0.3f * swing;
        entry.stamp = sequence;
    }

    processor.keepHistoryCount = (uint64_t) TarrowinProcessor::keepHistorySize;
}

void loudnessKeepPanelRefresh (benchmark::State& state)
{
    TarrowinProcessor processor;
    fillKeepHistory (processor);
    LoudnessKeepEditor panel (processor);
    panel.setSize (972, 540);

    for (auto _ : state)
    {
        const auto start = Clock::now();
        panel.refresh();
        state.SetIterationTime (std::chrono::duration<double> (Clock::now() - start).count());
    }

    state.counters["points"] = (double) panel.getGraphPoints().size();
    state.counters["budget_us"] = keepRefreshBudgetUs;
}

void loudnessKeepPanelPaint (benchmark::State& state)
{
    TarrowinProcessor processor;
    fillKeepHistory (processor);
    LoudnessKeepEditor panel (processor);
    panel.setSize (972, 540);
    panel.refresh();

    juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        panel.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (panel.getWidth() / 2, panel.getHeight() / 2));
    }

    state.counters["budget_ms"] = keepPaintBudgetMs;
}

void fxGainMatchPanelRebuild (benchmark::State& state)
{
    std::vector<std::unique_ptr<TarrowinProcessor>> befores;
    for (int i = 0; i < numSenders; ++i)
    {
        befores.push_back (std::make_unique<TarrowinProcessor>());
        auto& engine = befores.back()->getFxGainMatch();
        engine.setName ("Before " + juce::String (i + 1));
        engine.setMode (trw::fx::modeBefore);
    }

    TarrowinProcessor after;
    after.getFxGainMatch().setMode (trw::fx::modeAfter);
    FxGainMatchEditor panel (after);
    panel.setSize (972, 612);

    for (auto _ : state)
    {
        while (panel.getRefreshCount() % 5 != 0)
            panel.refresh();

        const auto start = Clock::now();
        panel.refresh();
        state.SetIterationTime (std::chrono::duration<double> (Clock::now() - start).count());
    }

    if (panel.getSenders().size() != (size_t) numSenders)
        state.SkipWithError ("the source list does not hold the 16 Before instances");

    state.counters["senders"] = (double) panel.getSenders().size();
    state.counters["budget_us"] = fxRefreshBudgetUs;
}
} // namespace

BENCHMARK (loudnessKeepPanelRefresh)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (loudnessKeepPanelPaint)->Unit (benchmark::kMillisecond);
BENCHMARK (fxGainMatchPanelRebuild)->UseManualTime()->Unit (benchmark::kMicrosecond);
