/*
 * Drives one VOCAL-role processor through Loudness Keep block by block and checks its status,
 * gain, measurements, history and undo steps against exact timings. KeepRig owns the processor, a
 * fake play head and a hand-set clock. Each step() sets the play head, processes one sine block in
 * place, then advances the sine phase, the position (only while playing) and the clock, so a test
 * can put a gap or a jump between two calls. sineAmplitudeFor calibrates sine amplitudes by
 * loudness once per run, and blockGainDb reads the gain a single block received. The last test
 * runs a reader thread against the processing thread to catch torn history entries or meter
 * readings.
 */
#include "helpers/FakePlayHead.h"
#include "helpers/LearnedSection.h"
#include "helpers/ProcessorRig.h"
#include "helpers/ProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

// Loudness Keep on a lone VOCAL whose transport and clock the test moves by hand, so that every
// second of signal, every gap between blocks and every jump of the position is exact.

using namespace testrig;

namespace
{
// The tests compare these values with the integer that keepStatus holds, so each one has to equal
// the code the processor stores for that state.
enum Status
{
    waiting = 0,
    noTarget = 1,
    filling = 2,
    keeping = 3,
    held = 4,
    stopped = 5,
    learning = 6,
    bypassed = 7
};

// The default rig block length, also used for the unit-sine calibration below.
constexpr int defaultBlockSize = 480;

// A 997 Hz sine, the same on both channels, so that the meters read the sine's own level.
juce::AudioBuffer<float> stereoSine (int numSamples, float amplitude, int64_t start)
{
    auto block = testsignals::sine (2, numSamples, sampleRate, 997.0, amplitude, start);
    // Channel 0 is copied over channel 1, so both channels carry identical samples whatever the
    // helper puts on the second one.
    block.copyFrom (1, 0, block, 0, 0, numSamples);
    return block;
}

// The peak amplitude at which that sine reads `lufs`, found with the meter that checks outputs.
float sineAmplitudeFor (float lufs)
{
    // This is computed once and cached. It meters five seconds of a full-scale sine in block-sized
    // pieces, carrying the start offset so the phase stays continuous across blocks.
    static const float unitLufs = [] {
        trw::LoudnessMeter meter;
        meter.prepare (sampleRate, 3.0);
        for (int64_t start = 0; start < 5 * 48000; start += defaultBlockSize)
            meter.process (stereoSine (defaultBlockSize, 1.0f, start));
        return meter.integratedLufs();
    }();
    // The loudness of a sine moves with 20*log10 of its amplitude, so the dB offset from the unit
    // reading becomes a linear factor. For example, if the unit sine read -3 LUFS, then -30 LUFS
    // would need 10^(-27/20), about 0.045.
    return std::pow (10.0f, (lufs - unitLufs) / 20.0f);
}

float blockGainDb (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out)
{
    const auto n = in.getNumSamples();
    // Compares the RMS of channel 0 of both buffers over the input's length. A silent input would
    // give a zero denominator, so callers only pass blocks of a nonzero sine.
    return 20.0f * std::log10 (out.getRMSLevel (0, 0, n) / in.getRMSLevel (0, 0, n));
}

struct KeepRig
{
    // The processor is prepared for at least 512 samples per block. A rig at the default size
    // therefore still accepts the 512-sample blocks the torn-read test mixes in.
    explicit KeepRig (int blockSamples = defaultBlockSize) : blockSize (blockSamples), access (processor)
    {
        setRole (processor, roleVocal);
        processor.setPlayHead (&playHead);
        // The lambda captures this and reads clock on every call, so tests move the processor's
        // time simply by writing rig.clock.
        processor.keepClock = [this] { return clock; };
        processor.prepareToPlay (sampleRate, std::max (blockSize, 512));
    }

    // Loudness Keep as the panel leaves it after a typed target (or none).
    void keep (int speed, float gainDb, float targetLufs, bool targetReady, bool hold = false)
    {
        // The speed, hold, gain, target and readiness come from the caller. The leading 1 and the
        // trailing false are the same for every rig test.
        processor.setLoudnessKeepSettings (1, speed, hold, gainDb, targetLufs, targetReady, false);
    }

