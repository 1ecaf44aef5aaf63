// Chart feeding: the VOCAL learn-history chart and the dynamics read-outs, and the spectrum chart
// with its live spectra, section captures, section ranges and the applied Tone Match preview.
// Everything is polled on the refresh tick; the expensive work (history reloads, dynamics, band
// statistics, the tilt design) runs only when its keys change.

#include "ui/editor/TarrowinEditor.h"

#include "plugin/TarrowinProcessor.h"
#include "plugin/ToneMatchState.h"
#include "ui/editor/EditorShared.h"
#include "ui/widgets/TextBuilders.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// An input level below this marks an appended history point as gated.
constexpr float belowGateLevel = -70.0f;
// Sections with fewer frames than this count neither toward the matched curve nor as a shown
// section.
constexpr int minimumToneFrames = 5;

// Sections run from 0 to 15; for example, 20 becomes 15 and -1 becomes 0.
int clampSection (int section)
{
    return juce::jlimit (0, 15, section);
}

// NaN values plus valid = false tell the read-outs that no comparison exists.
DynamicsComparison invalidDynamics()
{
    DynamicsComparison comparison;
    comparison.valid = false;
    comparison.vocalDynamics = std::numeric_limits<double>::quiet_NaN();
    comparison.instDynamics = std::numeric_limits<double>::quiet_NaN();
    return comparison;
}

// An id the value tree does not hold yields the fallback instead of a read.
float readParameter (TarrowinProcessor& processor, const char* id, float fallback)
{
    const auto* value = processor.getValueTreeState().getRawParameterValue (id);
    return value != nullptr ? value->load() : fallback;
}

// Float fields where NaN must count as a change, so a broken value still gets written.
bool differs (float a, float b) noexcept
{
    // Because NaN compares unequal to itself, a NaN on either side counts as a difference.
    return ! (a == b);
}

// b must hold at least a.size() elements, since only a's size bounds the loop. A NaN anywhere
// makes the arrays differ, so a NaN curve is rewritten each time.
template <typename Array>
bool sameArray (const Array& a, const Array& b) noexcept
{
    for (size_t i = 0; i < a.size(); ++i)
        if (differs (a[i], b[i]))
            return false;

    return true;
}

// Only the fields the editor fills and the chart draws; the chart repaints only on a change.
bool samePreview (const SpectrumChart::TonePreview& a, const SpectrumChart::TonePreview& b) noexcept
{
    return a.active == b.active && a.hasSection == b.hasSection && a.hasReference == b.hasReference
        && a.auditionEq == b.auditionEq && a.tiltEditable == b.tiltEditable && a.rangeEditable == b.rangeEditable
        && ! differs (a.lowHz, b.lowHz) && ! differs (a.highHz, b.highHz) && a.editToken == b.editToken
        && a.section == b.section && ! differs (a.eqScaleDb, b.eqScaleDb) && ! differs (a.tiltDbPerOct, b.tiltDbPerOct)
        && ! differs (a.secondTiltDbPerOct, b.secondTiltDbPerOct) && ! differs (a.pivotHz, b.pivotHz)
        && ! differs (a.secondPivotHz, b.secondPivotHz) && a.auditionActive == b.auditionActive
        && a.auditionLevelOnly == b.auditionLevelOnly && ! differs (a.levelOffsetDb, b.levelOffsetDb)
        && sameArray (a.sectionDb, b.sectionDb) && sameArray (a.sectionPeakDb, b.sectionPeakDb)
        && sameArray (a.referenceDb, b.referenceDb) && sameArray (a.previewEqDb, b.previewEqDb)
        && sameArray (a.appliedEqDb, b.appliedEqDb);
}

void applyPreview (SpectrumChart& chart, const SpectrumChart::TonePreview& preview)
{
    // An equal preview is neither copied nor repainted.
    if (samePreview (chart.appliedPreview, preview))
        return;

    chart.appliedPreview = preview;
    chart.repaint();
}
} // namespace

