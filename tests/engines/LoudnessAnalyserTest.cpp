/*
 * Checks trw::LoudnessAnalyser and the free helpers trw::selectLevel and trw::clampMatchGainDb.
 * Each test builds a 48 kHz signal, either as a constant at a chosen mean-square level or rendered
 * from segments, and feeds it in 480-sample slices. Only the reading returned for the last slice
 * is checked. One analyser keeps its state across successive feeds, so presence, the
 * signal-seconds count and the reset count carry over from one signal to the next.
 */
#include "engines/LoudnessAnalyser.h"
#include "EngineSignals.h"
#include "helpers/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
namespace weighting = trw::weighting;

// All signals and the analyser run at this rate, so 480-sample blocks are 10 ms each.
constexpr double rate = 48000.0;
constexpr int blockSize = 480;

// A constant signal whose mean square is `db` decibels.
juce::AudioBuffer<float> level (double db, double seconds, int channels = 2)
{
    // The amplitude is 10^(db/20), and squaring a constant sample gives 10^(db/10), which is db
    // decibels of mean square; for example, -20 dB gives samples of 0.1.
    return testsignals::constant (channels, (int) (seconds * rate), (float) std::pow (10.0, db / 20.0));
}

// Only the reading from the final slice is returned, and an empty signal returns a
// default-constructed reading. The final slice is shorter than blockSize when the length is not a
// multiple of 480.
trw::KeepMeterReading feed (trw::LoudnessAnalyser& analyser, juce::AudioBuffer<float>& signal, bool resetOnChange)
{
    trw::KeepMeterReading reading;
    for (int start = 0; start < signal.getNumSamples(); start += blockSize)
    {
        auto block = enginesignals::slice (signal, start, std::min (blockSize, signal.getNumSamples() - start));
        reading = analyser.process (block, resetOnChange);
    }
    return reading;
}

void prepare (trw::LoudnessAnalyser& analyser)
{
    // The trailing 3 is the band generation, which later tests see as reading.bandGeneration == 3.
    analyser.prepare (rate, weighting::standardKBands(), 3);
}

// With no prepare call, process must hand back the default reading, with every level at the -120
// floor and no presence.
TEST (LoudnessAnalyser, AnUnpreparedAnalyserGivesTheEmptyReading)
{
    trw::LoudnessAnalyser analyser;
    auto block = level (-10.0, 0.1);
    const auto reading = analyser.process (block, true);

    for (float value : { reading.kWeighted6, reading.kWeighted3, reading.kWeighted1, reading.custom6, reading.custom3, reading.custom1 })
        EXPECT_EQ (value, -120.0f);
    EXPECT_EQ (reading.signalSeconds, 0.0);
    EXPECT_EQ (reading.sampleRate, 48000.0);
    EXPECT_EQ (reading.numSamples, 0);
    EXPECT_EQ (reading.resetCount, 0u);
    EXPECT_FALSE (reading.present);
    EXPECT_TRUE (reading.isPlaying);
    EXPECT_FALSE (reading.hasPosition);
}

TEST (LoudnessAnalyser, PresenceHasThreeDecibelsOfHysteresis)
{
    struct Step
    {
        double db;
        bool present;
    };

    // -58 dB does not switch presence on from silence; once on, it holds down to just above
    // -60 dB and drops below it.
    const std::vector<Step> steps { { -58.0, false }, { -56.0, true }, { -59.9, true }, { -60.2, false }, { -58.0, false } };

    trw::LoudnessAnalyser analyser;
    prepare (analyser);
    // The steps run in order on one analyser, so each expectation depends on the presence state
    // left by the step before it.
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.db);
        auto signal = level (step.db, 0.5);
        EXPECT_EQ (feed (analyser, signal, false).present, step.present);
    }
}

TEST (LoudnessAnalyser, NonFiniteSamplesAddNothingToPresence)
{
    trw::LoudnessAnalyser analyser;
    prepare (analyser);
    auto signal = level (-70.0, 0.5);
    // Every seventh sample of channel 0 becomes +infinity in a -70 dB signal, which must neither
    // switch presence on nor make any level non-finite.
    for (int i = 0; i < signal.getNumSamples(); i += 7)
        signal.setSample (0, i, std::numeric_limits<float>::infinity());

    const auto reading = feed (analyser, signal, false);
    EXPECT_FALSE (reading.present);
    EXPECT_TRUE (std::isfinite (reading.kWeighted1));
    EXPECT_TRUE (std::isfinite (reading.custom1));
}

TEST (LoudnessAnalyser, SignalSecondsCountContinuousPresenceOnly)
{
    trw::LoudnessAnalyser analyser;
    prepare (analyser);
    auto loud = level (-20.0, 2.0);
    // The 0.11 s tolerance allows for the presence detector's delay at the start of the signal.
    EXPECT_NEAR (feed (analyser, loud, false).signalSeconds, 2.0, 0.11);

    // A gap long enough to empty the 100 ms detector restarts the count.
    auto gap = level (-90.0, 0.2);
    // A -90 dB gap of 200 ms drops presence, and the count reads exactly zero rather than holding
    // its last value.
    EXPECT_EQ (feed (analyser, gap, false).signalSeconds, 0.0);
    auto again = level (-20.0, 1.0);
    EXPECT_NEAR (feed (analyser, again, false).signalSeconds, 1.0, 0.11);
}

