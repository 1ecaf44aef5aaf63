/*
 * Checks the section controls of a processor in the vocal role. The tests cover learn toggling on
 * locked sections and with transport linking, arming a pass until playback starts, one learning
 * section at a time, reset-all, the clamping setters and when they push undo steps, repair of the
 * target name and the tolerance, and how meter resets spread between linked instances. Vocal sets
 * the role in its constructor, so every test built on it starts as a vocal instance. The last two
 * tests build bare processors and set any role they need themselves.
 */
#include "helpers/FakePlayHead.h"
#include "helpers/ProcessorRig.h"
#include "helpers/ProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <limits>

using namespace testrig;

namespace
{
struct Vocal
{
    // access is built from processor, which is declared first, so the processor exists before the
    // access refers to it.
    Vocal() : access (processor) { setRole (processor, roleVocal); }

    TarrowinProcessor processor;
    TarrowinProcessorTestAccess access;
};
} // namespace

TEST (SectionControl, LearnOnALockedSectionOnlyTogglesThePendingFlag)
{
    Vocal vocal;
    vocal.processor.setSectionLocked (0, true);
    const auto depth = vocal.access.undoDepth();

    // Section 0 is current and locked, so learn only flips learnPending. The section's learning
    // flag and the undo depth stay as they were.
    vocal.processor.toggleLearn();
    EXPECT_TRUE (vocal.processor.learnPending.load());
    EXPECT_FALSE (vocal.processor.getLinkSlot()->selfEntries[0].learning.load());

    vocal.processor.toggleLearn();
    EXPECT_FALSE (vocal.processor.learnPending.load());
    EXPECT_EQ (vocal.access.undoDepth(), depth);
}

TEST (SectionControl, LinkedToTheTransportAStoppedHostArmsInsteadOfLearning)
{
    struct Case
    {
        bool hostSentTransport;
        bool arms;
    };

    // If the host has sent transport information, a learn request with the transport link on waits
    // for play. If none has been seen, the pass starts at once. In both cases a second toggle
    // cancels it and sets the waiting section back to -1.
    for (const auto& c : { Case { true, true }, Case { false, false } })
    {
        SCOPED_TRACE (c.hostSentTransport);
        Vocal vocal;
        auto& processor = vocal.processor;
        processor.linkMeasurementToTransport.store (true);
        processor.transportSeen.store (c.hostSentTransport);

        processor.toggleLearn();
        EXPECT_EQ (processor.waitingForPlay.load(), c.arms);
        EXPECT_EQ (processor.getLinkSlot()->selfEntries[0].learning.load(), ! c.arms);

        processor.toggleLearn();
        EXPECT_FALSE (processor.waitingForPlay.load());
        EXPECT_EQ (processor.waitingSection.load(), -1);
        EXPECT_FALSE (processor.isLearning());
    }
}

TEST (SectionControl, AnArmedPassStartsWhenTheTransportStarts)
{
    Vocal vocal;
    auto& processor = vocal.processor;
    FakePlayHead playHead;
    processor.setPlayHead (&playHead);
    processor.linkMeasurementToTransport.store (true);
    processor.prepareToPlay (sampleRate, 256);

    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    const auto processStopped = [&] (bool playing)
    {
        playHead.set (playing, false, 0);
        block.clear();
        processor.processBlock (block, midi);
    };

    // A stopped block lets the processor see the host's transport. By the previous test, a seen
    // transport makes learn arm instead of starting a pass.
    processStopped (false);
    setParameter (processor, "section", 2.0f);
    processor.toggleLearn();
    EXPECT_EQ (processor.waitingSection.load(), 2);

    // The first playing block starts the armed pass. The update then makes section 2 the learning
    // section and clears the waiting flag.
    processStopped (true);
    processor.handleUpdateNowIfNeeded();

    EXPECT_EQ (processor.getLearningSection(), 2);
    EXPECT_FALSE (processor.waitingForPlay.load());
}

TEST (SectionControl, StartingAPassStopsThePassOfAnotherSection)
{
    Vocal vocal;
    auto& slot = *vocal.processor.getLinkSlot();
    const auto starts = slot.learnStartCounter.load();

    // Every start is counted, so the counter rises by two even though starting section 7 stops the
    // pass of section 3.
    vocal.processor.startLearningSection (3);
    vocal.processor.startLearningSection (7);

    EXPECT_FALSE (slot.selfEntries[3].learning.load());
    EXPECT_TRUE (slot.selfEntries[7].learning.load());
    EXPECT_EQ (slot.learningSection.load(), 7);
    EXPECT_EQ (slot.learnStartCounter.load(), starts + 2);
}

