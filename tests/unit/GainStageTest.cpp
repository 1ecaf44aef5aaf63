/*
 * Checks the gain stage and the processor's static gain ramp by comparing output samples with
 * closed-form ramps. GainStageRig wires one GainStageInput to its own plan, offset queues and
 * section records. It runs runGainStage on a block of 1.0, so every output sample reads as the
 * applied gain, then empties the queues and the plan so each block's points apply once.
 * GainStageState persists across runs, which is how the tests see ramps and carried offsets
 * continue from one block to the next.
 */
#include "helpers/Signals.h"
#include "plugin/GainStage.h"
#include "plugin/TarrowinProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Converts decibels to linear amplitude at 20 dB per factor of ten: 6 dB gives about 1.995 and -6
// dB about 0.501.
float dbToGain (float db)
{
    return std::pow (10.0f, db / 20.0f);
}

// One gain stage with its inputs, fed blocks of a constant 1.0 so each output sample is the gain.
struct GainStageRig
{
    // The input holds addresses of this rig's own plan, queues and records, so a test changes what
    // the stage reads by writing those fields directly.
    explicit GainStageRig (double rate = 48000.0)
    {
        input.sampleRate = rate;
        input.plan = &plan;
        input.offsetQueues = &queues;
        input.records = &records;
    }

    juce::AudioBuffer<float> run (int numSamples, int channels = 1)
    {
        auto block = testsignals::constant (channels, numSamples, 1.0f);
        result = runGainStage (block, input, state);
        // Queued points and plan points are dropped after each block, so the next run starts with
        // none unless a test adds them again.
        for (auto& queue : queues)
            queue.clear();
        plan.count = 0;
        return block;
    }

    trw::SectionPlan plan;
    // One offset queue and one gain record per section, sixteen of each, indexed by section
    // number.
    std::array<OffsetQueue, 16> queues;
    std::array<SectionGainRecord, 16> records;
    GainStageState state;
    GainStageInput input;
    GainStageResult result;
};
} // namespace

TEST (GainStage, RampLengthIsThreeMilliseconds)
{
    struct Case
    {
        double rate;
        int32_t samples;
    };

    // Each case expects 3 ms of samples: 48 kHz gives 144, 44.1 kHz gives 132 from 132.3, and 96
    // kHz gives 288. A zero rate expects the 48 kHz length, and 100 Hz, whose 0.3 samples would be
    // none, expects one.
    for (const auto& c : { Case { 48000.0, 144 }, Case { 44100.0, 132 }, Case { 96000.0, 288 }, Case { 0.0, 144 },
                           Case { 100.0, 1 } })
    {
        SCOPED_TRACE (c.rate);
        EXPECT_EQ (gainRampSamples (c.rate), c.samples);
    }
}

TEST (GainStage, NewMatchRampsLinearlyFromTheGainInForce)
{
    for (const double rate : { 48000.0, 44100.0 })
    {
        SCOPED_TRACE (rate);
        GainStageRig rig (rate);
        rig.records[0].matchDb = 6.0f;

        const auto out = rig.run (400);
        const auto ramp = gainRampSamples (rate);
        const auto target = dbToGain (6.0f);

        // Sample k of the ramp sits k/ramp of the way from unity to the target, so sample 0 is the
        // old gain and sample ramp the new one; at 44.1 kHz that is 132 steps.
        for (int k = 0; k <= ramp; ++k)
            ASSERT_NEAR (out.getSample (0, k), 1.0f + (target - 1.0f) * (float) k / (float) ramp, 1.0e-5f) << "sample " << k;

        for (int k = ramp; k < 400; ++k)
            ASSERT_FLOAT_EQ (out.getSample (0, k), target) << "sample " << k;

        // Both values are 6 dB because the 144- or 132-sample ramp ends well inside the 400-sample
        // block.
        EXPECT_NEAR (rig.result.gainDb, 6.0f, 1.0e-4f);
        EXPECT_FLOAT_EQ (rig.result.totalDb, 6.0f);
    }
}

