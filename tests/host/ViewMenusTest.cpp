// The gear button's menus as a new user meets them in `ostrevan-host --view`, with real clicks
// (xdotool): UI Zoom at 150% grows the host's view and is written to the settings file; a right
// click and "K-weighted RMS" changes the measurement mode the host saves; "Open release page"
// hands the newer version's page to the desktop's opener, a recording stand-in first on PATH.
// Screenshots in the render folder show every step.

#include "ViewHostDriver.h"

#include "helpers/MakeFolder.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#ifndef OSTREVAN_TEST_HOME
 #error "OSTREVAN_TEST_HOME must name the tests' home folder"
#endif

namespace trw::viewtest
{
namespace
{
// A new instance speaks Japanese, so its menus are as wide as their Japanese texts. Window
// coordinates at zoom 1, scaled with the window: the gear button (ui/editor/EditorAreas.cpp,
// the header's rightmost button, 24 x 28 at 940, 9). Its menus open under it, left-aligned with
// it and scaled as the window is: rows 28 high, section headers 42, separators 9, a 6 px border
// (ui/widgets/SettingsMenuLF.cpp); a submenu opens to the right of its entry, its first row level
// with it. The screenshots show each.
constexpr Screen::Point gearCentre { 952, 23 };
constexpr int gearLeft = 940, gearBottom = 37;
constexpr int border = 6, rowHeight = 28, headerHeight = 42, separatorHeight = 9;
// Inside every menu's text column, whatever its width.
constexpr int entryX = gearLeft + 40;

// Settings menu of a VOCAL in Section mode: Tooltip Language, Show tooltips, the tolerance, Link
// measurement to transport, Open manual, UI Zoom; a separator; Open release page.
constexpr int uiZoomTop = gearBottom + border + 5 * rowHeight;
constexpr int releasePageTop = gearBottom + border + 6 * rowHeight + separatorHeight;
// The UI Zoom submenu: "Current", then 50%, 75%, 90%, 100%, 110%, 125%, 150%.
constexpr int zoomStepTop (int step) { return uiZoomTop + headerHeight + step * rowHeight; }
// Measurement menu: the header, LUFS, K-weighted RMS.
constexpr int kWeightedRmsTop = gearBottom + border + headerHeight + rowHeight;

Screen::Point scaled (Screen::Point p, double zoom)
{
    return { (int) (p.x * zoom), (int) (p.y * zoom) };
}

// Right of the settings menu, in the UI Zoom submenu's text column.
constexpr int zoomSubmenuX = entryX + 200;

const juce::String releaseUrl ("https://example.com/ostrevan/releases/9.0.0");

// A home of the test's own whose settings file knows a newer version and its page, and a
// recording xdg-open first on PATH; the host inherits both.
class UserWithAnUpdate
{
public:
    UserWithAnUpdate()
    {
        home.deleteRecursively();
        const auto config = home.getChildFile (".config");
        const auto settings = config.getChildFile ("Tarrowin").getChildFile ("Tarrowin.settings");
        makeFolder (settings.getParentDirectory());
        // Checks off: this run must not ask any server, nor replace what the file knows.
        settings.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                  "  <VALUE name=\"latestSeenVersion\" val=\"9.0.0\"/>\n"
                                  "  <VALUE name=\"latestSeenUrl\" val=\""
                                  + releaseUrl + "\"/>\n"
                                                 "  <VALUE name=\"updateChecksEnabled\" val=\"0\"/>\n"
                                                 "</PROPERTIES>\n",
                                  false, false, "\n");

        const auto bin = home.getChildFile ("bin");
        makeFolder (bin);
        const auto opener = bin.getChildFile ("xdg-open");
        opener.replaceWithText ("#!/bin/sh\n{ printf '%s\\n' \"$#\"; printf '[%s]\\n' \"$@\"; } >> '" + log.getFullPathName()
                                    + "'\n",
                                false, false, "\n");
        opener.setExecutePermission (true);

        previous = { get ("HOME"), get ("XDG_CONFIG_HOME"), get ("PATH") };
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);
        ::setenv ("PATH", (bin.getFullPathName() + ":" + previous[2]).toRawUTF8(), 1);
        settingsFile = settings;
    }

