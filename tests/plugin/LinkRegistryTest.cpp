/*
 * Covers the process-wide LinkRegistry singleton, which pairs instances by the role given through
 * setRole. One INST links with VOCALs numbered from 1 in registration order. A second INST stays
 * in conflict until the first is destroyed. Removing a VOCAL renumbers the rest and cancels
 * learning on the affected instance, while relinks that leave the pairing unchanged keep its
 * revision. Measurement settings follow a leader and a mismatch cancels learning on both sides.
 * Cross-instance queries, transport-link broadcasts and instance names are checked against the
 * linked instances.
 */
#include "helpers/ProcessorRig.h"
#include "helpers/ProcessorTestAccess.h"

#include <gtest/gtest.h>

using namespace testrig;

namespace
{
// Collects the partner slot for each role, skipping roles for which findPartnerSlot finds none.
LinkSlotList partnersOf (TarrowinProcessor& processor)
{
    LinkSlotList slots;
    for (const int role : { roleInst, roleVocal })
        if (auto slot = processor.findPartnerSlot (role))
            slots.push_back (slot);
    return slots;
}

// Every instance publishes its role in its first block; partners are found by it.
void publishRoles (std::initializer_list<TarrowinProcessor*> processors)
{
    for (auto* processor : processors)
    {
        processor->prepareToPlay (sampleRate, 64);
        juce::AudioBuffer<float> block (2, 64);
        block.clear();
        juce::MidiBuffer midi;
        processor->processBlock (block, midi);
    }
}
} // namespace

TEST (LinkRegistry, OneInstAndNumberedVocalsSeeEachOther)
{
    TarrowinProcessor inst, first, second;
    setRole (inst, roleInst);
    setRole (first, roleVocal);
    setRole (second, roleVocal);
    publishRoles ({ &inst, &first, &second });

    EXPECT_EQ (inst.partnerCount.load(), 2);
    EXPECT_TRUE (inst.hasPartner.load());
    EXPECT_EQ (first.getLinkSlot()->vocalIndex.load(), 1);
    EXPECT_EQ (second.getLinkSlot()->vocalIndex.load(), 2);
    // VOCALs are numbered from 1; the INST keeps index 0.
    EXPECT_EQ (inst.getLinkSlot()->vocalIndex.load(), 0);

    EXPECT_EQ (first.findPartnerSlot (roleInst), inst.getLinkSlot());
    EXPECT_EQ (inst.findPartnerSlot (roleVocal), first.getLinkSlot()) << "the first VOCAL in registration order";
    // Peer lists hold the other VOCALs only, never the instance itself.
    EXPECT_EQ (first.getVocalPeerSlots(), (LinkSlotList { second.getLinkSlot() }));
    EXPECT_EQ (second.getVocalPeerSlots(), (LinkSlotList { first.getLinkSlot() }));
    EXPECT_EQ (inst.getVocalPeerCount(), 0);
    EXPECT_TRUE (inst.isLinked());
}

TEST (LinkRegistry, ASecondInstIsInConflictUntilTheFirstLeaves)
{
    // Held in a unique_ptr so it can be destroyed partway through the test.
    auto first = std::make_unique<TarrowinProcessor>();
    TarrowinProcessor second, vocal;
    setRole (*first, roleInst);
    setRole (vocal, roleVocal);
    setRole (second, roleInst);

    EXPECT_FALSE (first->roleConflict.load());
    EXPECT_TRUE (second.roleConflict.load());
    EXPECT_FALSE (second.isLinked());
    EXPECT_EQ (second.partnerCount.load(), 0);
    EXPECT_TRUE (partnersOf (second).empty());
    // The first INST counts the one VOCAL as its partner; the conflicted one counts none.
    EXPECT_EQ (first->partnerCount.load(), 1);

    // Destroying the first INST unregisters it, which lifts the conflict and links the second INST
    // to the VOCAL.
    first.reset();

    EXPECT_FALSE (second.roleConflict.load());
    EXPECT_EQ (second.partnerCount.load(), 1);
    publishRoles ({ &second, &vocal });
    EXPECT_EQ (vocal.findPartnerSlot (roleInst), second.getLinkSlot());
}

TEST (LinkRegistry, RemovingAVocalRenumbersAndCancelsLearning)
{
    TarrowinProcessor inst, first;
    // Held in a unique_ptr so the middle VOCAL can be removed while the others remain.
    auto second = std::make_unique<TarrowinProcessor>();
    TarrowinProcessor third;
    setRole (inst, roleInst);
    setRole (first, roleVocal);
    setRole (*second, roleVocal);
    setRole (third, roleVocal);
    EXPECT_EQ (third.getLinkSlot()->vocalIndex.load(), 3);

    first.startLearningSection (2);
    const auto stops = first.getLinkSlot()->learnStopCounter.load();

    // Removing VOCAL 2 renumbers VOCAL 3 to 2 and stops the learning pass on the first VOCAL.
    second.reset();

    EXPECT_EQ (third.getLinkSlot()->vocalIndex.load(), 2);
    EXPECT_FALSE (first.isLearning());
    EXPECT_EQ (first.getLinkSlot()->learnStopCounter.load(), stops + 1);
    // Stop and cancel counters start equal, so both rising by one means the stop is counted as a
    // cancel.
    EXPECT_EQ (first.getLinkSlot()->learnCancelCounter.load(), stops + 1) << "the stop reads as a cancel";
}

