// LoudnessMeter against libebur128 on signals in the style of EBU Tech 3341.

#include "engines/LoudnessMeter.h"
#include "EngineSignals.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace
{
using enginesignals::Segment;

struct ReferenceCase
{
    const char* name;
    int channels;
    std::vector<Segment> segments;
    // The integrated loudness EBU Tech 3341 expects (±0.1 LU), or NaN when it gives none.
    double expectedLufs;
};

const double none = std::nan ("");

const std::vector<ReferenceCase>& referenceCases()
{
    static const std::vector<ReferenceCase> cases {
        { "Stereo1kAtMinus23", 2, { { 20.0, -23.0 } }, -23.0 },
        { "Stereo1kAtMinus33", 2, { { 20.0, -33.0 } }, -33.0 },
        { "StepsMinus36Minus23Minus36", 2, { { 10.0, -36.0 }, { 60.0, -23.0 }, { 10.0, -36.0 } }, -23.0 },
        { "AbsoluteGateLeadInAndTail", 2, { { 10.0, -72.0 }, { 10.0, -36.0 }, { 60.0, -23.0 }, { 10.0, -36.0 }, { 10.0, -72.0 } }, -23.0 },
        { "StepsMinus26Minus20Minus26", 2, { { 20.0, -26.0 }, { 20.1, -20.0 }, { 20.0, -26.0 } }, -23.0 },
        { "OneChannel1kAtMinus20", 1, { { 20.0, -20.0 } }, none },
        { "OneChannel997HzFullScale", 1, { { 10.0, 0.0, 997.0 } }, none },
        { "Stereo100Hz", 2, { { 10.0, -20.0, 100.0 } }, none },
        { "Stereo5kHz", 2, { { 10.0, -20.0, 5000.0 } }, none },
        { "Stereo10kHz", 2, { { 10.0, -20.0, 10000.0 } }, none },
        { "SilentLeadInAndTail", 2, { { 3.0, -300.0 }, { 5.0, -80.0 }, { 10.0, -20.0 }, { 3.0, -300.0 } }, none },
        { "RelativeGateDropsQuietHalf", 2, { { 10.0, -20.0 }, { 10.0, -40.0 } }, none },
    };
    return cases;
}

struct ReferenceParam
{
    double sampleRate;
    size_t caseIndex;
};

void PrintTo (const ReferenceParam& param, std::ostream* out)
{
    *out << referenceCases()[param.caseIndex].name << " at " << param.sampleRate << " Hz";
}

std::string paramName (const testing::TestParamInfo<ReferenceParam>& info)
{
    return std::string (referenceCases()[info.param.caseIndex].name) + "At" + std::to_string ((int) info.param.sampleRate);
}

struct StateDeleter
{
    void operator() (ebur128_state* state) const { ebur128_destroy (&state); }
};

class LoudnessReference : public testing::TestWithParam<ReferenceParam>
{
};

TEST_P (LoudnessReference, MomentaryShortTermAndIntegratedMatchLibebur128AfterTheHighPassOffset)
{
    const auto& testCase = referenceCases()[GetParam().caseIndex];
    const double rate = GetParam().sampleRate;
    const double offset = enginesignals::highPassOffsetLu (rate);

    auto signal = enginesignals::render (testCase.segments, testCase.channels, rate);
    const int total = signal.getNumSamples();

    trw::LoudnessMeter meter;
    meter.prepare (rate, 3.0);

    std::unique_ptr<ebur128_state, StateDeleter> reference (
        ebur128_init ((unsigned) testCase.channels, (unsigned long) rate, EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I));
    ASSERT_NE (reference, nullptr);

    // Blocks just short of 100 ms, so the comparisons fall anywhere in the 100 ms grid.
    const int blockSize = (int) (0.0997 * rate);
    std::vector<float> interleaved ((size_t) (blockSize * testCase.channels));
    double worstMomentary = 0.0, worstShortTerm = 0.0;

    for (int start = 0; start < total; start += blockSize)
    {
        const int length = std::min (blockSize, total - start);
        auto block = enginesignals::slice (signal, start, length);
        meter.process (block);

        for (int i = 0; i < length; ++i)
            for (int c = 0; c < testCase.channels; ++c)
                interleaved[(size_t) (i * testCase.channels + c)] = block.getSample (c, i);
        ASSERT_EQ (ebur128_add_frames_float (reference.get(), interleaved.data(), (size_t) length), EBUR128_SUCCESS);

        double momentary = 0.0, shortTerm = 0.0;
        ebur128_loudness_momentary (reference.get(), &momentary);
        ebur128_loudness_shortterm (reference.get(), &shortTerm);

        // Below -90 LUFS both only say "quiet"; their no-value conventions differ (-120, -inf).
        if (momentary > -90.0)
            worstMomentary = std::max (worstMomentary, std::abs (meter.momentaryLufs() - (momentary + offset)));
        if (shortTerm > -90.0)
            worstShortTerm = std::max (worstShortTerm, std::abs (meter.windowLufs() - (shortTerm + offset)));
    }

    double integrated = 0.0;
    ebur128_loudness_global (reference.get(), &integrated);
    const double integratedDifference = std::abs (meter.integratedLufs() - (integrated + offset));

    RecordProperty ("offset_lu", std::to_string (offset));
    RecordProperty ("max_momentary_difference", std::to_string (worstMomentary));
    RecordProperty ("max_short_term_difference", std::to_string (worstShortTerm));
    RecordProperty ("integrated_difference", std::to_string (integratedDifference));
    RecordProperty ("integrated_lufs", std::to_string (meter.integratedLufs()));
    RecordProperty ("reference_integrated_lufs", std::to_string (integrated));

    // Both filter the same way up to the constant offset, so what is left is rounding (a few
    // millionths of a LU); a thousandth still catches any real slip in filtering or gating.
    constexpr double tolerance = 0.001;
    EXPECT_LE (worstMomentary, tolerance);
    EXPECT_LE (worstShortTerm, tolerance);
    EXPECT_LE (integratedDifference, tolerance);

    // The histogram integration stays within its 0.1 LU bins of the exact one.
    EXPECT_NEAR (meter.histogramIntegratedLufs(), meter.integratedLufs(), 0.1);

    if (! std::isnan (testCase.expectedLufs))
    {
        EXPECT_NEAR (meter.integratedLufs(), testCase.expectedLufs, 0.1);
    }
}

std::vector<ReferenceParam> allParams()
{
    std::vector<ReferenceParam> params;
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (size_t i = 0; i < referenceCases().size(); ++i)
            params.push_back ({ rate, i });
    return params;
}

INSTANTIATE_TEST_SUITE_P (Tech3341Style, LoudnessReference, testing::ValuesIn (allParams()), paramName);
} // namespace
