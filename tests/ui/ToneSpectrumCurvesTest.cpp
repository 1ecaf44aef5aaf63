/*
 * Exercises the spectrum chart's helpers by calling them directly with built inputs and checking
 * exact or near results. Ranges, the EQ scale, smoothing and splines take plain band arrays. Live
 * curves need a shared LinkSlot that SineFeed writes into, with resetLiveCurve before counting and
 * readRing once per tick. Section tests feed each fresh analysis from readRing into
 * accumulateAnalysis and finaliseDisplay, then rebuild stored frames with applySectionRange and
 * average across sections.
 */
#include "ui/charts/ToneSpectrumCurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

// The spectrum chart's arithmetic, without a component: display ranges, smoothing, the splines
// the curves are drawn and read with, live curves read from a link ring, and section spectra
// rebuilt over trim ranges.

namespace sc = trw::ui::spectrumchart;

namespace
{
// The tests compare bands against this marker with EXPECT_EQ, so it must be an ordinary number
// that compares equal to itself, unlike the NaN below.
constexpr float noLevel = sc::noLevelDb;
// NaN and the infinities feed the broken-value cases; NaN never equals itself, which is why same()
// exists.
const float notANumber = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();

// Every band gets the same value, giving flat inputs for smoothing and frames.
sc::Bands filled (float value)
{
    sc::Bands bands;
    bands.fill (value);
    return bands;
}

// A phase-continuous full-scale sine written into a ring block by block, as the audio thread does.
struct SineFeed
{
    // Held by reference, so the slot must outlive the feed; the tests keep it alive through a
    // shared_ptr.
    LinkSlot& slot;
    double hz;
    double rate;
    // Absolute sample index, advanced once per sample across calls, so each block continues the
    // sine's phase where the last one stopped.
    int64_t position = 0;

    void write (int samples)
    {
        std::vector<float> block ((size_t) samples);
        for (auto& s : block)
            s = (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) position++ / rate);
        // The same buffer is passed for both pointer arguments.
        slot.writeRing (block.data(), block.data(), samples);
    }
};

// Equal, or both not a number.
bool same (float a, float b)
{
    // A plain == would fail on the NaN band that the smoothing tests leave in on purpose.
    return (std::isnan (a) && std::isnan (b)) || a == b;
}

// Exact comparison: passes only if every smoothed band was set to floorDb itself, as
// resetLiveCurve and a restart are expected to do.
bool atFloor (const sc::LiveCurve& curve, float floorDb)
{
    for (const auto v : curve.analyser.smoothedDb)
        if (v != floorDb)
            return false;
    return true;
}

// One frame with all numBands bands at a single level, stamped with a time in seconds, for the
// trim-range tests.
sc::SpectrumFrame frameAt (float seconds, float levelDb)
{
    sc::SpectrumFrame frame;
    frame.timeSeconds = seconds;
    frame.bandCount = sc::numBands;
    frame.levelsDb = filled (levelDb);
    return frame;
}
} // namespace

//==================================================================================================
TEST (SpectrumRanges, AutoRangeSnapsToSixDecibelsWithAtLeastTwelve)
{
    struct Case
    {
        std::vector<float> values;
        bool valid;
        float minDb;
        float maxDb;
    };

    // Each expected range spans a multiple of 6 dB and at least 12; values of -100 or below, NaN
    // and the infinities are ignored, so the -150 in the last case leaves -30 and -18 to give -36
    // to -12.
    const Case cases[] = {
        { { -20.0f }, true, -24.0f, -12.0f },
        { { -1.0f }, true, -12.0f, 0.0f },
        { { -99.0f, -95.0f }, true, -100.0f, -88.0f },
        { { -40.0f, -10.0f }, true, -48.0f, -6.0f },
        // Silence and broken values never make a range.
        { { -100.0f, -120.0f, notANumber, inf, -inf }, false, 0.0f, 0.0f },
        { { -30.0f, notANumber, -150.0f, -18.0f }, true, -36.0f, -12.0f },
    };

    for (const auto& c : cases)
    {
        trw::ui::MinMax extremes;
        for (const auto v : c.values)
            extremes.add (v);

        const auto range = trw::ui::autoDisplayRange (extremes);
        SCOPED_TRACE (testing::PrintToString (c.values));
        // ASSERT ends the test on a validity mismatch, so a wrong flag is never followed by a read
        // of meaningless bounds.
        ASSERT_EQ (range.valid, c.valid);
        if (c.valid)
        {
            EXPECT_EQ (range.minDb, c.minDb);
            EXPECT_EQ (range.maxDb, c.maxDb);
        }
    }
}

