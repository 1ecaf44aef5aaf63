/*
 * Checks the shared slot through which linked instances exchange levels, learn entries, a mono
 * sample ring and block timing. Defaults are pinned first. The ring is written in host-sized
 * blocks as the mean of two channels, with each position stored in cell position & ringMask. The
 * slot lives through a shared_ptr for as long as any holder keeps a copy, and LUFS history
 * snapshots are swapped atomically while readers keep their own pointers. Audio time uses a
 * sequence count raised twice per write, and a read fails while that count is odd.
 */
#include "plugin/LinkSlot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <thread>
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

    // Every level and both peak meters start at the -120 floor.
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

    // Seeded with non-zero values so the test can see a fresh slot's read succeed and overwrite
    // them all with zeros.
    LinkSlot::AudioTime time { 1.0, 1.0, 1 };
    ASSERT_TRUE (slot.readAudioTime (time));
    EXPECT_DOUBLE_EQ (time.sampleRate, 0.0) << "no block has run yet";
    EXPECT_DOUBLE_EQ (time.blockSeconds, 0.0);
    EXPECT_EQ (time.numSamples, 0);
}

TEST (LinkSlot, RingKeepsTheNewestSamplesAndCountsEveryOne)
{
    LinkSlot slot;
    std::vector<float> samples (20000);
    std::iota (samples.begin(), samples.end(), 0.0f);

    // Written in uneven blocks, as hosts deliver them.
    int written = 0;
    // The blocks of 1000, 7, 16384 and 2609 add up to 20000 samples. Passing the same pointer for
    // both channels makes the mean equal each sample, so ring cells hold their own positions.
    for (const int size : { 1000, 7, 16384, 2609 })
    {
        slot.writeRing (samples.data() + written, samples.data() + written, size);
        written += size;
    }

    ASSERT_EQ (slot.ringCount.load(), 20000);
    // Only the last ringSize positions can still be in the ring, each in cell position & ringMask.
    for (int64_t position = 20000 - LinkSlot::ringSize; position < 20000; ++position)
        ASSERT_EQ (slot.ring[(size_t) (position & LinkSlot::ringMask)], (float) position) << position;
}

TEST (LinkSlot, RingHoldsTheMeanOfTwoChannels)
{
    LinkSlot slot;
    const float left[] = { 1.0f, -0.5f };
    const float right[] = { 0.0f, 0.5f };
    // Each ring cell is the mean of left and right: (1 + 0) / 2 = 0.5 and (-0.5 + 0.5) / 2 = 0.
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

    // This copy stands for a partner's reference: the slot must stay alive with its data after the
    // owner lets go, and expire only when the last copy goes.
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
    // The reader holds its own shared pointer, so the exchange that empties the entry must not
    // free the three-element vector that pointer reaches.
    const auto readerCopy = LinkSlot::loadSharedSnapshot (entry.lufsHistory);

    LinkSlot::exchangeSharedSnapshot (entry.lufsHistory, LinkSlot::LufsHistory {});

    EXPECT_EQ (LinkSlot::loadSharedSnapshot (entry.lufsHistory), nullptr);
    ASSERT_NE (readerCopy, nullptr);
    EXPECT_EQ (readerCopy->size(), 3u);
}

TEST (LinkSlot, AudioTimeReadsBackTheLastWriteAndNothingWhileAWriteIsOpen)
{
    LinkSlot slot;
    slot.writeAudioTime (44100.0, 12.5, 64);
    slot.writeAudioTime (96000.0, 13.25, 512);

    LinkSlot::AudioTime time;
    ASSERT_TRUE (slot.readAudioTime (time));
    EXPECT_DOUBLE_EQ (time.sampleRate, 96000.0);
    EXPECT_DOUBLE_EQ (time.blockSeconds, 13.25);
    EXPECT_EQ (time.numSamples, 512);
    EXPECT_EQ (slot.audioTimeSequence.load(), 4u) << "two raises per write";

    // A writer stopped between its two raises: the reader gives up and leaves its copy alone.
    slot.audioTimeSequence.fetch_add (1);
    // Seeded values let the test see that a failed read writes nothing.
    LinkSlot::AudioTime untouched { 1.0, 2.0, 3 };
    EXPECT_FALSE (slot.readAudioTime (untouched));
    EXPECT_DOUBLE_EQ (untouched.sampleRate, 1.0);
    EXPECT_DOUBLE_EQ (untouched.blockSeconds, 2.0);
    EXPECT_EQ (untouched.numSamples, 3);
}

TEST (LinkSlot, AReaderNeverSeesATornAudioTime)
{
    LinkSlot slot;

    // Every write's three fields follow from one number, so a mix of two writes shows; the
    // seconds are exact in a double, so equality holds for a whole record.
    constexpr int minimumWrites = 1000000;
    std::atomic<bool> done { false };
    std::atomic<int64_t> reads { 0 };
    int64_t torn = 0, backwards = 0;

    std::thread reader ([&]
    {
        int last = 0;
        while (! done.load())
        {
            LinkSlot::AudioTime time;
            if (! slot.readAudioTime (time))
                continue;

            ++reads;
            // A read mixing two writes breaks the rule that rate, seconds / 0.25 and sample count
            // are all one number. A count smaller than the last read means a read went back in
            // time.
            if (time.sampleRate != (double) time.numSamples || time.blockSeconds != (double) time.numSamples * 0.25)
                ++torn;
            if (time.numSamples < last)
                ++backwards;
            last = time.numSamples;
        }
    });

    // Writing goes on until the reader has had its share, however late its thread starts.
    int written = 0;
    while (written < minimumWrites || reads.load() < 20000)
    {
        ++written;
        slot.writeAudioTime ((double) written, (double) written * 0.25, written);
    }

    done.store (true);
    reader.join();

    EXPECT_EQ (torn, 0);
    EXPECT_EQ (backwards, 0);

    LinkSlot::AudioTime last;
    ASSERT_TRUE (slot.readAudioTime (last));
    // After the reader stops, the slot holds the final write, whose count equals the number of
    // writes.
    EXPECT_EQ (last.numSamples, written);
}
