/*
 * Designs the two K-weighting biquads for any sample rate using the bilinear transform, with the
 * frequency warped through k = tan(π·f/fs). The shelf mixes the high gain vh and band gain vb into
 * its numerator. The high-pass has a 1, -2, 1 numerator. Both stages divide every coefficient by
 * a0, so each stage's a0 is 1.
 */
#include "engines/KWeightingStage.h"

namespace trw
{
namespace
{
    // π times the two corner frequencies of ITU-R BS.1770-4's K-weighting.
    constexpr double piShelfCorner = 5284.078578647628; // π × 1681.974450955533 Hz
    constexpr double piHighPassCorner = 119.8061151453059; // π × 38.13547087602444 Hz

    constexpr double shelfGainExponent = 0.19999219269866736; // 3.999843853973347 dB / 20
    constexpr double shelfBandExponent = 0.4996667741545416;
    constexpr double shelfQ = 0.7071752369554196;
    constexpr double highPassQ = 0.5003270373238773;
} // namespace

KWeightingStage KWeightingStage::shelf (double sampleRate) noexcept
{
    // k grows with the corner frequency relative to fs; a higher rate gives a smaller k for the
    // same corner.
    const double k = std::tan (piShelfCorner / sampleRate);
    const double vh = std::pow (10.0, shelfGainExponent);
    // The band gain is the high gain raised to shelfBandExponent.
    const double vb = std::pow (vh, shelfBandExponent);
    // Every coefficient below is divided by this a0.
    const double a0 = 1.0 + k / shelfQ + k * k;

    KWeightingStage stage;
    stage.b0 = (vh + vb * k / shelfQ + k * k) / a0;
    stage.b1 = 2.0 * (k * k - vh) / a0;
    stage.b2 = (vh - vb * k / shelfQ + k * k) / a0;
    stage.a1 = 2.0 * (k * k - 1.0) / a0;
    stage.a2 = (1.0 - k / shelfQ + k * k) / a0;
    return stage;
}

KWeightingStage KWeightingStage::highPass (double sampleRate) noexcept
{
    const double k = std::tan (piHighPassCorner / sampleRate);
    const double a0 = 1.0 + k / highPassQ + k * k;

    KWeightingStage stage;
    stage.b0 = 1.0 / a0;
    // The 1, -2, 1 numerator scaled by 1/a0, as the header describes.
    stage.b1 = -2.0 / a0;
    stage.b2 = 1.0 / a0;
    stage.a1 = 2.0 * (k * k - 1.0) / a0;
    stage.a2 = (1.0 - k / highPassQ + k * k) / a0;
    return stage;
}
} // namespace trw