TEST (SpectrumRanges, RequestedDisplayRangesAreRepaired)
{
    struct Case
    {
        float a, b;
        float minDb, maxDb;
    };

    // Requests are ordered, clamped into -100 to 0 and widened to at least 3 dB: -50 and -49 keep
    // -50 and raise the top to -47, while -1 and -2 would reach +1, so the top stays at 0 and the
    // bottom drops to -3. NaN falls back to -90 to 0.
    const Case cases[] = {
        { -200.0f, 50.0f, -100.0f, 0.0f },
        { -1.0f, -2.0f, -3.0f, 0.0f },
        { notANumber, notANumber, -90.0f, 0.0f },
        { -20.0f, -60.0f, -60.0f, -20.0f },
        { -50.0f, -49.0f, -50.0f, -47.0f },
    };

    for (const auto& c : cases)
    {
        const auto span = sc::displayRangeFor (c.a, c.b);
        EXPECT_EQ (span.minDb, c.minDb) << c.a << ", " << c.b;
        EXPECT_EQ (span.maxDb, c.maxDb) << c.a << ", " << c.b;
    }
}

TEST (SpectrumRanges, FrequencyPositionsClampToTheAxis)
{
    // The axis is logarithmic from 20 Hz to 20 kHz: 632.455 is close to the square root of 20
    // times 20000, the geometric middle, so it lands at 0.5. Frequencies outside the axis clamp to
    // 0 or 1.
    EXPECT_FLOAT_EQ (trw::ui::frequencyToX (20.0), 0.0f);
    EXPECT_FLOAT_EQ (trw::ui::frequencyToX (20000.0), 1.0f);
    EXPECT_NEAR (trw::ui::frequencyToX (632.455), 0.5f, 1.0e-6f);
    EXPECT_FLOAT_EQ (trw::ui::frequencyToX (5.0), 0.0f);
    EXPECT_FLOAT_EQ (trw::ui::frequencyToX (96000.0), 1.0f);
}

TEST (SpectrumRanges, TheEqScaleIsAWholeNumberHoldingEveryResponseValue)
{
    struct Case
    {
        const char* what;
        float minimum;
        float preview;
        float applied;
        float scale;
    };

    // The scale is the largest of the minimum, 1 and each response magnitude rounded up: -7.2
    // gives 8 and 5.01 gives 6. NaN and infinity are skipped, leaving 1.
    const Case cases[] = {
        { "the preview's minimum", 3.0f, 0.5f, -1.0f, 3.0f },
        { "never below 1", 0.2f, 0.0f, 0.0f, 1.0f },
        { "a response beyond it, rounded up", 3.0f, -7.2f, 4.0f, 8.0f },
        { "the applied EQ too", 3.0f, 2.0f, 5.01f, 6.0f },
        { "broken values are skipped", notANumber, notANumber, inf, 1.0f },
    };

    for (const auto& c : cases)
    {
        // Only one preview band and one applied band are set; the rest keep their defaults.
        sc::TonePreview preview;
        preview.eqScaleDb = c.minimum;
        preview.previewEqDb[40] = c.preview;
        preview.appliedEqDb[90] = c.applied;
        EXPECT_EQ (sc::eqScale (preview), c.scale) << c.what;
    }

    // The overlay's 0 dB line is the plot's middle; the scale reaches 0.38 of its height.
    const juce::Rectangle<float> plot (16.0f, 34.0f, 768.0f, 252.0f);
    // The middle of the plot is 34 + 252 / 2 = 160.
    EXPECT_FLOAT_EQ (sc::eqY (plot, 0.0f, 3.0f), 160.0f);
    // A full-scale +3 at scale 3 sits 0.38 × 252 = 95.76 above the middle, at 64.24.
    EXPECT_FLOAT_EQ (sc::eqY (plot, 3.0f, 3.0f), 160.0f - 0.38f * 252.0f);
}

