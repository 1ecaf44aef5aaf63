// Bus layouts: one main input and output, mono or stereo, with the same width on both sides.

#include "HostFixture.h"

#include <gtest/gtest.h>

namespace trw::host
{
// The component must report exactly one audio bus each way and no event buses. Each main bus must
// be named Input or Output, have two channels, be active by default, and be arranged as stereo.
TEST (Buses, OneStereoMainBusEachWay)
{
    const auto plugin = createPlugin();
    ASSERT_NE (plugin, nullptr);
    auto& component = plugin->component();

    EXPECT_EQ (component.getBusCount (vst::kAudio, vst::kInput), 1);
    EXPECT_EQ (component.getBusCount (vst::kAudio, vst::kOutput), 1);
    EXPECT_EQ (component.getBusCount (vst::kEvent, vst::kInput), 0);
    EXPECT_EQ (component.getBusCount (vst::kEvent, vst::kOutput), 0);

    struct Case
    {
        vst::BusDirection direction;
        const char* name;
    };

    // Both directions get the same checks. SCOPED_TRACE tags each failure with the bus name.
    for (const auto& c : { Case { vst::kInput, "Input" }, Case { vst::kOutput, "Output" } })
    {
        SCOPED_TRACE (c.name);

        vst::BusInfo info {};
        ASSERT_EQ (component.getBusInfo (vst::kAudio, c.direction, 0, info), Steinberg::kResultOk);
        EXPECT_EQ (toString (info.name), c.name);
        EXPECT_EQ (info.channelCount, 2);
        EXPECT_EQ (info.busType, vst::kMain);
        EXPECT_NE (info.flags & vst::BusInfo::kDefaultActive, 0u);

        // The processor's arrangement must agree with the two-channel BusInfo the component
        // reported.
        vst::SpeakerArrangement arrangement = 0;
        ASSERT_EQ (plugin->processor().getBusArrangement (c.direction, 0, arrangement), Steinberg::kResultTrue);
        EXPECT_EQ (arrangement, vst::SpeakerArr::kStereo);
    }
}

// Only mono or stereo with the same width on both sides is accepted. Matching 5.1 and quadro
// layouts are refused too, so equal width alone is not enough.
TEST (Buses, AcceptsOnlyMatchingMonoOrStereo)
{
    struct Case
    {
        const char* label;
        vst::SpeakerArrangement in;
        vst::SpeakerArrangement out;
        bool accepted;
    };

    using namespace vst::SpeakerArr;
    const Case cases[] = {
        { "mono to mono", kMono, kMono, true },
        { "stereo to stereo", kStereo, kStereo, true },
        { "mono to stereo", kMono, kStereo, false },
        { "stereo to mono", kStereo, kMono, false },
        { "5.1 to 5.1", k51, k51, false },
        { "stereo to 5.1", kStereo, k51, false },
        { "quadro to quadro", k40Music, k40Music, false },
    };

    const auto plugin = createPlugin();
    ASSERT_NE (plugin, nullptr);
    auto& processor = plugin->processor();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);

        auto in = c.in;
        auto out = c.out;
        // setBusArrangements takes an array and a count per direction. Here there is one bus on
        // each side.
        const auto result = processor.setBusArrangements (&in, 1, &out, 1);
        EXPECT_EQ (result, c.accepted ? Steinberg::kResultTrue : Steinberg::kResultFalse);

        // After an accepted layout, the processor must report exactly what was set.
        if (c.accepted)
        {
            vst::SpeakerArrangement actualIn = 0, actualOut = 0;
            ASSERT_EQ (processor.getBusArrangement (vst::kInput, 0, actualIn), Steinberg::kResultTrue);
            ASSERT_EQ (processor.getBusArrangement (vst::kOutput, 0, actualOut), Steinberg::kResultTrue);
            EXPECT_EQ (actualIn, c.in);
            EXPECT_EQ (actualOut, c.out);
        }

        // A refusal must leave the plug-in able to take a supported layout and run with it.
        auto stereo = kStereo;
        auto stereoOut = kStereo;
        // This reset also means every case starts from stereo, whatever the previous case left
        // behind.
        EXPECT_EQ (processor.setBusArrangements (&stereo, 1, &stereoOut, 1), Steinberg::kResultTrue);
    }

    // After the whole run of accepted and refused layouts, the instance must still prepare at 48
    // kHz with 256-sample blocks in stereo.
    EXPECT_EQ (plugin->prepare (48000.0, 256, 2), Steinberg::kResultOk);
}

TEST (Buses, MoreBusesThanThePluginHasAreRefused)
{
    const auto plugin = createPlugin();
    ASSERT_NE (plugin, nullptr);

    // The stock client answered `false` here, which is kResultOk in VST3.
    vst::SpeakerArrangement two[] = { vst::SpeakerArr::kStereo, vst::SpeakerArr::kStereo };
    // Two buses each way are refused, and so is one input against two outputs. The plug-in has one
    // bus per side.
    EXPECT_EQ (plugin->processor().setBusArrangements (two, 2, two, 2), Steinberg::kResultFalse);
    EXPECT_EQ (plugin->processor().setBusArrangements (two, 1, two, 2), Steinberg::kResultFalse);
}

// Loads the bundle through JUCE's own VST3 hosting. That host must accept and refuse the same
// layouts as the direct VST3 calls. Once set to mono, it must count one channel each way.
TEST (Buses, JuceHostSeesTheSameLayouts)
{
    juce::String error;
    const auto description = describeWithJuce (bundleUnderTest(), error);
    ASSERT_NE (description, nullptr) << error;

    const auto instance = createWithJuce (*description, 48000.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;

    // Builds a layout with exactly one input bus and one output bus.
    const auto layout = [] (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
    {
        juce::AudioProcessor::BusesLayout result;
        result.inputBuses.add (in);
        result.outputBuses.add (out);
        return result;
    };

    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    EXPECT_TRUE (instance->checkBusesLayoutSupported (layout (mono, mono)));
    EXPECT_TRUE (instance->checkBusesLayoutSupported (layout (stereo, stereo)));
    EXPECT_FALSE (instance->checkBusesLayoutSupported (layout (mono, stereo)));
    EXPECT_FALSE (instance->checkBusesLayoutSupported (layout (stereo, mono)));
    EXPECT_FALSE (instance->checkBusesLayoutSupported (layout (juce::AudioChannelSet::create5point1(),
                                                               juce::AudioChannelSet::create5point1())));

    EXPECT_TRUE (instance->setBusesLayout (layout (mono, mono)));
    EXPECT_EQ (instance->getTotalNumInputChannels(), 1);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 1);
}

} // namespace trw::host
