// The window's popups and tooltips in `ostrevan-host --view`, with real mouse input (xdotool) on
// the virtual display: tooltips switched on by the project's chunk, a tooltip after the mouse
// rests on a control, the RMS Time popup from the read-out menu (Escape leaves it open, a value
// typed and Tab on to the slider, whose arrows step it, a click outside closes it, a click into
// the host's window leaves the keyboard there), the resize grip
// dragged, and a host scale far beyond any display. The host's saved chunk and its size replies
// tell whether each step took; screenshots in the render folder show how the window looked.

#include "ViewHostDriver.h"

#include "helpers/TestHome.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#ifndef OSTREVAN_BUNDLE_PATH
 #error "OSTREVAN_BUNDLE_PATH must name the built bundle"
#endif

namespace trw::viewtest
{
namespace
{
// Window coordinates of the VOCAL window's layout (ui/editor/EditorAreas.cpp).
constexpr Screen::Point headerGap { 300, 23 };
constexpr Screen::Point learnButton { 667, 82 };
constexpr Screen::Point readoutButton { 888, 74 };
constexpr Screen::Point firstReadoutEntry { 888, 105 };
constexpr Screen::Point rmsSliderTrack { 850, 125 };
constexpr Screen::Point rmsTextBox { 930, 126 };
constexpr int editorWidth = 972, editorHeight = 612;

// The grip zooms and the zoom is stored: the settings file of this test is its own, so the
// other view tests still open their windows at 1.0.
struct OwnHome
{
    OwnHome()
    {
        std::filesystem::remove_all (std::filesystem::path (OSTREVAN_TEST_HOME) / "view-popups");
        useTestHome ("view-popups");
    }