//==================================================================================================
void TarrowinEditor::updateLearnHistoryCharts (bool learningShown)
{
    // Called each tick. Outside learning, the VOCAL history chart reloads from the processor only
    // when its key changes; during learning, live points are appended instead. chartFeedFlag
    // carries whether the last tick fed live points.
    const auto language = processorRef.tooltipLang.load();
    // Mode is kept to 0–2, and 0 means momentary LUFS, as the live branch shows.
    const auto mode = juce::jlimit (0, 2, (int) processorRef.measMode.load());

    vocalHistoryChart.setJapanese (language == 1);
    instHistoryChart.setJapanese (language == 1);
    vocalHistoryChart.setUnit (lufsUnitText (mode));

    // Setting chartSection to -1 makes the first VOCAL tick afterwards count as a section change,
    // so the chart is cleared and reloaded.
    if (processorRef.getRoleValue() != roleVocal)
    {
        chartSection = -1;
        chartFeedFlag = false;
        historyChartCache.dataValid = false;
        vocalHistoryChart.setGainCurve (0.0f, false);
        return;
    }

    const auto section = clampSection (shownSection);
    const auto sectionChanged = section != chartSection;

    if (sectionChanged)
    {
        chartDynamics = invalidDynamics();
        chartSection = section;
        chartFeedFlag = false;
        historyChartCache.dataValid = false;
        vocalHistoryChart.clear();
    }

    auto& cache = historyChartCache;
    const auto& record = processorRef.getSection (section);

    // Data only reloads while no drag is in progress, so a trim the user is dragging is not
    // overwritten.
    if (! learningShown)
    {
        if (vocalHistoryChart.getDragMode() == LearnHistoryChart::noDrag)
        {
            const auto historyKey = processorRef.sectionDataRevision[(size_t) section].load();
            const auto rmsTime = processorRef.rmsTimeSec.load();
            const auto generation = processorRef.getCustomSettingsGeneration();
            const auto locked = record.locked.load();

            // Any change in section, data revision, mode, custom-settings generation or lock state
            // forces a reload. RMS time counts only beyond 0.001 s: 1.0 against 1.0004 keeps the
            // cache, 1.0 against 1.1 reloads. A true chartFeedFlag means live feeding just ended.
            const auto reload = chartFeedFlag || ! cache.dataValid || cache.section != section
                             || cache.historyKey != historyKey || cache.mode != mode
                             || ! (std::abs (cache.rmsTime - rmsTime) <= 0.001f) || cache.generation != generation
                             || cache.locked != locked;

            if (reload)
            {
                // The key is stored only once the chart shows the matching result, so a missed
                // reload repeats on the next tick.
                const auto storeKey = [&]
                {
                    cache.section = section;
                    cache.historyKey = historyKey;
                    cache.mode = mode;
                    cache.rmsTime = rmsTime;
                    cache.generation = generation;
                    cache.locked = locked;
                    cache.dataValid = true;
                };

                // Dynamics are recomputed on every reload, including a retry, so the read-outs
                // follow the data.
                chartDynamics = processorRef.computeDynamics (section);
                const auto data = processorRef.getSectionHistoryChartData (section);

                if (data.hasData)
                {
                    vocalHistoryChart.setData (data);
                    storeKey();
                }
                else if (! chartFeedFlag || sectionChanged)
                {
                    vocalHistoryChart.clear();
                    storeKey();
                }
                else
                {
                    // Right after a pass the result may not be published yet: the live points
                    // stay, and the next tick asks again.
                    cache.dataValid = false;
                }
            }

            // The gain curve is drawn only for a frozen section whose chart has frames.
            if (record.frozen.load() && vocalHistoryChart.getFrameCount() > 0)
                vocalHistoryChart.setGainCurve (processorRef.getSectionGainDb (section), true);
            else
                vocalHistoryChart.setGainCurve (0.0f, false);
        }
    }
    else
    {
        chartDynamics = invalidDynamics();

        // On the first live tick (chartFeedFlag still false) the chart is cleared once; later
        // ticks only append.
        if (! chartFeedFlag)
            vocalHistoryChart.clear();

        const auto momentary = mode == 0;
        const auto first = momentary ? processorRef.vocalMomentaryLufs.load() : processorRef.vocalRmsDb.load();
        const auto second = momentary ? processorRef.vocalMomentaryOutLufs.load() : processorRef.vocalRmsOutDb.load();
        const auto third = momentary ? processorRef.instMomentaryLufs.load() : processorRef.instRmsDb.load();

        // The output level and the INST level are plotted, and the point is gated on the vocal
        // input level.
        vocalHistoryChart.appendPoint (second, third, first < belowGateLevel);
        vocalHistoryChart.setGainCurve (0.0f, false);
    }

    // The read-outs are refreshed every tick, from the last computed dynamics or invalid ones
    // during learning.
    vocalDynamics.setComparison (chartDynamics, (double) processorRef.dynamicsTolerance.load(), language);

    const auto instText = dynamicsValueText (chartDynamics.valid, chartDynamics.instDynamics);
    // The INST value repaints only when its text changes.
    if (instDynamics.valueText != instText)
    {
        instDynamics.valueText = instText;
        instDynamics.repaint();
    }

    instDynamics.setTooltip (dynamicsTooltipText (chartDynamics.valid, language));
    // The next tick reads this to tell the first live tick and the first tick after a pass.
    chartFeedFlag = learningShown;
}

