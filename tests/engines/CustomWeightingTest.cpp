/*
 * Checks the custom weighting module from band settings to response: sanitising, equality, filter
 * design and the magnitude response of a designed set. Most tests build a band set with oneBand,
 * pass it with a sample rate to designFilters, and check the stage count, the biquad coefficients
 * or responseDb at chosen frequencies. responseDb reads the stages and the rate that designFilters
 * stored in the set, so every response check designs first. Band initialisers give, in order,
 * enabled, type, frequency in Hz, gain in dB, Q and slope in dB per octave.
 */
#include "engines/CustomWeighting.h"
#include "engines/KWeightingStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace
{
using trw::CustomWeightingBand;
using trw::CustomWeightingBands;
using trw::CustomWeightingFilterSet;
namespace weighting = trw::weighting;

// Quiet NaN, used to feed non-finite numbers to sanitising, design and response.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// 1/√2, the Q that sanitising puts back for a non-finite Q, and the Q that gives a maximally flat
// second-order section.
constexpr double butterworthQ = 0.7071067811865476;

// Starts from the flat preset and replaces only band 0, so whole-set comparisons and responses can
// differ only through the band under test.
CustomWeightingBands oneBand (CustomWeightingBand band)
{
    auto bands = weighting::flatBands();
    bands.bands[0] = band;
    return bands;
}

TEST (CustomWeightingBands, SanitiseRepairsEveryNumberIntoItsRange)
{
    // One sanitising case: a band as stored and the band sanitiseBands must turn it into.
    struct RepairCase
    {
        const char* name;
        CustomWeightingBand input;
        CustomWeightingBand expected;
    };

    // The table pins the ranges: type 0..5, frequency 20..20000 Hz, Q 0.1..10, gain at most 24 dB,
    // slope 0..96 rounded to 0.1. Non-finite numbers fall back to 1000 Hz, 0 dB, Butterworth Q and
    // 12 dB/oct. The enabled flag passes through unchanged, as "type below 0" keeps false.
    const std::vector<RepairCase> cases {
        { "type above 5", { true, 9, 1000.0, 0.0, 1.0, 12.0 }, { true, 5, 1000.0, 0.0, 1.0, 12.0 } },
        { "type below 0", { false, -3, 1000.0, 0.0, 1.0, 12.0 }, { false, 0, 1000.0, 0.0, 1.0, 12.0 } },
        { "frequency limits", { true, 2, 25000.0, 0.0, 1.0, 12.0 }, { true, 2, 20000.0, 0.0, 1.0, 12.0 } },
        { "low frequency", { true, 2, 5.0, 0.0, 1.0, 12.0 }, { true, 2, 20.0, 0.0, 1.0, 12.0 } },
        { "q of zero", { true, 2, 1000.0, 0.0, 0.0, 12.0 }, { true, 2, 1000.0, 0.0, 0.1, 12.0 } },
        { "q above 10", { true, 2, 1000.0, 0.0, 50.0, 12.0 }, { true, 2, 1000.0, 0.0, 10.0, 12.0 } },
        { "gain limits", { true, 2, 1000.0, 30.0, 1.0, 12.0 }, { true, 2, 1000.0, 24.0, 1.0, 12.0 } },
        { "slope rounded to 0.1", { true, 0, 1000.0, 0.0, 1.0, 12.34 }, { true, 0, 1000.0, 0.0, 1.0, 12.3 } },
        { "slope above 96", { true, 0, 1000.0, 0.0, 1.0, 200.0 }, { true, 0, 1000.0, 0.0, 1.0, 96.0 } },
        { "negative slope", { true, 0, 1000.0, 0.0, 1.0, -5.0 }, { true, 0, 1000.0, 0.0, 1.0, 0.0 } },
        { "non-finite numbers", { true, 2, nan, nan, nan, nan }, { true, 2, 1000.0, 0.0, butterworthQ, 12.0 } },
        { "infinite numbers",
          { true, 2, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity() },
          { true, 2, 1000.0, 0.0, butterworthQ, 12.0 } },
    };

    for (const auto& repairCase : cases)
    {
        SCOPED_TRACE (repairCase.name);
        auto bands = oneBand (repairCase.input);
        // A schema version that is not current, so the check below shows that sanitising resets it
        // to 1.
        bands.schemaVersion = 7;
        weighting::sanitiseBands (bands);

        auto expected = oneBand (repairCase.expected);
        EXPECT_EQ (bands.schemaVersion, 1);
        // operator== compares exactly, so this passes only if the rounded 12.34 equals the literal
        // 12.3.
        EXPECT_TRUE (bands == expected);
        const auto& band = bands.bands[0];
        // The slope gets its own check so that a failure reports the slope value itself.
        EXPECT_DOUBLE_EQ (band.slopeDbPerOct, repairCase.expected.slopeDbPerOct);
    }
}

// A set that holds a NaN is unequal to itself, so a set must be sanitised before equality is used
// to detect changes.
TEST (CustomWeightingBands, EqualityComparesEveryFieldAndANaNIsUnequalToItself)
{
    const auto standard = weighting::standardKBands();
    EXPECT_TRUE (standard == weighting::standardKBands());
    EXPECT_FALSE (standard == weighting::flatBands());

    auto withNaN = standard;
    withNaN.bands[2].gainDb = nan;
    // gainDb is compared with ==, and NaN == NaN is false, so the whole comparison is false and !=
    // is its negation.
    EXPECT_FALSE (withNaN == withNaN);
    EXPECT_TRUE (withNaN != withNaN);

    auto otherVersion = standard;
    // The schema version is part of equality, not only the band values.
    otherVersion.schemaVersion = 2;
    EXPECT_FALSE (otherVersion == standard);
}

// Standard K must reproduce the meter's own stages bit for bit at each rate, with band 0 as the K
// high-pass and band 4 as the K shelf.
TEST (CustomWeightingDesign, StandardKIsExactlyTheKWeightingStagesAtEveryRate)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        const auto set = weighting::designFilters (weighting::standardKBands(), rate);

        // Band index paired with the stage its single biquad must equal.
        const std::vector<std::pair<int, trw::KWeightingStage>> expected { { 0, trw::KWeightingStage::highPass (rate) },
                                                                           { 4, trw::KWeightingStage::shelf (rate) } };
        for (const auto& [bandIndex, stage] : expected)
        {
            const auto& band = set.bands[(size_t) bandIndex];
            ASSERT_TRUE (band.enabled);
            ASSERT_EQ (band.stageCount, 1);
            EXPECT_DOUBLE_EQ (band.stages[0].b0, stage.b0);
            EXPECT_DOUBLE_EQ (band.stages[0].b1, stage.b1);
            EXPECT_DOUBLE_EQ (band.stages[0].b2, stage.b2);
            EXPECT_DOUBLE_EQ (band.stages[0].a1, stage.a1);
            EXPECT_DOUBLE_EQ (band.stages[0].a2, stage.a2);
        }

        // All other bands of the standard preset stay disabled, so they add nothing to the
        // response.
        for (int disabled : { 1, 2, 3, 5 })
            EXPECT_FALSE (set.bands[(size_t) disabled].enabled);
    }
}

