// The bundle through JUCE's VST3 hosting, as JUCE-based DAWs load it: what they list, and
// several instances sharing one loaded binary.

#include "HostFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace trw::host
{
TEST (JuceHost, DescribesThePlugin)
{
    juce::String error;
    // describeWithJuce reads the bundle through JUCE's VST3 format, so each field checked below is
    // the value a JUCE-based DAW would list.
    const auto description = describeWithJuce (bundleUnderTest(), error);
    ASSERT_NE (description, nullptr) << error;

    EXPECT_EQ (description->pluginFormatName, "VST3");
    EXPECT_EQ (description->name, "Ostrevan");
    EXPECT_EQ (description->manufacturerName, "Halvorne");
    EXPECT_EQ (description->version, "1.0.2");
    EXPECT_EQ (description->category, "Fx");
    // A stereo-in, stereo-out effect rather than an instrument; the unique id only has to be
    // non-zero here, not a particular value.
    EXPECT_FALSE (description->isInstrument);
    EXPECT_EQ (description->numInputChannels, 2);
    EXPECT_EQ (description->numOutputChannels, 2);
    EXPECT_NE (description->uniqueId, 0);
}

// Two instances come from one description, and the test checks the module stays loaded once while
// their settings stay apart, including after one is destroyed.
TEST (JuceHost, InstancesShareTheBinaryAndKeepTheirOwnSettings)
{
    // Four blocks of 512 frames give 2048 frames per channel of test signal.
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int numBlocks = 4;

    juce::String error;
    const auto description = describeWithJuce (bundleUnderTest(), error);
    ASSERT_NE (description, nullptr) << error;

    auto vocal = createWithJuce (*description, sampleRate, blockSize, error);
    ASSERT_NE (vocal, nullptr) << error;
    // Both instances are created before either is prepared, so the second create happens while the
    // first already holds the binary.
    auto plain = createWithJuce (*description, sampleRate, blockSize, error);
    ASSERT_NE (plain, nullptr) << error;

    // One loaded copy means the second create reused the module the first one loaded.
    EXPECT_EQ (countLoadedCopies (moduleBinary (bundleUnderTest())), 1);

    // Only the first instance turns VOCAL with +6 dB on its section A.
    auto* role = findJuceParameter (*vocal, "Role");
    auto* offset = findJuceParameter (*vocal, "Offset A");
    ASSERT_NE (role, nullptr);
    ASSERT_NE (offset, nullptr);
    // setValue takes normalised values: Role 1.0 reads "Vocal", and Offset 0.75 maps to -12 + 0.75
    // × 24 = +6 dB, which is the "6.0" that Parameters.TextConvertsBothWays expects.
    role->setValue (1.0f);
    offset->setValue (0.75f);

    // Parameters are set before prepareToPlay, so both instances start processing with their
    // settings already in place.
    for (auto* instance : { vocal.get(), plain.get() })
        instance->prepareToPlay (sampleRate, blockSize);

    // The linear gain for +6 dB is 10^(6/20), about 1.995.
    const auto target = std::pow (10.0f, 6.0f / 20.0f);
    // Both instances get the same noise, so any difference between their outputs comes only from
    // their settings.
    const auto signal = noiseSignal (2, blockSize * numBlocks, 3);
    juce::MidiBuffer midi;

    // Interleaved blocks, as a DAW runs two tracks.
    for (int block = 0; block < numBlocks; ++block)
    {
        // processBlock works in place, so each block needs fresh buffers, each holding its own
        // copy of the same slice.
        juce::AudioBuffer<float> vocalBuffer (2, blockSize), plainBuffer (2, blockSize);

        for (int channel = 0; channel < 2; ++channel)
        {
            // Block b starts at frame b × 512; for example, block 2 starts at frame 1024.
            const auto* source = signal[(size_t) channel].data() + block * blockSize;
            vocalBuffer.copyFrom (channel, 0, source, blockSize);
            plainBuffer.copyFrom (channel, 0, source, blockSize);
        }

        vocal->processBlock (vocalBuffer, midi);
        plain->processBlock (plainBuffer, midi);

        for (int channel = 0; channel < 2; ++channel)
        {
            const auto* source = signal[(size_t) channel].data() + block * blockSize;

            // memcmp demands bit-exact passthrough: the plain instance on its defaults must not
            // change a single sample.
            EXPECT_EQ (std::memcmp (plainBuffer.getReadPointer (channel), source, sizeof (float) * blockSize), 0)
                << "the plain instance changed block " << block;

            // Past the first block's ramp the vocal instance plays the offset.
            if (block > 0)
            {
                // Every 37th sample (0, 37, … 481) is checked to 1e-6; block 0 is skipped because
                // its ramp has not reached the target yet.
                for (int i = 0; i < blockSize; i += 37)
                    EXPECT_NEAR (vocalBuffer.getSample (channel, i), source[i] * target, 1.0e-6f) << "block " << block;
            }
        }
    }

    // Either instance may go first; the other keeps running on the shared binary.
    vocal.reset();

    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int channel = 0; channel < 2; ++channel)
        buffer.copyFrom (channel, 0, signal[(size_t) channel].data(), blockSize);

    // After vocal is gone, plain must still process through the shared binary and pass the first
    // block through unchanged.
    plain->processBlock (buffer, midi);
    EXPECT_EQ (std::memcmp (buffer.getReadPointer (0), signal[0].data(), sizeof (float) * blockSize), 0);
    // Destroying one instance must leave the binary loaded for the other.
    EXPECT_EQ (countLoadedCopies (moduleBinary (bundleUnderTest())), 1);
}

