// The plug-in's windows in `ostrevan-host --view`, a host that opens them as a Linux DAW does:
// its own X windows, an IPlugFrame lending the run loop the plug-in's events and timers run on,
// and audio on its own thread. Real mouse moves over the resize grip, and a window of the test
// laid over a corner and taken away, show whether a window still gets its events and repaints.

#include "ViewHostDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#ifndef OSTREVAN_BUNDLE_PATH
 #error "OSTREVAN_BUNDLE_PATH must name the built bundle"
#endif

namespace trw::viewtest
{
namespace
{
constexpr int editorWidth = 972, editorHeight = 612;
constexpr uint32_t background = 0xff0e1217;
constexpr uint32_t gripHovered = 0xff828d85;

// The resize grip fills the window's bottom-right corner, whatever the window's width.
constexpr int gripSize = 14;

// A point of the VOCAL layout that nothing covers or paints over, so the editor's own fill shows
// there: the strip between the section sidebar and the panel's cards.
constexpr Screen::Point emptyOnVocal { 300, 200 };

// The host lays its windows out from a margin, so the screen's corner is nobody's.
const std::string mouseAway = "mousemove 0 0";

// How many pixels of the window's grip show the hover colour.
std::optional<int> hoveredGripPixels (Screen& screen, unsigned long window)
{
    const auto bounds = screen.windowBounds (window);
    if (! bounds)
        return std::nullopt;

    const auto pixels = screen.read (bounds->x + bounds->width - gripSize, bounds->y + bounds->height - gripSize, gripSize, gripSize);
    if (pixels.empty())
        return std::nullopt;

    return (int) std::count (pixels.begin(), pixels.end(), gripHovered);
}

// The mouse enters the grip and it lights up, then leaves and it goes dark: two repaints, each
// driven by X events the window only gets while the host's run loop serves it.
::testing::AssertionResult gripFollowsTheMouse (Screen& screen, unsigned long window)
{
    const auto id = std::to_string (window);
    std::optional<Screen::Bounds> pointedAt;
    auto xdotoolFailed = false;

    // On top, so the pointer reaches this window whatever else is open; and onto the grip again
    // whenever the window's size moved it: a VOCAL's window widens for another VOCAL's meter at
    // one of its first ticks, which on a busy machine comes after it opened.
    const auto pointAtGrip = [&]
    {
        const auto bounds = screen.windowBounds (window);
        if (! bounds)
            return false;

        if (! pointedAt || pointedAt->width != bounds->width || pointedAt->height != bounds->height)
        {
            pointedAt = bounds;
            xdotoolFailed = ! xdotool ("windowraise " + id)
                            || ! xdotool ("mousemove --window " + id + " " + std::to_string (bounds->width - gripSize / 2) + " "
                                          + std::to_string (bounds->height - gripSize / 2));
        }

        return ! xdotoolFailed;
    };

    if (! pointAtGrip())
        return ::testing::AssertionFailure() << "window " << window << " is not on the display, or xdotool failed";

    if (! screen.eventuallyIn (window, [&] { return pointAtGrip() && hoveredGripPixels (screen, window).value_or (0) > 0; }))
        return ::testing::AssertionFailure() << "the grip of window " << window << " never showed the hover colour";

    if (! xdotool (mouseAway))
        return ::testing::AssertionFailure() << "xdotool could not move the mouse";

    if (! screen.eventuallyIn (window, [&] { return hoveredGripPixels (screen, window) == 0; }))
        return ::testing::AssertionFailure() << "the grip of window " << window << " kept the hover colour";

    return ::testing::AssertionSuccess();
}

// "size I W H window WW WH" as { W, H, WW, WH }.
std::optional<std::array<int, 4>> sizes (HostProcess& host, int index)
{
    const auto answer = host.send ("size " + std::to_string (index));
    const auto parts = words (answer.value_or (""));

    if (parts.size() != 7 || parts[0] != "size" || parts[1] != std::to_string (index) || parts[4] != "window")
    {
        ADD_FAILURE() << "size " << index << " answered \"" << answer.value_or ("(nothing)") << "\"";
        return std::nullopt;
    }

    return std::array<int, 4> { std::stoi (parts[2]), std::stoi (parts[3]), std::stoi (parts[5]), std::stoi (parts[6]) };
}

// The view and its X window agree on the size, whatever resizes happened meanwhile.
::testing::AssertionResult viewAndWindowAgree (HostProcess& host, int index)
{
    const auto size = sizes (host, index);

    if (! size || (*size)[0] != (*size)[2] || (*size)[1] != (*size)[3])
        return ::testing::AssertionFailure() << "the view and the window of instance " << index << " disagree on the size";

    return ::testing::AssertionSuccess();
}

// Something lies over the window's corner and goes away again: the window paints the corner as
// it was, which takes an Expose event served and a repaint done. Unlike the mouse, this reaches
// every window, whichever opened last.
::testing::AssertionResult repaintsWhenUncovered (Screen& screen, unsigned long window)
{
    constexpr uint32_t coverColour = 0xffff00ff, hostBlack = 0xff000000;
    // Below the meters, which move with the audio.
    constexpr int corner = 20;

    size_t covered = 0, differing = 0;
    std::optional<Screen::Bounds> measured;
    std::vector<uint32_t> before;

    // A VOCAL's window widens a moment after it opens, once it finds the other VOCAL: a check the
    // resize overtook starts again at the new corner. On a loaded machine the framework now and
    // then leaves one Expose unpainted, so the cover may come again; a window nobody serves
    // paints after none.
    for (auto attempt = 0; attempt < 4; ++attempt)
    {
        const auto bounds = screen.windowBounds (window);
        if (! bounds)
            return ::testing::AssertionFailure() << "window " << window << " is not on the display";

        const auto x = bounds->x + bounds->width - corner, y = bounds->y + bounds->height - corner;
        auto resized = false;
        const auto keepsItsSize = [&]
        {
            const auto now = screen.windowBounds (window);
            resized = ! now || now->width != bounds->width || now->height != bounds->height;
            return ! resized;
        };

        if (! measured || measured->width != bounds->width || measured->height != bounds->height)
        {
            // A window that just widened shows the host's black there until the editor paints it.
            const auto painted = screen.eventuallyIn (window,
                                                      [&]
                                                      {
                                                          before = screen.read (x, y, corner, corner);
                                                          return ! keepsItsSize()
                                                              || (! before.empty() && std::count (before.begin(), before.end(), hostBlack) == 0);
                                                      });
            if (resized)
                continue;

            if (! painted || std::count (before.begin(), before.end(), coverColour) > 0)
                return ::testing::AssertionFailure() << "the corner of window " << window << " is not painted";

            measured = bounds;
        }

        if (! screen.coverAndUncover (x, y, corner, corner, coverColour))
            return ::testing::AssertionFailure() << "the cover never showed";

        // Nothing of the cover stays, and the corner looks as before but for edge pixels of the
        // grip, which a clipped repaint blends a little differently into the footer's sheen.
        const auto repainted = [&]
        {
            if (! keepsItsSize())
                return true;

            const auto after = screen.read (x, y, corner, corner);
            if (after.size() != before.size())
                return false;

            covered = (size_t) std::count (after.begin(), after.end(), coverColour);
            differing = 0;

            for (size_t i = 0; i < after.size(); ++i)
                differing += after[i] != before[i] ? 1u : 0u;

            return covered == 0 && differing * 20 <= after.size();
        };

        if (screen.eventuallyIn (window, repainted, 5s) && ! resized)
            return ::testing::AssertionSuccess();
    }

    screenshotWindow (0, "view-host-unpainted-" + std::to_string (window) + ".png");
    return ::testing::AssertionFailure() << "window " << window << " never painted its uncovered corner again: " << covered
                                         << " pixels show the cover, " << differing << " differ from before";
}

juce::int64 blockCount (HostProcess& host)
{
    const auto parts = words (host.send ("blocks").value_or (""));
    return parts.size() == 2 && parts[0] == "blocks" ? std::stoll (parts[1]) : -1;
}

} // namespace

//==============================================================================
TEST (ViewHost, VocalWindowOpensAtItsSizePaintsFollowsTheMouseAndScales)
{
    HostProcess host (hostArguments ({ "--roles", "vocal" }));
    ASSERT_TRUE (startedAndReady (host));

    Screen screen;
    ASSERT_TRUE (screen.isOpen());

    const auto window = openView (host, 0);
    ASSERT_TRUE (window);
    EXPECT_EQ (window->width, editorWidth);
    EXPECT_EQ (window->height, editorHeight);
    EXPECT_EQ (host.send ("window 0"), "window 0 " + std::to_string (window->id));
    EXPECT_EQ (sizes (host, 0), (std::array<int, 4> { editorWidth, editorHeight, editorWidth, editorHeight }));

    // Painting runs on the host's run loop, a little after the window opens.
    const auto emptyPixel = [&] (Screen::Point point)
    {
        const auto bounds = screen.windowBounds (window->id);
        const auto pixels = bounds ? screen.read (bounds->x + point.x, bounds->y + point.y, 1, 1) : std::vector<uint32_t> {};
        return pixels.empty() ? 0u : pixels.front();
    };

    EXPECT_TRUE (screen.eventuallyIn (window->id, [&] { return emptyPixel (emptyOnVocal) == background; }))
        << std::hex << "read 0x" << emptyPixel (emptyOnVocal);

    const auto picture = screenshotWindow (window->id, "view-host-vocal.png");
    ASSERT_TRUE (picture.isValid());
    EXPECT_EQ (picture.getWidth(), editorWidth);
    EXPECT_EQ (picture.getHeight(), editorHeight);
    EXPECT_EQ (picture.getPixelAt (emptyOnVocal.x, emptyOnVocal.y).getARGB(), background);

    EXPECT_TRUE (gripFollowsTheMouse (screen, window->id));

    // The host's scale comes on top of the editor's zoom; the X window follows through resizeView.
    const auto scaledWidth = editorWidth * 3 / 2, scaledHeight = editorHeight * 3 / 2;
    const auto scaled = std::array<int, 4> { scaledWidth, scaledHeight, scaledWidth, scaledHeight };

    EXPECT_EQ (host.send ("scale 0 1.5"), std::optional<std::string> ("scaled 0 ok"));
    EXPECT_EQ (sizes (host, 0), scaled);

    const Screen::Point scaledEmpty { emptyOnVocal.x * 3 / 2, emptyOnVocal.y * 3 / 2 };
    EXPECT_TRUE (screen.eventuallyIn (window->id, [&] { return emptyPixel (scaledEmpty) == background; }))
        << std::hex << "read 0x" << emptyPixel (scaledEmpty);

    const auto scaledPicture = screenshotWindow (window->id, "view-host-vocal-scaled.png");
    EXPECT_EQ (scaledPicture.getWidth(), scaledWidth);
    EXPECT_EQ (scaledPicture.getHeight(), scaledHeight);

    // A host may pass on whatever a broken display reports; the window keeps its scale.
    for (const auto* factor : { "0", "-1", "nan" })
    {
        SCOPED_TRACE (factor);
        const auto answer = host.send (std::string ("scale 0 ") + factor);
        EXPECT_EQ (words (answer.value_or ("")).size(), 3u) << answer.value_or ("(nothing)");
        EXPECT_EQ (answer.value_or ("").rfind ("scaled 0 ", 0), 0u) << answer.value_or ("(nothing)");
        EXPECT_EQ (sizes (host, 0), scaled);
    }

    EXPECT_EQ (host.send ("close 0"), std::optional<std::string> ("closed 0"));
    expectCleanExit (host);
}

//==============================================================================
// Every command gets exactly one line back, so a driver never waits for an answer that does not
// come, or reads the answer to the wrong command.
TEST (ViewHost, AnswersEveryCommandWithOneLine)
{
    HostProcess host (hostArguments ({ "--roles", "none,inst" }));
    ASSERT_TRUE (startedAndReady (host));

    struct Case
    {
        const char* command;
        const char* answer;
    };

    const Case cases[] = {
        { "dance", "error unknown command: dance" },
        { "open 2", "error open 2: no such instance" },
        { "open -1", "error open -1: no such instance" },
        { "open first", "error open first: no such instance" },
        { "open", "error open: expects 1 argument(s)" },
        { "close 0", "error close 0: no open window" },
        { "size 1", "error size 1: no open window" },
        { "window 1", "error window 1: no open window" },
        { "scale 0", "error scale: expects 2 argument(s)" },
        { "scale 0 2", "error scale 0: no open window" },
        { "blocks now", "error blocks: expects 0 argument(s)" },
        { "edits", "edits 0" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (host.send (c.command), std::optional<std::string> (c.answer)) << c.command;

    const auto window = openView (host, 1);
    ASSERT_TRUE (window);
    EXPECT_EQ (host.send ("open 1"), std::optional<std::string> ("error open 1: already open"));
    EXPECT_EQ (host.send ("scale 1 wide"), std::optional<std::string> ("error scale 1: not a number: wide"));
    EXPECT_EQ (host.send ("close 1"), std::optional<std::string> ("closed 1"));

    // Audio keeps running on its own thread, window or not.
    const auto before = blockCount (host);
    ASSERT_GE (before, 0);
    EXPECT_TRUE (eventually ([&] { return blockCount (host) > before; }));

    expectCleanExit (host);
}

TEST (ViewHost, RefusesBadOptions)
{
    struct Case
    {
        std::vector<std::string> arguments;
        int exitCode;
    };

    const Case cases[] = {
        { { "--view", "--roles", "lead" }, 1 },
        { { "--view", "--roles", "" }, 1 },
        { { "--view", "--loop", "sideways" }, 1 },
        { { "--view", "--levels", "loud" }, 1 },
        { { "--view", "--levels", "-14,3" }, 1 },
        { { "--view", "--levels", "-14,,-20" }, 1 },
        { { "--view", "--levels", "-1e3" }, 1 },
        { { "--roles", "vocal" }, 1 },
        { { "--levels", "-20" }, 1 },
        { { "--view", "--roles", "vocal,vocal", "--chain", "1,0" }, 1 },
        { { "--view", "--roles", "vocal,vocal", "--chain", "0" }, 1 },
        { { "--view", "--roles", "vocal", "--chain", "0,1" }, 1 },
        { { "--roles", "vocal,vocal", "--chain", "0,1" }, 1 },
        { { "--view", "--bundle", "/nonexistent/Ostrevan.vst3" }, 2 },
    };

    for (const auto& c : cases)
    {
        HostProcess host (c.arguments);
        ASSERT_TRUE (host.isRunning());
        EXPECT_EQ (host.readLine(), std::nullopt);
        EXPECT_EQ (host.waitForExit(), std::optional<int> (c.exitCode)) << ::testing::PrintToString (c.arguments);
    }
}

//==============================================================================
// Two windows of the plug-in side by side, as a DAW shows an INST and a VOCAL: each follows the
// mouse over its own grip. Unpatched, JUCE 7.0.5 keeps one parent-window position for all the
// embedded windows of a process, so a window opened earlier counts every point as covered by the
// newer one and never sees the mouse.
TEST (ViewHost, EveryOpenWindowFollowsTheMouse)
{
    HostProcess host (hostArguments ({ "--roles", "inst,vocal" }));
    ASSERT_TRUE (startedAndReady (host));

    Screen screen;
    ASSERT_TRUE (screen.isOpen());

    const auto older = openView (host, 0);
    const auto newer = openView (host, 1);
    ASSERT_TRUE (older && newer);

    EXPECT_TRUE (gripFollowsTheMouse (screen, newer->id));
    EXPECT_TRUE (gripFollowsTheMouse (screen, older->id));

    expectCleanExit (host);
}

//==============================================================================
// An INST and two VOCALs, all three windows open, closed in every order: each window left open
// keeps getting its events and repainting. JUCE's client once forgot a run loop that several
// windows shared as soon as one of them closed, and the others froze.
class ViewHostCloseOrders : public ::testing::TestWithParam<const char*>
{
};

TEST_P (ViewHostCloseOrders, WindowsLeftOpenKeepRepainting)
{
    const std::string loop = GetParam();
    HostProcess host (hostArguments ({ "--roles", "inst,vocal,vocal", "--loop", loop }));
    ASSERT_TRUE (startedAndReady (host));

    Screen screen;
    ASSERT_TRUE (screen.isOpen());

    // Every open window repaints and follows the mouse.
    const auto openWindowsRepaint = [&] (const std::array<std::optional<OpenedWindow>, 3>& windows) -> ::testing::AssertionResult
    {
        for (size_t i = 0; i < windows.size(); ++i)
        {
            if (! windows[i])
                continue;

            if (auto agree = viewAndWindowAgree (host, (int) i); ! agree)
                return agree;

            if (auto repainted = repaintsWhenUncovered (screen, windows[i]->id); ! repainted)
                return repainted << " (window " << i << ")";

            if (auto hovered = gripFollowsTheMouse (screen, windows[i]->id); ! hovered)
                return hovered << " (window " << i << ")";
        }

        return ::testing::AssertionSuccess();
    };

    std::array<int, 3> order { 0, 1, 2 };
    auto first = true;

    do
    {
        const auto orderText = std::to_string (order[0]) + std::to_string (order[1]) + std::to_string (order[2]);
        SCOPED_TRACE ("loop " + loop + ", closing order " + orderText);

        std::array<std::optional<OpenedWindow>, 3> windows;

        // A VOCAL's window widens for the other VOCAL's meter; the height stays.
        for (int i = 0; i < 3; ++i)
        {
            windows[(size_t) i] = openView (host, i);
            ASSERT_TRUE (windows[(size_t) i]);
            EXPECT_GE (windows[(size_t) i]->width, editorWidth);
            EXPECT_EQ (windows[(size_t) i]->height, editorHeight);
        }

        if (first)
        {
            // All answer before any closes, so a failure below is the closing's.
            ASSERT_TRUE (openWindowsRepaint (windows)) << "before any closes";
            EXPECT_TRUE (screenshotWindow (0, "view-host-" + loop + "-three-windows.png").isValid());
            first = false;
        }

        const auto blocksBefore = blockCount (host);

        for (const auto closing : order)
        {
            const auto index = std::to_string (closing);
            ASSERT_EQ (host.send ("close " + index), std::optional<std::string> ("closed " + index));
            windows[(size_t) closing].reset();

            ASSERT_TRUE (openWindowsRepaint (windows)) << "after closing " << index;
        }

        EXPECT_GT (blockCount (host), blocksBefore) << "audio stopped";
    } while (std::next_permutation (order.begin(), order.end()));

    expectCleanExit (host);
}

INSTANTIATE_TEST_SUITE_P (Loops, ViewHostCloseOrders, ::testing::Values ("shared", "own"),
                          [] (const ::testing::TestParamInfo<const char*>& loop) { return std::string (loop.param); });

} // namespace trw::viewtest
