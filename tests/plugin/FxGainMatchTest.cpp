#include "helpers/ProcessorRig.h"
#include "helpers/ProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>

// FX Gain Match through whole processors: the block road runs the After side first and the
// Before side last, and the settings travel with the state chunk, undo and the A/B slots.

using namespace testrig;

namespace
{
// 512-sample blocks; at 48 kHz ten seconds are 937 whole blocks and one second 93.
constexpr int blockSize = 512;

// Returns the processor's state chunk, used both to restore other instances and to compare saves
// byte for byte.
juce::MemoryBlock save (TarrowinProcessor& processor)
{
    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    return chunk;
}

// Hands the whole chunk to setStateInformation, with its size cast to int.
void load (TarrowinProcessor& processor, const juce::MemoryBlock& chunk)
{
    processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
}

// The chunk with its XML changed by `edit`.
juce::MemoryBlock edited (const juce::MemoryBlock& chunk, const std::function<void (juce::XmlElement&)>& edit)
{
    // Decodes the chunk with JUCE's binary XML helper, lets edit change the root, then encodes it
    // back so it loads like a saved chunk. The result is dereferenced unchecked, so the chunk must
    // decode.
    auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    edit (*xml);
    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*xml, result);
    return result;
}

// Every field gets a value away from the defaults, the name with non-ASCII text, so a round trip
// that drops or garbles any field is caught. The id is not set; the tests expect the engine to
// keep its own id after setSettings.
trw::FxGainMatchSettings someSettings (const juce::String& source)
{
    trw::FxGainMatchSettings settings;
    settings.mode = 3;
    settings.speed = 2;
    settings.source = source;
    settings.name = juce::String::fromUTF8 ("Bus \xe2\x80\x94 \xe3\x83\x9c\xe3\x83\xbc\xe3\x82\xab\xe3\x83\xab");
    settings.hold = false;
    settings.bypass = true;
    settings.ready = true;
    settings.baselineDb = -3.5f;
    settings.gainDb = 4.25f;
    settings.limitDb = 9.0f;
    settings.delayMs = 12;
    return settings;
}

::testing::AssertionResult sameSettings (const trw::FxGainMatchSettings& a, const trw::FxGainMatchSettings& b)
{
    // Renders every field, id included, into one string and compares those; floats therefore
    // compare by their text, and a failure prints both renderings.
    const auto describe = [] (const trw::FxGainMatchSettings& s)
    {
        return juce::String (s.mode) + " " + juce::String (s.speed) + " [" + s.id + "] [" + s.source + "] [" + s.name + "] "
               + juce::String ((int) s.hold) + juce::String ((int) s.bypass) + juce::String ((int) s.ready) + " "
               + juce::String (s.baselineDb) + " " + juce::String (s.gainDb) + " " + juce::String (s.limitDb) + " "
               + juce::String (s.delayMs);
    };

    if (describe (a) == describe (b))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << describe (a) << "\n vs " << describe (b);
}

// Mean power in dB: 10·log10 of the mean of x²; for a constant 0.1 that is 10·log10(0.01) = -20
// dB. An empty vector divides by zero.
double rmsDb (const std::vector<float>& samples)
{
    double sum = 0.0;
    for (auto x : samples)
        sum += (double) x * x;
    return 10.0 * std::log10 (sum / (double) samples.size());
}
} // namespace

TEST (FxGainMatchProcessors, AnAfterBehindAQuieterChainMatchesTheBeforeLevel)
{
    // No play head: both instances count their own samples from the same start, as hosts that
    // report no transport do.
    TarrowinProcessor before, after;
    for (auto* processor : { &before, &after })
        processor->prepareToPlay (sampleRate, blockSize);

    TarrowinProcessorTestAccess beforeAccess (before), afterAccess (after);
    // Before is set to mode 1. After is set to mode 2, its source is Before's id, and it is asked
    // to take a zero reference.
    beforeAccess.fxGainMatch().setMode (1);
    auto settings = afterAccess.fxGainMatch().getSettings();
    settings.mode = 2;
    settings.source = beforeAccess.fxGainMatch().getSettings().id;
    afterAccess.fxGainMatch().setSettings (settings);
    afterAccess.fxGainMatch().requestZeroReference();

    // The chain: -6 dB and a 10 ms delay.
    const auto chainGain = std::pow (10.0f, -6.0f / 20.0f);
    // Prefilled with 480 zeros, so each push/pop pair delays by exactly 480 samples, 10 ms at 48
    // kHz.
    std::deque<float> delayLine (480, 0.0f);
    // Fixed seed, so the noise and the result repeat from run to run.
    juce::Random random (7);
    std::vector<float> lastIn, lastOut;
    const int blocks = (int) (10.0 * sampleRate / blockSize);

    for (int b = 0; b < blocks; ++b)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int i = 0; i < blockSize; ++i)
        {
            const auto t = (double) (b * blockSize + i) / sampleRate;
            // swing is 10^(6·sin(2π·2·t)/20), a 2 Hz level wobble between 0.5 and 2 (±6 dB) on top
            // of noise at amplitude 0.1.
            const auto swing = std::pow (10.0, 6.0 * std::sin (2.0 * juce::MathConstants<double>::pi * 2.0 * t) / 20.0);
            const auto x = (float) (0.1 * swing * (random.nextFloat() * 2.0f - 1.0f));
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }

        juce::MidiBuffer midi;
        // The Before side processes the block in place first; the chain and then the After side
        // work on its output.
        before.processBlock (buffer, midi);

        for (int i = 0; i < blockSize; ++i)
        {
            // The chain scales by -6 dB, delays by 480 samples and writes the same mono signal to
            // both channels.
            delayLine.push_back (buffer.getSample (0, i) * chainGain);
            const auto y = delayLine.front();
            delayLine.pop_front();
            buffer.setSample (0, i, y);
            buffer.setSample (1, i, y);
        }

        // Only the final 93 blocks, about one second after the match has settled, are captured for
        // the level comparison.
        const bool lastSecond = b >= blocks - (int) (sampleRate / blockSize);
        if (lastSecond)
            lastIn.insert (lastIn.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);

        after.processBlock (buffer, midi);

        if (lastSecond)
            lastOut.insert (lastOut.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }

    const auto status = afterAccess.fxGainMatch().getStatus();
    // The After side must report status 8; on failure the message prints that status's text.
    EXPECT_EQ (status.status, 8) << trw::FxGainMatchEngine::statusText (status.status);
    EXPECT_NEAR (status.measuredDelayMs, 10.0f, 0.01f);
    // The After's output should come out 6 dB above its input, undoing the chain's -6 dB.
    EXPECT_NEAR (rmsDb (lastOut) - rmsDb (lastIn), 6.0, 0.1);
    EXPECT_EQ (beforeAccess.fxGainMatch().getStatus().status, 1);
    EXPECT_NEAR (afterAccess.fxGainMatch().getSettings().gainDb, 6.0f, 0.1f);
}

