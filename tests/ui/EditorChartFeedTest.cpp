#include "ui/EditorFixture.h"

#include "helpers/LearnedSection.h"
#include "helpers/ProcessorTestAccess.h"
#include "ui/editor/EditorShared.h"
#include "ui/widgets/TextBuilders.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

// How the window feeds its charts: the VOCAL learn history through a Learn pass and across
// section switches, the dynamics read-outs, the spectrum chart's section, captures and gain, and
// the applied Tone Match preview with its matched curve and tilt response.
using namespace editortest;

namespace
{
void setLearning (TarrowinProcessor& processor, int section, bool learning)
{
    processor.getLinkSlot()->selfEntries[(size_t) section].learning.store (learning);
}

// What the processor does whenever a section's data changes.
void renewRevision (TarrowinProcessor& processor, int section)
{
    processor.sectionDataRevision[(size_t) section].store (processor.dataRevisionCounter.fetch_add (1) + 1);
}

// n 100 ms units of learn history: the vocal swinging by `swing` around a steady mix, so the
// dynamics comparison has a value for each side.
void learnUnits (TarrowinProcessor& processor, int section, int n, double swing)
{
    TarrowinProcessorTestAccess access (processor);
    // A LUFS block spans four 100 ms frames, so n blocks come from n + 3 frames.
    auto self = std::make_shared<std::vector<trw::AnalysisFrame>> ((size_t) n + 3);
    auto partner = std::make_shared<std::vector<trw::AnalysisFrame>> ((size_t) n + 3);
    std::vector<double> selfHistory ((size_t) n), partnerHistory ((size_t) n);

    for (int i = 0; i < n + 3; ++i)
    {
        const auto vocal = 0.001 * (1.0 + swing * std::sin (0.013 * i));
        const auto mix = 0.004 * (1.0 + 0.2 * std::sin (0.007 * i));
        (*self)[(size_t) i] = { vocal * 4800.0, 4800 };
        (*partner)[(size_t) i] = { mix * 4800.0, 4800 };

        if (i < n)
        {
            selfHistory[(size_t) i] = vocal;
            partnerHistory[(size_t) i] = mix;
        }
    }

    auto& record = processor.getSection (section);
    {
        const std::lock_guard<std::mutex> lock (access.sectionMutex());
        record.selfHistory = std::move (selfHistory);
        record.partnerHistory = std::move (partnerHistory);
        record.selfFrames = std::move (self);
        record.partnerFrames = std::move (partner);
        record.analysisSeconds.store ((float) n * 0.1f);
        record.seconds.store ((float) n * 0.1f);
        record.frozen.store (true);
        processor.remeasureSection (section);
    }

    renewRevision (processor, section);
}

// A captured spectrum of n frames, every band at levelDb but the lowest, which holds no value.
void captureSpectrum (TarrowinProcessor& processor, int section, int n, float levelDb)
{
    auto history = std::make_shared<trw::tone::History>();

    for (int i = 0; i < n; ++i)
    {
        trw::tone::Frame frame;
        frame.timeSeconds = 0.2 * i + 0.1;
        frame.bandDb.fill (levelDb);
        frame.bandDb[0] = trw::tone::noLevelDb;
        history->frames.push_back (frame);
    }

    history->durationSeconds = 0.2 * n;
    history->sampleRate = 48000.0;

    {
        const std::lock_guard<std::mutex> lock (TarrowinProcessorTestAccess (processor).sectionMutex());
        processor.getSection (section).toneHistory = std::move (history);
    }

    renewRevision (processor, section);
}

bool gainLineShown (const LearnHistoryChart& chart)
{
    return chart.layoutHeader().legendLabel.isNotEmpty();
}

class EditorChartFeed : public EditorTest
{
protected:
    // An INST and a VOCAL with audio running; the window on the given one.
    TarrowinEditor& openOn (int role)
    {
        inst = &scene.add (1);
        vocal = &scene.add (2);
        scene.run (8);
        window = &open (role == 1 ? *inst : *vocal);
        return **window;
    }

    void showSection (int section)
    {
        TarrowinProcessorTestAccess (*vocal).setParameter ("section", (float) section);
        scene.run (2);
        window->tick();
        ASSERT_EQ ((*window)->shownSection, section);
    }

    TarrowinProcessor* inst = nullptr;
    TarrowinProcessor* vocal = nullptr;
    OpenEditor* window = nullptr;
};
} // namespace

