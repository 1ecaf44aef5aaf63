/*
 * Covers learn passes between a VOCAL and an INST processed in lockstep through their shared link
 * slots. Toggling learn on records both sides; toggling it off commits the VOCAL's section within
 * a few blocks. The section gain then becomes offset plus partner LUFS minus self LUFS, and it is
 * reached over a 144-sample ramp. Further cases cover cancelling and resetting a pass, one INST
 * measuring for two VOCALs, a section change taking effect after 120 ms, a pass whose custom
 * weighting went stale, and trimming mismatched histories on remeasure.
 */
#include "helpers/LearnLevels.h"
#include "helpers/ProcessorRig.h"
#include "helpers/ProcessorTestAccess.h"

#include <gtest/gtest.h>

using namespace testrig;

namespace
{
// A VOCAL and an INST 10 dB louder, fed in lockstep. The INST takes up a new partner in its
// next block, so both have run one before any pass starts.
struct Pair
{
    // One block up front lets the INST take up its new partner before any test starts a pass.
    Pair() { run (1); }

    Instance inst { roleInst, instAmplitude, 997.0 };
    Instance vocal { roleVocal, vocalAmplitude, 997.0 };

    void run (int blocks) { runBlocks ({ &vocal, &inst }, blocks); }

    // Runs until the VOCAL's section is committed; returns the VOCAL block it happened in.
    std::optional<juce::AudioBuffer<float>> runUntilCommitted (int section, int limit = 8)
    {
        for (int i = 0; i < limit; ++i)
        {
            auto out = vocal.process (blockSize);
            inst.process (blockSize);
            if (vocal.processor->getSection (section).frozen.load())
                return out;
        }
        return std::nullopt;
    }
};
} // namespace

TEST (LearnPass, VocalLearnsTheInstLevelAndPlaysAtItAfterTheRamp)
{
    Pair pair;
    auto& vocal = *pair.vocal.processor;
    setParameter (vocal, "offset_A", 1.5f);
    vocal.handleUpdateNowIfNeeded();

    vocal.toggleLearn();
    pair.run (blocksFor (3.0));
    EXPECT_TRUE (vocal.getLinkSlot()->selfEntries[0].learning.load());
    // The INST side counted about 3 s for section 0 as well, so it measured alongside the VOCAL.
    EXPECT_NEAR (vocal.getLinkSlot()->partnerEntries[0].seconds.load(), 3.0f, 0.02f);

    vocal.toggleLearn();
    const auto committedBlock = pair.runUntilCommitted (0);
    ASSERT_TRUE (committedBlock.has_value());

    const auto& section = vocal.getSection (0);
    // The INST is set 10 dB louder, so the committed partner-minus-self difference is about 10 dB.
    EXPECT_NEAR (section.partnerLufs.load() - section.selfLufs.load(), 10.0f, 0.05f);
    EXPECT_GT (section.selfLufs.load(), -40.0f);
    EXPECT_FALSE (section.selfHistory.empty());

    // The gain stage meets the new gain in the commit block and reaches it 144 samples later.
    const auto expectedDb = 1.5f + section.partnerLufs.load() - section.selfLufs.load();
    // Output over input for one sample of the commit block, i.e. the linear gain applied there.
    const auto gainAt = [&] (int sample)
    { return committedBlock->getSample (0, sample) / pair.vocal.lastInput.getSample (0, sample); };

    // Samples near zero crossings say little about a gain: compare where the input is large.
    const auto large = [&] (int sample) { return std::abs (pair.vocal.lastInput.getSample (0, sample)) > 0.5f * vocalAmplitude; };

    // From sample 144 on, the gain must sit at the final value within 1e-3.
    for (int sample = 144; sample < blockSize; ++sample)
    {
        if (large (sample))
        {
            ASSERT_NEAR (gainAt (sample), decibelsToGain (expectedDb), 1.0e-3f) << sample;
        }
    }

    // Before sample 144 the gain is still below the final value, so the ramp rises towards it.
    for (int sample = 1; sample < 144; ++sample)
    {
        if (large (sample))
        {
            ASSERT_LT (gainAt (sample), decibelsToGain (expectedDb) - 1.0e-3f) << sample;
        }
    }

    EXPECT_NEAR (vocal.outputGainDb.load(), expectedDb, 1.0e-3f);
}

TEST (LearnPass, ACancelledPassCommitsNothing)
{
    Pair pair;
    auto& vocal = *pair.vocal.processor;

    vocal.toggleLearn();
    pair.run (blocksFor (1.0));

    // Resetting the link state mid-pass counts as a cancel: neither side is marked ready and the
    // INST stops learning.
    vocal.resetLinkState();
    pair.run (4);

    auto& slot = *vocal.getLinkSlot();
    EXPECT_FALSE (vocal.getSection (0).frozen.load());
    EXPECT_FALSE (slot.selfEntries[0].ready.load());
    EXPECT_FALSE (slot.partnerEntries[0].ready.load());
    EXPECT_FALSE (slot.partnerEntries[0].learning.load());
}

TEST (LearnPass, ResettingTheLearningSectionLeavesItEmpty)
{
    Pair pair;
    auto& vocal = *pair.vocal.processor;

    vocal.toggleLearn();
    pair.run (blocksFor (1.0));

    // Resetting the section that is learning clears its history as well as leaving it uncommitted.
    vocal.resetSection (0);
    pair.run (4);

    EXPECT_FALSE (vocal.getSection (0).frozen.load());
    EXPECT_TRUE (vocal.getSection (0).selfHistory.empty());
    EXPECT_FALSE (vocal.getLinkSlot()->selfEntries[0].ready.load());
    EXPECT_FALSE (vocal.getLinkSlot()->partnerEntries[0].ready.load());
}