TEST (LoudnessAnalyser, WithResetOnPresenceChangeTheLevelsCoverOnlyTheCurrentSignal)
{
    // The same sequence of loud signal, silent gap and quieter signal runs with and without
    // reset-on-change, to compare what each mode keeps.
    for (bool resetOnChange : { true, false })
    {
        SCOPED_TRACE (resetOnChange);
        trw::LoudnessAnalyser analyser;
        prepare (analyser);
        auto before = enginesignals::render ({ { 10.0, -6.0 } }, 2, rate);
        auto gap = level (-120.0, 1.0);
        auto after = enginesignals::render ({ { 3.0, -30.0 } }, 2, rate);
        feed (analyser, before, resetOnChange);
        feed (analyser, gap, resetOnChange);
        const auto reading = feed (analyser, after, resetOnChange);

        // Without reset-on-change, only the prepare reset counts, so the count is 1.
        EXPECT_EQ (reading.resetCount, resetOnChange ? 4u : 1u); // prepare, then start, stop and start again
        // Levels 6 and 1 agree within 0.05 only when the earlier -6 dB passage has been dropped
        // from the longer measurement.
        const bool onlySignal = std::abs (reading.kWeighted6 - reading.kWeighted1) < 0.05f;
        EXPECT_EQ (onlySignal, resetOnChange);
        // The rendered signal reads 0.65 dB above its nominal level through K-weighting, as the
        // flat-band test also shows.
        EXPECT_NEAR (reading.kWeighted1, -30.0 + 0.65, 0.1);
        // The custom bands are the standard K bands here, so the custom level matches the
        // K-weighted one.
        EXPECT_NEAR (reading.custom1, reading.kWeighted1, 0.01);
        EXPECT_EQ (reading.bandGeneration, 3);
        // numSamples and sampleRate describe the last 480-sample block that was processed.
        EXPECT_EQ (reading.numSamples, blockSize);
        EXPECT_EQ (reading.sampleRate, rate);
    }
}

TEST (LoudnessAnalyser, ANewCurveReachesTheCustomLevels)
{
    trw::LoudnessAnalyser analyser;
    prepare (analyser);
    // Publishing flat bands with generation 4 must succeed and be picked up by the next process
    // calls.
    ASSERT_TRUE (analyser.publishBands (weighting::flatBands(), 4));
    auto signal = enginesignals::render ({ { 1.5, -20.0 } }, 2, rate);
    const auto reading = feed (analyser, signal, false);

    EXPECT_EQ (reading.bandGeneration, 4);
    // Flat bands leave the -20 dB signal at -20, while the K-weighted level keeps its 0.65 dB
    // rise.
    EXPECT_NEAR (reading.custom1, -20.0, 0.01);
    EXPECT_NEAR (reading.kWeighted1, -20.0 + 0.65, 0.01);
}

TEST (LoudnessAnalyser, SelectLevelPicksByModeAndClampedSpeed)
{
    // The first three values are for mode 1 at speeds 0 to 2, and the last three are for mode 2.
    const std::array<float, 6> levels { -6.0f, -3.0f, -1.0f, -16.0f, -13.0f, -11.0f };

    struct Pick
    {
        int mode, speed;
        float expected;
    };

    // Speed is clamped to 0..2, so 5 gives -1 and -1 gives -6. Mode 0 takes the mode-1 value minus
    // 0.691, so -6 becomes -6.691. Modes 7 and -1 fall back to the mode-1 values.
    for (const auto& pick : { Pick { 1, 0, -6.0f }, Pick { 1, 1, -3.0f }, Pick { 1, 2, -1.0f }, Pick { 1, 5, -1.0f }, Pick { 1, -1, -6.0f },
                              Pick { 2, 1, -13.0f }, Pick { 2, 9, -11.0f }, Pick { 0, 0, -6.691f }, Pick { 0, 2, -1.691f },
                              Pick { 7, 1, -3.0f }, Pick { -1, 0, -6.0f } })
    {
        SCOPED_TRACE (testing::Message() << "mode " << pick.mode << ", speed " << pick.speed);
        EXPECT_FLOAT_EQ (trw::selectLevel (levels, pick.mode, pick.speed), pick.expected);
    }
}

TEST (LoudnessAnalyser, ClampMatchGainDbLimitsToPlusMinus24AndZeroesNonFinite)
{
    for (const auto& [gain, expected] : std::vector<std::pair<float, double>> {
             { std::numeric_limits<float>::quiet_NaN(), 0.0 }, { std::numeric_limits<float>::infinity(), 0.0 },
             { 30.0f, 24.0 }, { -30.0f, -24.0 }, { 5.5f, 5.5 } })
    {
        SCOPED_TRACE (gain);
        // out starts at 99 so the test can see that every input overwrites it.
        double out = 99.0;
        // NaN and infinity become 0, ±30 is clamped to ±24, and 5.5 passes through unchanged.
        trw::clampMatchGainDb (out, gain);
        EXPECT_EQ (out, expected);
    }
}
} // namespace
