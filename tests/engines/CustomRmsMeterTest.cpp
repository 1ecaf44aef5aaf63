/*
 * Tests CustomRmsMeter against LoudnessMeter and against plain RMS, and checks its internals
 * directly. These include the handover slots that carry a newly published curve to the audio
 * thread, the changeover before a new curve is measured, and frame recording. The tests also check
 * how out-of-range rates and window lengths are repaired. Signals go in through feed in blocks of
 * 512, and bellCurve makes curves whose generation can be read back from their gain.
 */
#include "engines/CustomRmsMeter.h"
#include "engines/LoudnessMeter.h"
#include "EngineSignals.h"
#include "helpers/Signals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <tuple>
#include <vector>

namespace
{
namespace weighting = trw::weighting;

// The last block is shorter when the length is not a multiple of blockSize. For example, 4 s at
// 44.1 kHz is 176400 samples: 344 full blocks and one of 272.
void feed (trw::CustomRmsMeter& meter, juce::AudioBuffer<float>& signal, int blockSize = 512)
{
    for (int start = 0; start < signal.getNumSamples(); start += blockSize)
    {
        auto block = enginesignals::slice (signal, start, std::min (blockSize, signal.getNumSamples() - start));
        meter.process (block);
    }
}

// A curve told apart by its generation: one bell whose gain is the generation.
trw::CustomWeightingBands bellCurve (int64_t generation)
{
    // Band 3 becomes a bell whose gain is the generation modulo 24, from 0 to 23 dB. This gives 24
    // distinct designs that cover every generation in the concurrent test.
    auto bands = weighting::flatBands();
    bands.bands[3].enabled = true;
    bands.bands[3].gainDb = (double) (generation % 24);
    return bands;
}

TEST (CustomRmsMeter, StandardKReadsTheKWeightedRmsAtEveryRate)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (double frequency : { 60.0, 997.0, 8000.0 })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, sine " << frequency);
            auto signal = enginesignals::render ({ { 4.0, -12.0, frequency } }, 2, rate);

            trw::CustomRmsMeter custom;
            custom.prepare (rate, weighting::standardKBands(), 1);
            trw::LoudnessMeter loudness;
            loudness.prepare (rate, 3.0);
            feed (custom, signal);
            auto whole = enginesignals::slice (signal, 0, signal.getNumSamples());
            loudness.process (whole);

            // With the standard K bands, the custom meter must match the loudness meter's mean
            // energy over each window length to within 1e-4 dB.
            for (double seconds : { 0.5, 1.0, 3.0 })
            {
                const auto energy = loudness.recentEnergy (seconds);
                EXPECT_NEAR (custom.rmsDb (seconds), trw::loudness::energyToDb (energy.sum / energy.count), 1.0e-4) << seconds;
            }
        }
}

TEST (CustomRmsMeter, FlatReadsThePlainRms)
{
    trw::CustomRmsMeter meter;
    meter.prepare (48000.0, weighting::flatBands(), 1);
    auto signal = enginesignals::render ({ { 2.0, -6.0 } }, 1, 48000.0);
    feed (meter, signal);

    // A sine's mean square is half its peak squared.
    EXPECT_NEAR (meter.rmsDb (1.0), -6.0 - 3.0103, 1.0e-3);
}

TEST (CustomRmsMeter, SilenceAndAnEmptyMeterReadMinus120)
{
    trw::CustomRmsMeter meter;
    meter.prepare (48000.0, weighting::standardKBands(), 1);
    // -120 is the floor both for a meter that has seen no samples and for one fed only zeros.
    EXPECT_EQ (meter.rmsDb (3.0), -120.0f);

    auto silence = testsignals::constant (2, 96000, 0.0f);
    feed (meter, silence);
    EXPECT_EQ (meter.rmsDb (3.0), -120.0f);
    EXPECT_EQ (meter.rmsDb (0.5), -120.0f);
}

TEST (CustomRmsMeter, NonFiniteSamplesCountAsSilence)
{
    for (float poison : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE (poison);
        auto poisoned = enginesignals::render ({ { 2.0, -10.0 } }, 2, 48000.0);
        auto clean = enginesignals::render ({ { 2.0, -10.0 } }, 2, 48000.0);
        // The same positions are zeroed in the clean copy. Equal readings therefore show that each
        // non-finite sample counts exactly as a zero would, and the second check shows the rest of
        // the window is still measured.
        for (int position : { 0, 5000, 60000 })
        {
            poisoned.setSample (1, position, poison);
            clean.setSample (1, position, 0.0f);
        }

        trw::CustomRmsMeter meterPoisoned, meterClean;
        meterPoisoned.prepare (48000.0, weighting::standardKBands(), 1);
        meterClean.prepare (48000.0, weighting::standardKBands(), 1);
        feed (meterPoisoned, poisoned);
        feed (meterClean, clean);

        EXPECT_EQ (meterPoisoned.rmsDb (1.0), meterClean.rmsDb (1.0));
        EXPECT_GT (meterPoisoned.rmsDb (1.0), -20.0f);
    }
}

