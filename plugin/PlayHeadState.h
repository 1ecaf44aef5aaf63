/*
 * Reads the host play head once per block into plain fields, leaving the defaults (no info,
 * stopped, position 0) whenever the play head, its position or its sample time is missing.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>

// What the host's play head says at the start of a block.
struct PlayHeadState
{
    bool hasInfo = false;
    bool isPlaying = false;
    bool isLooping = false;
    bool hasPosition = false;
    int64_t samplePosition = 0;
};

inline PlayHeadState readPlayHead (juce::AudioPlayHead* playHead)
{
    PlayHeadState state;

    // A null play head, or a host that reports no position, leaves hasInfo false, so callers
    // decide for themselves what no information means.
    if (playHead != nullptr)
        if (const auto position = playHead->getPosition())
        {
            state.hasInfo = true;
            state.isPlaying = position->getIsPlaying();
            state.isLooping = position->getIsLooping();
            if (const auto samples = position->getTimeInSamples())
            {
                state.hasPosition = true;
                state.samplePosition = *samples;
            }
        }

    return state;
}
