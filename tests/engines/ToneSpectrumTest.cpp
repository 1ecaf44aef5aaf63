/*
 * Unit tests for the tone spectrum code. They cover the band helpers (highest usable band per
 * rate, power averaging in dB, per-band accumulation, range membership) and the FFT band analyser,
 * which maps a Hann-windowed 4096-sample block onto 128 log-spaced bands and smooths them. They
 * also cover the SpectrumAnalyser, which turns fed audio blocks into one frame per hop in a
 * history; the robust slope fit between two band spectra; and computeBandStats, which merges
 * per-section histories into averages, a target and slope suggestions. Helpers in the anonymous
 * namespace synthesise sines, silence and whole histories, so each expected value is computed
 * independently, often in closed form.
 */
#include "engines/ToneSpectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
constexpr int numBands = trw::tone::numBands;
constexpr int numSections = trw::tone::numSections;
// The level the tests expect wherever a band holds no measurement: silent input, skipped bands,
// unusable bands or too few frames.
constexpr float noLevel = trw::tone::noLevelDb;
constexpr double twoPi = 2.0 * juce::MathConstants<double>::pi;
// NaN and infinity are fed to check that non-finite levels, gains and positions are skipped or
// treated as zero rather than poisoning a sum.
const float nan = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();

// Octaves from 1 kHz of a band centre, 20 * 1000^((b + 0.5) / 128) Hz.
double centreOctaves (int band)
{
    // Log-frequency grid of 128 bands from 20 Hz to 20 kHz, measured in octaves from 1 kHz. log2
    // (0.02) is the octave offset of 20 Hz, and log2 (1000) is the width of the whole grid, about
    // 9.97 octaves. Band 0 gives -5.644 + 0.039 = -5.605 octaves, about 20.55 Hz. `band + 0.5` is
    // a double, so the division is not integer.
    return std::log2 (0.02) + (band + 0.5) / numBands * std::log2 (1000.0);
}

double centreHz (int band)
{
    // Converts the octave offset back to hertz. Band 72 comes out near 1000.6 Hz, inside its
    // 973.9..1027.8 Hz edges used below.
    return 1000.0 * std::exp2 (centreOctaves (band));
}

// Mean log-frequency of the band centres in low..high: the pivot of a flat difference.
double meanCentreOctaves (double lowHz, double highHz)
{
    // Averages over the band centres, not over the continuous range, so the pivot the fit reports
    // can be matched exactly. Every range the tests pass holds at least one band, so count is
    // never zero.
    double sum = 0.0;
    int count = 0;
    for (int b = 0; b < numBands; ++b)
    {
        // Both ends are inclusive, the same selection the fit tests count as points.
        if (centreHz (b) >= lowHz && centreHz (b) <= highHz)
        {
            sum += centreOctaves (b);
            ++count;
        }
    }
    return sum / count;
}

double powerDb (double power)
{
    // Power ratio to dB. For example, 0.5 gives -3.01 dB, the drop when one of two channels is
    // silent.
    return 10.0 * std::log10 (power);
}

// Every channel carries the same frequency with its own peak amplitude, starting at phase zero on
// sample 0. `amplitudes` needs at least `channels` entries. It is taken by value so callers can
// move a temporary in.
juce::AudioBuffer<float> sines (int channels, int length, double rate, double hz, std::vector<float> amplitudes)
{
    juce::AudioBuffer<float> buffer (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, (float) (amplitudes[(size_t) c] * std::sin (twoPi * hz * i / rate)));
    return buffer;
}

// Splits the signal into blocks the way a host would, so frame timing across block boundaries is
// exercised. The last block may be short: 9600 samples at 512 give 18 full blocks and one of 384.
void feed (trw::SpectrumAnalyser& analyser, juce::AudioBuffer<float>& signal, int blockSize = 512)
{
    for (int start = 0; start < signal.getNumSamples(); start += blockSize)
    {
        const auto length = std::min (blockSize, signal.getNumSamples() - start);
        // Refers to the signal's own channel data at offset `start` instead of copying, so each
        // block is a view of the same samples.
        const juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), signal.getNumChannels(), start, length);
        analyser.process (block);
    }
}

// Silence is generated by reusing one cleared buffer and handing out views of its first `length`
// samples. The sample count is 64-bit and drops by each block's length until it reaches zero.
void feedSilence (trw::SpectrumAnalyser& analyser, int channels, int64_t samples, int blockSize = 4096)
{
    juce::AudioBuffer<float> silence (channels, blockSize);
    silence.clear();
    while (samples > 0)
    {
        // Takes the smaller of a full block and what remains, so exactly `samples` samples are fed
        // in total.
        const auto length = (int) std::min<int64_t> (blockSize, samples);
        const juce::AudioBuffer<float> block (silence.getArrayOfWritePointers(), channels, 0, length);
        analyser.process (block);
        samples -= length;
    }
}

// One frame of a sine, captured at 48 kHz.
trw::tone::Frame sineFrame (double hz, int channels, std::vector<float> amplitudes)
{
    // A fresh analyser per call, so no smoothing or hop position carries over between captures.
    trw::SpectrumAnalyser analyser;
    analyser.prepare (48000.0);
    // 9600 samples at 48 kHz is exactly one 0.2 s hop, so exactly one frame is expected.
    auto signal = sines (channels, 9600, 48000.0, hz, std::move (amplitudes));
    feed (analyser, signal);
    const auto history = analyser.makeHistory();
    EXPECT_EQ (history->frames.size(), 1u);
    // Falls back to a default frame when none was made, so the failed expectation above is
    // reported instead of reading past an empty vector.
    return history->frames.empty() ? trw::tone::Frame {} : history->frames.front();
}

//==================================================================================================
TEST (SpectrumBands, HighestBandAndUsableBandCount)
{
    struct Row
    {
        double rate;
        int highest;
        int usable;
    };

    // 0.485 * rate against the lower band edges 20 * 1000^(b/128).
    const Row rows[] = { { 96000.0, 127, 128 }, { 48000.0, 127, 128 }, { 44100.0, 127, 128 }, { 32000.0, 123, 124 },
                         { 22050.0, 116, 117 }, { 16000.0, 110, 111 }, { 8000.0, 97, 98 },      { 41.3, 0, 1 },
                         { 41.2, -1, 1 },       { 0.0, -1, 128 },      { -44100.0, -1, 128 } };

    // Each row pairs the last band whose lower edge lies at or below 0.485 * rate with the usable
    // count. For 32 kHz, the limit of 15520 Hz sits above band 123's lower edge (about 15246 Hz)
    // and below band 124's (about 16104 Hz). So the highest band is 123 and 124 bands are usable.
    // At 41.3 Hz the limit of 20.03 Hz just reaches band 0, and at 41.2 Hz it does not. Yet at
    // least one band stays usable, and a rate of zero or less reports all 128.
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.rate);
        EXPECT_EQ (trw::spectrum::highestBand (row.rate), row.highest);

        // A rate not above 0 builds the 48 kHz tables.
        trw::FftBandAnalyser analyser;
        analyser.prepareBands (row.rate);
        EXPECT_EQ (analyser.usableBands, row.usable);
    }
}

TEST (SpectrumBands, AverageDb)
{
    struct Row
    {
        double sum;
        uint64_t count;
        float expected;
    };

    // Rows expect 10 * log10 (sum / count). For example, 1e-2 over 10 counts is 1e-3, which is -30
    // dB. A zero count, a sum of zero or below, NaN, or a result under -200 dB (1e-25 would be
    // -250 dB) all read as noLevel. 1e-20 lands exactly on -200 dB and is kept.
    const Row rows[] = { { 0.0, 0, noLevel },  { 1.0, 0, noLevel },   { 0.0, 5, noLevel },  { -1.0, 3, noLevel },
                         { 1.0, 1, 0.0f },     { 10.0, 1, 10.0f },    { 2.0, 2, 0.0f },     { 1.0e-2, 10, -30.0f },
                         { 1.0e-25, 1, noLevel }, { 1.0e-20, 1, -200.0f }, { (double) nan, 4, noLevel } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (std::to_string (row.sum) + " / " + std::to_string (row.count));
        EXPECT_NEAR (trw::spectrum::averageDb (row.sum, row.count), row.expected, 1.0e-4f);
    }
}