// One case: filter type, slope and the number of biquad stages the design must produce for it.
TEST (CustomWeightingDesign, SlopesBuildPairsOfPolesAndStepsForTheRemainder)
{
    struct SlopeCase
    {
        int type;
        double slope;
        int stages;
    };

    // Each full 12 dB/oct gives one second-order stage, and any remainder adds six stages. For
    // example, 18 gives 1 + 6 = 7, 12.3 gives 1 + 6 = 7, 90 = 7×12 + 6 gives 7 + 6 = 13, 96 gives
    // 8, and 0 gives none.
    for (const auto& slopeCase : { SlopeCase { trw::highPass, 0.0, 0 }, SlopeCase { trw::highPass, 6.0, 6 },
                                   SlopeCase { trw::highPass, 12.0, 1 }, SlopeCase { trw::highPass, 18.0, 7 },
                                   SlopeCase { trw::highPass, 12.3, 7 }, SlopeCase { trw::lowPass, 24.0, 2 },
                                   SlopeCase { trw::lowPass, 90.0, 13 }, SlopeCase { trw::highPass, 96.0, 8 } })
    {
        SCOPED_TRACE (testing::Message() << "type " << slopeCase.type << ", " << slopeCase.slope << " dB/oct");
        const auto set = weighting::designFilters (oneBand ({ true, slopeCase.type, 1000.0, 0.0, butterworthQ, slopeCase.slope }), 48000.0);
        EXPECT_TRUE (set.bands[0].enabled);
        EXPECT_EQ (set.bands[0].stageCount, slopeCase.stages);
    }
}

TEST (CustomWeightingDesign, SlopesFallByTheirDecibelsPerOctaveAwayFromTheCorner)
{
    for (double slope : { 6.0, 12.0, 18.0, 24.0, 30.0, 36.0 })
    {
        SCOPED_TRACE (slope);
        // Measured over two octaves, so the remainder's steps average out, and far from
        // Nyquist, where the bilinear transform bends the low-pass.
        const auto high = weighting::designFilters (oneBand ({ true, trw::highPass, 4000.0, 0.0, butterworthQ, slope }), 48000.0);
        // 62.5 and 250 Hz lie six and four octaves below the 4 kHz corner, so the dB difference
        // over 2 is the slope per octave.
        EXPECT_NEAR ((weighting::responseDb (high, 250.0) - weighting::responseDb (high, 62.5)) / 2.0, slope, 0.2);

        const auto low = weighting::designFilters (oneBand ({ true, trw::lowPass, 20.0, 0.0, butterworthQ, slope }), 48000.0);
        // 320 and 1280 Hz lie four and six octaves above the 20 Hz corner, well below the 24 kHz
        // Nyquist.
        EXPECT_NEAR ((weighting::responseDb (low, 320.0) - weighting::responseDb (low, 1280.0)) / 2.0, slope, 0.2);
    }
}