//==================================================================================================
TEST (SpectrumSmoothing, AmountZeroOrBrokenLeavesTheLevelsAndTwoActsAsOne)
{
    // A wavy pattern so smoothing visibly changes it, with one empty band and one NaN band to
    // check they pass through.
    sc::Bands levels;
    for (int b = 0; b < sc::numBands; ++b)
        levels[(size_t) b] = -40.0f + 12.0f * std::sin ((float) b * 0.7f);
    levels[20] = noLevel;
    levels[21] = notANumber;

    // Amounts of zero, below zero or NaN must return the input unchanged, the empty and NaN bands
    // included.
    for (const auto amount : { 0.0f, -1.0f, notANumber })
    {
        const auto result = sc::smoothBands (levels, sc::numBands, amount);
        for (int b = 0; b < sc::numBands; ++b)
            EXPECT_TRUE (same (result[(size_t) b], levels[(size_t) b])) << "amount " << amount << ", band " << b;
    }

    // Amounts above 1 give the same result as 1.
    const auto one = sc::smoothBands (levels, sc::numBands, 1.0f);
    const auto two = sc::smoothBands (levels, sc::numBands, 2.0f);
    for (int b = 0; b < sc::numBands; ++b)
        EXPECT_TRUE (same (two[(size_t) b], one[(size_t) b])) << b;
    EXPECT_TRUE (std::isnan (one[21])) << "a broken level stays as it was";

    // It does smooth: a spike spreads to its neighbours and loses height, a flat stretch stays.
    auto spike = filled (-40.0f);
    // A lone spike at band 64 between equal neighbours, so the spread must come out symmetric
    // around it.
    spike[64] = -10.0f;
    const auto spread = sc::smoothBands (spike, sc::numBands, 1.0f);
    EXPECT_LT (spread[64], -11.0f);
    EXPECT_GT (spread[63], -39.0f);
    EXPECT_NEAR (spread[63], spread[65], 1.0e-4f);
    const auto flat = sc::smoothBands (filled (-30.0f), sc::numBands, 1.0f);
    for (const auto v : flat)
        EXPECT_NEAR (v, -30.0f, 1.0e-4f);
}

TEST (SpectrumSmoothing, ABandWithoutValueSplitsTheSmoothing)
{
    // A loud stretch below band 60 and a quiet one above, band 60 empty between them.
    sc::Bands levels;
    // Below band 60 the levels fall from -10 to about -27.7; above it they start near -57.8, about
    // 30 dB quieter.
    for (int b = 0; b < sc::numBands; ++b)
        levels[(size_t) b] = b < 60 ? -10.0f - 0.3f * (float) b : -70.0f + 0.2f * (float) b;
    levels[60] = noLevel;

    // Each copy keeps one side and blanks the other, band 60 included, so smoothing it alone shows
    // what that side gives with no neighbour across the gap.
    sc::Bands lowOnly = levels, highOnly = levels;
    for (int b = 60; b < sc::numBands; ++b)
        lowOnly[(size_t) b] = noLevel;
    for (int b = 0; b <= 60; ++b)
        highOnly[(size_t) b] = noLevel;

    for (const auto amount : { 0.5f, 1.0f })
    {
        const auto together = sc::smoothBands (levels, sc::numBands, amount);
        const auto low = sc::smoothBands (lowOnly, sc::numBands, amount);
        const auto high = sc::smoothBands (highOnly, sc::numBands, amount);

        // The empty band itself stays empty after smoothing.
        EXPECT_EQ (together[60], noLevel);
        for (int b = 0; b < 60; ++b)
            EXPECT_NEAR (together[(size_t) b], low[(size_t) b], 1.0e-4f) << amount << ", band " << b;
        for (int b = 61; b < sc::numBands; ++b)
            EXPECT_NEAR (together[(size_t) b], high[(size_t) b], 1.0e-4f) << amount << ", band " << b;

        // The loud side would have lifted the quiet one had it leaked across.
        EXPECT_LT (together[61], -57.0f);
    }
}