TEST (SpectrumBands, AccumulatePowerSkipsNonFiniteAndCountsSilenceWithoutEnergy)
{
    struct Row
    {
        float level;
        double power;
        uint64_t count;
    };

    // Each row gives a level and the power and count one pass should add: power is 10^(level/10),
    // so -10 dB adds 0.1. Levels at or below -200 dB are counted but add no power. Non-finite
    // levels are neither counted nor summed.
    const Row rows[] = { { 0.0f, 1.0, 1 },    { -10.0f, 0.1, 1 }, { 20.0f, 100.0, 1 }, { -200.0f, 0.0, 1 },
                         { -250.0f, 0.0, 1 }, { nan, 0.0, 0 },    { inf, 0.0, 0 },     { -inf, 0.0, 0 } };
    std::vector<float> levels;
    for (const auto& row : rows)
        levels.push_back (row.level);

    trw::spectrum::BandAccumulator acc;
    trw::spectrum::accumulatePower (acc, levels.data(), (int) levels.size());
    // Accumulating the same levels twice must double every sum and count, showing the accumulator
    // adds to what it holds rather than overwriting.
    trw::spectrum::accumulatePower (acc, levels.data(), (int) levels.size());

    for (size_t b = 0; b < levels.size(); ++b)
    {
        SCOPED_TRACE (levels[b]);
        // The tolerance scales with the expected power, so bands that must add nothing must sum to
        // exactly zero.
        EXPECT_NEAR (acc.sum[b], 2.0 * rows[b].power, 1.0e-9 * rows[b].power);
        EXPECT_EQ (acc.count[b], 2 * rows[b].count);
    }
    EXPECT_TRUE (acc.hasEnergy);

    // Frames of pure silence still count per band, yet must not mark the accumulator as having
    // energy.
    trw::spectrum::BandAccumulator silent;
    const float silence[] = { -200.0f, -300.0f };
    trw::spectrum::accumulatePower (silent, silence, 2);
    EXPECT_FALSE (silent.hasEnergy);
    EXPECT_EQ (silent.count[0], 1u);
    EXPECT_EQ (silent.count[1], 1u);
}

TEST (SpectrumBands, AccumulatePowerClampsTheBandCount)
{
    struct Row
    {
        int n;
        uint64_t counted;
    };

    // The band count is clamped to 0..128. Negative or zero counts nothing, and 500 counts only
    // the 128 bands. The 600-entry level vector keeps the oversized request within its storage.
    const Row rows[] = { { -3, 0 }, { 0, 0 }, { 1, 1 }, { 128, 128 }, { 500, 128 } };
    std::vector<float> levels (600, -6.0f);

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.n);
        trw::spectrum::BandAccumulator acc;
        trw::spectrum::accumulatePower (acc, levels.data(), row.n);

        uint64_t counted = 0;
        for (auto c : acc.count)
            counted += c;
        EXPECT_EQ (counted, row.counted);
        EXPECT_EQ (acc.hasEnergy, row.counted > 0);
    }

    trw::spectrum::BandAccumulator untouched;
    // A null level pointer must leave the accumulator as it was, even with a full band count.
    trw::spectrum::accumulatePower (untouched, nullptr, 128);
    EXPECT_EQ (untouched.count[0], 0u);
    EXPECT_FALSE (untouched.hasEnergy);
}

TEST (SpectrumBands, InRanges)
{
    const std::vector<ExcludedRange> ranges { { 0.25f, 0.5f }, { 0.75f, 1.0f } };
    const std::vector<ExcludedRange> inner { { 0.25f, 0.75f } };

    struct Row
    {
        float x;
        const std::vector<ExcludedRange>* ranges;
        bool expected;
    };

    const std::vector<ExcludedRange> none;
    // Expected membership: the start of a range is in, its end is out, except that an end of 1.0
    // includes 1.0 itself (1.0 is in { 0.75, 1.0 }, while 0.75 is not in { 0.25, 0.75 }). An empty
    // list contains nothing, and NaN is in no range.
    const Row rows[] = { { 0.25f, &ranges, true },  { 0.3f, &ranges, true },   { 0.5f, &ranges, false }, { 0.1f, &ranges, false },
                         { 0.75f, &ranges, true },  { 1.0f, &ranges, true },   { 0.0f, &ranges, false }, { 1.0f, &inner, false },
                         { 0.75f, &inner, false },  { 0.5f, &none, false },    { nan, &ranges, false } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.x);
        EXPECT_EQ (trw::spectrum::inRanges (row.x, *row.ranges), row.expected);
    }
}

//==================================================================================================
TEST (FftBandAnalyser, HannWindowAndBandTables)
{
    // The window is built on construction, before prepareBands. It is a symmetric Hann over 4096
    // points: zero at both ends and within 1e-6 of 1 near the middle.
    trw::FftBandAnalyser analyser;
    // Sum of 0.5 - 0.5 cos (2 pi n / 4095) over n = 0..4095: the cosines cancel but for n = 4095.
    EXPECT_NEAR (analyser.windowSum, 2047.5f, 1.0e-2f);
    EXPECT_NEAR (analyser.window[0], 0.0f, 1.0e-7f);
    EXPECT_NEAR (analyser.window[4095], 0.0f, 1.0e-7f);
    EXPECT_NEAR (analyser.window[2047], 1.0f, 1.0e-6f);

    // Builds the band-to-bin tables for 48 kHz, where one bin is 48000 / 4096 = 11.71875 Hz wide.
    analyser.prepareBands (48000.0);
    EXPECT_EQ (analyser.sampleRate, 48000.0);

    int empty = 0;
    for (size_t b = 0; b < 40; ++b)
        if (analyser.binLo[b] == analyser.binHi[b])
            ++empty;
    // At 48 kHz, 27 of the 40 lowest bands are narrower than a bin and hold no bin of their own
    // (binLo equals binHi), so their level must come from interpolation between bins.
    EXPECT_EQ (empty, 27);

    // Band 72 (973.9..1027.8 Hz) holds bins 84..87 of 11.71875 Hz.
    EXPECT_EQ (analyser.binLo[72], 84);
    // binHi is one past the last bin, so band 72 spans bins 84 up to 87. binPos is the band's
    // lower edge in fractional bins: 973.9 / 11.71875 = 83.109.
    EXPECT_EQ (analyser.binHi[72], 88);
    EXPECT_NEAR (analyser.binPos[72], 83.109f, 1.0e-3f);
    EXPECT_NEAR (analyser.binPos[0], 20.0f / 11.71875f, 1.0e-4f);

    // At 8 kHz the upper edges lie above Nyquist and clamp to the last bin.
    analyser.prepareBands (8000.0);
    // At 8 kHz a bin is 1.953125 Hz and Nyquist is bin 2048. The edge past band 127 clamps to
    // 2047, and band 127 is empty, starting and ending at bin 2048.
    EXPECT_FLOAT_EQ (analyser.binPos[128], 2047.0f);
    EXPECT_EQ (analyser.binLo[127], 2048);
    EXPECT_EQ (analyser.binHi[127], 2048);
    EXPECT_EQ (analyser.usableBands, 98);
}

// Bin levels of a Hann-windowed 4096-point DFT, computed directly in double.
std::vector<double> directBinLevels (const std::vector<float>& samples, int bins)
{
    // Independent reference for the analyser: a direct DFT in double precision with the same
    // window. Index 0 (DC) is never computed and stays at -200. The vector has `bins + 1` entries
    // so bin k sits at index k.
    std::vector<double> levels ((size_t) bins + 1, -200.0);
    double windowSum = 0.0;
    for (int n = 0; n < 4096; ++n)
        windowSum += 0.5 - 0.5 * std::cos (twoPi * n / 4095.0);

    for (int k = 1; k <= bins; ++k)
    {
        double re = 0.0, im = 0.0;
        for (int n = 0; n < 4096; ++n)
        {
            const auto w = (0.5 - 0.5 * std::cos (twoPi * n / 4095.0)) * samples[(size_t) n];
            re += w * std::cos (twoPi * k * n / 4096.0);
            im -= w * std::sin (twoPi * k * n / 4096.0);
        }
        // Amplitude scale of 2 / windowSum, under which a full-scale sine on a bin centre reads 0
        // dB.
        levels[(size_t) k] = 20.0 * std::log10 (2.0 / windowSum * std::hypot (re, im));
    }
    return levels;
}

// Monotone cubic Bezier between bins i and i + 1 with harmonic-mean tangents.
double interpolated (const std::vector<double>& levels, double x)
{
    // The Bezier control points l1 + m1/3 and l2 - m2/3 make this a cubic Hermite curve with
    // tangents m1 and m2. The harmonic mean is zero whenever neighbouring slopes differ in sign or
    // one is flat, so the curve never overshoots its two bins.
    const auto i = (int) x;
    const auto t = x - i;
    // The lower neighbour is taken no lower than bin 1, so DC is never read. At i = 1 this makes
    // d0 zero and the left tangent flat. The caller must keep x below bins - 1, so that i + 2 is a
    // computed bin.
    const auto l0 = levels[(size_t) std::max (i - 1, 1)], l1 = levels[(size_t) i];
    const auto l2 = levels[(size_t) i + 1], l3 = levels[(size_t) i + 2];
    if (l1 == l2)
        return l1;

    const auto d0 = l1 - l0, d1 = l2 - l1, d2 = l3 - l2;
    const auto m1 = d0 * d1 > 0.0 ? 2.0 * d0 * d1 / (d0 + d1) : 0.0;
    const auto m2 = d1 * d2 > 0.0 ? 2.0 * d1 * d2 / (d1 + d2) : 0.0;
    const auto u = 1.0 - t;
    return u * u * u * l1 + 3.0 * u * u * t * (l1 + m1 / 3.0) + 3.0 * u * t * t * (l2 - m2 / 3.0) + t * t * t * l2;
}

