// The gain match panels as a new user meets them in `ostrevan-host --view`, with real clicks and
// keys (xdotool) through the built bundle: a VOCAL in Loudness Keep mode gets its target typed
// into the panel and brings the host's sines to it, measured by the host on the instance's
// output, and the project's chunk keeps the target. Screenshots of the panel go to the render
// folder.

#include "ViewHostDriver.h"
#include "helpers/TestHome.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>

#ifndef OSTREVAN_TEST_HOME
 #error "OSTREVAN_TEST_HOME must name the tests' home folder"
#endif

namespace trw::viewtest
{
namespace
{
// A settings file of the test's own, so nothing another view test stored changes the window.
struct OwnHome
{
    OwnHome()
    {
        std::filesystem::remove_all (std::filesystem::path (OSTREVAN_TEST_HOME) / "view-gain-panels");
        useTestHome ("view-gain-panels");
    }

    ~OwnHome() { useTestHome ("view-host"); }
};

// Window coordinates at zoom 1 of the Loudness Keep panel's target field, as the screenshot
// view-keep-open.png shows it (ui/panels/LoudnessKeepEditor.cpp lays it out in the window's
// middle area).
constexpr Screen::Point keepTargetField { 621, 273 };

// The host's short-term loudness of an instance's output; NaN without an answer.
double outputLoudness (HostProcess& host, int index)
{
    const auto parts = words (host.send ("loudness " + std::to_string (index)).value_or (""));

    if (parts.size() != 3 || parts[0] != "loudness" || parts[1] != std::to_string (index))
        return std::nan ("");

    return std::stod (parts[2]);
}

// The host plays a block every 10 ms: 3 s of its audio, the loudness reply's window.
constexpr long long blocksPerWindow = 300;

// Blocks of audio the host has played; -1 without an answer.
long long hostBlocks (HostProcess& host)
{
    const auto parts = words (host.send ("blocks").value_or (""));
    return parts.size() == 2 && parts[0] == "blocks" ? std::stoll (parts[1]) : -1;
}

const juce::XmlElement* keepTreeOf (const std::unique_ptr<juce::XmlElement>& state)
{
    return appliedOf (state) != nullptr ? appliedOf (state)->getChildByName ("realtimeMatch") : nullptr;
}

bool loadChunk (HostProcess& host, int index, const juce::XmlElement& state)
{
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (state, chunk);
    return host.send ("load " + std::to_string (index) + " " + juce::Base64::toBase64 (chunk.getData(), chunk.getSize()).toStdString())
           == std::optional<std::string> ("loaded " + std::to_string (index) + " ok");
}
} // namespace

//==============================================================================
TEST (ViewGainPanels, LoudnessKeepTargetTypedBringsTheOutputToIt)
{
    const OwnHome home;
    // Sines at -30 dBFS: well below the target, so only the correction can bring them to it.
    HostProcess host (hostArguments ({ "--roles", "vocal", "--levels", "-30" }));
    ASSERT_TRUE (startedAndReady (host));

    Screen screen;
    ASSERT_TRUE (screen.isOpen());

    {
        SCOPED_TRACE ("Loudness Keep mode through the project's chunk, the menus having no way into it");
        auto state = savedState (host, 0);
        ASSERT_NE (state, nullptr);
        auto* applied = state->getChildByName ("applied");
        ASSERT_NE (applied, nullptr);
        auto* keep = applied->getChildByName ("realtimeMatch");
        ASSERT_NE (keep, nullptr);
        ASSERT_TRUE (keep->hasAttribute ("targetLufs")) << "a tree without a target reads as the old mode";
        keep->setAttribute ("mode", 1);
        // English texts, so the screenshots read as the Part's English column.
        applied->setAttribute ("tooltipLang", 0);
        ASSERT_TRUE (loadChunk (host, 0, *state));
        const auto loaded = savedState (host, 0);
        ASSERT_NE (keepTreeOf (loaded), nullptr);
        EXPECT_EQ (keepTreeOf (loaded)->getIntAttribute ("mode", -1), 1);
    }

    const auto window = openView (host, 0);
    ASSERT_TRUE (window);
    const auto id = window->id;
    ASSERT_TRUE (screen.eventuallyIn (id, [&] { return screenshotWindow (id, "view-keep-open.png").isValid(); }));

    {
        SCOPED_TRACE ("the target typed into the panel's field");
        ASSERT_TRUE (clickAt (id, keepTargetField));
        ASSERT_TRUE (xdotool ("key --clearmodifiers ctrl+a"));
        ASSERT_TRUE (xdotool ("type --delay 30 -- -20"));
        ASSERT_TRUE (xdotool ("key --clearmodifiers Return"));

        EXPECT_TRUE (screen.eventuallyIn (id, [&]
                                          {
                                              const auto state = savedState (host, 0);
                                              const auto keep = keepTreeOf (state);
                                              return keep != nullptr && keep->getIntAttribute ("targetReady", 0) == 1
                                                     && std::abs (keep->getDoubleAttribute ("targetLufs", 0.0) + 20.0) < 1.0e-3;
                                          }))
            << "the chunk the host saves holds the typed target";
    }

    {
        SCOPED_TRACE ("the host's sines brought to the target");
        // Inside the tolerance for a whole meter window of the host's audio on end: the
        // correction has settled there, not passed through on its way.
        std::optional<long long> insideSince;
        double last = 0.0;
        EXPECT_TRUE (screen.eventuallyIn (id, [&]
                                          {
                                              last = outputLoudness (host, 0);
                                              const auto now = hostBlocks (host);

                                              if (std::abs (last + 20.0) > 0.3 || now < 0)
                                                  insideSince.reset();
                                              else if (! insideSince)
                                                  insideSince = now;

                                              return insideSince && now - *insideSince >= blocksPerWindow;
                                          },
                                          60s))
            << "last output loudness " << last << " LUFS";
    }

    ASSERT_TRUE (screenshotWindow (id, "view-keep-at-target.png").isValid());

    const auto state = savedState (host, 0);
    const auto keep = keepTreeOf (state);
    ASSERT_NE (keep, nullptr);
    EXPECT_EQ (keep->getIntAttribute ("mode", -1), 1);
    EXPECT_NEAR (keep->getDoubleAttribute ("targetLufs", 0.0), -20.0, 1.0e-3);
    EXPECT_EQ (keep->getIntAttribute ("targetReady", 0), 1);

    expectCleanExit (host);
}

} // namespace trw::viewtest
