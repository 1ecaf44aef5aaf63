// The offset target and display range popups in `ostrevan-host --view`, as a new user meets them:
// the window zoomed to 150 % and moved away from the screen's corner, a target made through the
// TARGET button's menu and typed into its form, then the spectrum's and a history chart's range
// popups opened from their controls and committed; then typing as a user does without thinking
// about it: a form picked from the menu with the mouse, fields clicked in any order, values typed
// over the old ones. The settings file, the host's saved chunk and the screen tell whether each
// step took; screenshots in the render folder show the window. Last, a form gone through with Tab
// before OK, as users check what they typed.

#include "ViewHostDriver.h"

#include "helpers/TestHome.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#ifndef OSTREVAN_BUNDLE_PATH
 #error "OSTREVAN_BUNDLE_PATH must name the built bundle"
#endif

namespace trw::viewtest
{
namespace
{
constexpr float zoom = 1.5f;
constexpr int windowX = 200, windowY = 150;

// Unzoomed window coordinates of the VOCAL window's layout beside one INST
// (ui/editor/EditorAreas.cpp): the button under the offset slider, the slider's track at +2 and
// -4 dB, the chart tabs, the spectrum's DISPLAY toggle and the history chart's range text.
constexpr Screen::Point headerGap { 300, 23 };
constexpr Screen::Point targetButton { 546, 321 };
constexpr Screen::Point sliderInsideBand { 595, 303 };
constexpr Screen::Point sliderOutsideBand { 449, 303 };
constexpr Screen::Point lufsTab { 409, 364 };
constexpr Screen::Point freqTab { 446, 364 };
const juce::Rectangle<int> displayToggle { 694, 356, 44, 16 };
const juce::Rectangle<int> rangeText { 667, 356, 71, 16 };
const juce::Rectangle<int> chartArea { 308, 348, 476, 226 };

// The range popup's own layout at its width of 232: the min and max fields in the middle column
// and OK at the right of the bottom row.
constexpr Screen::Point minField { 115, 49 };
constexpr Screen::Point maxField { 115, 81 };
constexpr int okFromRight = 45, okFromBottom = 26;

// The target form's own layout at its width of 272: the name field, the min and max fields.
constexpr Screen::Point formNameField { 178, 49 };
constexpr Screen::Point formMinField { 135, 81 };
constexpr Screen::Point formMaxField { 135, 113 };

// "New target..." in the TARGET button's menu, below the button, once the test made a target:
// the heading, None, Main, Harmony, Lead and a separator come first.
constexpr Screen::Point newTargetEntry { 559, 512 };

// The popups' fill, which nothing else in the window uses.
constexpr uint32_t popupFill = 0xff171c22;

Screen::Point zoomed (Screen::Point p)
{
    return { juce::roundToInt ((float) p.x * zoom), juce::roundToInt ((float) p.y * zoom) };
}

juce::Rectangle<int> zoomed (juce::Rectangle<int> r)
{
    return r.toFloat().transformedBy (juce::AffineTransform::scale (zoom)).getSmallestIntegerContainer();
}

struct OwnHome
{
    OwnHome()
    {
        std::filesystem::remove_all (std::filesystem::path (OSTREVAN_TEST_HOME) / "view-targets");
        useTestHome ("view-targets");
        settingsFile().create();
        settingsFile().replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                        "  <VALUE name=\"editorZoom\" val=\"1.5\"/>\n</PROPERTIES>\n");
    }

    ~OwnHome() { useTestHome ("view-host"); }

    static juce::File settingsFile()
    {
        return juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {}))
            .getChildFile ("Tarrowin")
            .getChildFile ("Tarrowin.settings");
    }
};

// The element of a key in the settings file, read from the file.
std::unique_ptr<juce::XmlElement> storedValue (const char* key)
{
    auto xml = juce::XmlDocument::parse (OwnHome::settingsFile());

    if (xml == nullptr)
        return {};

    for (auto* value : xml->getChildIterator())
        if (value->getStringAttribute ("name") == key)
            return std::make_unique<juce::XmlElement> (*value);

    return {};
}

juce::String storedTargets()
{
    const auto value = storedValue ("offsetTargets");

    if (value == nullptr || value->getFirstChildElement() == nullptr)
        return {};

    juce::StringArray names;

    for (auto* target : value->getFirstChildElement()->getChildIterator())
        names.add (target->getStringAttribute ("name") + " " + target->getStringAttribute ("lo") + ".."
                   + target->getStringAttribute ("hi"));

    return names.joinIntoString (", ");
}

double storedNumber (const char* key)
{
    const auto value = storedValue (key);
    return value != nullptr ? value->getDoubleAttribute ("val", -999.0) : -999.0;
}

int green (Screen& screen, unsigned long window, Screen::Point point)
{
    return (int) ((pixelAt (screen, window, zoomed (point)) >> 8) & 0xffu);
}