TEST (FftBandAnalyser, LowBandsFollowTheInterpolatedBinLevels)
{
    // Partials between the lowest bins, so most of bands 0..27 hold no bin of their own at
    // 48 kHz and read the curve through the neighbouring bins. The 10 Hz partial makes the
    // levels fall from bin 1 to bin 2, where band 0's lower edge must not look below bin 1.
    std::vector<float> samples (4096);
    // Each partial is a frequency and an amplitude. The frequency is also used as a phase in
    // radians, so the partials do not all start at zero.
    const double partials[][2] = { { 10.0, 0.8 }, { 31.0, 0.3 }, { 41.3, 0.05 }, { 58.9, 0.3 }, { 83.2, 0.02 } };
    for (size_t n = 0; n < samples.size(); ++n)
        for (const auto& partial : partials)
            samples[n] += (float) (partial[1] * std::sin (twoPi * partial[0] * (double) n / 48000.0 + partial[0]));

    // Bins 1..12 suffice: band 27's upper edge is about 90.6 Hz, which is bin 7.73, so the
    // interpolation reads at most bin 9.
    const auto levels = directBinLevels (samples, 12);
    const auto binWidth = 48000.0 / 4096.0;

    trw::FftBandAnalyser analyser;
    // A dt of 0.2 s with the analysis enabled. Only bandDb, the unsmoothed levels, is compared.
    analyser.analyse (samples.data(), 48000.0, 0.2, true, noLevel);

    for (int b = 0; b < 28; ++b)
    {
        SCOPED_TRACE (b);
        const auto lowBin = 20.0 * std::pow (1000.0, b / 128.0) / binWidth;
        const auto highBin = 20.0 * std::pow (1000.0, (b + 1) / 128.0) / binWidth;
        // The expected band level is the highest of the interpolated curve at both band edges and
        // of any whole bin lying between them. The loop covers bins from ceil (lowBin) up to, but
        // not including, ceil (highBin).
        auto expected = std::max (interpolated (levels, lowBin), interpolated (levels, highBin));
        for (int k = (int) std::ceil (lowBin); k < (int) std::ceil (highBin); ++k)
            expected = std::max (expected, levels[(size_t) k]);

        EXPECT_NEAR (analyser.bandDb[(size_t) b], expected, 0.01);
    }
}

TEST (FftBandAnalyser, RebuildsItsTablesWhenTheRateChanges)
{
    std::vector<float> silence (4096, 0.0f);
    trw::FftBandAnalyser analyser;
    // analyse prepares the tables itself from the rate passed in, without a separate prepareBands
    // call.
    analyser.analyse (silence.data(), 48000.0, 0.2, true, noLevel);
    EXPECT_EQ (analyser.sampleRate, 48000.0);
    EXPECT_EQ (analyser.usableBands, 128);
    EXPECT_EQ (analyser.binLo[72], 84);

    // A new rate must rebuild the tables. At 32 kHz a bin is 7.8125 Hz, so band 72 starts at bin
    // 125 and only 124 bands stay usable.
    analyser.analyse (silence.data(), 32000.0, 0.2, true, noLevel);
    EXPECT_EQ (analyser.sampleRate, 32000.0);
    EXPECT_EQ (analyser.usableBands, 124);
    // 973.9 Hz / 7.8125 Hz = 124.7
    EXPECT_EQ (analyser.binLo[72], 125);
}

TEST (FftBandAnalyser, SmoothingRisesFastAndFallsSlowly)
{
    struct Row
    {
        float start;
        float floorDb;
        double dt;
        double tau;
        double usedDt;
    };

    // Expected behaviour: the smoothed level moves toward the new band level by 1 - exp (-dt /
    // tau). tau is 0.03 s when rising and 0.35 s when falling, and dt is held within 0.01..0.25 s.
    // In the first row, 1 - exp (-0.1 / 0.03) = 0.964, giving -200 + 100 * 0.964 = -103.6 dB. The
    // third and fourth rows have their dt of 1.0 and 0.001 taken as 0.25 and 0.01.
    const Row rows[] = { { -200.0f, -100.0f, 0.1, 0.03, 0.1 }, { -100.0f, -150.0f, 0.1, 0.35, 0.1 },
                         { -100.0f, -60.0f, 1.0, 0.03, 0.25 }, { -60.0f, -90.0f, 0.001, 0.35, 0.01 },
                         { -80.0f, -80.0f, 0.2, 0.35, 0.2 } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (std::to_string (row.start) + " -> " + std::to_string (row.floorDb));
        trw::FftBandAnalyser analyser;
        analyser.resetBands (row.start);
        // A null sample pointer leaves every band at the floor, so the step is driven only by the
        // gap between the start and the floor.
        analyser.analyse (nullptr, 48000.0, row.dt, true, row.floorDb);

        const auto expected = row.start + (row.floorDb - row.start) * (1.0 - std::exp (-row.usedDt / row.tau));
        EXPECT_NEAR (analyser.smoothedDb[5], expected, 1.0e-3);
        EXPECT_EQ (analyser.bandDb[5], row.floorDb);
    }
}

TEST (FftBandAnalyser, DisabledOrWithoutRateGivesTheFloor)
{
    std::vector<float> loud (4096, 0.5f);
    struct Row
    {
        const float* samples;
        double rate;
        bool enabled;
    };

    // Disabled analysis, no samples, or a rate of zero must all put every band at the floor passed
    // in (-90 here), even with loud input.
    const Row rows[] = { { loud.data(), 48000.0, false }, { nullptr, 48000.0, true }, { loud.data(), 0.0, true } };
    for (const auto& row : rows)
    {
        trw::FftBandAnalyser analyser;
        analyser.analyse (row.samples, row.rate, 0.1, row.enabled, -90.0f);
        for (auto level : analyser.bandDb)
            EXPECT_EQ (level, -90.0f);
    }
}

TEST (FftBandAnalyser, MaxSmoothedDbCoversOnlyUsableBands)
{
    trw::FftBandAnalyser analyser;
    // At 32 kHz only bands 0..123 are usable, so maxSmoothedDb must ignore band 126 even at +10 dB
    // but see band 123.
    analyser.prepareBands (32000.0);
    analyser.resetBands (-50.0f);
    EXPECT_EQ (analyser.maxSmoothedDb(), -50.0f);
    // resetBands sets the smoothed levels to the given value but leaves the raw band levels at
    // noLevel.
    for (auto level : analyser.bandDb)
        EXPECT_EQ (level, noLevel);

    analyser.smoothedDb[126] = 10.0f;
    EXPECT_EQ (analyser.maxSmoothedDb(), -50.0f);
    analyser.smoothedDb[123] = -20.0f;
    EXPECT_EQ (analyser.maxSmoothedDb(), -20.0f);

    analyser.resetBands (-300.0f);
    // A reset value below the floor makes the maximum read as noLevel, not -300.
    EXPECT_EQ (analyser.maxSmoothedDb(), noLevel);
}

//==================================================================================================
TEST (SpectrumAnalyser, FullScaleSineLevels)
{
    // 1 kHz lies a third of a bin above bin 85: the Hann response there is
    // sinc (1/3) / (1 - 1/9) = 0.9303, -0.63 dB; bins 83 and 88 sit in the side lobes.
    const auto frame = sineFrame (1000.0, 2, { 1.0f, 1.0f });
    // timeSeconds is the end of the first 9600-sample hop, 9600 / 48000 = 0.2 s.
    EXPECT_NEAR (frame.bandDb[72], -0.63f, 0.01f);
    EXPECT_LT (frame.bandDb[71], -29.0f);
    EXPECT_LT (frame.bandDb[73], -29.0f);
    EXPECT_NEAR (frame.timeSeconds, 0.2, 1.0e-12);

    // On a bin centre the amplitude scale reads the sine's peak level.
    const auto centred = sineFrame (85.0 * 48000.0 / 4096.0, 2, { 1.0f, 1.0f });
    // 85 * 48000 / 4096 is about 996.1 Hz, exactly on bin 85. A 0.1 amplitude then reads 20 log10
    // (0.1) = -20 dB.
    EXPECT_NEAR (centred.bandDb[72], 0.0f, 0.01f);

    const auto quieter = sineFrame (85.0 * 48000.0 / 4096.0, 2, { 0.1f, 0.1f });
    EXPECT_NEAR (quieter.bandDb[72], -20.0f, 0.01f);
}

