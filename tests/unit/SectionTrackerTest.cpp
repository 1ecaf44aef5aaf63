/*
 * Tests SectionTracker and planSectionSegments directly with hand-built segments, then drive a
 * whole TarrowinProcessor block by block through a fake play head. The processor tests check how
 * section picks, host automation, loop wraps and transport start and stop change its shared atomic
 * state. stretch builds one block's SectionSegment, samplesUntilChange feeds such blocks until the
 * tracker switches, and pointsOf turns a plan into comparable pairs. TrackedProcessor advances its
 * sample time only while playing, so a test sets time and play state before each play call.
 */
#include "helpers/FakePlayHead.h"
#include "helpers/ProcessorTestAccess.h"
#include "plugin/SectionTracker.h"

#include <gtest/gtest.h>

namespace
{
constexpr double rate = 48000.0;
// 480 samples at 48 kHz is 10 ms per block.
constexpr int blockSize = 480;

// Builds a segment that is a whole block of its own: first is set and blockSamples equals
// numSamples. Tests that pass time -1 also pass playing false.
SectionSegment stretch (int section, int numSamples, int64_t time, bool playing = true, bool looping = true)
{
    SectionSegment segment;
    segment.section = section;
    segment.numSamples = numSamples;
    segment.sampleRate = rate;
    segment.time = time;
    segment.isPlaying = playing;
    segment.isLooping = looping;
    segment.first = true;
    segment.blockSamples = numSamples;
    return segment;
}

// Plays `section` from `time` in blocks until the tracker's section is `section`; returns the
// samples it took, or -1 when it never changed within `limit` samples.
int samplesUntilChange (SectionTracker& tracker, int section, int64_t& time, int limit)
{
    // Stops after limit samples; time is advanced through the reference, so the caller carries on
    // from where the tracker was left.
    for (int played = 0; played < limit; played += blockSize)
    {
        const auto after = tracker.update (stretch (section, blockSize, time));
        time += blockSize;
        // played counts the samples of earlier blocks, and changeOffset adds the tracker's offset
        // inside the block where it switched.
        if (after == section)
            return played + tracker.changeOffset;
    }
    return -1;
}

struct PlanPoint
{
    int32_t offset, section;
    // Needed so EXPECT_EQ can compare whole vectors of points.
    bool operator== (const PlanPoint& other) const { return offset == other.offset && section == other.section; }
};

std::vector<PlanPoint> pointsOf (const trw::SectionPlan& plan)
{
    std::vector<PlanPoint> points;
    // Only the first count entries of points are read; anything past them is ignored.
    for (int i = 0; i < plan.count; ++i)
        points.push_back ({ plan.points[(size_t) i].offset, plan.points[(size_t) i].section });
    return points;
}
} // namespace

TEST (SectionTracker, OrdinaryChangesAreTakenAtOnce)
{
    SectionTracker tracker;
    EXPECT_EQ (tracker.update (stretch (4, blockSize, -1, false)), 4) << "the first stretch initialises";

    // Not playing, so nothing is held: the change lands at offset 0 of this block.
    EXPECT_EQ (tracker.update (stretch (6, blockSize, -1, false)), 6);
    EXPECT_EQ (tracker.changeOffset, 0);

    EXPECT_EQ (tracker.update (stretch (99, blockSize, -1, false)), 15) << "sections clamp to P";
}

TEST (SectionTracker, ReturningToTheLoopEndSectionAfterAWrapWaitsAQuarterSecond)
{
    // The loop runs from 0 s to 60 s; section B plays at its end, A at its start.
    SectionTracker tracker;
    // This block ends exactly at 60 s, the loop end, with B playing.
    int64_t time = 60 * 48000 - blockSize;
    tracker.update (stretch (1, blockSize, time));

    time = 0;
    EXPECT_EQ (tracker.update (stretch (0, blockSize, time)), 0) << "right after the wrap the new section is taken at once";
    // The tracker remembers B as the section it jumped from; that is what holds a return to B.
    EXPECT_EQ (tracker.jumpFromSection, 1);
    time += blockSize;

    // Back to B within the window: held for 0.25 s = 12000 samples.
    EXPECT_EQ (samplesUntilChange (tracker, 1, time, 24000), 12000 - 1);

    // The window ends once playback is within 10 s of the point it jumped from.
    SectionTracker late;
    int64_t lateTime = 60 * 48000 - blockSize;
    late.update (stretch (1, blockSize, lateTime));
    // Jumping from 60 s to 51 s lands 9 s before the jump point, inside the 10 s limit, so no
    // window is kept and jumpTime stays -1.
    late.update (stretch (0, blockSize, 51 * 48000));
    EXPECT_EQ (late.jumpTime, -1);
    EXPECT_EQ (late.update (stretch (1, blockSize, 51 * 48000 + blockSize)), 1) << "outside the window: at once";
}