    ~OwnHome() { useTestHome ("view-host"); }
};

bool isTooltipWhite (uint32_t pixel)
{
    return ((pixel >> 16) & 0xffu) > 0xf0u && ((pixel >> 8) & 0xffu) > 0xf0u && (pixel & 0xffu) > 0xf0u;
}

int whitePixels (Screen& screen, unsigned long window)
{
    const auto bounds = screen.windowBounds (window);
    if (! bounds)
        return -1;

    const auto pixels = screen.read (bounds->x, bounds->y, bounds->width, bounds->height);
    return (int) std::count_if (pixels.begin(), pixels.end(), isTooltipWhite);
}

std::array<int, 4> sizes (HostProcess& host, int index)
{
    const auto parts = words (host.send ("size " + std::to_string (index)).value_or (""));
    // "size I W H window W H": the view's size, then its X window's.
    if (parts.size() != 7 || parts[0] != "size")
        return {};

    return { std::stoi (parts[2]), std::stoi (parts[3]), std::stoi (parts[5]), std::stoi (parts[6]) };
}

float storedRmsTime (HostProcess& host, int index)
{
    const auto state = savedState (host, index);
    return appliedOf (state) != nullptr ? (float) appliedOf (state)->getDoubleAttribute ("rmsTimeSec", -1.0) : -1.0f;
}
} // namespace

//==============================================================================
TEST (ViewPopups, TooltipRmsTimePopupGripAndHugeHostScale)
{
    const OwnHome home;
    HostProcess host (hostArguments ({ "--roles", "inst,vocal" }));
    ASSERT_TRUE (startedAndReady (host));

    Screen screen;
    ASSERT_TRUE (screen.isOpen());

    {
        SCOPED_TRACE ("tooltips on, English, K-RMS through the project's chunk");
        loadEdited (host, 1, [] (juce::XmlElement& applied)
        {
            EXPECT_EQ (applied.getIntAttribute ("showTooltips", -1), 0) << "off for a new instance";
            applied.setAttribute ("showTooltips", 1);
            applied.setAttribute ("tooltipLang", 0);
            applied.setAttribute ("measMode", 1);
        });
        EXPECT_EQ (appliedOf (savedState (host, 1))->getIntAttribute ("showTooltips", -1), 1);
    }

    const auto window = openView (host, 1);
    ASSERT_TRUE (window);
    const auto id = window->id;
    ASSERT_TRUE (screen.eventuallyIn (id, [&] { return screenshotWindow (id, "view-popups-open.png").isValid(); }));

    // The window takes the focus with a click where nothing reacts, as a user's first click.
    ASSERT_TRUE (clickAt (id, headerGap));
    const auto whiteBefore = whitePixels (screen, id);

    {
        SCOPED_TRACE ("the mouse rests on the learn button");
        ASSERT_TRUE (clickAt (id, learnButton, ""));
        std::this_thread::sleep_for (1s);
        EXPECT_TRUE (screen.eventuallyIn (id, [&] { return whitePixels (screen, id) > whiteBefore + 2000; }))
            << whitePixels (screen, id) << " white pixels, " << whiteBefore << " before";
        screenshotWindow (id, "view-popups-tooltip.png");
    }

    {
        SCOPED_TRACE ("RMS Time from the read-out menu");
        // Where the popup's slider will show: meters now, the menu over them, then the popup.
        const auto sliderArea = [&]
        {
            const auto bounds = screen.windowBounds (id);
            return bounds ? screen.read (bounds->x + rmsSliderTrack.x - 30, bounds->y + rmsSliderTrack.y - 6, 60, 12)
                          : std::vector<uint32_t> {};
        };

        ASSERT_TRUE (clickAt (id, readoutButton));
        std::this_thread::sleep_for (500ms);
        screenshotWindow (0, "view-popups-menu.png");
        const auto menu = sliderArea();
        ASSERT_TRUE (clickAt (id, firstReadoutEntry));

        // A user clicks the slider once the popup shows: not the menu any more, nor the host
        // window's black where the closed menu was and the view has not painted again yet, but
        // the popup's own background.
        const auto popupShows = [&]
        {
            const auto now = sliderArea();
            const auto has = [&] (uint32_t colour)
            { return std::any_of (now.begin(), now.end(), [&] (uint32_t p) { return (p & 0xffffffu) == colour; }); };
            return ! now.empty() && now != menu && ! has (0x000000u) && has (0x171c22u);
        };
        ASSERT_TRUE (screen.eventuallyIn (id, popupShows)) << "no RMS Time popup showed";
        std::this_thread::sleep_for (300ms);
        screenshotWindow (id, "view-popups-rms-time.png");

        ASSERT_TRUE (clickAt (id, rmsSliderTrack));
        float stored = -1.0f;
        EXPECT_TRUE (screen.eventuallyIn (id, [&] { return (stored = storedRmsTime (host, 1)) > 5.0f; })) << "RMS time " << stored;
        screenshotWindow (id, "view-popups-rms-time-set.png");

        // Every change is applied as it is made, and the popup ends only with a click outside it:
        // Escape pressed by reflex leaves it open.
        ASSERT_TRUE (xdotool ("key Escape"));
        std::this_thread::sleep_for (500ms);
        EXPECT_TRUE (popupShows()) << "Escape closed the RMS Time popup";

        // A value typed into the text box, then Tab on to the slider, whose arrow keys step it.
        ASSERT_TRUE (clickAt (id, rmsTextBox));
        std::this_thread::sleep_for (300ms);
        ASSERT_TRUE (xdotool ("key ctrl+a"));
        ASSERT_TRUE (xdotool ("type 4"));
        ASSERT_TRUE (xdotool ("key Tab"));
        EXPECT_TRUE (screen.eventuallyIn (id, [&] { return std::abs ((stored = storedRmsTime (host, 1)) - 4.0f) < 1.0e-3f; }))
            << "RMS time " << stored;
        ASSERT_TRUE (xdotool ("key Up"));
        EXPECT_TRUE (screen.eventuallyIn (id, [&] { return std::abs ((stored = storedRmsTime (host, 1)) - 4.1f) < 1.0e-3f; }))
            << "Up after Tab left the RMS time at " << stored;
        screenshotWindow (id, "view-popups-rms-time-tabbed.png");
        EXPECT_TRUE (popupShows()) << "the keys closed the RMS Time popup";

        ASSERT_TRUE (clickAt (id, headerGap));
        EXPECT_TRUE (screen.eventuallyIn (id, [&] { return ! popupShows(); })) << "a click outside left it open";

        // Open again, then a click into the host's own window (its title bar), as a user goes
        // back to the DAW: the keyboard goes there and stays, and the DAW's keys reach the DAW.
        ASSERT_TRUE (clickAt (id, readoutButton));
        std::this_thread::sleep_for (500ms);
        ASSERT_TRUE (clickAt (id, firstReadoutEntry));
        ASSERT_TRUE (screen.eventuallyIn (id, popupShows)) << "no RMS Time popup showed";
        ASSERT_TRUE (screen.eventuallyIn (id, [&] { return screen.keyboardIsIn (id); })) << "the popup has no keyboard";

        const auto bounds = screen.windowBounds (id);
        ASSERT_TRUE (bounds);
        const auto keysBefore = words (host.send ("keys 1").value_or (""));
        ASSERT_GE (keysBefore.size(), 3u);
        ASSERT_TRUE (xdotool ("mousemove " + std::to_string (bounds->x + 300) + " " + std::to_string (bounds->y - 10) + " click 1"));
        EXPECT_TRUE (screen.eventuallyIn (id, [&] { return ! screen.keyboardIsIn (id); })) << "the click left the keyboard on the view";
        EXPECT_FALSE (screen.eventuallyIn (id, [&] { return screen.keyboardIsIn (id); }, 1s))
            << "the popup took the keyboard back from the host's window";

        ASSERT_TRUE (xdotool ("key space"));
        const auto spaceReached = "keys 1 " + std::to_string (std::stoi (keysBefore[2]) + 1);
        std::string keysNow;
        EXPECT_TRUE (screen.eventuallyIn (id, [&]
        {
            keysNow = host.send ("keys 1").value_or ("");
            return keysNow.rfind (spaceReached, 0) == 0 && keysNow.size() > 6 && keysNow.substr (keysNow.size() - 6) == " space";
        }, 5s)) << keysNow;
        screenshotWindow (0, "view-popups-host-clicked.png");
    }

    {
        SCOPED_TRACE ("the grip dragged right and down");
        ASSERT_TRUE (clickAt (id, { editorWidth - 5, editorHeight - 5 }, "mousedown 1"));
        ASSERT_TRUE (xdotool ("mousemove_relative --sync 50 30"));
        ASSERT_TRUE (xdotool ("mousemove_relative --sync 47 31"));
        ASSERT_TRUE (xdotool ("mouseup 1"));

        std::array<int, 4> now {};
        EXPECT_TRUE (screen.eventuallyIn (id, [&] { return (now = sizes (host, 1))[0] > editorWidth; })) << now[0];
        EXPECT_NEAR (now[0], editorWidth * 1.1, 3.0);
        EXPECT_NEAR (now[1], editorHeight * 1.1, 3.0);
        std::this_thread::sleep_for (300ms);
        screenshotWindow (id, "view-popups-grip.png");
    }

    {
        SCOPED_TRACE ("host scales beyond any display");
        const auto zoomed = sizes (host, 1);
        EXPECT_EQ (host.send ("scale 1 1e6"), std::optional<std::string> ("scaled 1 ok"));
        const auto huge = sizes (host, 1);
        EXPECT_NEAR (huge[0], zoomed[0] * 8, 8);
        EXPECT_NEAR (huge[1], zoomed[1] * 8, 8);

        EXPECT_EQ (host.send ("scale 1 1e-6"), std::optional<std::string> ("scaled 1 ok"));
        const auto tiny = sizes (host, 1);
        EXPECT_NEAR (tiny[0], zoomed[0] / 4, 2);
        EXPECT_NEAR (tiny[1], zoomed[1] / 4, 2);

        EXPECT_EQ (host.send ("scale 1 1"), std::optional<std::string> ("scaled 1 ok"));
        EXPECT_EQ (sizes (host, 1), zoomed);
    }

    expectCleanExit (host);
}

} // namespace trw::viewtest