TEST (SpectrumAnalyser, ChannelPowersAreAveraged)
{
    struct Row
    {
        int channels;
        std::vector<float> amplitudes;
        double offsetDb;
    };

    // Both channels at full scale give the reference level, so each row only states its offset
    // from it.
    const auto reference = sineFrame (1000.0, 2, { 1.0f, 1.0f }).bandDb[72];
    // Expected levels average the channels' powers, not their amplitudes. 1 and 0.5 give (1 +
    // 0.25) / 2 = 0.625, which is -2.04 dB. The three-channel row expects a silent third channel
    // to change nothing, so only the first two channels may count.
    const Row rows[] = { { 1, { 1.0f }, 0.0 },
                         { 2, { 1.0f, 0.0f }, powerDb (0.5) },
                         { 2, { 0.0f, 1.0f }, powerDb (0.5) },
                         { 2, { 1.0f, 0.5f }, powerDb ((1.0 + 0.25) / 2.0) },
                         { 3, { 1.0f, 1.0f, 0.0f }, 0.0 } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.channels);
        const auto frame = sineFrame (1000.0, row.channels, row.amplitudes);
        EXPECT_NEAR (frame.bandDb[72], reference + row.offsetDb, 1.0e-3);
    }
}

TEST (SpectrumAnalyser, FrameCadence)
{
    struct Row
    {
        double rate;
        int hop;
        double historyRate;
    };

    // round (0.2 * rate) when that exceeds 4096 samples, else 4096.
    const Row rows[] = { { 48000.0, 9600, 48000.0 }, { 44100.0, 8820, 44100.0 }, { 8000.0, 4096, 8000.0 },
                         { 20000.0, 4096, 20000.0 }, { 20485.0, 4097, 20485.0 }, { 0.0, 9600, 48000.0 } };

    // The hop is round (0.2 * rate) but never below the 4096-sample window. 8 kHz and 20 kHz use
    // 4096, and 20485 Hz gives 4097. A rate of zero falls back to 48 kHz with a 9600-sample hop.
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.rate);
        trw::SpectrumAnalyser analyser;
        analyser.prepare (row.rate);

        // One sample short of four hops gives exactly three frames at one, two and three hops. The
        // duration counts every sample fed, 4 * hop - 1.
        feedSilence (analyser, 2, 3 * (int64_t) row.hop + row.hop - 1, 512);
        auto history = analyser.makeHistory();
        ASSERT_EQ (history->frames.size(), 3u);
        for (size_t k = 0; k < 3; ++k)
            EXPECT_NEAR (history->frames[k].timeSeconds, (double) (k + 1) * row.hop / row.historyRate, 1.0e-9);
        EXPECT_NEAR (history->durationSeconds, (4.0 * row.hop - 1.0) / row.historyRate, 1.0e-9);
        EXPECT_EQ (history->sampleRate, row.historyRate);
        EXPECT_FALSE (history->truncated);
        EXPECT_TRUE (history->currentCapture);

        // The single extra sample completes the fourth hop and its frame.
        feedSilence (analyser, 2, 1);
        EXPECT_EQ (analyser.makeHistory()->frames.size(), 4u);

        // A reset restarts the count: the next frame is a whole hop away.
        analyser.reset();
        // After reset, one channel is fed instead of two. A frame must not appear until a full hop
        // of samples has arrived.
        feedSilence (analyser, 1, row.hop - 1);
        history = analyser.makeHistory();
        EXPECT_TRUE (history->frames.empty());
        feedSilence (analyser, 1, 1);
        history = analyser.makeHistory();
        ASSERT_EQ (history->frames.size(), 1u);
        EXPECT_NEAR (history->frames[0].timeSeconds, (double) row.hop / row.historyRate, 1.0e-9);
    }
}

TEST (SpectrumAnalyser, SilenceAndNoChannelsAndUnusableBands)
{
    trw::SpectrumAnalyser analyser;
    analyser.prepare (48000.0);

    // A buffer with no channels is treated as carrying no audio: it adds no duration.
    juce::AudioBuffer<float> noChannels (0, 20000);
    analyser.process (noChannels);
    EXPECT_EQ (analyser.makeHistory()->durationSeconds, 0.0);

    feedSilence (analyser, 2, 9600);
    const auto silent = analyser.makeHistory();
    ASSERT_EQ (silent->frames.size(), 1u);
    for (auto level : silent->frames[0].bandDb)
        EXPECT_EQ (level, noLevel);

    // At 32 kHz noise fills bands 0..123 and leaves the four above Nyquist's margin empty.
    trw::SpectrumAnalyser at32k;
    // At 32 kHz 6400 samples make exactly one 0.2 s hop.
    at32k.prepare (32000.0);
    juce::AudioBuffer<float> noise (2, 6400);
    // A fixed seed keeps the noise identical between runs. Samples lie in -0.5..0.5.
    juce::Random random (110);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (c, i, random.nextFloat() - 0.5f);
    feed (at32k, noise);

    const auto history = at32k.makeHistory();
    ASSERT_EQ (history->frames.size(), 1u);
    for (int b = 0; b < numBands; ++b)
    {
        SCOPED_TRACE (b);
        if (b < 124)
            EXPECT_GT (history->frames[0].bandDb[(size_t) b], -100.0f);
        else
            EXPECT_EQ (history->frames[0].bandDb[(size_t) b], noLevel);
    }
}

TEST (SpectrumAnalyser, StopsAtNineThousandFramesAndMarksTruncated)
{
    trw::SpectrumAnalyser analyser;
    analyser.prepare (8000.0);

    // At 8 kHz the hop is 4096. One sample short of 9001 hops yields the full 9000 frames without
    // truncation.
    feedSilence (analyser, 1, 9000 * (int64_t) 4096 + 4095);
    auto history = analyser.makeHistory();
    EXPECT_EQ (history->frames.size(), 9000u);
    EXPECT_FALSE (history->truncated);

    // Completing the 9001st hop would make one frame too many. It is dropped and the history is
    // marked truncated.
    feedSilence (analyser, 1, 1);
    history = analyser.makeHistory();
    EXPECT_EQ (history->frames.size(), 9000u);
    EXPECT_TRUE (history->truncated);
    EXPECT_NEAR (history->frames.back().timeSeconds, 9000.0 * 4096.0 / 8000.0, 1.0e-9);
    // The duration keeps growing past the cap: 9001 * 4096 / 8000 = 4608.512 s.
    EXPECT_NEAR (history->durationSeconds, 9001.0 * 4096.0 / 8000.0, 1.0e-9);

    // reset clears the frames, the truncation mark and the duration.
    analyser.reset();
    history = analyser.makeHistory();
    EXPECT_TRUE (history->frames.empty());
    EXPECT_FALSE (history->truncated);
    EXPECT_EQ (history->durationSeconds, 0.0);
}

//==================================================================================================
using trw::spectrum::BandLevels;

// Fills all 128 bands from a per-band function, narrowing each value to float.
BandLevels bandsFrom (const std::function<double (int)>& level)
{
    BandLevels levels;
    for (int b = 0; b < numBands; ++b)
        levels[(size_t) b] = (float) level (b);
    return levels;
}

TEST (FitSlope, RecoversALineDespiteOneOutlyingBand)
{
    // Target minus input = 2.5 dB/oct through 0 dB at 1500 Hz; one band a quarter of the way
    // up the 200..8000 Hz range lies 30 dB off, which would tilt a plain least-squares line by
    // about 0.25 dB/oct.
    const auto pivotOctaves = std::log2 (1.5);
    const auto input = bandsFrom ([] (int) { return -40.0; });
    // The difference target minus input is 2.5 dB per octave and is zero at 1500 Hz.
    auto target = bandsFrom ([&] (int b) { return -40.0 + 2.5 * (centreOctaves (b) - pivotOctaves); });

    int outlier = 0;
    // Finds the first band whose centre reaches 500 Hz. That is log2 (2.5) / log2 (40) = 0.25 of
    // the way up 200..8000 Hz in octaves.
    while (centreHz (outlier) < 500.0)
        ++outlier;
    target[(size_t) outlier] += 30.0f;

    // The fit is taken over bands whose centres lie in 200..8000 Hz.
    const auto fit = trw::spectrum::fitSlope (input, target, 200.0f, 8000.0f);
    ASSERT_TRUE (fit.valid);
    EXPECT_NEAR (fit.slopeDbPerOct, 2.5f, 0.01f);
    EXPECT_NEAR (fit.pivotHz, 1500.0f, 15.0f);

    int points = 0;
    for (int b = 0; b < numBands; ++b)
        if (centreHz (b) >= 200.0 && centreHz (b) <= 8000.0)
            ++points;
    // The outlier is still counted as a point. The fit must resist it, not discard it.
    EXPECT_EQ (fit.pointCount, points);
}

