#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace trw
{
namespace tone
{
    constexpr int numSections = 16;
    constexpr int numBands = 128;
    // Level of a band that has no value.
    constexpr float noLevelDb = -200.0f;

    // One captured spectrum frame of a section's Learn pass.
    struct Frame
    {
        double timeSeconds = 0.0;
        std::array<float, numBands> bandDb {};
    };

    // The spectrum captured during one section's Learn pass; immutable once published.
    struct History
    {
        static constexpr size_t maxFrames = 9000;

        std::vector<Frame> frames;
        double durationSeconds = 0.0;
        double sampleRate = 48000.0;
        bool truncated = false;
        // Captured by the current capture road; false only for histories of an older blob.
        bool currentCapture = true;
    };

    // n value-initialised frames (time 0, every band 0), for the blob reader.
    std::vector<Frame> constructFrames (size_t n);

    // The Tone Match state of one section as the window shows it.
    struct SectionStatus
    {
        int32_t state = 0;
        float tiltDbPerOct = 0.0f;
        float pivotHz = 1000.0f;
    };
} // namespace tone

// Tone Match settings of one processor: the global strength and fit range, the reference
// spectrum and, per section, the fitted, applied and manual slopes and pivots.
struct ToneMatchSettings
{
    template <typename T>
    using PerSection = std::array<T, tone::numSections>;

    ToneMatchSettings();

    bool enabled = false;
    bool referenceValid = false;
    int32_t spectrumStatistic = 2;
    float strength = 0.6f;
    float lowHz = 200.0f;
    float highHz = 8000.0f;
    PerSection<bool> individualFit {};
    PerSection<float> sectionStrength {};
    PerSection<float> sectionLowHz {};
    PerSection<float> sectionHighHz {};
    std::array<float, tone::numBands> reference {};
    PerSection<float> slope {};
    PerSection<float> appliedSlope {};
    PerSection<float> manualOffset {};
    PerSection<float> autoPivotHz {};
    PerSection<float> manualPivotHz {};
    PerSection<bool> valid {};
    PerSection<bool> bypassed {};

    // Repairs every value into its range, in place.
    void sanitise();

    float appliedTilt (int section) const;
    float matchedTilt (int section) const;
    float pivotHz (int section) const;
    // The tilt the filter bank designs for a section.
    float effectiveTilt (int section) const;
    tone::SectionStatus sectionStatus (int section, bool sectionBypassed) const;
};

// Sets all 16 pivots to 1000 Hz.
void fillDefaultPivots (std::array<float, tone::numSections>& pivots);
} // namespace trw