// Where the popup is in the window, from its fill; empty when none shows.
juce::Rectangle<int> popupBounds (Screen& screen, unsigned long window)
{
    const auto bounds = screen.windowBounds (window);

    if (! bounds)
        return {};

    const auto pixels = screen.read (bounds->x, bounds->y, bounds->width, bounds->height);
    int left = bounds->width, top = bounds->height, right = -1, bottom = -1, count = 0;

    for (int y = 0; y < bounds->height; ++y)
        for (int x = 0; x < bounds->width; ++x)
            if (pixels.size() == (size_t) (bounds->width * bounds->height)
                && pixels[(size_t) (y * bounds->width + x)] == popupFill)
            {
                left = std::min (left, x);
                right = std::max (right, x);
                top = std::min (top, y);
                bottom = std::max (bottom, y);
                ++count;
            }

    // A stray pixel of that colour is no popup.
    if (count < 10000)
        return {};

    return { left, top, right - left + 1, bottom - top + 1 };
}

int changedPixels (Screen& screen, unsigned long window, juce::Rectangle<int> area, const std::vector<uint32_t>& before)
{
    const auto bounds = screen.windowBounds (window);

    if (! bounds)
        return -1;

    const auto now = screen.read (bounds->x + area.getX(), bounds->y + area.getY(), area.getWidth(), area.getHeight());

    if (now.size() != before.size())
        return -1;

    int changed = 0;
    for (size_t i = 0; i < now.size(); ++i)
        changed += now[i] != before[i] ? 1 : 0;

    return changed;
}

std::vector<uint32_t> readArea (Screen& screen, unsigned long window, juce::Rectangle<int> area)
{
    const auto bounds = screen.windowBounds (window);
    return bounds ? screen.read (bounds->x + area.getX(), bounds->y + area.getY(), area.getWidth(), area.getHeight())
                  : std::vector<uint32_t>();
}

Screen::Point inPopup (juce::Rectangle<int> popup, Screen::Point popupPoint)
{
    return { popup.getX() + juce::roundToInt ((float) popupPoint.x * zoom),
             popup.getY() + juce::roundToInt ((float) popupPoint.y * zoom) };
}
} // namespace