TEST (FitSlope, NeedsSixteenPointsOverAtLeastOnePointEightOctaves)
{
    struct Row
    {
        int first;
        int step;
        int count;
        bool valid;
    };

    // Consecutive bands are log2 (1000) / 128 = 0.0779 octaves apart: 24 bands span 1.79, 25 span 1.87.
    const Row rows[] = { { 20, 3, 15, false }, { 20, 3, 16, true }, { 30, 1, 23, false },
                         { 30, 1, 24, false }, { 30, 1, 25, true }, { 0, 1, 128, true } };

    // Rows place `count` measured bands from `first` on, `step` apart. Three-band steps are 0.234
    // octaves apart, so 15 points span 3.27 octaves yet are too few. Runs of consecutive bands
    // need 25 bands to exceed 1.8 octaves.
    for (const auto& row : rows)
    {
        SCOPED_TRACE (std::to_string (row.count) + " every " + std::to_string (row.step));
        const auto target = bandsFrom ([] (int b) { return -30.0 + 1.5 * centreOctaves (b); });
        // Every band not set below stays at noLevel, so it is skipped as unmeasured and only the
        // chosen bands become points.
        auto input = bandsFrom ([] (int) { return (double) noLevel; });
        for (int k = 0; k < row.count; ++k)
            input[(size_t) (row.first + k * row.step)] = -30.0f;

        // The range covers the whole grid, so only the measured bands limit the points.
        const auto fit = trw::spectrum::fitSlope (input, target, 20.0f, 20000.0f);
        EXPECT_EQ (fit.pointCount, row.count);
        EXPECT_EQ (fit.valid, row.valid);
        if (row.valid)
        {
            // The zero crossing at 1 kHz, clamped to the points.
            const auto last = row.first + (row.count - 1) * row.step;
            EXPECT_NEAR (fit.slopeDbPerOct, 1.5f, 1.0e-4f);
            // The -30 dB levels cancel, leaving 1.5 * octaves from 1 kHz: the zero crossing lies
            // at 1 kHz. When the points end below it, as 16 bands from 20 in steps of 3 do (last
            // centre about 686 Hz), the pivot is held at the nearest point.
            EXPECT_NEAR (fit.pivotHz, std::clamp (1000.0, centreHz (row.first), centreHz (last)), 0.05);
        }
        else
        {
            // An invalid fit reports no slope and a pivot of 1 kHz.
            EXPECT_EQ (fit.slopeDbPerOct, 0.0f);
            EXPECT_EQ (fit.pivotHz, 1000.0f);
        }
    }
}

TEST (FitSlope, SkipsBandsWithoutAFiniteLevelAndBandsOutsideTheRange)
{
    // Target minus input is -2 dB per octave, with its zero crossing at 1 kHz.
    const auto line = [] (int b) { return -20.0 - 2.0 * centreOctaves (b); };
    auto target = bandsFrom (line);
    auto input = bandsFrom ([] (int) { return -20.0; });

    // Garbage in skipped bands would wreck the line if they were read.
    const std::vector<std::pair<size_t, float>> targetHoles { { 60, nan }, { 61, inf }, { 62, noLevel }, { 63, -500.0f } };
    // Seven bands are made unusable: NaN, infinities, noLevel and -500 dB. A finite level far
    // below the grid is skipped like a missing one.
    const std::vector<std::pair<size_t, float>> inputHoles { { 70, nan }, { 71, -inf }, { 72, noLevel } };
    for (const auto& [band, value] : targetHoles)
        target[band] = value;
    for (const auto& [band, value] : inputHoles)
        input[band] = value;
    // Bands 5 (about 27 Hz) and 125 (about 17.5 kHz) lie outside 100..10000 Hz. Their extreme
    // levels would tilt the line if the range were not applied.
    input[5] = 80.0f;
    input[125] = -80.0f;

    const auto fit = trw::spectrum::fitSlope (input, target, 100.0f, 10000.0f);
    int inRange = 0;
    for (int b = 0; b < numBands; ++b)
        if (centreHz (b) >= 100.0 && centreHz (b) <= 10000.0)
            ++inRange;

    ASSERT_TRUE (fit.valid);
    // All in-range bands count except the seven holes.
    EXPECT_EQ (fit.pointCount, inRange - 7);
    EXPECT_NEAR (fit.slopeDbPerOct, -2.0f, 1.0e-4f);
    EXPECT_NEAR (fit.pivotHz, 1000.0f, 1.0f);
}

TEST (FitSlope, FlatDifferencePivotsAtTheMeanLogFrequency)
{
    struct Row
    {
        float low;
        float high;
        float offset;
    };

    // A constant offset, including zero, must fit with no slope. The pivot is the mean
    // log-frequency of the band centres in the range, not its geometric midpoint.
    const Row rows[] = { { 200.0f, 8000.0f, 3.0f }, { 20.0f, 20000.0f, -7.0f }, { 1000.0f, 16000.0f, 0.0f } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.low);
        const auto input = bandsFrom ([] (int) { return -30.0; });
        const auto target = bandsFrom ([&] (int) { return -30.0 + row.offset; });
        const auto fit = trw::spectrum::fitSlope (input, target, row.low, row.high);

        ASSERT_TRUE (fit.valid);
        EXPECT_NEAR (fit.slopeDbPerOct, 0.0f, 1.0e-6f);
        EXPECT_NEAR (fit.pivotHz, 1000.0 * std::exp2 (meanCentreOctaves (row.low, row.high)), 0.01);
    }
}

TEST (FitSlope, PivotIsClampedToThePoints)
{
    // The line crosses 0 dB at 50 Hz, far below the 1..8 kHz points.
    const auto input = bandsFrom ([] (int) { return 0.0; });
    // The line rises 3 dB per octave and crosses zero at log2 (0.05) octaves from 1 kHz, which is
    // 50 Hz.
    const auto target = bandsFrom ([] (int b) { return 3.0 * (centreOctaves (b) - std::log2 (0.05)); });
    const auto fit = trw::spectrum::fitSlope (input, target, 1000.0f, 8000.0f);

    int first = 0;
    while (centreHz (first) < 1000.0)
        ++first;

    ASSERT_TRUE (fit.valid);
    EXPECT_NEAR (fit.slopeDbPerOct, 3.0f, 1.0e-4f);
    // The pivot is expected at the first band whose centre reaches 1 kHz, the lowest point in
    // range.
    EXPECT_NEAR (fit.pivotHz, centreHz (first), 0.05);
}

//==================================================================================================
// A synthetic capture: frames every `spacing` seconds from `spacing` on, each band's level given
// by level (band, frame).
struct HistorySpec
{
    // Defaults give ten frames of 0.2 s at -20 dB in every band, in a 48 kHz capture that is
    // current and not truncated.
    int frames = 10;
    double spacing = 0.2;
    std::function<double (int, int)> level = [] (int, int) { return -20.0; };
    double rate = 48000.0;
    bool truncated = false;
    bool currentCapture = true;
    // A negative value stands for `frames * spacing`. A zero or positive value is used as given,
    // so tests can set a duration that disagrees with the frames.
    double duration = -1.0; // frames * spacing when negative
};

std::shared_ptr<const trw::tone::History> makeHistory (const HistorySpec& spec)
{
    auto history = std::make_shared<trw::tone::History>();
    for (int k = 0; k < spec.frames; ++k)
    {
        trw::tone::Frame frame;
        // Frame k ends at (k + 1) * spacing, as analyser frames do, where the first frame lands
        // one hop in.
        frame.timeSeconds = (k + 1) * spec.spacing;
        for (int b = 0; b < numBands; ++b)
            frame.bandDb[(size_t) b] = (float) spec.level (b, k);
        history->frames.push_back (frame);
    }
    history->durationSeconds = spec.duration < 0.0 ? spec.frames * spec.spacing : spec.duration;
    history->sampleRate = spec.rate;
    history->truncated = spec.truncated;
    history->currentCapture = spec.currentCapture;
    return history;
}

struct StatsInput
{
    // Every section starts with no history, value-initialised trims and gains of 0 dB. A test sets
    // only the sections it uses.
    trw::spectrum::SectionHistories histories {};
    trw::spectrum::SectionTrims trims {};
    trw::ToneMatchSettings settings;
    std::array<float, numSections> gains {};
    trw::spectrum::SectionExcludedRanges excluded {};

