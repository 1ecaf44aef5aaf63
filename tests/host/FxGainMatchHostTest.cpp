// FX Gain Match across two instances of one host, paired only through their state chunks as a
// restored project pairs them, with an effect chain the host plays between them: the After
// finds the chain's delay and brings its output back to the Before's level.

#include "HostFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace trw::host
{
namespace
{
std::unique_ptr<juce::XmlElement> chunkXml (const std::vector<uint8_t>& state)
{
    return juce::AudioProcessor::getXmlFromBinary (state.data(), (int) state.size());
}

std::vector<uint8_t> chunkBytes (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    return { bytes, bytes + block.getSize() };
}

juce::XmlElement* fxChild (juce::XmlElement& chunk)
{
    auto* applied = chunk.getChildByName ("applied");
    return applied != nullptr ? applied->getChildByName ("fxGainMatch") : nullptr;
}

// Noise whose level swings ±6 dB at 2 Hz, so the block levels carry a shape to correlate
// that a steady noise would only give by chance.
Signal swingingNoise (int length, double sampleRate)
{
    juce::Random random (2107);
    Signal signal (2, std::vector<float> ((size_t) length));

    for (int i = 0; i < length; ++i)
    {
        const auto swingDb = 6.0 * std::sin (2.0 * juce::MathConstants<double>::pi * 2.0 * i / sampleRate);
        const auto amplitude = 0.25f * juce::Decibels::decibelsToGain ((float) swingDb);

        for (auto& channel : signal)
            channel[(size_t) i] = amplitude * (random.nextFloat() * 2.0f - 1.0f);
    }

    return signal;
}

// The level of out against in over a stretch of both channels.
double gainDb (const Signal& in, const Signal& out, int start, int length)
{
    double inSum = 0.0, outSum = 0.0;

    for (size_t c = 0; c < in.size(); ++c)
        for (int i = start; i < start + length; ++i)
        {
            inSum += (double) in[c][(size_t) i] * in[c][(size_t) i];
            outSum += (double) out[c][(size_t) i] * out[c][(size_t) i];
        }

    return 10.0 * std::log10 (outSum / inSum);
}
} // namespace

TEST (FxGainMatchHost, AfterInstanceRestoresTheLevelAnEffectChainTookAway)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int length = 10 * 48000;
    constexpr int chainDelay = 480; // 10 ms: exactly ten of the 1 ms level blocks
    constexpr float chainDb = -6.0f;
    constexpr double rampDbPerSecond = 2.0; // medium speed, the chunk's default

    const auto before = createPlugin();
    const auto after = createPlugin();
    ASSERT_NE (before, nullptr);
    ASSERT_NE (after, nullptr);

    // Both chunks edited as a project file would hold them, then restored before activation.
    auto beforeXml = chunkXml (before->saveState());
    auto afterXml = chunkXml (after->saveState());
    ASSERT_NE (beforeXml, nullptr);
    ASSERT_NE (afterXml, nullptr);
    auto* beforeFx = fxChild (*beforeXml);
    auto* afterFx = fxChild (*afterXml);
    ASSERT_NE (beforeFx, nullptr) << "the chunk carries no fxGainMatch child";
    ASSERT_NE (afterFx, nullptr) << "the chunk carries no fxGainMatch child";
    EXPECT_EQ (beforeFx->getIntAttribute ("version"), 1);

    const auto beforeId = beforeFx->getStringAttribute ("id");
    ASSERT_TRUE (beforeId.isNotEmpty()) << "a fresh instance saves no id to be named as a source";
    ASSERT_NE (afterFx->getStringAttribute ("id"), beforeId);

    beforeFx->setAttribute ("mode", 1);
    afterFx->setAttribute ("mode", 2);
    afterFx->setAttribute ("source", beforeId);
    afterFx->setAttribute ("ready", 1);
    afterFx->setAttribute ("baseline", 0.0);
    afterFx->setAttribute ("hold", 0);

    ASSERT_EQ (before->loadState (chunkBytes (*beforeXml)), Steinberg::kResultOk);
    ASSERT_EQ (after->loadState (chunkBytes (*afterXml)), Steinberg::kResultOk);
    ASSERT_EQ (before->prepare (sampleRate, blockSize, 2), Steinberg::kResultOk);
    ASSERT_EQ (after->prepare (sampleRate, blockSize, 2), Steinberg::kResultOk);

    const auto input = swingingNoise (length, sampleRate);
    Signal beforeOut (2, std::vector<float> ((size_t) length));
    Signal afterIn (2, std::vector<float> ((size_t) length));
    Signal afterOut (2, std::vector<float> ((size_t) length));
    const auto chainGain = juce::Decibels::decibelsToGain (chainDb);

    // Tracks in lockstep, as a DAW runs them; the chain between them is the host's.
    for (int start = 0; start < length; start += blockSize)
    {
        const auto count = juce::jmin (blockSize, length - start);

        const float* beforeSource[] = { input[0].data() + start, input[1].data() + start };
        float* beforeTarget[] = { beforeOut[0].data() + start, beforeOut[1].data() + start };
        ASSERT_EQ (before->process (beforeSource, beforeTarget, 2, count, nullptr), Steinberg::kResultOk);

        for (size_t c = 0; c < 2; ++c)
            for (int i = start; i < start + count; ++i)
                afterIn[c][(size_t) i] = i >= chainDelay ? chainGain * beforeOut[c][(size_t) (i - chainDelay)] : 0.0f;

        const float* afterSource[] = { afterIn[0].data() + start, afterIn[1].data() + start };
        float* afterTarget[] = { afterOut[0].data() + start, afterOut[1].data() + start };
        ASSERT_EQ (after->process (afterSource, afterTarget, 2, count, nullptr), Steinberg::kResultOk);
    }

    EXPECT_TRUE (beforeOut == input) << "a Before-only instance must not touch its audio";

    // The gain may move only once a full 3 s window has been compared, and then no faster than
    // the speed's rate.
    const auto blockSeconds = blockSize / sampleRate;
    double previous = 0.0;
    for (int start = blockSize; start + blockSize <= length; start += blockSize)
    {
        const auto gain = gainDb (afterIn, afterOut, start, blockSize);
        const auto seconds = (start + blockSize) / sampleRate;

        if (seconds < 2.5)
        {
            ASSERT_NEAR (gain, 0.0, 0.01) << "the gain moved at " << seconds << " s, before a window was full";
        }

        ASSERT_LE (std::abs (gain - previous), rampDbPerSecond * blockSeconds + 0.01) << "at " << seconds << " s";
        previous = gain;
    }

    const auto lastSecond = gainDb (afterIn, afterOut, length - 48000, 48000);
    EXPECT_NEAR (lastSecond, -chainDb, 0.2);

    // The stored gain follows the moving one, so a project saved now reopens at it.
    auto saved = chunkXml (after->saveState());
    ASSERT_NE (saved, nullptr);
    auto* savedFx = fxChild (*saved);
    ASSERT_NE (savedFx, nullptr);
    EXPECT_EQ (savedFx->getIntAttribute ("mode"), 2);
    EXPECT_EQ (savedFx->getStringAttribute ("source"), beforeId);
    EXPECT_EQ (savedFx->getStringAttribute ("ready"), "1");
    EXPECT_EQ (savedFx->getStringAttribute ("hold"), "0");
    EXPECT_NEAR (savedFx->getDoubleAttribute ("gain"), lastSecond, 0.05);
}
} // namespace trw::host
