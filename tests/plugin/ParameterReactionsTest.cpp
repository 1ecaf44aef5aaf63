/*
 * Checks how TarrowinProcessor reacts to parameter edits: linked offsets, link groups, undo pushes
 * for offset and target edits, and the return of a locked section's offset once playback stops.
 * Each test builds a Rig, makes edits through setParameter followed by handleUpdateNowIfNeeded,
 * then reads raw section offsets or the undo depth through the test access.
 */
#include "helpers/FakePlayHead.h"
#include "helpers/ProcessorRig.h"
#include "helpers/ProcessorTestAccess.h"

#include <gtest/gtest.h>

using namespace testrig;

namespace
{
// Owns one processor and its test access. The access is built from the processor, so processor
// must stay declared before access, because members are initialised in declaration order.
struct Rig
{
    Rig() : access (processor) {}

    // A host or editor edit followed by the asynchronous update.
    void edit (const juce::String& id, float value)
    {
        setParameter (processor, id, value);
        // Runs the pending update at once, so the next assertion sees the reaction to the edit
        // rather than the state before it.
        processor.handleUpdateNowIfNeeded();
    }

    float offset (int section) const { return processor.getRawOffsetDb (section); }

    TarrowinProcessor processor;
    TarrowinProcessorTestAccess access;
};
} // namespace

TEST (ParameterReactions, LinkedOffsetsMoveByTheSameDifference)
{
    Rig rig;
    rig.edit ("offset_B", 11.0f);
    rig.edit ("offset_C", -4.0f);
    rig.processor.setSectionLocked (5, true);
    rig.processor.setLinkOffsets (true);

    // With offsets linked, A moves from 0 to 2, a difference of +2. B goes from 11 to 13 and is
    // clamped to 12, C goes from -4 to -2, the locked section 5 stays at 0, and section 15 goes
    // from 0 to 2.
    rig.edit ("offset_A", 2.0f);

    EXPECT_FLOAT_EQ (rig.offset (0), 2.0f);
    EXPECT_FLOAT_EQ (rig.offset (1), 12.0f) << "clamped at +12";
    EXPECT_NEAR (rig.offset (2), -2.0f, 1.0e-5f);
    EXPECT_FLOAT_EQ (rig.offset (5), 0.0f) << "locked";
    EXPECT_FLOAT_EQ (rig.offset (15), 2.0f);
}

TEST (ParameterReactions, LinkGroupsSetTheSameValue)
{
    Rig rig;
    // Sections 0 and 3 share group 1 and section 4 is in group 2. An edit of A copies its value to
    // section 3 only, and B, still in group 0, moves nothing else.
    rig.processor.setSectionLinkGroup (0, 1);
    rig.processor.setSectionLinkGroup (3, 1);
    rig.processor.setSectionLinkGroup (4, 2);

    rig.edit ("offset_A", -3.0f);
    EXPECT_FLOAT_EQ (rig.offset (3), -3.0f);
    EXPECT_FLOAT_EQ (rig.offset (4), 0.0f);
    EXPECT_FLOAT_EQ (rig.offset (1), 0.0f);

    rig.edit ("offset_B", 5.0f);
    EXPECT_FLOAT_EQ (rig.offset (0), -3.0f) << "group 0 moves alone";
}

TEST (ParameterReactions, OffsetEditsPushOneUndoPerHalfSecondAndNoneInAGesture)
{
    Rig rig;
    const auto depth = rig.access.undoDepth();

    // Five edits in quick succession fall inside one half-second window, so together they add a
    // single undo step.
    for (int i = 1; i <= 5; ++i)
        rig.edit ("offset_A", (float) i);
    EXPECT_EQ (rig.access.undoDepth(), depth + 1);

    // While a gesture is flagged as active, an edit made more than half a second later still adds
    // no step.
    rig.access.offsetGestureActive() = true;
    juce::Thread::sleep (520);
    rig.edit ("offset_A", -1.0f);
    EXPECT_EQ (rig.access.undoDepth(), depth + 1) << "the gesture pushed its own";
    rig.access.offsetGestureActive() = false;

    // A change of 0.00001 followed by a return to -1 counts as no real change, so neither edit
    // pushes.
    rig.edit ("offset_A", -1.00001f);
    rig.edit ("offset_A", -1.0f);
    EXPECT_EQ (rig.access.undoDepth(), depth + 1) << "no real change";
}

TEST (ParameterReactions, TargetEditsPushUndoOnlyForTheInstOffset)
{
    Rig rig;
    const auto depth = rig.access.undoDepth();

    // A target edit only raises targetDirty. The two instOffset edits that follow share one undo
    // step.
    rig.edit ("targetLufs", -20.0f);
    EXPECT_EQ (rig.access.undoDepth(), depth);
    EXPECT_TRUE (rig.processor.targetDirty.load());

    rig.edit ("instOffset", 1.0f);
    rig.edit ("instOffset", 2.0f);
    EXPECT_EQ (rig.access.undoDepth(), depth + 1);
}

TEST (ParameterReactions, ALockedSectionIsPutBackOnceThePlaybackStops)
{
    Rig rig;
    FakePlayHead playHead;
    rig.processor.setPlayHead (&playHead);
    rig.processor.prepareToPlay (sampleRate, 256);
    rig.edit ("offset_C", 4.0f);
    rig.processor.setSectionLocked (2, true);

    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    const auto play = [&] (bool playing)
    {
        playHead.set (playing, false, 0);
        block.clear();
        rig.processor.processBlock (block, midi);
    };

    // The first block runs with the transport playing, while section 2 is locked at its held +4.
    play (true);
    rig.edit ("offset_C", -6.0f); // automation moves the locked section
    EXPECT_FLOAT_EQ (rig.offset (2), -6.0f) << "left alone while playing";
    EXPECT_FLOAT_EQ (rig.processor.getSectionOffsetDb (2), 4.0f) << "the section keeps playing its held value";

    // A stopped block followed by the update puts the locked section's parameter back to its held
    // value.
    play (false);
    rig.processor.handleUpdateNowIfNeeded();
    EXPECT_FLOAT_EQ (rig.offset (2), 4.0f);

    // At most one revert per section every 250 ms.
    rig.edit ("offset_C", -2.0f);
    EXPECT_FLOAT_EQ (rig.offset (2), -2.0f);
    // After 260 ms the 250 ms limit has passed, so this edit is reverted to +4. The previous edit,
    // made right after a revert, kept its -2.
    juce::Thread::sleep (260);
    rig.edit ("offset_C", -2.5f);
    EXPECT_FLOAT_EQ (rig.offset (2), 4.0f);
}
