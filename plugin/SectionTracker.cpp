/*
 * Turns a block's section values into a section plan. planSectionSegments cuts the block at its
 * section automation points, runs SectionTracker::update over each stretch, and records each
 * change as a point with a sample offset. The tracker's state carries across blocks: the current
 * section, a candidate, and after a host loop jump the section that played before the jump and the
 * first section entered after it. A change back into either of those waits 0.25 s while playback
 * stays more than 10 s before the jump point. insertPlanPoint keeps the points sorted by offset
 * within the plan's fixed capacity.
 */
#include "plugin/SectionTracker.h"

#include <algorithm>
#include <cmath>

namespace
{
// Walks back past points with a later offset. For example, inserting 100 into offsets 0, 64 and
// 128 lands at index 2 and shifts 128 up. An equal offset just takes the new section. In a full
// plan, overflow is counted and only the last point can be replaced, and only by an offset at or
// after its own; earlier ones are dropped.
void insertPlanPoint (trw::SectionPlan& plan, int32_t offset, int32_t section)
{
    int32_t n = plan.count;
    while (n > 0 && plan.points[(size_t) n - 1].offset > offset)
        --n;

    if (n > 0 && plan.points[(size_t) n - 1].offset == offset)
    {
        plan.points[(size_t) n - 1].section = section;
        return;
    }

    if (plan.count >= trw::SectionPlan::maxPoints)
    {
        ++plan.overflow;
        auto& last = plan.points[(size_t) plan.count - 1];
        if (offset >= last.offset)
            last = { offset, section };
        return;
    }

    for (int32_t i = plan.count; i > n; --i)
        plan.points[(size_t) i] = plan.points[(size_t) i - 1];

    plan.points[(size_t) n] = { offset, section };
    ++plan.count;
}
} // namespace

int32_t SectionTracker::update (const SectionSegment& segment)
{
    const auto want = std::clamp (segment.section, 0, 15);
    // The stretch length is at least 1, and a sample rate of 0 falls back to 48 kHz, so the hold
    // arithmetic below always advances.
    const auto k = std::max (segment.numSamples, 1);
    const auto rate = segment.sampleRate > 0.0 ? segment.sampleRate : 48000.0;

    // -1 means no change happened in this stretch; a change sets 0 or a later sample offset.
    changeOffset = -1;

    // On the first call every field is reset, and the wanted section is adopted without reporting
    // a change.
    if (! initialised)
    {
        *this = {};
        current = want;
        initialised = true;
    }

    const bool timed = segment.isPlaying && segment.isLooping && segment.time >= 0;

    bool jumpedNow = false;
    // Jumps are detected only on a block's first stretch, because lastTime holds the previous
    // block's start. A normal advance therefore moves forward, while going back by more than a
    // block is a wrap. For example, with 512-sample blocks, a move from 480000 back to 0 counts as
    // a jump.
    if (segment.first && timed && lastTime > segment.time
        && lastTime - segment.time > (int64_t) std::max (k, segment.blockSamples))
    {
        jumpTime = lastTime;
        jumpFromSection = current;
        returnSection = -1;
        jumpCandidate = -1;
        jumpCandidateSamples = 0;
        jumpedNow = true;
    }

    // The window lasts while playback is more than 10 s before the point it jumped back from.
    const bool inWindow = timed && jumpTime >= 0 && (double) segment.time + 10.0 * rate < (double) jumpTime;
    bool toJumpSection = false;
    bool toReturnSection = false;

    // At 48 kHz, with jumpTime at 960000 (20 s), the window lasts while time is below 480000. Once
    // outside it, all jump state is forgotten and changes are ordinary again.
    if (! inWindow)
    {
        jumpFromSection = -1;
        jumpTime = -1;
        returnSection = -1;
        jumpCandidate = -1;
        jumpCandidateSamples = 0;
    }
    else
    {
        // A return counts only when the tracker is elsewhere and wants the first section entered
        // after the jump.
        toJumpSection = want == jumpFromSection;
        toReturnSection = returnSection >= 0 && current != returnSection && want == returnSection;
    }

    const auto clearCandidates = [this]
    {
        candidate = -1;
        candidateSamples = 0;
        jumpCandidate = -1;
        jumpCandidateSamples = 0;
    };

    const auto changeNow = [this, want, &clearCandidates]
    {
        current = want;
        changeOffset = 0;
        clearCandidates();
    };

    // A pick that is not yet held freezes the current section, and clearing the candidates keeps
    // anything from accumulating meanwhile.
    if (segment.requestWaiting)
    {
        clearCandidates();
    }
    else if (segment.requestHeld)
    {
        changeNow();
        if (want == jumpFromSection)
            jumpFromSection = -1;
    }
    else if (want == current)
    {
        clearCandidates();
    }
    else if (toJumpSection || toReturnSection)
    {
        if (want != jumpCandidate)
        {
            jumpCandidate = want;
            jumpCandidateSamples = 0;
        }

        const auto countedBefore = jumpCandidateSamples;
        jumpCandidateSamples += k;
        candidate = -1;
        candidateSamples = 0;

        // The hold is 0.25 s, which is 12000 samples at 48 kHz. The offset is the sample at which
        // the count reaches the hold. For example, countedBefore 11776 and hold 12000 give offset
        // 223, since 11776 + 224 = 12000.
        const auto hold = std::max (1, (int) std::trunc (0.25 * rate));
        if (jumpCandidateSamples >= hold)
        {
            changeNow();
            changeOffset = std::max (hold - countedBefore - 1, 0);
            if (toJumpSection)
                jumpFromSection = -1;
        }
    }
    else if (jumpedNow || (inWindow && jumpFromSection >= 0))
    {
        changeNow();
        if (returnSection < 0 && want != jumpFromSection)
            returnSection = want;
    }
    else
    {
        if (want != candidate)
        {
            candidate = want;
            candidateSamples = 0;
        }

        candidateSamples += k;
        // needed never exceeds k, so an ordinary change completes within its first stretch. At 48
        // kHz, needed is min(k, 144).
        const auto needed = std::max (1, std::min (k, std::max (1, (int) std::trunc (0.003 * rate))));

        if (candidateSamples >= needed)
        {
            current = want;
            changeOffset = 0;
            candidate = -1;
            candidateSamples = 0;

            if (inWindow && returnSection < 0 && want != jumpFromSection)
                returnSection = want;
        }

        jumpCandidate = -1;
        jumpCandidateSamples = 0;
    }

    // lastTime becomes -1 for an untimed block, so no jump is detected across a stop or a
    // non-looping block.
    if (segment.first)
        lastTime = timed ? segment.time : -1;

    return current;
}

