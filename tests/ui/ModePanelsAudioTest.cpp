/*
 * These tests set up the Loudness Keep and FX Gain Match panels by typing and clicking, on
 * processors that run audio in this process, and then check the loudness those processors put out.
 * Generated noise is fed through processBlock one block at a time. During playback the panel's
 * refresh is called at a set rate, in place of its timer. Each output is measured with the
 * project's loudness meter on a fresh instance. A fixed seed makes every run hear the same
 * samples.
 */
#include "ui/EditorFixture.h"

#include "engines/LoudnessMeter.h"
#include "ui/panels/FxGainMatchEditor.h"
#include "ui/panels/LoudnessKeepEditor.h"

#include <cmath>
#include <deque>
#include <vector>

// The two gain match panels set up as a user would, on processors that play audio in this
// process: the output loudness they bring about, measured as a listener's meter would.
using namespace editortest;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// Rounds to the nearest whole block, so 6 s gives 6 × 48000 / 512 = 562.5, which rounds to 563
// blocks, and 3 s gives 281.
int blocksIn (double seconds)
{
    return (int) std::lround (seconds * sampleRate / blockSize);
}

// Pink noise by Paul Kellet's filter of white noise, the same on both channels.
class PinkNoise
{
public:
    explicit PinkNoise (int64_t seed) : random (seed) {}

    // The filter state carries over between calls, so successive blocks form one continuous
    // stream. The gain scales the samples linearly, so doubling it raises the level by 6.02 dB.
    juce::AudioBuffer<float> next (float gain)
    {
        juce::AudioBuffer<float> block (2, blockSize);
        for (int i = 0; i < blockSize; ++i)
        {
            // nextFloat is in [0, 1), so white noise spans [-1, 1).
            const auto white = random.nextFloat() * 2.0f - 1.0f;
            b0 = 0.99886f * b0 + white * 0.0555179f;
            b1 = 0.99332f * b1 + white * 0.0750759f;
            b2 = 0.96900f * b2 + white * 0.1538520f;
            b3 = 0.86650f * b3 + white * 0.3104856f;
            b4 = 0.55000f * b4 + white * 0.5329522f;
            b5 = -0.7616f * b5 - white * 0.0168980f;
            // b6 is added before it is reassigned, so its term comes from the previous sample.
            const auto x = (b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362f) * 0.11f;
            b6 = white * 0.115926f;
            block.setSample (0, i, gain * x);
            block.setSample (1, i, gain * x);
        }
        return block;
    }

private:
    juce::Random random;
    float b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
};

// The integrated loudness of a run of blocks.
float loudnessOf (const std::vector<juce::AudioBuffer<float>>& blocks)
{
    // A new meter for each call measures only the blocks passed in, with nothing left over from
    // earlier runs.
    trw::LoudnessMeter meter;
    meter.prepare (sampleRate, 3.0);
    for (const auto& block : blocks)
        meter.process (block);
    return meter.integratedLufs();
}

// The gain that brings the generator's noise to a loudness.
float pinkGainFor (float lufs)
{
    // Uses the same seed as the test's generator, so the calibration measures the same samples the
    // test later plays.
    PinkNoise noise (29);
    std::vector<juce::AudioBuffer<float>> blocks;
    for (int b = 0; b < blocksIn (6.0); ++b)
        blocks.push_back (noise.next (1.0f));
    // Loudness rises by 20·log10(gain). If unity gain measures -18 LUFS and the target is -30, the
    // gain is 10^(-12/20), about 0.251.
    return std::pow (10.0f, (lufs - loudnessOf (blocks)) / 20.0f);
}

// The user typing into a slider's text box and pressing Return.
void typeInto (juce::Slider& slider, const juce::String& text)
{
    // The slider's first Label child is its text box. Selecting all before inserting replaces the
    // old text, and pumping messages lets the committed value reach the processor before the
    // caller checks it.
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
        {
            label->showEditor();
            auto* editor = label->getCurrentTextEditor();
            ASSERT_NE (editor, nullptr);
            editor->selectAll();
            editor->insertTextAtCaret (text);
            pressKey (*editor, juce::KeyPress (juce::KeyPress::returnKey));
            pumpMessages (20);
            return;
        }
    FAIL() << "the slider has no text box";
}

// Mean power of channel 0 over every sample, in dB. Both channels carry the same values. For
// example, a constant amplitude of 0.1 gives 10·log10(0.01) = -20 dB.
double decibels (const std::vector<juce::AudioBuffer<float>>& blocks)
{
    double sum = 0.0;
    size_t count = 0;
    for (const auto& block : blocks)
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            // Squared in double precision so that the long sums keep their accuracy.
            sum += (double) block.getSample (0, i) * block.getSample (0, i);
            ++count;
        }
    return 10.0 * std::log10 (sum / (double) count);
}
} // namespace

