#pragma once

#include "engines/AnalysisFrame.h"
#include "engines/LoudnessMeter.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

// An excluded stretch of a learn history, as fractions 0..1 of its length. Lists of them are
// kept normalised (trw::normaliseRanges): sorted by start, merged, none empty.
struct ExcludedRange
{
    float start = 0.0f;
    float end = 0.0f;

    friend bool operator== (const ExcludedRange& a, const ExcludedRange& b) noexcept
    {
        // Exact on purpose: an edit that stores the same floats again must count as no change.
        return a.start == b.start && a.end == b.end;
    }

    friend bool operator!= (const ExcludedRange& a, const ExcludedRange& b) noexcept { return ! (a == b); }
};

// What the learn-history chart draws for one history, filled by value on the message thread.
struct HistoryChartData
{
    bool hasData = false;
    bool editable = false; // trim and exclusions may be edited with the mouse now
    float trimStart = 0.0f;
    float trimEnd = 1.0f;
    float seconds = 0.0f;
    std::vector<ExcludedRange> excludedRanges;
    std::vector<float> selfLufs;    // one level per history unit, own signal
    std::vector<float> partnerLufs; // the same for the INST signal
    std::vector<bool> belowGate;    // the own level is under the -70 gate
};

// Vocal against INST dynamics over the kept stretch of a learn pass.
struct DynamicsComparison
{
    bool valid = false;       // at least 50 jointly gated 400 ms windows
    uint64_t windowCount = 0; // jointly gated 400 ms windows
    double vocalDynamics = 0.0; // P90 - P10 of the 400 ms window loudness, LU
    double instDynamics = 0.0;
    double vocalRange = std::numeric_limits<double>::quiet_NaN(); // loudness range after EBU Tech 3342, LU
    double instRange = std::numeric_limits<double>::quiet_NaN();
    bool rangeValid = false;  // at least 60 s kept and both ranges finite
};

namespace trw
{
// Finite, ordered, clamped to 0..1, non-empty, sorted and merged (ranges that touch merge too).
std::vector<ExcludedRange> normaliseRanges (std::vector<ExcludedRange> ranges);

// Loudness of a learn history, recomputed from its frames for a trim window and excluded ranges.
// Three kinds of history, one entry per 100 ms:
//   LUFS                 double: mean-square K-weighted energy of the 400 ms gating block
//   K-weighted RMS       AnalysisFrame: energy sum and sample count of the 100 ms block
//   Custom Weighted RMS  CustomRmsFrame: the same through the custom filters, with their generation
// All pure. remeasure and the loudness readings allocate nothing, because the commit of a learn
// pass runs them on the audio thread under the section lock; the chart and dynamics functions
// allocate and belong on the message thread.
// Results are LUFS (LUFS history) or dB without the 0.691 offset (RMS histories); -120 = none.
namespace history
{
    constexpr float noValue = -120.0f;
    using loudness::absoluteGateEnergy;

    // Frames [first, last) of a history.
    struct FrameRange
    {
        uint64_t first = 0;
        uint64_t last = 0;

        uint64_t size() const noexcept { return last > first ? last - first : 0; }
        bool empty() const noexcept { return last <= first; }
    };

    struct TrimRange
    {
        float start = 0.0f;
        float end = 1.0f;
    };

    // The frames that a pair of fractions covers in a history of n frames. The bounds may come in
    // either order and are clamped to 0..1. Every non-empty history yields at least one frame, so
    // a zero-width range still names the frame that holds it. Non-finite bounds give no frame.
    FrameRange rangeToFrames (uint64_t n, float start, float end) noexcept;
    // The same mapping for a trim window.
    FrameRange trimToFrames (uint64_t n, float start, float end) noexcept;

