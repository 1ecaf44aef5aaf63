// The gain match panels as a new user meets them in `ostrevan-host --view`, with real clicks and
// keys (xdotool) through the built bundle: a VOCAL in Loudness Keep mode gets its target typed
// into the panel and brings the host's sines to it, measured by the host on the instance's
// output, and the project's chunk keeps the target; two VOCALs set up as Before and After in
// their FX panels from the gear menu hold the After output through a step of the host's effect
// gain between them. Screenshots of the panels go to the render folder.

#include "ViewHostDriver.h"
#include "helpers/TestHome.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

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

// A VOCAL's window with its section list, at zoom 1: the gear button at the header's right end;
// its measurement menu (right click) opens under it with the header, LUFS, K-weighted RMS,
// Custom Weighted RMS, a separator and "FX Gain Match...", as the screenshots show.
constexpr int vocalWindowWidth = 1012;
constexpr Screen::Point gearCentre { vocalWindowWidth - 20, 23 };
constexpr Screen::Point fxGainMatchEntry { vocalWindowWidth - 32 + 40, 192 };

// The FX panel's card is centred in the window (ui/panels/FxGainMatchEditor.cpp): its content
// starts at 192, 62 in a window this wide. Its placement list's popup opens under the list, one
// 28 px row per entry: Off, Before, After, Before + After; the source list's the same way, the
// Before instance its only entry here.
constexpr int fxContentX = 16 + (vocalWindowWidth - 32 - 660) / 2 + 16, fxContentY = 62;
constexpr int popupRow = 28;
constexpr int placementBottom = fxContentY + 78, sourceBottom = fxContentY + 156;
constexpr Screen::Point fxPlacementList { fxContentX + 300, fxContentY + 63 };
constexpr Screen::Point fxPlacementBefore { fxContentX + 184, placementBottom + popupRow / 2 + popupRow };
constexpr Screen::Point fxPlacementAfter { fxContentX + 184, placementBottom + popupRow / 2 + 2 * popupRow };
constexpr Screen::Point fxSourceList { fxContentX + 300, fxContentY + 141 };
constexpr Screen::Point fxFirstSource { fxContentX + 184, sourceBottom + popupRow / 2 };
constexpr Screen::Point fxCaptureButton { fxContentX + 100, fxContentY + 289 };

// The pixels of a small square of a window around a point, also beyond the window's edge (a
// menu or popup of its own lies there).
std::vector<uint32_t> around (Screen& screen, unsigned long window, Screen::Point point)
{
    const auto bounds = screen.windowBounds (window);
    return bounds ? screen.read (bounds->x + point.x - 10, bounds->y + point.y - 5, 20, 10) : std::vector<uint32_t> {};
}

// Clicks and waits until the screen around `watch` has changed and then held still for a while:
// the menu, popup or panel the click opens has finished showing, and a menu takes a click only
// a moment after it opened.
bool clickAndSeeChange (Screen& screen, unsigned long window, Screen::Point point, Screen::Point watch,
                        const std::string& clicks = "click 1")
{
    const auto before = around (screen, window, watch);

    if (before.empty() || ! clickAt (window, point, clicks))
        return false;

    auto last = before;
    auto changedAt = std::chrono::steady_clock::now();
    auto changed = false;

    return screen.eventuallyIn (window, [&]
                                {
                                    const auto now = around (screen, window, watch);

                                    if (now != last)
                                    {
                                        last = now;
                                        changedAt = std::chrono::steady_clock::now();
                                        changed = changed || now != before;
                                    }

                                    return changed && std::chrono::steady_clock::now() - changedAt >= 500ms;
                                });
}

const juce::XmlElement* fxTreeOf (const std::unique_ptr<juce::XmlElement>& state)
{
    return appliedOf (state) != nullptr ? appliedOf (state)->getChildByName ("fxGainMatch") : nullptr;
}

int fxAttribute (HostProcess& host, int index, const char* name)
{
    const auto state = savedState (host, index);
    const auto fx = fxTreeOf (state);
    return fx != nullptr ? fx->getIntAttribute (name, -100) : -100;
}

