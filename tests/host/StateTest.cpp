// Project save and load: the component's state carries every parameter into a fresh instance,
// and a state that cannot be read leaves the instance as it was.

#include "HostFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace trw::host
{
namespace
{

struct Setting
{
    const char* title;
    double value;
};

// Values away from every default, on legal steps of their parameters.
const Setting settings[] = {
    { "Role", 1.0 },                          // Vocal
    { "Section", 2.0 / 15.0 },                // C
    { "Offset C", (3.5 + 12.0) / 24.0 },      // +3.5 dB
    { "Offset P", (-7.2 + 12.0) / 24.0 },     // -7.2 dB
    { "Target LUFS", (-23.0 + 36.0) / 30.0 }, // -23 LUFS
    { "Inst Offset", (-2.0 + 6.0) / 12.0 },   // -2 dB
};

// Sets every value through the audio thread, as a DAW's automation does.
std::vector<uint8_t> saveConfigured (PluginInstance& plugin)
{
    std::vector<AutomationPoint> points;

    for (const auto& setting : settings)
    {
        const auto id = plugin.findParameter (setting.title);
        EXPECT_TRUE (id.has_value()) << setting.title;
        points.push_back ({ id.value_or (0), 0, setting.value });
    }

    EXPECT_EQ (render (plugin, constantSignal (2, 64, 0.0f), 64, automationPoints (points)).result, Steinberg::kResultOk);
    return plugin.saveState();
}

void expectSettings (const PluginInstance& plugin)
{
    for (const auto& setting : settings)
    {
        const auto id = plugin.findParameter (setting.title);
        ASSERT_TRUE (id.has_value()) << setting.title;
        EXPECT_NEAR (plugin.controller().getParamNormalized (*id), setting.value, 1.0e-5) << setting.title;
    }
}
} // namespace

TEST (State, RoundTripsIntoAFreshInstance)
{
    const auto original = createPlugin();
    ASSERT_NE (original, nullptr);
    ASSERT_EQ (original->prepare (48000.0, 512, 2), Steinberg::kResultOk);

    const auto saved = saveConfigured (*original);
    ASSERT_FALSE (saved.empty());

    const auto restored = createPlugin();
    ASSERT_NE (restored, nullptr);
    ASSERT_EQ (restored->loadState (saved), Steinberg::kResultOk);

    expectSettings (*restored);
    EXPECT_EQ (restored->saveState(), saved) << "saving the restored instance changed the bytes";

    // The processor itself follows the state: VOCAL on section C plays C's +3.5 dB.
    ASSERT_EQ (restored->prepare (48000.0, 512, 2), Steinberg::kResultOk);
    const auto rendered = render (*restored, constantSignal (2, 1024, 0.5f), 512);
    ASSERT_EQ (rendered.result, Steinberg::kResultOk);
    EXPECT_NEAR (rendered.output[0].back() / 0.5, std::pow (10.0, 3.5 / 20.0), 2.0e-6);
    EXPECT_NEAR (rendered.output[1].back() / 0.5, std::pow (10.0, 3.5 / 20.0), 2.0e-6);
}

TEST (State, UnreadableStateChangesNothing)
{
    const auto plugin = createPlugin();
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (plugin->prepare (48000.0, 512, 2), Steinberg::kResultOk);

    const auto saved = saveConfigured (*plugin);
    ASSERT_GT (saved.size(), (size_t) 16);

    juce::Random random (7);
    std::vector<uint8_t> noise (saved.size());
    for (auto& byte : noise)
        byte = (uint8_t) random.nextInt (256);

    struct Case
    {
        const char* label;
        std::vector<uint8_t> bytes;
    };

    const Case cases[] = {
        { "empty", {} },
        { "noise", noise },
        { "first half", { saved.begin(), saved.begin() + (std::ptrdiff_t) saved.size() / 2 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);

        plugin->stop();
        plugin->loadState (c.bytes);

        expectSettings (*plugin);
        EXPECT_EQ (plugin->saveState(), saved);
        EXPECT_EQ (plugin->prepare (48000.0, 512, 2), Steinberg::kResultOk);
    }
}

} // namespace trw::host
