// Painting cost of the learn-history chart, which the window repaints on its 50 ms timer while a
// history is shown: ten minutes of history (6000 frames of 100 ms) with five excluded stretches,
// the INST curve, the +TOTAL curve, gated stretches and the hover read-out, at 800 x 300.

#include "ui/charts/LearnHistoryChart.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
HistoryChartData tenMinutesOfHistory()
{
    HistoryChartData data;
    data.hasData = true;
    data.editable = true;
    data.seconds = 600.0f;
    data.trimStart = 0.03f;
    data.trimEnd = 0.97f;
    data.excludedRanges = { { 0.10f, 0.14f }, { 0.25f, 0.27f }, { 0.41f, 0.50f }, { 0.66f, 0.70f }, { 0.85f, 0.88f } };

    constexpr int frames = 6000;
    for (int i = 0; i < frames; ++i)
    {
        const auto t = (float) i / (float) frames;
        const auto self = -18.0f + 5.0f * std::sin (t * 90.0f) + 2.0f * std::sin (t * 1300.0f);
        data.selfLufs.push_back (self);
        data.partnerLufs.push_back (-24.0f + 3.0f * std::sin (t * 40.0f) + std::sin (t * 700.0f));
        // A breath every 20 s or so falls under the gate.
        data.belowGate.push_back ((i % 200) < 12);
    }
    return data;
}

void learnHistoryChartPaint (benchmark::State& state)
{
    LearnHistoryChart chart;
    chart.setBounds (0, 0, 800, 300);
    chart.setData (tenMinutesOfHistory());
    chart.setGainCurve (3.5f, true);

    const juce::Point<float> hover (420.0f, 150.0f);
    chart.mouseMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), hover, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                       &chart, &chart, juce::Time::getCurrentTime(), hover, juce::Time::getCurrentTime(), 1, false));

    juce::Image image (juce::Image::ARGB, 800, 300, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        chart.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (image.getPixelAt (400, 150));
    }
}
} // namespace

BENCHMARK (learnHistoryChartPaint)->Unit (benchmark::kMillisecond);
