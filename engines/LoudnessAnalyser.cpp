#include "engines/LoudnessAnalyser.h"

namespace trw
{
void LoudnessAnalyser::prepare (double newSampleRate, const CustomWeightingBands&, int64_t)
{
    sampleRate = newSampleRate;
}

void LoudnessAnalyser::reset() {}

KeepMeterReading LoudnessAnalyser::process (const juce::AudioBuffer<float>& block, bool)
{
    KeepMeterReading reading;
    reading.sampleRate = sampleRate;
    reading.numSamples = block.getNumSamples();
    return reading;
}
} // namespace trw
