#include "plugin/LinkSlot.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

TEST (LinkSlot, StartsWithRoleNoneNoLevelsAndNoCancel)
{
    const LinkSlot slot;

    EXPECT_EQ (slot.role.load(), 0);
    EXPECT_EQ (slot.vocalIndex.load(), 0);
    EXPECT_FLOAT_EQ (slot.rmsTimeSec.load(), 3.0f);
    EXPECT_EQ (slot.learnCancelCounter.load(), -1);
    EXPECT_NE (slot.learnCancelCounter.load(), slot.learnStopCounter.load()) << "no stop may read as a cancel";
    EXPECT_DOUBLE_EQ (slot.keepReading.sampleRate.load(), 48000.0);

    for (const auto* level : { &slot.shortTermLufs, &slot.momentaryLufs, &slot.sectionIntegratedLufs, &slot.shortTermOutLufs,
                               &slot.momentaryOutLufs, &slot.sectionIntegratedOutLufs, &slot.sectionHistogramLufs,
                               &slot.sectionHistogramOutLufs, &slot.kRmsDb, &slot.customRmsDb, &slot.rmsOutDb,
                               &slot.keepInputLufs, &slot.keepOutputLufs, &slot.peakDb[0], &slot.peakDb[1] })
        EXPECT_FLOAT_EQ (level->load(), -120.0f);

    for (const auto* entries : { &slot.selfEntries, &slot.partnerEntries })
        for (const auto& entry : *entries)
        {
            EXPECT_FALSE (entry.learning.load());
            EXPECT_FALSE (entry.ready.load());
            EXPECT_FLOAT_EQ (entry.lufs.load(), -120.0f);
            EXPECT_EQ (LinkSlot::loadSharedSnapshot (entry.lufsHistory), nullptr);
        }

    EXPECT_EQ (slot.ringCount.load(), 0);
    EXPECT_EQ (*slot.getInstanceName(), "");
}

TEST (LinkSlot, RingKeepsTheNewestSamplesAndCountsEveryOne)
{
    LinkSlot slot;
    std::vector<float> samples (20000);
    std::iota (samples.begin(), samples.end(), 0.0f);

    // Written in uneven blocks, as hosts deliver them.
    int written = 0;
    for (const int size : { 1000, 7, 16384, 2609 })
    {
        slot.writeRing (samples.data() + written, samples.data() + written, size);
        written += size;
    }

    ASSERT_EQ (slot.ringCount.load(), 20000);
    for (int64_t position = 20000 - LinkSlot::ringSize; position < 20000; ++position)
        ASSERT_EQ (slot.ring[(size_t) (position & LinkSlot::ringMask)], (float) position) << position;
}

TEST (LinkSlot, RingHoldsTheMeanOfTwoChannels)
{
    LinkSlot slot;
    const float left[] = { 1.0f, -0.5f };
    const float right[] = { 0.0f, 0.5f };
    slot.writeRing (left, right, 2);

    EXPECT_FLOAT_EQ (slot.ring[0], 0.5f);
    EXPECT_FLOAT_EQ (slot.ring[1], 0.0f);
}

TEST (LinkSlot, OutlivesItsOwnerWhileAPartnerHoldsIt)
{
    auto owner = std::make_shared<LinkSlot>();
    const std::weak_ptr<LinkSlot> watch = owner;
    owner->shortTermLufs.store (-23.0f);
    owner->setInstanceName ("Lead");

    auto partnerCopy = owner;
    owner.reset();

    ASSERT_FALSE (watch.expired());
    EXPECT_FLOAT_EQ (partnerCopy->shortTermLufs.load(), -23.0f);
    EXPECT_EQ (*partnerCopy->getInstanceName(), "Lead");

    partnerCopy.reset();
    EXPECT_TRUE (watch.expired());
}

TEST (LinkSlot, SharedSnapshotsSwapWithoutTouchingReaderCopies)
{
    LinkSlot slot;
    auto& entry = slot.selfEntries[4];

    LinkSlot::storeSharedSnapshot (entry.lufsHistory, LinkSlot::LufsHistory (std::make_shared<const std::vector<double>> (3, 0.5)));
    const auto readerCopy = LinkSlot::loadSharedSnapshot (entry.lufsHistory);

    LinkSlot::exchangeSharedSnapshot (entry.lufsHistory, LinkSlot::LufsHistory {});

    EXPECT_EQ (LinkSlot::loadSharedSnapshot (entry.lufsHistory), nullptr);
    ASSERT_NE (readerCopy, nullptr);
    EXPECT_EQ (readerCopy->size(), 3u);
}
