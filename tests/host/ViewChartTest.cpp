// The VOCAL window's chart area as a new user meets it in `ostrevan-host --view`, with real clicks
// (xdotool): the FREQ tab, the expand button and back, then the meter read-out menu with Short-term LUFS
// picked from it. The screen tells whether the tab and the chart changed; the host's saved state
// tells what the menu choice stored. Screenshots in the render folder show every step.

#include "ViewHostDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#ifndef OSTREVAN_BUNDLE_PATH
 #error "OSTREVAN_BUNDLE_PATH must name the built bundle"
#endif

namespace trw::viewtest
{
namespace
{
// Window coordinates of the VOCAL editor at 972 x 612 (ui/editor/EditorAreas.cpp): the chart
// area sits under the gain card, right of the section sidebar and left of the meter strip.
constexpr Screen::Bounds freqTabArea { 431, 356, 32, 16 };
constexpr Screen::Point expandButton { 784 - 40 + 12, 356 + 8 };
// Expanded, the chart fills everything right of the sidebar and its button moves along.
constexpr Screen::Point foldButton { 972 - 40 + 12, 46 + 8 + 8 };
constexpr Screen::Point readoutModeButton { 806 + 156 / 2, 63 + 11 };
// The menu opens under the read-out button; its second entry, as a screenshot shows it.
constexpr Screen::Point shortTermEntry { 886, 131 };

// A point on the MATCH TO INST button's face, and its idle gold.
constexpr Screen::Point learnButtonFace { 561, 70 };
constexpr uint32_t learnGold = 0xff86713d;

constexpr Screen::Point centreOf (Screen::Bounds b)
{
    return { b.x + b.width / 2, b.y + b.height / 2 };
}

int meterDisplayMode (HostProcess& host, int index)
{
    const auto state = savedState (host, index);
    return appliedOf (state) != nullptr ? appliedOf (state)->getIntAttribute ("meterDispMode", -1) : -1;
}
} // namespace

TEST (ViewChart, FrequencyTabExpandedChartAndShortTermReadout)
{
    HostProcess host (hostArguments ({ "--roles", "inst,vocal,none" }));
    ASSERT_TRUE (startedAndReady (host));

    const auto vocal = openView (host, 1);
    ASSERT_TRUE (vocal);
    ASSERT_EQ (vocal->width, 972) << "no other VOCAL, so no partner meters";
    ASSERT_EQ (vocal->height, 612);
    const auto id = vocal->id;

    Screen screen;
    ASSERT_TRUE (screen.isOpen());

    ASSERT_TRUE (screen.eventuallyIn (id, [&] { return pixelAt (screen, id, learnButtonFace) == learnGold; }))
        << "read 0x" << std::hex << pixelAt (screen, id, learnButtonFace);
    screenshotWindow (id, "view-chart-start.png");
    EXPECT_EQ (accentPixels (screen, id, freqTabArea), 0) << "LUFS is the tab shown first";
    EXPECT_EQ (meterDisplayMode (host, 1), 1) << "Momentary first";

    {
        SCOPED_TRACE ("a click on the FREQ tab");
        ASSERT_TRUE (clickAt (id, centreOf (freqTabArea)));
        EXPECT_TRUE (screen.eventuallyIn (id, [&] { return accentPixels (screen, id, freqTabArea) > 40; }));
        screenshotWindow (id, "view-chart-freq.png");
    }

    {
        SCOPED_TRACE ("a click on the expand button");
        ASSERT_TRUE (clickAt (id, expandButton));
        // The grown chart lies over the cards above it, the learn button among them.
        EXPECT_TRUE (screen.eventuallyIn (id, [&] { return pixelAt (screen, id, learnButtonFace) != learnGold; }))
            << "the chart did not grow";
        screenshotWindow (id, "view-chart-expanded.png");
    }

    {
        // It lies over the meter strip too, so the user folds it back to reach the read-out button.
        SCOPED_TRACE ("a click on the fold button");
        ASSERT_TRUE (clickAt (id, foldButton));
        EXPECT_TRUE (screen.eventuallyIn (id, [&] { return pixelAt (screen, id, learnButtonFace) == learnGold; }))
            << "the chart did not fold";
        EXPECT_GT (accentPixels (screen, id, freqTabArea), 40) << "FREQ stays on";
        screenshotWindow (id, "view-chart-folded.png");
    }

    {
        SCOPED_TRACE ("Short-term LUFS from the read-out menu");
        ASSERT_TRUE (clickAt (id, readoutModeButton));
        // The menu is a window of its own, under the button and not at once.
        std::this_thread::sleep_for (800ms);
        screen.wake (id);
        std::this_thread::sleep_for (200ms);
        screenshotWindow (0, "view-chart-menu.png");

        ASSERT_TRUE (clickAt (id, shortTermEntry));
        auto mode = -1;
        EXPECT_TRUE (screen.eventuallyIn (id, [&] { return (mode = meterDisplayMode (host, 1)) == 0; })) << "meterDispMode is " << mode;
        std::this_thread::sleep_for (300ms);
        screen.wake (id);
        std::this_thread::sleep_for (200ms);
        screenshotWindow (id, "view-chart-short-term.png");
    }

    ASSERT_EQ (host.send ("close 1"), std::optional<std::string> ("closed 1"));

    {
        SCOPED_TRACE ("a window without role");
        const auto none = openView (host, 2);
        ASSERT_TRUE (none);
        ASSERT_TRUE (screen.eventuallyIn (none->id, [&] { return pixelAt (screen, none->id, { 650, 200 }) != 0u; }));
        std::this_thread::sleep_for (300ms);
        const auto shot = screenshotWindow (none->id, "view-chart-none.png");
        ASSERT_TRUE (shot.isValid());
        // Without a role there is no chart area and so no chart tab.
        EXPECT_EQ (accentPixels (screen, none->id, freqTabArea), 0);
    }

    expectCleanExit (host);
}
} // namespace trw::viewtest