    // Calls visit (first, last) for each maximal stretch of frames inside the trim window and outside
    // every excluded range, in ascending order. The ranges are expected sorted (normaliseRanges).
    template <typename Visitor>
    void keptSegments (uint64_t n, float trimStart, float trimEnd, const std::vector<ExcludedRange>& excluded, Visitor&& visit)
    {
        const auto window = rangeToFrames (n, trimStart, trimEnd);
        auto cursor = window.first;

        for (const auto& range : excluded)
        {
            if (cursor >= window.last)
                return;

            const auto cut = rangeToFrames (n, range.start, range.end);
            if (cursor >= cut.last || cut.first >= window.last)
                continue;

            if (cursor < cut.first)
                visit (cursor, cut.first);

            cursor = cursor > cut.last ? cursor : cut.last;
        }

        if (cursor < window.last)
            visit (cursor, window.last);
    }

    // Trim window clamped to 0..1, ordered, and at least one unit wide; a window at the end of the
    // history is widened backwards.
    TrimRange clampTrim (float trimStart, float trimEnd, uint64_t units) noexcept;

    // Units inside the trim window and outside every excluded range.
    uint64_t includedFrameCount (uint64_t units, float trimStart, float trimEnd, const std::vector<ExcludedRange>& excluded) noexcept;

    // Duration of n overlapping 400 ms blocks taken every 100 ms, never more than the analysed
    // duration when that is known (above 0.05 s).
    float secondsForUnits (uint64_t n, float analysisSeconds) noexcept;

    // -120 at or below 1e-12 (and for a non-finite energy).
    float energyToLufs (double energy) noexcept;
    double lufsToEnergy (double lufs) noexcept;

    // Writes the chart series of LUFS histories: the levels of the first `count` entries (capped to
    // the histories' lengths) and the below-gate marks of the own history. Without an INST history
    // partnerLufs is left empty.
    void fillSeries (HistoryChartData& record, const std::vector<double>& own, const std::vector<double>* inst, uint64_t count);

    //==============================================================================================
    // LUFS history

    // ITU-R BS.1770 integrated loudness (absolute gate -70 LUFS, relative gate -10 LU) of the kept frames.
    float lufsLoudness (const std::vector<double>& history, float trimStart, float trimEnd, const std::vector<ExcludedRange>& excluded) noexcept;

    // One flag per frame: 1 where the frame is kept and passes both gates of lufsLoudness.
    std::vector<uint8_t> gateFlags (const std::vector<double>& history, float trimStart, float trimEnd, const std::vector<ExcludedRange>& excluded);

    // Loudness of the frames whose flag is set (no gate of its own): the INST side over the frames
    // in which the vocal passed.
    float flaggedLufs (const std::vector<double>& history, const std::vector<uint8_t>& flags) noexcept;

    //==============================================================================================
    // RMS histories: the average of the dB levels of windows of rmsTime seconds that end on each
    // kept frame and never reach back across the start of their kept stretch. Windows under -70 dB
    // are skipped, so silence does not pull the reading down. Only the first frameCap frames count.

    float rmsLoudness (const std::vector<AnalysisFrame>& frames, float trimStart, float trimEnd, double rmsTimeSeconds,
                       const std::vector<ExcludedRange>& excluded, uint64_t frameCap) noexcept;

    // The RMS time is clamped to 0.5..10 s (3 s when not finite).
    float customRmsLoudness (const std::vector<CustomRmsFrame>& frames, float trimStart, float trimEnd, double rmsTimeSeconds,
                             uint64_t frameCap, const std::vector<ExcludedRange>& excluded) noexcept;

    // Chart curves: one dB value per frame, windows over the whole history. Empty when no frame
    // holds a sample.
    std::vector<float> rmsCurve (const std::vector<AnalysisFrame>& frames, double rmsTimeSeconds);
    std::vector<float> customRmsCurve (const std::vector<CustomRmsFrame>& frames, double rmsTimeSeconds);

    //==============================================================================================
    // Section-level computations. The processor copies (or references) a section's fields under
    // the section mutex, calls these, and writes the results back.