TEST (SpectrumSmoothing, OnlyTheFirstNBandsTakePart)
{
    // Bands 100 and up are 0 dB, loud enough to lift band 99 visibly if they took part.
    auto levels = filled (-20.0f);
    for (int b = 100; b < sc::numBands; ++b)
        levels[(size_t) b] = 0.0f;

    const auto result = sc::smoothBands (levels, 100, 1.0f);
    EXPECT_NEAR (result[99], -20.0f, 1.0e-4f) << "bands past n must not pull band 99 up";
    // smoothBands leaves bands past n exactly as given.
    EXPECT_EQ (result[110], 0.0f);

    // sampleAndSmooth differs here: with amount 0 it copies the first n bands and marks every
    // later band as having no level.
    const auto sampled = sc::sampleAndSmooth (levels.data(), 100, 0.0f);
    EXPECT_EQ (sampled[99], -20.0f);
    EXPECT_EQ (sampled[100], noLevel);
}

//==================================================================================================
TEST (SpectrumSplines, PassThroughEveryBandWithoutOvershoot)
{
    sc::Bands y {};
    // Holds a flat start, rises, a peak of 30 at index 4, a flat 5, 5 pair and a fall, so the
    // spline must hold both flat stretches and a sharp extreme.
    const float values[] = { 0.0f, 0.0f, 10.0f, 11.0f, 30.0f, 5.0f, 5.0f, -8.0f };
    for (size_t i = 0; i < std::size (values); ++i)
        y[i] = values[i];

    sc::Bands m {};
    // Tangents for indices 0 to 7 inclusive; reading at 7.0 later returns the last value, -8.
    sc::splineTangents (y.data(), 0, 7, m.data());
    EXPECT_EQ (m[0], 0.0f) << "ends are flat";
    EXPECT_EQ (m[4], 0.0f) << "an extreme is flat";

    for (int i = 0; i < 7; ++i)
    {
        EXPECT_FLOAT_EQ (sc::splineValue (y.data(), m.data(), 0, 7, (float) i), y[(size_t) i]);
        const auto lo = std::min (y[(size_t) i], y[(size_t) i + 1]);
        const auto hi = std::max (y[(size_t) i], y[(size_t) i + 1]);
        // Between each pair of knots the curve must stay within their two values, so no stretch
        // overshoots.
        for (float t = 0.05f; t < 1.0f; t += 0.05f)
        {
            const auto v = sc::splineValue (y.data(), m.data(), 0, 7, (float) i + t);
            EXPECT_GE (v, lo - 1.0e-4f) << i << " + " << t;
            EXPECT_LE (v, hi + 1.0e-4f) << i << " + " << t;
        }
    }
    EXPECT_FLOAT_EQ (sc::splineValue (y.data(), m.data(), 0, 7, 7.0f), -8.0f);
}

TEST (SpectrumSplines, AValueIsReadOnlyInsideARunOfValidBands)
{
    sc::Bands values {};
    sc::BandFlags valid {};
    for (int b = 10; b <= 20; ++b)
    {
        values[(size_t) b] = (float) b;
        valid[(size_t) b] = true;
    }

    // A straight run is read back exactly between its ends (the ends are flat).
    for (const auto p : { 10.0f, 11.0f, 14.25f, 18.5f })
    {
        // Bands 10 to 20 hold their own index, so a correct read returns the position itself.
        const auto value = sc::runValueAt (values, valid, 0, 127, p);
        ASSERT_TRUE (value.has_value()) << p;
        EXPECT_NEAR (*value, p, 1.0e-5f);
    }

    // A read at p needs the band at its whole part and the next one to be valid: 9.5 needs band 9,
    // and 20.0 needs band 21.
    EXPECT_FALSE (sc::runValueAt (values, valid, 0, 127, 9.5f).has_value()) << "band 9 has no value";
    EXPECT_FALSE (sc::runValueAt (values, valid, 0, 127, 20.0f).has_value()) << "band 21 has no value";
    // With the band range ending at 15, reading at 15.5 would need band 16, which lies outside it.
    EXPECT_FALSE (sc::runValueAt (values, valid, 0, 15, 15.5f).has_value()) << "outside the band range";
    EXPECT_FALSE (sc::runValueAt (values, valid, 0, 127, -0.5f).has_value());
}