int32_t planSectionSegments (SectionQueue& queue, bool automationBlockOpen, const SectionSegment& segment,
                             int32_t previousSection, SectionTracker& tracker, trw::SectionPlan& plan)
{
    // The plan starts empty from the section that was current before the block.
    plan.initialSection = tracker.current;
    plan.count = 0;
    plan.overflow = 0;

    const auto n = segment.numSamples;
    if (n <= 0)
        return tracker.current;

    queue.normalise (n);

    // Without points the whole block is one stretch at segment.section. With points, the previous
    // block's section holds until the first point.
    const bool usePoints = automationBlockOpen && queue.count > 0 && ! segment.requestHeld && ! segment.requestWaiting;
    auto running = usePoints ? previousSection : segment.section;

    int32_t pointIndex = 0;
    for (int32_t start = 0; start < n;)
    {
        int32_t end = n;

        if (usePoints)
        {
            // Points at or before start are applied, and the next point ends the stretch. For
            // example, points at 0 (section 2) and 256 (section 3) in 512 samples give [0,256) at
            // 2 and [256,512) at 3.
            while (pointIndex < queue.count && queue.points[(size_t) pointIndex].offset <= start)
                running = queue.points[(size_t) pointIndex++].value;

            if (pointIndex < queue.count)
                end = queue.points[(size_t) pointIndex].offset;
        }

        // Each stretch keeps the block's transport flags. Its time is shifted by its start, and
        // blockSamples stays the whole block, so the jump threshold uses the block size.
        auto stretch = segment;
        stretch.section = running;
        stretch.numSamples = end - start;
        stretch.time = segment.time >= 0 ? segment.time + start : -1;
        stretch.first = start == 0;
        stretch.blockSamples = n;

        const auto before = tracker.current;
        const auto after = tracker.update (stretch);

        // A point is written only when the tracker changed and the section differs from the last
        // planned one. A changeOffset of -1 counts as 0.
        if (after != before)
        {
            const auto lastSection = plan.count > 0 ? plan.points[(size_t) plan.count - 1].section : plan.initialSection;
            if (lastSection != after)
                insertPlanPoint (plan, start + std::max (tracker.changeOffset, 0), after);
        }

        start = end;
    }

    return tracker.current;
}
