/*
 * Turns the histories and 100 ms frames of a learn pass into loudness readings, a gain, dynamics
 * comparisons and chart curves. Trims and excluded ranges are fractions of the pass; rangeToFrames
 * turns them into frame windows, and keptSegments reports the stretches that remain. Mode 0
 * measures the LUFS block histories with the meter's BS.1770 gates, mode 1 the RMS frames, and
 * mode 2 the custom-curve frames of the current curve generation. remeasure sets the gain to
 * offset + partner − self. compareDynamics compares how far each signal moves within windows where
 * both are present. chartData builds the curves to draw.
 */
#include "engines/LearnHistory.h"

#include "engines/LoudnessMeter.h"

#include <algorithm>
#include <cmath>

namespace trw
{
// Drops non-finite ranges, reorders reversed ones, clamps to [0, 1], drops empty ones, then sorts
// and merges. For example, {0.8, 0.6} and {0.5, 0.6} become {0.5, 0.6} and {0.6, 0.8}, which merge
// into {0.5, 0.8}.
std::vector<ExcludedRange> normaliseRanges (std::vector<ExcludedRange> ranges)
{
    std::vector<ExcludedRange> cleaned;
    cleaned.reserve (ranges.size());

    for (auto range : ranges)
    {
        if (! std::isfinite (range.start) || ! std::isfinite (range.end))
            continue;

        if (range.start > range.end)
            std::swap (range.start, range.end);

        range.start = std::clamp (range.start, 0.0f, 1.0f);
        range.end = std::clamp (range.end, 0.0f, 1.0f);

        if (range.start < range.end)
            cleaned.push_back (range);
    }

    std::sort (cleaned.begin(), cleaned.end(), [] (const ExcludedRange& a, const ExcludedRange& b)
    {
        // Orders by start, then by end, which is a strict weak order for std::sort.
        return a.start < b.start || (! (b.start < a.start) && a.end < b.end);
    });

    std::vector<ExcludedRange> merged;
    merged.reserve (cleaned.size());

    for (const auto& range : cleaned)
    {
        // Touching ranges merge too, so the list never holds two stretches that meet.
        if (! merged.empty() && range.start <= merged.back().end)
            merged.back().end = std::max (merged.back().end, range.end);
        else
            merged.push_back (range);
    }

    return merged;
}

namespace history
{
namespace
{
    // The loudness meter's own ITU-R BS.1770 gate, so that a whole untrimmed history reads
    // exactly what the meter integrated while it recorded it.
    using loudness::GateResult;
    using loudness::gatedLoudness;
    using loudness::relativeGate;

    // The mean energy per frame turned into LUFS; no frames gives noValue.
    float meanToLufs (double sum, uint64_t count) noexcept
    {
        return count > 0 ? energyToLufs (sum / (double) count) : noValue;
    }

    float energyToDb (double energy) noexcept
    {
        // NaN and energies at or below 1e-12 (-120 dB) read noValue.
        if (! std::isfinite (energy) || ! (energy > 1.0e-12))
            return noValue;

        return (float) (10.0 * std::log10 (energy));
    }

    // Calls visit (i) for every frame of the history that the two gates of lufsLoudness let through.
    // Without excluded ranges the gate is the meter's own over the trim window; with them the same
    // two stages run over the kept stretches only, so excluded frames move neither gate.
    template <typename Visitor>
    void forEachGatedFrame (const std::vector<double>& history, float trimStart, float trimEnd,
                            const std::vector<ExcludedRange>& excluded, Visitor&& visit)
    {
        const auto n = (uint64_t) history.size();

        if (excluded.empty())
        {
            // Without exclusions the meter's own relative gate decides, over the trim window only.
            const auto window = trimToFrames (n, trimStart, trimEnd);
            const auto gate = relativeGate (history, (size_t) window.first, (size_t) window.last);
            if (! gate.valid)
                return;

            for (auto i = window.first; i < window.last; ++i)
                if (history[(size_t) i] >= gate.threshold)
                    visit ((size_t) i);

            return;
        }

        // Stage one is the absolute gate over the kept stretches; the sum feeds the relative
        // threshold.
        double sum = 0.0;
        uint64_t count = 0;
        keptSegments (n, trimStart, trimEnd, excluded, [&] (uint64_t a, uint64_t b)
        {
            for (auto i = a; i < b; ++i)
            {
                if (history[(size_t) i] >= absoluteGateEnergy)
                {
                    sum += history[(size_t) i];
                    ++count;
                }
            }
        });

        // No frame passed the absolute gate, so no frame is visited.
        if (count == 0)
            return;

        // The mean less 10 LU is a tenth of its energy.
        const auto threshold = std::max (sum / (double) count * 0.1, absoluteGateEnergy);

        // Stage two walks the same stretches against the higher of the two thresholds.
        keptSegments (n, trimStart, trimEnd, excluded, [&] (uint64_t a, uint64_t b)
        {
            for (auto i = a; i < b; ++i)
                if (history[(size_t) i] >= threshold)
                    visit ((size_t) i);
        });
    }