TEST (FxGainMatchProcessors, SettingsTravelWithTheChunkUndoAndBothAbSlots)
{
    TarrowinProcessor processor;
    TarrowinProcessorTestAccess access (processor);
    auto& engine = access.fxGainMatch();
    // The engine's own id, captured before any settings are applied.
    const auto ownId = engine.getSettings().id;

    auto first = someSettings ("0123456789abcdef0123456789abcdef");
    engine.setSettings (first);
    // setSettings leaves the id alone, so the expected copy takes the engine's id.
    first.id = ownId;
    ASSERT_TRUE (sameSettings (engine.getSettings(), first));

    // Undo brings back what was set before the step.
    processor.pushUndoSnapshot();
    auto second = first;
    second.mode = 2;
    second.name = "second";
    second.baselineDb = 7.0f;
    engine.setSettings (second);
    // Undo restores the settings from before the snapshot, and redo brings the second ones back.
    processor.undo();
    EXPECT_TRUE (sameSettings (engine.getSettings(), first));
    processor.redo();
    EXPECT_TRUE (sameSettings (engine.getSettings(), second));

    // Slot B gets its own settings; A keeps the first ones.
    processor.undo();
    processor.switchAbSlot (1);
    engine.setSettings (second);
    processor.switchAbSlot (0);
    EXPECT_TRUE (sameSettings (engine.getSettings(), first));

    // Both slots survive a save and a load into a new instance, the id included.
    TarrowinProcessor restored;
    TarrowinProcessorTestAccess restoredAccess (restored);
    load (restored, save (processor));
    EXPECT_TRUE (sameSettings (restoredAccess.fxGainMatch().getSettings(), first));
    restored.switchAbSlot (1);
    EXPECT_TRUE (sameSettings (restoredAccess.fxGainMatch().getSettings(), second));
    // Saving, loading into a fresh instance and saving again must give the same bytes, so the
    // chunk is stable under a round trip.
    EXPECT_EQ (save (restored).toBase64Encoding(), [&] {
        TarrowinProcessor again;
        load (again, save (restored));
        return save (again).toBase64Encoding();
    }());
}

TEST (FxGainMatchProcessors, AChunkWithoutUsableSettingsGivesTheDefaultsAndKeepsTheId)
{
    // Three damaged chunks: the applied element removed, the fxGainMatch version raised to 2, or
    // the fxGainMatch child removed. Each must load as default settings.
    const auto dropApplied = [] (juce::XmlElement& root) { root.removeChildElement (root.getChildByName ("applied"), true); };
    const auto laterVersion = [] (juce::XmlElement& root)
    { root.getChildByName ("applied")->getChildByName ("fxGainMatch")->setAttribute ("version", 2); };
    const auto dropChild = [] (juce::XmlElement& root)
    {
        auto* applied = root.getChildByName ("applied");
        applied->removeChildElement (applied->getChildByName ("fxGainMatch"), true);
    };

    for (const auto& [what, edit] : { std::pair<const char*, std::function<void (juce::XmlElement&)>> { "no applied", dropApplied },
                                      { "version 2", laterVersion },
                                      { "no fxGainMatch", dropChild } })
    {
        SCOPED_TRACE (what);

        TarrowinProcessor source;
        TarrowinProcessorTestAccess sourceAccess (source);
        sourceAccess.fxGainMatch().setSettings (someSettings ("feed"));
        const auto chunk = edited (save (source), edit);

        TarrowinProcessor target;
        TarrowinProcessorTestAccess access (target);
        // The target starts from non-default settings, so anything left over after the load would
        // show up.
        access.fxGainMatch().setSettings (someSettings ("other"));
        const auto ownId = access.fxGainMatch().getSettings().id;
        load (target, chunk);

        // Default-constructed settings carrying the target's own id: the load resets the fields
        // but keeps the id.
        trw::FxGainMatchSettings defaults;
        defaults.id = ownId;
        EXPECT_TRUE (sameSettings (access.fxGainMatch().getSettings(), defaults));
    }
}