TEST (ModePanelsAudio, LoudnessKeepHoldsATypedTargetAndHoldFreezesTheGain)
{
    AssertionLog assertions;
    TarrowinProcessor processor;
    // play moves this clock forward by 512 / 48000 s, about 10.7 ms, per block, so the keep logic
    // sees audio time rather than wall time.
    double clock = 1000.0;
    processor.keepClock = [&clock] { return clock; };
    testrig::setRole (processor, roleVocal);
    processor.prepareToPlay (sampleRate, blockSize);
    ASSERT_TRUE (processor.setGainMatchMode (1));

    LoudnessKeepEditor panel (processor);
    panel.setSize (972, 540);
    OnScreen screen (panel);
    typeInto (panel.targetField, "-20");
    ASSERT_TRUE (processor.keepTargetReady.load());
    ASSERT_FLOAT_EQ (processor.keepTargetLufs.load(), -20.0f);
    click (panel.speedButtons[1], centreOf (panel.speedButtons[1]));
    ASSERT_EQ (processor.keepSpeed.load(), 1);

    PinkNoise noise (29);
    // The input sits near -30 LUFS, so keeping -20 asks for about 10 dB of gain.
    auto gain = pinkGainFor (-30.0f);
    std::vector<juce::AudioBuffer<float>> lastOutput;
    std::vector<juce::AudioBuffer<float>> input;
    // Each block is copied into input before processBlock changes it in place, so input and output
    // line up block for block. The panel refreshes on every second block.
    const auto play = [&] (double seconds, std::vector<juce::AudioBuffer<float>>& output)
    {
        output.clear();
        input.clear();
        for (int b = 0; b < blocksIn (seconds); ++b)
        {
            auto block = noise.next (gain);
            input.push_back (block);
            juce::MidiBuffer midi;
            processor.processBlock (block, midi);
            clock += blockSize / sampleRate;
            output.push_back (block);
            if (b % 2 == 0)
                panel.refresh();
        }
    };

    std::vector<juce::AudioBuffer<float>> settling, steady;
    // output is cleared on every call, so only the last 3 s of the 12 s run are measured.
    play (9.0, settling);
    play (3.0, steady);
    EXPECT_NEAR (loudnessOf (steady), -20.0f, 0.3f) << "the last 3 s of 12";
    EXPECT_EQ (panel.getStatusText(), "KEEPING TARGET");

    click (panel.holdButton, centreOf (panel.holdButton));
    ASSERT_TRUE (processor.keepHold.load());
    // The noise's own level wanders by tenths of a dB from one 2 s stretch to the next, so the
    // output's step is the input's step of 6.02 dB plus the change of the gain between them.
    std::vector<juce::AudioBuffer<float>> held, stepped;
    play (2.0, held);
    // Output power minus input power over the same stretch is the gain in force. If the gain were
    // not held and the keep pulled the doubled input back, the stepped gain would fall by about 6
    // dB and the sum would head toward 0.
    const auto heldGainDb = decibels (held) - decibels (input);
    gain *= 2.0f;
    play (2.0, stepped);
    const auto steppedGainDb = decibels (stepped) - decibels (input);
    EXPECT_NEAR (20.0 * std::log10 (2.0) + steppedGainDb - heldGainDb, 6.0, 0.2) << "the held gain passes the step";
    EXPECT_EQ (panel.getStatusText(), "GAIN HELD");
    EXPECT_TRUE (assertions.failures().empty());
}

namespace
{
// Before -> an effect (a gain and a 10 ms delay) -> After, one block at a time, with noise whose
// level swings ±6 dB at 2 Hz, so the delay search finds a shape to follow.
struct Chain
{
    Chain()
    {
        for (auto* processor : { &before, &after })
            processor->prepareToPlay (sampleRate, blockSize);
    }