TEST (SectionTracker, BackwardJumpWithoutLoopingOpensNoWindow)
{
    SectionTracker tracker;
    // The same backward jump as above, but looping is false, so it is not a wrap: no section is
    // remembered and returning to 1 is immediate.
    tracker.update (stretch (1, blockSize, 60 * 48000, true, false));
    tracker.update (stretch (0, blockSize, 0, true, false));
    EXPECT_EQ (tracker.jumpFromSection, -1);
    EXPECT_EQ (tracker.update (stretch (1, blockSize, blockSize, true, false)), 1);
}

TEST (SectionPlanning, AutomationPointsCutTheBlock)
{
    SectionTracker tracker;
    tracker.update (stretch (0, blockSize, -1, false));
    trw::SectionPlan plan;

    SectionQueue queue;
    // Two points share offset 0 and the plan keeps only the later one, 3, followed by 5 at offset
    // 64. The return value is the section in force at the block end.
    queue.insert (0, 2);
    queue.insert (0, 3);
    queue.insert (64, 5);

    const auto end = planSectionSegments (queue, true, stretch (0, 256, -1, false), 0, tracker, plan);

    EXPECT_EQ (end, 5);
    // initialSection is the tracker's section before the block, not the segment's.
    EXPECT_EQ (plan.initialSection, 0);
    EXPECT_EQ (pointsOf (plan), (std::vector<PlanPoint> { { 0, 3 }, { 64, 5 } }));
}

TEST (SectionPlanning, PointsAreIgnoredWhileTheAutomationBlockIsClosedOrAPickIsTaken)
{
    for (const bool open : { false, true })
    {
        SCOPED_TRACE (open);
        SectionTracker tracker;
        tracker.update (stretch (0, blockSize, -1, false));
        trw::SectionPlan plan;

        SectionQueue queue;
        queue.insert (10, 7);

        auto segment = stretch (2, 256, -1, false);
        segment.requestHeld = open; // with the block open, a pick being taken overrides the points

        // Either way the plan is a single point at 0 for the segment's own section 2, and the
        // queued 7 at offset 10 is dropped.
        EXPECT_EQ (planSectionSegments (queue, open, segment, 0, tracker, plan), 2);
        EXPECT_EQ (pointsOf (plan), (std::vector<PlanPoint> { { 0, 2 } }));
    }
}

TEST (SectionPlanning, EmptyBlockKeepsTheTrackerSection)
{
    SectionTracker tracker;
    tracker.update (stretch (9, blockSize, -1, false));
    trw::SectionPlan plan;
    SectionQueue queue;
    queue.insert (0, 3);

    // A zero-sample block plans nothing and returns 9, the section passed in, ignoring the queued
    // 3 and the segment's 3.
    EXPECT_EQ (planSectionSegments (queue, true, stretch (3, 0, -1, false), 9, tracker, plan), 9);
    EXPECT_EQ (plan.count, 0);
}

//==============================================================================
namespace
{
struct TrackedProcessor
{
    // The play head is set before prepareToPlay, so the processor sees the fake transport from its
    // first block.
    TrackedProcessor() : access (processor)
    {
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (rate, blockSize);
    }

    // Each block gets a fresh silent stereo buffer and empty MIDI. The play head reports time at
    // the block start, and time only moves while playing, so stopped blocks repeat one position.
    void play (int blocks, bool playing = true, bool looping = false)
    {
        for (int i = 0; i < blocks; ++i)
        {
            playHead.set (playing, looping, time);
            juce::AudioBuffer<float> buffer (2, blockSize);
            buffer.clear();
            juce::MidiBuffer midi;
            processor.processBlock (buffer, midi);
            if (playing)
                time += blockSize;
        }
    }

    // What the editor does for a section pick: request fields first, parameter second.
    void pick (int section)
    {
        processor.expectedSection.store (section);
        processor.requestedSection.store (section);
        // The counter bump marks a new request; the parameter is set last.
        processor.requestCounter.fetch_add (1);
        access.setParameter ("section", (float) section);
    }

    TarrowinProcessor processor;
    TarrowinProcessorTestAccess access;
    FakePlayHead playHead;
    int64_t time = 0;
};
} // namespace

TEST (SectionTracking, PickWhilePlayingIsTakenAfterItsHoldTime)
{
    TrackedProcessor rig;
    // Two playing blocks first, so the pick arrives while the transport is already running.
    rig.play (2);

    rig.pick (5);
    int honouredAfter = -1;
    // samples counts what has played since the pick, one block per step, giving up after 12000.
    for (int samples = blockSize; samples <= 12000 && honouredAfter < 0; samples += blockSize)
    {
        rig.play (1);
        if (rig.access.requestHonoured())
            honouredAfter = samples;
    }

    // 0.12 s at 48 kHz is 5760 samples: the pick waits until it has been held that long.
    EXPECT_EQ (honouredAfter, 5760);
    // Once taken, the request is cleared to -1 and trackedSection holds the pick.
    EXPECT_EQ (rig.processor.requestedSection.load(), -1);
    EXPECT_EQ (rig.processor.trackedSection.load(), 5);
}

