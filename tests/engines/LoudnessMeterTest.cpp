/*
 * Checks the K-weighting biquad stages, trw::LoudnessMeter and the gate functions in
 * trw::loudness. Signals are rendered from segments (seconds, dB and an optional frequency) or
 * made constant, then fed in slices of 512 samples unless a test says otherwise. Many tests pair
 * two meters: one hears a signal with silence, zeros or its own weighing, and the other hears an
 * altered input. Their readings must then match exactly, or within a stated tolerance. Other tests
 * read the meter's public fields directly (block list, ring, counters and capacities) to pin down
 * block timing, what each reset clears and how recording stays bounded.
 */
#include "engines/LoudnessMeter.h"
#include "EngineSignals.h"
#include "helpers/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

namespace
{
using enginesignals::Segment;

// Turns a frame's summed energy into a mean level in dB, and an empty frame gives the -120 floor.
float levelDb (const trw::AnalysisFrame& frame)
{
    return frame.count > 0 ? trw::loudness::energyToDb (frame.sum / frame.count) : -120.0f;
}

// The meter is returned by value, so the tests rely on a prepared meter still working after it is
// moved or copied.
trw::LoudnessMeter preparedMeter (double rate, double windowSeconds)
{
    trw::LoudnessMeter meter;
    meter.prepare (rate, windowSeconds);
    return meter;
}

// The final slice is shorter when the signal length is not a multiple of blockSize.
void feed (trw::LoudnessMeter& meter, juce::AudioBuffer<float>& signal, int blockSize = 512)
{
    for (int start = 0; start < signal.getNumSamples(); start += blockSize)
    {
        auto block = enginesignals::slice (signal, start, std::min (blockSize, signal.getNumSamples() - start));
        meter.process (block);
    }
}

// b holds the numerator b0, b1, b2 and a holds the denominator a1, a2, with a0 implied as 1.
void expectStage (const trw::KWeightingStage& stage, const double (&b)[3], const double (&a)[2], double tolerance)
{
    EXPECT_NEAR (stage.b0, b[0], tolerance);
    EXPECT_NEAR (stage.b1, b[1], tolerance);
    EXPECT_NEAR (stage.b2, b[2], tolerance);
    EXPECT_NEAR (stage.a1, a[0], tolerance);
    EXPECT_NEAR (stage.a2, a[1], tolerance);
}

//==============================================================================================
TEST (KWeightingStage, At48kHzMatchesTheTableWithTheNormalisedHighPass)
{
    // At 48 kHz both stages must match the listed coefficients to within 1e-13.
    expectStage (trw::KWeightingStage::shelf (48000.0), { 1.53512485958697, -2.69169618940638, 1.19839281085285 },
                 { -1.69065929318241, 0.73248077421585 }, 1.0e-13);
    expectStage (trw::KWeightingStage::highPass (48000.0), { 0.99502992630005, -1.99005985260009, 0.99502992630005 },
                 { -1.99004745483398, 0.99007225036621 }, 1.0e-13);
}

TEST (KWeightingStage, At44100MatchesThePublishedPolesWithUnityGainAtNyquist)
{
    expectStage (trw::KWeightingStage::shelf (44100.0), { 1.5308412300503478, -2.6509799951547297, 1.1690790799215869 },
                 { -1.6636551132560204, 0.7125954280732254 }, 1.0e-13);

    const auto highPass = trw::KWeightingStage::highPass (44100.0);
    EXPECT_NEAR (highPass.a1, -1.9891696736297957, 1.0e-13);
    EXPECT_NEAR (highPass.a2, 0.9891990357870394, 1.0e-13);
    // |H(-1)| = 4·b0 / (1 - a1 + a2) = 1, and the numerator keeps the shape 1, -2, 1.
    EXPECT_NEAR (4.0 * highPass.b0 / (1.0 - highPass.a1 + highPass.a2), 1.0, 1.0e-13);
    EXPECT_DOUBLE_EQ (highPass.b1, -2.0 * highPass.b0);
    EXPECT_DOUBLE_EQ (highPass.b2, highPass.b0);
}

TEST (KWeightingStage, ANonFiniteStateRestartsTheStageFromSilence)
{
    // Both NaN and infinity are planted in the state, and each must be detected.
    for (double poison : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        SCOPED_TRACE (poison);
        auto stage = trw::KWeightingStage::shelf (48000.0);
        stage.z1 = poison;

        // The poisoned call outputs 0 and clears both state values, rather than spreading the bad
        // value.
        EXPECT_EQ (stage.process (0.5), 0.0);
        EXPECT_EQ (stage.z1, 0.0);
        EXPECT_EQ (stage.z2, 0.0);
        // From a zeroed state the stage outputs b0 times the input, so the state must really be
        // zero after the poisoned call.
        EXPECT_DOUBLE_EQ (stage.process (0.5), stage.b0 * 0.5);
    }
}

//==============================================================================================
TEST (LoudnessMeter, FullScale997HzInOneChannelReadsMinus3Point05)
{
    const double rate = 48000.0;
    auto meter = preparedMeter (rate, 0.4);
    auto signal = enginesignals::render ({ { 5.0, 0.0, 997.0 } }, 1, rate);
    feed (meter, signal);

    EXPECT_NEAR (meter.windowLufs(), -3.05, 0.005);
    EXPECT_NEAR (meter.momentaryLufs(), -3.05, 0.005);
    EXPECT_NEAR (meter.integratedLufs(), -3.05, 0.005);
    // recentEnergy is a plain mean-square level, so it reads 0.69 dB above the LUFS values (-2.36
    // against -3.05).
    EXPECT_NEAR (levelDb (meter.recentEnergy (3.0)), -2.36, 0.005);
}

TEST (LoudnessMeter, SilenceReadsMinus120Everywhere)
{
    for (double rate : { 8000.0, 44100.0, 48000.0, 96000.0 })
        for (int channels : { 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, " << channels << " channels");
            auto meter = preparedMeter (rate, 3.0);
            // Five seconds of zeros are fed at each rate, in mono and in stereo.
            auto silence = testsignals::constant (channels, (int) (5.0 * rate), 0.0f);
            feed (meter, silence);

            EXPECT_EQ (meter.windowLufs(), -120.0f);
            EXPECT_EQ (meter.momentaryLufs(), -120.0f);
            EXPECT_EQ (meter.integratedLufs(), -120.0f);
            EXPECT_EQ (meter.histogramIntegratedLufs(), -120.0f);
            EXPECT_EQ (levelDb (meter.recentEnergy (3.0)), -120.0f);
            // The first gating block ends at 400 ms and each further one 100 ms later, so 5 s
            // gives (5.0 - 0.4) / 0.1 + 1 = 47 blocks.
            EXPECT_EQ (meter.blockEnergies.size(), 47u); // blocks are recorded, they just hold nothing
        }
}

TEST (LoudnessMeter, GatingBlocksStart400msAfterPrepareOrResetIntegrationThenEvery100ms)
{
    struct Step
    {
        int samples;
        size_t blocks;
    };

    // Cumulative samples are 19199, 19200, 23999, 24000 and 33600. At 48 kHz the first block
    // completes at 19200 (400 ms) and further blocks at 24000, 28800 and 33600, giving block
    // counts of 0, 1, 1, 2 and 4.
    const std::vector<Step> steps { { 19199, 0 }, { 1, 1 }, { 4799, 1 }, { 1, 2 }, { 9600, 4 } };
    auto signal = enginesignals::render ({ { 1.0, -20.0 } }, 2, 48000.0);

    auto meter = preparedMeter (48000.0, 3.0);
    // The second pass starts again from the first sample after resetIntegration, so the same block
    // timing must hold from that point as it did from prepare.
    for (int pass = 0; pass < 2; ++pass)
    {
        SCOPED_TRACE (pass == 0 ? "after prepare" : "after resetIntegration");
        int used = 0;
        for (const auto& step : steps)
        {
            auto block = enginesignals::slice (signal, used, step.samples);
            meter.process (block);
            used += step.samples;
            EXPECT_EQ (meter.blockEnergies.size(), step.blocks) << "after " << used << " samples";
            // The first integrated value appears with the first block.
            EXPECT_EQ (meter.integratedLufs() > -30.0f, step.blocks > 0) << "after " << used << " samples";
        }

        // After both passes samplesSinceReset is 33600, the sum of the step lengths.
        EXPECT_EQ (meter.samplesSinceReset, used);
        meter.resetIntegration();
        EXPECT_EQ (meter.integratedLufs(), -120.0f);
    }
}

TEST (LoudnessMeter, EveryLengthIsAtLeastOneSampleAtAnyPositiveRate)
{
    struct Lengths
    {
        double rate;
        int window, gating, hop, subBlock;
    };

    // The expected lengths are window = 3 s × rate, gating = 0.4 s, hop = 0.1 s and sub-block =
    // 0.1 s. At rate 1 the window is 3 and the rest round up to 1. At 0.001 every length is held
    // at a minimum of 1.
    for (const auto& expected : { Lengths { 44100.0, 132300, 17640, 4410, 4410 }, Lengths { 48000.0, 144000, 19200, 4800, 4800 },
                                  Lengths { 1.0, 3, 1, 1, 1 }, Lengths { 0.001, 1, 1, 1, 1 } })
    {
        SCOPED_TRACE (expected.rate);
        auto meter = preparedMeter (expected.rate, 3.0);
        EXPECT_EQ (meter.windowSamples, expected.window);
        EXPECT_EQ (meter.blockSamples, expected.gating);
        EXPECT_EQ (meter.hopSamples, expected.hop);
        EXPECT_EQ (meter.subBlockSamples, expected.subBlock);

        auto block = testsignals::constant (2, 64, 0.5f);
        meter.process (block);
        // A block of 64 samples is still counted in full, even when the lengths are minimal.
        EXPECT_EQ (meter.samplesSinceReset, 64);
    }
}

// A quiet passage changes nothing when it is under a gate: the meter that hears it must read
// what the meter that hears silence in its place reads.
TEST (LoudnessMeter, PassagesUnderTheAbsoluteOrRelativeGateAreIgnored)
{
    struct GateCase
    {
        const char* name;
        std::vector<Segment> withQuiet, withSilence;
    };

    // -300 dB stands in for silence. In the first case -80 dB lies below the -70 LUFS absolute
    // gate, and in the second case -40 dB lies 20 LU below the loud part, under the relative gate.
    const std::vector<GateCase> cases {
        { "under -70 LUFS between loud passages",
          { { 10.0, -20.0 }, { 20.0, -80.0 }, { 10.0, -20.0 } },
          { { 10.0, -20.0 }, { 20.0, -300.0 }, { 10.0, -20.0 } } },
        { "20 LU under the loud part", { { 10.0, -20.0 }, { 10.0, -40.0 } }, { { 10.0, -20.0 }, { 10.0, -300.0 } } },
    };

    for (const auto& gateCase : cases)
    {
        SCOPED_TRACE (gateCase.name);
        auto quiet = enginesignals::render (gateCase.withQuiet, 2, 48000.0);
        auto silent = enginesignals::render (gateCase.withSilence, 2, 48000.0);
        auto meterQuiet = preparedMeter (48000.0, 0.4);
        auto meterSilent = preparedMeter (48000.0, 0.4);
        feed (meterQuiet, quiet);
        feed (meterSilent, silent);

        EXPECT_NEAR (meterQuiet.integratedLufs(), meterSilent.integratedLufs(), 0.01);
        EXPECT_NEAR (meterQuiet.histogramIntegratedLufs(), meterSilent.histogramIntegratedLufs(), 0.01);
        // A stereo sine at -20 dBFS peak reads -20.04; the blocks across each step lower it a little.
        EXPECT_NEAR (meterQuiet.integratedLufs(), -20.04, 0.1);
    }
}

TEST (LoudnessMeter, NonFiniteSamplesCountAsSilenceAndDoNotPoisonLaterReadings)
{
    const double rate = 48000.0;
    for (float poison : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE (poison);
        auto poisoned = enginesignals::render ({ { 4.0, -10.0 } }, 2, rate);
        auto clean = enginesignals::render ({ { 4.0, -10.0 } }, 2, rate);
        // The same positions in both channels get the poison in one signal and zeros in the other.
        // Position 0 is the very first sample, and 100000 falls past two seconds.
        for (int position : { 0, 1, 777, 48000, 100000 })
            for (int c = 0; c < 2; ++c)
            {
                poisoned.setSample (c, position, poison);
                clean.setSample (c, position, 0.0f);
            }

        auto meterPoisoned = preparedMeter (rate, 3.0);
        auto meterClean = preparedMeter (rate, 3.0);
        feed (meterPoisoned, poisoned);
        feed (meterClean, clean);

        // The running window sum must stay finite after the poison, otherwise every later window
        // reading would be lost.
        EXPECT_TRUE (std::isfinite (meterPoisoned.windowSum));
        // The readings are compared with exact equality, so a non-finite sample must behave
        // exactly as a zero sample would.
        EXPECT_EQ (meterPoisoned.windowLufs(), meterClean.windowLufs());
        EXPECT_EQ (meterPoisoned.momentaryLufs(), meterClean.momentaryLufs());
        EXPECT_EQ (meterPoisoned.integratedLufs(), meterClean.integratedLufs());
        EXPECT_EQ (meterPoisoned.histogramIntegratedLufs(), meterClean.histogramIntegratedLufs());
        EXPECT_EQ (levelDb (meterPoisoned.recentEnergy (3.0)), levelDb (meterClean.recentEnergy (3.0)));
        EXPECT_NEAR (meterPoisoned.integratedLufs(), -10.04, 0.05);
    }
}

TEST (LoudnessMeter, RecentEnergyCoversWhatTheRingHolds)
{
    const double rate = 48000.0;
    auto meter = preparedMeter (rate, 3.0);
    // A prepared meter with no input holds no samples in its ring.
    EXPECT_EQ (meter.recentEnergy (3.0).count, 0);

    auto oneSecond = enginesignals::render ({ { 1.0, -6.0 } }, 2, rate);
    feed (meter, oneSecond);
    // After one second the ring holds exactly the 48000 samples it has heard.
    EXPECT_EQ (meter.recentEnergy (3.0).count, 48000);

    auto longSignal = enginesignals::render ({ { 29.0, -6.0 }, { 0.025, -6.0 } }, 2, rate);
    feed (meter, longSignal);
    // 30.025 s in: 128 full 100 ms blocks and 1200 samples of the block being filled.
    EXPECT_EQ (meter.recentEnergy (20.0).count, 128 * 4800 + 1200);

    // Fewer wanted samples than the partial block holds: its share, scaled.
    const auto part = meter.recentEnergy (0.01);
    // 0.01 s is 480 samples, which fits inside the 1200-sample partial block.
    EXPECT_EQ (part.count, 480);
    EXPECT_DOUBLE_EQ (part.sum, 480.0 / 1200.0 * meter.currentSubBlock.sum);

    // A request that ends inside a ring block takes that block's share.
    const auto threeSeconds = meter.recentEnergy (3.0);
    // 3 s is 144000 samples, made up of the 1200-sample partial block, 29 full blocks (139200) and
    // 3600 / 4800 of the block before them.
    EXPECT_EQ (threeSeconds.count, 144000);
    // The signal is constant, so a 3 s share and a 10 s span must give the same level.
    EXPECT_NEAR (levelDb (threeSeconds), levelDb (meter.recentEnergy (10.0)), 0.001);
}

TEST (LoudnessMeter, EachResetClearsOnlyItsOwnPart)
{
    const double rate = 48000.0;
    auto signal = enginesignals::render ({ { 5.0, -20.0 } }, 2, rate);

    struct Expected
    {
        const char* name;
        void (trw::LoudnessMeter::*reset)();
        bool windowKept, integrationKept, histogramKept, ringKept;
    };

    // The four rows list what each reset leaves standing. Only reset and fullReset clear the
    // window and the ring, only resetHistogram and fullReset clear the histogram, and every reset
    // except resetHistogram clears the integration.
    for (const auto& expected : { Expected { "resetIntegration", &trw::LoudnessMeter::resetIntegration, true, false, true, true },
                                  Expected { "reset", &trw::LoudnessMeter::reset, false, false, true, false },
                                  Expected { "resetHistogram", &trw::LoudnessMeter::resetHistogram, true, true, false, true },
                                  Expected { "fullReset", &trw::LoudnessMeter::fullReset, false, false, false, false } })
    {
        SCOPED_TRACE (expected.name);
        auto meter = preparedMeter (rate, 3.0);
        feed (meter, signal);
        const float loud = meter.integratedLufs();
        ASSERT_GT (loud, -30.0f);

        (meter.*expected.reset)();

        EXPECT_EQ (meter.windowLufs() > -30.0f, expected.windowKept);
        EXPECT_EQ (meter.integratedLufs() > -30.0f, expected.integrationKept);
        EXPECT_EQ (meter.histogramIntegratedLufs() > -30.0f, expected.histogramKept);
        EXPECT_EQ (levelDb (meter.recentEnergy (1.0)) > -30.0f, expected.ringKept);
        // Whenever integration is cleared, the momentary reading, the sample count and the gating
        // block list are cleared too.
        if (! expected.integrationKept)
        {
            EXPECT_EQ (meter.momentaryLufs(), -120.0f);
            EXPECT_EQ (meter.samplesSinceReset, 0);
            EXPECT_TRUE (meter.blockEnergies.empty());
        }
    }
}

TEST (LoudnessMeter, RecordedSubBlocksHoldEveryFinishedBlockAndThePartialOne)
{
    const double rate = 48000.0;
    // 0.25 s at 48 kHz is 12000 samples: two finished 4800-sample sub-blocks and a partial one of
    // 2400.
    auto signal = enginesignals::render ({ { 0.25, -20.0 } }, 2, rate);

    for (bool record : { true, false })
    {
        SCOPED_TRACE (record);
        auto meter = preparedMeter (rate, 0.4);
        meter.recordSubBlocks = record;
        feed (meter, signal);

        const auto snapshot = meter.recordedSubBlocksSnapshot();
        // With recording off, the snapshot still holds the partial sub-block and nothing else.
        ASSERT_EQ (snapshot->size(), record ? 3u : 1u);
        EXPECT_EQ (snapshot->back().count, 2400);
        if (record)
        {
            EXPECT_EQ ((*snapshot)[0].count, 4800);
            EXPECT_EQ ((*snapshot)[1].count, 4800);
        }
    }
}

TEST (LoudnessMeter, ProcessingBeforePrepareDoesNothing)
{
    trw::LoudnessMeter meter;
    auto block = testsignals::constant (2, 512, 0.5f);
    // process before prepare must change nothing, not even the sample count.
    meter.process (block);

    EXPECT_EQ (meter.samplesSinceReset, 0);
    EXPECT_EQ (meter.windowLufs(), -120.0f);
    EXPECT_EQ (meter.integratedLufs(), -120.0f);
}

TEST (LoudnessFunctions, GatesCompareInclusivelyAndFallBackToTheAbsoluteMean)
{
    using namespace trw::loudness;
    // Energy of 1e-12 and infinite energy both floor at -120.
    EXPECT_EQ (energyToLufs (1.0e-12), -120.0f);
    EXPECT_EQ (energyToDb (std::numeric_limits<double>::infinity()), -120.0f);
    EXPECT_NEAR (energyToLufs (lufsToEnergy (-23.0)), -23.0f, 1.0e-5);
    EXPECT_NEAR (energyToLufs (absoluteGateEnergy), -70.0f, 1.0e-5);

    // Energies: one block exactly at the absolute gate, a zero block and two blocks at -30 LUFS.
    const std::vector<double> energies { absoluteGateEnergy, 0.0, lufsToEnergy (-30.0), lufsToEnergy (-30.0) };
    const auto gate = relativeGate (energies, 0, energies.size());
    ASSERT_TRUE (gate.valid);
    // The absolute mean includes the block lying exactly on the gate, which shows the comparison
    // is inclusive, and it leaves out the zero block.
    EXPECT_DOUBLE_EQ (gate.absoluteMean, (absoluteGateEnergy + 2.0 * lufsToEnergy (-30.0)) / 3.0);
    // The relative gate then drops the block at the absolute gate, leaving the two -30 blocks.
    EXPECT_NEAR (gatedLoudness (energies, 0, energies.size(), gate), -30.0f, 1.0e-4);

    // A range holding only the zero block is invalid, and so is the empty range [3, 3).
    EXPECT_FALSE (relativeGate (energies, 1, 2).valid);
    EXPECT_FALSE (relativeGate (energies, 3, 3).valid);
    // A threshold nothing reaches: the absolute mean answers.
    EXPECT_NEAR (gatedLoudness (energies, 2, 4, { true, lufsToEnergy (-30.0), 1.0 }), -30.0f, 1.0e-4);
}

//==============================================================================================
// The current-section meter integrates until the section changes, which may be never. Four
// hours at 8 kHz in one-minute blocks: the capped list must keep its first allocation while
// the reading follows the uncapped meter within the histogram's bin width.
TEST (LoudnessMeter, CappedBlockEnergiesStayFixedOverHoursAndKeepTheReading)
{
    const double rate = 8000.0;
    auto capped = preparedMeter (rate, 0.4);
    // Sub-blocks and sub-block recording are switched off so that only the gating block list
    // grows, and only the capped meter is bounded.
    capped.subBlocksEnabled = 0;
    capped.recordSubBlocks = false;
    capped.boundedRecording = true;
    auto uncapped = preparedMeter (rate, 0.4);
    uncapped.subBlocksEnabled = 0;
    uncapped.recordSubBlocks = false;

    const auto* storage = capped.blockEnergies.data();
    const auto capacity = capped.blockEnergies.capacity();
    // Preparing a bounded meter reserves exactly reservedBlocks entries up front.
    ASSERT_EQ (capacity, trw::LoudnessMeter::reservedBlocks);

    auto loud = enginesignals::render ({ { 60.0, -20.0 } }, 1, rate);
    auto quieter = enginesignals::render ({ { 60.0, -27.0 } }, 1, rate);

    // Alternating levels with the quieter ones 7 LU down, so blocks sit on both sides of the
    // relative gate's neighbourhood and both gates matter.
    for (int minute = 0; minute < 240; ++minute)
    {
        // The level switches between loud and quieter every 20 minutes.
        auto& block = (minute / 20) % 2 == 0 ? loud : quieter;
        capped.process (block);
        uncapped.process (block);

        if (minute == 5)
        {
            // Before the cap is reached, both meters hold the same blocks and read exactly alike.
            EXPECT_EQ (capped.integratedLufs(), uncapped.integratedLufs()) << "exact while under the cap";
        }
    }

    EXPECT_EQ (capped.blockEnergies.data(), storage);
    EXPECT_EQ (capped.blockEnergies.capacity(), capacity);
    EXPECT_EQ (capped.blockEnergies.size(), trw::LoudnessMeter::reservedBlocks);
    // Four hours at a 100 ms hop, less the 400 ms before the first block, gives 144000 - 3 blocks.
    EXPECT_EQ (uncapped.blockEnergies.size(), 4u * 36000u - 3u);
    // Each block past the cap is counted in blocksNotRecorded instead of being stored.
    EXPECT_EQ (capped.blocksNotRecorded, uncapped.blockEnergies.size() - trw::LoudnessMeter::reservedBlocks);
    EXPECT_NEAR (capped.integratedLufs(), uncapped.integratedLufs(), 0.1);
    // The histogram is not limited by the cap, so its reading matches the uncapped meter exactly.
    EXPECT_EQ (capped.histogramIntegratedLufs(), uncapped.histogramIntegratedLufs());

    // A new section starts exact again, in the same storage.
    capped.resetIntegration();
    capped.process (loud);
    auto fresh = preparedMeter (rate, 0.4);
    fresh.process (loud);
    // resetIntegration clears the not-recorded count and reuses the same storage without
    // reallocating.
    EXPECT_EQ (capped.blocksNotRecorded, 0u);
    EXPECT_EQ (capped.blockEnergies.data(), storage);
    EXPECT_NEAR (capped.integratedLufs(), fresh.integratedLufs(), 0.001);
}
} // namespace

//==============================================================================================
// An instance weighs each block once for all its meters. A meter fed that way must read exactly
// as one that weighs the block itself, whatever the block length, also for blocks longer than
// the shared buffer (weighed again run by run) and for a mono block.
TEST (LoudnessMeter, AMeterFedASharedWeighingReadsAsOneThatWeighsItself)
{
    const double rate = 48000.0;

    // Each case is (channels, block length, weighing buffer length). The 4096/512 and 5000/1024
    // cases use blocks longer than the buffer, and the 1/512 case weighs a single sample at a
    // time.
    for (const auto& [channels, blockSize, bufferSize] : std::vector<std::tuple<int, int, int>> {
             { 2, 64, 64 }, { 2, 1, 512 }, { 2, 511, 512 }, { 2, 4096, 512 }, { 1, 777, 256 }, { 1, 5000, 1024 } })
    {
        SCOPED_TRACE ("channels " + std::to_string (channels) + ", blocks of " + std::to_string (blockSize)
                      + ", buffer " + std::to_string (bufferSize));
        // The segments cover a low tone, a louder high tone and a -200 dB tail.
        auto signal = enginesignals::render ({ { 1.5, -23.0, 120.0 }, { 2.0, -14.0, 3000.0 }, { 0.7, -200.0 } }, channels, rate);

        auto own = preparedMeter (rate, 3.0);
        auto shared = preparedMeter (rate, 3.0);
        trw::KWeightedBlock weighing;
        weighing.prepare (rate, bufferSize);

        for (int start = 0; start < signal.getNumSamples(); start += blockSize)
        {
            auto block = enginesignals::slice (signal, start, std::min (blockSize, signal.getNumSamples() - start));
            own.process (block);
            // Each block is weighed once, and the shared meter reads from that weighing rather
            // than from the raw block.
            weighing.weigh (block);
            shared.process (weighing);
        }

        // All comparisons use exact equality, down to the list of gating blocks and the ring sum.
        EXPECT_EQ (shared.samplesSinceReset, own.samplesSinceReset);
        EXPECT_EQ (shared.windowLufs(), own.windowLufs());
        EXPECT_EQ (shared.momentaryLufs(), own.momentaryLufs());
        EXPECT_EQ (shared.integratedLufs(), own.integratedLufs());
        EXPECT_EQ (shared.blockEnergies, own.blockEnergies);
        EXPECT_EQ (shared.recentEnergy (1.3).sum, own.recentEnergy (1.3).sum);
    }
}

// Emptying the window and the gating block is O(1): what they held before must never leak
// into the readings after a reset.
TEST (LoudnessMeter, AfterAResetTheMeterReadsAsAFreshOne)
{
    const double rate = 44100.0;
    auto loud = enginesignals::render ({ { 4.0, -6.0, 60.0 } }, 2, rate);
    // Loud and quiet use different tones and levels at 44.1 kHz, so anything left over from the
    // loud passage would show in the readings.
    auto quiet = enginesignals::render ({ { 3.5, -31.0, 997.0 } }, 2, rate);

    for (const bool windowEnabled : { true, false })
    {
        SCOPED_TRACE (windowEnabled ? "with a window" : "without a window");
        trw::LoudnessMeter used, fresh;
        for (auto* meter : { &used, &fresh })
        {
            // windowEnabled must be set before prepare, because a meter with it off ends up with
            // an empty window.
            meter->windowEnabled = windowEnabled;
            meter->prepare (rate, 3.0);
        }

        // Blocks of 300 samples do not line up with the 4410-sample hop, so the reset lands
        // partway through a block.
        feed (used, loud, 300);
        // reset must empty the window, the gating block and the integration so that the used meter
        // reads exactly as a fresh one.
        used.reset();
        feed (used, quiet, 300);
        feed (fresh, quiet, 300);

        EXPECT_EQ (used.windowLufs(), fresh.windowLufs());
        EXPECT_EQ (used.momentaryLufs(), fresh.momentaryLufs());
        EXPECT_EQ (used.integratedLufs(), fresh.integratedLufs());
        EXPECT_EQ (used.blockEnergies, fresh.blockEnergies);
        EXPECT_EQ (used.window.empty(), ! windowEnabled);
    }
}

// A set of learn meters shares one recording reserve, handed to the meter that learns. The
// meter holding it records up to the reserve without reallocating and keeps integrating past it.
TEST (LoudnessMeter, TheRecordingReserveMovesBetweenMetersAndBoundsTheRecording)
{
    const double rate = 8000.0;
    trw::LoudnessMeter first, second, unbounded;
    for (auto* meter : { &first, &second, &unbounded })
    {
        // Only the unbounded meter may grow its recording past its reserve.
        meter->boundedRecording = meter != &unbounded;
        meter->prepare (rate, 0.4);
    }

    // 30000 blocks at a 100 ms hop is a reserve of 50 minutes.
    first.reserveRecording (30000);
    // Swapping moves the reserved storage to the second meter, which is why the first meter is
    // left with less capacity.
    trw::LoudnessMeter::swapRecordings (first, second);
    const auto* energies = second.blockEnergies.data();
    const auto* frames = second.recordedSubBlocks.data();
    ASSERT_GE (second.blockEnergies.capacity(), 30000u);
    EXPECT_LT (first.blockEnergies.capacity(), 30000u);

    // 55 minutes: past the reserve of 50 minutes of 100 ms blocks.
    auto minute = enginesignals::render ({ { 30.0, -20.0 }, { 30.0, -26.0 } }, 1, rate);
    for (int i = 0; i < 55; ++i)
    {
        second.process (minute);
        unbounded.process (minute);
    }

    // After 55 minutes both recordings are still in their original storage and filled exactly to
    // capacity.
    EXPECT_EQ (second.blockEnergies.data(), energies);
    EXPECT_EQ (second.recordedSubBlocks.data(), frames);
    EXPECT_EQ (second.blockEnergies.size(), second.blockEnergies.capacity());
    EXPECT_EQ (second.recordedSubBlocks.size(), second.recordedSubBlocks.capacity());
    EXPECT_GT (unbounded.blockEnergies.size(), second.blockEnergies.size());
    // Integration continues past the reserve, so the bounded reading stays within 0.1 of the
    // unbounded one.
    EXPECT_NEAR (second.integratedLufs(), unbounded.integratedLufs(), 0.1);
}