TEST (CustomWeightingDesign, ABandAboveTheDesignLimitIsDesignedAtTheLimit)
{
    // At 32 kHz a 20 kHz low-pass is designed at 0.49 × 32000 = 15680 Hz.
    const auto atLimit = weighting::designFilters (oneBand ({ true, trw::lowPass, 20000.0, 0.0, butterworthQ, 12.0 }), 32000.0);
    // Equal b0 and a1 show the corner is clamped before the coefficients are computed, not
    // afterwards.
    const auto explicitCorner = weighting::designFilters (oneBand ({ true, trw::lowPass, 15680.0, 0.0, butterworthQ, 12.0 }), 32000.0);
    EXPECT_DOUBLE_EQ (atLimit.bands[0].stages[0].b0, explicitCorner.bands[0].stages[0].b0);
    EXPECT_DOUBLE_EQ (atLimit.bands[0].stages[0].a1, explicitCorner.bands[0].stages[0].a1);
    // A single Butterworth 12 dB/oct section reads -10·log10 2 ≈ -3.0103 dB at its corner.
    EXPECT_NEAR (weighting::responseDb (atLimit, 15680.0), -3.0103, 1.0e-3);
}

// One cookbook band, probed at a frequency where its gain is known, with the tolerance allowed
// there.
TEST (CustomWeightingDesign, CookbookBandsReachTheirGain)
{
    struct GainCase
    {
        const char* name;
        CustomWeightingBand band;
        double probeHz, expectedDb, tolerance;
    };

    // Each of these shapes is one biquad. Only the bell at its centre is exact; shelves and the
    // bell's far skirt only approach their gain, hence 0.01 dB. 23999 Hz sits just under the 24
    // kHz Nyquist.
    for (const auto& gainCase : { GainCase { "bell at its centre", { true, trw::bell, 1000.0, 6.0, 1.0, 12.0 }, 1000.0, 6.0, 1.0e-9 },
                                  GainCase { "bell far away", { true, trw::bell, 1000.0, 6.0, 1.0, 12.0 }, 20.0, 0.0, 0.01 },
                                  GainCase { "low shelf below", { true, trw::lowShelf, 200.0, -9.0, butterworthQ, 12.0 }, 5.0, -9.0, 0.01 },
                                  GainCase { "low shelf above", { true, trw::lowShelf, 200.0, -9.0, butterworthQ, 12.0 }, 15000.0, 0.0, 0.01 },
                                  GainCase { "high shelf above", { true, trw::highShelf, 2000.0, 8.0, butterworthQ, 12.0 }, 23999.0, 8.0, 0.01 },
                                  GainCase { "high shelf below", { true, trw::highShelf, 2000.0, 8.0, butterworthQ, 12.0 }, 20.0, 0.0, 0.01 } })
    {
        SCOPED_TRACE (gainCase.name);
        const auto set = weighting::designFilters (oneBand (gainCase.band), 48000.0);
        EXPECT_EQ (set.bands[0].stageCount, 1);
        EXPECT_NEAR (weighting::responseDb (set, gainCase.probeHz), gainCase.expectedDb, gainCase.tolerance);
    }
}