//==================================================================================================
TEST (SpectrumLiveCurve, ASineInTheRingShowsAfter4096NewSamplesAndRestartsWhenTheCountFallsBack)
{
    // The test keeps the slot in a shared_ptr because the curve holds it the same way.
    auto slot = std::make_shared<LinkSlot>();
    slot->ringSampleRate.store (48000.0f);
    SineFeed feed { *slot, 1000.0, 48000.0 };
    feed.write (20000); // samples from before the reset must not count

    // Only floorLevel() is used from this mapping: the level the curve starts from and decays
    // toward.
    const sc::LevelMapping mapping { -90.0f, 0.0f, 4.5f };
    const auto floorDb = mapping.floorLevel();
    sc::LiveCurve curve;
    curve.slot = slot;
    sc::Scratch scratch {};
    // Reset is called after the 20000 samples are written, so only samples added after it count
    // toward the 4096-sample window.
    sc::resetLiveCurve (curve, floorDb);

    feed.write (4095);
    sc::readRing (curve, scratch, 0.05, floorDb);
    EXPECT_FALSE (curve.fresh);
    EXPECT_FALSE (curve.hasSignal);
    EXPECT_TRUE (atFloor (curve, floorDb)) << "4095 new samples are not yet a window";

    // The 4096th new sample completes the window, so this read yields a fresh analysis.
    feed.write (1);
    sc::readRing (curve, scratch, 0.05, floorDb);
    ASSERT_TRUE (curve.fresh);
    EXPECT_TRUE (curve.hasSignal);

    // 1 kHz lies in band 72, a third of a bin off the FFT's grid: the Hann window's scalloping.
    const auto& bands = curve.analyser.bandDb;
    const auto peak = std::max_element (bands.begin(), bands.end());
    EXPECT_EQ (peak - bands.begin(), 72);
    EXPECT_NEAR (*peak, -0.63f, 0.01f);

    // Each tick writes 2400 samples, 0.05 s at 48 kHz, matching the 0.05 s passed to readRing, so
    // a new analysis arrives every tick and the smoothed value settles onto the band level.
    for (int tick = 0; tick < 10; ++tick)
    {
        feed.write (2400);
        sc::readRing (curve, scratch, 0.05, floorDb);
    }
    EXPECT_NEAR (curve.analyser.smoothedDb[72], curve.analyser.bandDb[72], 0.1f);
    EXPECT_NEAR (curve.analyser.smoothedDb[72], -0.63f, 0.1f);

    // Without new samples the curve stands: no fresh analysis, it falls toward the floor.
    sc::readRing (curve, scratch, 0.05, floorDb);
    EXPECT_FALSE (curve.fresh);
    EXPECT_LT (curve.analyser.smoothedDb[72], -1.0f);

    // The instance prepared again: its count starts over below what was read.
    slot->ringCount.store (0);
    feed.write (3000);
    sc::readRing (curve, scratch, 0.05, floorDb);
    EXPECT_FALSE (curve.fresh);
    EXPECT_EQ (curve.baseCount, 0);
    EXPECT_TRUE (atFloor (curve, floorDb));

    // 3000 + 1096 = 4096 samples since the restart, so a full window is read again, counted from
    // the new base.
    feed.write (1096);
    sc::readRing (curve, scratch, 0.05, floorDb);
    EXPECT_TRUE (curve.fresh);
    EXPECT_EQ (curve.lastReadCount, 4096);
}

TEST (SpectrumLiveCurve, NoSlotOrNoRateLetsTheCurveFallToTheFloor)
{
    const sc::LevelMapping mapping;
    const auto floorDb = mapping.floorLevel();

    for (const bool withSlot : { false, true })
    {
        sc::LiveCurve curve;
        if (withSlot)
        {
            // A new slot has a sample rate of 0, so the curve treats it like no slot even with
            // samples written.
            curve.slot = std::make_shared<LinkSlot>(); // a rate of 0: never prepared
            SineFeed { *curve.slot, 1000.0, 48000.0 }.write (8192);
        }
        curve.analyser.smoothedDb.fill (-20.0f);
        sc::Scratch scratch {};

        // Forty 0.25 s ticks give the curve 10 s to fall from -20 dB to within 0.01 of the floor.
        for (int tick = 0; tick < 40; ++tick)
            sc::readRing (curve, scratch, 0.25, floorDb);

        EXPECT_FALSE (curve.fresh);
        EXPECT_NEAR (curve.analyser.smoothedDb[72], floorDb, 0.01f) << (withSlot ? "slot without rate" : "no slot");
    }
}