juce::String fxSource (HostProcess& host, int index)
{
    const auto state = savedState (host, index);
    const auto fx = fxTreeOf (state);
    return fx != nullptr ? fx->getStringAttribute ("source") : juce::String();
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
        ASSERT_TRUE (loadState (host, 0, *state));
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

//==============================================================================
// Before -> the host's effect gain -> After, set up in both windows' FX panels from the gear
// menu; a +6 dB step of the effect leaves the After output where it was.
TEST (ViewGainPanels, FxGainMatchHoldsTheAfterOutputThroughAnEffectStep)
{
    const OwnHome home;
    HostProcess host (hostArguments ({ "--roles", "vocal,vocal", "--chain", "0,1" }));
    ASSERT_TRUE (startedAndReady (host));

    Screen screen;
    ASSERT_TRUE (screen.isOpen());

    std::vector<unsigned long> ids;

    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE ("the FX panel of instance " + std::to_string (i) + " from the gear's measurement menu");
        const auto window = openView (host, i);
        ASSERT_TRUE (window);
        const auto id = window->id;
        ids.push_back (id);

        ASSERT_TRUE (screen.eventuallyIn (id, [&]
                                          {
                                              const auto bounds = screen.windowBounds (id);
                                              return bounds && bounds->width == vocalWindowWidth;
                                          }));
        // A first click where nothing reacts gives the window the focus, as a user's would.
        ASSERT_TRUE (clickAt (id, { 700, 600 }));
        ASSERT_TRUE (clickAndSeeChange (screen, id, gearCentre, fxGainMatchEntry, "click 3"));
        ASSERT_TRUE (clickAndSeeChange (screen, id, fxGainMatchEntry, fxPlacementList));

        const auto after = i == 1;
        ASSERT_TRUE (clickAndSeeChange (screen, id, fxPlacementList, after ? fxPlacementAfter : fxPlacementBefore));
        ASSERT_TRUE (clickAt (id, after ? fxPlacementAfter : fxPlacementBefore));
        EXPECT_TRUE (screen.eventuallyIn (id, [&] { return fxAttribute (host, i, "mode") == (after ? 2 : 1); }))
            << "the placement picked in the panel is what the host saves";
    }

    {
        SCOPED_TRACE ("the After's source and its balance");
        const auto id = ids[1];
        ASSERT_TRUE (clickAndSeeChange (screen, id, fxSourceList, fxFirstSource));
        ASSERT_TRUE (clickAt (id, fxFirstSource));
        EXPECT_TRUE (screen.eventuallyIn (id, [&] { return fxSource (host, 1).isNotEmpty(); }))
            << "the source picked from the list is what the host saves";
        ASSERT_TRUE (screenshotWindow (ids[0], "view-fx-before-panel.png").isValid());
        ASSERT_TRUE (clickAt (id, fxCaptureButton));
    }

    // The After output settled over a whole meter window of the host's audio: its level then.
    const auto settledLevel = [&] (const std::function<bool (double)>& accepts, double& level)
    {
        std::optional<long long> since;
        std::optional<double> first;

        return screen.eventuallyIn (ids[1], [&]
                                    {
                                        level = outputLoudness (host, 1);
                                        const auto now = hostBlocks (host);

                                        if (! accepts (level) || now < 0 || (first && std::abs (level - *first) > 0.2))
                                        {
                                            since.reset();
                                            first.reset();
                                        }
                                        else if (! since)
                                        {
                                            since = now;
                                            first = level;
                                        }

                                        return since && now - *since >= blocksPerWindow;
                                    },
                                    30s);
    };

    double before = 0.0;
    ASSERT_TRUE (settledLevel ([] (double l) { return l > -60.0; }, before)) << "last " << before;

    ASSERT_EQ (host.send ("gain 6"), std::optional<std::string> ("gain 6.00"));

    double held = 0.0;
    EXPECT_TRUE (settledLevel ([&] (double l) { return std::abs (l - before) <= 0.5; }, held))
        << "the After output before the step " << before << " LUFS, last " << held << " LUFS";

    ASSERT_TRUE (screenshotWindow (ids[1], "view-fx-after-panel.png").isValid());

    expectCleanExit (host);
}

// The FX panel picked from the gear's menu with the keyboard, as a user who opened the menu with
// a click goes on: the panel has to take the keyboard from the menu, so Escape reaches it.
TEST (ViewGainPanels, TheFxPanelPickedByKeyboardTakesTheKeysAndEscapeClosesIt)
{
    HostProcess host (hostArguments ({ "--roles", "vocal,vocal" }));
    ASSERT_TRUE (startedAndReady (host));

    Screen screen;
    ASSERT_TRUE (screen.isOpen());

    const auto window = openView (host, 0);
    ASSERT_TRUE (window);
    const auto id = window->id;
    ASSERT_TRUE (screen.eventuallyIn (id, [&]
                                      {
                                          const auto bounds = screen.windowBounds (id);
                                          return bounds && bounds->width == vocalWindowWidth;
                                      }));
    ASSERT_TRUE (clickAt (id, { 700, 600 }));
    const auto closed = around (screen, id, fxPlacementList);

    ASSERT_TRUE (clickAndSeeChange (screen, id, gearCentre, fxGainMatchEntry, "click 3"));
    // LUFS, K-weighted RMS, Custom Weighted RMS, then FX Gain Match... under the separator.
    ASSERT_TRUE (xdotool ("key --delay 120 Down Down Down Down"));
    std::this_thread::sleep_for (300ms);
    screen.wake (id);
    screenshotWindow (0, "view-fx-keyboard-menu.png");
    ASSERT_TRUE (xdotool ("key Return"));

    std::vector<uint32_t> open;
    ASSERT_TRUE (screen.eventuallyIn (id, [&] { return (open = around (screen, id, fxPlacementList)) != closed; }))
        << "the panel did not open";
    std::this_thread::sleep_for (500ms);
    screen.wake (id);
    screenshotWindow (id, "view-fx-keyboard-panel.png");
    open = around (screen, id, fxPlacementList);

    ASSERT_TRUE (xdotool ("key Escape"));
    EXPECT_TRUE (screen.eventuallyIn (id, [&] { return around (screen, id, fxPlacementList) != open; }))
        << "Escape did not close the panel";
    std::this_thread::sleep_for (300ms);
    screen.wake (id);
    screenshotWindow (id, "view-fx-keyboard-closed.png");

    expectCleanExit (host);
}

} // namespace trw::viewtest
