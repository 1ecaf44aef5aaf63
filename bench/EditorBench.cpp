// What the plug-in window costs the host's message thread, where it shares the time with every
// other window of the session:
// - one 50 ms tick of a VOCAL window paired with an INST and eight other VOCALs, with nothing
//   played between ticks and with one 512-sample block through every instance between ticks, so
//   the meters move. The budget is 0.5 ms per tick.
// - one tick of a VOCAL window whose 16 sections hold ten-minute learn results, nothing new
//   between ticks, with the INST alone and with the INST and seven other VOCALs: under 0.3 ms.
//   The first tick after the results came compares the dynamics of all 16 sections, once.
// - one full repaint of a VOCAL window paired with an INST at its base size, 972 x 612, and of
//   the same window widened by eight partner meters. The budget is 8 ms per repaint at the base
//   size.
// - one full repaint of a VOCAL window showing 16 learned sections, three partner meters and an
//   hour of learn history (12 ms), and of a window without a role (3 ms).
// - the chart feeding of a VOCAL window whose shown section holds an hour of learn results
//   (36,000 100 ms units, its spectrum capture at the 9,000-frame cap) and whose 15 other
//   sections hold a minute each: with no key changed (0.3 ms), on switching onto the hour, which
//   reloads its chart and dynamics (15 ms), and after its history was renewed, which recomputes
//   the tone statistics of all sections too (40 ms).
// - one pass of the window's tooltips, English and Japanese, with the update badge shown, as a
//   language switch runs it: under 1 ms.
// - the offset target button's update with the pick unchanged, as every tick runs it with a
//   target picked: under 1 us.

#include "plugin/TarrowinProcessor.h"
#include "settings/AppSettings.h"
#include "tests/helpers/ProcessorTestAccess.h"
#include "ui/editor/TarrowinEditor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double tickBudgetUs = 500.0;
constexpr double paintBudgetMs = 8.0;
constexpr double learnedTickBudgetUs = 300.0;
constexpr double learnedPaintBudgetMs = 12.0;
constexpr double noRolePaintBudgetMs = 3.0;
constexpr double feedBudgetUs = 300.0;
constexpr double switchBudgetMs = 15.0;
constexpr double renewedBudgetMs = 40.0;
constexpr double tooltipsBudgetUs = 1000.0;
constexpr double offsetTargetButtonBudgetUs = 1.0;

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

// units of 100 ms of learn results in one section, with a spectrum capture of `toneFrames`
// frames spread over the same time.
void learnSection (TarrowinProcessor& processor, int section, int units, int toneFrames)
{
    TarrowinProcessorTestAccess access (processor);
    // A LUFS block spans four frames, so the blocks come from three frames more.
    auto self = std::make_shared<std::vector<trw::AnalysisFrame>> ((size_t) units + 3);
    auto partner = std::make_shared<std::vector<trw::AnalysisFrame>> ((size_t) units + 3);
    std::vector<double> selfHistory ((size_t) units), partnerHistory ((size_t) units);

    for (int i = 0; i < units + 3; ++i)
    {
        const auto vocal = 0.001 * (1.0 + 0.8 * std::sin (0.013 * i + section));
        const auto mix = 0.004 * (1.0 + 0.3 * std::sin (0.007 * i));
        (*self)[(size_t) i] = { vocal * 4800.0, 4800 };
        (*partner)[(size_t) i] = { mix * 4800.0, 4800 };

        if (i < units)
        {
            selfHistory[(size_t) i] = vocal;
            partnerHistory[(size_t) i] = mix;
        }
    }

    const auto seconds = 0.1 * units;
    auto tone = std::make_shared<trw::tone::History>();
    tone->frames.resize ((size_t) toneFrames);

    for (int f = 0; f < toneFrames; ++f)
    {
        auto& frame = tone->frames[(size_t) f];
        frame.timeSeconds = seconds * (f + 0.5) / toneFrames;
        for (int b = 0; b < trw::tone::numBands; ++b)
            frame.bandDb[(size_t) b] = -40.0f - 0.1f * (float) b + 6.0f * (float) std::sin (0.05 * b + 0.01 * f + section);
    }

    tone->durationSeconds = seconds;
    tone->sampleRate = sampleRate;

    auto& record = processor.getSection (section);
    const std::lock_guard<std::mutex> lock (access.sectionMutex());
    record.selfHistory = std::move (selfHistory);
    record.partnerHistory = std::move (partnerHistory);
    record.selfFrames = std::move (self);
    record.partnerFrames = std::move (partner);
    record.toneHistory = std::move (tone);
    record.analysisSeconds.store ((float) seconds);
    record.seconds.store ((float) seconds);
    record.frozen.store (true);
    processor.remeasureSection (section);
    processor.sectionDataRevision[(size_t) section].store (processor.dataRevisionCounter.fetch_add (1) + 1);
}