TEST (CustomRmsMeter, RmsTimeIsRepairedIntoItsRange)
{
    trw::CustomRmsMeter meter;
    meter.prepare (48000.0, weighting::flatBands(), 1);
    // 5 s at -20 dB, then 1 s at -6 dB: each window length reads a different mix.
    auto signal = enginesignals::render ({ { 5.0, -20.0 }, { 1.0, -6.0 } }, 1, 48000.0);
    feed (meter, signal);

    // NaN falls back to 3 s, and lengths are clamped to the range 0.5 to 10 s. The last check
    // shows that 3 s and 0.5 s really read differently, so the equalities above are not true by
    // accident.
    EXPECT_EQ (meter.rmsDb (std::nan ("")), meter.rmsDb (3.0));
    EXPECT_EQ (meter.rmsDb (0.01), meter.rmsDb (0.5));
    EXPECT_EQ (meter.rmsDb (60.0), meter.rmsDb (10.0));
    EXPECT_NE (meter.rmsDb (3.0), meter.rmsDb (0.5));
}

TEST (CustomRmsMeter, ANewCurveRestartsTheReadingsAfterA20msChangeover)
{
    const double rate = 48000.0;
    trw::CustomRmsMeter meter;
    meter.prepare (rate, weighting::flatBands(), 1);
    meter.recordFrames = true;
    meter.reserveRecording();
    auto signal = enginesignals::render ({ { 4.0, -10.0 } }, 2, rate);
    feed (meter, signal);
    ASSERT_GT (meter.rmsDb (3.0), -20.0f);

    // +12 dB at the sine's frequency.
    auto louder = weighting::flatBands();
    louder.bands[3] = { true, trw::bell, 1000.0, 12.0, 0.1, 12.0 };
    ASSERT_TRUE (meter.publishBands (louder, 2));

    // The changeover is 960 samples; a block of 1000 measures its last 40.
    auto block = enginesignals::slice (signal, 0, 1000);
    meter.process (block);
    EXPECT_EQ (meter.activeGeneration.load(), 2);
    // The changeover ends inside this block. The generation switches to 2, and the new partial
    // frame holds only the 40 samples after the changeover. The recorded frames start over as
    // well, so the snapshot holds just that one partial frame.
    EXPECT_EQ (meter.currentFrame.count, 40);
    EXPECT_EQ (meter.currentFrame.generation, 2);
    EXPECT_EQ (meter.frameFill, 0);
    EXPECT_TRUE (meter.recordedFramesSnapshot()->size() == 1u);

    feed (meter, signal);
    EXPECT_NEAR (meter.rmsDb (3.0), -10.0 + 12.0, 0.01); // two channels of A²/2 add up to A²
    const auto frames = meter.recordedFramesSnapshot();
    // Every frame recorded since the change carries the new generation.
    for (const auto& frame : *frames)
        EXPECT_EQ (frame.generation, 2);
}

TEST (CustomRmsMeter, ABlockWithinTheChangeoverMeasuresNothing)
{
    trw::CustomRmsMeter meter;
    meter.prepare (48000.0, weighting::flatBands(), 1);
    ASSERT_TRUE (meter.publishBands (weighting::standardKBands(), 5));

    auto signal = testsignals::constant (2, 900, 0.5f);
    meter.process (signal);
    EXPECT_EQ (meter.activeGeneration.load(), 1);
    // The 960-sample changeover absorbs all 900 samples and leaves 60. Nothing has been measured,
    // so the window still reads the floor.
    EXPECT_EQ (meter.changeoverLeft, 60);
    EXPECT_EQ (meter.rmsDb (0.5), -120.0f);

    meter.process (signal);
    EXPECT_EQ (meter.activeGeneration.load(), 5);
    // The second block spends its first 60 samples finishing the changeover and measures the other
    // 840.
    EXPECT_EQ (meter.currentFrame.count, 840);
}