//==============================================================================
TEST (ViewTargets, ATargetAndTwoDisplayRangesTypedAtZoomAwayFromTheCorner)
{
    const OwnHome home;
    HostProcess host (hostArguments ({ "--roles", "inst,vocal" }));
    ASSERT_TRUE (startedAndReady (host));

    Screen screen;
    ASSERT_TRUE (screen.isOpen());

    const auto window = openView (host, 1);
    ASSERT_TRUE (window);
    const auto id = window->id;
    EXPECT_EQ (window->width, juce::roundToInt (972 * zoom));

    ASSERT_TRUE (xdotool ("windowmove --sync " + std::to_string (id) + " " + std::to_string (windowX) + " "
                          + std::to_string (windowY)));
    // The window manager keeps its frame's decoration above and left of the plug-in's window, so
    // the window lands a few pixels right of and below the point asked for.
    ASSERT_TRUE (screen.eventuallyIn (id,
                                      [&]
                                      {
                                          const auto bounds = screen.windowBounds (id);
                                          return bounds && bounds->x >= windowX && bounds->x < windowX + 40
                                              && bounds->y >= windowY && bounds->y < windowY + 60;
                                      }));
    std::this_thread::sleep_for (300ms);
    ASSERT_TRUE (clickAt (id, zoomed (headerGap)));
    screenshotWindow (id, "view-targets-open.png");

    {
        SCOPED_TRACE ("a new target from the TARGET button");
        const auto bandBefore = green (screen, id, sliderInsideBand);
        const auto outsideBefore = green (screen, id, sliderOutsideBand);

        ASSERT_TRUE (clickAt (id, zoomed (targetButton)));
        std::this_thread::sleep_for (500ms);
        screenshotWindow (0, "view-targets-menu.png");
        // None, Main, Harmony, then "New target...".
        ASSERT_TRUE (xdotool ("key --delay 80 Down Down Down Down Return"));
        EXPECT_TRUE (screen.eventuallyIn (id, [&] { return ! popupBounds (screen, id).isEmpty(); })) << "no form showed";

        ASSERT_TRUE (xdotool ("type --delay 20 Lead"));
        ASSERT_TRUE (xdotool ("key Tab"));
        ASSERT_TRUE (xdotool ("type --delay 20 -- -1"));
        ASSERT_TRUE (xdotool ("key Tab"));
        ASSERT_TRUE (xdotool ("type --delay 20 3"));
        std::this_thread::sleep_for (200ms);
        screenshotWindow (id, "view-targets-form.png");
        ASSERT_TRUE (xdotool ("key Return"));

        EXPECT_TRUE (screen.eventuallyIn (id, [&] { return storedTargets().contains ("Lead"); }));
        EXPECT_EQ (storedTargets(), "Main -2.0..2.0, Harmony -10.0..-5.0, Lead -1.0..3.0");
        EXPECT_TRUE (screen.eventuallyIn (id, [&] { return popupBounds (screen, id).isEmpty(); })) << "the form stayed";

        std::unique_ptr<juce::XmlElement> state;
        EXPECT_TRUE (screen.eventuallyIn (id,
                                          [&]
                                          {
                                              state = savedState (host, 1);
                                              return appliedOf (state) != nullptr
                                                  && appliedOf (state)->getStringAttribute ("offsetTarget") == "Lead";
                                          }));

        EXPECT_TRUE (screen.eventuallyIn (id, [&] { return green (screen, id, sliderInsideBand) > bandBefore + 8; }))
            << "the band between -1 and +3 dB is dark: " << green (screen, id, sliderInsideBand) << " after " << bandBefore;
        EXPECT_NEAR (green (screen, id, sliderOutsideBand), outsideBefore, 3);
        screenshotWindow (id, "view-targets-lead.png");
    }

    const auto commitRange = [&] (const char* name, Screen::Point tab, juce::Rectangle<int> control, const char* min,
                                  const char* max, const char* storedKey, double expectedMin)
    {
        SCOPED_TRACE (name);
        ASSERT_TRUE (clickAt (id, zoomed (tab)));
        std::this_thread::sleep_for (300ms);
        const auto chartBefore = readArea (screen, id, zoomed (chartArea));

        ASSERT_TRUE (clickAt (id, zoomed (Screen::Point { control.getCentreX(), control.getCentreY() })));
        juce::Rectangle<int> popup;
        ASSERT_TRUE (screen.eventuallyIn (id, [&] { return ! (popup = popupBounds (screen, id)).isEmpty(); })) << "no popup";
        screenshotWindow (id, std::string ("view-targets-") + name + "-popup.png");

        // Beside its control, wherever the window is and whatever the zoom.
        const auto anchor = zoomed (control);
        EXPECT_TRUE (popup.expanded (12).intersects (anchor))
            << "popup " << popup.toString() << ", control " << anchor.toString();
        EXPECT_NEAR (popup.getWidth(), 232 * zoom, 4);

        for (const auto& [field, text] : { std::pair { minField, min }, std::pair { maxField, max } })
        {
            ASSERT_TRUE (clickAt (id, inPopup (popup, field)));
            ASSERT_TRUE (xdotool ("key ctrl+a"));
            ASSERT_TRUE (xdotool (std::string ("type --delay 20 -- ") + text));
        }

        ASSERT_TRUE (clickAt (id, { popup.getRight() - juce::roundToInt (okFromRight * zoom),
                                    popup.getBottom() - juce::roundToInt (okFromBottom * zoom) }));
        EXPECT_TRUE (screen.eventuallyIn (id, [&] { return storedNumber (storedKey) == expectedMin; }))
            << storedKey << " " << storedNumber (storedKey);
        EXPECT_TRUE (screen.eventuallyIn (id, [&] { return popupBounds (screen, id).isEmpty(); })) << "the popup stayed";
        EXPECT_TRUE (screen.eventuallyIn (id, [&] { return changedPixels (screen, id, zoomed (chartArea), chartBefore) > 300; }))
            << "the chart kept its scale";
        screenshotWindow (id, std::string ("view-targets-") + name + "-applied.png");
    };

    commitRange ("spectrum", freqTab, displayToggle, "-60", "0", "spectrumRangeMin", -60.0);
    commitRange ("history", lufsTab, rangeText, "-48", "-12", "learnRangeMin", -48.0);

    // Then as a user types without thinking about it: a form picked from the menu with the mouse
    // takes a name at once, a click moves the caret to the clicked field, and a value typed into a
    // field replaces the one it showed.
    {
        SCOPED_TRACE ("a new target picked from the menu with the mouse");
        ASSERT_TRUE (clickAt (id, zoomed (targetButton)));
        std::this_thread::sleep_for (500ms);
        screenshotWindow (0, "view-targets-mouse-menu.png");
        ASSERT_TRUE (clickAt (id, zoomed (newTargetEntry)));

        juce::Rectangle<int> form;
        ASSERT_TRUE (screen.eventuallyIn (id, [&] { return ! (form = popupBounds (screen, id)).isEmpty(); })) << "no form";
        ASSERT_TRUE (screen.eventuallyIn (id, [&] { return screen.keyboardIsIn (id); })) << "the form has no keyboard";

        // At once, as a user who just picked "New target..." does; then each number into the
        // field clicked, over the value it showed.
        ASSERT_TRUE (xdotool ("type --delay 20 Solo"));
        ASSERT_TRUE (clickAt (id, inPopup (form, formMinField)));
        ASSERT_TRUE (xdotool ("type --delay 20 -- -5"));
        ASSERT_TRUE (clickAt (id, inPopup (form, formMaxField)));
        ASSERT_TRUE (xdotool ("type --delay 20 5"));
        std::this_thread::sleep_for (200ms);
        screenshotWindow (id, "view-targets-mouse-form.png");
        ASSERT_TRUE (xdotool ("key Return"));

        EXPECT_TRUE (screen.eventuallyIn (id, [&] { return storedTargets().contains ("Solo"); }));
        EXPECT_EQ (storedTargets(), "Main -2.0..2.0, Harmony -10.0..-5.0, Lead -1.0..3.0, Solo -5.0..5.0");
        EXPECT_TRUE (screen.eventuallyIn (id, [&] { return popupBounds (screen, id).isEmpty(); })) << "the form stayed";
    }

    // A user tabs through the form to check it before OK: past the last field Tab goes on to the
    // buttons and round, and the form keeps what was typed.
    {
        SCOPED_TRACE ("a new target gone through with Tab");
        ASSERT_TRUE (clickAt (id, zoomed (targetButton)));
        std::this_thread::sleep_for (500ms);
        // None, Main, Harmony, Lead, Solo, then "New target...".
        ASSERT_TRUE (xdotool ("key --delay 80 Down Down Down Down Down Down Return"));

        juce::Rectangle<int> form;
        ASSERT_TRUE (screen.eventuallyIn (id, [&] { return ! (form = popupBounds (screen, id)).isEmpty(); })) << "no form";
        ASSERT_TRUE (screen.eventuallyIn (id, [&] { return screen.keyboardIsIn (id); })) << "the form has no keyboard";

        ASSERT_TRUE (xdotool ("type --delay 20 Tabz"));
        ASSERT_TRUE (xdotool ("key Tab"));
        ASSERT_TRUE (xdotool ("type --delay 20 -- -4"));
        ASSERT_TRUE (xdotool ("key Tab"));
        ASSERT_TRUE (xdotool ("type --delay 20 1"));
        // Cancel, then OK, take the focus in turn. The wait is longer than the framework's
        // call-out takes to close itself once the keyboard has gone back to the host's window.
        for (const auto* button : { "Cancel", "OK" })
        {
            SCOPED_TRACE (button);
            ASSERT_TRUE (xdotool ("key Tab"));
            std::this_thread::sleep_for (600ms);
            EXPECT_FALSE (popupBounds (screen, id).isEmpty()) << "the form closed on Tab";
            EXPECT_TRUE (screen.keyboardIsIn (id)) << "the keyboard went back to the host";
        }

        screenshotWindow (id, "view-targets-tabbed-form.png");
        ASSERT_TRUE (xdotool ("key Return"));
        EXPECT_TRUE (screen.eventuallyIn (id, [&] { return storedTargets().contains ("Tabz"); })) << storedTargets();
        EXPECT_EQ (storedTargets(),
                   "Main -2.0..2.0, Harmony -10.0..-5.0, Lead -1.0..3.0, Solo -5.0..5.0, Tabz -4.0..1.0");
        EXPECT_TRUE (screen.eventuallyIn (id, [&] { return popupBounds (screen, id).isEmpty(); })) << "the form stayed";
    }

    {
        SCOPED_TRACE ("the history range: the max field clicked first, then the min field");
        ASSERT_TRUE (clickAt (id, zoomed (Screen::Point { rangeText.getCentreX(), rangeText.getCentreY() })));

        juce::Rectangle<int> popup;
        ASSERT_TRUE (screen.eventuallyIn (id, [&] { return ! (popup = popupBounds (screen, id)).isEmpty(); })) << "no popup";

        ASSERT_TRUE (clickAt (id, inPopup (popup, maxField)));
        ASSERT_TRUE (xdotool ("type --delay 20 -- -3"));
        ASSERT_TRUE (clickAt (id, inPopup (popup, minField)));
        ASSERT_TRUE (xdotool ("type --delay 20 -- -40"));
        std::this_thread::sleep_for (200ms);
        screenshotWindow (id, "view-targets-typed-range.png");
        ASSERT_TRUE (clickAt (id, { popup.getRight() - juce::roundToInt (okFromRight * zoom),
                                    popup.getBottom() - juce::roundToInt (okFromBottom * zoom) }));

        EXPECT_TRUE (screen.eventuallyIn (id, [&] { return storedNumber ("learnRangeMax") == -3.0; }))
            << "max " << storedNumber ("learnRangeMax");
        EXPECT_EQ (storedNumber ("learnRangeMin"), -40.0);
    }

    expectCleanExit (host);
}

} // namespace trw::viewtest