    //==============================================================================================
    // Windows of RMS Time over 100 ms frames

    template <typename Frame>
    int64_t largestCount (const std::vector<Frame>& frames, uint64_t first, uint64_t last) noexcept
    {
        int64_t largest = 0;
        for (auto i = first; i < last; ++i)
            largest = std::max (largest, (int64_t) frames[(size_t) i].count);
        return largest;
    }

    // Samples in a window of rmsTime seconds at maxCount samples per 100 ms.
    int64_t windowSamples (int64_t maxCount, double rmsTimeSeconds) noexcept
    {
        // maxCount samples per 100 ms means ×10 per second. For example, 4800 samples × 10 × 3 s
        // gives 144000 samples. A NaN or sub-sample result falls back to 1.
        const auto samples = std::round ((double) maxCount * 10.0 * rmsTimeSeconds);
        if (! (samples >= 1.0))
            return 1;

        // Far beyond any history; keeps the conversion defined for an infinite RMS time.
        constexpr double longest = 1.0e18;
        return samples < longest ? (int64_t) samples : (int64_t) longest;
    }

    double clampCustomRmsTime (double rmsTimeSeconds) noexcept
    {
        // A non-finite time gives 3 s; otherwise the time is held to 0.5–10 s, so 20 becomes 10.
        return std::isfinite (rmsTimeSeconds) ? std::clamp (rmsTimeSeconds, 0.5, 10.0) : 3.0;
    }

    struct Window
    {
        double sum = 0.0;
        int64_t covered = 0;
    };

    // The window of `wanted` samples that ends with frame `last`, taken newest first and never from
    // before frame `earliest`. Only the needed share of the oldest frame counts, so a window is as
    // long as the RMS Time however the frames fall. Frames without samples add nothing.
    template <typename Frame>
    Window windowEndingAt (const std::vector<Frame>& frames, uint64_t earliest, uint64_t last, int64_t wanted) noexcept
    {
        Window window;
        // Counts down from last to earliest inclusive; the `i-- > earliest` test never wraps the
        // unsigned index when earliest is 0.
        for (auto i = last + 1; i-- > earliest && window.covered < wanted;)
        {
            const auto& frame = frames[(size_t) i];
            if (frame.count <= 0)
                continue;

            const auto needed = wanted - window.covered;
            if ((int64_t) frame.count > needed)
            {
                // Only the needed share counts. For example, if 1200 samples are still needed from
                // a frame of 4800, a quarter of its sum is added.
                window.sum += (double) needed / (double) frame.count * frame.sum;
                window.covered = wanted;
            }
            else
            {
                window.sum += frame.sum;
                window.covered += frame.count;
            }
        }
        return window;
    }

    template <typename Frame>
    float windowedLoudness (const std::vector<Frame>& frames, float trimStart, float trimEnd, double rmsTimeSeconds,
                            const std::vector<ExcludedRange>& excluded, uint64_t frameCap) noexcept
    {
        // frameCap keeps both sides of a comparison to the same number of frames.
        const auto n = std::min (frameCap, (uint64_t) frames.size());
        const auto window = trimToFrames (n, trimStart, trimEnd);
        if (window.empty())
            return noValue;

        // The largest count is treated as a full frame's length.
        const auto maxCount = largestCount (frames, window.first, window.last);
        if (maxCount <= 0)
            return noValue;

        const auto wanted = windowSamples (maxCount, rmsTimeSeconds);

        double levelSum = 0.0;
        uint64_t levels = 0;
        keptSegments (n, trimStart, trimEnd, excluded, [&] (uint64_t a, uint64_t b)
        {
            for (auto j = a; j < b; ++j)
            {
                // A window never reaches back past its stretch's start a, so it never spans an
                // excluded range or the trim. The first windows of a stretch are shorter.
                const auto w = windowEndingAt (frames, a, j, wanted);
                // Dividing by the samples actually covered keeps those short windows on the same
                // scale as full ones.
                const auto mean = w.covered > 0 ? std::max (w.sum, 0.0) / (double) w.covered : 0.0;

                // Windows under -70 dB are pauses, not quiet singing; leaving them out keeps the
                // reading of a phrase independent of the silence around it. Non-finite ones are
                // damaged frames.
                if (! std::isfinite (mean) || mean < 1.0e-7)
                    continue;

                levelSum += 10.0 * std::log10 (mean);
                ++levels;
            }
        });

        // The reading is the mean of the window levels in dB, not of their energies.
        return levels > 0 ? (float) (levelSum / (double) levels) : noValue;
    }

