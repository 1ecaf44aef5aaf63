#include "engines/CustomWeighting.h"

namespace trw
{
bool CustomWeightingBands::operator== (const CustomWeightingBands& other) const
{
    if (schemaVersion != other.schemaVersion)
        return false;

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
    CustomWeightingBands standardKBands()
    {
        constexpr double butterworthQ = 0.7071067811865476;

        CustomWeightingBands curve;
        // BS.1770 K-weighting: the RLB high-pass and the head-effect high shelf.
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
        auto curve = standardKBands();
        for (auto& band : curve.bands)
            band.enabled = false;
        return curve;
    }
} // namespace weighting

void CustomRmsMeter::prepare (double newSampleRate, const CustomWeightingBands&, int64_t generation)
{
    sampleRate = newSampleRate;
    activeGeneration = generation;
}

void CustomRmsMeter::process (const juce::AudioBuffer<float>&) {}
void CustomRmsMeter::reset() {}

float CustomRmsMeter::rmsDb (double) const { return -120.0f; }
} // namespace trw