    // One host block; the position moves only while the transport plays, the clock always.
    juce::AudioBuffer<float> step (float amplitude, int numSamples = 0)
    {
        // Zero means the rig's own block size; the torn-read test passes its mixed sizes
        // explicitly.
        numSamples = numSamples > 0 ? numSamples : blockSize;
        // The play head is set before processing, so the processor sees this block's start
        // position and playing flag.
        playHead.set (playing, false, position);
        auto block = stereoSine (numSamples, amplitude, sinePosition);
        // processBlock works in place, so the unprocessed block is copied into input for later
        // gain and pass-through comparisons.
        input.makeCopyOf (block);

        juce::MidiBuffer midi;
        processor.processBlock (block, midi);

        // The sine phase always advances, so the signal stays continuous even while a stopped
        // transport freezes position.
        sinePosition += numSamples;
        if (playing)
            position += numSamples;
        // Normally the clock moves by exactly one block's duration. Anything a test adds to clock
        // between steps becomes a gap of that much extra time.
        clock += numSamples / sampleRate;
        return block;
    }

    // Plays a whole number of rig blocks and hands each processed block to the optional callback.
    void play (double seconds, float amplitude, const std::function<void (const juce::AudioBuffer<float>&)>& each = {})
    {
        for (int b = 0; b < blocksIn (seconds); ++b)
        {
            const auto out = step (amplitude);
            if (each)
                each (out);
        }
    }

    // Seconds are rounded to the nearest whole block count, so the time actually played can differ
    // from the request by up to half a block.
    int blocksIn (double seconds) const { return (int) std::lround (seconds * sampleRate / blockSize); }
    double blockSeconds() const { return blockSize / sampleRate; }
    float gain() const { return processor.keepGainDb.load(); }
    int status() const { return processor.keepStatus.load(); }

    const int blockSize;
    TarrowinProcessor processor;
    TarrowinProcessorTestAccess access;
    FakePlayHead playHead;
    juce::AudioBuffer<float> input;
    // An absolute clock in seconds handed to the processor. The tests only use differences from
    // this start value.
    double clock = 1000.0;
    // The host timeline position in samples. A test may set it backwards to simulate a jump.
    int64_t position = 0;
    int64_t sinePosition = 0;
    bool playing = true;
};
} // namespace

// For each speed and for 64- and 1024-sample blocks, a -30 LUFS vocal with a -18 LUFS target must
// hold at 0 dB while filling until the speed's window is full. It must then ramp at the speed's dB
// per second to about +12 dB.
TEST (LoudnessKeep, ASteadyVocalWaitsForItsWindowThenRisesAtTheSpeedsRateToTheTarget)
{
    struct Speed
    {
        int index;
        int settleSamples;
        double dbPerSecond;
    };

    const auto amplitude = sineAmplitudeFor (-30.0f);

    // Speed 0 expects a 6*48000-sample window and 1 dB/s, speed 1 expects 3*48000 samples and 2
    // dB/s, and speed 2 expects 48000 samples and 6 dB/s.
    for (const auto speed : { Speed { 0, 6 * 48000, 1.0 }, Speed { 1, 3 * 48000, 2.0 }, Speed { 2, 48000, 6.0 } })
        for (const int blockSize : { 64, 1024 })
        {
            SCOPED_TRACE (testing::Message() << "speed " << speed.index << ", " << blockSize << "-sample blocks");

            KeepRig rig (blockSize);
            rig.keep (speed.index, 0.0f, -18.0f, true);
            // Two seconds of silence come first; with no signal the status stays waiting and the
            // gain stays untouched.
            rig.play (2.0, 0.0f);
            EXPECT_EQ (rig.status(), waiting);
            EXPECT_EQ (rig.gain(), 0.0f);

            int earlyMoves = 0;
            int firstKeeping = -1;
            int from = -1, to = -1;
            float fromGain = 0.0f, toGain = 0.0f, peak = 0.0f;
            const auto settleSeconds = speed.settleSamples / sampleRate;
            // Enough blocks to fill the window, climb 12 dB at the expected rate, and run one more
            // second.
            const auto blocks = rig.blocksIn (settleSeconds + 12.0 / speed.dbPerSecond + 1.0);

            for (int b = 0; b < blocks; ++b)
            {
                rig.step (amplitude);
                const auto gain = rig.gain();
                peak = std::max (peak, gain);

                // A block counts as inside the window while its end is still before settleSamples.
                // For example, at speed 2 with 1024-sample blocks, block 45 ends at 47104 and is
                // still filling, while block 46 ends at 48128 and must be the first one keeping.
                if ((int64_t) (b + 1) * blockSize < speed.settleSamples)
                {
                    if (rig.status() != filling || gain != 0.0f)
                        ++earlyMoves;
                }
                else if (firstKeeping < 0)
                {
                    firstKeeping = b;
                    EXPECT_EQ (rig.status(), keeping);
                    EXPECT_GT (gain, 0.0f) << "the gain moves as soon as the window has filled";
                }

                // The rate is taken between the first blocks at or above 2 dB and 10 dB, clear of
                // the ramp's start and of its approach to the target.
                if (from < 0 && gain >= 2.0f)
                {
                    from = b;
                    fromGain = gain;
                }
                if (to < 0 && gain >= 10.0f)
                {
                    to = b;
                    toGain = gain;
                }
            }

            EXPECT_EQ (earlyMoves, 0) << "blocks of the filling window with another status or a moved gain";
            ASSERT_GE (from, 0);
            ASSERT_GT (to, from);
            // Divides the dB gained by the seconds between those two blocks; for example, 8 dB
            // over 4 s at speed 1 gives 2 dB/s.
            const auto rate = (toGain - fromGain) / ((to - from) * rig.blockSeconds());
            EXPECT_NEAR (rate, speed.dbPerSecond, 0.03 * speed.dbPerSecond);
            // The gain needed is -18 - (-30) = 12 dB, and the peak may pass it by at most 0.2 dB.
            EXPECT_LE (peak, 12.2f) << "no overshoot past the dead band";
            EXPECT_NEAR (rig.gain(), 12.0f, 0.2f);
            EXPECT_EQ (rig.status(), keeping);

            // A fresh meter over the next 3 s checks the real output loudness, not only the gain
            // the processor reports.
            trw::LoudnessMeter output;
            output.prepare (sampleRate, 3.0);
            rig.play (3.0, amplitude, [&output] (const juce::AudioBuffer<float>& out) { output.process (out); });
            EXPECT_NEAR (output.integratedLufs(), -18.0f, 0.3f);
            EXPECT_NEAR (rig.gain(), 12.0f, 0.2f);
        }
}

