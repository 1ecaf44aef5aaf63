/*
 * Repairs and reads the Tone Match settings. sanitise forces every stored value into its range,
 * with defaults for non-finite ones. The accessors derive each section's tilt and pivot, returning
 * neutral values for out-of-range, invalid, disabled or bypassed sections. effectiveTilt, which
 * the filter bank designs from, returns the stored appliedSlope. appliedTilt recomputes the same
 * sum from slope, strength and offset.
 */
#include "engines/ToneMatchSettings.h"

#include <algorithm>
#include <cmath>

namespace trw
{
namespace
{
    bool validSection (int section)
    {
        return section >= 0 && section < tone::numSections;
    }

    // A non-finite value takes the default, a finite one is clamped.
    float repaired (float value, float fallback, float low, float high)
    {
        // For example, repaired (NaN, 0.6f, 0, 1) gives 0.6 and repaired (1.5f, 0.6f, 0, 1) gives
        // 1.
        return std::isfinite (value) ? std::clamp (value, low, high) : fallback;
    }
} // namespace

std::vector<tone::Frame> tone::constructFrames (size_t n)
{
    return std::vector<Frame> (n);
}

ToneMatchSettings::ToneMatchSettings()
{
    // No reference level is known yet, and every automatic pivot starts at 1000 Hz.
    reference.fill (tone::noLevelDb);
    fillDefaultPivots (autoPivotHz);
}

void ToneMatchSettings::sanitise()
{
    strength = repaired (strength, 0.6f, 0.0f, 1.0f);
    lowHz = repaired (lowHz, 200.0f, 20.0f, 19999.0f);
    // The high edge is repaired after the low one so the fit range stays at least 1 Hz wide.
    // Capping lowHz at 19999 keeps the lower clamp bound at or below 20000.
    highHz = repaired (highHz, 8000.0f, lowHz + 1.0f, 20000.0f);

    for (size_t s = 0; s < (size_t) tone::numSections; ++s)
    {
        // A section's own strength and range are repaired only while that section uses them;
        // otherwise they stay as stored.
        if (individualFit[s])
        {
            sectionStrength[s] = repaired (sectionStrength[s], 0.6f, 0.0f, 1.0f);
            sectionLowHz[s] = repaired (sectionLowHz[s], 200.0f, 20.0f, 19999.0f);
            // A section's own range falls back to the whole band, not to the global default.
            sectionHighHz[s] = repaired (sectionHighHz[s], 20000.0f, sectionLowHz[s] + 1.0f, 20000.0f);
        }

        // A non-finite fitted slope also marks the section invalid, so its tilt accessors return
        // 0.
        if (! std::isfinite (slope[s]))
        {
            slope[s] = 0.0f;
            valid[s] = false;
        }

        if (! std::isfinite (appliedSlope[s]))
            appliedSlope[s] = 0.0f;
        if (! std::isfinite (manualOffset[s]))
            manualOffset[s] = 0.0f;

        autoPivotHz[s] = repaired (autoPivotHz[s], 1000.0f, 20.0f, 20000.0f);
        // Zero, negative or non-finite manual pivots become 0, which pivotHz reads as "use the
        // automatic pivot".
        manualPivotHz[s] = std::isfinite (manualPivotHz[s]) && manualPivotHz[s] > 0.0f
                               ? std::clamp (manualPivotHz[s], 20.0f, 20000.0f)
                               : 0.0f;
    }

    for (auto& level : reference)
        if (! std::isfinite (level))
            level = tone::noLevelDb;
}

float ToneMatchSettings::matchedTilt (int section) const
{
    if (! validSection (section) || ! valid[(size_t) section])
        return 0.0f;

    const auto s = (size_t) section;
    // For example, slope 2 dB/oct at the global strength 0.6 gives 1.2 dB/oct.
    return slope[s] * (individualFit[s] ? sectionStrength[s] : strength);
}

float ToneMatchSettings::appliedTilt (int section) const
{
    if (! validSection (section) || ! valid[(size_t) section])
        return 0.0f;

    // Continuing the example, a manual offset of -0.5 gives 0.7 dB/oct.
    return matchedTilt (section) + manualOffset[(size_t) section];
}

float ToneMatchSettings::pivotHz (int section) const
{
    if (! validSection (section))
        return 1000.0f;

    const auto s = (size_t) section;
    return manualPivotHz[s] > 0.0f ? manualPivotHz[s] : autoPivotHz[s];
}

float ToneMatchSettings::effectiveTilt (int section) const
{
    if (! enabled || ! validSection (section) || ! valid[(size_t) section] || bypassed[(size_t) section])
        return 0.0f;

    return appliedSlope[(size_t) section];
}

// The checks run in order: invalid section (state 0), disabled (1), bypassed by either flag (2),
// zero applied slope (3, with its pivot), otherwise 4 with slope and pivot.
tone::SectionStatus ToneMatchSettings::sectionStatus (int section, bool sectionBypassed) const
{
    if (! validSection (section) || ! valid[(size_t) section])
        return { 0, 0.0f, 1000.0f };

    if (! enabled)
        return { 1, 0.0f, 1000.0f };

    const auto s = (size_t) section;
    if (bypassed[s] || sectionBypassed)
        return { 2, 0.0f, 1000.0f };

    if (std::abs (appliedSlope[s]) <= 1.0e-6f)
        return { 3, 0.0f, pivotHz (section) };

    return { 4, appliedSlope[s], pivotHz (section) };
}

void fillDefaultPivots (std::array<float, tone::numSections>& pivots)
{
    pivots.fill (1000.0f);
}
} // namespace trw
