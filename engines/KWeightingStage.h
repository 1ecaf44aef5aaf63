#pragma once

#include <cmath>

namespace trw
{
// One biquad of the ITU-R BS.1770-4 K-weighting filter, in transposed direct form II with a0
// normalised to 1. Every LoudnessMeter channel runs two of them: the head-effect shelf, then
// the RLB high-pass.
struct KWeightingStage
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double z1 = 0.0, z2 = 0.0;

    // Stage 1 at the sample rate fs. The corner, gain and Q are the BS.1770 values that
    // reproduce the standard's 48 kHz table, so every rate gets the same curve.
    static KWeightingStage shelf (double sampleRate) noexcept;

    // Stage 2 at fs. The numerator is divided by a0 as well (unity gain at Nyquist), unlike the
    // standard's 48 kHz table whose numerator stays 1, -2, 1: every reading of this meter sits
    // 20·log10(a0) dB (0.043 dB at 48 kHz) below the standard's calibration.
    static KWeightingStage highPass (double sampleRate) noexcept;

    void resetState() noexcept { z1 = z2 = 0.0; }

    // One sample. A blow-up (non-finite output or state) restarts the stage from silence
    // rather than poisoning every later sample of the meter.
    double process (double x) noexcept
    {
        const double y = b0 * x + z1;
        const double n1 = b1 * x - a1 * y + z2;
        const double n2 = b2 * x - a2 * y;

        // finite·0 is 0 and inf·0 or NaN·0 is NaN: one test for all three values without
        // the overflow a plain sum could hit.
        if (y * 0.0 + n1 * 0.0 + n2 * 0.0 != 0.0)
        {
            z1 = z2 = 0.0;
            return 0.0;
        }

        z1 = n1;
        z2 = n2;
        return y;
    }
};
} // namespace trw