//==================================================================================================
int TarrowinEditor::spectrumSection() const
{
    // VOCAL shows its own displayed section, INST follows its VOCAL partner's current section, and
    // with no partner it falls back to section 0.
    if (processorRef.getRoleValue() == roleVocal)
        return clampSection (shownSection);

    if (const auto partner = processorRef.findPartnerSlot (roleVocal))
        return clampSection (partner->currentSection.load());

    return 0;
}

void TarrowinEditor::updateSpectrumChart()
{
    // Captures are reset or restored before anything is fed, so a new pass starts on an empty
    // section.
    syncSpectrumCaptures();

    const auto role = processorRef.getRoleValue();
    const auto vocal = role == roleVocal;

    // The chart keeps being fed while hidden for VOCAL and for an open INST target view; other
    // cases stop here.
    if (! spectrumChart.isVisible())
    {
        const auto instTarget = role == roleInst && ! processorRef.roleConflict.load() && processorRef.instTargetUiOpen.load();
        if (! vocal && ! instTarget)
            return;
    }

    const auto section = spectrumSection();
    // Sections are labelled by letter: 0 is "A", 15 is "P".
    spectrumChart.selectSection (section, juce::String::charToString ((juce::juce_wchar) ('A' + section)));

    // For INST the total is the match gain plus the instOffset parameter; for example, -2.5 dB and
    // 1.0 dB give -1.5 dB.
    const auto gain = vocal ? processorRef.getSectionGainDb (section)
                            : processorRef.instMatchGain.load() + readParameter (processorRef, "instOffset", 0.0f);
    if (differs (spectrumChart.totalGainDb, gain))
    {
        spectrumChart.totalGainDb = gain;
        spectrumChart.repaint();
    }

    const auto ownSlot = processorRef.getLinkSlot();
    // The own slot is labelled with its own role and the partner slot with the opposite one.
    spectrumChart.feedSpectra (ownSlot, vocal ? "VOCAL" : "INST", processorRef.findPartnerSlot (vocal ? roleInst : roleVocal),
                               vocal ? "INST" : "VOCAL");

    syncToneMatchState();

    if (vocal)
    {
        // The other sections with results get their ranges from the processor. The selected one is
        // skipped here and takes its range from the history chart below.
        for (int i = 0; i < 16; ++i)
        {
            if (i == section || ! sectionCellStates[(size_t) i].hasResult)
                continue;

            const auto& record = processorRef.getSection (i);
            const auto analysed = record.analysisSeconds.load();
            // Analysed seconds above 0.05 are used; otherwise the recorded length is.
            const auto seconds = analysed > 0.05f ? analysed : record.seconds.load();
            spectrumChart.setSectionRange (i, record.trimStart.load(), record.trimEnd.load(), seconds,
                                           processorRef.getSectionExcludedRanges (i));
        }
    }

    const auto live = vocal ? processorRef.getLearningSection() >= 0 : processorRef.instLearning.load();

    if (live != spectrumChart.measuring)
    {
        spectrumChart.measuring = live;
        // Hover is reset when measuring starts, not when it stops.
        if (live)
            spectrumChart.resetHover();
        spectrumChart.repaint();
    }

    if (! live)
    {
        const auto& history = vocal ? vocalHistoryChart : instHistoryChart;

        // The selected range mirrors the history chart only when the chart has frames and no drag
        // is in progress.
        if (history.getFrameCount() > 0 && history.getDragMode() == LearnHistoryChart::noDrag)
            spectrumChart.setSelectedSectionRange (history.getTrimStart(), history.getTrimEnd(), history.getSeconds(),
                                                   history.getExcludedRanges());
        return;
    }

    // Live time comes from the INST analysis length, or for VOCAL from the own slot's entry for
    // the section (0 with no slot).
    auto seconds = processorRef.instAnalysisSeconds.load();
    if (vocal)
        seconds = ownSlot != nullptr ? ownSlot->selfEntries[(size_t) section].seconds.load() : 0.0f;

    spectrumChart.advanceLive (seconds);
}

