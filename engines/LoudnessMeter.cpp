#include "engines/LoudnessMeter.h"

#include <cmath>

namespace trw
{
void LoudnessMeter::prepare (double newSampleRate, double windowSeconds)
{
    sampleRate = newSampleRate;
    windowSamples = juce::jmax (1, (int) std::llround (newSampleRate * windowSeconds));
    samplesSinceReset = 0;
}

void LoudnessMeter::process (const juce::AudioBuffer<float>& block)
{
    if (windowSamples > 0 && block.getNumChannels() > 0)
        samplesSinceReset += juce::jmax (0, block.getNumSamples());
}

void LoudnessMeter::reset() { resetIntegration(); }
void LoudnessMeter::resetIntegration() { samplesSinceReset = 0; }
void LoudnessMeter::resetHistogram() {}

void LoudnessMeter::fullReset()
{
    reset();
    resetHistogram();
}

float LoudnessMeter::windowLufs() const { return -120.0f; }
float LoudnessMeter::momentaryLufs() const { return -120.0f; }
float LoudnessMeter::integratedLufs() { return -120.0f; }
float LoudnessMeter::histogramIntegratedLufs() { return -120.0f; }

AnalysisFrame LoudnessMeter::recentEnergy (double) const { return {}; }

std::shared_ptr<std::vector<AnalysisFrame>> LoudnessMeter::recordedSubBlocksSnapshot() const
{
    return std::make_shared<std::vector<AnalysisFrame>>();
}

namespace loudness
{
    float energyToLufs (double energy)
    {
        return energy <= 1.0e-12 ? -120.0f : (float) (10.0 * std::log10 (energy) - 0.691);
    }

    float energyToDb (double energy)
    {
        return energy <= 1.0e-12 ? -120.0f : (float) (10.0 * std::log10 (energy));
    }
} // namespace loudness
} // namespace trw