TEST (JuceHost, RawAndJuceHostedInstancesCoexist)
{
    juce::String error;
    const auto description = describeWithJuce (bundleUnderTest(), error);
    ASSERT_NE (description, nullptr) << error;

    const auto hosted = createWithJuce (*description, 44100.0, 256, error);
    ASSERT_NE (hosted, nullptr) << error;

    // PluginInstance::create hosts the bundle directly rather than through JUCE, yet still shares
    // the single loaded copy counted on the next check.
    const auto raw = PluginInstance::create (error);
    ASSERT_NE (raw, nullptr) << error;
    ASSERT_EQ (raw->prepare (44100.0, 256, 2), Steinberg::kResultOk);

    EXPECT_EQ (countLoadedCopies (moduleBinary (bundleUnderTest())), 1);

    hosted->prepareToPlay (44100.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    // A silent block runs the JUCE-hosted instance once, so both hosts have processed before the
    // raw render is compared.
    buffer.clear();
    juce::MidiBuffer midi;
    hosted->processBlock (buffer, midi);

    const auto input = noiseSignal (2, 256, 11);
    // A 256-frame input at block size 256 is one block, and the raw instance on its defaults must
    // return it exactly.
    const auto rendered = render (*raw, input, 256);
    ASSERT_EQ (rendered.result, Steinberg::kResultOk);
    EXPECT_EQ (rendered.output, input);
}

} // namespace trw::host

namespace trw::host
{
// An INST and two VOCALs of one process pair by themselves; until a section is learned none
// of them changes its audio.
TEST (RawHost, InstAndTwoVocalsPassTheirAudioUntilASectionIsLearned)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 480;
    // 100 blocks of 480 frames make one second at 48 kHz.
    constexpr int length = blockSize * 100;

    struct Track
    {
        // A normalised Role value: 0.5 reads "Inst" and 1.0 reads "Vocal", as in
        // Parameters.TextConvertsBothWays.
        double role;
        std::unique_ptr<PluginInstance> plugin;
        Signal input;
    };

    std::vector<Track> tracks;
    for (const auto role : { 0.5, 1.0, 1.0 })
    {
        juce::String error;
        auto plugin = PluginInstance::create (error);
        ASSERT_NE (plugin, nullptr) << error;
        ASSERT_EQ (plugin->prepare (sampleRate, blockSize, 2), Steinberg::kResultOk);
        // The third argument is tracks.size() + 11, so the three tracks get 11, 12 and 13 and
        // their noise differs.
        tracks.push_back ({ role, std::move (plugin), noiseSignal (2, length, (juce::int64) tracks.size() + 11) });
    }

    // Outputs are allocated at full length up front, so each block writes its own slice in place.
    std::vector<Signal> outputs (tracks.size(), Signal (2, std::vector<float> ((size_t) length)));
    ParameterChanges changes;

    // Blocks in lockstep, as a DAW runs its tracks; the roles arrive as parameter changes.
    for (int start = 0; start < length; start += blockSize)
        for (size_t t = 0; t < tracks.size(); ++t)
        {
            auto& track = tracks[t];
            // The same ParameterChanges is reused for every call and cleared each time, so Role is
            // sent only in a track's first block.
            changes.clear();
            if (start == 0)
                changes.add (*track.plugin->findParameter ("Role"), 0, track.role);

            const float* in[] = { track.input[0].data() + start, track.input[1].data() + start };
            float* out[] = { outputs[t][0].data() + start, outputs[t][1].data() + start };
            ASSERT_EQ (track.plugin->process (in, out, 2, blockSize, &changes), Steinberg::kResultOk);
        }

    // Bit-exact comparison over the whole second: no track may alter its audio while nothing is
    // learned.
    for (size_t t = 0; t < tracks.size(); ++t)
        for (size_t c = 0; c < 2; ++c)
            EXPECT_EQ (std::memcmp (outputs[t][c].data(), tracks[t].input[c].data(), sizeof (float) * (size_t) length), 0)
                << "track " << t << " channel " << c;
}
} // namespace trw::host
