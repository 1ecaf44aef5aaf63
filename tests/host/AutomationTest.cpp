// Section and offset automation reach the processor point by point, on their samples, through
// the plug-in's own VST3 client.

#include "HostFixture.h"

#include <pluginterfaces/vst/ivstautomationstate.h>

#include <gtest/gtest.h>

#include <cmath>

namespace trw::host
{
namespace
{
// Settings every AutomatedVocal render shares: 48 kHz, stereo, 512-sample blocks. The level is
// 0.5, so dividing an output sample by it gives the applied gain, and that division is exact in
// floating point.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr float level = 0.5f;
// The tests here and in the audio tests treat 1.0, the top of the Role parameter's normalised
// range, as the VOCAL role.
constexpr double roleVocal = 1.0;

// Maps dB onto the -12..+12 dB parameter range, so +6 dB gives 18/24 = 0.75. Section n becomes
// n/15, and gainOf turns dB into linear amplitude, where +6 dB is about 1.995.
double offsetValue (double decibels) { return (decibels + 12.0) / 24.0; }
double sectionValue (int section) { return section / 15.0; }
float gainOf (double decibels) { return (float) std::pow (10.0, decibels / 20.0); }

// Creates a stereo instance and prepares it, then looks up the ids of Role, Section, Offset A and
// Offset B by their titles. Creation and prepare failures are recorded without stopping the test.
struct AutomatedVocal
{
    AutomatedVocal()
    {
        juce::String error;
        plugin = PluginInstance::create (error);
        EXPECT_NE (plugin, nullptr) << error;
        EXPECT_EQ (plugin->prepare (sampleRate, blockSize, 2), Steinberg::kResultOk);

        role = *plugin->findParameter ("Role");
        section = *plugin->findParameter ("Section");
        offsetA = *plugin->findParameter ("Offset A");
        offsetB = *plugin->findParameter ("Offset B");
    }

    // Two blocks: the first makes the instance a VOCAL on section A with the given offsets,
    // the second carries `points`. Returns the second block's gain per sample.
    std::vector<float> secondBlockGain (double offsetADb, double offsetBDb,
                                        const std::function<void (ParameterChanges&)>& points)
    {
        // render calls this once per block with the block's first sample. Block 0 makes the
        // instance VOCAL on section A and sets both offsets at sample 0. Each later block gets
        // only the caller's points. The unnamed middle argument is not used.
        const auto automation = [&] (int blockStart, int, ParameterChanges& changes)
        {
            if (blockStart == 0)
            {
                changes.add (role, 0, roleVocal);
                changes.add (section, 0, sectionValue (0));
                changes.add (offsetA, 0, offsetValue (offsetADb));
                changes.add (offsetB, 0, offsetValue (offsetBDb));
            }
            else
            {
                points (changes);
            }
        };

        // Exactly two blocks are rendered, so the second block starts at sample blockSize and all
        // its points are relative to that start.
        const auto rendered = render (*plugin, constantSignal (2, 2 * blockSize, level), blockSize, automation);
        EXPECT_EQ (rendered.result, Steinberg::kResultOk);

        std::vector<float> gain;
        for (int i = blockSize; i < 2 * blockSize; ++i)
        {
            // Both channels must carry the same gain, so only channel 0's value is returned.
            EXPECT_EQ (rendered.output[0][(size_t) i], rendered.output[1][(size_t) i]);
            gain.push_back (rendered.output[0][(size_t) i] / level);
        }
        return gain;
    }

    std::unique_ptr<PluginInstance> plugin;
    vst::ParamID role {}, section {}, offsetA {}, offsetB {};
};
} // namespace

// Offset A is 0 dB and offset B is +6 dB. Switching to section B at sample 100 ramps the gain from
// 1 to about 1.995 over 144 samples (3 ms at 48 kHz). At sample 100+72 this gives about 1.4976.
TEST (Automation, SectionChangeInsideABlockRampsFromItsSample)
{
    AutomatedVocal vocal;
    const auto gain = vocal.secondBlockGain (0.0, 6.0, [&] (ParameterChanges& changes)
                                             { changes.add (vocal.section, 100, sectionValue (1)); });

    const auto target = gainOf (6.0);
    for (int j = 0; j < 100; ++j)
        ASSERT_FLOAT_EQ (gain[(size_t) j], 1.0f) << j;

    // k runs up to 144 inclusive: at k = 144 the line reaches the target, which must then hold.
    for (int k = 0; k <= 144; ++k)
        ASSERT_NEAR (gain[(size_t) (100 + k)], 1.0f + (target - 1.0f) * (float) k / 144.0f, 1.0e-5f) << k;

    // Sample 511 lies well past 100+144, so it must sit on the held target.
    ASSERT_NEAR (gain.back(), target, 1.0e-5f);
}

TEST (Automation, OffsetPointInsideABlockLandsOnItsSample)
{
    AutomatedVocal vocal;
    const auto gain = vocal.secondBlockGain (0.0, 0.0, [&] (ParameterChanges& changes)
                                             { changes.add (vocal.offsetA, 200, offsetValue (6.0)); });

    // A line from where the previous block ended (0 dB) to the point.
    for (int j = 0; j < blockSize; ++j)
    {
        // The line runs in dB from the previous block's end (step 0) to the point (step 201).
        // Sample j is step j+1, so j = 0 gets 6/201 dB and j = 200 gets exactly 6 dB. The gain is
        // therefore not linear in j.
        const auto decibels = j <= 200 ? 6.0 * (j + 1) / 201.0 : 6.0;
        ASSERT_NEAR (gain[(size_t) j], gainOf (decibels), 1.0e-5f) << j;
    }
}

// 256 zero-dB points fill samples 0..255, and a 257th point at sample 400 asks for +12 dB. At
// sample 300 the line gives 12 × 46/146, about 3.78 dB.
TEST (Automation, PointsPastTheQueueReplaceItsLastPoint)
{
    AutomatedVocal vocal;
    const auto gain = vocal.secondBlockGain (0.0, 0.0, [&] (ParameterChanges& changes)
                                             {
                                                 for (int offset = 0; offset < 256; ++offset)
                                                     changes.add (vocal.offsetA, offset, offsetValue (0.0));
                                                 changes.add (vocal.offsetA, 400, offsetValue (12.0));
                                             });

    // The 257th point took the place of the one at sample 255, so the line starts at 254.
    for (const int j : { 254, 300, 399, 400, 511 })
    {
        const auto decibels = j >= 400 ? 12.0 : 12.0 * (j - 254) / (400.0 - 254.0);
        EXPECT_NEAR (gain[(size_t) j], gainOf (decibels), 1.0e-5f) << j;
    }
}

// The controller must implement IAutomationState and accept each of the four states with
// kResultTrue.
TEST (Automation, ControllerAnswersTheHostsAutomationState)
{
    juce::String error;
    const auto plugin = PluginInstance::create (error);
    ASSERT_NE (plugin, nullptr) << error;

    // FUnknownPtr queries the interface from the controller and stays empty if the controller does
    // not offer it.
    Steinberg::FUnknownPtr<vst::IAutomationState> automationState (&plugin->controller());
    ASSERT_TRUE (automationState);

    for (const auto state : { vst::IAutomationState::kReadState, vst::IAutomationState::kWriteState,
                              vst::IAutomationState::kReadWriteState, vst::IAutomationState::kNoAutomation })
        EXPECT_EQ (automationState->setAutomationState (state), Steinberg::kResultTrue);
}
} // namespace trw::host