//==================================================================================================
TEST (SpectrumSections, LiveFramesAreStoredInTimeOrderAndAveragedAfterThree)
{
    auto slot = std::make_shared<LinkSlot>();
    slot->ringSampleRate.store (48000.0f);
    SineFeed feed { *slot, 1000.0, 48000.0 };
    const sc::LevelMapping mapping;
    const auto floorDb = mapping.floorLevel();

    sc::LiveCurve curve;
    curve.slot = slot;
    sc::Scratch scratch {};
    sc::resetLiveCurve (curve, floorDb);
    sc::SectionSpectrum section;

    // Each step writes 4800 samples, 0.1 s at 48 kHz, and reads with a 0.1 s tick so every step
    // has a fresh analysis. It then offers that analysis to the section, returning whether a frame
    // was stored.
    const auto step = [&] (float seconds)
    {
        feed.write (4800);
        sc::readRing (curve, scratch, 0.1, floorDb);
        return sc::accumulateAnalysis (curve, seconds, floorDb, section.ownFrames, section.ownPeakDb, section.ownHasData,
                                       section.ownSums);
    };

    // A window centre 2048 samples before the section time, never before 0.
    EXPECT_TRUE (step (0.01f));
    EXPECT_EQ (section.ownFrames.back().timeSeconds, 0.0f);
    // 0.02 s also clamps to 0, not after the stored frame, so it is refused.
    EXPECT_FALSE (step (0.02f)) << "not later than the last frame";
    EXPECT_TRUE (step (0.5f));
    // 0.5 - 2048 / 48000 = 0.4573 s.
    EXPECT_FLOAT_EQ (section.ownFrames.back().timeSeconds, 0.5f - 2048.0f / 48000.0f);
    EXPECT_TRUE (section.ownHasData);
    EXPECT_NEAR (section.ownPeakDb[72], -0.63f, 0.01f);

    // The last argument is false here, and the display then needs at least three analyses per
    // band.
    sc::finaliseDisplay (section.ownDisplayDb, section.ownDisplayValid, section.ownSums, section.ownPeakDb, 0.05, false);
    EXPECT_FALSE (section.ownDisplayValid[72]) << "two analyses are too few for a live average";

    EXPECT_TRUE (step (0.6f));
    sc::finaliseDisplay (section.ownDisplayDb, section.ownDisplayValid, section.ownSums, section.ownPeakDb, 0.05, false);
    ASSERT_TRUE (section.ownDisplayValid[72]);
    // The shown average never exceeds the band's peak.
    EXPECT_LE (section.ownDisplayDb[72], section.ownPeakDb[72]);
    EXPECT_NEAR (section.ownDisplayDb[72], -0.63f, 0.05f);
    EXPECT_EQ (section.ownFrames.size(), 3u);

    // A curve without a fresh analysis adds nothing.
    sc::readRing (curve, scratch, 0.1, floorDb);
    EXPECT_FALSE (sc::accumulateAnalysis (curve, 0.9f, floorDb, section.ownFrames, section.ownPeakDb, section.ownHasData,
                                          section.ownSums));
}