    // Recomputing a learned section for the measurement mode in force (0 LUFS, 1 K-weighted RMS,
    // 2 Custom Weighted RMS; other values are clamped). The `current` fields carry the section's
    // present values so that every field of the result can be written back as it stands.
    struct RemeasureInput
    {
        int mode = 0;
        // Null and empty both mean "not there". Not owned; must outlive the call.
        const std::vector<AnalysisFrame>* selfFrames = nullptr;
        const std::vector<AnalysisFrame>* partnerFrames = nullptr;
        const std::vector<CustomRmsFrame>* customSelfFrames = nullptr;
        const std::vector<CustomRmsFrame>* customPartnerFrames = nullptr;
        const std::vector<ExcludedRange>* excludedRanges = nullptr;
        int64_t customGeneration = 0; // the Custom Weighted RMS settings generation now in force
        double rmsTimeSeconds = 3.0;
        float analysisSeconds = 0.0f;
        float offsetDb = 0.0f; // the section's offset parameter (0 when absent)

        float trimStart = 0.0f;
        float trimEnd = 1.0f;
        bool frozen = false;
        float selfLufs = noValue;
        float partnerLufs = noValue;
        float gainDb = 0.0f;
        float seconds = 0.0f;
    };

    struct RemeasureResult
    {
        bool result = false;          // remeasureSection's return value
        bool modeDataMissing = false; // always to be stored
        bool loudnessWritten = false; // selfLufs, partnerLufs and gainDb were set
        bool measured = false;        // every field below was recomputed (and frozen set)

        // The section's fields after the call; unchanged ones are copied from the input.
        bool frozen = false;
        float trimStart = 0.0f;
        float trimEnd = 1.0f;
        float selfLufs = noValue;
        float partnerLufs = noValue;
        float gainDb = 0.0f;
        float seconds = 0.0f;
        uint64_t cutLength = 0; // non-zero: both LUFS histories were cut to this many entries
    };

    // Works on the section's own LUFS histories: in LUFS mode, when the section is measured, the
    // longer one is cut in place (resized down, no allocation) to the length of the shorter one,
    // which cutLength then reports; the cut histories are the ones the section keeps. Otherwise the
    // histories are left alone and cutLength is 0.
    RemeasureResult remeasure (const RemeasureInput& in, std::vector<double>& selfHistory, std::vector<double>& partnerHistory);

    // The core of the dynamics reading once the section is known to hold a usable result: the
    // frame vectors, the LUFS history lengths, the Custom frame counts (0 when absent), the stored
    // trim and a copy of the excluded ranges. Checks the frame counts for the mode itself and
    // returns the default record when they do not fit.
    DynamicsComparison compareDynamics (int mode,
                                        const std::vector<AnalysisFrame>& selfFrames,
                                        const std::vector<AnalysisFrame>& partnerFrames,
                                        uint64_t selfLufsLength,
                                        uint64_t partnerLufsLength,
                                        uint64_t customSelfCount,
                                        uint64_t customPartnerCount,
                                        float trimStart,
                                        float trimEnd,
                                        const std::vector<ExcludedRange>& excludedRanges);

    // Everything the learn-history chart of a section is built from, copied under the section mutex.
    struct ChartInput
    {
        int mode = 0;
        bool frozen = false;
        bool locked = false;
        bool modeDataMissing = false;
        bool learning = false; // the section is the one being learned
        bool keepMode = false; // Loudness Keep mode is on
        float trimStart = 0.0f;
        float trimEnd = 1.0f;
        float analysisSeconds = 0.0f;
        float seconds = 0.0f;
        double rmsTimeSeconds = 3.0;
        std::vector<ExcludedRange> excludedRanges;
        std::vector<double> selfHistory;
        std::vector<double> partnerHistory;
        std::shared_ptr<const std::vector<AnalysisFrame>> selfFrames;
        std::shared_ptr<const std::vector<AnalysisFrame>> partnerFrames;
        std::shared_ptr<const std::vector<CustomRmsFrame>> customSelfFrames;
        std::shared_ptr<const std::vector<CustomRmsFrame>> customPartnerFrames;
    };

    // The chart record of a section; the default record when there is nothing to draw.
    HistoryChartData chartData (const ChartInput& in);
} // namespace history
} // namespace trw
