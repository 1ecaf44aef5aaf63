#pragma once

#include <array>
#include <cstdint>

namespace trw
{
enum CustomWeightingBandType : int32_t
{
    highPass = 0,
    lowShelf = 1,
    bell = 2,
    highShelf = 3,
    lowPass = 4,
    flatTilt = 5
};

// One band of a Custom Weighted RMS curve. For Flat Tilt, gainDb is the tilt over a frequency
// ratio of 1000 (20 Hz to 20 kHz) and frequencyHz the pivot that stays at 0 dB; slopeDbPerOct
// serves High Pass and Low Pass only, q every type but Flat Tilt.
struct CustomWeightingBand
{
    bool enabled = false;
    int32_t type = bell;
    double frequencyHz = 1000.0;
    double gainDb = 0.0;
    double q = 0.7071067811865476;
    double slopeDbPerOct = 12.0;
};

struct CustomWeightingBands
{
    int32_t schemaVersion = 1;
    std::array<CustomWeightingBand, 6> bands {};

    bool operator== (const CustomWeightingBands& other) const;
    bool operator!= (const CustomWeightingBands& other) const { return ! (*this == other); }
};

// One biquad, a0 normalised to 1; the default passes the signal unchanged.
struct BiquadCoefficients
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

// A curve designed at one sample rate: per band the biquads that realise it.
struct CustomWeightingFilterSet
{
    static constexpr int maxStages = 16;

    struct BandStage
    {
        bool enabled = false;
        int32_t stageCount = 0;
        std::array<BiquadCoefficients, maxStages> stages {};
    };

    double sampleRate = 48000.0;
    std::array<BandStage, 6> bands {};
};

// The memories of one band's chain of biquads (transposed direct form II).
struct FilterChainState
{
    struct Memory
    {
        double z1 = 0.0, z2 = 0.0;
    };

    std::array<Memory, CustomWeightingFilterSet::maxStages> stages {};
};

namespace weighting
{
    // Repairs every number of the curve into its range (never refuses one); enabled is kept.
    void sanitiseBands (CustomWeightingBands& bands) noexcept;

    // "Standard K": the two ITU-R BS.1770-4 K-weighting stages as bands; every processor
    // starts with it.
    CustomWeightingBands standardKBands();
    // "Flat": the same bands, all switched off.
    CustomWeightingBands flatBands();

    // The biquad cascades of the enabled bands at a rate (repaired into 8 kHz..768 kHz).
    CustomWeightingFilterSet designFilters (const CustomWeightingBands& bands, double sampleRate);

    // A tilt of tiltDb over a frequency ratio of 1000, 0 dB at pivotHz, as ten fitted biquads
    // plus a pivot gain. Fits are cached per thread, so call it off the audio thread.
    void designFlatTilt (CustomWeightingFilterSet::BandStage& stage, double tiltDb, double pivotHz, double sampleRate);

    // Magnitude response of a designed curve in dB, clamped to ±240.
    double responseDb (const CustomWeightingFilterSet& set, double frequencyHz) noexcept;
} // namespace weighting
} // namespace trw