TEST (SpectrumSections, ATrimRangeRebuildsFromTheFramesInsideIt)
{
    // Frames every second over a 10 s section, each one band louder the later it is.
    sc::SectionSpectrum section;
    for (int s = 0; s <= 10; ++s)
        section.ownFrames.push_back (frameAt ((float) s, -60.0f + (float) s));

    // Fractions of a 10 s section, so the range is 2 to 5 s; the loudest frame inside is the one
    // at 5 s, -55 dB.
    ASSERT_TRUE (sc::applySectionRange (section, 0.2f, 0.5f, 10.0f, {}));
    EXPECT_TRUE (section.rangeApplied);
    EXPECT_FALSE (section.partnerHasData);
    EXPECT_EQ (section.ownSums.count[0], 4u) << "frames at 2, 3, 4 and 5 s";
    EXPECT_EQ (section.ownPeakDb[0], -55.0f);
    EXPECT_TRUE (section.ownDisplayValid[0]) << "a rebuild shows even one frame";

    // The same arguments again rebuild nothing; start and end swapped give the same record.
    EXPECT_FALSE (sc::applySectionRange (section, 0.2f, 0.5f, 10.0f, {}));
    sc::SectionSpectrum swapped;
    swapped.ownFrames = section.ownFrames;
    ASSERT_TRUE (sc::applySectionRange (swapped, 0.5f, 0.2f, 10.0f, {}));
    EXPECT_EQ (swapped.rangeStart, section.rangeStart);
    EXPECT_EQ (swapped.rangeEnd, section.rangeEnd);
    EXPECT_EQ (swapped.ownSums.sum, section.ownSums.sum);
    EXPECT_EQ (swapped.ownDisplayDb, section.ownDisplayDb);

    // An excluded range ending at 1 takes the frame at exactly the section's end.
    ASSERT_TRUE (sc::applySectionRange (section, 0.0f, 1.0f, 10.0f, { { 0.95f, 1.0f } }));
    EXPECT_EQ (section.ownSums.count[0], 10u);
    EXPECT_EQ (section.ownPeakDb[0], -51.0f);

    // Out of range starts are clamped; nothing inside leaves the section without data.
    ASSERT_TRUE (sc::applySectionRange (section, -3.0f, 0.05f, 10.0f, {}));
    EXPECT_EQ (section.rangeStart, 0.0f);
    EXPECT_EQ (section.ownSums.count[0], 1u);
    // 3.1 to 3.9 s holds no frame, yet the call still succeeds and clears the section's data.
    ASSERT_TRUE (sc::applySectionRange (section, 0.31f, 0.39f, 10.0f, {}));
    EXPECT_FALSE (section.ownHasData);
    EXPECT_FALSE (section.ownDisplayValid[0]);

    // Refused: no length, or a bound that is not a number.
    const float refused[][3] = { { 0.0f, 1.0f, 0.0f }, { 0.0f, 1.0f, notANumber }, { notANumber, 1.0f, 10.0f }, { 0.0f, inf, 10.0f } };
    for (const auto& args : refused)
        EXPECT_FALSE (sc::applySectionRange (section, args[0], args[1], args[2], {}));
    // Refused calls leave the stored range as it was.
    EXPECT_EQ (section.rangeStart, 0.31f);
}

TEST (SpectrumSections, AllSectionsCurvesAverageAndWeightByGain)
{
    std::array<sc::SectionSpectrum, sc::numSections> sections;
    std::array<float, sc::numSections> gains {};
    const float levelOne[] = { -20.0f };
    const float levelTwo[] = { -30.0f };
    // -20 dB adds a power of 0.01 and -30 dB adds 0.001; only sections 0 and 3 receive data.
    trw::spectrum::accumulatePower (sections[0].ownSums, levelOne, 1);
    trw::spectrum::accumulatePower (sections[3].ownSums, levelTwo, 1);
    sections[0].ownPeakDb[0] = -20.0f;
    sections[3].ownPeakDb[0] = -24.0f;

    const auto average = sc::allSectionsAverage (sections);
    // The average is taken in power over the two sections with data: (0.01 + 0.001) / 2 = 0.0055,
    // about -22.6 dB. A band with no data in any section comes out as noLevel.
    EXPECT_NEAR (average[0], 10.0f * std::log10 ((0.01 + 0.001) / 2.0), 1.0e-4);
    EXPECT_EQ (average[1], noLevel);

    // Capped at the loudest peak of the band.
    sections[0].ownPeakDb[0] = -28.0f;
    // The loudest peak is now -24, below the -22.6 average, so the result is capped at -24.
    EXPECT_EQ (sc::allSectionsAverage (sections)[0], -24.0f);

    gains[3] = 10.0f;
    // Gain 0 leaves section 0 at 0.01 while 10 multiplies section 3's 0.001 by ten, as a decibel
    // gain would, so the mean is 0.01, or -20 dB.
    const auto weighted = sc::gainWeightedAverage (sections, gains);
    EXPECT_NEAR (weighted[0], 10.0f * std::log10 ((0.01 + 0.01) / 2.0), 1.0e-4);
    EXPECT_EQ (weighted[1], noLevel);
}