TEST (SectionControl, ResetAllPushesNothingWithoutContentAndSparesLockedSections)
{
    Vocal vocal;
    auto& processor = vocal.processor;
    const auto depth = vocal.access.undoDepth();

    // A new instance has nothing to reset, so reset-all adds no undo step.
    processor.resetAllSections();
    EXPECT_EQ (vocal.access.undoDepth(), depth);

    // Section 1 is learned, section 2 is learned but locked, and section 3 (offset_D) gets +4.
    // Reset-all then clears only the unlocked sections with content, all in one undo step, and a
    // cleared section reads -120 LUFS.
    processor.getSection (1).frozen.store (true);
    processor.getSection (1).selfLufs.store (-20.0f);
    processor.getSection (2).frozen.store (true);
    processor.setSectionLocked (2, true);
    setParameter (processor, "offset_D", 4.0f);
    processor.handleUpdateNowIfNeeded();
    EXPECT_TRUE (processor.sectionHasContent (3));
    EXPECT_FALSE (processor.sectionHasContent (2)) << "locked sections offer no reset";

    const auto before = vocal.access.undoDepth();
    processor.resetAllSections();

    EXPECT_EQ (vocal.access.undoDepth(), before + 1);
    EXPECT_FALSE (processor.getSection (1).frozen.load());
    EXPECT_FLOAT_EQ (processor.getSection (1).selfLufs.load(), -120.0f);
    EXPECT_FLOAT_EQ (processor.getRawOffsetDb (3), 0.0f);
    EXPECT_TRUE (processor.getSection (2).frozen.load());
}

TEST (SectionControl, SettersClampAndPushOnlyOnAChange)
{
    Vocal vocal;
    auto& processor = vocal.processor;

    // Link groups are clamped to 0..3, so 5 becomes 3 and -1 becomes 0.
    processor.setSectionLinkGroup (4, 5);
    EXPECT_EQ (processor.getSection (4).linkGroup.load(), 3);
    processor.setSectionLinkGroup (4, -1);
    EXPECT_EQ (processor.getSection (4).linkGroup.load(), 0);

    const auto depth = vocal.access.undoDepth();
    // Each of these setters is given the value already stored, so none of them pushes.
    processor.setSectionLinkGroup (4, 0);
    processor.setSectionBypass (4, false);
    processor.setLinkOffsets (false);
    processor.setBypassForAllSections (false);
    EXPECT_EQ (vocal.access.undoDepth(), depth) << "nothing changed";

    // Three pushes follow: the lock, bypass-all and group-all. Both all-section setters leave the
    // locked section 0 as it was.
    processor.setSectionLocked (0, true);
    processor.setBypassForAllSections (true);
    EXPECT_FALSE (processor.getSection (0).bypass.load()) << "locked sections keep their bypass";
    EXPECT_TRUE (processor.getSection (15).bypass.load());
    processor.setLinkGroupForAllSections (2);
    EXPECT_EQ (processor.getSection (0).linkGroup.load(), 0);
    EXPECT_EQ (processor.getSection (1).linkGroup.load(), 2);
    EXPECT_EQ (vocal.access.undoDepth(), depth + 3);

    // Indices 16 and -1 lie outside the sixteen sections, so they change nothing and push nothing.
    processor.setSectionLocked (16, true);
    processor.setSectionBypass (-1, true);
    EXPECT_EQ (vocal.access.undoDepth(), depth + 3) << "sections outside A..P are ignored";
}

TEST (SectionControl, TargetNameAndToleranceAreRepaired)
{
    TarrowinProcessor processor;

    // The spaces around the name are trimmed and the rest is cut to 24 characters.
    processor.setOffsetTargetName ("   " + juce::String::repeatedString ("x", 30) + "  ");
    EXPECT_EQ (processor.getOffsetTargetName(), juce::String::repeatedString ("x", 24));

    struct Case
    {
        float given, stored;
    };

    // The tolerance is rounded to one decimal, so 2.449 becomes 2.4 and 2.45 becomes 2.5.
    // Negative, NaN and infinite values fall back to 3.0, while 0 is kept.
    for (const auto& c : { Case { 2.449f, 2.4f }, Case { 2.45f, 2.5f }, Case { -1.0f, 3.0f },
                           Case { std::numeric_limits<float>::quiet_NaN(), 3.0f },
                           Case { std::numeric_limits<float>::infinity(), 3.0f }, Case { 0.0f, 0.0f } })
    {
        SCOPED_TRACE (c.given);
        processor.setDynamicsTolerance (c.given);
        EXPECT_FLOAT_EQ (processor.dynamicsTolerance.load(), c.stored);
    }
}

TEST (SectionControl, MeterResetsReachPartnersAndPeers)
{
    TarrowinProcessor inst, first, second;
    setRole (inst, roleInst);
    setRole (first, roleVocal);
    setRole (second, roleVocal);

    const auto count = [] (TarrowinProcessor& p) { return p.getLinkSlot()->meterResetCounter.load(); };
    const auto before = std::array<int32_t, 3> { count (inst), count (first), count (second) };

    // A linked reset from the first vocal raises its own counter, the instrument's and the other
    // vocal's by one each. The two peer requests together then raise the other vocal's counter by
    // one more. resetOwnMeters clears the peak to -120 and counts once more on the caller's slot.
    first.requestLinkedMeterReset();
    EXPECT_EQ (count (first), before[0 + 1] + 1);
    EXPECT_EQ (count (inst), before[0] + 1);
    EXPECT_EQ (count (second), before[2] + 1);

    first.requestPeerMeterReset (0);
    first.requestPeerMeterReset (5);
    EXPECT_EQ (count (second), before[2] + 2);

    first.vocalPeakDb[0].store (-3.0f);
    first.resetOwnMeters();
    EXPECT_FLOAT_EQ (first.vocalPeakDb[0].load(), -120.0f);
    EXPECT_EQ (count (first), before[1] + 2);
}
