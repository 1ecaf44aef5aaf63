// The parameter list as a DAW reads it from the edit controller. Ids, order and ranges are what
// saved automation refers to.

#include "HostFixture.h"

#include <gtest/gtest.h>

namespace trw::host
{
namespace
{
struct ExpectedParameter
{
    juce::String juceId; // empty for the bypass the VST3 client adds
    juce::String title;
    juce::String units;
    Steinberg::int32 stepCount;
    double defaultValue;
    juce::String defaultText;
};

constexpr vst::ParamID bypassId = 0x62797073; // 'byps', fixed by the VST3 client

std::vector<ExpectedParameter> expectedParameters()
{
    // The client reports a step count only for discrete parameters (choices, switches), as
    // options - 1; continuous floats report 0 whatever their interval.
    std::vector<ExpectedParameter> list {
        { "role", "Role", "", 2, 0.0, juce::String::fromUTF8 ("\xe2\x80\x94") },
        { "section", "Section", "", 15, 0.0, "A" },
    };

    for (char letter = 'A'; letter <= 'P'; ++letter)
        list.push_back ({ juce::String ("offset_") + letter, juce::String ("Offset ") + letter, "dB", 0, 0.5, "0.0" });

    list.push_back ({ "targetLufs", "Target LUFS", "LUFS", 0, (-18.0 + 36.0) / 30.0, "-18.0" });
    list.push_back ({ "instOffset", "Inst Offset", "dB", 0, 0.5, "0.0" });
    list.push_back ({ "", "Bypass", "", 1, 0.0, "Off" });
    return list;
}

// The VST3 client hashes the parameter's string id and clears the sign bit.
vst::ParamID expectedId (const ExpectedParameter& parameter)
{
    if (parameter.juceId.isEmpty())
        return bypassId;

    return (vst::ParamID) parameter.juceId.hashCode() & 0x7fffffffu;
}

} // namespace

TEST (Parameters, ListedInOrderWithRangesAndDefaults)
{
    const auto plugin = createPlugin();
    ASSERT_NE (plugin, nullptr);

    const auto expected = expectedParameters();
    const auto infos = plugin->parameterInfos();
    ASSERT_EQ (infos.size(), (size_t) 21);
    ASSERT_EQ (expected.size(), infos.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& want = expected[i];
        const auto& info = infos[i];
        SCOPED_TRACE (want.title.toStdString());

        EXPECT_EQ (toString (info.title), want.title);
        EXPECT_EQ (toString (info.units), want.units);
        EXPECT_EQ (info.id, expectedId (want));
        EXPECT_EQ (info.stepCount, want.stepCount);
        EXPECT_NEAR (info.defaultNormalizedValue, want.defaultValue, 1.0e-6);
        EXPECT_EQ (info.unitId, vst::kRootUnitId);

        const auto flags = want.juceId.isEmpty() ? vst::ParameterInfo::kCanAutomate | vst::ParameterInfo::kIsBypass
                                                 : vst::ParameterInfo::kCanAutomate;
        EXPECT_EQ (info.flags, flags);

        // A fresh instance sits on its defaults, and shows them as the editor would.
        EXPECT_NEAR (plugin->controller().getParamNormalized (info.id), want.defaultValue, 1.0e-6);
        EXPECT_EQ (plugin->parameterText (info.id, info.defaultNormalizedValue), want.defaultText);
    }
}

TEST (Parameters, IndexOutsideTheListIsRefusedWithoutThrowing)
{
    const auto plugin = createPlugin();
    ASSERT_NE (plugin, nullptr);

    for (const Steinberg::int32 index : { 21, 1000, -1 })
    {
        SCOPED_TRACE (index);
        vst::ParameterInfo info {};
        EXPECT_EQ (plugin->controller().getParameterInfo (index, info), Steinberg::kInvalidArgument);
    }
}

TEST (Parameters, TextConvertsBothWays)
{
    struct Case
    {
        const char* title;
        double normalised;
        juce::String text;
    };

    const Case cases[] = {
        { "Role", 0.0, juce::String::fromUTF8 ("\xe2\x80\x94") },
        { "Role", 0.5, "Inst" },
        { "Role", 1.0, "Vocal" },
        { "Section", 0.0, "A" },
        { "Section", 8.0 / 15.0, "I" },
        { "Section", 1.0, "P" },
        { "Offset A", 0.0, "-12.0" },
        { "Offset A", 0.75, "6.0" },
        { "Offset P", 1.0, "12.0" },
        { "Target LUFS", 0.0, "-36.0" },
        { "Target LUFS", 1.0, "-6.0" },
        { "Inst Offset", 0.25, "-3.0" },
        { "Bypass", 1.0, "On" },
    };

    const auto plugin = createPlugin();
    ASSERT_NE (plugin, nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.title) + " " + c.text.toStdString());

        const auto id = plugin->findParameter (c.title);
        ASSERT_TRUE (id.has_value());

        EXPECT_EQ (plugin->parameterText (*id, c.normalised), c.text);

        vst::String128 text {};
        const auto utf16 = c.text.toUTF16();
        std::memcpy (text, utf16.getAddress(), sizeof (Steinberg::char16) * juce::jmin ((size_t) 127, utf16.length()));

        vst::ParamValue value = -1.0;
        ASSERT_EQ (plugin->controller().getParamValueByString (*id, text, value), Steinberg::kResultOk);
        EXPECT_NEAR (value, c.normalised, 1.0e-6);
    }
}

} // namespace trw::host