    // Passes all five inputs to computeBandStats. Copying a StatsInput lets a test rerun the same
    // data with one setting changed.
    trw::SpectrumSnapshot run() const
    {
        return trw::spectrum::computeBandStats (histories, trims, settings, gains, excluded);
    }
};

auto flatAt (double level)
{
    // Returns a level function that ignores both the band and the frame.
    return [level] (int, int) { return level; };
}

auto tilted (double level, double dbPerOct)
{
    // The level equals `level` at 1 kHz and changes by `dbPerOct` for each octave away from it.
    return [level, dbPerOct] (int b, int) { return level + dbPerOct * centreOctaves (b); };
}

TEST (BandStats, TwoSectionsRecoverTheirSlopeDifference)
{
    // Section 0 is flat and section 1 is tilted 3 dB per octave. Section 0 gets its own fit range
    // and strength. Section 1 keeps the global settings plus a 0.5 dB manual offset.
    StatsInput in;
    in.histories[0] = makeHistory ({ 10, 0.2, flatAt (-20.0) });
    in.histories[1] = makeHistory ({ 10, 0.2, tilted (-20.0, 3.0) });
    in.settings.manualOffset[1] = 0.5f;
    in.settings.individualFit[0] = true;
    in.settings.sectionStrength[0] = 0.25f;
    in.settings.sectionLowHz[0] = 100.0f;
    in.settings.sectionHighHz[0] = 10000.0f;

    // No stored reference is given, so the target is rebuilt from the two sections.
    const auto snapshot = in.run();
    const auto& first = snapshot.sections[0];
    const auto& second = snapshot.sections[1];

    EXPECT_EQ (snapshot.sectionsWithEnergy, 2);
    EXPECT_TRUE (snapshot.settings.referenceValid);
    ASSERT_TRUE (first.valid);
    ASSERT_TRUE (second.valid);
    EXPECT_EQ (first.frameCount, 10);

    // The target is the power mean of both, so the two differences from it are mirror images
    // up to the 3 dB/oct line between the sections; the robust fit follows an added line
    // exactly. Over one common range the slopes therefore differ by 3 dB/oct.
    EXPECT_GT (first.slopeDbPerOct, 0.0f);
    EXPECT_LT (second.slopeDbPerOct, 0.0f);

    // With both sections on one fit range, the slope difference must equal the 3 dB per octave
    // tilt between them.
    auto sameRange = in;
    sameRange.settings.individualFit[0] = false;
    const auto global = sameRange.run();
    EXPECT_NEAR (global.sections[0].slopeDbPerOct - global.sections[1].slopeDbPerOct, 3.0f, 0.01f);

    for (int b = 0; b < numBands; ++b)
    {
        SCOPED_TRACE (b);
        // Per band, the expected target is the power mean of -20 dB and the tilted level, since
        // both sections have ten frames and zero gain.
        const auto p0 = std::pow (10.0, -2.0);
        const auto p1 = std::pow (10.0, (-20.0 + 3.0 * centreOctaves (b)) / 10.0);
        EXPECT_NEAR (snapshot.overallDb[(size_t) b], powerDb ((p0 + p1) / 2.0), 1.0e-3);
        EXPECT_NEAR (snapshot.settings.reference[(size_t) b], powerDb ((p0 + p1) / 2.0), 1.0e-3);
        EXPECT_NEAR (second.spectrumDb[(size_t) b], -20.0 + 3.0 * centreOctaves (b), 1.0e-3);
        EXPECT_NEAR (second.peakDb[(size_t) b], -20.0 + 3.0 * centreOctaves (b), 1.0e-5);
    }

    const auto& settings = snapshot.settings;
    EXPECT_TRUE (settings.valid[0]);
    // The settings copy each section's raw fit. The applied slope scales it by the strength: 0.25
    // set for section 0 and an expected 0.6 for section 1, whose 0.5 dB manual offset is then
    // added.
    EXPECT_EQ (settings.slope[0], first.slopeDbPerOct);
    EXPECT_EQ (settings.autoPivotHz[0], first.pivotHz);
    EXPECT_NEAR (settings.appliedSlope[0], 0.25f * first.slopeDbPerOct, 1.0e-6f);
    EXPECT_NEAR (settings.appliedSlope[1], 0.6f * second.slopeDbPerOct + 0.5f, 1.0e-6f);
    EXPECT_FALSE (settings.valid[2]);
    // The returned statistic is expected to be 2.
    EXPECT_EQ (settings.spectrumStatistic, 2);

    ASSERT_NE (snapshot.accumulators, nullptr);
    // Section 1's accumulator counts all ten frames in band 40. Section 2 has no history, so it
    // holds no energy.
    EXPECT_EQ ((*snapshot.accumulators)[1].count[40], 10u);
    EXPECT_FALSE ((*snapshot.accumulators)[2].hasEnergy);
}

TEST (BandStats, GainsWeighTheTargetButNotTheSectionSpectra)
{
    struct Row
    {
        float gain0;
        float gain1;
        int frames0;
        int frames1;
        double usedGain0;
    };

    // A NaN or infinite gain counts as 0 dB. Rows with unequal frame counts check that sections
    // are weighted by frames.
    const Row rows[] = { { 0.0f, 0.0f, 10, 10, 0.0 }, { 6.0f, 0.0f, 10, 10, 6.0 }, { 6.0f, -3.0f, 10, 30, 6.0 },
                         { nan, 0.0f, 10, 10, 0.0 },  { inf, 0.0f, 20, 10, 0.0 } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (std::to_string (row.gain0) + ", " + std::to_string (row.gain1));
        StatsInput in;
        in.histories[0] = makeHistory ({ row.frames0, 0.2, flatAt (-20.0) });
        in.histories[1] = makeHistory ({ row.frames1, 0.2, flatAt (-20.0) });
        in.gains[0] = row.gain0;
        in.gains[1] = row.gain1;

        const auto snapshot = in.run();
        // Each section's power is scaled by 10^(gain / 10) and weighted by its frames. For 6 dB
        // over 10 frames and -3 dB over 30, the sum is 10 * 3.981 + 30 * 0.501 = 54.85. Divided by
        // 40 frames that gives 1.371, or +1.37 dB.
        const auto weighted = row.frames0 * std::pow (10.0, row.usedGain0 / 10.0) + row.frames1 * std::pow (10.0, row.gain1 / 10.0);
        const auto overall = -20.0 + powerDb (weighted / (row.frames0 + row.frames1));

        EXPECT_EQ (snapshot.sectionGainDb[0], (float) row.usedGain0);
        EXPECT_NEAR (snapshot.overallDb[50], overall, 1.0e-3);
        // The gains shift the overall level but leave the stored reference at the sections' common
        // -20 dB.
        EXPECT_NEAR (snapshot.settings.reference[50], -20.0, 1.0e-3);
        EXPECT_NEAR (snapshot.sections[0].spectrumDb[50], -20.0, 1.0e-3);

        // Flat differences: no slope, pivot at the mean log-frequency of the 200..8000 Hz bands.
        for (int s = 0; s < 2; ++s)
        {
            // Both sections are level, so both differences from the target are flat.
            EXPECT_TRUE (snapshot.sections[(size_t) s].valid);
            EXPECT_NEAR (snapshot.sections[(size_t) s].slopeDbPerOct, 0.0f, 1.0e-5f);
            // With no own fit range, the fit uses 200..8000 Hz.
            EXPECT_NEAR (snapshot.sections[(size_t) s].pivotHz, 1000.0 * std::exp2 (meanCentreOctaves (200.0, 8000.0)), 0.01);
        }
    }
}

TEST (BandStats, GainedFitInputShiftsOnlyThePivot)
{
    // Section 1 sits 3 dB/oct above section 0 and 6 dB quieter in gain; the pair of fits still
    // differs by exactly the tilt between them.
    StatsInput in;
    in.histories[0] = makeHistory ({ 10, 0.2, flatAt (-20.0) });
    in.histories[1] = makeHistory ({ 10, 0.2, tilted (-20.0, 3.0) });
    // Section 1 is 6 dB quieter by gain. The gain adds a constant to its fit input, so it should
    // move only the pivot, not the slope.
    in.gains[1] = -6.0f;

    const auto snapshot = in.run();
    // The slope difference must still equal the 3 dB per octave tilt.
    EXPECT_NEAR (snapshot.sections[0].slopeDbPerOct - snapshot.sections[1].slopeDbPerOct, 3.0f, 0.01f);
    EXPECT_NEAR (snapshot.sections[1].spectrumDb[60], -20.0 + 3.0 * centreOctaves (60), 1.0e-3);
}