TEST (CustomRmsMeter, AResetDuringTheChangeoverKeepsTheNewCurve)
{
    trw::CustomRmsMeter meter;
    meter.prepare (48000.0, weighting::flatBands(), 1);
    ASSERT_TRUE (meter.publishBands (weighting::standardKBands(), 2));

    auto block = testsignals::constant (2, 100, 0.5f);
    meter.process (block);
    ASSERT_GT (meter.changeoverLeft, 0);

    // reset ends the changeover by adopting the incoming curve, not by returning to the flat one.
    // The enabled band 0 shows that the standard K set is active.
    meter.reset();
    EXPECT_EQ (meter.changeoverLeft, 0);
    EXPECT_EQ (meter.activeGeneration.load(), 2);
    EXPECT_EQ (meter.currentFrame.generation, 2);
    EXPECT_TRUE (meter.activeSet.bands[0].enabled);
}

TEST (CustomRmsMeter, PublishingNeverBlocksAndTheReaderTakesOnlyTheNewest)
{
    trw::CustomRmsMeter meter;
    meter.prepare (48000.0, weighting::flatBands(), 1);

    // Five publishes without a process in between all succeed. The next block jumps straight from
    // generation 1 to 6, and latestSlot at -1 means nothing is left waiting.
    for (int64_t generation = 2; generation <= 6; ++generation)
        EXPECT_TRUE (meter.publishBands (bellCurve (generation), generation)) << generation;

    auto block = testsignals::constant (2, 2000, 0.1f);
    meter.process (block);
    EXPECT_EQ (meter.activeGeneration.load(), 6);
    EXPECT_EQ (meter.latestSlot.load(), -1);

    int ready = 0;
    for (const auto& slot : meter.handover)
        ready += slot.state.load() != trw::CustomRmsMeter::slotFree ? 1 : 0;
    EXPECT_EQ (ready, 0) << "every slot is free again once the newest was read";
}

TEST (CustomRmsMeter, AWriterThatFindsNoFreeSlotReportsFailureAndTheOldCurveRuns)
{
    trw::CustomRmsMeter meter;
    meter.prepare (48000.0, weighting::flatBands(), 1);

    // One slot held by a reader, one ready, one being written by someone else.
    meter.handover[0].state = trw::CustomRmsMeter::slotReading;
    meter.handover[1].state = trw::CustomRmsMeter::slotReady;
    meter.handover[2].state = trw::CustomRmsMeter::slotWriting;
    // With no slot free the publish fails, generation 9 is never taken, and the meter measures on
    // with generation 1.
    EXPECT_FALSE (meter.publishBands (weighting::standardKBands(), 9));

    auto block = testsignals::constant (2, 2000, 0.1f);
    meter.process (block);
    EXPECT_EQ (meter.activeGeneration.load(), 1);

    // A slot the reader still holds is never freed by the writer.
    meter.handover[1].state = trw::CustomRmsMeter::slotFree;
    meter.handover[2].state = trw::CustomRmsMeter::slotFree;
    // Two free slots are enough for two publishes in a row, and neither of them takes over slot 0.
    EXPECT_TRUE (meter.publishBands (bellCurve (3), 3));
    EXPECT_TRUE (meter.publishBands (bellCurve (4), 4));
    EXPECT_EQ (meter.handover[0].state.load(), trw::CustomRmsMeter::slotReading);
}

// A message thread publishing as fast as it can against an audio thread reading every block:
// the writer never fails, and every curve the reader takes is whole (its coefficients are the
// design of its generation, not a mix of two).
TEST (CustomRmsMeter, ConcurrentPublishingHandsOverWholeCurves)
{
    trw::CustomRmsMeter meter;
    // Starting at generation 0 makes each published generation, from 1 to 20000, newer than the
    // one the meter starts with.
    meter.prepare (48000.0, weighting::flatBands(), 0);

    std::vector<trw::CustomWeightingFilterSet> designs;
    // These are the reference designs for the 24 gains bellCurve produces, indexed by generation
    // modulo 24.
    for (int64_t g = 0; g < 24; ++g)
        designs.push_back (weighting::designFilters (bellCurve (g), 48000.0));

    constexpr int64_t lastGeneration = 20000;
    std::atomic<bool> writerDone { false };
    std::atomic<int> failures { 0 };

    std::thread writer ([&] {
        for (int64_t g = 1; g <= lastGeneration; ++g)
            if (! meter.publishBands (bellCurve (g), g))
                failures.fetch_add (1);
        writerDone = true;
    });

    auto block = testsignals::constant (2, 64, 0.1f);
    int64_t lastSeen = 0;
    int torn = 0, backwards = 0;
    auto check = [&] {
        meter.process (block);
        // Only while a changeover runs is incomingSet the curve just taken from a slot. Its
        // generation must never go backwards, and its band 3 first-stage coefficients must equal
        // the reference design for that generation exactly.
        if (meter.changeoverLeft > 0)
        {
            const auto g = meter.incomingGeneration;
            backwards += g < lastSeen ? 1 : 0;
            lastSeen = g;
            const auto& expected = designs[(size_t) (g % 24)].bands[3].stages[0];
            const auto& got = meter.incomingSet.bands[3].stages[0];
            torn += (got.b0 != expected.b0 || got.a1 != expected.a1 || got.a2 != expected.a2) ? 1 : 0;
        }
    };

    while (! writerDone.load())
        check();
    writer.join();
    // These extra blocks let the reader take the last curve and finish its changeover after the
    // writer has stopped. Twenty blocks of 64 make 1280 samples, more than the 960-sample
    // changeover.
    for (int i = 0; i < 20; ++i)
        check();

    EXPECT_EQ (failures.load(), 0);
    EXPECT_EQ (torn, 0);
    EXPECT_EQ (backwards, 0);
    EXPECT_EQ (meter.activeGeneration.load(), lastGeneration);
}

