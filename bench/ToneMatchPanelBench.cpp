// What the Tone Match panel costs the message thread while it is open, on a VOCAL whose 16
// sections hold a minute of learn results each with their spectrum captures (300 frames, one per
// 200 ms):
// - one quiet tick of its 200 ms timer: the two "toneMatch" trees written and compared, and the
//   preview rebuilt without a filter redesign. The budget is 0.5 ms.
// - one step of a fit-range drag in the chart (it runs per mouse move). The budget is 10 ms. The
//   refit of all 16 sections alone takes about that long, so a drag leaves it to its end; the
//   refit is measured on its own too.

#include "plugin/TarrowinProcessor.h"
#include "settings/AppSettings.h"
#include "tests/helpers/ProcessorTestAccess.h"
#include "ui/panels/ToneMatchEditor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int sectionSeconds = 60;
constexpr int framesPerSecond = 5;
constexpr double quietTickBudgetUs = 500.0;
constexpr double rangeStepBudgetMs = 10.0;

using Clock = std::chrono::steady_clock;

void setRole (TarrowinProcessor& processor, int role)
{
    auto* parameter = processor.getValueTreeState().getParameter ("role");
    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) role));
    processor.handleUpdateNowIfNeeded();
    processor.prepareToPlay (sampleRate, blockSize);
}

// A minute of spectrum capture per section, each section with a slope of its own.
void captureSection (TarrowinProcessor& processor, int section)
{
    TarrowinProcessorTestAccess access (processor);
    auto tone = std::make_shared<trw::tone::History>();
    const auto frames = sectionSeconds * framesPerSecond;
    tone->frames.resize ((size_t) frames);

    for (int f = 0; f < frames; ++f)
    {
        auto& frame = tone->frames[(size_t) f];
        frame.timeSeconds = (f + 0.5) / framesPerSecond;
        for (int b = 0; b < trw::tone::numBands; ++b)
            frame.bandDb[(size_t) b] = -40.0f - (0.05f + 0.01f * (float) section) * (float) b
                                     + 3.0f * (float) std::sin (0.05 * b + 0.01 * f + section);
    }

    tone->durationSeconds = sectionSeconds;
    tone->sampleRate = sampleRate;

    auto& record = processor.getSection (section);
    const std::lock_guard<std::mutex> lock (access.sectionMutex());
    record.toneHistory = std::move (tone);
    record.analysisSeconds.store ((float) sectionSeconds);
    record.seconds.store ((float) sectionSeconds);
    record.frozen.store (true);
    processor.sectionDataRevision[(size_t) section].store (processor.dataRevisionCounter.fetch_add (1) + 1);
}

struct PanelRig
{
    PanelRig()
    {
        AppSettings::getInstance().setUpdateChecksEnabled (false);
        setRole (inst, roleInst);
        setRole (vocal, roleVocal);

        for (int s = 0; s < 16; ++s)
            captureSection (vocal, s);

        panel = std::make_unique<ToneMatchEditor> (vocal);
        panel->setBounds (0, 0, 676, 136);
        panel->onPreviewChanged = [this] (const SpectrumChart::TonePreview& preview) { editToken = preview.editToken; };
        panel->openForCurrentSection();

        // The first ticks take in the commit's gain changes; steady state after.
        for (int t = 0; t < 3; ++t)
            panel->timerCallback();
    }

    TarrowinProcessor inst, vocal;
    uint64_t editToken = 0;
    // Declared last, so the panel goes before the processors it polls.
    std::unique_ptr<ToneMatchEditor> panel;
};

void toneMatchQuietTick (benchmark::State& state)
{
    PanelRig rig;
    const auto tokenBefore = rig.editToken;

    for (auto _ : state)
        rig.panel->timerCallback();

    if (rig.editToken != tokenBefore)
        state.SkipWithError ("a tick reloaded: the tick is not quiet");

    state.counters["budget_us"] = quietTickBudgetUs;
}

void toneMatchFitRangeDragStep (benchmark::State& state)
{
    PanelRig rig;
    auto step = 0;

    // As the chart's drag runs it: one gesture, a step per mouse move.
    rig.panel->beginGesture();
    for (auto _ : state)
    {
        const auto lowHz = 150.0f + (float) (step++ % 40);
        const auto start = Clock::now();
        rig.panel->setFitRangeFromChart (lowHz, 8.0f * lowHz);
        state.SetIterationTime (std::chrono::duration<double> (Clock::now() - start).count());
    }
    rig.panel->endGesture();

    state.counters["budget_ms"] = rangeStepBudgetMs;
}

// The refit of all 16 sections, once per range edit: at a chart drag's end, a typed edge, or a
// fit-range slider release. No budget; it shows why the drag steps leave it to the end.
void toneMatchFitRangeRefit (benchmark::State& state)
{
    PanelRig rig;
    auto step = 0;

    for (auto _ : state)
    {
        const auto lowHz = 150.0f + (float) (step++ % 40);
        const auto start = Clock::now();
        rig.panel->setFitRangeFromChart (lowHz, 8.0f * lowHz);
        state.SetIterationTime (std::chrono::duration<double> (Clock::now() - start).count());
    }
}
} // namespace

BENCHMARK (toneMatchQuietTick)->Unit (benchmark::kMicrosecond);
BENCHMARK (toneMatchFitRangeDragStep)->UseManualTime()->Iterations (40)->Unit (benchmark::kMillisecond);
BENCHMARK (toneMatchFitRangeRefit)->UseManualTime()->Iterations (40)->Unit (benchmark::kMillisecond);