TEST (BandStats, GainsEnterTheTargetAndTheFitInput)
{
    struct Row
    {
        float gain0;
        float gain4;
        double level4;
        double pivotHz;
    };

    // Section 0 (used, -20 + 2 dB/oct) alone makes the target, raised by its gain; section 4
    // (4 frames, flat, not used) is fitted with its gain added: the difference
    // (-20 + gain0 + 2x) - (level4 + gain4) crosses 0 dB at x = (level4 + gain4 + 20 - gain0) / 2.
    const Row rows[] = { { 0.0f, 0.0f, -20.0, 1000.0 }, { 6.0f, 0.0f, -14.0, 1000.0 }, { 6.0f, 2.0f, -14.0, 2000.0 },
                         { 0.0f, -2.0f, -20.0, 500.0 }, { nan, 0.0f, -20.0, 1000.0 } };

    // Worked row: gain0 6, gain4 2 and level4 -14 give x = (-14 + 2 + 20 - 6) / 2 = 1 octave, a
    // pivot of 2000 Hz. gain4 -2 with level4 -20 gives x = -1, a pivot of 500 Hz.
    for (const auto& row : rows)
    {
        SCOPED_TRACE (std::to_string (row.gain0) + ", " + std::to_string (row.gain4));
        StatsInput in;
        in.histories[0] = makeHistory ({ 10, 0.2, tilted (-20.0, 2.0) });
        // Four frames are one short of the five a section needs before it shapes the target. It is
        // still fitted against that target.
        in.histories[4] = makeHistory ({ 4, 0.2, flatAt (row.level4) });
        in.gains[0] = row.gain0;
        in.gains[4] = row.gain4;
        in.settings.referenceValid = true;

        const auto snapshot = in.run();
        const auto& lone = snapshot.sections[4];
        // The slope is expected to be 2 dB per octave in every row, because the gains only shift
        // the difference by a constant.
        EXPECT_NEAR (lone.slopeDbPerOct, 2.0f, 1.0e-4f);
        EXPECT_NEAR (lone.pivotHz, row.pivotHz, row.pivotHz * 1.0e-4);
        // The reported spectrum omits the gain.
        EXPECT_NEAR (lone.spectrumDb[40], row.level4, 1.0e-3);
        EXPECT_NEAR (snapshot.sections[0].spectrumDb[40], -20.0 + 2.0 * centreOctaves (40), 1.0e-3);
    }
}

TEST (BandStats, TrimAndExcludedRangesSelectTheFrames)
{
    // 16 frames 0.5 s apart over 8 s. Trim 0.25..0.75 keeps 2.0..6.0 s (9 frames, both ends in);
    // the excluded 0.5..0.625 removes 4.0 and 4.5 s but keeps 5.0 s, its upper end.
    const auto kept = [] (int frame)
    {
        // The 16 frames end at 0.5, 1.0, ..., 8.0 s. The trim keeps 2.0..6.0 s with both ends
        // included, and the exclusion drops 4.0 and 4.5 s but keeps 5.0 s.
        const auto t = (frame + 1) * 0.5;
        return t >= 2.0 && t <= 6.0 && ! (t >= 4.0 && t < 5.0);
    };
    const auto level = [kept] (int, int frame)
    {
        if (! kept (frame))
            return 20.0;
        // Dropped frames read +20 dB, so any of them leaking into the average or the peak would
        // show. Kept frames alternate between -30 and -20 dB.
        return frame % 2 == 0 ? -30.0 : -20.0;
    };

    // Computed here: three kept frames at -30 dB and four at -20 dB. The mean power is 0.043 / 7 =
    // 0.00614, about -22.1 dB, with a peak of -20 dB.
    double power = 0.0;
    int count = 0;
    double peak = -200.0;
    for (int k = 0; k < 16; ++k)
    {
        if (kept (k))
        {
            const auto v = level (0, k);
            power += std::pow (10.0, v / 10.0);
            peak = std::max (peak, v);
            ++count;
        }
    }
    ASSERT_EQ (count, 7);

    struct Row
    {
        bool truncated;
        bool currentCapture;
        int frameCount;
    };

    // The peak hold also reads histories the averages ignore.
    const Row rows[] = { { false, true, 7 }, { true, true, 0 }, { false, false, 0 } };
    // A truncated history or one from an earlier capture gets no frames in the average. Its peak
    // still comes from the frames the trim and exclusion keep.
    for (const auto& row : rows)
    {
        SCOPED_TRACE (std::to_string (row.truncated) + std::to_string (row.currentCapture));
        StatsInput in;
        // The 8 s duration makes the trim fractions 0.25 and 0.75 land on 2.0 and 6.0 s.
        in.histories[3] = makeHistory ({ 16, 0.5, level, 48000.0, row.truncated, row.currentCapture });
        in.trims[3] = { 0.25f, 0.75f };
        in.excluded[3] = { { 0.5f, 0.625f } };

        const auto snapshot = in.run();
        const auto& stats = snapshot.sections[3];
        EXPECT_EQ (stats.frameCount, row.frameCount);
        // A section needs at least five frames to count as having energy.
        EXPECT_EQ (snapshot.sectionsWithEnergy, row.frameCount >= 5 ? 1 : 0);
        // A lone section has nothing to be compared against, so it never gets a valid fit here.
        EXPECT_FALSE (stats.valid);
        for (size_t b = 0; b < (size_t) numBands; ++b)
        {
            EXPECT_NEAR (stats.spectrumDb[b], row.frameCount > 0 ? powerDb (power / count) : noLevel, 1.0e-3);
            EXPECT_EQ (stats.peakDb[b], (float) peak);
        }
    }
}

TEST (BandStats, HistoriesWithoutDurationAreIgnored)
{
    StatsInput in;
    in.histories[0] = makeHistory ({ 10, 0.2, flatAt (-20.0) });
    // A zero duration makes the history ignored even with frames in it.
    in.histories[1] = makeHistory ({ 10, 0.2, flatAt (-10.0), 48000.0, false, true, 0.0 });
    // Zero frames with a nonzero duration give no peak either.
    in.histories[2] = makeHistory ({ 0, 0.2, flatAt (-10.0), 48000.0, false, true, 5.0 });

    const auto snapshot = in.run();
    EXPECT_EQ (snapshot.sectionsWithEnergy, 1);
    EXPECT_EQ (snapshot.sections[1].frameCount, 0);
    EXPECT_EQ (snapshot.sections[1].peakDb[10], noLevel);
    EXPECT_EQ (snapshot.sections[1].spectrumDb[10], noLevel);
    EXPECT_EQ (snapshot.sections[2].peakDb[10], noLevel);
    // Only section 0's -20 dB reaches the overall level.
    EXPECT_NEAR (snapshot.overallDb[10], -20.0f, 1.0e-3f);
}

TEST (BandStats, AnAverageNeedsFiveFrames)
{
    // Section 2 is 20 dB louder with a 4 dB/oct tilt: it moves the target only once it is used.
    struct Row
    {
        int frames;
        bool used;
    };

    // Sections with two to four frames stay out of the target. Five or more count.
    const Row rows[] = { { 2, false }, { 3, false }, { 4, false }, { 5, true }, { 6, true } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.frames);
        StatsInput in;
        in.histories[0] = makeHistory ({ 10, 0.2, flatAt (-20.0) });
        in.histories[1] = makeHistory ({ 10, 0.2, flatAt (-20.0) });
        // Tilted around 0 dB, section 2 reads 20 dB above the others at 1 kHz, so its inclusion
        // lifts the overall level at band 64.
        in.histories[2] = makeHistory ({ row.frames, 0.2, tilted (0.0, 4.0) });

        const auto snapshot = in.run();
        const auto& stats = snapshot.sections[2];
        // Short sections are not counted as having energy and get no valid suggestion.
        EXPECT_EQ (snapshot.sectionsWithEnergy, row.used ? 3 : 2);
        EXPECT_EQ (stats.frameCount, row.frames);
        // Three or four frames already give the band its own average; two do not.
        EXPECT_EQ (stats.valid, row.used);
        EXPECT_EQ (snapshot.settings.valid[2], row.used);

        // A band needs more than two frames to have an average of its own.
        EXPECT_NEAR (stats.spectrumDb[64], row.frames > 2 ? 4.0 * centreOctaves (64) : noLevel, 1.0e-3);

        if (row.used)
        {
            // Once used, the loud section raises the mix at band 64 by more than 10 dB.
            EXPECT_GT (snapshot.overallDb[64], -10.0f);
        }
        else
        {
            EXPECT_NEAR (snapshot.overallDb[64], -20.0f, 1.0e-3f);
            // An unused section's settings fall back to no slope and a 1 kHz pivot.
            EXPECT_EQ (snapshot.settings.appliedSlope[2], 0.0f);
            EXPECT_EQ (snapshot.settings.autoPivotHz[2], 1000.0f);
        }
    }
}