TEST (GainStage, SectionChangeInsideABlockRestartsTheRampOnItsSample)
{
    GainStageRig rig;
    rig.records[1].matchDb = -6.0f;
    rig.run (512); // settle on section 0 at unity

    rig.plan.initialSection = 0;
    // One plan point switches to section 1 at sample 100, and its -6 dB match starts a fresh
    // 144-sample ramp there; samples 0 to 99 keep the unity of section 0.
    rig.plan.points[0] = { 100, 1 };
    rig.plan.count = 1;
    const auto out = rig.run (512);

    const auto target = dbToGain (-6.0f);
    for (int k = 0; k < 100; ++k)
        ASSERT_FLOAT_EQ (out.getSample (0, k), 1.0f);

    for (int k = 0; k <= 144; ++k)
        ASSERT_NEAR (out.getSample (0, 100 + k), 1.0f + (target - 1.0f) * (float) k / 144.0f, 1.0e-5f);

    EXPECT_EQ (rig.result.section, 1);
}

TEST (GainStage, OffsetPointBecomesALineFromWhereTheLastBlockEnded)
{
    GainStageRig rig;
    rig.input.automationBlockOpen = true;
    rig.state.rampLeft = 0;
    rig.run (64); // previous automation ended at 0 dB

    // This 6 dB point at sample 100 follows a block that ended at 0 dB. The line reaches 6 dB on
    // sample 100 itself, so sample j sits at 6*(j+1)/101 dB, about 0.059 dB on sample 0, then
    // holds flat.
    rig.queues[0].insert (100, 6.0f);
    const auto out = rig.run (256);

    for (int j = 0; j < 256; ++j)
    {
        const auto expectedDb = j <= 100 ? 6.0f * (float) (j + 1) / 101.0f : 6.0f;
        ASSERT_NEAR (out.getSample (0, j), dbToGain (expectedDb), 1.0e-5f) << "sample " << j;
    }

    // The next block carries on from 6 dB even though the parameter itself still reads 0.
    EXPECT_FLOAT_EQ (rig.state.carriedOffset[0], 6.0f);
    const auto next = rig.run (32);
    EXPECT_NEAR (next.getSample (0, 0), dbToGain (6.0f), 1.0e-5f);
}

TEST (GainStage, LockedSectionIgnoresItsAutomationPoints)
{
    GainStageRig rig;
    rig.input.automationBlockOpen = true;
    // The section's offset is held at 3 dB and the state already sits there, so the 12 dB point at
    // sample 10 must leave every one of the 300 samples at 3 dB.
    rig.records[0].offsetHeld = true;
    rig.records[0].offsetDb = 3.0f;
    rig.state.currentGain = dbToGain (3.0f);
    rig.state.lastOffsetDb = 3.0f;
    rig.state.blockOffset[0] = 3.0f;

    rig.queues[0].insert (10, 12.0f);
    const auto out = rig.run (300);

    for (int j = 0; j < 300; ++j)
        ASSERT_NEAR (out.getSample (0, j), dbToGain (3.0f), 1.0e-5f);
}

TEST (GainStage, TotalsAreRepairedAndClamped)
{
    struct Case
    {
        float matchDb;
        bool gainOff;
        float totalDb;
    };

    // Totals beyond ±160 dB are clamped, a NaN or infinite match falls back to 0 dB, and gainOff
    // forces 0 dB even with a 9 dB match. The 400 samples let the ramp finish, so currentGain
    // equals the total's gain.
    const Case cases[] = {
        { 500.0f, false, 160.0f },
        { -500.0f, false, -160.0f },
        { std::numeric_limits<float>::quiet_NaN(), false, 0.0f },
        { std::numeric_limits<float>::infinity(), false, 0.0f },
        { 9.0f, true, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.matchDb);
        GainStageRig rig;
        rig.records[0].matchDb = c.matchDb;
        rig.records[0].gainOff = c.gainOff;
        rig.run (400);
        EXPECT_FLOAT_EQ (rig.result.totalDb, c.totalDb);
        // The tolerance scales with the gain because at 160 dB the gain is 1e8, where a fixed 1e-5
        // would ask for more than a float holds.
        EXPECT_NEAR (rig.state.currentGain, dbToGain (c.totalDb), dbToGain (c.totalDb) * 1.0e-5f);
    }
}