TEST (SectionTracking, PickWhileStoppedIsTakenAtOnce)
{
    TrackedProcessor rig;
    rig.play (1, false);
    rig.pick (3);
    // Stopped, the pick is honoured on the very next block.
    rig.play (1, false);

    EXPECT_TRUE (rig.access.requestHonoured());
    EXPECT_EQ (rig.processor.requestedSection.load(), -1);
}

TEST (SectionTracking, PickThatDoesNotMatchWithinHalfASecondGoesInert)
{
    struct Case
    {
        int blocksBeforeMatch;
        bool honoured;
    };

    // 0.5 s at 48 kHz is 24000 samples, 50 blocks of 480.
    for (const auto& c : { Case { 49, true }, Case { 50, false } })
    {
        // 49 blocks is 23520 samples, still under the 24000 sample limit; 50 blocks reaches it, so
        // the late parameter match no longer counts.
        SCOPED_TRACE (c.blocksBeforeMatch);
        TrackedProcessor rig;
        rig.play (1);

        // A request with no parameter move; the parameter only follows after the chosen number of
        // blocks.
        rig.processor.requestedSection.store (9);
        rig.processor.requestCounter.fetch_add (1);
        rig.play (c.blocksBeforeMatch);

        rig.access.setParameter ("section", 9.0f);
        bool honoured = false;
        // Twenty blocks, 9600 samples, leaves room for the 5760 sample hold seen above.
        for (int i = 0; i < 20 && ! honoured; ++i)
        {
            rig.play (1);
            honoured = rig.access.requestHonoured();
        }

        EXPECT_EQ (honoured, c.honoured);
        // An inert request is left stored as 9 rather than cleared.
        EXPECT_EQ (rig.processor.requestedSection.load(), c.honoured ? -1 : 9);
    }
}

TEST (SectionTracking, HostReadingAutomationDropsPicks)
{
    TrackedProcessor rig;
    rig.processor.setHostAutomationState (1); // read, not write
    rig.play (1);
    // Reading automation while playing marks section automation active.
    EXPECT_TRUE (rig.processor.sectionAutomationActive.load());

    rig.pick (4);
    rig.play (1);
    // The pick is dropped at once and never honoured.
    EXPECT_EQ (rig.processor.requestedSection.load(), -1);
    EXPECT_FALSE (rig.access.requestHonoured());

    rig.play (1, false);
    EXPECT_FALSE (rig.processor.sectionAutomationActive.load()) << "only while playing";
}

TEST (SectionTracking, LoopWrapEndsLearningAndDisarms)
{
    TrackedProcessor rig;
    // Playing with looping at 10 s; the next block at 0 s is a loop wrap.
    rig.time = 10 * 48000;
    rig.play (1, true, true);

    auto& slot = *rig.processor.getLinkSlot();
    // Learning, waiting and instrument learning are all set so the wrap can be seen clearing each
    // of them.
    slot.selfEntries[2].learning.store (true);
    rig.processor.waitingForPlay.store (true);
    rig.processor.waitingSection.store (2);
    rig.processor.instLearning.store (true);
    const auto stops = slot.learnStopCounter.load();
    const auto instStops = rig.processor.instLearnStopCounter.load();

    rig.time = 0;
    rig.play (1, true, true);

    EXPECT_TRUE (rig.access.loopWrapped());
    EXPECT_FALSE (slot.selfEntries[2].learning.load());
    // Each stop counter goes up by exactly one for the wrap.
    EXPECT_EQ (slot.learnStopCounter.load(), stops + 1);
    EXPECT_EQ (rig.processor.instLearnStopCounter.load(), instStops + 1);
    EXPECT_FALSE (rig.processor.waitingForPlay.load());
    EXPECT_EQ (rig.processor.waitingSection.load(), -1);
    EXPECT_FALSE (rig.processor.instLearning.load());

    // loopWrapped reports only the block in which the wrap happened.
    rig.play (1, true, true);
    EXPECT_FALSE (rig.access.loopWrapped());
}

TEST (SectionTracking, BackwardJumpWithoutLoopingKeepsLearning)
{
    TrackedProcessor rig;
    rig.time = 10 * 48000;
    // Looping is false, so the jump back to 0 below is not a wrap.
    rig.play (1);
    rig.processor.getLinkSlot()->selfEntries[0].learning.store (true);

    rig.time = 0;
    rig.play (1);

    EXPECT_FALSE (rig.access.loopWrapped());
    EXPECT_TRUE (rig.processor.getLinkSlot()->selfEntries[0].learning.load());
}