TEST (LinkRegistry, UnchangedPairingsKeepTheirRevisionAndCancelNothing)
{
    TarrowinProcessor inst, vocal;
    setRole (inst, roleInst);
    setRole (vocal, roleVocal);

    vocal.startLearningSection (0);
    const auto revision = vocal.getPartnerRevision();

    {
        // An instance with no role is created and destroyed without changing any pairing.
        TarrowinProcessor bystander; // role none comes and goes
    }
    // Neither an explicit relink nor a rename changes the pairing, so the revision holds and
    // learning goes on.
    LinkRegistry::instance().relinkAll();
    vocal.setInstanceName ("Lead");

    EXPECT_EQ (vocal.getPartnerRevision(), revision);
    EXPECT_TRUE (vocal.isLearning());
}

TEST (LinkRegistry, WithoutAnInstTheFirstVocalLeadsTheSettings)
{
    TarrowinProcessor first, second;
    setRole (first, roleVocal);
    // With no INST the first VOCAL leads; the second takes its mode and RMS time when it
    // registers.
    first.measMode.store (1);
    first.rmsTimeSec.store (5.0f);

    setRole (second, roleVocal);

    EXPECT_EQ (first.getLinkSlot()->vocalIndex.load(), 1);
    EXPECT_EQ (second.getLinkSlot()->vocalIndex.load(), 2);
    EXPECT_EQ (first.partnerCount.load(), 0);
    EXPECT_EQ (second.measMode.load(), 1);
    EXPECT_FLOAT_EQ (second.rmsTimeSec.load(), 5.0f);
}

TEST (LinkRegistry, SettingsThatDifferCancelLearningOnEveryLinkedInstance)
{
    struct Case
    {
        float followerRmsTime;
        bool cancels;
    };

    // RMS times within 1 ms count as equal; the follower still takes the leader's value.
    for (const auto& c : { Case { 3.0005f, false }, Case { 4.0f, true } })
    {
        SCOPED_TRACE (c.followerRmsTime);
        TarrowinProcessor inst, vocal;
        setRole (vocal, roleVocal);
        vocal.rmsTimeSec.store (c.followerRmsTime);
        vocal.startLearningSection (1);

        // Adding the INST changes the pairing, which stops learning in both cases, and the VOCAL
        // takes 3.0 from the INST.
        setRole (inst, roleInst); // a new INST changes the pairing anyway ...
        EXPECT_FALSE (vocal.isLearning());
        EXPECT_FLOAT_EQ (vocal.rmsTimeSec.load(), 3.0f);

        // The follower value is set again and both sides restart learning, so the relink of the
        // same pairing is the only thing that can cancel.
        vocal.rmsTimeSec.store (c.followerRmsTime);
        vocal.startLearningSection (1);
        inst.startLearningSection (4);
        LinkRegistry::instance().relinkAll(); // ... so only a relink of the same pairing tells

        EXPECT_EQ (vocal.isLearning(), ! c.cancels);
        EXPECT_EQ (inst.isLearning(), ! c.cancels) << "the leader is cancelled too";
        EXPECT_FLOAT_EQ (vocal.rmsTimeSec.load(), 3.0f);
    }
}

TEST (LinkRegistry, CrossInstanceQueriesSeeOnlyLinkedInstances)
{
    TarrowinProcessor inst, vocal, conflicted;
    setRole (inst, roleInst);
    setRole (vocal, roleVocal);
    setRole (conflicted, roleInst);
    auto& registry = LinkRegistry::instance();

    conflicted.startLearningSection (0);
    // Learning on a conflicted INST does not count for the registry.
    EXPECT_FALSE (registry.isAnyInstanceLearning()) << "an INST in conflict is not linked";

    // A pending learn on a linked instance counts as learning.
    vocal.learnPending.store (true);
    EXPECT_TRUE (registry.isAnyInstanceLearning());

    // Aborting clears the linked VOCAL's pending learn but leaves the conflicted INST learning.
    registry.abortLearningOnAll();
    EXPECT_FALSE (vocal.learnPending.load());
    EXPECT_TRUE (conflicted.isLearning());
}

TEST (LinkRegistry, TransportLinkReachesEveryInstanceAndSwitchingOffDisarms)
{
    TarrowinProcessor source, vocal, none;
    setRole (vocal, roleVocal);
    auto& registry = LinkRegistry::instance();

    // The broadcast sets the flag on every other instance, even one with no role, and leaves the
    // source to set its own.
    registry.broadcastLinkToTransport (source, true);
    EXPECT_TRUE (vocal.linkMeasurementToTransport.load());
    EXPECT_TRUE (none.linkMeasurementToTransport.load()) << "whatever its role";
    EXPECT_FALSE (source.linkMeasurementToTransport.load()) << "the source sets its own flag";

    vocal.waitingForPlay.store (true);
    vocal.waitingSection.store (3);
    // Switching the link off also disarms waiting instances: waitingForPlay is cleared and
    // waitingSection goes back to -1.
    registry.broadcastLinkToTransport (source, false);
    EXPECT_FALSE (vocal.linkMeasurementToTransport.load());
    EXPECT_FALSE (vocal.waitingForPlay.load());
    EXPECT_EQ (vocal.waitingSection.load(), -1);
}

TEST (LinkRegistry, InstanceNameIsTrimmedAndPublished)
{
    TarrowinProcessor processor;
    // Leading and trailing spaces and tabs are trimmed, and the trimmed name is also stored in the
    // link slot.
    processor.setInstanceName ("  Lead vox \t");

    EXPECT_EQ (processor.getInstanceName(), "Lead vox");
    EXPECT_EQ (*processor.getLinkSlot()->getInstanceName(), "Lead vox");
}
