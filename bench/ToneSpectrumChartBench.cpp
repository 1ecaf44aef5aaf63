// The spectrum chart on the message thread of a window that repaints it every 50 ms: one paint of
// the section view under the Tone Match overlay with the read-out showing, one live step (two
// 4096-point analyses and a section accumulation), and what an hour of live steps leaves in one
// section's frame lists.

#include "ui/charts/ToneSpectrumChart.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
namespace sc = trw::ui::spectrumchart;

constexpr double rate = 48000.0;
constexpr int tickSamples = 2400; // 50 ms

// Two instances writing their rings as the audio threads do: a voice-like sum of partials for the
// own side, noise-like partials for the partner.
struct Rings
{
    Rings()
    {
        own->ringSampleRate.store ((float) rate);
        partner->ringSampleRate.store ((float) rate);

        // One second of each signal, a whole number of periods of every partial.
        ownSignal.resize ((size_t) rate);
        partnerSignal.resize ((size_t) rate);
        for (size_t i = 0; i < ownSignal.size(); ++i)
        {
            const auto t = (double) i / rate;
            double voice = 0.0, band = 0.0;
            for (int k = 1; k <= 12; ++k)
                voice += std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * k * t) / k;
            for (int k = 1; k <= 40; ++k)
                band += std::sin (2.0 * juce::MathConstants<double>::pi * (97.0 * k) * t + k * k) / std::sqrt ((double) k);
            ownSignal[i] = (float) (0.2 * voice);
            partnerSignal[i] = (float) (0.05 * band);
        }
    }

    void tick()
    {
        const auto offset = (size_t) (position % (int64_t) ownSignal.size());
        own->writeRing (ownSignal.data() + offset, ownSignal.data() + offset, tickSamples);
        partner->writeRing (partnerSignal.data() + offset, partnerSignal.data() + offset, tickSamples);
        position += tickSamples;
    }

    std::shared_ptr<LinkSlot> own = std::make_shared<LinkSlot>();
    std::shared_ptr<LinkSlot> partner = std::make_shared<LinkSlot>();
    std::vector<float> ownSignal, partnerSignal;
    int64_t position = 0;
};

// A chart fed by the editor during a Learn pass of section 2, its clock stepped by the tick.
struct LiveChart
{
    LiveChart()
    {
        chart.setBounds (0, 0, 800, 320);
        chart.setVisible (true);
        chart.setClock ([this] { return now; });
        chart.feedSpectra (rings.own, "VOCAL", rings.partner, "INST");
        chart.selectSection (2, "C");
    }

    void step()
    {
        rings.tick();
        now += 50.0;
        seconds += 0.05f;
        chart.advanceLive (seconds);
    }

    Rings rings;
    SpectrumChart chart;
    double now = 1000.0;
    float seconds = 0.0f;
};

void spectrumChartPaintSectionOverlayReadout (benchmark::State& state)
{
    LiveChart live;
    auto& chart = live.chart;

    // Twenty seconds learned, then rebuilt over a trim range as outside a pass.
    for (int i = 0; i < 400; ++i)
        live.step();
    chart.setSectionRange (2, 0.1f, 0.9f, live.seconds, { { 0.4f, 0.5f } });
    chart.measuring = false;

    SpectrumChart::TonePreview preview;
    preview.active = preview.hasSection = preview.tiltEditable = preview.rangeEditable = true;
    preview.auditionEq = true;
    preview.section = 2;
    preview.pivotHz = 1200.0f;
    for (int b = 0; b < SpectrumChart::numBands; ++b)
    {
        const auto octaves = (float) std::log2 (sc::bandCentreHz (b) / 1000.0);
        preview.previewEqDb[(size_t) b] = 1.5f * octaves;
        preview.appliedEqDb[(size_t) b] = 1.0f * octaves;
    }
    chart.setTonePreview (preview);
    chart.showEqBadge = true;
    chart.eqStatus = 4;
    chart.eqBadgeText = "EQ +1.00dB/oct @ 1.20k";
    chart.hoverActive = true;
    chart.hoverPos = { 520.0f, 140.0f };

    juce::Image image (juce::Image::ARGB, 800, 320, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        chart.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (image.getPixelAt (400, 160));
    }
}

void spectrumChartAdvanceLive (benchmark::State& state)
{
    LiveChart live;
    for (int i = 0; i < 100; ++i)
        live.step();

    for (auto _ : state)
    {
        state.PauseTiming();
        live.rings.tick();
        live.now += 50.0;
        live.seconds += 0.05f;
        state.ResumeTiming();

        live.chart.advanceLive (live.seconds);
        benchmark::DoNotOptimize (live.chart.ownCurve.analyser.smoothedDb[40]);
    }
}

// An hour of 50 ms ticks: one frame per side and tick. Reported, not timed.
void spectrumChartFrameMemoryAfterAnHour (benchmark::State& state)
{
    for (auto _ : state)
    {
        LiveChart live;
        for (int i = 0; i < 72000; ++i)
            live.step();

        const auto& section = live.chart.sections[2];
        const auto frames = section.ownFrames.size() + section.partnerFrames.size();
        const auto capacity = section.ownFrames.capacity() + section.partnerFrames.capacity();
        state.counters["frames"] = (double) frames;
        state.counters["frameBytes"] = (double) sizeof (SpectrumChart::SpectrumFrame);
        state.counters["usedMB"] = (double) (frames * sizeof (SpectrumChart::SpectrumFrame)) / 1.0e6;
        state.counters["reservedMB"] = (double) (capacity * sizeof (SpectrumChart::SpectrumFrame)) / 1.0e6;
    }
}
} // namespace

BENCHMARK (spectrumChartPaintSectionOverlayReadout)->Unit (benchmark::kMillisecond);
BENCHMARK (spectrumChartAdvanceLive)->Unit (benchmark::kMillisecond);
BENCHMARK (spectrumChartFrameMemoryAfterAnHour)->Unit (benchmark::kSecond)->Iterations (1);
