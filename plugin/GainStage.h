#pragma once

#include "engines/SectionPlan.h"
#include "plugin/AutomationQueue.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

// The section gain of one block, per section.
struct SectionGainRecord
{
    float matchDb = 0.0f;     // the learned match: INST loudness minus own loudness
    float offsetDb = 0.0f;    // the Offset Gain outside automation
    bool offsetHeld = false;  // locked: automation points do not move the offset
    bool gainOff = false;     // unity gain
};

// The gain stage's memory between blocks.
struct GainStageState
{
    std::array<float, 16> carriedOffset {}; // offset automation value where the previous block ended
    std::array<float, 16> blockOffset {};   // each section's non-automated offset of the previous block
    int32_t lastSection = 0;
    float lastOffsetDb = 0.0f;
    float lastMatchDb = 0.0f;
    float currentGain = 1.0f;
    bool lastGainOff = false;
    bool lastKeepRamp = false;
    float rampFrom = 1.0f;
    int32_t rampLeft = 0;
    bool rampEnding = false;
    bool forceRamp = false;
};

// The per-sample Loudness Keep gain ramp of a block.
struct KeepRamp
{
    bool active = false;
    double startDb = 0.0;
    double stepDb = 0.0;
};

// What the block ended on.
struct GainStageResult
{
    int32_t section = 0;
    float offsetDb = 0.0f;
    float totalDb = 0.0f;
    float gainDb = 0.0f;
};

struct GainStageInput
{
    double sampleRate = 48000.0;
    const trw::SectionPlan* plan = nullptr;
    std::array<OffsetQueue, 16>* offsetQueues = nullptr;
    bool automationBlockOpen = false;
    const std::array<SectionGainRecord, 16>* records = nullptr;
    bool loudnessKeepMode = false;
    KeepRamp keepRamp;
};

// Applies the per-section gain sample by sample: the section plan picks the section, offset
// automation points shape the offset, and every change of section, match or offset restarts a
// 3 ms linear ramp from the gain in force. Totals are clamped to ±160 dB.
GainStageResult runGainStage (juce::AudioBuffer<float>& block, const GainStageInput& input, GainStageState& state);

// Ramp length of the gain stage: 3 ms, at least one sample.
int32_t gainRampSamples (double sampleRate) noexcept;
