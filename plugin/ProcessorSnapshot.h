#pragma once

#include "engines/CustomWeighting.h"
#include "engines/FxGainMatchEngine.h"
#include "engines/LearnHistory.h"
#include "engines/ToneMatch.h"
#include "plugin/SectionState.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <cstdint>
#include <vector>

// Everything undo, redo and the A/B slots restore. The histories inside the section records
// are shared, not deep-copied: they never change once published.
struct ProcessorSnapshot
{
    trw::FxGainMatchSettings fxGainMatch;
    int32_t keepMode = 0;
    int32_t keepSpeed = 1;
    bool keepHold = false;
    float keepGainDb = 0.0f;
    float keepTargetLufs = -18.0f;
    bool keepTargetReady = false;
    bool keepBypass = false;
    std::array<SectionState, 16> sections;
    bool linkOffsets = false;
    int32_t section = 0;
    int32_t measurementMode = 0;
    float rmsTimeSec = 3.0f;
    trw::CustomWeightingBands customBands = trw::weighting::standardKBands();
    trw::ToneMatchSettings toneMatch;
    uint64_t settingsGeneration = 1;
    std::array<float, 16> offsets {};
    float targetLufs = -18.0f;
    float instOffset = 0.0f;
    float instMatchGain = 0.0f;
    bool instFrozen = false;
    float instMeasuredLufs = -120.0f;
    float instTrimStart = 0.0f;
    float instTrimEnd = 1.0f;
    std::vector<ExcludedRange> instExcludedRanges;
    float instAnalysisSeconds = 0.0f;
    std::vector<double> instHistory;
    // The INST learn pass that cleared the INST history, as SectionState::learnPass.
    uint32_t instLearnPass = 0;
};
