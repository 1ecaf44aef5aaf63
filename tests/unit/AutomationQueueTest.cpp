/*
 * Tests SectionQueue, a fixed-capacity list of (offset, value) points kept in offset order, and
 * the processor's automation sink that fills such queues from normalised host values. The sink
 * runs in a fixed order: beginAutomationBlock opens a block with empty queues, addSectionPoint and
 * addOffsetPoint convert and insert points, and processBlock closes the block and empties the
 * queues again. Section values become indices 0 to 15 by scaling by 15 and rounding. Offset values
 * become decibels between -12 and +12, one queue per section. TarrowinProcessorTestAccess exposes
 * the private queues and counters the checks read.
 */
#include "helpers/ProcessorTestAccess.h"
#include "plugin/AutomationQueue.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace
{
using Points = std::vector<std::pair<int32_t, int32_t>>;

// Copies the first count points as pairs so a whole queue can be compared in one EXPECT_EQ.
Points pointsOf (const SectionQueue& queue)
{
    Points points;
    for (int i = 0; i < queue.count; ++i)
        points.emplace_back (queue.points[(size_t) i].offset, queue.points[(size_t) i].value);
    return points;
}
} // namespace

TEST (AutomationQueue, InsertKeepsOffsetOrderAndReplacesSameOffset)
{
    SectionQueue queue;
    queue.insert (64, 5);
    queue.insert (10, 0);
    // Same offset as the previous insert: the value 0 is replaced by 15, and overflow stays 0.
    queue.insert (10, 15);
    // A negative offset is clamped to 0, which is why it appears first as {0, 2}.
    queue.insert (-7, 2);
    queue.insert (30, 3);

    EXPECT_EQ (pointsOf (queue), (Points { { 0, 2 }, { 10, 15 }, { 30, 3 }, { 64, 5 } }));
    EXPECT_EQ (queue.overflow, 0);
}

TEST (AutomationQueue, FullQueueDropsEarlierPointsAndReplacesTheLastWithLaterOnes)
{
    SectionQueue queue;
    // Fills every slot with offsets 0, 2, 4, … and values that cycle through the 16 sections.
    for (int i = 0; i < SectionQueue::capacity; ++i)
        queue.insert (i * 2, i % 16);

    const auto lastOffset = (SectionQueue::capacity - 1) * 2;

    // Offset 3 would fall between slots 1 and 2. In a full queue it is dropped and counted, so
    // points[3] still holds 3 × 2 = 6.
    queue.insert (3, 9);
    EXPECT_EQ (queue.count, SectionQueue::capacity);
    EXPECT_EQ (queue.overflow, 1);
    EXPECT_EQ (queue.points[3].offset, 6) << "an earlier point must not shift the queue";
    EXPECT_EQ (queue.points[(size_t) queue.count - 1].offset, lastOffset);

    // An offset past the last point does not grow the full queue. It overwrites the last slot and
    // still counts as overflow.
    queue.insert (lastOffset + 5, 7);
    EXPECT_EQ (queue.overflow, 2);
    EXPECT_EQ (queue.points[(size_t) queue.count - 1].offset, lastOffset + 5);
    EXPECT_EQ (queue.points[(size_t) queue.count - 1].value, 7);

    queue.clear();
    EXPECT_EQ (queue.count, 0);
    EXPECT_EQ (queue.overflow, 0);
}

TEST (AutomationQueue, NormaliseClampsIntoTheBlockAndKeepsTheLastOfEqualOffsets)
{
    SectionQueue queue;
    queue.insert (0, 2);
    queue.insert (60, 3);
    queue.insert (70, 4);
    queue.insert (500, 5);

    // With a 64-sample block, offsets 70 and 500 both clamp to 63. Only the later of the two,
    // value 5, survives, while 60 is untouched.
    queue.normalise (64);

    EXPECT_EQ (pointsOf (queue), (Points { { 0, 2 }, { 60, 3 }, { 63, 5 } }));
}