    template <typename Frame>
    std::vector<float> windowedCurve (const std::vector<Frame>& frames, double rmsTimeSeconds)
    {
        // The curve spans every frame, with no trim or exclusions applied.
        const auto maxCount = largestCount (frames, 0, (uint64_t) frames.size());
        if (maxCount <= 0)
            return {};

        const auto wanted = windowSamples (maxCount, rmsTimeSeconds);

        std::vector<float> curve;
        curve.reserve (frames.size());
        for (uint64_t j = 0; j < (uint64_t) frames.size(); ++j)
        {
            const auto w = windowEndingAt (frames, 0, j, wanted);
            // One point per frame, in dB with no 0.691 offset; a window covering no samples gives
            // noValue.
            curve.push_back (w.covered > 0 ? energyToDb (std::max (w.sum, 0.0) / (double) w.covered) : noValue);
        }
        return curve;
    }

    //==============================================================================================
    // Dynamics

    using Segments = std::vector<FrameRange>;

    // Linear interpolation between the two nearest ranks of a sorted list at fractional rank p.
    double valueAtRank (const std::vector<double>& sorted, double p) noexcept
    {
        // Needs a non-empty list. Example: sorted {1, 2, 3, 4} at p = 0.9 × 3 = 2.7 gives 3 + 0.7
        // × (4 − 3) = 3.7.
        const auto lastIndex = sorted.size() - 1;
        const auto below = (size_t) std::floor (p);
        const auto above = std::min (below + 1, lastIndex);
        return sorted[below] + (sorted[above] - sorted[below]) * (p - (double) below);
    }

    double percentileSpread (std::vector<double> levels, double high, double low)
    {
        std::sort (levels.begin(), levels.end());
        // Ranks run from 0 to size − 1, so P0 is the lowest level and P100 the highest.
        const auto e = (double) (levels.size() - 1);
        return valueAtRank (levels, high * e) - valueAtRank (levels, low * e);
    }

    int32_t fullFrameCount (const std::vector<AnalysisFrame>& frames) noexcept
    {
        // The largest count is taken as the length of a full frame.
        int32_t largest = 0;
        for (const auto& frame : frames)
            largest = std::max (largest, frame.count);
        return largest;
    }

    // Energy per sample of every frame; frames cut short (the pass's first and last), empty or
    // damaged ones read 0 so that they never pass a gate.
    std::vector<double> frameEnergies (const std::vector<AnalysisFrame>& frames, size_t count, int32_t fullCount)
    {
        std::vector<double> energies (count, 0.0);
        if (fullCount < 1)
            return energies;

        for (size_t i = 0; i < count; ++i)
        {
            const auto& frame = frames[i];
            // Only frames holding exactly the full count, with a finite positive sum, get an
            // energy.
            if (frame.count == fullCount && std::isfinite (frame.sum) && frame.sum > 0.0)
                energies[i] = frame.sum / (double) fullCount;
        }
        return energies;
    }

    // -20 below the mean of the frames above the absolute gate: keeps pauses and breaths out of
    // the dynamics without cutting quiet phrases.
    double dynamicsGate (const std::vector<double>& energies, const Segments& segments) noexcept
    {
        double sum = 0.0;
        uint64_t count = 0;
        for (const auto& segment : segments)
        {
            for (auto i = segment.first; i < segment.last; ++i)
            {
                if (energies[(size_t) i] >= absoluteGateEnergy)
                {
                    sum += energies[(size_t) i];
                    ++count;
                }
            }
        }

        const auto mean = count > 0 ? sum / (double) count : 0.0;
        // 0.01 of the mean is 20 dB below it, and the gate never falls under the absolute gate.
        return std::max (0.01 * mean, absoluteGateEnergy);
    }