TEST (BandStats, SectionsGetNoSuggestionWithoutAReference)
{
    struct Row
    {
        bool referenceValid;
        int32_t statistic;
        bool expectValid;
    };

    // One section with energy (the other is silent). A stored reference of the current
    // statistic is kept and lets the fit through; otherwise the reference is rebuilt and fails.
    const Row rows[] = { { false, 2, false }, { true, 2, true }, { true, 1, false } };
    // A stored reference is kept only when it is marked valid and was made with the current
    // statistic (2). A stale statistic forces a rebuild, which fails with only one section holding
    // energy.
    for (const auto& row : rows)
    {
        SCOPED_TRACE (std::to_string (row.referenceValid) + " " + std::to_string (row.statistic));
        StatsInput in;
        in.histories[0] = makeHistory ({ 10, 0.2, tilted (-20.0, 2.0) });
        // At -200 dB this section adds frames but no power, halving the target's power without
        // counting as energy.
        in.histories[1] = makeHistory ({ 10, 0.2, flatAt (-200.0) });
        // The silent section is used and counts in the averages: the target is section 0 made
        // 3 dB quieter. A 4-frame section at that level differs from it by exactly 2 dB/oct
        // through 0 dB at 1 kHz, and is fitted but never valid.
        in.histories[4] = makeHistory ({ 4, 0.2, flatAt (-20.0 + powerDb (0.5)) });
        in.settings.referenceValid = row.referenceValid;
        in.settings.spectrumStatistic = row.statistic;
        // The stored reference is -33 dB in every band. It must come back unchanged when it is
        // kept.
        trw::spectrum::fillBands (in.settings.reference, -33.0f);
        in.settings.valid[0] = true;
        in.settings.slope[0] = 9.0f;
        in.settings.appliedSlope[0] = 9.0f;

        const auto snapshot = in.run();
        EXPECT_EQ (snapshot.sectionsWithEnergy, 1);
        // The reference stays valid only when it is kept. Otherwise the rebuilt one is invalid and
        // reads noLevel.
        EXPECT_EQ (snapshot.settings.referenceValid, row.expectValid);
        EXPECT_EQ (snapshot.settings.spectrumStatistic, 2);
        EXPECT_EQ (snapshot.settings.reference[70], row.expectValid ? -33.0f : noLevel);
        EXPECT_EQ (snapshot.sections[0].valid, row.expectValid);
        EXPECT_EQ (snapshot.settings.valid[0], row.expectValid);
        // The stale slope of 9 must be replaced: by the new fit when valid, by zero otherwise. The
        // applied value then takes the expected default factor of 0.6.
        EXPECT_EQ (snapshot.settings.slope[0], row.expectValid ? snapshot.sections[0].slopeDbPerOct : 0.0f);
        EXPECT_FLOAT_EQ (snapshot.settings.appliedSlope[0], row.expectValid ? 0.6f * snapshot.settings.slope[0] : 0.0f);
        EXPECT_FALSE (snapshot.sections[1].valid);

        const auto& lone = snapshot.sections[4];
        EXPECT_FALSE (lone.valid);
        // The short section's fit is still computed against the target even though it is never
        // marked valid.
        EXPECT_NEAR (lone.slopeDbPerOct, 2.0f, 1.0e-4f);
        EXPECT_NEAR (lone.pivotHz, 1000.0f, 1.0f);
        EXPECT_EQ (lone.frameCount, 4);
    }
}

TEST (BandStats, OnlyTheBandsOfTheCaptureRateAreAveraged)
{
    // Levels above Nyquist's margin in a 32 kHz capture are not measurements and must not count.
    StatsInput in;
    // A 32 kHz capture has usable bands 0..123 only, although the synthetic frames fill all 128.
    in.histories[0] = makeHistory ({ 10, 0.2, flatAt (-20.0), 32000.0 });
    in.histories[1] = makeHistory ({ 10, 0.2, flatAt (-20.0), 32000.0 });

    const auto snapshot = in.run();
    for (int b = 0; b < numBands; ++b)
    {
        SCOPED_TRACE (b);
        const auto expected = b < 124 ? -20.0f : noLevel;
        EXPECT_NEAR (snapshot.sections[0].spectrumDb[(size_t) b], expected, 1.0e-3f);
        EXPECT_NEAR (snapshot.overallDb[(size_t) b], expected, 1.0e-3f);
        // The accumulators count nothing above band 123.
        EXPECT_EQ ((*snapshot.accumulators)[0].count[(size_t) b], b < 124 ? 10u : 0u);
        // The peak hold keeps every band of the frames.
        EXPECT_EQ (snapshot.sections[0].peakDb[(size_t) b], -20.0f);
    }
}

TEST (BandStats, ANarrowOwnFitRangeGivesNoSuggestion)
{
    struct Row
    {
        float low;
        float high;
        bool valid;
    };

    // 1..3.4 kHz holds enough bands but spans under 1.8 octaves; 1..1.1 kHz holds too few.
    const Row rows[] = { { 1000.0f, 3400.0f, false }, { 200.0f, 8000.0f, true }, { 1000.0f, 1100.0f, false } };
    // 1..3.4 kHz spans log2 (3.4) = 1.77 octaves, under 1.8. 1..1.1 kHz spans 0.14 octaves, under
    // two band widths, far short of 16 points.
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.high);
        StatsInput in;
        in.histories[0] = makeHistory ({ 10, 0.2, flatAt (-20.0) });
        in.histories[1] = makeHistory ({ 10, 0.2, tilted (-20.0, 3.0) });
        // Only section 1 gets its own range, strength 1 and a 2 dB manual offset. Section 0 keeps
        // the global range.
        in.settings.individualFit[1] = true;
        in.settings.sectionStrength[1] = 1.0f;
        in.settings.sectionLowHz[1] = row.low;
        in.settings.sectionHighHz[1] = row.high;
        in.settings.manualOffset[1] = 2.0f;

        const auto snapshot = in.run();
        EXPECT_TRUE (snapshot.sections[0].valid);
        EXPECT_EQ (snapshot.sections[1].valid, row.valid);
        if (! row.valid)
        {
            EXPECT_EQ (snapshot.settings.slope[1], 0.0f);
            EXPECT_EQ (snapshot.settings.autoPivotHz[1], 1000.0f);
            EXPECT_EQ (snapshot.settings.appliedSlope[1], 0.0f);
        }
        else
        {
            // At strength 1 the applied slope is the raw slope plus the manual offset.
            EXPECT_NEAR (snapshot.settings.appliedSlope[1], snapshot.settings.slope[1] + 2.0f, 1.0e-6f);
        }
    }
}
} // namespace

// A stereo frame is analysed over two blocks; small blocks, one whole block, and a history
// taken right after the frame's block all hold the same frames.
TEST (SpectrumAnalyser, FramesDoNotDependOnTheBlockSize)
{
    const double rate = 48000.0;
    // Three hops plus ten samples, with the two channels at different levels.
    auto signal = sines (2, 3 * 9600 + 10, rate, 440.0, { 0.5f, 0.125f });

    // Feeds the first `stopAfter` samples in blocks of `blockSize`, then takes the history. A new
    // analyser each time keeps the captures independent.
    const auto capture = [&] (int blockSize, int stopAfter)
    {
        trw::SpectrumAnalyser analyser;
        analyser.prepare (rate);
        for (int start = 0; start < stopAfter; start += blockSize)
        {
            const auto length = std::min (blockSize, stopAfter - start);
            // A view into the shared signal, as in feed, so every capture reads the same samples.
            juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), 2, start, length);
            analyser.process (block);
        }
        return analyser.makeHistory();
    };

    // One block holding the whole signal is the baseline.
    const auto whole = capture (signal.getNumSamples(), signal.getNumSamples());
    ASSERT_EQ (whole->frames.size(), 3u);

    // 64-sample blocks split each frame across many calls, 512-sample blocks stop on the third
    // frame's last sample, and 9600-sample blocks line up exactly with the hops.
    for (const auto& [blockSize, stopAfter] : std::vector<std::pair<int, int>> { { 64, signal.getNumSamples() }, { 512, 3 * 9600 }, { 9600, 3 * 9600 } })
    {
        SCOPED_TRACE (std::to_string (blockSize) + " samples a block, stopped after " + std::to_string (stopAfter));
        const auto small = capture (blockSize, stopAfter);
        ASSERT_EQ (small->frames.size(), whole->frames.size());
        for (size_t f = 0; f < whole->frames.size(); ++f)
        {
            EXPECT_EQ (small->frames[f].timeSeconds, whole->frames[f].timeSeconds);
            // Levels are compared exactly, not within a tolerance, so the block size must not
            // change a single result.
            EXPECT_EQ (small->frames[f].bandDb, whole->frames[f].bandDb);
        }
    }
}
