#pragma once

#include "engines/SectionPlan.h"
#include "plugin/AutomationQueue.h"

#include <cstdint>

// One stretch of a block as the section tracker sees it.
struct SectionSegment
{
    int32_t section = 0;
    int32_t numSamples = 0;
    double sampleRate = 48000.0;
    int64_t time = -1; // transport position of the stretch's first sample, -1 without one
    bool isPlaying = false;
    bool isLooping = false;
    bool requestHeld = false;    // the user's pick is taken now
    bool requestWaiting = false; // the user's pick is matched but not yet held long enough
    bool first = false;          // the stretch starts the block
    int32_t blockSamples = 0;
};

// Decides which section plays. An ordinary change is taken at once; after the host loops back,
// a change back to the section that played at the loop end (or to the first section entered
// after the jump) waits 0.25 s, so a loop boundary that straddles a section change does not
// flick between sections.
struct SectionTracker
{
    bool initialised = false;
    int32_t current = 0;
    int32_t changeOffset = -1;
    int32_t candidate = -1;
    int32_t candidateSamples = 0;
    int64_t lastTime = -1;
    int32_t jumpFromSection = -1;
    int64_t jumpTime = -1;
    int32_t returnSection = -1;
    int32_t jumpCandidate = -1;
    int32_t jumpCandidateSamples = 0;

    // Returns the section after the stretch; changeOffset tells where in it a change took effect.
    int32_t update (const SectionSegment& segment);
};

// Cuts a block at its section automation points, runs the tracker over each stretch and writes
// the block's plan. `segment` describes the whole block; points are used only while the
// automation block is open and no user pick is being taken. Returns the section at the end.
int32_t planSectionSegments (SectionQueue& queue, bool automationBlockOpen, const SectionSegment& segment,
                             int32_t previousSection, SectionTracker& tracker, trw::SectionPlan& plan);