TEST (AutomationSink, SectionPointsMapNormalisedValuesToSections)
{
    TarrowinProcessor processor;
    TarrowinProcessorTestAccess access (processor);

    struct Case
    {
        float value;
        int32_t section;
    };

    // 7.5 rounds to the even neighbour; 0.0333 × 15 = 0.4995 rounds down.
    const Case cases[] = { { 0.5f, 8 }, { 0.4666f, 7 }, { 0.0333f, 0 }, { 1.0f, 15 }, { 1.5f, 15 }, { -0.2f, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        // Reopening the block before each case empties the queue, so it holds only that case's
        // point.
        processor.beginAutomationBlock();
        processor.addSectionPoint (3, c.value);
        ASSERT_EQ (access.sectionQueue().count, 1);
        EXPECT_EQ (access.sectionQueue().points[0].value, c.section);
    }
}

TEST (AutomationSink, OffsetPointsMapNormalisedValuesToDecibels)
{
    TarrowinProcessor processor;
    TarrowinProcessorTestAccess access (processor);

    processor.beginAutomationBlock();
    // The values map linearly: 0.5 gives 0 dB, 0 gives -12 dB and 1.5 clamps to +12 dB. The NaN
    // point is dropped, leaving a count of 3.
    processor.addOffsetPoint (2, 10, 0.5f);
    processor.addOffsetPoint (2, 20, 1.5f);
    processor.addOffsetPoint (2, 30, 0.0f);
    processor.addOffsetPoint (2, 40, std::numeric_limits<float>::quiet_NaN());
    // Sections 16 and -1 lie outside 0 to 15 and are ignored, which the loop below checks on every
    // other queue.
    processor.addOffsetPoint (16, 5, 1.0f);
    processor.addOffsetPoint (-1, 5, 1.0f);

    const auto& queue = access.offsetQueues()[2];
    ASSERT_EQ (queue.count, 3);
    EXPECT_FLOAT_EQ (queue.points[0].value, 0.0f);
    EXPECT_FLOAT_EQ (queue.points[1].value, 12.0f);
    EXPECT_FLOAT_EQ (queue.points[2].value, -12.0f);

    for (size_t i = 0; i < 16; ++i)
    {
        if (i != 2)
        {
            EXPECT_EQ (access.offsetQueues()[i].count, 0) << "section " << i;
        }
    }
}

TEST (AutomationSink, BlockOpensEmptyAndCountsSectionChanges)
{
    TarrowinProcessor processor;
    TarrowinProcessorTestAccess access (processor);

    processor.beginAutomationBlock();
    processor.addSectionPoint (0, 0.0f);
    // The infinite value is dropped, so only the first section point remains in the queue.
    processor.addSectionPoint (8, std::numeric_limits<float>::infinity());
    processor.addOffsetPoint (0, 0, 1.0f);
    EXPECT_TRUE (access.automationBlockOpen());
    EXPECT_EQ (access.sectionQueue().count, 1);
    EXPECT_EQ (access.sectionChangesInBlock(), 1) << "no picked section: every point is a change";

    // Opening a new block resets the section and offset queues and the change counter together.
    processor.beginAutomationBlock();
    EXPECT_EQ (access.sectionQueue().count, 0);
    EXPECT_EQ (access.offsetQueues()[0].count, 0);
    EXPECT_EQ (access.sectionChangesInBlock(), 0);

    // processBlock closes the block and empties the queues again.
    processor.addSectionPoint (0, 1.0f);
    juce::AudioBuffer<float> buffer (2, 16);
    buffer.clear();
    juce::MidiBuffer midi;
    // A silent 2-channel, 16-sample buffer is enough to make processBlock close the open block.
    processor.processBlock (buffer, midi);
    EXPECT_FALSE (access.automationBlockOpen());
    EXPECT_EQ (access.sectionQueue().count, 0);
}

TEST (AutomationSink, HostAutomationStateIsStoredAndCounted)
{
    TarrowinProcessor processor;
    TarrowinProcessorTestAccess access (processor);
    EXPECT_EQ (processor.automationStateCount.load(), 0);

    // Each call is counted, and only the last state is kept.
    processor.setHostAutomationState (1);
    processor.setHostAutomationState (3);

    EXPECT_EQ (access.hostAutomationState(), 3);
    EXPECT_EQ (processor.automationStateCount.load(), 2);
    // The cast helper passes null through and otherwise returns the processor as its
    // trw::SectionAutomationSink base.
    EXPECT_EQ (TarrowinProcessor::asSectionAutomationSink (nullptr), nullptr);
    EXPECT_EQ (TarrowinProcessor::asSectionAutomationSink (&processor), static_cast<trw::SectionAutomationSink*> (&processor));
}