TEST (GainStage, EveryChannelGetsTheSameGain)
{
    GainStageRig rig;
    rig.records[0].matchDb = -3.0f;
    const auto out = rig.run (300, 2);

    for (int j = 0; j < 300; ++j)
        ASSERT_EQ (out.getSample (0, j), out.getSample (1, j));
}

TEST (GainStage, LoudnessKeepRampMovesPerSampleOnSectionZero)
{
    GainStageRig rig;
    rig.input.loudnessKeepMode = true;
    // The expected 4 dB after 400 samples equals 400 steps of the 0.01 in the ramp's last field,
    // starting from the 0.0 in its second. The keep ramp puts the stage on section 0 despite the
    // plan's initial section 5.
    rig.input.keepRamp = { true, 0.0, 0.01 };
    rig.records[0].matchDb = 99.0f; // ignored while the keep ramp runs
    rig.plan.initialSection = 5;

    const auto out = rig.run (400);

    EXPECT_EQ (rig.result.section, 0);
    EXPECT_NEAR (rig.result.totalDb, 4.0f, 1.0e-4f);
    EXPECT_NEAR (out.getSample (0, 399), dbToGain (4.0f), 1.0e-4f);
}

TEST (GainStage, EmptyBlockKeepsTheStateAndCarriesTheLastPoint)
{
    GainStageRig rig;
    rig.input.automationBlockOpen = true;
    // This point at sample 0 sits in a block of zero samples: no sample is processed, yet its -4
    // dB value is still carried for the next block.
    rig.queues[3].insert (0, -4.0f);
    const auto before = rig.state.currentGain;

    rig.run (0);

    EXPECT_EQ (rig.state.currentGain, before);
    EXPECT_FLOAT_EQ (rig.state.carriedOffset[3], -4.0f);
}

TEST (ApplyGainRamp, MatchesTheFrameworkRampOverThreeMillisecondsOrTheBlock)
{
    // Runs two channels of 512 samples at 1.0 through the static ramp from fromDb to toDb.
    const auto rampTo = [] (bool rampFlag, float fromDb, float toDb, double rate = 48000.0)
    {
        auto buffer = testsignals::constant (2, 512, 1.0f);
        TarrowinProcessor::applyGainRamp (buffer, 512, rate, fromDb, toDb, rampFlag);
        return buffer;
    };

    {
        const auto out = rampTo (true, 0.0f, -6.0f);
        const auto target = dbToGain (-6.0f);
        // With the flag set, the ramp takes 144 samples at 48 kHz. Sample 0 is unity, sample 143
        // is 143/144 of the way, and from sample 144 both channels hold the target.
        EXPECT_FLOAT_EQ (out.getSample (0, 0), 1.0f);
        EXPECT_NEAR (out.getSample (0, 143), 1.0f + (target - 1.0f) * 143.0f / 144.0f, 1.0e-5f);
        EXPECT_FLOAT_EQ (out.getSample (1, 144), target);
        EXPECT_FLOAT_EQ (out.getSample (1, 511), target);
    }
    {
        // Without the flag, the ramp spans the whole 512-sample block, so the last sample is
        // 511/512 of the way.
        const auto out = rampTo (false, 0.0f, -6.0f);
        EXPECT_NEAR (out.getSample (0, 511), 1.0f + (dbToGain (-6.0f) - 1.0f) * 511.0f / 512.0f, 1.0e-5f);
    }
    {
        // Both ends at or below -100 dB give a block of exact zeros.
        const auto out = rampTo (true, -100.0f, -120.0f);
        EXPECT_EQ (out.getMagnitude (0, 512), 0.0f) << "-100 dB and below is silence";
    }
    {
        // Equal ends leave every sample exactly as it was.
        const auto out = rampTo (true, 0.0f, 0.0f);
        EXPECT_EQ (out.getSample (0, 7), 1.0f);
    }
    {
        const auto out = rampTo (true, 0.0f, 6.0f, 0.0);
        EXPECT_FLOAT_EQ (out.getSample (0, 1), dbToGain (6.0f)) << "no rate: a one-sample ramp";
    }
    {
        const auto out = rampTo (true, 0.0f, std::numeric_limits<float>::infinity());
        EXPECT_FLOAT_EQ (out.getSample (0, 300), 1.0f) << "a gain that is not finite is unity";
    }
}