TEST (LoudnessKeep, ACorrectionBeyondTheLimitRestsThereAndSaysSo)
{
    // A quiet vocal 30 dB under its target, and a loud one 30 dB over it: the correction stops
    // within its dead band of +-24 dB, short of the target, and that is the limit's state.
    const struct
    {
        const char* name;
        float inputLufs, targetLufs, sign;
    } cases[] = { { "quiet", -50.0f, -20.0f, 1.0f }, { "loud", -10.0f, -40.0f, -1.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        KeepRig rig;
        rig.keep (2, 0.0f, c.targetLufs, true);
        const auto amplitude = sineAmplitudeFor (c.inputLufs);
        // One second fills speed 2's window, 24 dB at 6 dB/s takes four more seconds, and two
        // seconds are spare.
        rig.play (1.0 + 24.0 / 6.0 + 2.0, amplitude);

        const auto gain = rig.gain();
        EXPECT_EQ (rig.status(), keeping);
        // The gain's magnitude must end between 23.8 and 24 dB, pointing in the direction the
        // correction needs, as given by sign.
        EXPECT_GE (c.sign * gain, 23.8f - 0.01f);
        EXPECT_LE (c.sign * gain, 24.0f);
        const auto input = rig.processor.keepInputLufs.load();
        EXPECT_NEAR (input, c.inputLufs, 0.3f);
        // The processor's own static predicate must report this combination of target, measured
        // input and gain as resting at the limit, with 0.25 as the tolerance.
        EXPECT_TRUE (TarrowinProcessor::keepHeldAtGainLimit (c.targetLufs, input, gain, 0.25f));

        // The output stays 6 dB off the target.
        trw::LoudnessMeter output;
        output.prepare (sampleRate, 3.0);
        rig.play (3.0, amplitude, [&output] (const juce::AudioBuffer<float>& out) { output.process (out); });
        // For the quiet case, -50 + 24 = -26, which is the -20 target minus 6. For the loud case,
        // -10 - 24 = -34, which is the -40 target plus 6.
        EXPECT_NEAR (output.integratedLufs(), c.targetLufs - c.sign * 6.0f, 0.3f);
        EXPECT_TRUE (TarrowinProcessor::keepHeldAtGainLimit (c.targetLufs, rig.processor.keepInputLufs.load(), rig.gain(), 0.25f));

        // Once the input comes within reach, the same gain is no longer held at the limit.
        EXPECT_FALSE (TarrowinProcessor::keepHeldAtGainLimit (c.targetLufs, c.targetLufs - c.sign * 24.0f, gain, 0.25f));
    }
}

TEST (LoudnessKeep, TheGainStaysWhereItIsWhileAnythingFreezesItAndResumesFromThere)
{
    // Every case starts at +3 dB, 9 dB short of what a -30 LUFS vocal needs for -18 LUFS.
    constexpr float startGain = 3.0f;
    const auto amplitude = sineAmplitudeFor (-30.0f);

    // status is the expected status while frozen, outputDb the expected output gain, and silent
    // feeds silence instead of the sine.
    struct Case
    {
        const char* name;
        int status;
        float outputDb;
        bool silent;
        std::function<void (KeepRig&)> freeze;
        std::function<void (KeepRig&)> release;
    };

    const std::vector<Case> cases {
        { "error within the dead band", keeping, startGain, false,
          [amplitude] (KeepRig& rig)
          {
              // Read the input while held, then aim 0.15 dB past where the gain stands.
              rig.processor.setKeepHold (true);
              rig.play (1.5, amplitude);
              // With hold on, the input is measured while the gain stays at +3 dB. A target 3.15
              // dB above that input then leaves an error of 0.15 dB, which must not move the gain.
              rig.processor.setKeepTarget (rig.processor.keepInputLufs.load() + startGain + 0.15f);
              rig.processor.setKeepHold (false);
          },
          [] (KeepRig& rig) { rig.processor.setKeepTarget (rig.processor.keepTargetLufs.load() + 0.25f); } },
        { "held", held, startGain, false, [] (KeepRig& rig) { rig.processor.setKeepHold (true); },
          [] (KeepRig& rig) { rig.processor.setKeepHold (false); } },
        { "bypassed", bypassed, 0.0f, false, [] (KeepRig& rig) { rig.processor.setKeepBypass (true); },
          [] (KeepRig& rig) { rig.processor.setKeepBypass (false); } },
        { "transport stopped", stopped, startGain, false, [] (KeepRig& rig) { rig.playing = false; },
          [] (KeepRig& rig) { rig.playing = true; } },
        { "no target", noTarget, startGain, false,
          [] (KeepRig& rig) { rig.keep (2, startGain, -18.0f, false); },
          [] (KeepRig& rig) { rig.processor.setKeepTarget (-18.0f); } },
        { "silence", waiting, startGain, true, [] (KeepRig&) {}, [] (KeepRig&) {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        KeepRig rig;
        rig.keep (2, startGain, -18.0f, true);
        c.freeze (rig);

        // Tracks the largest departure from +3 dB over the 3 s while frozen.
        float furthest = 0.0f;
        juce::AudioBuffer<float> out;
        rig.play (3.0, c.silent ? 0.0f : amplitude, [&] (const juce::AudioBuffer<float>& block)
        {
            furthest = std::max (furthest, std::abs (rig.gain() - startGain));
            out.makeCopyOf (block);
        });

        EXPECT_EQ (rig.status(), c.status);
        EXPECT_EQ (furthest, 0.0f) << "the gain moved";
        EXPECT_NEAR (rig.processor.outputGainDb.load(), c.outputDb, 1.0e-3f);
        // Only the bypass case expects a 0 dB output gain, and there the last block must equal its
        // input sample for sample.
        if (c.outputDb == 0.0f)
        {
            EXPECT_TRUE (testsignals::sameSamples (out, rig.input)) << "a bypassed instance passes its input through";
        }

        // Released, the gain goes on from where it was kept, never from 0 dB.
        c.release (rig);
        // After release the input still needs +12 dB, so the gain may only rise from +3 dB. Any
        // dip below it, such as a restart from 0 dB, fails the next check.
        float lowest = startGain;
        rig.play (2.5, amplitude, [&] (const juce::AudioBuffer<float>&) { lowest = std::min (lowest, rig.gain()); });
        EXPECT_EQ (lowest, startGain);
        EXPECT_GT (rig.gain(), startGain + 0.05f);
        EXPECT_EQ (rig.status(), keeping);
    }
}

TEST (LoudnessKeep, ClockGapsAndPositionJumpsRestartWhatTheyShould)
{
    const auto amplitude = sineAmplitudeFor (-30.0f);

    struct Case
    {
        const char* name;
        std::function<void (KeepRig&)> disturb;
        bool restartsMeasuring;
        bool restartsHistory;
    };

    // The clock runs one block's time per block; a gap widens one step to the given interval.
    const std::vector<Case> cases {
        { "0.3 s between two blocks", [] (KeepRig& rig) { rig.clock += 0.3 - rig.blockSeconds(); }, true, false },
        { "0.2 s between two blocks", [] (KeepRig& rig) { rig.clock += 0.2 - rig.blockSeconds(); }, false, false },
        { "position moved back while playing", [] (KeepRig& rig) { rig.position -= 24000; }, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        KeepRig rig;
        auto& processor = rig.processor;
        rig.keep (1, 0.0f, -18.0f, true);
        // Four seconds at speed 1, with its 3 s window, reach keeping with at least one visible
        // history entry.
        rig.play (4.0, amplitude);
        ASSERT_EQ (rig.status(), keeping);
        const auto firstVisible = processor.keepHistoryFirstVisible.load();
        ASSERT_LT (firstVisible, processor.keepHistoryCount.load());

        c.disturb (rig);
        rig.step (amplitude);

        // A restarted history hides every entry so far by raising the first visible index to the
        // count.
        if (c.restartsHistory)
            EXPECT_EQ (processor.keepHistoryFirstVisible.load(), processor.keepHistoryCount.load());
        else
            EXPECT_EQ (processor.keepHistoryFirstVisible.load(), firstVisible);

        // The average fills again for the speed's 3 s before the gain may move.
        int fillingBlocks = 0;
        const auto gainAtRestart = rig.gain();
        // The loop is capped at 1000 blocks, so a status stuck in filling cannot hang the test.
        while (rig.status() == filling && fillingBlocks < 1000)
        {
            EXPECT_EQ (rig.gain(), gainAtRestart);
            ++fillingBlocks;
            rig.step (amplitude);
        }
        // Counts the filling blocks after the disturbed one: about 3 s if the average restarted,
        // none otherwise, within one and a half blocks for rounding.
        EXPECT_NEAR (fillingBlocks * rig.blockSeconds(), c.restartsMeasuring ? 3.0 : 0.0, 1.5 * rig.blockSeconds());
        EXPECT_EQ (rig.status(), keeping);

        // A target being learned from the output starts its measurement again too.
        processor.toggleKeepLearning();
        rig.play (1.0, amplitude);
        // Learning has now measured one second of output before the same disturbance is applied
        // again.
        ASSERT_NEAR (processor.keepMeasuredSeconds.load(), 1.0f, 0.02f);
        c.disturb (rig);
        rig.step (amplitude);
        if (c.restartsMeasuring)
            EXPECT_NEAR (processor.keepMeasuredSeconds.load(), rig.blockSeconds(), 1.0e-4);
        else
            EXPECT_GT (processor.keepMeasuredSeconds.load(), 1.0f);
        EXPECT_TRUE (processor.keepLearning.load());
    }
}

TEST (LoudnessKeep, LearningTakesTheOutputsLoudnessOnlyFromALongAndLoudEnoughMeasurement)
{
    struct Case
    {
        const char* name;
        float targetLufs;
        bool targetReady;
        double seconds;
        float lufs;
        bool cancel;
        bool takesTarget;
    };

    const Case cases[] = {
        { "5 s at -20 LUFS", -18.0f, false, 5.0, -20.0f, false, true },
        { "0.5 s at -20 LUFS", -18.0f, false, 0.5, -20.0f, false, true },
        { "0.3 s", -18.0f, false, 0.3, -20.0f, false, false },
        { "5 s at -65 LUFS", -18.0f, false, 5.0, -65.0f, false, false },
        { "cancelled", -24.0f, true, 5.0, -20.0f, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        KeepRig rig;
        auto& processor = rig.processor;
        // Hold is on and the target is set but not ready (ready in the cancel case), so a taken
        // measurement visibly changes target, readiness and hold.
        rig.keep (1, 0.0f, c.targetLufs, c.targetReady, true);
        const auto depth = rig.access.undoDepth();

        processor.toggleKeepLearning();
        ASSERT_TRUE (processor.keepLearning.load());
        EXPECT_EQ (rig.access.undoDepth(), depth) << "starting to learn is no undo step";

        rig.play (c.seconds, sineAmplitudeFor (c.lufs));
        EXPECT_EQ (rig.status(), learning);
        EXPECT_NEAR (processor.keepMeasuredSeconds.load(), c.seconds, 0.011);
        // Only measurements longer than a second are checked for their loudness value.
        if (c.seconds > 1.0)
        {
            EXPECT_NEAR (processor.keepMeasuredLufs.load(), c.lufs, 0.3f) << "measured, whether usable or not";
        }

        // Cancel ends learning without using the measurement. A second toggle ends it and takes
        // the measurement only when it was long and loud enough.
        if (c.cancel)
            processor.cancelKeepLearning();
        else
            processor.toggleKeepLearning();

        EXPECT_EQ (rig.gain(), 0.0f);
        if (c.takesTarget)
        {
            EXPECT_NEAR (processor.keepTargetLufs.load(), c.lufs, 0.3f);
            EXPECT_TRUE (processor.keepTargetReady.load());
            EXPECT_FALSE (processor.keepHold.load());
            EXPECT_FALSE (processor.keepLearning.load());
            EXPECT_EQ (rig.access.undoDepth(), depth + 1);
        }
        else
        {
            // A refused measurement leaves target, readiness and hold as they were. A refusing
            // toggle also keeps learning running, while cancel stops it.
            EXPECT_EQ (processor.keepTargetLufs.load(), c.targetLufs);
            EXPECT_EQ (processor.keepTargetReady.load(), c.targetReady);
            EXPECT_TRUE (processor.keepHold.load());
            EXPECT_EQ (processor.keepLearning.load(), ! c.cancel);
            EXPECT_EQ (rig.access.undoDepth(), depth);
        }
    }
}

TEST (LoudnessKeep, TheModeSwitchIsRefusedWhileAnotherMatchOrAPassIsUnderWay)
{
    const std::pair<const char*, std::function<void (KeepRig&)>> cases[] = {
        { "FX Gain Match on", [] (KeepRig& rig) { rig.access.fxGainMatch().setMode (1); } },
        { "an INST", [] (KeepRig& rig) { setRole (rig.processor, roleInst); } },
        { "a section learning",
          [] (KeepRig& rig)
          {
              rig.processor.startLearningSection (0);
              ASSERT_EQ (rig.processor.getLearningSection(), 0);
          } },
        { "a pass waiting for playback",
          [] (KeepRig& rig)
          {
              // With measurement linked to the transport and the transport stopped, toggling learn
              // leaves the pass waiting for playback.
              rig.processor.linkMeasurementToTransport.store (true);
              rig.playing = false;
              rig.step (0.0f);
              rig.processor.toggleLearn();
              ASSERT_TRUE (rig.processor.waitingForPlay.load());
          } },
    };

    for (const auto& [what, arrange] : cases)
    {
        SCOPED_TRACE (what);

        KeepRig rig;
        arrange (rig);
        const auto depth = rig.access.undoDepth();
        const auto gainRevision = rig.processor.keepGainRevision.load();

        // Each arrangement must make the switch to mode 1 fail without touching the mode, the undo
        // stack or the gain revision.
        EXPECT_FALSE (rig.processor.setGainMatchMode (1));
        EXPECT_EQ (rig.processor.gainMatchMode.load(), 0);
        EXPECT_EQ (rig.access.undoDepth(), depth);
        EXPECT_EQ (rig.processor.keepGainRevision.load(), gainRevision);
    }

    KeepRig rig;
    const auto depth = rig.access.undoDepth();
    // Asking for the current mode succeeds but adds no undo step.
    EXPECT_TRUE (rig.processor.setGainMatchMode (0)) << "the mode it is already in";
    EXPECT_EQ (rig.access.undoDepth(), depth);
}

TEST (LoudnessKeep, SwitchingTakesTheSectionsLevelAsTargetAndSectionModeBringsTheSectionGainsBack)
{
    KeepRig rig;
    auto& processor = rig.processor;
    const auto amplitude = sineAmplitudeFor (-30.0f);

    // Section A learned 6 dB under its INST, with a +2 dB Offset Gain: +8 dB in Section mode.
    learnByHand (processor, 0);
    setParameter (processor, TarrowinProcessor::makeOffsetParamId (0), 2.0f);
    processor.handleUpdateNowIfNeeded();
    // Keep is configured with a +5 dB gain while the mode stays 0, so the +8 dB check below shows
    // the section gain, not Keep's.
    processor.setLoudnessKeepSettings (0, 1, false, 5.0f, -18.0f, false, false);
    rig.play (0.5, amplitude);
    EXPECT_NEAR (blockGainDb (rig.input, rig.step (amplitude)), 8.0f, 0.05f);

    processor.measMode.store (1);
    EXPECT_FALSE (processor.keepTargetFromSection().valid) << "only a LUFS section gives a LUFS target";
    processor.measMode.store (0);

    const auto depth = rig.access.undoDepth();
    // The switch is a single undo step. It takes the section's partner loudness plus its +2 dB
    // offset as a ready target and starts the Keep gain at 0 dB.
    ASSERT_TRUE (processor.setGainMatchMode (1));
    EXPECT_EQ (rig.access.undoDepth(), depth + 1);
    EXPECT_EQ (processor.gainMatchMode.load(), 1);
    EXPECT_TRUE (processor.keepTargetReady.load());
    EXPECT_NEAR (processor.keepTargetLufs.load(), processor.getSection (0).partnerLufs.load() + 2.0f, 1.0e-4f);
    EXPECT_EQ (processor.keepGainDb.load(), 0.0f);

    // The section gains step aside: the window is still filling, so the output is the input.
    rig.play (1.0, amplitude);
    EXPECT_EQ (rig.status(), filling);
    EXPECT_NEAR (blockGainDb (rig.input, rig.step (amplitude)), 0.0f, 0.05f);

    ASSERT_TRUE (processor.setGainMatchMode (0));
    EXPECT_EQ (processor.gainMatchMode.load(), 0);
    rig.play (0.5, amplitude);
    // Back in mode 0, the section's +8 dB applies again after half a second.
    EXPECT_NEAR (blockGainDb (rig.input, rig.step (amplitude)), 8.0f, 0.05f);
}

TEST (LoudnessKeep, OnlyANewTargetIsAnUndoStep)
{
    KeepRig rig;
    auto& processor = rig.processor;
    rig.keep (1, 0.0f, -18.0f, false);

    struct Step
    {
        float lufs;
        size_t undoSteps;
        float target;
    };

    // The first -18 counts because no target was ready yet. -18.00005 is treated as equal, NaN is
    // ignored, and 6 is stored as 0.
    const Step steps[] = {
        { -18.0f, 1, -18.0f }, // the value it had, but no target was set yet
        { -18.00005f, 0, -18.0f },
        { -17.5f, 1, -17.5f },
        { std::numeric_limits<float>::quiet_NaN(), 0, -17.5f },
        { 6.0f, 1, 0.0f },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.lufs);
        const auto depth = rig.access.undoDepth();
        processor.setKeepTarget (step.lufs);
        EXPECT_EQ (rig.access.undoDepth(), depth + step.undoSteps);
        EXPECT_EQ (processor.keepTargetLufs.load(), step.target);
        EXPECT_TRUE (processor.keepTargetReady.load());
    }
}

TEST (LoudnessKeep, TheHistoryKeepsTheNewest300TenthsOfASecond)
{
    KeepRig rig;
    auto& processor = rig.processor;
    const auto amplitude = sineAmplitudeFor (-30.0f);
    rig.keep (1, 0.0f, -18.0f, true);

    // A hair past 30 s, so that the 300th tenth is whole whichever way its sum rounds.
    rig.play (30.05, amplitude);
    // Thirty seconds give exactly 300 entries, one per tenth of a second, and none is hidden yet.
    ASSERT_EQ (processor.keepHistoryCount.load(), 300u);
    EXPECT_EQ (processor.keepHistoryFirstVisible.load(), 0u);
    // Stamps count from 1, so the entry in slot i carries stamp i + 1 before the ring wraps.
    for (uint64_t i = 0; i < 300; ++i)
        ASSERT_EQ (processor.keepHistory[i].stamp.load(), i + 1) << i;

    const auto& newest = processor.keepHistory[299];
    EXPECT_EQ (newest.targetLufs.load(), -18.0f);
    EXPECT_NEAR (newest.inputLufs.load(), -30.0f, 0.1f);
    EXPECT_NEAR (newest.outputLufs.load(), -18.0f, 0.3f);

    rig.play (5.0, amplitude);
    ASSERT_EQ (processor.keepHistoryCount.load(), 350u);
    // After 35 s the ring has wrapped: stamp i + 1 sits in slot i mod 300, so stamps 51 to 350
    // fill every slot.
    for (uint64_t i = 50; i < 350; ++i)
        ASSERT_EQ (processor.keepHistory[i % 300].stamp.load(), i + 1) << i;
}

TEST (LoudnessKeep, AReaderNeverSeesATornHistoryEntryOrReading)
{
    KeepRig rig;
    auto& processor = rig.processor;
    const auto amplitude = sineAmplitudeFor (-30.0f);
    rig.keep (2, 0.0f, -18.0f, true);

    // Each entry is written with a target told by its own stamp, and each reading with a clock
    // time and a length of signal told by its own position, so a mix of two writes shows.
    const auto targetFor = [] (uint64_t stamp) { return -1.0f - (float) (stamp % 59); };
    // Every reading's length must be one of these sizes; the odd 333 makes a length mixed from two
    // writes stand out.
    const int blockSizes[] = { 256, 480, 512, 333 };
    const auto startClock = rig.clock;

    rig.step (amplitude, blockSizes[0]);
    auto slot = processor.getLinkSlot();

    std::atomic<bool> done { false };
    int64_t wholeEntries = 0, tornEntries = 0, readings = 0, tornReadings = 0;

    std::thread reader ([&]
    {
        constexpr auto size = (uint64_t) TarrowinProcessor::keepHistorySize;
        const auto checkEntry = [&] (uint64_t index)
        {
            const auto& entry = processor.keepHistory[index];
            // The stamp is read before and after the fields. A zero or changed stamp means an
            // empty slot or a rewrite during the read, and such an entry is skipped, not judged.
            const auto before = entry.stamp.load();
            const auto input = entry.inputLufs.load();
            const auto target = entry.targetLufs.load();
            const auto output = entry.outputLufs.load();
            if (before == 0 || entry.stamp.load() != before)
                return;

            ++wholeEntries;
            // A whole entry must sit in the slot its stamp maps to, must be no newer than the next
            // write, and must carry its own stamp's target and finite loudness values.
            if ((before - 1) % size != index || before > processor.keepHistoryCount.load() + 1 || target != targetFor (before)
                || ! std::isfinite (input) || ! std::isfinite (output))
                ++tornEntries;
        };

        double lastClock = 0.0;
        for (uint64_t sweep = 0; ! done.load(); ++sweep)
        {
            // The entry written next is where a write in progress is met most often.
            checkEntry (processor.keepHistoryCount.load() % size);
            checkEntry (sweep % size);

            trw::KeepMeterReading reading;
            if (! slot->readKeepReading (reading))
                continue;

            ++readings;
            // The reading's host time is turned back into a sample position from the start clock.
            // Because the clock advances one block per block, that position must equal the block's
            // start, nextSamplePosition minus numSamples.
            const auto position = std::llround ((reading.hostTimeSeconds - startClock) * sampleRate);
            if (reading.sampleRate != sampleRate || reading.nextSamplePosition - reading.numSamples != position
                || std::llround (reading.signalSeconds * sampleRate) != reading.nextSamplePosition
                || std::find (std::begin (blockSizes), std::end (blockSizes), reading.numSamples) == std::end (blockSizes)
                || reading.hostTimeSeconds < lastClock)
                ++tornReadings;
            lastClock = reading.hostTimeSeconds;
        }
    });

    int64_t played = 0;
    // Sixty seconds of signal give about 600 tenths, which is why at least 599 entries are
    // expected.
    for (int b = 0; played < 60 * 48000; ++b)
    {
        // The target is set for the stamp the next entry will receive, before the block that may
        // write it.
        processor.keepTargetLufs.store (targetFor (processor.keepHistoryCount.load() + 1));
        const auto size = blockSizes[b % 4];
        rig.step (amplitude, size);
        played += size;
    }

    done.store (true);
    reader.join();

    EXPECT_GE (processor.keepHistoryCount.load(), 599u);
    EXPECT_GT (wholeEntries, 0);
    EXPECT_EQ (tornEntries, 0);
    EXPECT_GT (readings, 0);
    EXPECT_EQ (tornReadings, 0);
}
