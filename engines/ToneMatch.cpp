#include "engines/ToneMatch.h"

#include "engines/CustomWeighting.h"

namespace trw
{
namespace tone
{
    void FilterBank::prepare (double newSampleRate, const Settings&) { sampleRate = newSampleRate; }
} // namespace tone

namespace spectrum
{
    void SpectrumAnalyser::prepare (double newSampleRate) { sampleRate = newSampleRate; }
    void SpectrumAnalyser::process (const juce::AudioBuffer<float>&) {}
} // namespace spectrum

void SectionMeasurementEngine::prepare (double newSampleRate, const CustomWeightingBands&, int64_t)
{
    sampleRate = newSampleRate;
}

void SectionMeasurementEngine::process (juce::AudioBuffer<float>&, const SectionEngineBlock&) {}
} // namespace trw