void TarrowinEditor::syncSpectrumCaptures()
{
    // captureMask holds one bit per section the chart keeps a capture for, and each tick compares
    // it with the section's result. Starting a pass empties the capture, losing a result sets the
    // capture aside, and regaining one restores it.
    const auto role = processorRef.getRoleValue();
    auto& feed = spectrumFeedState;

    if (role == roleVocal)
    {
        const auto learningIndex = processorRef.getLearningSection();

        for (int i = 0; i < 16; ++i)
        {
            // For example, section 3 maps to bit 0x8.
            const auto bit = 1u << (unsigned) i;
            const auto hasResult = sectionCellStates[(size_t) i].hasResult;

            // Only the tick where learning moves to this section counts as a start, because
            // lastLearning still holds the earlier index.
            if (i == learningIndex && feed.lastLearning != i)
            {
                // A new pass starts from an empty capture; the old one is not worth keeping.
                spectrumChart.resetSection (i, false);
                spectrumChart.resetLiveCurves();
                spectrumChart.repaint();
                // After the reset the bit follows whether a result already exists.
                feed.captureMask = hasResult ? (feed.captureMask | bit) : (feed.captureMask & ~bit);
            }
            else if ((feed.captureMask & bit) != 0 && ! hasResult)
            {
                // A reset may be undone: keep the capture aside until the result comes back.
                spectrumChart.resetSection (i, true);
                spectrumChart.repaint();
                feed.captureMask &= ~bit;
            }
            else if ((feed.captureMask & bit) == 0 && hasResult)
            {
                spectrumChart.restoreSection (i);
                feed.captureMask |= bit;
            }
        }

        feed.lastLearning = learningIndex;
        return;
    }

    if (role != roleInst)
        return;

    const auto section = spectrumSection();
    // -1 means no INST measurement; otherwise the measured section is the displayed one.
    const auto measuring = processorRef.instLearning.load() ? section : -1;
    const auto frozen = processorRef.instFrozen.load();

    // For INST, a new measurement empties the capture, losing the freeze sets it aside, and
    // gaining the freeze restores it.
    if (measuring == section && feed.lastLearning != section)
    {
        spectrumChart.resetSection (section, false);
        spectrumChart.resetLiveCurves();
        spectrumChart.repaint();
    }
    else if (feed.instFrozen && ! frozen)
    {
        spectrumChart.resetSection (section, true);
        spectrumChart.repaint();
    }
    else if (! feed.instFrozen && frozen)
    {
        spectrumChart.restoreSection (section);
    }

    feed.instFrozen = frozen;
    feed.lastLearning = measuring;
}

