/*
 * Turns band levels into what the spectrum chart draws and reads: level ranges, a log band grid
 * with pixel mappings, Gaussian smoothing in power, and monotone cubic splines through runs of
 * valid bands. readRing copies the newest window of a link slot's ring into scratch and steps the
 * analyser. accumulateAnalysis must follow it, since it stores only an analysis that readRing
 * marked fresh, as a timed frame added to a side's peak and power sums. finaliseDisplay turns
 * those sums into the drawn average, and applySectionRange rebuilds all three from the frames when
 * the trim or excluded ranges change.
 */
#include "ui/charts/ToneSpectrumCurves.h"

#include "ui/widgets/Theme.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace trw::ui
{
void MinMax::add (float value) noexcept
{
    // Rejecting NaN, infinities and anything at or below -100 dB here means silent bands can never
    // pull the auto range down.
    if (! std::isfinite (value) || value <= -100.0f)
        return;

    // The first accepted value seeds both ends; until then min and max hold no meaning, and valid
    // stays false.
    if (! valid)
    {
        min = max = value;
        valid = true;
        return;
    }

    min = std::min (min, value);
    max = std::max (max, value);
}

AutoRange autoDisplayRange (const MinMax& extremes) noexcept
{
    if (! extremes.valid)
        return {};

    // Each end moves 3 dB outward, then snaps outward to the 6 dB grid. For example, extremes of
    // -47 and -12 give lo = 6 * floor(-50 / 6) = -54 and hi = 6 * ceil(-9 / 6) = -6.
    auto lo = 6.0f * std::floor ((extremes.min - 3.0f) / 6.0f);
    auto hi = 6.0f * std::ceil ((extremes.max + 3.0f) / 6.0f);

    // The grid can leave only 6 dB. With min = max = -21, lo is -24 and hi is -18, so lo drops to
    // -30.
    if (hi - lo < 12.0f)
        lo -= 6.0f;

    // hi is clamped first so that lo's upper bound, hi - 12, is never below -100; the clamp bounds
    // stay ordered and the range stays at least 12 dB tall.
    hi = std::clamp (hi, -88.0f, 0.0f);
    lo = std::clamp (lo, -100.0f, hi - 12.0f);
    return { lo, hi, true };
}

float frequencyToX (double frequencyHz) noexcept
{
    // A NaN lands on the axis' low end rather than slipping through the clamp.
    const auto f = std::isnan (frequencyHz) ? 20.0 : std::clamp (frequencyHz, 20.0, 20000.0);
    // This is the logarithm to base 1000 of f / 20. 20 Hz maps to 0, 20 kHz maps to 1, and about
    // 632 Hz (the geometric middle) maps to 0.5.
    return (float) (std::log (f / 20.0) / std::log (1000.0));
}

namespace spectrumchart
{
    namespace
    {
        // Octaves of every band centre from 1 kHz, so that tilting a curve costs no logarithms.
        const std::array<float, numBands>& octavesFrom1k() noexcept
        {
            // The table is built once on first use; function-local static initialisation runs only
            // once, even with concurrent callers.
            static const auto table = []
            {
                std::array<float, numBands> octaves {};
                for (int b = 0; b < numBands; ++b)
                    octaves[(size_t) b] = (float) std::log2 (bandCentreHz (b) / 1000.0);
                return octaves;
            }();
            return table;
        }

        bool hasValue (float levelDb) noexcept
        {
            // Every "has a value" test in this file means finite and above noLevelDb, so noLevelDb
            // itself counts as a hole.
            return std::isfinite (levelDb) && levelDb > noLevelDb;
        }

        // The y of every band's tilted value over 0..last, raised to a floor first when one is given.
        void curveYs (const Bands& values, int first, int last, juce::Rectangle<float> area, const LevelMapping& mapping,
                      std::optional<float> floorDb, Bands& ys) noexcept
        {
            const auto& octaves = octavesFrom1k();
            for (int b = first; b <= last; ++b)
            {
                auto v = values[(size_t) b];
                // The floor is applied before the tilt, so a floored band keeps its tilt offset.
                // floorLevel() is sized so that, for a positive tilt, such bands still land below
                // the rectangle.
                if (floorDb.has_value())
                    v = std::max (v, *floorDb);
                // Tilt pivots at 1 kHz: with 4.5 dB/oct, a band two octaves above gets +9 dB and
                // one two octaves below gets -9 dB. Entries of ys outside first..last are left as
                // they were.
                ys[(size_t) b] = mapping.y (area, v + mapping.tiltDbPerOct * octaves[(size_t) b]);
            }
        }

        // Adds one spline per run of two or more flagged bands within first..last; with a fill
        // path, each run's copy there is closed down to bottomY.
        template <typename IsValid>
        void addRuns (const Bands& ys, int first, int last, juce::Rectangle<float> area, IsValid&& isValid, juce::Path& line,
                      juce::Path* fill, float bottomY)
        {
            // One tangent buffer serves all runs; splineTangents writes only the current run's
            // indexes, and only those are read back.
            Bands tangents {};
            int b = first;
            while (b <= last)
            {
                if (! isValid (b))
                {
                    ++b;
                    continue;
                }

                const int start = b;
                // The run is extended greedily, so b ends on the run's last valid band.
                while (b + 1 <= last && isValid (b + 1))
                    ++b;
                const int end = b;
                // Stepping past the run's end is always safe, because the band after it is either
                // invalid or beyond last.
                ++b;

                // A lone valid band has no neighbour to join, so it draws nothing.
                if (end - start < 1)
                    continue;

                splineTangents (ys.data(), start, end, tangents.data());
                addSpline (line, area, ys.data(), tangents.data(), start, end);

                if (fill != nullptr)
                {
                    // The fill gets its own copy of the spline, closed down to bottomY, so the
                    // line path stays open for stroking.
                    addSpline (*fill, area, ys.data(), tangents.data(), start, end);
                    fill->lineTo (bandX (area, (float) end), bottomY);
                    fill->lineTo (bandX (area, (float) start), bottomY);
                    fill->closeSubPath();
                }
            }
        }
    } // namespace

    SectionSpectrum::SectionSpectrum() noexcept
    {
        // Peaks start at noLevelDb, so the first finite analysed level in accumulateAnalysis or
        // rebuildFromFrames always raises them.
        ownPeakDb.fill (noLevelDb);
        partnerPeakDb.fill (noLevelDb);
    }

    //==============================================================================================
    double bandCentreHz (int band) noexcept
    {
        // The axis is cut into numBands equal log slices of 20 Hz..20 kHz, and the +0.5 puts each
        // centre in the geometric middle of its slice rather than on its edge.
        return 20.0 * std::pow (1000.0, ((double) band + 0.5) / (double) numBands);
    }

    float tiltAt (int band, float tiltDbPerOct) noexcept
    {
        // A zero tilt skips the table lookup entirely.
        if (tiltDbPerOct == 0.0f)
            return 0.0f;

        // Out-of-range bands take the tilt of the nearest end band.
        return tiltDbPerOct * octavesFrom1k()[(size_t) std::clamp (band, 0, numBands - 1)];
    }

    float frequencyPosition (double frequencyHz) noexcept
    {
        // Without a clamp, frequencies off the axis fall outside 0..1; 40 kHz, for instance, gives
        // about 1.1.
        return (float) (std::log (frequencyHz / 20.0) / std::log (1000.0));
    }

    float bandX (juce::Rectangle<float> area, float band) noexcept
    {
        // The +0.5 centres each band in its slot: with a width of twice numBands, band 0 sits at x
        // + 1 and band 1 at x + 3.
        return area.getX() + (band + 0.5f) * area.getWidth() / (float) numBands;
    }

    float LevelMapping::y (juce::Rectangle<float> area, float levelDb) const noexcept
    {
        // The divisor is kept at least 1 dB so that a collapsed range cannot divide by zero.
        auto proportion = (levelDb - minDb) / std::max (maxDb - minDb, 1.0f);
        // With -90..0, a level of -45 gives 0.5 (the middle). A NaN is sent one height below the
        // bottom, the same place as any level far below the range.
        proportion = std::isnan (proportion) ? -1.0f : std::clamp (proportion, -1.0f, 2.0f);
        return area.getY() + area.getHeight() - area.getHeight() * proportion;
    }

    float LevelMapping::floorLevel() const noexcept
    {
        // log2 20 is the octave span from 1 kHz to 20 kHz, so this term cancels the largest upward
        // tilt a positive tilt gives. Every floored band then sits at least 6 dB under minDb. A
        // tilt of 0 or below adds nothing here.
        return minDb - 6.0f - (tiltDbPerOct > 0.0f ? tiltDbPerOct * (float) std::log2 (20.0) : 0.0f);
    }

    float eqScale (const TonePreview& preview) noexcept
    {
        // The preview's own minimum counts only when finite (otherwise 1), and is never below 1.
        auto scale = std::max (1.0f, std::isfinite (preview.eqScaleDb) ? preview.eqScaleDb : 1.0f);

        for (int b = 0; b < numBands; ++b)
            for (const auto v : { preview.previewEqDb[(size_t) b], preview.appliedEqDb[(size_t) b] })
                if (std::isfinite (v))
                    scale = std::max (scale, std::abs (v));

        // Rounding up gives whole dB. For example, eqScaleDb 3 with a largest response magnitude
        // of 4.2 gives 5.
        return std::ceil (scale);
    }

    float eqY (juce::Rectangle<float> area, float valueDb, float scaleDb) noexcept
    {
        // A value equal to the scale reaches 0.38 of the height above the centre, so ±scale spans
        // 76% of the rectangle. Larger values are not clamped.
        return area.getY() + 0.5f * area.getHeight() - (valueDb / scaleDb) * 0.38f * area.getHeight();
    }

    LevelSpan displayRangeFor (float a, float b) noexcept
    {
        // Non-finite bounds are replaced before the swap, so (NaN, -95) becomes -95..-90.
        if (! std::isfinite (a))
            a = -90.0f;
        if (! std::isfinite (b))
            b = 0.0f;
        if (a > b)
            std::swap (a, b);

        LevelSpan span;
        span.minDb = std::clamp (a, -100.0f, -3.0f);
        // A span too thin is widened upward. (-60, -58) gives -60..-57, and (-2, -1) gives -3..0
        // because minDb is capped at -3.
        span.maxDb = b < span.minDb + 3.0f ? span.minDb + 3.0f : std::min (b, 0.0f);
        return span;
    }

    //==============================================================================================
    Bands smoothBands (const Bands& levels, int n, float amount) noexcept
    {
        auto result = levels;
        // n limits which bands are read and smoothed; bands from n on are returned unchanged.
        n = std::clamp (n, 0, numBands);

        // NaN, zero or negative amounts return the input untouched; amounts above 1 act as 1.
        if (! std::isfinite (amount) || ! (amount > 0.0f))
            return result;

        // sigma is in bands: bands per octave (numBands / log2 1000) times amount / 4. With 128
        // bands and amount 1, that is about 3.2 bands, and radius 23.
        const auto sigma = (double) std::min (amount, 1.0f) * numBands / std::log2 (1000.0) * 0.25;
        // Seven sigma makes dropped weights negligible, and the cap keeps k within the weights
        // array.
        const auto radius = std::min ((int) std::ceil (7.0 * sigma), numBands - 1);

        // weights[0] stays unused; the centre band's weight of 1 is the starting numerator and
        // denominator below.
        std::array<double, numBands> weights {};
        for (int k = 1; k <= radius; ++k)
            weights[(size_t) k] = std::exp (-0.5 * (double) (k * k) / (sigma * sigma));

        // Powers relative to the loudest band keep the sums well inside double's range.
        auto ref = noLevelDb;
        bool anyValid = false;
        for (int b = 0; b < n; ++b)
            if (hasValue (levels[(size_t) b]))
            {
                // ref becomes the loudest valued band among the first n, so its power is exactly
                // 1.
                ref = anyValid ? std::max (ref, levels[(size_t) b]) : levels[(size_t) b];
                anyValid = true;
            }

        std::array<double, numBands> power {};
        for (int b = 0; b < n; ++b)
            if (hasValue (levels[(size_t) b]))
                power[(size_t) b] = std::pow (10.0, ((double) levels[(size_t) b] - ref) / 10.0);

        for (int c = 0; c < n; ++c)
        {
            if (! hasValue (levels[(size_t) c]))
                continue;

            auto numerator = power[(size_t) c];
            auto denominator = 1.0;

            // Each side stops at the first hole, so smoothing never bridges a valueless band.
            // Dividing by only the weights used keeps edges next to holes or ends at the right
            // level instead of pulling them down.
            for (int k = 1; k <= radius; ++k)
            {
                const auto j = c - k;
                if (j < 0 || ! hasValue (levels[(size_t) j]))
                    break;
                numerator += weights[(size_t) k] * power[(size_t) j];
                denominator += weights[(size_t) k];
            }

            for (int k = 1; k <= radius; ++k)
            {
                const auto j = c + k;
                if (j > n - 1 || ! hasValue (levels[(size_t) j]))
                    break;
                numerator += weights[(size_t) k] * power[(size_t) j];
                denominator += weights[(size_t) k];
            }

            // The power average goes back to dB and ref is added back; valueless bands keep their
            // input level.
            result[(size_t) c] = (float) (10.0 * std::log10 (numerator / denominator) + ref);
        }

        return result;
    }

    Bands sampleAndSmooth (const float* source, int n, float amount) noexcept
    {
        Bands sampled;
        // Filling first makes every band past the copied ones read as a hole to smoothBands.
        sampled.fill (noLevelDb);
        const auto count = std::clamp (n, 0, numBands);

        if (source != nullptr)
            std::copy (source, source + count, sampled.begin());

        // The raw n is passed on, but smoothBands clamps it the same way.
        return smoothBands (sampled, n, amount);
    }

    //==============================================================================================
    void splineTangents (const float* y, int a, int b, float* m) noexcept
    {
        for (int i = a; i <= b; ++i)
        {
            // At a run's ends the missing neighbour is the band itself, so d0 or d1 is 0 and the
            // tangent is 0.
            const auto d0 = y[i] - y[std::max (a, i - 1)];
            const auto d1 = y[std::min (i + 1, b)] - y[i];
            // Where the slopes share a sign the tangent is their harmonic mean, for example d0 = 2
            // and d1 = 6 give 3. At a peak or dip it is 0, so the curve never overshoots between
            // bands.
            m[i] = d0 * d1 <= 0.0f ? 0.0f : 2.0f * d0 * d1 / (d0 + d1);
        }
    }

    void addSpline (juce::Path& path, juce::Rectangle<float> area, const float* y, const float* m, int a, int b)
    {
        // Tangents are in value per band, and x advances one step per band.
        const auto step = area.getWidth() / (float) numBands;
        path.startNewSubPath (bandX (area, (float) a), y[a]);

        for (int i = a + 1; i <= b; ++i)
        {
            const auto x0 = bandX (area, (float) (i - 1));
            const auto x1 = bandX (area, (float) i);
            // These are Bezier control points a third of a band in from each end, raised by a
            // third of the tangent; this is how the Hermite segment is written as a cubic.
            path.cubicTo (x0 + step / 3.0f, y[i - 1] + m[i - 1] / 3.0f, x1 - step / 3.0f, y[i] - m[i] / 3.0f, x1, y[i]);
        }
    }

    float splineValue (const float* y, const float* m, int a, int b, float p) noexcept
    {
        if (b <= a)
            return y[a];

        // Clamping the segment to a..b-1 lets p = b evaluate the last segment at t = 1. A p
        // outside a..b extends the end segments' cubics.
        const auto i = std::clamp ((int) p, a, b - 1);
        const auto t = p - (float) i;
        const auto u = 1.0f - t;
        // This is the Bernstein form with the same control points addSpline uses.
        return u * u * u * y[i] + 3.0f * u * u * t * (y[i] + m[i] / 3.0f) + 3.0f * u * t * t * (y[i + 1] - m[i + 1] / 3.0f)
               + t * t * t * y[i + 1];
    }

    std::optional<float> runValueAt (const Bands& values, const BandFlags& valid, int first, int last, float p) noexcept
    {
        first = std::max (first, 0);
        last = std::min (last, numBands - 1);

        // The negated test also turns away a NaN p, and a range of fewer than two bands has no
        // segment.
        if (last - first < 1 || ! (p >= (float) first && p <= (float) last))
            return std::nullopt;

        // p = last would index past the end, so it is read as the end of segment last - 1.
        const auto i = std::min (last - 1, (int) p);
        if (! valid[(size_t) i] || ! valid[(size_t) i + 1])
            return std::nullopt;

        // The run is grown both ways from the segment so that the tangents match those of the
        // whole run, not just the two bands.
        int lo = i;
        while (lo - 1 >= first && valid[(size_t) lo - 1])
            --lo;
        int hi = i + 1;
        while (hi + 1 <= last && valid[(size_t) hi + 1])
            ++hi;

        Bands tangents {};
        splineTangents (values.data(), lo, hi, tangents.data());
        return splineValue (values.data(), tangents.data(), lo, hi, p);
    }

    //==============================================================================================
    Bands previewCurve (const TonePreview& preview, int k, float smoothing) noexcept
    {
        // Any k other than 0 selects the peak curve.
        const auto& source = k == 0 ? preview.sectionDb : preview.sectionPeakDb;
        const bool withoutEq = preview.auditionActive && preview.auditionLevelOnly;
        auto curve = source;

        for (size_t b = 0; b < (size_t) numBands; ++b)
            if (source[b] > noLevelDb)
                curve[b] = std::min (source[b], preview.sectionPeakDb[b]) + (withoutEq ? 0.0f : preview.previewEqDb[b])
                           + preview.levelOffsetDb;

        return smoothBands (curve, numBands, smoothing);
    }

    SideCurves previewCurves (const TonePreview& preview, float smoothing) noexcept
    {
        SideCurves curves;
        curves.present = true;
        curves.average = previewCurve (preview, 0, smoothing);
        curves.peak = previewCurve (preview, 1, smoothing);
        for (size_t b = 0; b < (size_t) numBands; ++b)
            curves.valid[b] = preview.sectionDb[b] > noLevelDb;
        curves.lastBand = numBands - 1;
        return curves;
    }

    SideCurves recordCurves (const Bands& peakDb, bool hasData, const Bands& displayDb, const BandFlags& displayValid,
                             int usableBands, float smoothing) noexcept
    {
        SideCurves curves;
        // With no data, present stays false and lastBand stays -1, so sectionPaths draws nothing.
        if (! hasData)
            return curves;

        const auto n = std::clamp (usableBands, 0, numBands);
        Bands display;
        for (size_t b = 0; b < (size_t) numBands; ++b)
            display[b] = displayValid[b] ? displayDb[b] : noLevelDb;

        curves.present = true;
        curves.peak = sampleAndSmooth (peakDb.data(), n, smoothing);
        const auto average = sampleAndSmooth (display.data(), n, smoothing);
        for (size_t b = 0; b < (size_t) numBands; ++b)
            curves.average[b] = std::min (curves.peak[b], average[b]);
        curves.valid = displayValid;
        // n = 0 gives -1, which sectionPaths rejects.
        curves.lastBand = std::min (n - 1, numBands - 1);
        return curves;
    }

    void sectionPaths (const SideCurves& curves, juce::Rectangle<float> area, float bottomY, const LevelMapping& mapping,
                       juce::Path& line, juce::Path& fill)
    {
        if (! curves.present || curves.lastBand < 1)
            return;

        Bands ys {};
        // Flooring keeps very low bands just under the bottom instead of at the mapping's
        // one-height limit, so the fill edge stays close.
        curveYs (curves.average, 0, curves.lastBand, area, mapping, mapping.floorLevel(), ys);
        addRuns (ys, 0, curves.lastBand, area, [&] (int b) { return curves.valid[(size_t) b]; }, line, &fill, bottomY);
    }

    void drawCurve (juce::Graphics& g, juce::Rectangle<float> area, const LevelMapping& mapping, const Bands& values,
                    int lastBand, juce::Colour colour, float thickness, bool fill, float alpha)
    {
        const auto last = std::min (lastBand, numBands - 1);
        if (last < 1 || area.getWidth() <= 1.0f)
            return;

        Bands ys {}, tangents {};
        // There is no floor and no validity here: one spline runs through every band 0..last,
        // holes included.
        curveYs (values, 0, last, area, mapping, std::nullopt, ys);
        splineTangents (ys.data(), 0, last, tangents.data());

        juce::Path path;
        addSpline (path, area, ys.data(), tangents.data(), 0, last);

        if (fill)
        {
            // A copy is closed for the fill so that the stroked path stays an open line.
            auto filled = path;
            filled.lineTo (bandX (area, (float) last), area.getBottom());
            filled.lineTo (bandX (area, 0.0f), area.getBottom());
            filled.closeSubPath();
            // The fill fades from 20% of alpha at the top to 2% at the bottom.
            g.setGradientFill (juce::ColourGradient (colour.withAlpha (alphaFor (0.2f * alpha)), 0.0f, area.getY(),
                                                     colour.withAlpha (alphaFor (0.02f * alpha)), 0.0f, area.getBottom(), false));
            g.fillPath (filled);
        }

        g.setColour (colour.withAlpha (alphaFor (alpha)));
        g.strokePath (path, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    juce::Path runsPath (juce::Rectangle<float> area, const LevelMapping& mapping, const Bands& values)
    {
        Bands ys {};
        curveYs (values, 0, numBands - 1, area, mapping, std::nullopt, ys);

        juce::Path path;
        // Runs are chosen on the raw values, not on the pixel ys.
        addRuns (ys, 0, numBands - 1, area, [&] (int b) { return values[(size_t) b] > noLevelDb; }, path, nullptr, 0.0f);
        return path;
    }

    //==============================================================================================
    Bands allSectionsAverage (const std::array<SectionSpectrum, numSections>& sections) noexcept
    {
        Bands curve;
        for (size_t b = 0; b < (size_t) numBands; ++b)
        {
            double sum = 0.0;
            uint64_t count = 0;
            auto cap = noLevelDb;
            bool capped = false;

            for (const auto& section : sections)
            {
                // Sums are pooled before averaging, so a section with more frames weighs more.
                sum += section.ownSums.sum[b];
                count += section.ownSums.count[b];
                const auto peak = section.ownPeakDb[b];
                // The cap is the largest finite own peak across sections; without any, the band
                // falls to noLevelDb.
                if (std::isfinite (peak) && (! capped || peak > cap))
                {
                    cap = peak;
                    capped = true;
                }
            }

            curve[b] = std::min (trw::spectrum::averageDb (sum, count), capped ? cap : noLevelDb);
        }

        return curve;
    }

    Bands gainWeightedAverage (const std::array<SectionSpectrum, numSections>& sections,
                               const std::array<float, numSections>& sectionGainDb) noexcept
    {
        std::array<double, numSections> gains {};
        for (size_t s = 0; s < (size_t) numSections; ++s)
            gains[s] = std::pow (10.0, (double) sectionGainDb[s] / 10.0);

        Bands curve;
        for (size_t b = 0; b < (size_t) numBands; ++b)
        {
            double weighted = 0.0;
            uint64_t count = 0;
            for (size_t s = 0; s < (size_t) numSections; ++s)
            {
                weighted += gains[s] * sections[s].ownSums.sum[b];
                count += sections[s].ownSums.count[b];
            }

            const auto level = 10.0 * std::log10 (weighted / (double) count);
            // A count of 0, a non-positive sum or a non-finite level each yield noLevelDb, so the
            // level computed above is used only when all three checks pass; anything below
            // noLevelDb is raised to it.
            curve[b] = count == 0 || ! (weighted > 0.0) || ! std::isfinite (level) ? noLevelDb
                                                                                   : std::max ((float) level, noLevelDb);
        }

        return curve;
    }

    //==============================================================================================
    void dropToFloor (LiveCurve& curve, float floorDb) noexcept
    {
        curve.analyser.resetBands (floorDb);
    }

    void resetLiveCurve (LiveCurve& curve, float floorDb) noexcept
    {
        // Both marks move to the current count, so readRing analyses only after windowSize new
        // samples; a curve without a slot starts from 0.
        const auto count = curve.slot != nullptr ? curve.slot->ringCount.load (std::memory_order_acquire) : (int64_t) 0;
        curve.lastReadCount = count;
        curve.baseCount = count;
        dropToFloor (curve, floorDb);
        curve.hasSignal = false;
        curve.fresh = false;
    }

    void readRing (LiveCurve& curve, Scratch& scratch, double dtSeconds, float floorDb) noexcept
    {
        if (curve.slot == nullptr)
        {
            curve.fresh = false;
            // The analyser is still stepped without samples, so it receives the elapsed time every
            // tick.
            curve.analyser.analyse (nullptr, 0.0, dtSeconds, false, floorDb);
            return;
        }

        // The count first: it is published after the samples it counts.
        const auto& slot = *curve.slot;
        const auto n = slot.ringCount.load (std::memory_order_acquire);
        const auto rate = slot.ringSampleRate.load (std::memory_order_acquire);

        // A count that has gone back below either mark is taken as a new start: both marks go to 0
        // and the bands drop to the floor.
        if (n < curve.baseCount || n < curve.lastReadCount)
        {
            curve.baseCount = 0;
            curve.lastReadCount = 0;
            dropToFloor (curve, floorDb);
        }

        // Three things are needed: a known rate, samples since the last read, and a full window
        // since baseCount. After a reset at count 10000 with a 4096 window, this first passes at
        // 14096.
        if (rate > 0.0f && n != curve.lastReadCount && n - curve.baseCount > windowSize - 1)
        {
            const auto k = (int) std::min<int64_t> (n, windowSize);
            std::fill (scratch.begin(), scratch.begin() + (windowSize - k), 0.0f);

            // Oldest first; the newest samples may wrap round the ring's end. A block the audio
            // thread writes meanwhile may mix in, which the display accepts.
            const auto first = (size_t) ((n - k) & LinkSlot::ringMask);
            // The tail of the ring supplies up to its end, and the rest wraps to the start. When
            // nothing wraps, the second copy moves zero bytes.
            const auto firstPart = std::min ((size_t) k, (size_t) LinkSlot::ringSize - first);
            auto* destination = scratch.data() + (windowSize - k);
            std::memcpy (destination, slot.ring.data() + first, firstPart * sizeof (float));
            std::memcpy (destination + firstPart, slot.ring.data(), ((size_t) k - firstPart) * sizeof (float));

            // The read mark moves only when a window was analysed, so the next tick waits for
            // newer samples.
            curve.lastReadCount = n;
            curve.fresh = true;
            curve.analyser.analyse (scratch.data(), (double) rate, dtSeconds, true, floorDb);

            // hasSignal latches once the smoothed maximum clears the floor by 3 dB; only
            // resetLiveCurve clears it.
            if (curve.analyser.maxSmoothedDb() > floorDb + 3.0f)
                curve.hasSignal = true;
            return;
        }

        // fresh is false here, so accumulateAnalysis ignores this tick.
        curve.fresh = false;
        curve.analyser.analyse (nullptr, (double) rate, dtSeconds, false, floorDb);
    }

    bool accumulateAnalysis (const LiveCurve& curve, float liveSeconds, float floorDb, std::vector<SpectrumFrame>& frames,
                             Bands& peakDb, bool& hasData, BandAccumulator& sums)
    {
        if (! curve.fresh || curve.slot == nullptr)
            return false;

        const auto rate = curve.slot->ringSampleRate.load (std::memory_order_acquire);
        const auto usable = curve.analyser.usableBands;
        if (! (rate > 0.0f) || usable < 1)
            return false;

        // The centre of the 4096-sample window just analysed.
        const auto centre = liveSeconds - (float) (windowSize / 2) / rate;
        if (! std::isfinite (centre))
            return false;

        // A window that began before the section is stamped at 0.
        const auto t = std::max (0.0f, centre);
        // Frames must be strictly later than the last one, which keeps the vector sorted. An equal
        // or earlier time stores nothing.
        if (! frames.empty() && ! (t > frames.back().timeSeconds))
            return false;

        SpectrumFrame frame;
        frame.timeSeconds = t;
        frame.floorDb = floorDb;
        frame.bandCount = std::min (usable, numBands);
        frame.levelsDb.fill (noLevelDb);
        std::copy (curve.analyser.bandDb.begin(), curve.analyser.bandDb.begin() + frame.bandCount, frame.levelsDb.begin());

        for (size_t b = 0; b < (size_t) frame.bandCount; ++b)
        {
            const auto v = frame.levelsDb[b];
            // The peak only rises, and only on finite values; hasData marks that at least one band
            // did rise.
            if (std::isfinite (v) && v > peakDb[b])
            {
                peakDb[b] = v;
                hasData = true;
            }
        }

        trw::spectrum::accumulatePower (sums, frame.levelsDb.data(), frame.bandCount);
        frames.push_back (frame);
        return true;
    }

    void finaliseDisplay (Bands& displayDb, BandFlags& displayValid, const BandAccumulator& sums, const Bands& peakDb,
                          double dtSeconds, bool direct) noexcept
    {
        // The blend is 1 - exp(-dt / 0.18) with dt held to 0..0.25 s. At 60 fps this is about
        // 0.088 per tick, and at most about 0.75.
        const auto blend = direct ? 1.0f : (float) (1.0 - std::exp (-std::clamp (dtSeconds, 0.0, 0.25) / 0.18));
        // While live, a band needs three pooled values before it shows; after a rebuild one is
        // enough.
        const uint64_t minimumCount = direct ? 1 : 3;

        for (size_t b = 0; b < (size_t) numBands; ++b)
        {
            // A band that fails here loses its flag but keeps its old displayDb, which is
            // overwritten outright once it becomes valid again.
            if (! (sums.sum[b] > 0.0) || sums.count[b] < minimumCount)
            {
                displayValid[b] = false;
                continue;
            }

            const auto level = std::min (trw::spectrum::averageDb (sums.sum[b], sums.count[b]), peakDb[b]);
            // A band already shown eases toward the new level; a newly valid one jumps straight to
            // it.
            if (displayValid[b])
                displayDb[b] += blend * (level - displayDb[b]);
            else
                displayDb[b] = level;
            displayValid[b] = true;
        }
    }

    void rebuildFromFrames (const std::vector<SpectrumFrame>& frames, float fromSeconds, float toSeconds, float seconds,
                            const std::vector<ExcludedRange>& excluded, Bands& peakDb, bool& hasData, BandAccumulator& sums)
    {
        // Everything is cleared first, so a refused or empty range leaves the side empty rather
        // than stale.
        peakDb.fill (noLevelDb);
        hasData = false;
        sums = {};

        // A NaN bound or a reversed range keeps the cleared state.
        if (! (fromSeconds <= toSeconds))
            return;

        for (const auto& frame : frames)
        {
            if (frame.timeSeconds < fromSeconds || frame.timeSeconds > toSeconds)
                continue;
            // Exclusion is tested on the frame's time as a fraction of seconds, the same 0..1 unit
            // as the trim bounds.
            if (trw::spectrum::inRanges (frame.timeSeconds / seconds, excluded))
                continue;

            // A stored band count outside 0..numBands cannot index past the arrays.
            const auto count = std::clamp (frame.bandCount, 0, numBands);
            for (size_t b = 0; b < (size_t) count; ++b)
            {
                const auto v = frame.levelsDb[b];
                if (std::isfinite (v) && v > peakDb[b])
                {
                    peakDb[b] = v;
                    hasData = true;
                }
            }

            trw::spectrum::accumulatePower (sums, frame.levelsDb.data(), frame.bandCount);
        }
    }

    bool applySectionRange (SectionSpectrum& section, float start, float end, float seconds,
                            const std::vector<ExcludedRange>& excluded)
    {
        if (! std::isfinite (seconds) || ! (seconds > 0.0f) || ! std::isfinite (start) || ! std::isfinite (end))
            return false;

        // Bounds may arrive in either order and outside 0..1; they are sorted and clamped into
        // fractions of the section.
        const auto lo = std::clamp (std::min (start, end), 0.0f, 1.0f);
        const auto hi = std::clamp (std::max (start, end), 0.0f, 1.0f);

        // The editor asks every tick; only a change rebuilds.
        if (section.rangeApplied && lo == section.rangeStart && hi == section.rangeEnd && seconds == section.rangeSeconds
            && excluded == section.excludedRanges)
            return false;

        // The applied arguments are stored before the rebuild, so the next identical request is
        // turned away.
        section.rangeStart = lo;
        section.rangeEnd = hi;
        section.rangeSeconds = seconds;
        section.excludedRanges = excluded;
        section.rangeApplied = true;

        // Both sides rebuild over the same span, with the fractions converted back to section
        // seconds.
        rebuildFromFrames (section.ownFrames, lo * seconds, hi * seconds, seconds, excluded, section.ownPeakDb,
                           section.ownHasData, section.ownSums);
        rebuildFromFrames (section.partnerFrames, lo * seconds, hi * seconds, seconds, excluded, section.partnerPeakDb,
                           section.partnerHasData, section.partnerSums);

        // Direct mode with dt 0 sets the display straight from the rebuilt sums, with no easing.
        finaliseDisplay (section.ownDisplayDb, section.ownDisplayValid, section.ownSums, section.ownPeakDb, 0.0, true);
        finaliseDisplay (section.partnerDisplayDb, section.partnerDisplayValid, section.partnerSums, section.partnerPeakDb,
                         0.0, true);
        return true;
    }
} // namespace spectrumchart
} // namespace trw::ui