    // The sample counter persists across calls, so the 2 Hz swing keeps its phase. The swing
    // factor runs between 10^(-6/20) ≈ 0.5 and 10^(6/20) ≈ 2.
    void play (double seconds, FxGainMatchEditor& panel)
    {
        beforeOut.clear();
        afterOut.clear();
        for (int b = 0; b < blocksIn (seconds); ++b)
        {
            juce::AudioBuffer<float> block (2, blockSize);
            for (int i = 0; i < blockSize; ++i)
            {
                const auto t = (double) sample++ / sampleRate;
                const auto swing = std::pow (10.0, 6.0 * std::sin (2.0 * juce::MathConstants<double>::pi * 2.0 * t) / 20.0);
                const auto x = (float) (0.1 * swing * (random.nextFloat() * 2.0f - 1.0f));
                block.setSample (0, i, x);
                block.setSample (1, i, x);
            }

            juce::MidiBuffer midi;
            before.processBlock (block, midi);
            beforeOut.push_back (block);

            // Read on every block, so a change to effectDb between calls takes effect at the next
            // block.
            const auto effectGain = std::pow (10.0f, effectDb / 20.0f);
            for (int i = 0; i < blockSize; ++i)
            {
                // With the line held at 480 entries, each output sample is the input from 480
                // samples, or 10 ms, earlier. Only channel 0 goes through the delay, and the
                // result is copied to both channels.
                delayLine.push_back (block.getSample (0, i));
                const auto y = effectGain * delayLine.front();
                delayLine.pop_front();
                block.setSample (0, i, y);
                block.setSample (1, i, y);
            }

            after.processBlock (block, midi);
            afterOut.push_back (block);

            // The panel's 100 ms timer.
            if (b % 9 == 0)
                panel.refresh();
        }
    }

    TarrowinProcessor before, after;
    float effectDb = -6.0f;
    std::deque<float> delayLine = std::deque<float> (480, 0.0f);
    juce::Random random { 2107 };
    int64_t sample = 0;
    std::vector<juce::AudioBuffer<float>> beforeOut, afterOut;
};
} // namespace

TEST (ModePanelsAudio, FxGainMatchSetUpOnThePanelsHoldsTheAfterLevel)
{
    AssertionLog assertions;
    Chain chain;
    FxGainMatchEditor beforePanel (chain.before), afterPanel (chain.after);
    for (auto* panel : { &beforePanel, &afterPanel })
        panel->setSize (972, 612);

    beforePanel.placementList.setSelectedId (2, juce::sendNotificationSync);
    afterPanel.placementList.setSelectedId (3, juce::sendNotificationSync);
    // A second of audio lets the After find the Before, so the source list holds exactly one item
    // when the panel refreshes.
    chain.play (1.0, afterPanel);
    afterPanel.refresh();
    ASSERT_EQ (afterPanel.sourceList.getNumItems(), 1);
    afterPanel.sourceList.setSelectedId (1, juce::sendNotificationSync);
    ASSERT_TRUE (afterPanel.captureButton.isEnabled());
    click (afterPanel.captureButton, centreOf (afterPanel.captureButton));

    // The status is polled for up to 30 half-second plays, 15 s in all.
    for (int i = 0; i < 30 && afterPanel.statusLine.getText() != "AUTO"; ++i)
        chain.play (0.5, afterPanel);
    ASSERT_EQ (afterPanel.statusLine.getText(), "AUTO");

    chain.play (3.0, afterPanel);
    const auto balanced = loudnessOf (chain.afterOut);

    // The effect steps from -6 dB to 0 dB, which is +6 dB. The first 6 s let the correction
    // settle, and the following 3 s are measured.
    chain.effectDb = 0.0f;
    chain.play (6.0, afterPanel);
    chain.play (3.0, afterPanel);
    EXPECT_NEAR (loudnessOf (chain.afterOut), balanced, 0.5f) << "9 s after a +6 dB effect step";

    OnScreen screen (afterPanel);
    // The effect stays 6 dB above the balanced level, so capping the correction at 3 dB leaves the
    // output 3 dB above balanced.
    typeInto (afterPanel.gainLimit, "3");
    ASSERT_FLOAT_EQ (chain.after.getFxGainMatch().getSettings().limitDb, 3.0f);
    chain.play (6.0, afterPanel);
    chain.play (3.0, afterPanel);
    EXPECT_NEAR (loudnessOf (chain.afterOut) - balanced, 3.0f, 0.3f) << "the correction stops at the limit";
    EXPECT_EQ (afterPanel.statusLine.getText(), "GAIN LIMIT");

    // Raising the limit to 24 dB lifts the cap, so Match Before can follow the Before's loudness.
    typeInto (afterPanel.gainLimit, "24");
    click (afterPanel.matchButton, centreOf (afterPanel.matchButton));
    chain.play (6.0, afterPanel);
    chain.play (3.0, afterPanel);
    EXPECT_NEAR (loudnessOf (chain.afterOut), loudnessOf (chain.beforeOut), 0.5f) << "Match Before";
    EXPECT_TRUE (assertions.failures().empty());
}
