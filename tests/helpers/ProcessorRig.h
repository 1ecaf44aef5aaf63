#pragma once

#include "helpers/Signals.h"
#include "plugin/LinkRegistry.h"
#include "plugin/TarrowinProcessor.h"

#include <cmath>
#include <memory>
#include <vector>

namespace testrig
{
constexpr double sampleRate = 48000.0;

inline void setParameter (TarrowinProcessor& processor, const juce::String& id, float plainValue)
{
    auto* parameter = processor.getValueTreeState().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// Sets the role as the host would and lets the asynchronous update re-pair, as the message
// thread would right after.
inline void setRole (TarrowinProcessor& processor, int role)
{
    setParameter (processor, "role", (float) role);
    processor.handleUpdateNowIfNeeded();
}

// One instance with its own test signal: a stereo sine at a peak amplitude.
struct Instance
{
    Instance (int role, float peakAmplitude, double sineHz = 997.0)
        : processor (std::make_unique<TarrowinProcessor>()), amplitude (peakAmplitude), frequencyHz (sineHz)
    {
        setRole (*processor, role);
        processor->prepareToPlay (sampleRate, 512);
    }

    juce::AudioBuffer<float> process (int numSamples)
    {
        auto block = testsignals::sine (2, numSamples, sampleRate, frequencyHz, amplitude, position);
        // The same sine on both channels, so the level is the sine's.
        block.copyFrom (1, 0, block, 0, 0, numSamples);
        position += numSamples;

        lastInput.makeCopyOf (block);
        juce::MidiBuffer midi;
        processor->processBlock (block, midi);
        return block;
    }

    std::unique_ptr<TarrowinProcessor> processor;
    float amplitude;
    double frequencyHz;
    int64_t position = 0;
    juce::AudioBuffer<float> lastInput;
};

// Feeds every instance the same number of samples per block, in order, as one host block.
inline void runBlocks (std::vector<Instance*> instances, int numBlocks, int blockSize = 512)
{
    for (int b = 0; b < numBlocks; ++b)
        for (auto* instance : instances)
            instance->process (blockSize);
}

inline float decibelsToGain (float db)
{
    return std::pow (10.0f, db / 20.0f);
}
} // namespace testrig