//==================================================================================================
TEST_F (EditorChartFeed, ALearnPassClearsThenAppendsAndKeepsItsPointsUntilTheResultComes)
{
    struct Case
    {
        const char* what;
        int mode;
        // first, second and third level of the triple the live point is built from
        std::function<void (TarrowinProcessor&, float, float, float)> publish;
    };

    const std::vector<Case> cases {
        { "LUFS: the momentary triple",
          0,
          [] (TarrowinProcessor& p, float a, float b, float c)
          {
              p.vocalMomentaryLufs.store (a);
              p.vocalMomentaryOutLufs.store (b);
              p.instMomentaryLufs.store (c);
              // The short-term display mode must not matter.
              p.vocalShortTermOutLufs.store (-90.0f);
              p.instShortTermLufs.store (-90.0f);
          } },
        { "K-weighted RMS: the RMS triple",
          1,
          [] (TarrowinProcessor& p, float a, float b, float c)
          {
              p.vocalRmsDb.store (a);
              p.vocalRmsOutDb.store (b);
              p.instRmsDb.store (c);
              p.vocalMomentaryOutLufs.store (-90.0f);
              p.instMomentaryLufs.store (-90.0f);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Scene rig;
        rig.add (1);
        auto& processor = rig.add (2);
        rig.run (8);
        OpenEditor openWindow (processor);
        auto& editor = *openWindow;
        auto& chart = editor.vocalHistoryChart;

        processor.measMode.store (c.mode);
        processor.meterDispMode.store (0);
        learnUnits (processor, 0, 3000, 0.8);
        openWindow.tick();
        // The LUFS chart shows one point per 400 ms block, the RMS charts one per frame.
        ASSERT_EQ (chart.getFrameCount(), c.mode == 0 ? 3000 : 3003);
        EXPECT_TRUE (gainLineShown (chart));
        EXPECT_TRUE (editor.chartDynamics.valid);

        // The pass starts: the learned history goes, one live point per tick.
        processor.clearSectionHistory (0, true);
        processor.getSection (0).frozen.store (false);
        setLearning (processor, 0, true);
        c.publish (processor, -80.0f, -40.0f, -10.0f);
        openWindow.tick();
        EXPECT_EQ (chart.getFrameCount(), 1);
        EXPECT_FALSE (gainLineShown (chart));
        EXPECT_FALSE (editor.chartDynamics.valid);
        EXPECT_TRUE (std::isnan (editor.chartDynamics.instDynamics));
        EXPECT_EQ (editor.instDynamics.valueText, trw::editor::noValueText);
        EXPECT_TRUE (editor.spectrumChart.measuring);

        openWindow.tick();
        EXPECT_EQ (chart.getFrameCount(), 2);
        // Self from the second level, partner from the third: -40 and -10 span -48..-6.
        const auto range = chart.computeAutoRange();
        ASSERT_TRUE (range.valid);
        EXPECT_FLOAT_EQ (range.minDb, -48.0f);
        EXPECT_FLOAT_EQ (range.maxDb, -6.0f);

        // The pass ended but its result is not published yet: the points stay, asked again.
        setLearning (processor, 0, false);
        openWindow.tick();
        EXPECT_EQ (chart.getFrameCount(), 2);
        EXPECT_FALSE (editor.historyChartCache.dataValid);
        EXPECT_FALSE (editor.spectrumChart.measuring);

        learnUnits (processor, 0, 250, 0.8);
        openWindow.tick();
        EXPECT_EQ (chart.getFrameCount(), c.mode == 0 ? 250 : 253);
        EXPECT_TRUE (editor.historyChartCache.dataValid);
        EXPECT_TRUE (gainLineShown (chart));
    }
}

TEST_F (EditorChartFeed, ATickAfterAPassWithoutAResultTwiceClearsTheChart)
{
    auto& editor = openOn (2);
    auto& chart = editor.vocalHistoryChart;

    setLearning (*vocal, 0, true);
    window->tick (3);
    ASSERT_EQ (chart.getFrameCount(), 3);

    setLearning (*vocal, 0, false);
    window->tick();
    EXPECT_EQ (chart.getFrameCount(), 3);
    window->tick();
    EXPECT_EQ (chart.getFrameCount(), 0);
    EXPECT_TRUE (editor.historyChartCache.dataValid);
}

TEST_F (EditorChartFeed, SwitchingTheSectionReloadsChartAndDynamics)
{
    auto& editor = openOn (2);
    auto& chart = editor.vocalHistoryChart;
    learnUnits (*vocal, 0, 3000, 0.8);
    learnUnits (*vocal, 1, 4000, 0.3);
    const auto first = vocal->computeDynamics (0);
    const auto second = vocal->computeDynamics (1);
    ASSERT_TRUE (first.valid && second.valid);
    ASSERT_NE (first.vocalDynamics, second.vocalDynamics);

    window->tick();
    EXPECT_EQ (chart.getFrameCount(), 3000);
    EXPECT_DOUBLE_EQ (editor.chartDynamics.vocalDynamics, first.vocalDynamics);
    EXPECT_EQ (editor.instDynamics.valueText, dynamicsValueText (true, first.instDynamics));
    EXPECT_EQ (editor.vocalDynamics.getValueText(), dynamicsValueText (true, first.vocalDynamics));

    showSection (1);
    EXPECT_EQ (editor.chartSection, 1);
    EXPECT_EQ (chart.getFrameCount(), 4000);
    EXPECT_DOUBLE_EQ (editor.chartDynamics.vocalDynamics, second.vocalDynamics);
    EXPECT_EQ (editor.vocalDynamics.getValueText(), dynamicsValueText (true, second.vocalDynamics));

    // A section without data: the chart empties, the dynamics have nothing to say.
    showSection (2);
    EXPECT_EQ (chart.getFrameCount(), 0);
    EXPECT_FALSE (editor.chartDynamics.valid);
    EXPECT_FALSE (gainLineShown (chart));
    EXPECT_EQ (editor.instDynamics.valueText, trw::editor::noValueText);
    EXPECT_EQ (editor.instDynamics.getTooltip(), dynamicsTooltipText (false, vocal->tooltipLang.load()));
}

TEST_F (EditorChartFeed, OnlyAChangedKeyReloadsTheChart)
{
    auto& editor = openOn (2);
    auto& chart = editor.vocalHistoryChart;
    learnUnits (*vocal, 0, 300, 0.8);
    window->tick (2);

    struct Case
    {
        const char* what;
        std::function<void (TarrowinProcessor&)> change;
        bool reloads;
    };

    const std::vector<Case> cases {
        { "nothing", [] (TarrowinProcessor&) {}, false },
        { "RMS time within 0.001 s", [] (TarrowinProcessor& p) { p.rmsTimeSec.store (p.rmsTimeSec.load() + 0.0005f); }, false },
        { "RMS time", [] (TarrowinProcessor& p) { p.rmsTimeSec.store (p.rmsTimeSec.load() + 0.5f); }, true },
        { "lock", [] (TarrowinProcessor& p) { p.getSection (0).locked.store (true); }, true },
        { "a renewed history", [] (TarrowinProcessor& p) { renewRevision (p, 0); }, true },
        { "another section's history", [] (TarrowinProcessor& p) { renewRevision (p, 5); }, false },
        { "measurement mode", [] (TarrowinProcessor& p) { p.measMode.store (1); }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto revision = chart.getRevision();
        c.change (*vocal);
        editor.updateLearnHistoryCharts (false);
        EXPECT_EQ (chart.getRevision() != revision, c.reloads);
    }
}

//==================================================================================================
TEST_F (EditorChartFeed, AResetKeepsTheCaptureAsideAndANewResultBringsItBack)
{
    auto& editor = openOn (2);
    auto& chart = editor.spectrumChart;
    testrig::learnByHand (*vocal, 3);
    window->tick();
    ASSERT_NE (editor.spectrumFeedState.captureMask & (1u << 3), 0u);

    // What a pass captured, as the chart holds it.
    chart.sections[3].ownHasData = true;
    chart.sections[3].ownFrames.resize (4);

    vocal->resetSection (3);
    window->tick();
    EXPECT_TRUE (chart.sections[3].ownFrames.empty());
    EXPECT_NE (chart.backupMask & (1u << 3), 0u);
    EXPECT_EQ (editor.spectrumFeedState.captureMask & (1u << 3), 0u);

    testrig::learnByHand (*vocal, 3);
    window->tick();
    EXPECT_EQ (chart.sections[3].ownFrames.size(), 4u);
    EXPECT_EQ (chart.backupMask & (1u << 3), 0u);
    EXPECT_NE (editor.spectrumFeedState.captureMask & (1u << 3), 0u);

    // A pass starting on the section begins from nothing and keeps no backup.
    vocal->resetSection (3);
    window->tick();
    ASSERT_NE (chart.backupMask & (1u << 3), 0u);
    setLearning (*vocal, 3, true);
    window->tick();
    EXPECT_EQ (chart.backupMask & (1u << 3), 0u);
    EXPECT_TRUE (chart.sections[3].ownFrames.empty());
    EXPECT_EQ (editor.spectrumFeedState.lastLearning, 3);
}

TEST_F (EditorChartFeed, AnInstShowsItsFirstVocalsSectionOrA)
{
    auto& editor = openOn (1);
    inst->instTargetUiOpen.store (true);
    window->tick();

    struct Case
    {
        int published;
        int section;
        const char* letter;
    };

    for (const auto& c : { Case { 5, 5, "F" }, Case { 0, 0, "A" }, Case { 20, 15, "P" } })
    {
        SCOPED_TRACE (c.published);
        vocal->getLinkSlot()->currentSection.store (c.published);
        EXPECT_EQ (editor.spectrumSection(), c.section);
        editor.updateSpectrumChart();
        EXPECT_EQ (editor.spectrumChart.selectedSection, c.section);
        EXPECT_EQ (editor.spectrumChart.selectionKey, c.letter);
    }

    // The gain the INST applies, and the preview an INST never shows.
    inst->instMatchGain.store (2.0f);
    TarrowinProcessorTestAccess (*inst).setParameter ("instOffset", 1.5f);
    editor.updateSpectrumChart();
    EXPECT_NEAR (editor.spectrumChart.totalGainDb, 3.5f, 1.0e-4f);
    EXPECT_FALSE (editor.spectrumChart.appliedPreview.active);

    // Without a VOCAL partner: section A.
    vocal->getLinkSlot()->currentSection.store (7);
    testrig::setRole (*vocal, 0);
    EXPECT_EQ (editor.spectrumSection(), 0);
}

TEST_F (EditorChartFeed, AnInstMeasurementStartsAFreshCaptureAndAnUnfrozenResultIsKeptAside)
{
    auto& editor = openOn (1);
    auto& chart = editor.spectrumChart;
    inst->instTargetUiOpen.store (true);
    vocal->getLinkSlot()->currentSection.store (2);
    window->tick();

    chart.sections[2].ownHasData = true;
    inst->instFrozen.store (true);
    editor.syncSpectrumCaptures();

    // Unfrozen: aside; frozen again: back.
    inst->instFrozen.store (false);
    editor.syncSpectrumCaptures();
    EXPECT_FALSE (chart.sections[2].ownHasData);
    EXPECT_NE (chart.backupMask & (1u << 2), 0u);
    inst->instFrozen.store (true);
    editor.syncSpectrumCaptures();
    EXPECT_TRUE (chart.sections[2].ownHasData);

    // A measurement starts: nothing kept.
    inst->instLearning.store (true);
    editor.syncSpectrumCaptures();
    EXPECT_FALSE (chart.sections[2].ownHasData);
    EXPECT_EQ (editor.spectrumFeedState.lastLearning, 2);
    chart.sections[2].ownHasData = true;
    editor.syncSpectrumCaptures();
    EXPECT_TRUE (chart.sections[2].ownHasData) << "only the start of a measurement resets";
    inst->instLearning.store (false);
}

TEST_F (EditorChartFeed, RoleInstHidesTheVocalGainLineAndEmptiesThePreview)
{
    auto& editor = openOn (2);
    testrig::learnByHand (*vocal, 0);
    renewRevision (*vocal, 0);
    window->tick();
    ASSERT_TRUE (gainLineShown (editor.vocalHistoryChart));
    ASSERT_TRUE (editor.spectrumChart.appliedPreview.active);

    // The Tone Match panel's own preview belongs to the panel: a tick never writes it.
    editor.spectrumChart.tonePreview.active = true;
    editor.spectrumChart.tonePreview.section = 7;
    editor.spectrumChart.tonePreview.tiltDbPerOct = 1.5f;

    // An INST feeds its spectrum only where it shows one, in target mode; the mix bus's
    // instance steps back so that this one is the only INST.
    testrig::setRole (*inst, 0);
    testrig::setRole (*vocal, 1);
    window->tick();
    EXPECT_FALSE (gainLineShown (editor.vocalHistoryChart));
    EXPECT_EQ (editor.chartSection, -1);
    vocal->instTargetUiOpen = true;
    window->tick();

    const auto& preview = editor.spectrumChart.appliedPreview;
    EXPECT_FALSE (preview.active);
    EXPECT_FALSE (preview.hasSection);
    EXPECT_FALSE (preview.hasReference);
    EXPECT_EQ (preview.section, 0);
    EXPECT_FLOAT_EQ (preview.lowHz, 200.0f);
    EXPECT_FLOAT_EQ (preview.highHz, 8000.0f);
    EXPECT_FLOAT_EQ (preview.eqScaleDb, 3.0f);
    EXPECT_FLOAT_EQ (preview.pivotHz, 1000.0f);
    EXPECT_FLOAT_EQ (preview.secondPivotHz, 1000.0f);
    for (const auto* curve : { &preview.sectionDb, &preview.sectionPeakDb, &preview.referenceDb, &preview.previewEqDb })
        EXPECT_TRUE (std::all_of (curve->begin(), curve->end(), [] (float v) { return v == 0.0f; }));

    EXPECT_TRUE (editor.spectrumChart.tonePreview.active);
    EXPECT_EQ (editor.spectrumChart.tonePreview.section, 7);
    EXPECT_FLOAT_EQ (editor.spectrumChart.tonePreview.tiltDbPerOct, 1.5f);
}

//==================================================================================================
TEST_F (EditorChartFeed, MatchedCurveWeighsSectionsOfFiveFramesOrMoreByTheirGain)
{
    auto& editor = openOn (2);
    auto& chart = editor.spectrumChart;
    TarrowinProcessorTestAccess (*vocal).setParameter (TarrowinProcessor::makeOffsetParamId (1), 3.0f);
    captureSpectrum (*vocal, 0, 4, -10.0f);
    captureSpectrum (*vocal, 1, 5, -30.0f);
    window->tick();

    // Section A's four frames stay out: the curve is B's level moved by B's gain.
    EXPECT_FLOAT_EQ (chart.sectionGainDb[1], 3.0f);
    EXPECT_FLOAT_EQ (chart.totalCurveDb[0], -200.0f) << "a band without power";
    for (const size_t b : { 1u, 40u, 100u })
        EXPECT_NEAR (chart.totalCurveDb[b], -27.0f, 1.0e-3f) << b;

    // The shown section A has too few frames for a spectrum of its own.
    const auto& preview = chart.appliedPreview;
    EXPECT_TRUE (preview.active);
    EXPECT_EQ (preview.section, 0);
    EXPECT_FALSE (preview.hasSection);
    EXPECT_FALSE (preview.hasReference) << "one section with energy is no reference";

    editor.shownSection = 1;
    editor.syncToneMatchState();
    EXPECT_TRUE (preview.hasSection);
    EXPECT_EQ (preview.section, 1);
    EXPECT_NEAR (preview.sectionDb[40], -30.0f, 1.0e-3f);
    EXPECT_NEAR (preview.referenceDb[40], -27.0f, 1.0e-3f);
    EXPECT_FLOAT_EQ (preview.eqScaleDb, 3.0f);
    EXPECT_TRUE (std::all_of (preview.appliedEqDb.begin(), preview.appliedEqDb.end(), [] (float v) { return v == 0.0f; }));

    // A second section of six frames at 0 dB gain: both count, each by its own weight.
    captureSpectrum (*vocal, 2, 6, -30.0f);
    editor.syncToneMatchState();
    const auto power = std::pow (10.0, -3.0);
    const auto expected = 10.0 * std::log10 ((std::pow (10.0, 0.3) * 5.0 * power + 6.0 * power) / 11.0);
    EXPECT_NEAR (chart.totalCurveDb[40], (float) expected, 1.0e-3f);
    EXPECT_TRUE (preview.hasReference);
}

TEST_F (EditorChartFeed, PreviewCarriesTheTiltOfTheShownSection)
{
    auto& editor = openOn (2);
    captureSpectrum (*vocal, 1, 8, -30.0f);
    editor.shownSection = 1;
    editor.syncToneMatchState();
    const auto& preview = editor.spectrumChart.appliedPreview;
    EXPECT_TRUE (std::all_of (preview.previewEqDb.begin(), preview.previewEqDb.end(), [] (float v) { return v == 0.0f; }))
        << "no Tone Match";

    auto settings = vocal->getToneMatchSettings();
    settings.enabled = true;
    settings.valid[1] = true;
    settings.slope[1] = 2.0f;
    settings.appliedSlope[1] = 2.0f;
    settings.manualPivotHz[1] = 1000.0f;
    vocal->setToneMatchSettings (settings);
    ASSERT_EQ (vocal->getToneSectionStatus (1).state, 4);

    editor.syncToneMatchState();

    // 2 dB per octave about 1 kHz at the band centres 20 * 1000^((b + 0.5) / 128).
    for (const int b : { 40, 60, 72, 90, 110 })
    {
        const auto hz = 20.0 * std::pow (1000.0, (b + 0.5) / 128.0);
        EXPECT_NEAR (preview.previewEqDb[(size_t) b], 2.0 * std::log2 (hz / 1000.0), 0.5) << hz << " Hz";
    }

    const auto key = editor.tonePreviewCache.eqKey;
    EXPECT_EQ (key.state, 4);
    EXPECT_FLOAT_EQ (key.tiltDbPerOct, 2.0f);
    EXPECT_DOUBLE_EQ (editor.tonePreviewCache.sampleRate, 48000.0);
}