TEST (CustomRmsMeter, RecordedFramesStopAtTheirReserveWithoutReallocating)
{
    // 31 minutes at 8 kHz, so the 30-minute reserve fills up.
    const double rate = 8000.0;
    trw::CustomRmsMeter meter;
    meter.prepare (rate, weighting::standardKBands(), 1);
    meter.recordFrames = true;
    meter.reserveRecording();
    // The data pointer is kept to show that the vector never reallocates while it fills.
    const auto* storage = meter.recordedFrames.data();

    auto minute = enginesignals::render ({ { 60.0, -20.0 } }, 1, rate);
    // At 8 kHz a frame is 800 samples, or 0.1 s, so 31 minutes make 18600 frames, more than the
    // 30-minute reserve. Recording stops at capacity, while the reading goes on.
    for (int i = 0; i < 31; ++i)
        meter.process (minute);

    EXPECT_EQ (meter.recordedFrames.size(), trw::CustomRmsMeter::recordedFramesCapacity);
    EXPECT_EQ (meter.recordedFrames.data(), storage);
    EXPECT_GT (meter.rmsDb (3.0), -30.0f);

    // reset empties the recording as well as the readings.
    meter.reset();
    EXPECT_TRUE (meter.recordedFrames.empty());
    EXPECT_EQ (meter.rmsDb (3.0), -120.0f);
}

TEST (CustomRmsMeter, TheSnapshotHoldsTheFinishedFramesAndThePartialOne)
{
    trw::CustomRmsMeter meter;
    meter.prepare (48000.0, weighting::flatBands(), 7);
    meter.recordFrames = true;
    meter.reserveRecording();
    auto signal = testsignals::constant (1, 12000, 0.5f);
    // 12000 samples at 4800 per frame give two finished frames and a partial one of 2400. Each
    // sample adds 0.5 squared, which is 0.25, to its frame's sum.
    meter.process (signal);

    const auto snapshot = meter.recordedFramesSnapshot();
    ASSERT_EQ (snapshot->size(), 3u);
    EXPECT_EQ ((*snapshot)[0].count, 4800);
    EXPECT_EQ ((*snapshot)[2].count, 2400);
    EXPECT_DOUBLE_EQ ((*snapshot)[0].sum, 4800 * 0.25);
    EXPECT_EQ ((*snapshot)[2].generation, 7);
}

TEST (CustomRmsMeter, TheRateIsRepaired)
{
    // NaN takes 48 kHz, and other rates are clamped to the range 8 kHz to 768 kHz. The frame is a
    // tenth of a second and the changeover 20 ms of the rate used: for example, 8000 Hz gives 800
    // and 160 samples.
    for (const auto& [given, used, frame] : std::vector<std::tuple<double, double, int>> {
             { std::nan (""), 48000.0, 4800 }, { 100.0, 8000.0, 800 }, { 1.0e9, 768000.0, 76800 }, { 44100.0, 44100.0, 4410 } })
    {
        SCOPED_TRACE (given);
        trw::CustomRmsMeter meter;
        meter.prepare (given, weighting::standardKBands(), 1);
        EXPECT_EQ (meter.sampleRate, used);
        EXPECT_EQ (meter.frameSamples, frame);
        EXPECT_EQ (meter.changeoverSamples, (int) std::lround (0.02 * used));
    }
}
} // namespace