TEST (LearnPass, AnInstMeasuresForEveryLearningVocal)
{
    Instance inst { roleInst, instAmplitude, 997.0 };
    Instance lead { roleVocal, vocalAmplitude, 997.0 };
    Instance backing { roleVocal, vocalAmplitude * 0.5f, 997.0 };
    // A section parameter of 3 makes this VOCAL learn into section index 3, which is checked
    // below.
    setParameter (*backing.processor, "section", 3.0f);
    backing.processor->handleUpdateNowIfNeeded();
    runBlocks ({ &lead, &backing, &inst }, 1);

    lead.processor->toggleLearn();
    backing.processor->toggleLearn();
    runBlocks ({ &lead, &backing, &inst }, blocksFor (1.0));

    // The INST keeps one partner measurement for each VOCAL that is learning, here two.
    EXPECT_EQ (TarrowinProcessorTestAccess (*inst.processor).partnerMeasureCount(), 2u);
    EXPECT_TRUE (lead.processor->getLinkSlot()->partnerEntries[0].learning.load());
    EXPECT_TRUE (backing.processor->getLinkSlot()->partnerEntries[3].learning.load());

    lead.processor->toggleLearn();
    backing.processor->toggleLearn();
    runBlocks ({ &lead, &backing, &inst }, 3);

    EXPECT_TRUE (lead.processor->getSection (0).frozen.load());
    EXPECT_TRUE (backing.processor->getSection (3).frozen.load());

    // One INST level, two vocal levels 6 dB apart.
    const auto leadGain = lead.processor->getSectionGainDb (0);
    const auto backingGain = backing.processor->getSectionGainDb (3);
    // The backing VOCAL is at half amplitude, about 6.02 dB quieter, so it needs 20·log10(2) ≈
    // 6.02 dB more gain towards the same INST level.
    EXPECT_NEAR (backingGain - leadGain, 20.0f * std::log10 (2.0f), 0.05f);
}

TEST (LearnPass, LearningFollowsASectionChangeAfterItHasPlayedFor120Milliseconds)
{
    Pair pair;
    auto& vocal = *pair.vocal.processor;
    vocal.toggleLearn();
    pair.run (blocksFor (0.5));

    setParameter (vocal, "section", 1.0f);
    vocal.handleUpdateNowIfNeeded();

    // 5760 samples at 48 kHz are 12 blocks of 480.
    for (int block = 1; block <= 12; ++block)
    {
        runBlocks ({ &pair.vocal, &pair.inst }, 1, 480);
        EXPECT_EQ (vocal.getLearningSection(), block < 12 ? 0 : 1) << "after " << block * 480 << " samples";
    }

    // The pass of section A ended normally and is committed.
    pair.run (2);
    EXPECT_TRUE (vocal.getSection (0).frozen.load());
    EXPECT_EQ (vocal.getLearningSection(), 1);
}

TEST (LearnPass, APassTheModeCannotUseIsNotCommittedOverAndOver)
{
    Pair pair;
    auto& vocal = *pair.vocal.processor;
    // Both sides use measurement mode 2 for this pass.
    vocal.measMode.store (2);
    pair.inst.processor->measMode.store (2);

    vocal.toggleLearn();
    pair.run (blocksFor (1.0));
    vocal.toggleLearn();

    // Both sides publish; before the VOCAL's next block the curve moves on, so the Custom
    // Weighted RMS frames of the pass are stale.
    pair.run (1);
    // Raising the custom settings generation by one marks the frames recorded during the pass as
    // stale for this mode.
    vocal.adoptMeasurementSettings (vocal.getCustomWeighting(), 3.0f, vocal.getCustomSettingsGeneration() + 1);
    pair.run (1);

    auto& slot = *vocal.getLinkSlot();
    EXPECT_FALSE (vocal.getSection (0).frozen.load());
    EXPECT_FALSE (vocal.getSection (0).selfHistory.empty()) << "the histories are kept for another mode";
    EXPECT_FALSE (slot.selfEntries[0].ready.load());
    EXPECT_FALSE (slot.partnerEntries[0].ready.load());

    // The revision stays the same over later blocks, so the refused pass is not retried on every
    // block.
    const auto revision = vocal.sectionDataRevision[0].load();
    pair.run (3);
    EXPECT_EQ (vocal.sectionDataRevision[0].load(), revision) << "no further commits";
}

TEST (LearnPass, CuttingTheLufsHistoriesCutsTheFramesToo)
{
    TarrowinProcessor processor;
    TarrowinProcessorTestAccess access (processor);
    auto& section = processor.getSection (5);

    // The INST's side ran one 100 ms frame longer than the vocal's.
    const auto frames = [] (size_t count)
    {
        // Each frame spans 4800 samples, one 100 ms frame at 48 kHz.
        return std::make_shared<const std::vector<trw::AnalysisFrame>> (count, trw::AnalysisFrame { 4800 * 0.01, 4800 });
    };

    {
        // The histories are written directly, so the section mutex is held as the processor would
        // hold it.
        const std::lock_guard<std::mutex> lock (access.sectionMutex());
        section.selfHistory.assign (100, 0.01);
        section.partnerHistory.assign (101, 0.1);
        section.selfFrames = frames (103);
        section.partnerFrames = frames (104);
        section.analysisSeconds.store (10.3f);
        section.frozen.store (true);
        // Remeasuring cuts the partner history from 101 to the self history's 100 entries, and the
        // partner frames from 104 to the self frames' 103.
        EXPECT_TRUE (processor.remeasureSection (5));

        EXPECT_EQ (section.partnerHistory.size(), 100u);
        EXPECT_EQ (section.partnerFrames->size(), 103u);
    }

    // After the trim the section yields a valid dynamics result.
    EXPECT_TRUE (processor.computeDynamics (5).valid);
}