// Ten minutes of learn results in every section.
void learnAllSections (TarrowinProcessor& processor)
{
    for (int s = 0; s < 16; ++s)
        learnSection (processor, s, 6000, 300);
}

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

// Warm: every cache holds what the window shows, and nothing moves.
void editorTickLearned (benchmark::State& state)
{
    Rig rig ((int) state.range (0));
    learnAllSections (rig.instances[1]->processor);
    rig.editor->timerCallback();
    rig.editor->timerCallback();

    for (auto _ : state)
        rig.editor->timerCallback();

    state.counters["partners"] = (double) state.range (0);
    state.counters["budget_us"] = learnedTickBudgetUs;
}

// Cold: each measured tick finds every section's dynamics comparison out of date.
void editorTickLearnedCold (benchmark::State& state)
{
    Rig rig (1);
    learnAllSections (rig.instances[1]->processor);
    rig.editor->timerCallback();

    for (auto _ : state)
    {
        for (auto& cache : rig.editor->sectionValueCache)
            cache.valid = false;

        const auto start = Clock::now();
        rig.editor->timerCallback();
        state.SetIterationTime (std::chrono::duration<double> (Clock::now() - start).count());
    }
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
// A VOCAL window (with its INST and any other VOCALs) showing section A, an hour long; B to P
// a minute each.
struct HourRig : Rig
{
    explicit HourRig (int numVocals = 1) : Rig (numVocals)
    {
        auto& processor = instances[1]->processor;
        learnSection (processor, 0, 36000, (int) trw::tone::History::maxFrames);
        for (int s = 1; s < 16; ++s)
            learnSection (processor, s, 600, 300);

        editor->timerCallback();
        editor->shownSection = 0;
        feed();
        feed();
    }

    void feed()
    {
        editor->updateLearnHistoryCharts (false);
        editor->updateSpectrumChart();
    }
};

void chartFeedKeysUnchanged (benchmark::State& state)
{
    HourRig rig;

    for (auto _ : state)
        rig.feed();

    state.counters["budget_us"] = feedBudgetUs;
}

void chartFeedSwitchOntoTheHour (benchmark::State& state)
{
    HourRig rig;

    for (auto _ : state)
    {
        rig.editor->shownSection = 1;
        rig.feed();
        rig.editor->shownSection = 0;

        const auto start = Clock::now();
        rig.feed();
        state.SetIterationTime (std::chrono::duration<double> (Clock::now() - start).count());
    }

    state.counters["budget_ms"] = switchBudgetMs;
}

void chartFeedRenewedHistory (benchmark::State& state)
{
    HourRig rig;
    auto& processor = rig.instances[1]->processor;

    for (auto _ : state)
    {
        processor.sectionDataRevision[0].store (processor.dataRevisionCounter.fetch_add (1) + 1);

        const auto start = Clock::now();
        rig.feed();
        state.SetIterationTime (std::chrono::duration<double> (Clock::now() - start).count());
    }

    state.counters["budget_ms"] = renewedBudgetMs;
}
void paintRepeatedly (benchmark::State& state, TarrowinEditor& editor, double budgetMs)
{
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        editor.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (editor.getWidth() / 2, editor.getHeight() / 2));
    }

    state.counters["width"] = editor.getWidth();
    state.counters["budget_ms"] = budgetMs;
}