//==================================================================================================
void TarrowinEditor::syncToneMatchState()
{
    // Outside VOCAL, or during any learning pass, an empty preview with active false is applied,
    // which clears what the chart shows.
    if (processorRef.getRoleValue() != roleVocal || processorRef.getLearningSection() >= 0)
    {
        applyPreview (spectrumChart, SpectrumChart::TonePreview {});
        return;
    }

    auto& cache = tonePreviewCache;

    // A change in any section's data revision, or in the settings, recomputes the band statistics.
    std::array<uint64_t, 16> keys {};
    for (size_t i = 0; i < keys.size(); ++i)
        keys[i] = processorRef.sectionDataRevision[i].load();

    auto settings = processorRef.getToneMatchSettings();

    if (! cache.valid || keys != cache.sectionKeys || ! sameToneMatchState (settings, cache.settings))
    {
        cache.snapshot = processorRef.computeToneBandStats (settings);
        cache.sectionKeys = keys;
        cache.settings = std::move (settings);
        cache.valid = true;
    }

    const auto& snapshot = cache.snapshot;
    constexpr auto numBands = SpectrumChart::numBands;

    // The matched curve: the vocal as the gains make it, every section's power weighted by its gain.
    std::array<float, 16> gains {};
    std::array<double, numBands> sums {};
    std::array<uint64_t, numBands> counts {};

    // Gains are collected for all 16 sections, including those left out of the curve.
    for (int i = 0; i < 16; ++i)
    {
        gains[(size_t) i] = processorRef.getSectionGainDb (i);

        if (snapshot.accumulators == nullptr || snapshot.sections[(size_t) i].frameCount < minimumToneFrames)
            continue;

        // A dB gain becomes a power weight: -6 dB gives 10^-0.6 ≈ 0.251.
        const auto weight = std::pow (10.0, (double) gains[(size_t) i] / 10.0);
        const auto& acc = (*snapshot.accumulators)[(size_t) i];

        // Per band, weighted power sums and frame counts accumulate across sections.
        for (size_t b = 0; b < (size_t) numBands; ++b)
        {
            sums[b] += weight * acc.sum[b];
            counts[b] += acc.count[b];
        }
    }

    SpectrumChart::Bands total {};
    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        auto value = trw::tone::noLevelDb;
        // The mean weighted power is turned back into dB and floored at noLevelDb. For example, a
        // sum of 2.0 over 4 frames gives 0.5, about -3.01 dB. Empty bands stay at noLevelDb.
        if (counts[b] > 0 && sums[b] > 0.0)
            value = std::max (trw::tone::noLevelDb, (float) (10.0 * std::log10 (sums[b] / (double) counts[b])));
        total[b] = value;
    }

    // The chart's gains and curve are replaced and repainted only when either differs.
    if (! sameArray (gains, spectrumChart.sectionGainDb) || ! sameArray (total, spectrumChart.totalCurveDb))
    {
        spectrumChart.sectionGainDb = gains;
        spectrumChart.totalCurveDb = total;
        spectrumChart.repaint();
    }

    const auto section = clampSection (spectrumSection());
    const auto& stats = snapshot.sections[(size_t) section];

    SpectrumChart::TonePreview preview;
    preview.active = true;
    // A section counts only with at least five frames and at least one band above the floor.
    preview.hasSection = stats.frameCount >= minimumToneFrames
                      && std::any_of (stats.spectrumDb.begin(), stats.spectrumDb.end(),
                                      [] (float v) { return v > trw::tone::noLevelDb; });
    preview.hasReference = snapshot.settings.referenceValid;
    preview.section = section;
    preview.sectionDb = stats.spectrumDb;
    preview.sectionPeakDb = stats.peakDb;
    preview.referenceDb = snapshot.overallDb;

    // The tilt the section plays with, as a response at the band centres.
    const auto status = processorRef.getToneSectionStatus (section);
    // Before the processor has a sample rate, 48 kHz is used for the design.
    const auto rate = processorRef.getSampleRate() > 0.0 ? processorRef.getSampleRate() : 48000.0;

    // The tilt filter is redesigned only when the rate, the section state, the tilt or the pivot
    // changes.
    if (rate != cache.sampleRate || status.state != cache.eqKey.state || differs (status.tiltDbPerOct, cache.eqKey.tiltDbPerOct)
        || differs (status.pivotHz, cache.eqKey.pivotHz))
    {
        cache.filterSet = {};
        cache.filterSet.sampleRate = rate;
        // Only the first filter slot holds the tilt; the rest stay as reset by the {} above.
        cache.filterSet.bands[0] = trw::tone::designTilt (status.tiltDbPerOct, rate, (double) status.pivotHz);
        cache.sampleRate = rate;
        cache.eqKey = status;

        for (int b = 0; b < numBands; ++b)
        {
            // Band centres are log-spaced between 20 Hz and 20 kHz. A band where (b + 0.5) /
            // numBands is 0.5 sits at 20·√1000 ≈ 632 Hz.
            const auto hz = 20.0 * std::pow (1000.0, ((double) b + 0.5) / (double) numBands);
            cache.responseDb[(size_t) b] = (float) trw::weighting::responseDb (cache.filterSet, hz);
        }
    }

    // The cached response is reused when nothing changed, and applyPreview repaints only on a
    // difference.
    preview.previewEqDb = cache.responseDb;
    applyPreview (spectrumChart, preview);
}