TEST (SectionTracking, TransportLinkedPassesFollowStartAndStop)
{
    TrackedProcessor rig;
    rig.processor.linkMeasurementToTransport.store (true);
    // A stopped block first, so the next playing block is a transport start.
    rig.play (1, false);

    rig.processor.waitingForPlay.store (true);
    rig.processor.instArmed.store (true);
    rig.play (1);
    // Start turns the waiting and armed flags into pending start flags.
    EXPECT_TRUE (rig.processor.vocalStartPending.load());
    EXPECT_TRUE (rig.processor.instStartPending.load());
    EXPECT_FALSE (rig.processor.waitingForPlay.load());
    EXPECT_FALSE (rig.processor.instArmed.load());

    auto& slot = *rig.processor.getLinkSlot();
    slot.selfEntries[1].learning.store (true);
    rig.processor.instLearning.store (true);
    const auto stops = slot.learnStopCounter.load();

    // Stopping ends both kinds of learning and bumps the stop counter.
    rig.play (1, false);
    EXPECT_EQ (slot.learnStopCounter.load(), stops + 1);
    EXPECT_FALSE (rig.processor.instLearning.load());
}

TEST (SectionTracking, WithoutAPlayHeadTheTransportCountsAsStopped)
{
    TrackedProcessor rig;
    // With no play head the transport counts as stopped and never seen, and the parameter goes
    // straight to trackedSection.
    rig.processor.setPlayHead (nullptr);
    rig.access.setParameter ("section", 6.0f);
    rig.play (1);

    EXPECT_FALSE (rig.processor.transportPlaying.load());
    EXPECT_FALSE (rig.processor.transportSeen.load());
    EXPECT_EQ (rig.processor.trackedSection.load(), 6);
}

TEST (SectionTracking, PostedPickIsRefusedWhenItChangesNothingOrAutomationPlays)
{
    struct Case
    {
        const char* name;
        int shown;
        int posted;
        bool automation;
    };

    // Posting 6 while 6 is shown changes nothing; -3 clamps to 0 and 40 clamps to 15, each already
    // shown; the last case has section automation playing.
    for (const auto& c : { Case { "already shown", 6, 6, false }, Case { "clamped to the one shown", 0, -3, false },
                           Case { "clamped to the last one shown", 15, 40, false },
                           Case { "section automation plays", 0, 4, true } })
    {
        SCOPED_TRACE (c.name);
        TrackedProcessor rig;
        rig.access.setParameter ("section", (float) c.shown);
        if (c.automation)
            rig.processor.setHostAutomationState (1); // read, not write
        rig.play (2);
        ASSERT_EQ (rig.processor.sectionAutomationActive.load(), c.automation);

        // A refused post leaves every request field untouched and the counter at zero.
        EXPECT_FALSE (rig.processor.postSectionRequest (c.posted));
        EXPECT_EQ (rig.processor.expectedSection.load(), -1);
        EXPECT_EQ (rig.processor.requestedSection.load(), -1);
        EXPECT_EQ (rig.processor.requestCounter.load(), 0);
    }
}

TEST (SectionTracking, PostedPickIsTakenOnceTheParameterFollows)
{
    for (const bool playing : { false, true })
    {
        SCOPED_TRACE (playing);
        TrackedProcessor rig;
        rig.play (2, playing);

        // 99 clamps to 15, the same as the tracker's clamp.
        ASSERT_TRUE (rig.processor.postSectionRequest (99));
        EXPECT_EQ (rig.processor.expectedSection.load(), 15);
        EXPECT_EQ (rig.processor.requestedSection.load(), 15);
        EXPECT_EQ (rig.processor.requestCounter.load(), 1);
        EXPECT_EQ (rig.processor.getCurrentSection(), 0) << "the parameter is the caller's to set";

        rig.access.setParameter ("section", 15.0f);

        // The host hands the move back as an automation point; it is the pick's echo, not
        // automation that would drop the pick.
        rig.processor.beginAutomationBlock();
        rig.processor.addSectionPoint (0, 1.0f);
        // The echoed point is not counted as a section change in this block.
        EXPECT_EQ (rig.access.sectionChangesInBlock(), 0);

        bool honoured = false;
        for (int i = 0; i < 20 && ! honoured; ++i)
        {
            rig.play (1, playing);
            honoured = rig.access.requestHonoured();
        }

        EXPECT_TRUE (honoured);
        EXPECT_EQ (rig.processor.requestedSection.load(), -1);
        EXPECT_EQ (rig.processor.trackedSection.load(), 15);
    }
}
