/*
 * Reports a transport position only once set() has been called; until then getPosition returns an
 * empty Optional, as a host that gives no position would.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// A host transport the test moves by hand.
class FakePlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        return info;
    }

    void set (bool playing, bool looping, int64_t samples)
    {
        hasPosition = true;
        info.setIsPlaying (playing);
        info.setIsLooping (looping);
        info.setTimeInSamples (samples);
    }

    bool hasPosition = false;
    PositionInfo info;
};