// The fitted tilt must be a straight line in dB over log frequency: 0 dB at the pivot and
// tilt × log(f / pivot) / log(1000) elsewhere, mirrored exactly for a negative tilt.
TEST (CustomWeightingDesign, FlatTiltFitsItsLineAtEveryRate)
{
    // Every combination of rate, tilt (from 0.5 to 24 dB) and pivot must meet the line.
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (double tilt : { 10.0, 24.0, 0.5 })
            for (double pivot : { 1000.0, 250.0 })
            {
                SCOPED_TRACE (testing::Message() << rate << " Hz, tilt " << tilt << ", pivot " << pivot);
                const auto rising = weighting::designFilters (oneBand ({ true, trw::flatTilt, pivot, tilt, 1.0, 12.0 }), rate);
                const auto falling = weighting::designFilters (oneBand ({ true, trw::flatTilt, pivot, -tilt, 1.0, 12.0 }), rate);
                // The tilt is fitted with 11 stages whatever its size.
                ASSERT_EQ (rising.bands[0].stageCount, 11);

                EXPECT_NEAR (weighting::responseDb (rising, pivot), 0.0, 1.0e-9);
                double worst = 0.0;
                for (int i = 0; i <= 200; ++i)
                {
                    // 201 points spaced evenly in log frequency from 20 Hz (i = 0) to 20 kHz (i =
                    // 200). The tilt is per factor of 1000, so tilt 10 at pivot 1000 expects
                    // 10·log(20)/log(1000) ≈ 4.34 dB at 20 kHz.
                    const double f = 20.0 * std::pow (1000.0, i / 200.0);
                    const double line = tilt * std::log (f / pivot) / std::log (1000.0);
                    worst = std::max (worst, std::abs (weighting::responseDb (rising, f) - line));
                    // A negative tilt must mirror the positive one to 1e-9 dB at every point, not
                    // merely stay within the fitting tolerance.
                    EXPECT_NEAR (weighting::responseDb (falling, f), -weighting::responseDb (rising, f), 1.0e-9);
                }
                EXPECT_LT (worst, 0.01);
            }
}

TEST (CustomWeightingDesign, AFlatTiltOfNothingHasNoStage)
{
    // Preloaded with a stage count of 5 to prove that designFlatTilt clears earlier stages rather
    // than leaving them.
    CustomWeightingFilterSet::BandStage stage;
    stage.stageCount = 5;
    // A tilt of 1e-7 dB counts as no tilt.
    weighting::designFlatTilt (stage, 1.0e-7, 1000.0, 48000.0);
    EXPECT_EQ (stage.stageCount, 0);

    weighting::designFlatTilt (stage, nan, 1000.0, 48000.0);
    EXPECT_EQ (stage.stageCount, 0);
}

TEST (CustomWeightingDesign, TheRateIsRepaired)
{
    // The rate is repaired: NaN becomes 48 kHz, 1 kHz is raised to 8 kHz, 10 MHz is lowered to 768
    // kHz, and a valid 44.1 kHz passes unchanged.
    for (const auto& [given, used] : std::vector<std::pair<double, double>> { { nan, 48000.0 }, { 1000.0, 8000.0 }, { 1.0e7, 768000.0 }, { 44100.0, 44100.0 } })
    {
        SCOPED_TRACE (given);
        EXPECT_EQ (weighting::designFilters (weighting::standardKBands(), given).sampleRate, used);
    }
}

TEST (CustomWeightingResponse, FlatIsZeroAndStandardKMatchesTheKCurve)
{
    const auto flat = weighting::designFilters (weighting::flatBands(), 48000.0);
    // With every band disabled the response is exactly 0 dB, even at DC and next to Nyquist.
    for (double f : { 0.0, 20.0, 997.0, 15000.0, 23999.0 })
        EXPECT_EQ (weighting::responseDb (flat, f), 0.0) << f;

    const auto standard = weighting::designFilters (weighting::standardKBands(), 48000.0);
    // Standard K reads about +0.65 dB near 1 kHz, within 0.005 dB.
    EXPECT_NEAR (weighting::responseDb (standard, 997.0), 0.65, 0.005);
    // A NaN frequency is read as 1000 Hz.
    EXPECT_EQ (weighting::responseDb (standard, nan), weighting::responseDb (standard, 1000.0));
    // Frequencies beyond the limit are read at 0.499999 × rate.
    EXPECT_EQ (weighting::responseDb (standard, 1.0e6), weighting::responseDb (standard, 0.499999 * 48000.0));
    // The high-pass has its double zero at DC.
    EXPECT_EQ (weighting::responseDb (standard, 0.0), -240.0);
    // Negative frequencies read the same -240 dB floor as DC.
    EXPECT_EQ (weighting::responseDb (standard, -50.0), -240.0);
}

TEST (CustomWeightingResponse, ANonFiniteStageMagnitudeReadsZeroDecibels)
{
    // A pole on the unit circle at DC: infinite gain there.
    CustomWeightingFilterSet set;
    // The denominator is 1 − 2z⁻¹ + z⁻² = (1 − z⁻¹)², a double pole at z = 1. The stage's
    // magnitude at 0 Hz is therefore infinite, and responseDb counts it as 0 dB.
    set.bands[1].enabled = true;
    set.bands[1].stageCount = 1;
    set.bands[1].stages[0] = { 1.0, 0.0, 0.0, -2.0, 1.0 };
    EXPECT_EQ (weighting::responseDb (set, 0.0), 0.0);
    // Away from DC the same stage has a finite, non-zero gain, so the 0 dB above comes from the
    // non-finite rule only.
    EXPECT_NE (weighting::responseDb (set, 1000.0), 0.0);
}
} // namespace