    // Loudness range after EBU Tech 3342: 3 s windows every 100 ms, absolute gate -70 LUFS,
    // relative gate -20 LU, P95 - P10. NaN when no window passes the absolute gate.
    double loudnessRange (const std::vector<AnalysisFrame>& frames, int32_t fullCount, const Segments& segments)
    {
        // 30 frames of 100 ms make a 3 s window.
        constexpr uint64_t windowFrames = 30;
        if (fullCount < 1)
            return std::numeric_limits<double>::quiet_NaN();

        std::vector<double> energies;
        for (const auto& segment : segments)
        {
            // Windows slide one frame at a time inside a stretch and never span two stretches.
            for (auto s = segment.first; s + windowFrames <= segment.last; ++s)
            {
                double sum = 0.0;
                bool whole = true;
                for (auto i = s; i < s + windowFrames && whole; ++i)
                {
                    const auto& frame = frames[(size_t) i];
                    // The first frame that is not whole ends the loop, and the partial sum is then
                    // discarded.
                    whole = frame.count == fullCount && std::isfinite (frame.sum) && frame.sum >= 0.0;
                    sum += frame.sum;
                }

                if (! whole)
                    continue;

                // The mean energy per sample over the whole 3 s window.
                const auto energy = sum / ((double) windowFrames * (double) fullCount);
                if (energy >= absoluteGateEnergy)
                    energies.push_back (energy);
            }
        }

        if (energies.empty())
            return std::numeric_limits<double>::quiet_NaN();

        double total = 0.0;
        for (auto energy : energies)
            total += energy;
        // The relative gate is 20 LU under the mean energy of the windows that passed.
        const auto gate = 0.01 * total / (double) energies.size();

        std::vector<double> levels;
        levels.reserve (energies.size());
        for (auto energy : energies)
            if (energy >= gate)
                levels.push_back (10.0 * std::log10 (energy) - 0.691);

        // The range is P95 − P10 of the windows that pass both gates.
        return percentileSpread (std::move (levels), 0.95, 0.10);
    }

    size_t framesWithoutPartialTail (const std::vector<AnalysisFrame>& frames) noexcept
    {
        auto size = frames.size();
        // The first frame's count is taken as full; only a shorter last frame is dropped.
        if (size > 0 && frames.back().count < frames.front().count)
            --size;
        return size;
    }

    template <typename Frame>
    bool present (const std::vector<Frame>* frames) noexcept
    {
        return frames != nullptr && ! frames->empty();
    }

