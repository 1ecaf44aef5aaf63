// The audio road as a DAW hears it: untouched without a role, and the section gain of a VOCAL
// instance reached through a 3 ms linear ramp.

#include "HostFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace trw::host
{
namespace
{

vst::ParamID requireParameter (const PluginInstance& plugin, const char* title)
{
    const auto id = plugin.findParameter (title);
    EXPECT_TRUE (id.has_value()) << "no parameter titled " << title;
    return id.value_or (0);
}

// Normalised value of an offset in dB on the -12..+12 dB range.
double offsetValue (double decibels)
{
    return (decibels + 12.0) / 24.0;
}

constexpr double roleNone = 0.0, roleInst = 0.5, roleVocal = 1.0;

double sectionValue (int section)
{
    return section / 15.0;
}
} // namespace

//==============================================================================
struct PassThroughCase
{
    const char* label;
    int numChannels;
    double sampleRate;
    int blockSize;
    double role;
    bool offsetSet; // a section offset that must not be heard without the VOCAL role
};

void PrintTo (const PassThroughCase& c, std::ostream* os)
{
    *os << c.label;
}

class PassThrough : public ::testing::TestWithParam<PassThroughCase>
{
};

TEST_P (PassThrough, IsBitExact)
{
    const auto& c = GetParam();
    const auto plugin = createPlugin();
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (plugin->prepare (c.sampleRate, c.blockSize, c.numChannels), Steinberg::kResultOk);

    const auto role = requireParameter (*plugin, "Role");
    const auto offsetA = requireParameter (*plugin, "Offset A");

    std::vector<AutomationPoint> points { { role, 0, c.role } };
    if (c.offsetSet)
        points.push_back ({ offsetA, 0, offsetValue (6.0) });

    // Several blocks with a short one at the end, like a DAW's last block before a loop.
    const auto input = noiseSignal (c.numChannels, c.blockSize * 5 + c.blockSize / 3, 42);
    const auto rendered = render (*plugin, input, c.blockSize, automationPoints (points));
    ASSERT_EQ (rendered.result, Steinberg::kResultOk);

    for (size_t channel = 0; channel < input.size(); ++channel)
    {
        const auto& in = input[channel];
        const auto& out = rendered.output[channel];

        for (size_t i = 0; i < in.size(); ++i)
            if (std::memcmp (&in[i], &out[i], sizeof (float)) != 0)
                FAIL() << "channel " << channel << " sample " << i << ": " << out[i] << " instead of " << in[i];
    }
}

INSTANTIATE_TEST_SUITE_P (Roles, PassThrough,
                          ::testing::Values (PassThroughCase { "NoneStereo48k", 2, 48000.0, 512, roleNone, false },
                                             PassThroughCase { "NoneMono44k", 1, 44100.0, 480, roleNone, false },
                                             PassThroughCase { "NoneWithOffset", 2, 48000.0, 256, roleNone, true },
                                             PassThroughCase { "InstWithOffset", 2, 48000.0, 512, roleInst, true },
                                             PassThroughCase { "InstMono", 1, 96000.0, 64, roleInst, true }),
                          [] (const ::testing::TestParamInfo<PassThroughCase>& p) { return std::string (p.param.label); });

//==============================================================================
struct RampCase
{
    const char* label;
    double sampleRate;
    int blockSize;
    int rampLength;
    int section;        // the section the instance plays
    int offsetSection;  // the section whose offset is set
    double offsetDb;
};

void PrintTo (const RampCase& c, std::ostream* os)
{
    *os << c.label;
}

class SectionGainRamp : public ::testing::TestWithParam<RampCase>
{
};

// Section and offset are set while the instance has no role, so nothing is heard; turning it
// VOCAL at a block start fades the section gain in from there: sample k of the ramp has gain
// 1 + (target - 1) k / length, and the target holds from sample `length` on. The role is not
// sample-accurate, so its change lands on the first sample of its block with any client.
TEST_P (SectionGainRamp, IsLinearOverThreeMilliseconds)
{
    const auto& c = GetParam();
    const auto plugin = createPlugin();
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (plugin->prepare (c.sampleRate, c.blockSize, 2), Steinberg::kResultOk);

    const auto offsetTitle = juce::String ("Offset ") + (char) ('A' + c.offsetSection);
    const auto role = requireParameter (*plugin, "Role");
    const auto section = requireParameter (*plugin, "Section");
    const auto offset = requireParameter (*plugin, offsetTitle.toRawUTF8());

    const auto switchAt = 2 * c.blockSize;
    const std::vector<AutomationPoint> points {
        { section, 0, sectionValue (c.section) },
        { offset, 0, offsetValue (c.offsetDb) },
        { role, switchAt, roleVocal },
    };

    const auto length = switchAt + c.rampLength * 3 + 7;
    const auto input = constantSignal (2, length, 0.5f);
    const auto rendered = render (*plugin, input, c.blockSize, automationPoints (points));
    ASSERT_EQ (rendered.result, Steinberg::kResultOk);

    const auto heard = c.section == c.offsetSection;
    const auto target = heard ? std::pow (10.0, c.offsetDb / 20.0) : 1.0;

    for (size_t channel = 0; channel < 2; ++channel)
    {
        for (int i = 0; i < length; ++i)
        {
            // The input is 0.5, so the output shows the gain without rounding.
            const auto gain = rendered.output[channel][(size_t) i] / 0.5;
            const auto k = i - switchAt;
            const auto expected = k < 0 ? 1.0 : k < c.rampLength ? 1.0 + (target - 1.0) * k / c.rampLength : target;

            if (std::abs (gain - expected) > 2.0e-6)
                FAIL() << "channel " << channel << " sample " << i << ": gain " << gain << " instead of " << expected;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Vocal, SectionGainRamp,
                          ::testing::Values (RampCase { "At48k", 48000.0, 512, 144, 0, 0, 6.0 },
                                             RampCase { "At44k", 44100.0, 512, 132, 0, 0, 6.0 },
                                             RampCase { "AcrossBlocks", 48000.0, 100, 144, 0, 0, 6.0 },
                                             RampCase { "DownOnSectionC", 48000.0, 512, 144, 2, 2, -9.5 },
                                             RampCase { "OtherSectionsOffsetUnheard", 48000.0, 512, 144, 0, 1, 6.0 }),
                          [] (const ::testing::TestParamInfo<RampCase>& p) { return std::string (p.param.label); });

} // namespace trw::host
