// Tone Match as a new user meets it in `ostrevan-host --view`, with real mouse input (xdotool):
// a project whose VOCAL holds two learned sections with spectrum captures (flat and tilted by
// 3 dB/oct), the panel opened from the gear's right-click menu, its tilt knob dragged 100 px up
// (the knob takes the pointer's relative moves), the section's EQ switched off and the fit range's
// low grip dragged down beside the status badge, Escape back to the chart view. The host's saved
// state tells what the knob and the grip did; the screenshots show each step.

#include "ViewHostDriver.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <thread>

namespace trw::viewtest
{
namespace
{
// Window coordinates at zoom 1. The gear's measurement menu (ui/editor/EditorMenus.cpp) in LUFS
// mode on a VOCAL: a header, LUFS, K-weighted RMS, Custom Weighted RMS, a separator, FX Gain
// Match, a separator, Vocal Tone Match (rows 28, header 42, separators 9, border 6 under the gear).
constexpr Screen::Point gearCentre { 952, 23 };
constexpr int gearBottom = 37, entryX = 980;
constexpr int toneMatchTop = gearBottom + 6 + 42 + 3 * 28 + 9 + 28 + 9;
// The tilt knob in the panel under the expanded spectrum chart (tests/ui/ToneMatchPanelTest.cpp
// checks the place).
constexpr Screen::Point tiltKnob { 699, 538 };
// Under the panel's right end, between its FREQ box and its buttons, the VOCAL meter's mint bar.
constexpr Screen::Bounds meterUnderPanel { 848, 460, 16, 110 };
// The panel's EQ power button, and the middle of the fit range's low grip at 200 Hz in the chart
// above it (the plot runs from x 312 over 644 px; the band's row from y 84 to 102).
constexpr Screen::Point powerButton { 658, 467 };
constexpr Screen::Point lowGrip { 527, 93 };
constexpr int gripDragX = -60;
// The panel's title row left of the power button, which takes no keys, and the left edge of its
// SCALE knob, the first control Tab reaches from the panel.
constexpr Screen::Point panelTitle { 496, 472 };
constexpr Screen::Bounds scaleKnobLeftEdge { 308, 520, 1, 60 };

constexpr int numBands = 128;
constexpr int framesPerSecond = 5;
constexpr double captureSeconds = 30.0;

void putLittleEndian (juce::MemoryOutputStream& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.writeByte ((char) ((value >> (8 * i)) & 0xffu));
}

// A section's spectrum capture as the state stores it ("TON2", frames of 128 band levels in
// hundredths of a dB): noise tilted by tiltDbPerOct around 1 kHz, with a little movement.
juce::String captureBlob (float tiltDbPerOct)
{
    const auto frames = (int) (captureSeconds * framesPerSecond);
    juce::MemoryOutputStream out;
    putLittleEndian (out, 0x544F4E32, 4);
    putLittleEndian (out, (uint64_t) frames, 4);
    const double header[] = { captureSeconds, 48000.0 };
    for (const auto value : header)
    {
        uint64_t bits;
        std::memcpy (&bits, &value, sizeof (bits));
        putLittleEndian (out, bits, 8);
    }
    out.writeByte (0);

    for (int f = 0; f < frames; ++f)
    {
        const double time = (f + 0.5) / framesPerSecond;
        uint64_t bits;
        std::memcpy (&bits, &time, sizeof (bits));
        putLittleEndian (out, bits, 8);

        for (int b = 0; b < numBands; ++b)
        {
            const auto octaves = std::log2 (20.0 * std::pow (1000.0, (b + 0.5) / numBands) / 1000.0);
            const auto db = -40.0 + tiltDbPerOct * octaves + 0.5 * std::sin (0.3 * b + f);
            putLittleEndian (out, (uint64_t) (uint16_t) (int16_t) std::lround (db * 100.0), 2);
        }
    }

    return out.getMemoryBlock().toBase64Encoding();
}

// Sections A and B learned, 6 and 12 dB under the INST, with their captures. The gains differ, so
// the fit that the panel's opening applies (its sections then wait for a new Learn pass and play
// at their offsets) differs from one made at the gains after it.
void addLearnedSections (juce::XmlElement& applied)
{
    const struct
    {
        int index;
        float tilt, gainDb;
    } learned[] = { { 0, 0.0f, 6.0f }, { 1, 3.0f, 12.0f } };

    for (const auto& [index, tilt, gainDb] : learned)
    {
        juce::XmlElement* section = nullptr;
        for (auto* child : applied.getChildWithTagNameIterator ("section"))
            if (child->getIntAttribute ("idx", -1) == index)
                section = child;

        if (section == nullptr)
        {
            section = applied.createNewChildElement ("section");
            section->setAttribute ("idx", index);
        }

        section->setAttribute ("frozen", 1);
        section->setAttribute ("selfLufs", -14.0 - gainDb);
        section->setAttribute ("partnerLufs", -14.0);
        section->setAttribute ("gainDb", gainDb);
        section->setAttribute ("seconds", captureSeconds);
        section->setAttribute ("analysisSeconds", captureSeconds);
        section->setAttribute ("toneHistory", captureBlob (tilt));
    }
}

// A value of a section in the saved "toneMatch" tree; NaN when there is none.
double savedToneValue (HostProcess& host, int section, const char* name)
{
    const auto state = savedState (host, 1);
    const auto* applied = appliedOf (state);
    const auto* tone = applied != nullptr ? applied->getChildByName ("toneMatch") : nullptr;
    if (tone == nullptr)
        return std::nan ("");

    for (auto* child : tone->getChildWithTagNameIterator ("toneSection"))
        if (child->getIntAttribute ("index", -1) == section && child->hasAttribute (name))
            return child->getDoubleAttribute (name);

    return std::nan ("");
}

double savedManualOffset (HostProcess& host)
{
    return savedToneValue (host, 0, "manualOffset");
}

// Whether a section of the saved state waits for a Learn pass through its changed EQ.
bool savedRemeasure (HostProcess& host, int section)
{
    const auto state = savedState (host, 1);
    if (const auto* applied = appliedOf (state))
        for (auto* child : applied->getChildWithTagNameIterator ("section"))
            if (child->getIntAttribute ("idx", -1) == section)
                return child->getIntAttribute ("toneNeedsRemeasure", 0) != 0;

    return false;
}

// Right click on the gear, then "Vocal Tone Match..." in its menu; the menu too is taken when
// named (it is a window of its own).
void openPanelFromGear (Screen& screen, unsigned long id, const std::string& shot, const std::string& menuShot = {})
{
    ASSERT_TRUE (clickAt (id, gearCentre, "click 3"));
    std::this_thread::sleep_for (800ms);
    screen.wake (id);
    std::this_thread::sleep_for (200ms);
    if (! menuShot.empty())
        screenshotWindow (0, menuShot);
    ASSERT_TRUE (clickAt (id, { entryX, toneMatchTop + 14 }));
    std::this_thread::sleep_for (800ms);
    screen.wake (id);
    std::this_thread::sleep_for (300ms);
    screenshotWindow (id, shot);
}

// A pixel of the focus mark, a dimmed accent line.
bool isFocusMark (uint32_t pixel)
{
    const auto r = (int) ((pixel >> 16) & 0xffu), g = (int) ((pixel >> 8) & 0xffu);
    return g > 120 && g > r + 50;
}

// The applied tilt and pivot of sections A and B in the saved state.
std::array<double, 4> savedFits (HostProcess& host)
{
    return { savedToneValue (host, 0, "appliedSlope"), savedToneValue (host, 0, "pivotHz"),
             savedToneValue (host, 1, "appliedSlope"), savedToneValue (host, 1, "pivotHz") };
}
} // namespace

TEST (ViewToneMatch, PanelFromTheGearMenuAndTheTiltKnobDraggedUp)
{
    HostProcess host (hostArguments ({ "--roles", "inst,vocal" }));
    ASSERT_TRUE (startedAndReady (host));

    Screen screen;
    ASSERT_TRUE (screen.isOpen());

    {
        SCOPED_TRACE ("a project with two learned sections and their captures");
        loadEdited (host, 1, addLearnedSections);
    }

    const auto window = openView (host, 1);
    ASSERT_TRUE (window);
    const auto id = window->id;
    ASSERT_TRUE (screen.eventuallyIn (id, [&] { return screenshotWindow (id, "view-tone-open.png").isValid(); }));

    {
        SCOPED_TRACE ("right click on the gear, Vocal Tone Match...");
        ASSERT_NO_FATAL_FAILURE (openPanelFromGear (screen, id, "view-tone-panel.png", "view-tone-menu.png"));
        EXPECT_EQ (accentPixels (screen, id, meterUnderPanel), 0) << "the panel covers the lower ends of the meters";
    }

    const auto before = savedManualOffset (host);
    ASSERT_TRUE (std::isfinite (before)) << "the panel's commit saved section A's tone match";

    // What the processor applies once the panel is open: the knob starts from A's, and B's stays.
    std::this_thread::sleep_for (500ms);
    const auto appliedA = savedToneValue (host, 0, "appliedSlope");
    const auto pivotA = savedToneValue (host, 0, "pivotHz");
    const auto appliedB = savedToneValue (host, 1, "appliedSlope");
    const auto pivotB = savedToneValue (host, 1, "pivotHz");
    ASSERT_GT (std::abs (appliedB - appliedA), 1.0) << "two different tilts";

    {
        SCOPED_TRACE ("the tilt knob dragged 100 px up in small relative moves");
        ASSERT_TRUE (clickAt (id, tiltKnob, "mousedown 1"));
        for (int i = 0; i < 10; ++i)
            ASSERT_TRUE (xdotool ("mousemove_relative --sync -- 0 -10"));
        ASSERT_TRUE (xdotool ("mouseup 1"));

        auto after = before;
        EXPECT_TRUE (screen.eventuallyIn (id, [&] { return (after = savedManualOffset (host)) > before + 0.5; }))
            << "manualOffset " << before << " -> " << after;
        EXPECT_NEAR (after - before, 1.0, 0.01);
        EXPECT_NEAR (savedToneValue (host, 0, "appliedSlope") - appliedA, 1.0, 0.01) << "the knob showed the applied tilt";
        EXPECT_NEAR (savedToneValue (host, 0, "pivotHz"), pivotA, 1.0e-3);
        EXPECT_NEAR (savedToneValue (host, 1, "appliedSlope"), appliedB, 1.0e-3) << "section B was not touched";
        EXPECT_NEAR (savedToneValue (host, 1, "pivotHz"), pivotB, 1.0e-3);
        std::this_thread::sleep_for (300ms);
        screen.wake (id);
        screenshotWindow (id, "view-tone-dragged.png");
    }

    {
        // Section A's EQ off: the status badge reads "ToneMatch BYPASS · GainMatch...", its widest.
        SCOPED_TRACE ("EQ power off, then the fit range's low grip dragged below 200 Hz");
        ASSERT_TRUE (clickAt (id, powerButton));
        std::this_thread::sleep_for (500ms);
        screen.wake (id);
        std::this_thread::sleep_for (300ms);
        screenshotWindow (id, "view-tone-power-off.png");
        EXPECT_TRUE (isAccent (pixelAt (screen, id, lowGrip))) << "the grip shows beside the badge";

        const auto lowBefore = savedToneValue (host, 0, "lowHz");
        ASSERT_TRUE (clickAt (id, lowGrip, "mousedown 1"));
        for (int i = 0; i < 6; ++i)
            ASSERT_TRUE (xdotool ("mousemove_relative --sync -- " + std::to_string (gripDragX / 6) + " 0"));
        ASSERT_TRUE (xdotool ("mouseup 1"));

        auto lowAfter = lowBefore;
        EXPECT_TRUE (screen.eventuallyIn (id, [&] { return (lowAfter = savedToneValue (host, 0, "lowHz")) < 150.0; }))
            << "lowHz " << lowBefore << " -> " << lowAfter;
        std::this_thread::sleep_for (300ms);
        screen.wake (id);
        screenshotWindow (id, "view-tone-grip-dragged.png");
        EXPECT_TRUE (isAccent (pixelAt (screen, id, { lowGrip.x + gripDragX, lowGrip.y }))) << "the grip shows where it went";
    }

    {
        // The panel holds the keys after a click on its title; Tab from there once went on among
        // the window's controls under the panel, where nothing showed it and Escape no longer
        // reached the panel.
        SCOPED_TRACE ("a click on the panel's title, then Tab: the SCALE knob shows the mark");
        ASSERT_TRUE (clickAt (id, panelTitle));
        ASSERT_TRUE (xdotool ("key Tab"));
        EXPECT_TRUE (screen.eventuallyIn (id, [&] { return pixelsWhere (screen, id, scaleKnobLeftEdge, isFocusMark) >= 40; }));
        screenshotWindow (id, "view-tone-tabbed.png");
    }

    {
        SCOPED_TRACE ("Escape closes the panel");
        ASSERT_TRUE (xdotool ("key Escape"));
        std::this_thread::sleep_for (500ms);
        screen.wake (id);
        std::this_thread::sleep_for (300ms);
        screenshotWindow (id, "view-tone-closed.png");
        EXPECT_GT (accentPixels (screen, id, meterUnderPanel), 200) << "the meters show again";
    }

    expectCleanExit (host);
}
// The window's hint after the panel's opening applied the fit: "EQ changed - run MATCH again".
// The expanded chart covers the learn button, so the user closes the panel, clicks MATCH TO INST
// on section A twice, and opens the panel again, twice: the fits stay where the first opening put
// them, and A waits for nothing.
TEST (ViewToneMatch, LearnedAgainAfterTheOpeningTheFitStaysWhenThePanelOpensAgain)
{
    // The VOCAL's learn button (tests/host/ViewLearnTest.cpp).
    constexpr Screen::Point learnButtonCentre { 551 + 233 / 2, 62 + 40 / 2 };

    HostProcess host (hostArguments ({ "--roles", "inst,vocal" }));
    ASSERT_TRUE (startedAndReady (host));

    Screen screen;
    ASSERT_TRUE (screen.isOpen());

    {
        SCOPED_TRACE ("a project with two learned sections and their captures");
        loadEdited (host, 1, addLearnedSections);
    }

    const auto window = openView (host, 1);
    ASSERT_TRUE (window);
    const auto id = window->id;
    ASSERT_TRUE (screen.eventuallyIn (id, [&] { return screenshotWindow (id, "view-tone-settle-start.png").isValid(); }));

    {
        SCOPED_TRACE ("the panel opened: its fit applies and both sections wait for a Learn pass");
        ASSERT_NO_FATAL_FAILURE (openPanelFromGear (screen, id, "view-tone-settle-panel.png"));
        EXPECT_TRUE (screen.eventuallyIn (id, [&] { return savedRemeasure (host, 0) && savedRemeasure (host, 1); }));
    }

    std::this_thread::sleep_for (500ms);
    const auto opened = savedFits (host);
    for (const auto value : opened)
        ASSERT_TRUE (std::isfinite (value));
    ASSERT_GT (std::abs (opened[2] - opened[0]), 1.0) << "two different tilts";

    {
        SCOPED_TRACE ("Escape, MATCH TO INST on A, and again two seconds later");
        ASSERT_TRUE (xdotool ("key Escape"));
        std::this_thread::sleep_for (500ms);
        ASSERT_TRUE (clickAt (id, learnButtonCentre));
        std::this_thread::sleep_for (2s);
        ASSERT_TRUE (clickAt (id, learnButtonCentre));
        EXPECT_TRUE (screen.eventuallyIn (id, [&] { return ! savedRemeasure (host, 0); })) << "A learned again";
        std::this_thread::sleep_for (300ms);
        screen.wake (id);
        screenshotWindow (id, "view-tone-settle-learned.png");
    }

    const char* names[] = { "A's tilt", "A's pivot", "B's tilt", "B's pivot" };
    for (const auto* shot : { "view-tone-settle-reopened.png", "view-tone-settle-reopened-twice.png" })
    {
        SCOPED_TRACE (shot);
        ASSERT_NO_FATAL_FAILURE (openPanelFromGear (screen, id, shot));
        std::this_thread::sleep_for (600ms);

        const auto reopened = savedFits (host);
        for (size_t i = 0; i < reopened.size(); ++i)
            EXPECT_NEAR (reopened[i], opened[i], 1.0e-3) << names[i];
        EXPECT_FALSE (savedRemeasure (host, 0)) << "A's Learn pass still holds";
        EXPECT_TRUE (savedRemeasure (host, 1)) << "B was not learned again";

        ASSERT_TRUE (xdotool ("key Escape"));
        std::this_thread::sleep_for (500ms);
    }

    expectCleanExit (host);
}

} // namespace trw::viewtest