    ~UserWithAnUpdate()
    {
        ::setenv ("HOME", previous[0].toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", previous[1].toRawUTF8(), 1);
        ::setenv ("PATH", previous[2].toRawUTF8(), 1);
    }

    juce::String stored (const char* key) const
    {
        const auto xml = juce::XmlDocument::parse (settingsFile);
        if (xml != nullptr)
            for (auto* value : xml->getChildIterator())
                if (value->getStringAttribute ("name") == key)
                    return value->getStringAttribute ("val");
        return {};
    }

    juce::StringArray opened() const
    {
        auto lines = juce::StringArray::fromLines (log.loadFileAsString().trimEnd());
        lines.removeEmptyStrings();
        return lines;
    }

private:
    static juce::String get (const char* name)
    {
        const auto* value = std::getenv (name);
        return value != nullptr ? juce::String (value) : juce::String();
    }

    juce::File home { juce::File (OSTREVAN_TEST_HOME).getChildFile ("view-menus") };
    juce::File log { home.getChildFile ("opened.log") };
    juce::File settingsFile;
    juce::StringArray previous;
};

int measurementMode (HostProcess& host, int index)
{
    const auto state = savedState (host, index);
    return appliedOf (state) != nullptr ? appliedOf (state)->getIntAttribute ("measMode", -1) : -1;
}

std::optional<std::pair<int, int>> viewSize (HostProcess& host, int index)
{
    const auto parts = words (host.send ("size " + std::to_string (index)).value_or (""));
    if (parts.size() < 4 || parts[0] != "size")
        return std::nullopt;
    return std::make_pair (std::stoi (parts[2]), std::stoi (parts[3]));
}

// A menu is a window of its own and shows a moment after the click.
void letTheMenuShow (Screen& screen, unsigned long window)
{
    std::this_thread::sleep_for (800ms);
    screen.wake (window);
    std::this_thread::sleep_for (200ms);
}
} // namespace

TEST (ViewMenus, ZoomMeasurementModeAndReleasePageFromTheGear)
{
    const UserWithAnUpdate user;
    HostProcess host (hostArguments ({ "--roles", "inst,vocal" }));
    ASSERT_TRUE (startedAndReady (host));

    const auto vocal = openView (host, 1);
    ASSERT_TRUE (vocal);
    ASSERT_EQ (vocal->width, 972);
    ASSERT_EQ (vocal->height, 612);
    const auto id = vocal->id;

    Screen screen;
    ASSERT_TRUE (screen.isOpen());
    ASSERT_TRUE (screen.eventuallyIn (id, [&] { return pixelAt (screen, id, { 650, 200 }) != 0u; }));
    std::this_thread::sleep_for (300ms);
    screenshotWindow (id, "view-menus-start.png");

    {
        SCOPED_TRACE ("gear, UI Zoom, 150%");
        ASSERT_TRUE (clickAt (id, gearCentre));
        letTheMenuShow (screen, id);
        screenshotWindow (0, "view-menus-settings.png");

        // Resting on UI Zoom opens its submenu, which the pointer then crosses into.
        ASSERT_TRUE (clickAt (id, { entryX, uiZoomTop + rowHeight / 2 }, ""));
        letTheMenuShow (screen, id);
        screenshotWindow (0, "view-menus-zoom.png");

        ASSERT_TRUE (clickAt (id, { zoomSubmenuX, zoomStepTop (6) + rowHeight / 2 }));
        std::optional<std::pair<int, int>> size;
        EXPECT_TRUE (screen.eventuallyIn (id, [&] { return (size = viewSize (host, 1)) == std::make_pair (1458, 918); }))
            << "the view is " << (size ? std::to_string (size->first) + " x " + std::to_string (size->second) : "unknown");
        EXPECT_EQ (user.stored ("editorZoom"), "1.5");
        // The grown part is black until the window has painted it: the footer's bottom right.
        EXPECT_TRUE (screen.eventuallyIn (id, [&] { return (pixelAt (screen, id, { 1400, 905 }) & 0xffffffu) != 0; }));
        std::this_thread::sleep_for (300ms);
        screen.wake (id);
        screenshotWindow (id, "view-menus-zoomed.png");
    }

    constexpr auto zoom = 1.5;

    {
        SCOPED_TRACE ("a right click on the gear, K-weighted RMS");
        EXPECT_EQ (measurementMode (host, 1), 0);
        ASSERT_TRUE (clickAt (id, scaled (gearCentre, zoom), "click 3"));
        letTheMenuShow (screen, id);
        screenshotWindow (0, "view-menus-measurement.png");

        ASSERT_TRUE (clickAt (id, scaled ({ entryX, kWeightedRmsTop + rowHeight / 2 }, zoom)));
        auto mode = -1;
        EXPECT_TRUE (screen.eventuallyIn (id, [&] { return (mode = measurementMode (host, 1)) == 1; })) << "measMode is " << mode;
        EXPECT_EQ (measurementMode (host, 0), 1) << "the INST follows";
        std::this_thread::sleep_for (300ms);
        screen.wake (id);
        screenshotWindow (id, "view-menus-k-weighted.png");
    }

    {
        SCOPED_TRACE ("gear, Open release page");
        ASSERT_TRUE (clickAt (id, scaled (gearCentre, zoom)));
        letTheMenuShow (screen, id);
        screenshotWindow (0, "view-menus-release.png");

        ASSERT_TRUE (clickAt (id, scaled ({ entryX, releasePageTop + rowHeight / 2 }, zoom)));
        EXPECT_TRUE (eventually ([&] { return user.opened().size() >= 2; }));
        EXPECT_EQ (user.opened(), juce::StringArray ("1", "[" + releaseUrl + "]")) << "one argument: the page";
    }

    expectCleanExit (host);
}
} // namespace trw::viewtest