    // A lasting empty list that can be bound to a reference when the input gives no ranges.
    const std::vector<ExcludedRange> noRanges;
} // namespace

//==================================================================================================

FrameRange rangeToFrames (uint64_t n, float start, float end) noexcept
{
    // An empty range for no frames or non-finite bounds.
    if (n == 0 || ! std::isfinite (start) || ! std::isfinite (end))
        return {};

    const auto low = std::clamp ((double) std::min (start, end), 0.0, 1.0);
    const auto high = std::clamp ((double) std::max (start, end), 0.0, 1.0);
    const auto frames = (double) n;

    // The 1e-5 slack keeps a fraction that lands on a frame boundary from spilling into the
    // neighbouring frame through float rounding.
    const auto first = (uint64_t) std::min (std::floor (low * frames + 1.0e-5), (double) (n - 1));
    // Example: n = 10 with fractions 0.25 and 0.75 gives first = floor(2.5) = 2 and last =
    // ceil(7.5) = 8, so frames 2 to 7.
    const auto lastCeil = std::ceil (high * frames - 1.0e-5);
    auto last = lastCeil > 0.0 ? (uint64_t) std::min (lastCeil, frames) : uint64_t { 0 };
    // At least one frame, and never past n.
    last = std::min (std::max (last, first + 1), n);
    return { first, last };
}

FrameRange trimToFrames (uint64_t n, float start, float end) noexcept
{
    // The trim window uses the same conversion as an excluded range.
    return rangeToFrames (n, start, end);
}

TrimRange clampTrim (float trimStart, float trimEnd, uint64_t units) noexcept
{
    // A non-finite bound falls back to the full span.
    auto start = std::isfinite (trimStart) ? std::clamp (trimStart, 0.0f, 1.0f) : 0.0f;
    auto end = std::isfinite (trimEnd) ? std::clamp (trimEnd, 0.0f, 1.0f) : 1.0f;
    if (start > end)
        std::swap (start, end);

    // The trim is at least one unit wide. For example, with 10 units and start = end = 1, the end
    // cannot move up, so the start moves down to 0.9.
    const auto unit = 1.0 / (double) std::max (units, uint64_t { 1 });
    if ((double) end - (double) start < unit)
        end = (float) std::min ((double) start + unit, 1.0);
    if ((double) end - (double) start < unit)
        start = (float) std::max ((double) end - unit, 0.0);

    return { start, end };
}

uint64_t includedFrameCount (uint64_t units, float trimStart, float trimEnd, const std::vector<ExcludedRange>& excluded) noexcept
{
    uint64_t count = 0;
    // The total length of every kept stretch.
    keptSegments (units, trimStart, trimEnd, excluded, [&count] (uint64_t a, uint64_t b) { count += b - a; });
    return count;
}

float secondsForUnits (uint64_t n, float analysisSeconds) noexcept
{
    if (n == 0)
        return 0.0f;

    // n blocks of 400 ms, each starting 100 ms after the one before.
    auto seconds = (double) (n - 1) * 0.1 + 0.4;
    // Capped by the pass length only when that length is known (above 0.05 s). For example, 10
    // blocks give 1.3 s.
    if (analysisSeconds > 0.05f)
        seconds = std::min (seconds, (double) analysisSeconds);
    return (float) seconds;
}

float energyToLufs (double energy) noexcept
{
    if (! std::isfinite (energy) || ! (energy > 1.0e-12))
        return noValue;

    // BS.1770's −0.691 offset, with the same -120 dB floor as energyToDb.
    return (float) (10.0 * std::log10 (energy) - 0.691);
}

double lufsToEnergy (double lufs) noexcept
{
    // Inverse of energyToLufs, with no floor.
    return std::pow (10.0, (lufs + 0.691) / 10.0);
}

void fillSeries (HistoryChartData& record, const std::vector<double>& own, const std::vector<double>* inst, uint64_t count)
{
    // Both series are cut to the length they share.
    count = std::min (count, (uint64_t) own.size());
    if (inst != nullptr)
        count = std::min (count, (uint64_t) inst->size());

    const auto units = (size_t) count;
    record.selfLufs.resize (units);
    record.belowGate.resize (units);
    // Without a partner history the partner series stays empty.
    record.partnerLufs.resize (inst != nullptr ? units : 0);

    for (size_t i = 0; i < units; ++i)
    {
        record.selfLufs[i] = energyToLufs (own[i]);
        // Written as "not at or above" so that a damaged entry, drawn at -120, is marked as well.
        record.belowGate[i] = ! (own[i] >= absoluteGateEnergy);
        if (inst != nullptr)
            record.partnerLufs[i] = energyToLufs ((*inst)[i]);
    }
}

//==================================================================================================

float lufsLoudness (const std::vector<double>& history, float trimStart, float trimEnd, const std::vector<ExcludedRange>& excluded) noexcept
{
    // Without exclusions the reading is exactly what the meter's gated integration gives.
    if (excluded.empty())
    {
        const auto window = trimToFrames ((uint64_t) history.size(), trimStart, trimEnd);
        const auto gate = relativeGate (history, (size_t) window.first, (size_t) window.last);
        return gate.valid ? gatedLoudness (history, (size_t) window.first, (size_t) window.last, gate) : noValue;
    }

    double sum = 0.0;
    uint64_t count = 0;
    // With exclusions it is the mean energy of the frames that pass both gates.
    forEachGatedFrame (history, trimStart, trimEnd, excluded, [&] (size_t i)
    {
        sum += history[i];
        ++count;
    });
    return meanToLufs (sum, count);
}

std::vector<uint8_t> gateFlags (const std::vector<double>& history, float trimStart, float trimEnd, const std::vector<ExcludedRange>& excluded)
{
    // One flag per history entry: 1 where the frame passes both gates.
    std::vector<uint8_t> flags (history.size(), 0);
    forEachGatedFrame (history, trimStart, trimEnd, excluded, [&flags] (size_t i) { flags[i] = 1; });
    return flags;
}

float flaggedLufs (const std::vector<double>& history, const std::vector<uint8_t>& flags) noexcept
{
    // Only the length the two lists share is read.
    const auto count = std::min (history.size(), flags.size());

    double sum = 0.0;
    uint64_t flagged = 0;
    for (size_t i = 0; i < count; ++i)
    {
        if (flags[i] != 0)
        {
            sum += history[i];
            ++flagged;
        }
    }
    return meanToLufs (sum, flagged);
}

float rmsLoudness (const std::vector<AnalysisFrame>& frames, float trimStart, float trimEnd, double rmsTimeSeconds,
                   const std::vector<ExcludedRange>& excluded, uint64_t frameCap) noexcept
{
    return windowedLoudness (frames, trimStart, trimEnd, rmsTimeSeconds, excluded, frameCap);
}

float customRmsLoudness (const std::vector<CustomRmsFrame>& frames, float trimStart, float trimEnd, double rmsTimeSeconds,
                         uint64_t frameCap, const std::vector<ExcludedRange>& excluded) noexcept
{
    // The custom RMS time is clamped to 0.5–10 s here, before windowing.
    return windowedLoudness (frames, trimStart, trimEnd, clampCustomRmsTime (rmsTimeSeconds), excluded, frameCap);
}

std::vector<float> rmsCurve (const std::vector<AnalysisFrame>& frames, double rmsTimeSeconds)
{
    return windowedCurve (frames, rmsTimeSeconds);
}

std::vector<float> customRmsCurve (const std::vector<CustomRmsFrame>& frames, double rmsTimeSeconds)
{
    return windowedCurve (frames, clampCustomRmsTime (rmsTimeSeconds));
}

//==================================================================================================

RemeasureResult remeasure (const RemeasureInput& in, std::vector<double>& selfHistory, std::vector<double>& partnerHistory)
{
    RemeasureResult out;
    // The output starts as a copy of the input, so every early return keeps the previous values.
    out.frozen = in.frozen;
    out.trimStart = in.trimStart;
    out.trimEnd = in.trimEnd;
    out.selfLufs = in.selfLufs;
    out.partnerLufs = in.partnerLufs;
    out.gainDb = in.gainDb;
    out.seconds = in.seconds;

    // An out-of-range mode is clamped into 0–2.
    const auto mode = std::clamp (in.mode, 0, 2);
    const auto& excluded = in.excludedRanges != nullptr ? *in.excludedRanges : noRanges;

    const bool framesOk = present (in.selfFrames) && present (in.partnerFrames);

    // Custom frames measured through another curve than the one in force would compare two
    // different weightings, so they count as missing.
    const auto ofCurrentCurve = [&in] (const std::vector<CustomRmsFrame>& frames)
    {
        // Every frame must carry the current curve generation. An empty list would pass all_of,
        // but present already rejects it.
        return std::all_of (frames.begin(), frames.end(), [&in] (const CustomRmsFrame& f) { return f.generation == in.customGeneration; });
    };
    const bool customOk = present (in.customSelfFrames) && present (in.customPartnerFrames)
                          && ofCurrentCurve (*in.customSelfFrames) && ofCurrentCurve (*in.customPartnerFrames);

    // Set only when a frozen result exists but its mode's frames are missing.
    out.modeDataMissing = in.frozen && ((mode == 2 && ! customOk) || (mode == 1 && ! framesOk));

    uint64_t n = 0;
    if (mode == 2)
    {
        if (! customOk)
        {
            // A stale loudness must not keep steering the gain; LUFS mode brings the values back.
            out.selfLufs = noValue;
            out.partnerLufs = noValue;
            out.gainDb = 0.0f;
            out.loudnessWritten = true;
            // Reports success only if a frozen result was already there.
            out.result = in.frozen;
            return out;
        }
        n = (uint64_t) std::min (in.customSelfFrames->size(), in.customPartnerFrames->size());
    }
    else if (mode == 1)
    {
        if (! framesOk)
        {
            // Unlike mode 2, the previous loudness and gain are kept.
            out.result = in.frozen;
            return out;
        }
        n = (uint64_t) std::min (in.selfFrames->size(), in.partnerFrames->size());
    }
    else
    {
        n = (uint64_t) std::min (selfHistory.size(), partnerHistory.size());
    }

    // With no common length the copied values come back unchanged.
    if (n == 0)
        return out;

    if (mode == 0)
    {
        // Both sides must describe the same blocks for the shared gate flags to line up.
        selfHistory.resize ((size_t) n);
        partnerHistory.resize ((size_t) n);
        // cutLength is reported only in mode 0, the only mode that shortens the histories.
        out.cutLength = n;
    }

    // The trim is clamped to at least one of the n units.
    const auto trim = clampTrim (in.trimStart, in.trimEnd, n);
    out.trimStart = trim.start;
    out.trimEnd = trim.end;
    const auto kept = includedFrameCount (n, trim.start, trim.end, excluded);
    // The kept share of the pass length. For example, 300 of 600 frames kept in a 60 s pass gives
    // 30 s.
    const auto keptShare = (float) ((double) kept * (double) in.analysisSeconds / (double) n);

    if (mode == 2)
    {
        out.selfLufs = customRmsLoudness (*in.customSelfFrames, trim.start, trim.end, in.rmsTimeSeconds, n, excluded);
        out.partnerLufs = customRmsLoudness (*in.customPartnerFrames, trim.start, trim.end, in.rmsTimeSeconds, n, excluded);
        out.seconds = keptShare;
    }
    else if (mode == 1)
    {
        out.selfLufs = rmsLoudness (*in.selfFrames, trim.start, trim.end, in.rmsTimeSeconds, excluded, n);
        out.partnerLufs = rmsLoudness (*in.partnerFrames, trim.start, trim.end, in.rmsTimeSeconds, excluded, n);
        out.seconds = keptShare;
    }
    else
    {
        out.selfLufs = lufsLoudness (selfHistory, trim.start, trim.end, excluded);

        // The INST side over exactly the blocks in which the vocal passed its gates (the same as
        // flaggedLufs over gateFlags, without building the flags on the audio thread).
        double sum = 0.0;
        uint64_t count = 0;
        // The gates are decided by the vocal's history alone, and the partner's energy is summed
        // over the same frames.
        forEachGatedFrame (selfHistory, trim.start, trim.end, excluded, [&] (size_t i)
        {
            sum += partnerHistory[i];
            ++count;
        });
        out.partnerLufs = meanToLufs (sum, count);

        // Without exclusions, seconds come from the block count.
        out.seconds = excluded.empty() ? secondsForUnits (kept, in.analysisSeconds) : keptShare;
    }

    // A reading at or below -119.5 counts as unmeasured and gives 0 dB. Example: offset 0, partner
    // -18 and self -22 give +4 dB.
    const bool bothMeasured = out.selfLufs > -119.5f && out.partnerLufs > -119.5f;
    out.gainDb = bothMeasured ? (float) ((double) in.offsetDb + (double) out.partnerLufs - (double) out.selfLufs) : 0.0f;
    out.frozen = true;
    out.loudnessWritten = true;
    out.measured = true;
    out.result = true;
    return out;
}

DynamicsComparison compareDynamics (int mode,
                                    const std::vector<AnalysisFrame>& selfFrames,
                                    const std::vector<AnalysisFrame>& partnerFrames,
                                    uint64_t selfLufsLength,
                                    uint64_t partnerLufsLength,
                                    uint64_t customSelfCount,
                                    uint64_t customPartnerCount,
                                    float trimStart,
                                    float trimEnd,
                                    const std::vector<ExcludedRange>& excludedRanges)
{
    // An out-of-range mode is clamped into 0–2.
    mode = std::clamp (mode, 0, 2);

    uint64_t units = 0;
    if (mode == 0)
    {
        // A LUFS block i covers frames i..i+3, so the frames must line up with the blocks: F frames
        // give F - 3 blocks, not counting a last frame that the end of the pass cut short.
        const auto linedUp = [] (const std::vector<AnalysisFrame>& frames, uint64_t blocks)
        {
            const auto usable = (uint64_t) framesWithoutPartialTail (frames);
            // Example: 103 usable frames line up with exactly 100 blocks.
            return usable >= 4 && usable == blocks + 3;
        };

        if (! linedUp (selfFrames, selfLufsLength) || ! linedUp (partnerFrames, partnerLufsLength))
            return {};

        // Both sides are compared over their common block count.
        units = std::min (selfLufsLength, partnerLufsLength);
    }
    else
    {
        units = (uint64_t) std::min (selfFrames.size(), partnerFrames.size());
        if (mode == 2)
            units = std::min (units, std::min (customSelfCount, customPartnerCount));
    }

    if (units == 0)
        return {};

    // In mode 0 each unit is a block spanning 4 frames, so each kept stretch is extended by 3
    // frames to cover them.
    const uint64_t blockSpan = mode == 0 ? 3 : 0;
    const auto frames = (uint64_t) std::min (selfFrames.size(), partnerFrames.size());

    Segments segments;
    uint64_t total = 0;
    keptSegments (units, trimStart, trimEnd, excludedRanges, [&] (uint64_t a, uint64_t b)
    {
        FrameRange segment { a, b + blockSpan };
        // The stretch is capped at the frames both sides have, and first never passes last.
        segment.last = std::min (segment.last, frames);
        segment.first = std::min (segment.first, segment.last);
        total += segment.size();
        segments.push_back (segment);
    });

    // Fewer than 4 frames cannot hold even one 400 ms window.
    if (total < 4)
        return {};

    const auto fullSelf = fullFrameCount (selfFrames);
    const auto fullPartner = fullFrameCount (partnerFrames);
    const auto selfEnergy = frameEnergies (selfFrames, (size_t) frames, fullSelf);
    const auto partnerEnergy = frameEnergies (partnerFrames, (size_t) frames, fullPartner);
    const auto selfGate = dynamicsGate (selfEnergy, segments);
    const auto partnerGate = dynamicsGate (partnerEnergy, segments);

    // Only windows in which both signals are present compare like with like: a vocal pause or an
    // instrumental break says nothing about how much either one moves.
    std::vector<double> selfLevels, partnerLevels;
    for (const auto& segment : segments)
    {
        // 400 ms windows of 4 frames, stepped one frame at a time within each stretch.
        for (auto s = segment.first; s + 4 <= segment.last; ++s)
        {
            bool both = true;
            double selfSum = 0.0, partnerSum = 0.0;
            for (auto i = (size_t) s; i < (size_t) s + 4; ++i)
            {
                // Every frame of the window must pass both signals' gates.
                both = both && selfEnergy[i] >= selfGate && partnerEnergy[i] >= partnerGate;
                selfSum += selfEnergy[i];
                partnerSum += partnerEnergy[i];
            }

            if (! both)
                continue;

            // The window's mean energy in LUFS.
            selfLevels.push_back (10.0 * std::log10 (selfSum / 4.0) - 0.691);
            partnerLevels.push_back (10.0 * std::log10 (partnerSum / 4.0) - 0.691);
        }
    }

    DynamicsComparison result;
    result.windowCount = (uint64_t) selfLevels.size();

    // Fewer than 50 windows (about 5 s of joint signal) give percentiles that swing with every phrase.
    if (result.windowCount >= 50)
    {
        result.valid = true;
        // The dynamics are the spread P90 − P10 of the window levels.
        result.vocalDynamics = percentileSpread (std::move (selfLevels), 0.9, 0.1);
        result.instDynamics = percentileSpread (std::move (partnerLevels), 0.9, 0.1);
    }

    // The range is computed even when the window dynamics are invalid.
    result.vocalRange = loudnessRange (selfFrames, fullSelf, segments);
    result.instRange = loudnessRange (partnerFrames, fullPartner, segments);
    // A loudness range needs a minute of material to say anything (EBU Tech 3342).
    result.rangeValid = total >= 600 && std::isfinite (result.vocalRange) && std::isfinite (result.instRange);
    return result;
}

HistoryChartData chartData (const ChartInput& in)
{
    const auto mode = std::clamp (in.mode, 0, 2);
    // The pass length when it is known, otherwise the stored seconds.
    auto seconds = in.analysisSeconds > 0.05f ? in.analysisSeconds : in.seconds;

    // A frozen custom result whose frames are missing draws nothing.
    if (mode == 2 && in.frozen && in.modeDataMissing)
        return {};

    HistoryChartData record;
    const bool customCurves = mode == 2 && present (in.customSelfFrames.get()) && present (in.customPartnerFrames.get());
    const bool rmsCurves = mode == 1 && present (in.selfFrames.get()) && present (in.partnerFrames.get());

    if (customCurves || rmsCurves)
    {
        auto own = customCurves ? customRmsCurve (*in.customSelfFrames, in.rmsTimeSeconds) : rmsCurve (*in.selfFrames, in.rmsTimeSeconds);
        auto inst = customCurves ? customRmsCurve (*in.customPartnerFrames, in.rmsTimeSeconds) : rmsCurve (*in.partnerFrames, in.rmsTimeSeconds);

        const auto m = std::min (own.size(), inst.size());
        if (m == 0)
            return {};

        own.resize (m);
        inst.resize (m);
        record.belowGate.resize (m);
        // Points under -70 dB are marked, matching windowedLoudness's pause threshold.
        for (size_t i = 0; i < m; ++i)
            record.belowGate[i] = own[i] < -70.0f;

        record.selfLufs = std::move (own);
        record.partnerLufs = std::move (inst);

        if (customCurves)
            seconds = std::min ((float) ((double) m * 0.1), seconds);
    }
    else
    {
        const auto m = (uint64_t) std::min (in.selfHistory.size(), in.partnerHistory.size());
        if (m == 0)
            return {};

        // Mode 0, or a mode whose frames are missing, draws the LUFS histories.
        fillSeries (record, in.selfHistory, &in.partnerHistory, m);
    }

    record.hasData = true;
    // The chart can be edited only when a frozen result exists and no lock, learning or keep mode
    // is on.
    record.editable = in.frozen && ! in.locked && ! in.learning && ! in.keepMode;
    record.trimStart = in.trimStart;
    record.trimEnd = in.trimEnd;
    record.seconds = seconds;
    record.excludedRanges = in.excludedRanges;
    return record;
}
} // namespace history
} // namespace trw
