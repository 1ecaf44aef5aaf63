/*
 * Turns a six-band user curve into biquad cascades at one sample rate and measures their magnitude
 * response. designFilters repairs a copy of the bands with sanitiseBands and then picks a designer
 * for each enabled band: designSlope for High and Low Pass, one cookbook or BS.1770 biquad for the
 * shelves and the bell, and designFlatTilt for Flat Tilt. A Flat Tilt is fitted by Gauss-Newton
 * for its magnitude and rate, kept in an eight-entry per-thread cache, inverted for negative tilts
 * and followed by a pivot gain stage. responseDb multiplies the stage magnitudes of the enabled
 * bands and returns the result in dB.
 */
#include "engines/CustomWeighting.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace trw
{
bool CustomWeightingBands::operator== (const CustomWeightingBands& other) const
{
    // A different schemaVersion makes two curves unequal even when every band matches.
    if (schemaVersion != other.schemaVersion)
        return false;

    // Both band arrays have the fixed size 6, so indexing other.bands with i stays in range.
    for (size_t i = 0; i < bands.size(); ++i)
    {
        const auto& a = bands[i];
        const auto& b = other.bands[i];

        // Compared as doubles on purpose: a NaN makes two curves unequal.
        if (a.enabled != b.enabled || a.type != b.type || ! (a.frequencyHz == b.frequencyHz)
            || ! (a.gainDb == b.gainDb) || ! (a.q == b.q) || ! (a.slopeDbPerOct == b.slopeDbPerOct))
            return false;
    }

    return true;
}

namespace weighting
{
    namespace
    {
        constexpr double pi = 3.14159265358979323846;
        constexpr double butterworthQ = 0.7071067811865476;
        constexpr double shelfBandExponent = 0.4996667741545416; // ITU-R BS.1770-4 shelf
        constexpr int tiltShelves = 20;
        constexpr int tiltSections = tiltShelves / 2;
        constexpr int tiltFitPoints = 258;
        constexpr int tiltIterations = 6;

        using Stage = CustomWeightingFilterSet::BandStage;

        // The fallback replaces NaN as well as both infinities.
        double finiteOr (double value, double fallback) noexcept { return std::isfinite (value) ? value : fallback; }

        double repairedRate (double sampleRate) noexcept
        {
            // Examples: NaN gives 48000, and 4000 is raised to 8000.
            return std::clamp (finiteOr (sampleRate, 48000.0), 8000.0, 768000.0);
        }

        // Butterworth-style slopes: pairs of poles as biquads, and an odd or fractional
        // remainder approximated by double-pole/double-zero steps two octaves apart.
        void designSlope (Stage& stage, bool isLowPass, double slopeDbPerOct, double frequencyHz, double q, double fs)
        {
            // The order counts poles at 6 dB/oct each: 24 dB/oct gives 4, 18 gives 3, and anything
            // above 96 is held at 16.
            const double order = std::clamp (slopeDbPerOct, 0.0, 96.0) / 6.0;
            stage.stageCount = 0;
            if (order <= 1.0e-9)
                return;

            // Full biquad sections: order 3 gives 1 and order 4 gives 2. The epsilon stops values
            // such as 3.9999999 from flooring one section short.
            const int sections = std::min ((int) std::floor (order / 2.0 + 1.0e-9), CustomWeightingFilterSet::maxStages);
            // Bilinear pre-warped corner, the same k that appears in every section formula below.
            const double k = std::tan (pi * frequencyHz / fs);

            for (int s = 0; s < sections; ++s)
            {
                // The first section takes the user's Q. Section s then uses
                // 1/(2·sin((2s+1)π/(2·order))), with the angle capped at π/2 so that Q never falls
                // below 0.5. For order 4 and s = 1 this gives 1/(2·sin(3π/8)) ≈ 0.541.
                const double sectionQ = s == 0 ? std::clamp (q, 0.1, 40.0)
                                               : std::clamp (1.0 / (2.0 * std::sin (std::min (pi / 2.0, (2.0 * s + 1.0) * pi / (2.0 * order)))),
                                                             0.1, 40.0);
                // Multiplying every coefficient by c normalises a0 to 1.
                const double c = 1.0 / (1.0 + k / sectionQ + k * k);

                auto& bq = stage.stages[(size_t) stage.stageCount++];
                // Numerators (1,2,1)·k² for low pass and (1,−2,1) for high pass give unity gain at
                // DC and at Nyquist respectively. For low pass, 1 + a1 + a2 reduces to 4ck², which
                // equals the numerator sum.
                if (isLowPass)
                {
                    bq.b0 = c * k * k;
                    bq.b1 = 2.0 * c * k * k;
                    bq.b2 = c * k * k;
                }
                else
                {
                    bq.b0 = c;
                    bq.b1 = -2.0 * c;
                    bq.b2 = c;
                }
                bq.a1 = 2.0 * (k * k - 1.0) * c;
                bq.a2 = (1.0 - k / sectionQ + k * k) * c;
            }

            // Leftover order in biquad units: order 3 leaves (3 − 2)/2 = 0.5.
            const double remainder = (order - 2.0 * sections) / 2.0;
            if (remainder <= 1.0e-6)
                return;

            // Steps move two octaves per index, upwards for low pass (×4) and downwards for high
            // pass (÷4).
            const double base = isLowPass ? 4.0 : 0.25;
            const double lowest = 1.0, highest = 0.49 * fs;

            // There are up to six steps, and they stop early once maxStages biquads are in use.
            for (int j = 0; j < 6 && stage.stageCount < CustomWeightingFilterSet::maxStages; ++j)
            {
                const double corner = std::pow (base, (double) j) * frequencyHz;
                const double w = std::clamp (corner, lowest, highest);
                // A double zero sits base^remainder beyond the pole corner. With remainder 0.5
                // that is one octave, so 12 dB of extra drop over each two-octave step averages
                // about 6 dB/oct.
                const double wZero = std::clamp (std::pow (base, remainder) * corner, lowest, highest);
                const double e = std::tan (pi * w / fs);
                const double d = std::tan (pi * wZero / fs);
                // Only a slope with no full sections lets its first step carry the user's Q,
                // scaled so that q = butterworthQ maps to 0.5. Every other step uses 0.5, which
                // gives two coincident real poles.
                const double stepQ = (sections == 0 && j == 0) ? std::clamp (q * 0.5 / butterworthQ, 0.1, 40.0) : 0.5;
                // h keeps the passband at unity. For low pass at DC the gain is h·d²/e², which is
                // 1. For high pass at Nyquist the numerator and the denominator both reduce to
                // 4/norm.
                const double h = isLowPass ? (e * e) / (d * d) : 1.0;
                const double norm = 1.0 + e / stepQ + e * e;

                auto& bq = stage.stages[(size_t) stage.stageCount++];
                bq.b0 = (1.0 + 2.0 * d + d * d) * h / norm;
                bq.b1 = 2.0 * (d * d - 1.0) * h / norm;
                bq.b2 = (1.0 - 2.0 * d + d * d) * h / norm;
                bq.a1 = 2.0 * (e * e - 1.0) / norm;
                bq.a2 = (1.0 - e / stepQ + e * e) / norm;
            }
        }

        // RBJ audio EQ cookbook low shelf.
        BiquadCoefficients lowShelfBiquad (double gainDb, double q, double omega)
        {
            // A is the square root of the linear shelf gain, as the cookbook defines it.
            const double a = std::pow (10.0, gainDb / 40.0);
            const double alpha = std::sin (omega) / (2.0 * q);
            const double cosW = std::cos (omega);
            const double sqrtA = std::sqrt (a);
            const double a0 = (a + 1.0) + (a - 1.0) * cosW + 2.0 * sqrtA * alpha;

            BiquadCoefficients bq;
            bq.b0 = a * ((a + 1.0) - (a - 1.0) * cosW + 2.0 * sqrtA * alpha) / a0;
            bq.b1 = 2.0 * a * ((a - 1.0) - (a + 1.0) * cosW) / a0;
            bq.b2 = a * ((a + 1.0) - (a - 1.0) * cosW - 2.0 * sqrtA * alpha) / a0;
            bq.a1 = -2.0 * ((a - 1.0) + (a + 1.0) * cosW) / a0;
            bq.a2 = ((a + 1.0) + (a - 1.0) * cosW - 2.0 * sqrtA * alpha) / a0;
            return bq;
        }

        // RBJ audio EQ cookbook peaking EQ.
        BiquadCoefficients bellBiquad (double gainDb, double q, double omega)
        {
            const double a = std::pow (10.0, gainDb / 40.0);
            const double alpha = std::sin (omega) / (2.0 * q);
            const double cosW = std::cos (omega);
            // At omega the ratio (1 + αA)/(1 + α/A) gives a peak gain of A², that is gainDb.
            const double a0 = 1.0 + alpha / a;

            BiquadCoefficients bq;
            bq.b0 = (1.0 + alpha * a) / a0;
            bq.b1 = -2.0 * cosW / a0;
            bq.b2 = (1.0 - alpha * a) / a0;
            bq.a1 = -2.0 * cosW / a0;
            bq.a2 = (1.0 - alpha / a) / a0;
            return bq;
        }

        // The ITU-R BS.1770-4 head-effect shelf form, so "Standard K" matches the meter exactly.
        BiquadCoefficients highShelfBiquad (double gainDb, double q, double frequencyHz, double fs)
        {
            // The gain is 1 at DC: the numerator and denominator sums both reduce to 4k²/a0. At
            // Nyquist the gain is vh, and vb sets the gain around the corner.
            const double k = std::tan (pi * frequencyHz / fs);
            const double vh = std::pow (10.0, gainDb / 20.0);
            const double vb = std::pow (vh, shelfBandExponent);
            const double a0 = 1.0 + k / q + k * k;

            BiquadCoefficients bq;
            bq.b0 = (vh + vb * k / q + k * k) / a0;
            bq.b1 = 2.0 * (k * k - vh) / a0;
            bq.b2 = (vh - vb * k / q + k * k) / a0;
            bq.a1 = 2.0 * (k * k - 1.0) / a0;
            bq.a2 = (1.0 - k / q + k * k) / a0;
            return bq;
        }

        double biquadMagnitude (const BiquadCoefficients& bq, double omega) noexcept
        {
            // z1 is z⁻¹ on the unit circle, e^(−jω), so the ratio below is |H(e^jω)|.
            const std::complex<double> z1 = std::polar (1.0, -omega);
            const std::complex<double> z2 = z1 * z1;
            const auto numerator = bq.b0 + bq.b1 * z1 + bq.b2 * z2;
            const auto denominator = 1.0 + bq.a1 * z1 + bq.a2 * z2;
            return std::abs (numerator) / std::abs (denominator);
        }

        //==============================================================================================
        // Flat Tilt: a straight line in dB over log frequency cannot be one biquad, so twenty
        // first-order shelves with log-spaced corners are fitted to it by damped Gauss-Newton in
        // the bilinear-warped frequency W = tan²(πf/fs), where each shelf's response is exact.

        struct TiltPrototype
        {
            // An empty entry never matches a lookup, because looked-up rates are at least 8000 and
            // looked-up tilts are never negative.
            double sampleRate = 0.0;
            double tiltDb = -1.0;
            std::array<BiquadCoefficients, tiltSections> sections {};
        };

        struct TiltCache
        {
            std::array<TiltPrototype, 8> entries {};
            // Round-robin index of the entry that the next miss overwrites.
            size_t next = 0;
        };

        // Solves (A) x = b for a symmetric positive-definite A by Cholesky; false when A turns
        // out not to be definite, and the caller then keeps its parameters.
        template <size_t size>
        bool choleskySolve (std::array<std::array<double, size>, size>& a, std::array<double, size>& b)
        {
            // Factors A into L·Lᵀ in place, in its lower triangle. Forward substitution with L and
            // then back substitution with Lᵀ leave the solution in b.
            constexpr int n = (int) size;

            for (int j = 0; j < n; ++j)
            {
                double diagonal = a[(size_t) j][(size_t) j];
                for (int k = 0; k < j; ++k)
                    diagonal -= a[(size_t) j][(size_t) k] * a[(size_t) j][(size_t) k];

                // The negated comparison also rejects a NaN pivot.
                if (! (diagonal > 0.0) || ! std::isfinite (diagonal))
                    return false;

                const double root = std::sqrt (diagonal);
                a[(size_t) j][(size_t) j] = root;

                for (int i = j + 1; i < n; ++i)
                {
                    double value = a[(size_t) i][(size_t) j];
                    for (int k = 0; k < j; ++k)
                        value -= a[(size_t) i][(size_t) k] * a[(size_t) j][(size_t) k];
                    a[(size_t) i][(size_t) j] = value / root;
                }
            }

            for (int i = 0; i < n; ++i)
            {
                double value = b[(size_t) i];
                for (int k = 0; k < i; ++k)
                    value -= a[(size_t) i][(size_t) k] * b[(size_t) k];
                b[(size_t) i] = value / a[(size_t) i][(size_t) i];
            }

            for (int i = n - 1; i >= 0; --i)
            {
                double value = b[(size_t) i];
                for (int k = i + 1; k < n; ++k)
                    value -= a[(size_t) k][(size_t) i] * b[(size_t) k];
                b[(size_t) i] = value / a[(size_t) i][(size_t) i];
            }

            return true;
        }

        TiltPrototype fitTilt (double tiltDb, double fs)
        {
            // The shelf gains are in dB; the offset is a flat dB term added to the model.
            constexpr int parameters = tiltShelves + 1; // the shelf gains, then the offset
            constexpr auto parameterCount = (size_t) parameters;

            // Shelf corners span 5 Hz to min(0.495·fs, 40 kHz), log-spaced in the warped domain
            // and stored squared as W. At 48 kHz the top corner lies at 23.76 kHz.
            const double k0 = std::tan (pi * 5.0 / fs);
            const double k1 = std::tan (pi * std::min (0.495 * fs, 40000.0) / fs);
            std::array<double, tiltShelves> corners {};
            for (int i = 0; i < tiltShelves; ++i)
            {
                const double warped = k0 * std::pow (k1 / k0, (double) i / (tiltShelves - 1));
                corners[(size_t) i] = warped * warped;
            }

            // Log-spaced points over the audio band plus a dense linear run over the top octave,
            // where the warping crowds the response.
            const double top = std::min (0.49 * fs, 20000.0);
            std::array<double, tiltFitPoints> warpedPoints {}, targets {};
            // k runs 0..128 for each part, and the index part·129 + k fills all 258 points.
            for (int k = 0; k <= 128; ++k)
            {
                const double logSpaced = 20.0 * std::pow (top / 20.0, k / 128.0);
                const double linearSpaced = (0.5 + 0.5 * k / 128.0) * top;
                const double frequencies[2] = { logSpaced, linearSpaced };
                for (int part = 0; part < 2; ++part)
                {
                    const auto index = (size_t) (part * 129 + k);
                    const double t = std::tan (pi * frequencies[part] / fs);
                    warpedPoints[index] = t * t;
                    // The target is 0 dB at 1 kHz and changes by tiltDb over a frequency ratio of
                    // 1000. For tiltDb = 6 it is about −3.4 dB at 20 Hz and +2.6 dB at 20 kHz.
                    targets[index] = std::log (frequencies[part] / 1000.0) / std::log (1000.0) * tiltDb;
                }
            }

            std::array<double, parameterCount> params {};

            // Starts from all-zero parameters, which is a flat response, and runs at most six
            // steps.
            for (int iteration = 0; iteration < tiltIterations; ++iteration)
            {
                std::array<std::array<double, parameterCount>, parameterCount> normal {};
                std::array<double, parameterCount> gradient {};
                // A small ridge on the diagonal keeps the normal matrix definite when a shelf
                // barely affects any fit point.
                for (int i = 0; i < parameters; ++i)
                    normal[(size_t) i][(size_t) i] = 1.0e-5;

                std::array<double, tiltShelves> gains {};
                for (int i = 0; i < tiltShelves; ++i)
                    gains[(size_t) i] = std::pow (10.0, params[(size_t) i] / 20.0);

                for (int p = 0; p < tiltFitPoints; ++p)
                {
                    const double w = warpedPoints[(size_t) p];
                    std::array<double, parameterCount> derivative {};
                    double model = params[tiltShelves];

                    for (int i = 0; i < tiltShelves; ++i)
                    {
                        const double g = gains[(size_t) i];
                        const double c = corners[(size_t) i];
                        // Each first-order shelf's power response in W is exact: −p dB as W → 0
                        // and 0 dB as W → ∞.
                        model += 10.0 * std::log10 ((w + c / g) / (w + c * g));
                        // d(model)/dp for that term, because dB = 10·log10 of power and ln g =
                        // p·ln10/20.
                        derivative[(size_t) i] = -0.5 * (g * c / (w + g * c) + (c / g) / (w + c / g));
                    }
                    derivative[tiltShelves] = 1.0;

                    // gradient accumulates Jᵀr and normal accumulates JᵀJ. Solving them gives the
                    // Gauss-Newton step, which is returned in gradient.
                    const double residual = targets[(size_t) p] - model;
                    for (int i = 0; i < parameters; ++i)
                    {
                        gradient[(size_t) i] += derivative[(size_t) i] * residual;
                        for (int j = 0; j <= i; ++j)
                            normal[(size_t) i][(size_t) j] += derivative[(size_t) i] * derivative[(size_t) j];
                    }
                }

                // Only the lower triangle was accumulated, so it is mirrored to the upper
                // triangle.
                for (int i = 0; i < parameters; ++i)
                    for (int j = i + 1; j < parameters; ++j)
                        normal[(size_t) i][(size_t) j] = normal[(size_t) j][(size_t) i];

                // If the factorisation fails, the parameters from the earlier iterations are kept.
                if (! choleskySolve<(size_t) parameters> (normal, gradient))
                    break;

                double largest = 0.0;
                for (auto step : gradient)
                    largest = std::max (largest, std::abs (step));

                if (! std::isfinite (largest))
                    break;

                // Damping: no parameter moves more than 10 dB per iteration. A largest step of 40
                // is scaled by 0.25, while steps up to 10 are taken in full.
                const double scale = 10.0 / std::max (10.0, largest);
                for (int i = 0; i < parameters; ++i)
                    params[(size_t) i] += scale * gradient[(size_t) i];
            }

            TiltPrototype prototype;
            prototype.sampleRate = fs;
            prototype.tiltDb = tiltDb;

            for (int s = 0; s < tiltSections; ++s)
            {
                double b0[2], b1[2], a1[2];
                for (int half = 0; half < 2; ++half)
                {
                    const auto i = (size_t) (2 * s + half);
                    // h = √g and l is the warped corner tangent. The first-order section has gain
                    // 1/h² = 1/g at DC (z = 1), which is −p dB, and gain 1 at Nyquist, which
                    // matches the fitted model.
                    const double h = std::pow (10.0, params[i] / 40.0);
                    const double l = std::sqrt (corners[i]);
                    const double denominator = l * h + 1.0;
                    b0[half] = (l / h + 1.0) / denominator;
                    b1[half] = (l / h - 1.0) / denominator;
                    a1[half] = (l * h - 1.0) / denominator;
                }

                auto& bq = prototype.sections[(size_t) s];
                // Multiplies the two first-order polynomials together, so each biquad holds two
                // adjacent shelves.
                bq.b0 = b0[0] * b0[1];
                bq.b1 = b0[0] * b1[1] + b1[0] * b0[1];
                bq.b2 = b1[0] * b1[1];
                bq.a1 = a1[0] + a1[1];
                bq.a2 = a1[0] * a1[1];
            }

            return prototype;
        }

        const TiltPrototype& cachedTilt (double tiltDb, double fs)
        {
            // One cache per thread: the message thread and any other designer never share it.
            thread_local TiltCache cache;

            // Exact double comparison, so only an identical repaired rate and tilt magnitude count
            // as a hit.
            for (const auto& entry : cache.entries)
                if (entry.sampleRate == fs && entry.tiltDb == tiltDb)
                    return entry;

            auto& slot = cache.entries[cache.next];
            cache.next = (cache.next + 1) % cache.entries.size();
            // The returned reference lives in thread_local storage; a later miss on the same
            // thread can overwrite the entry.
            slot = fitTilt (tiltDb, fs);
            return slot;
        }
    } // namespace

    void sanitiseBands (CustomWeightingBands& bands) noexcept
    {
        // The schema version is forced to 1, so curves that differed only in schemaVersion compare
        // equal afterwards.
        bands.schemaVersion = 1;

        for (auto& band : bands.bands)
        {
            // Out-of-range types are clamped: 9 becomes flatTilt and −3 becomes highPass.
            band.type = std::clamp (band.type, (int32_t) highPass, (int32_t) flatTilt);
            band.frequencyHz = std::clamp (finiteOr (band.frequencyHz, 1000.0), 20.0, 20000.0);
            band.gainDb = std::clamp (finiteOr (band.gainDb, 0.0), -24.0, 24.0);
            band.q = std::clamp (finiteOr (band.q, butterworthQ), 0.1, 10.0);
            // The slope is rounded to 0.1 dB (13.26 becomes 13.3); NaN and infinity become 12.
            band.slopeDbPerOct = std::isfinite (band.slopeDbPerOct)
                                     ? std::clamp (std::round (band.slopeDbPerOct * 10.0) / 10.0, 0.0, 96.0)
                                     : 12.0;
        }
    }

    CustomWeightingBands standardKBands()
    {
        CustomWeightingBands curve;
        // ITU-R BS.1770-4 K-weighting: the RLB high-pass and the head-effect high shelf.
        curve.bands[0] = { true, highPass, 38.13547087602444, 0.0, 0.5003270373238773, 12.0 };
        curve.bands[1] = { false, lowShelf, 120.0, 0.0, butterworthQ, 12.0 };
        curve.bands[2] = { false, flatTilt, 500.0, 0.0, butterworthQ, 12.0 };
        curve.bands[3] = { false, bell, 1000.0, 0.0, 1.0, 12.0 };
        curve.bands[4] = { true, highShelf, 1681.974450955533, 3.999843853973347, 0.7071752369554196, 12.0 };
        curve.bands[5] = { false, lowPass, 18000.0, 0.0, butterworthQ, 12.0 };
        return curve;
    }

    CustomWeightingBands flatBands()
    {
        // The K-weighting parameters are kept, so enabling a band later restores its Standard K
        // values.
        auto curve = standardKBands();
        for (auto& band : curve.bands)
            band.enabled = false;
        return curve;
    }

    CustomWeightingFilterSet designFilters (const CustomWeightingBands& bands, double sampleRate)
    {
        // The caller's bands stay untouched; only the repaired copy feeds the designers.
        auto repaired = bands;
        sanitiseBands (repaired);

        CustomWeightingFilterSet set;
        const double fs = repairedRate (sampleRate);
        set.sampleRate = fs;

        for (size_t b = 0; b < repaired.bands.size(); ++b)
        {
            const auto& band = repaired.bands[b];
            auto& stage = set.bands[b];
            // A disabled band keeps stageCount 0, so responseDb and processing skip it.
            stage.enabled = band.enabled;
            if (! band.enabled)
                continue;

            // The frequency is clamped again against this rate: at 8 kHz a 20 kHz band is designed
            // at 3920 Hz.
            const double f = std::clamp (band.frequencyHz, 5.0, 0.49 * fs);
            const double omega = 2.0 * pi * f / fs;

            switch (band.type)
            {
                case highPass:
                case lowPass:
                    designSlope (stage, band.type == lowPass, band.slopeDbPerOct, f, band.q, fs);
                    break;
                case lowShelf:
                    stage.stages[0] = lowShelfBiquad (band.gainDb, band.q, omega);
                    stage.stageCount = 1;
                    break;
                case bell:
                    stage.stages[0] = bellBiquad (band.gainDb, band.q, omega);
                    stage.stageCount = 1;
                    break;
                case highShelf:
                    stage.stages[0] = highShelfBiquad (band.gainDb, band.q, f, fs);
                    stage.stageCount = 1;
                    break;
                case flatTilt:
                // After sanitiseBands every type lies in 0..5, so default only groups with
                // flatTilt.
                default:
                    designFlatTilt (stage, band.gainDb, f, fs);
                    break;
            }
        }

        return set;
    }

    void designFlatTilt (CustomWeightingFilterSet::BandStage& stage, double tiltDb, double pivotHz, double sampleRate)
    {
        stage.stageCount = 0;
        // A tilt below 1e-6 dB in magnitude, or NaN, leaves no stages, and the signal passes
        // unchanged.
        if (! (std::abs (tiltDb) >= 1.0e-6))
            return;

        sampleRate = repairedRate (sampleRate);

        // Only the magnitude is fitted; a negative tilt reuses that fit inverted.
        const auto& prototype = cachedTilt (std::abs (tiltDb), sampleRate);

        for (int s = 0; s < tiltSections; ++s)
        {
            auto bq = prototype.sections[(size_t) s];
            if (tiltDb < 0.0)
            {
                // The mirror image: swap poles and zeros, then renormalise to a0 = 1.
                const double newA0 = bq.b0;
                // 1/H swaps numerator and denominator. Dividing by the old b0 restores a0 = 1, in
                // the field order b0, b1, b2, a1, a2.
                bq = { 1.0 / newA0, bq.a1 / newA0, bq.a2 / newA0, bq.b1 / newA0, bq.b2 / newA0 };
            }
            stage.stages[(size_t) s] = bq;
        }

        // The product of the ten magnitudes at the pivot becomes the final stage's divisor, so the
        // pivot reads 0 dB. If the fit is +1.2 dB at 500 Hz, this stage removes 1.2 dB.
        const double pivot = std::clamp (pivotHz, 0.0, 0.499999 * sampleRate);
        const double omega = 2.0 * pi * pivot / sampleRate;
        double gain = 1.0;
        for (int s = 0; s < tiltSections; ++s)
            gain *= biquadMagnitude (stage.stages[(size_t) s], omega);

        // A non-finite or zero gain falls back to 1, which leaves the fitted curve without a pivot
        // correction.
        if (! std::isfinite (gain) || gain <= 0.0)
            gain = 1.0;

        stage.stages[tiltSections] = { 1.0 / gain, 0.0, 0.0, 0.0, 0.0 };
        // Eleven stages fit within maxStages (16).
        stage.stageCount = tiltSections + 1;
    }

    double responseDb (const CustomWeightingFilterSet& set, double frequencyHz) noexcept
    {
        const double fs = repairedRate (set.sampleRate);
        const double f = std::clamp (finiteOr (frequencyHz, 1000.0), 0.0, 0.499999 * fs);
        const double omega = 2.0 * pi * f / fs;

        double product = 1.0;
        for (const auto& band : set.bands)
        {
            if (! band.enabled)
                continue;

            // The clamp guards against sets whose stageCount was not produced by designFilters.
            const int count = std::clamp (band.stageCount, 0, CustomWeightingFilterSet::maxStages);
            for (int s = 0; s < count; ++s)
            {
                const double magnitude = biquadMagnitude (band.stages[(size_t) s], omega);
                // A single non-finite stage makes the whole response read 0 dB.
                if (! std::isfinite (magnitude))
                    return 0.0;
                product *= magnitude;
            }
        }

        // A zero product, for example from a stage with a zero at this frequency, reports the −240
        // dB floor.
        if (! std::isfinite (product) || product <= 0.0)
            return -240.0;

        return std::clamp (20.0 * std::log10 (product), -240.0, 240.0);
    }
} // namespace weighting
} // namespace trw