// Everything a busy VOCAL window draws: 16 learned rows, three partner meters, the hour's chart.
void editorRepaintLearnedHour (benchmark::State& state)
{
    HourRig rig (4);
    for (int t = 0; t < 3; ++t)
        rig.editor->timerCallback();

    if (rig.editor->partnerMeterCount != 3 || rig.editor->vocalHistoryChart.getFrameCount() == 0)
    {
        state.SkipWithError ("the window does not show three partners and the hour");
        return;
    }

    paintRepeatedly (state, *rig.editor, learnedPaintBudgetMs);
}

// The window of an instance without a role: bands and the quick-start guide.
void editorRepaintNoRole (benchmark::State& state)
{
    AppSettings::getInstance().setUpdateChecksEnabled (false);
    Instance instance (0, 0.3f, 440.0);
    instance.processBlock();
    TarrowinEditor editor (instance.processor);
    editor.timerCallback();

    paintRepeatedly (state, editor, noRolePaintBudgetMs);
}
} // namespace

// The badge's tooltip and relayout are part of every pass.
void editorApplyTooltips (benchmark::State& state)
{
    AppSettings::getInstance().setLatestSeen ("1.0.3", "https://example.invalid/releases");
    Rig rig (2);
    const auto language = (int) state.range (0);

    for (auto _ : state)
        rig.editor->applyTooltips (language);

    state.counters["badge_shown"] = rig.editor->updateButton.isVisible() ? 1 : 0;
    state.counters["budget_us"] = tooltipsBudgetUs;
    AppSettings::getInstance().setLatestSeen ({}, {});
}

BENCHMARK (editorTickSteady)->Unit (benchmark::kMicrosecond);
void editorOffsetTargetButtonUnchanged (benchmark::State& state)
{
    Rig rig (1);
    auto& editor = *rig.editor;
    editor.handleOffsetTargetMenuResult (100);

    for (auto _ : state)
        editor.updateOffsetTargetButton();

    state.counters["picked"] = editor.offsetTargetButton.getToggleState() ? 1 : 0;
    state.counters["budget_us"] = offsetTargetButtonBudgetUs;
    editor.handleOffsetTargetMenuResult (1);
}

BENCHMARK (editorOffsetTargetButtonUnchanged)->Unit (benchmark::kNanosecond);
BENCHMARK (editorApplyTooltips)->ArgName ("japanese")->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
// A fixed count: the unmeasured blocks take far longer than the tick, and reaching the default
// measured time would take minutes.
BENCHMARK (editorTickMetersMoving)->UseManualTime()->Iterations (5000)->Unit (benchmark::kMicrosecond);
// One partner is the INST alone; eight are the INST and seven other VOCALs.
BENCHMARK (editorTickLearned)->ArgName ("partners")->Arg (1)->Arg (8)->Unit (benchmark::kMicrosecond);
BENCHMARK (editorTickLearnedCold)->UseManualTime()->Iterations (20)->Unit (benchmark::kMillisecond);
BENCHMARK (editorRepaintLearnedHour)->Unit (benchmark::kMillisecond);
BENCHMARK (editorRepaintNoRole)->Unit (benchmark::kMillisecond);
BENCHMARK (editorFullRepaint)->ArgName ("partners")->Arg (0)->Arg (8)->Unit (benchmark::kMillisecond);
BENCHMARK (chartFeedKeysUnchanged)->Unit (benchmark::kMicrosecond);
BENCHMARK (chartFeedSwitchOntoTheHour)->UseManualTime()->Iterations (20)->Unit (benchmark::kMillisecond);
BENCHMARK (chartFeedRenewedHistory)->UseManualTime()->Iterations (20)->Unit (benchmark::kMillisecond);
