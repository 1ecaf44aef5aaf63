/*
 * Drives an INST-role instance through a fake play head whose time advances block by block, so
 * learning passes behave as they would under a running host transport. Learning is toggled on and
 * off, and a pass is committed into instFrozen and instMeasuredLufs. updateInstMatchGain then
 * derives the match gain as target minus measured, clamped. The output carries that gain plus the
 * offset only while the target panel is open. Further cases cover transport linking, commits
 * driven by the editor poll without audio, loop wraps, gain smoothing, and the rules for exclusion
 * edits.
 */
#include "helpers/FakePlayHead.h"
#include "helpers/ProcessorRig.h"
#include "helpers/ProcessorTestAccess.h"

#include <gtest/gtest.h>

using namespace testrig;

namespace
{
constexpr int blockSize = 480;

// Member order matters: inst is declared before access, so access can be built from the processor
// inst already made. The play head is attached in the body and set playing at time zero before any
// block runs.
struct InstRig
{
    InstRig() : inst (roleInst, 0.1f), access (*inst.processor)
    {
        inst.processor->setPlayHead (&playHead);
        playHead.set (true, true, 0);
    }

    TarrowinProcessor& processor() { return *inst.processor; }

    // Before each block the play head is set playing at the current time, then time moves on by
    // one block, so the transport runs continuously without jumps.
    void play (int blocks)
    {
        for (int i = 0; i < blocks; ++i)
        {
            playHead.set (true, true, time);
            inst.process (blockSize);
            time += blockSize;
        }
    }

    // Toggles learning on, plays, toggles it off and plays one more block; the tests expect the
    // pass to be committed within that extra block.
    void learnFor (int blocks)
    {
        processor().toggleInstLearn();
        play (blocks);
        processor().toggleInstLearn();
        play (1);
    }

    Instance inst;
    TarrowinProcessorTestAccess access;
    FakePlayHead playHead;
    int64_t time = 0;
};
} // namespace

// 300 blocks of 480 samples are 144000 samples, the 3 s the analysis is expected to report at 48
// kHz.
TEST (InstTarget, ALearnedMixIsGainedToTheTargetWhileThePanelIsOpen)
{
    InstRig rig;
    auto& inst = rig.processor();
    setParameter (inst, "targetLufs", -20.0f);
    setParameter (inst, "instOffset", 1.0f);
    inst.handleUpdateNowIfNeeded();

    rig.learnFor (300);
    ASSERT_TRUE (inst.instFrozen.load());
    const auto measured = inst.instMeasuredLufs.load();
    EXPECT_GT (measured, -30.0f);
    // The stored match gain is target minus measured only; the +1 dB offset is added later at the
    // gain stage (see expected below).
    EXPECT_NEAR (inst.instMatchGain.load(), -20.0f - measured, 1.0e-4f);
    EXPECT_NEAR (inst.instAnalysisSeconds.load(), 3.0f, 0.01f);

    const auto chart = inst.getInstHistoryChartData();
    EXPECT_TRUE (chart.hasData);
    EXPECT_TRUE (chart.editable);
    // A lone INST has no partner, so the chart carries no partner curve.
    EXPECT_TRUE (chart.partnerLufs.empty());

    inst.instTargetUiOpen.store (true);
    rig.play (2);
    const auto expected = decibelsToGain (-20.0f - measured + 1.0f);
    // Divides the last sample written to the link slot's ring (index wrapped by ringMask) by the
    // last input sample, giving the linear gain applied while the panel is open.
    EXPECT_NEAR (rig.inst.processor->getLinkSlot()->ring[(size_t) ((rig.inst.position - 1) & LinkSlot::ringMask)]
                     / rig.inst.lastInput.getSample (0, blockSize - 1),
                 expected, 1.0e-3f);
}

// -10 minus -40 asks for +30 dB, which is clamped to 24. A measurement of -120 is then treated as
// none, so a new target leaves the gain at 24.
TEST (InstTarget, MatchGainIsClampedAndNeedsAMeasurement)
{
    InstRig rig;
    auto& inst = rig.processor();

    setParameter (inst, "targetLufs", -10.0f);
    inst.instMeasuredLufs.store (-40.0f);
    inst.updateInstMatchGain();
    EXPECT_FLOAT_EQ (inst.instMatchGain.load(), 24.0f) << "not +30";

    inst.instMeasuredLufs.store (-120.0f);
    setParameter (inst, "targetLufs", -30.0f);
    inst.updateInstMatchGain();
    EXPECT_FLOAT_EQ (inst.instMatchGain.load(), 24.0f) << "no measurement: unchanged";
}

