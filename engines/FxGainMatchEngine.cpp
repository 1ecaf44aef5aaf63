#include "engines/FxGainMatchEngine.h"

namespace trw
{
void FxGainMatchEngine::prepare (double sampleRate)
{
    rate = sampleRate > 1000.0 ? sampleRate : 48000.0;
}

void FxGainMatchEngine::stop()
{
    running.store (false);
}

void FxGainMatchEngine::processAfter (juce::AudioBuffer<float>&, const FxTransport&, bool) {}

void FxGainMatchEngine::processBefore (const juce::AudioBuffer<float>&) {}
} // namespace trw
