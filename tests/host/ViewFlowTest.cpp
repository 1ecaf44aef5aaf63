// The main flow through the plug-in's window in `ostrevan-host --view`, with real clicks and keys
// (xdotool) on the virtual display: a role picked on the tabs, the VOCAL tab renamed, a section
// picked and all sections locked in the sidebar, the tooltip language switched on an INST. What
// the host sees (its component handler's edits, the state chunk it would save) tells whether each
// step took; screenshots in the render folder show how the window looked.

#include "ViewHostDriver.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>

#ifndef OSTREVAN_BUNDLE_PATH
 #error "OSTREVAN_BUNDLE_PATH must name the built bundle"
#endif

namespace trw::viewtest
{
namespace
{
// Window coordinates of the editor's layout (ui/editor/EditorAreas.cpp).
constexpr int sidebarRowTop = 60 + 28 + 1 + 1, sidebarRowStep = 50;
constexpr int rowButtonSize = 16;
constexpr int rowBypassX = 202;
constexpr Screen::Point allLockButton { 256 + 8, 66 + 8 };
constexpr Screen::Bounds vocalTabArea { 418, 8, 68, 30 };
constexpr Screen::Point vocalTab { vocalTabArea.x + vocalTabArea.width / 2, vocalTabArea.y + vocalTabArea.height / 2 };

// A point no child covers on the window without role, and the editor's fill there.
constexpr Screen::Point emptyPoint { 650, 200 };
constexpr uint32_t background = 0xff0e1217;

// The bypass icon of a playing row is drawn in the main text colour.
bool isLight (uint32_t pixel)
{
    return ((pixel >> 16) & 0xffu) > 0xc0u && ((pixel >> 8) & 0xffu) > 0xc0u && (pixel & 0xffu) > 0xc0u;
}

int rowTop (int row)
{
    return sidebarRowTop + row * sidebarRowStep;
}

std::string parameterId (HostProcess& host, const std::string& title)
{
    const auto parts = words (host.send ("param " + title).value_or (""));
    return parts.size() == 3 && parts[0] == "param" ? parts[2] : std::string ("(none)");
}

// The component handler's edits so far, as "instance:kind:id[:value]".
std::vector<std::string> edits (HostProcess& host)
{
    auto parts = words (host.send ("edits").value_or (""));

    if (parts.size() < 2 || parts[0] != "edits")
        return {};

    return { parts.begin() + 2, parts.end() };
}

// Sections shown in the table and, of those, how many are locked.
std::pair<int, int> shownAndLocked (const juce::XmlElement& applied)
{
    const auto shown = applied.getIntAttribute ("numSections", -1);
    auto locked = 0;

    for (auto* section : applied.getChildWithTagNameIterator ("section"))
        if (section->getIntAttribute ("idx", -1) < shown && section->getBoolAttribute ("locked"))
            ++locked;

    return { shown, locked };
}

std::vector<uint32_t> tabPixels (Screen& screen, unsigned long window)
{
    const auto bounds = screen.windowBounds (window);
    return bounds ? screen.read (bounds->x + vocalTabArea.x, bounds->y + vocalTabArea.y, vocalTabArea.width, vocalTabArea.height)
                  : std::vector<uint32_t> {};
}

// Light pixels where the bypass icons of the first rows sit.
int lightRowIconPixels (Screen& screen, unsigned long window, int rows)
{
    const auto bounds = screen.windowBounds (window);
    if (! bounds)
        return -1;

    auto light = 0;

    for (int row = 0; row < rows; ++row)
    {
        const auto pixels = screen.read (bounds->x + rowBypassX, bounds->y + rowTop (row) + 16, rowButtonSize, rowButtonSize);
        light += (int) std::count_if (pixels.begin(), pixels.end(), isLight);
    }

    return light;
}

::testing::AssertionResult edited (const std::vector<std::string>& seen, const std::vector<std::string>& expected)
{
    // The gesture's three calls in order, whatever else came before.
    if (std::search (seen.begin(), seen.end(), expected.begin(), expected.end()) != seen.end())
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "the host saw " << ::testing::PrintToString (seen);
}
} // namespace

//==============================================================================
TEST (ViewFlow, RoleNameSectionsAndLanguageThroughTheWindow)
{
    HostProcess host ({ "--view", "--bundle", OSTREVAN_BUNDLE_PATH, "--roles", "none,inst" });
    ASSERT_TRUE (startedAndReady (host));

    Screen screen;
    ASSERT_TRUE (screen.isOpen());

    const auto roleId = parameterId (host, "Role");
    const auto sectionId = parameterId (host, "Section");
    ASSERT_NE (roleId, "(none)");
    ASSERT_NE (sectionId, "(none)");

    const auto window = openView (host, 0);
    ASSERT_TRUE (window);
    const auto id = window->id;

    // A window without role shows no sidebar, so no row buttons once it has painted at all.
    ASSERT_TRUE (screen.eventuallyIn (id, [&] { return pixelAt (screen, id, emptyPoint) == background; }))
        << std::hex << "read 0x" << pixelAt (screen, id, emptyPoint);
    screenshotWindow (id, "view-flow-none.png");
    EXPECT_EQ (lightRowIconPixels (screen, id, 3), 0);
    EXPECT_EQ (edits (host), std::vector<std::string> {});

    {
        SCOPED_TRACE ("a click on the VOCAL tab");
        ASSERT_TRUE (clickAt (id, vocalTab));

        const std::vector<std::string> gesture { "0:begin:" + roleId, "0:perform:" + roleId + ":1.000000", "0:end:" + roleId };
        std::vector<std::string> seen;
        EXPECT_TRUE (screen.eventuallyIn (id, [&] { return edited (seen = edits (host), gesture); })) << edited (seen, gesture).message();

        EXPECT_TRUE (screen.eventuallyIn (id, [&] { return lightRowIconPixels (screen, id, 3) > 0; }))
            << "no row buttons showed";
        screenshotWindow (id, "view-flow-vocal.png");
    }

    {
        SCOPED_TRACE ("renaming the VOCAL tab");
        const auto before = savedState (host, 0);
        ASSERT_NE (appliedOf (before), nullptr);
        EXPECT_EQ (appliedOf (before)->getStringAttribute ("instanceName"), "");

        const auto tabBefore = tabPixels (screen, id);
        ASSERT_FALSE (tabBefore.empty());

        // The keys go wherever the X input focus is: the plug-in's window takes it on the click,
        // and the name editor the framework's focus on the second press. xdotool's events reach
        // the server in order, and the window reads them in order.
        // The window manager focuses the host's window on every click. Soon after the role's click
        // these two count as its second and third: the field opens on the first of them and must
        // keep the keyboard through the second.
        ASSERT_TRUE (clickAt (id, vocalTab, "click --repeat 2 --delay 60 1"));

        if (! screen.eventuallyIn (id, [&] { return screen.keyboardIsIn (id); }))
        {
            screenshotWindow (id, "view-flow-no-keyboard.png");
            FAIL() << "the name field has no keyboard";
        }
        ASSERT_TRUE (xdotool ("type --delay 20 Lead"));

        EXPECT_TRUE (screen.eventuallyIn (id, [&] { return tabPixels (screen, id) != tabBefore; })) << "the tab shows no editor";
        screenshotWindow (id, "view-flow-renaming.png");

        ASSERT_TRUE (xdotool ("key Return"));

        std::unique_ptr<juce::XmlElement> after;
        EXPECT_TRUE (screen.eventuallyIn (id,
                                          [&]
                                          {
                                              after = savedState (host, 0);
                                              return appliedOf (after) != nullptr
                                                  && appliedOf (after)->getStringAttribute ("instanceName") == "Lead";
                                          }))
            << "the saved name is \"" << (appliedOf (after) != nullptr ? appliedOf (after)->getStringAttribute ("instanceName") : "(no state)")
            << "\"";

        screenshotWindow (id, "view-flow-renamed.png");
    }

    {
        SCOPED_TRACE ("a click on row C");
        ASSERT_TRUE (clickAt (id, { 100, rowTop (2) + 24 }));

        const std::vector<std::string> gesture { "0:begin:" + sectionId, "0:perform:" + sectionId + ":" + juce::String (2.0 / 15.0, 6).toStdString(),
                                                 "0:end:" + sectionId };
        std::vector<std::string> seen;
        EXPECT_TRUE (screen.eventuallyIn (id, [&] { return edited (seen = edits (host), gesture); })) << edited (seen, gesture).message();
        screenshotWindow (id, "view-flow-section-c.png");
    }

    {
        SCOPED_TRACE ("a click on ALL Lock");
        const auto before = savedState (host, 0);
        ASSERT_NE (appliedOf (before), nullptr);
        const auto [shown, lockedBefore] = shownAndLocked (*appliedOf (before));
        ASSERT_GT (shown, 0);
        EXPECT_EQ (lockedBefore, 0);

        ASSERT_TRUE (clickAt (id, allLockButton));

        std::pair<int, int> now;
        EXPECT_TRUE (screen.eventuallyIn (id,
                                          [&]
                                          {
                                              const auto state = savedState (host, 0);
                                              now = appliedOf (state) != nullptr ? shownAndLocked (*appliedOf (state)) : std::pair<int, int> {};
                                              return now.first == shown && now.second == shown;
                                          }))
            << now.second << " of " << shown << " sections locked";
        screenshotWindow (id, "view-flow-locked.png");
    }

    // One window at a time, as a user goes from one track to the next.
    ASSERT_EQ (host.send ("close 0"), std::optional<std::string> ("closed 0"));

    {
        SCOPED_TRACE ("English on an INST");
        const auto inst = openView (host, 1);
        ASSERT_TRUE (inst);

        const auto before = savedState (host, 1);
        ASSERT_NE (appliedOf (before), nullptr);
        EXPECT_EQ (appliedOf (before)->getIntAttribute ("tooltipLang", -1), 1) << "Japanese first";

        ASSERT_TRUE (screen.eventuallyIn (inst->id, [&] { return screenshotWindow (inst->id, "view-flow-inst.png").isValid(); }));
        ASSERT_TRUE (clickAt (inst->id, { inst->width - 154 + 31, 62 + 10 }));

        auto language = -1;
        EXPECT_TRUE (screen.eventuallyIn (inst->id,
                                          [&]
                                          {
                                              const auto state = savedState (host, 1);
                                              language = appliedOf (state) != nullptr ? appliedOf (state)->getIntAttribute ("tooltipLang", -1) : -1;
                                              return language == 0;
                                          }))
            << "tooltipLang is " << language;
        screenshotWindow (inst->id, "view-flow-inst-english.png");
    }

    expectCleanExit (host);
}

//==============================================================================
// The commands the flow reads the host with answer with one line, also when asked wrongly.
TEST (ViewFlow, HostTellsParameterIdsAndStateWithoutAWindow)
{
    HostProcess host ({ "--view", "--bundle", OSTREVAN_BUNDLE_PATH, "--roles", "vocal" });
    ASSERT_TRUE (startedAndReady (host));

    struct Case
    {
        const char* command;
        const char* answer;
    };

    const Case cases[] = {
        { "param", "error param: expects a parameter title" },
        { "param Loudness Of Everything", "error param Loudness Of Everything: no such parameter" },
        { "state", "error state: expects 1 argument(s)" },
        { "state 1", "error state 1: no such instance" },
        { "state 0 now", "error state: expects 1 argument(s)" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (host.send (c.command), std::optional<std::string> (c.answer)) << c.command;

    // Titles match as a host's search does, whatever the case; ids differ between parameters.
    const auto role = parameterId (host, "role");
    EXPECT_NE (role, "(none)");
    EXPECT_EQ (parameterId (host, "Role"), role);
    EXPECT_NE (parameterId (host, "Section"), role);

    // The instance the host made VOCAL saves that role: the chunk is the plug-in's own tree.
    const auto state = savedState (host, 0);
    ASSERT_NE (state, nullptr);
    ASSERT_NE (appliedOf (state), nullptr);
    const auto* roleEntry = state->getChildByAttribute ("id", "role");
    ASSERT_NE (roleEntry, nullptr);
    EXPECT_EQ (roleEntry->getDoubleAttribute ("value", -1.0), 2.0);

    expectCleanExit (host);
}

} // namespace trw::viewtest