TEST (InstTarget, LinkedToAStoppedTransportTheButtonArmsAndDisarms)
{
    InstRig rig;
    auto& inst = rig.processor();
    rig.learnFor (100);
    ASSERT_TRUE (inst.instFrozen.load());

    // With measurement tied to a stopped transport, the first toggle only arms; the second disarms
    // and leaves the committed history in place.
    inst.linkMeasurementToTransport.store (true);
    rig.playHead.set (false, false, 0);
    rig.inst.process (blockSize);

    inst.toggleInstLearn();
    EXPECT_TRUE (inst.instArmed.load());
    EXPECT_FALSE (inst.instLearning.load());

    inst.toggleInstLearn();
    EXPECT_FALSE (inst.instArmed.load());
    EXPECT_TRUE (inst.instFrozen.load()) << "the history is untouched";
    EXPECT_TRUE (inst.getInstHistoryChartData().hasData);
}

TEST (InstTarget, AStoppedPassIsCommittedByTheEditorTimerWithoutAudio)
{
    InstRig rig;
    auto& inst = rig.processor();
    inst.toggleInstLearn();
    rig.play (100);
    inst.toggleInstLearn();

    // The host stopped calling the audio callback; the editor polls every 50 ms.
    for (int tick = 1; tick <= 3; ++tick)
    {
        inst.pollInstHistory();
        EXPECT_FALSE (inst.instFrozen.load()) << "tick " << tick;
    }

    inst.pollInstHistory();
    EXPECT_TRUE (inst.instFrozen.load());
    EXPECT_GT (inst.instMeasuredLufs.load(), -40.0f);
}

TEST (InstTarget, AStopNeverCommitsTheBlocksOfAnEarlierPass)
{
    InstRig rig;
    auto& inst = rig.processor();
    rig.learnFor (100);
    ASSERT_TRUE (inst.instFrozen.load());

    // The next pass starts right before the host loops back: it never records.
    rig.time = 48000 * 20;
    rig.play (1);
    inst.toggleInstLearn();
    rig.time = 0;
    rig.play (1);
    EXPECT_FALSE (inst.instLearning.load()) << "the loop wrap ends the pass";

    for (int tick = 0; tick < 8; ++tick)
        inst.pollInstHistory();

    EXPECT_FALSE (inst.instFrozen.load());
    EXPECT_FALSE (inst.getInstHistoryChartData().hasData);
}

TEST (InstTarget, SmallTargetMovesAreSmoothedAndLargerOnesRamped)
{
    struct Case
    {
        float stepDb;
        bool ramped;
    };

    // 0.00005 dB is below the ramp threshold and is smoothed; 0.001 dB is ramped and arrives
    // within one block.
    for (const auto& c : { Case { 0.00005f, false }, Case { 0.001f, true } })
    {
        SCOPED_TRACE (c.stepDb);
        InstRig rig;
        auto& inst = rig.processor();
        rig.play (1);

        inst.instTargetUiOpen.store (true);
        inst.instMatchGain.store (c.stepDb);
        // -120 marks no measurement, so the stored match gain is used as set.
        inst.instMeasuredLufs.store (-120.0f);
        rig.play (1);

        // One-pole coefficient for one block with a 30 ms time constant: exp(-(480/48000)/0.03) =
        // exp(-1/3) ≈ 0.7165, so a smoothed step covers about 28% of its size in the first block.
        const auto a = std::exp (-((double) blockSize / sampleRate) / 0.03);
        const auto expectedDb = c.ramped ? c.stepDb : (float) (c.stepDb * (1.0 - a));
        EXPECT_NEAR (rig.access.instGainCurrent(), expectedDb, 1.0e-9f);
    }
}

// Edits are refused before any commit and while learning. An accepted edit adds exactly one undo
// step, while a repeat or an edit that excludes the whole range is refused and adds none.
TEST (InstTarget, ExclusionEditsWaitForACommittedPass)
{
    InstRig rig;
    auto& inst = rig.processor();
    EXPECT_FALSE (inst.setInstTrimAndExclusions (0.0f, 1.0f, { { 0.2f, 0.3f } })) << "nothing committed yet";

    inst.toggleInstLearn();
    rig.play (50);
    EXPECT_FALSE (inst.setInstTrimAndExclusions (0.0f, 1.0f, { { 0.2f, 0.3f } })) << "while learning";
    inst.toggleInstLearn();
    rig.play (1);

    const auto depth = rig.access.undoDepth();
    EXPECT_TRUE (inst.setInstTrimAndExclusions (0.1f, 0.9f, { { 0.2f, 0.3f } }));
    EXPECT_EQ (rig.access.undoDepth(), depth + 1);
    EXPECT_FALSE (inst.setInstTrimAndExclusions (0.1f, 0.9f, { { 0.2f, 0.3f } })) << "the same edit again";
    EXPECT_FALSE (inst.setInstTrimAndExclusions (0.1f, 0.9f, { { 0.0f, 1.0f } })) << "nothing would be kept";
    EXPECT_EQ (rig.access.undoDepth(), depth + 1);
}
