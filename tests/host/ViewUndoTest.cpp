// Undo as a user presses it, in real windows of `ostrevan-host --view` with real clicks and keys
// on the virtual display, the transport playing and the host handing every edit back to the
// processor: after a Learn, during a Learn, after a typed Offset Gain, after a right-button drag
// of the offset slider, and a section pick right after an undo. The state the host would save
// tells what the instance holds; screenshots in the render folder show the window.

#include "ViewHostDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

#ifndef OSTREVAN_BUNDLE_PATH
 #error "OSTREVAN_BUNDLE_PATH must name the built bundle"
#endif

namespace trw::viewtest
{
namespace
{
// Window coordinates of the VOCAL window at 972 x 612 (ui/editor/EditorAreas.cpp).
constexpr Screen::Point learnButton { 551 + 233 / 2, 62 + 40 / 2 };
// A point on the learn button's face clear of its text, orange while a pass runs.
constexpr Screen::Point learnButtonFace { 551 + 10, 62 + 8 };
constexpr uint32_t learningOrange = 0xffe0922f;
constexpr Screen::Point undoButton { 880 + 14, 9 + 14 };
constexpr Screen::Point offsetGainValue { 545, 271 };
constexpr Screen::Point offsetSliderThumb { 545, 303 };
constexpr int sidebarRowTop = 60 + 28 + 1 + 1, sidebarRowStep = 50;
constexpr int rowLockX = 256 + 8;

Screen::Point rowLabel (int row)
{
    return { 100, sidebarRowTop + row * sidebarRowStep + 24 };
}

Screen::Point rowLock (int row)
{
    return { rowLockX, sidebarRowTop + row * sidebarRowStep + 16 + 8 };
}

const juce::XmlElement* sectionRecord (const std::unique_ptr<juce::XmlElement>& state, int index)
{
    if (auto* applied = appliedOf (state))
        for (auto* section : applied->getChildWithTagNameIterator ("section"))
            if (section->getIntAttribute ("idx", -1) == index)
                return section;

    return nullptr;
}

bool learned (HostProcess& host)
{
    const auto state = savedState (host, 1);
    const auto* section = sectionRecord (state, 0);
    return section != nullptr && section->getBoolAttribute ("frozen");
}

// Section A's VOCAL LUFS in the saved state, and whether it is learned.
struct SectionA
{
    bool frozen = false;
    double selfLufs = -120.0;
};

SectionA sectionA (HostProcess& host)
{
    const auto state = savedState (host, 1);
    const auto* section = sectionRecord (state, 0);
    if (section == nullptr)
        return { true, 0.0 }; // no state: matches neither learned nor empty below
    return { section->getBoolAttribute ("frozen"), section->getDoubleAttribute ("selfLufs", -120.0) };
}

// The offsets of sections A to J, the ones the window shows.
std::vector<double> shownOffsets (HostProcess& host)
{
    const auto state = savedState (host, 1);
    std::vector<double> offsets;
    for (char letter = 'A'; letter <= 'J'; ++letter)
        offsets.push_back (parameterValue (state, ("offset_" + std::string (1, letter)).c_str()));
    return offsets;
}

struct VocalWindow
{
    VocalWindow()
    {
        if (! startedAndReady (host))
            return;

        window = openView (host, 1);
        if (window)
            ready = screen.isOpen() && screen.eventuallyIn (window->id, [&] { return pixelAt (screen, window->id, learnButton) != 0u; });

        // Audio flows before the user gets to the window.
        std::this_thread::sleep_for (1s);
    }

    bool click (Screen::Point point, const std::string& clicks = "click 1")
    {
        return clickAt (window->id, point, clicks);
    }

    template <typename Condition>
    bool eventually (Condition&& condition, std::chrono::milliseconds timeout = 10s)
    {
        return screen.eventuallyIn (window->id, std::forward<Condition> (condition), timeout);
    }

    HostProcess host { hostArguments ({ "--roles", "inst,vocal", "--levels", "-14,-20" }) };
    Screen screen;
    std::optional<OpenedWindow> window;
    bool ready = false;
};
} // namespace

TEST (ViewUndo, ALearnUndoneByClicksStaysUndone)
{
    VocalWindow vocal;
    ASSERT_TRUE (vocal.ready);

    ASSERT_TRUE (vocal.click (learnButton));
    std::this_thread::sleep_for (3s);
    ASSERT_TRUE (vocal.click (learnButton));
    ASSERT_TRUE (vocal.eventually ([&] { return learned (vocal.host); })) << "the pass was not learned";
    screenshotWindow (vocal.window->id, "view-undo-learned.png");

    ASSERT_TRUE (vocal.click (undoButton));
    EXPECT_TRUE (vocal.eventually ([&] { return ! learned (vocal.host); })) << "one undo leaves section A not learned";

    // Blocks go on playing; the finished pass must not come back by itself.
    std::this_thread::sleep_for (1500ms);
    EXPECT_FALSE (learned (vocal.host));
    screenshotWindow (vocal.window->id, "view-undo-learn-undone.png");

    expectCleanExit (vocal.host);
}

// A second Learn undone while it runs: the undo ends the pass (the button leaves STOP at once),
// the user's STOP by reflex and two more undos give back the state before the first Learn, and
// the abandoned pass never lands on it afterwards.
TEST (ViewUndo, APassUndoneWhileItRunsNeverComesBack)
{
    VocalWindow vocal;
    ASSERT_TRUE (vocal.ready);
    const auto id = vocal.window->id;

    ASSERT_TRUE (vocal.click (learnButton));
    std::this_thread::sleep_for (3s);
    ASSERT_TRUE (vocal.click (learnButton));
    ASSERT_TRUE (vocal.eventually ([&] { return learned (vocal.host); })) << "the first pass was not learned";
    const auto first = sectionA (vocal.host).selfLufs;

    ASSERT_TRUE (vocal.click (learnButton));
    ASSERT_TRUE (vocal.eventually ([&] { return ! learned (vocal.host); })) << "the second pass did not start";
    std::this_thread::sleep_for (2s);
    // Without this the checks below that the button is not orange would prove nothing.
    ASSERT_TRUE (vocal.eventually ([&] { return pixelAt (vocal.screen, id, learnButtonFace) == learningOrange; }))
        << "0x" << std::hex << pixelAt (vocal.screen, id, learnButtonFace) << ": the button does not show the running pass";
    screenshotWindow (id, "view-undo-pass-running.png");

    ASSERT_TRUE (vocal.click (undoButton));
    EXPECT_TRUE (vocal.eventually ([&] { return learned (vocal.host) && sectionA (vocal.host).selfLufs == first; }))
        << "the undo gives back the first pass";
    // A pixel of 0 is a window that could not be read, not a button that left STOP.
    const auto showsIdle = [&]
    {
        const auto pixel = pixelAt (vocal.screen, id, learnButtonFace);
        return pixel != 0u && pixel != learningOrange;
    };
    EXPECT_TRUE (vocal.eventually (showsIdle, 1s))
        << "0x" << std::hex << pixelAt (vocal.screen, id, learnButtonFace) << ": the button still shows a running pass";
    screenshotWindow (id, "view-undo-pass-undone.png");

    std::this_thread::sleep_for (2s);
    ASSERT_TRUE (vocal.click (learnButton));
    std::this_thread::sleep_for (1s);
    ASSERT_TRUE (vocal.click (undoButton));
    std::this_thread::sleep_for (500ms);
    ASSERT_TRUE (vocal.click (undoButton));

    const auto empty = [&]
    {
        const auto a = sectionA (vocal.host);
        return ! a.frozen && a.selfLufs == -120.0;
    };
    EXPECT_TRUE (vocal.eventually (empty)) << "two undos after STOP do not reach the state before the first Learn";

    // Blocks go on playing; the abandoned pass must not land now that the section is empty.
    std::this_thread::sleep_for (1500ms);
    EXPECT_TRUE (empty()) << "selfLufs " << sectionA (vocal.host).selfLufs;
    EXPECT_TRUE (showsIdle()) << "0x" << std::hex << pixelAt (vocal.screen, id, learnButtonFace);
    screenshotWindow (id, "view-undo-pass-never-back.png");

    expectCleanExit (vocal.host);
}

TEST (ViewUndo, ATypedOffsetUndoneGoesBackToTheValueBefore)
{
    VocalWindow vocal;
    ASSERT_TRUE (vocal.ready);

    ASSERT_TRUE (vocal.click (offsetGainValue));
    std::this_thread::sleep_for (300ms);
    ASSERT_TRUE (vocal.click (offsetGainValue, "click --repeat 2 --delay 60 1"));
    ASSERT_TRUE (vocal.eventually ([&] { return vocal.screen.keyboardIsIn (vocal.window->id); })) << "the offset field has no keyboard";
    ASSERT_TRUE (xdotool ("type --delay 40 5"));
    std::this_thread::sleep_for (300ms);
    screenshotWindow (vocal.window->id, "view-undo-typing.png");
    ASSERT_TRUE (xdotool ("key Return"));
    ASSERT_TRUE (vocal.eventually ([&] { return parameterValue (savedState (vocal.host, 1), "offset_A") == 5.0; }))
        << "offset_A is " << parameterValue (savedState (vocal.host, 1), "offset_A");
    screenshotWindow (vocal.window->id, "view-undo-typed.png");

    std::this_thread::sleep_for (700ms);
    ASSERT_TRUE (vocal.click (undoButton));
    EXPECT_TRUE (vocal.eventually ([&] { return parameterValue (savedState (vocal.host, 1), "offset_A") == 0.0; }))
        << "offset_A is " << parameterValue (savedState (vocal.host, 1), "offset_A");
    screenshotWindow (vocal.window->id, "view-undo-typed-undone.png");

    expectCleanExit (vocal.host);
}

TEST (ViewUndo, ARightDragMovesEveryUnlockedSectionInOneUndoStep)
{
    VocalWindow vocal;
    ASSERT_TRUE (vocal.ready);

    ASSERT_TRUE (vocal.click (rowLock (2)));
    std::this_thread::sleep_for (300ms);
    screenshotWindow (vocal.window->id, "view-undo-locked.png");
    ASSERT_TRUE (vocal.eventually ([&]
                                   {
                                       const auto state = savedState (vocal.host, 1);
                                       const auto* c = sectionRecord (state, 2);
                                       return c != nullptr && c->getBoolAttribute ("locked");
                                   }))
        << "section C did not lock";

    ASSERT_TRUE (vocal.click (offsetSliderThumb, "mousedown 3"));
    ASSERT_TRUE (xdotool ("mousemove_relative --sync 25 0"));
    ASSERT_TRUE (xdotool ("mousemove_relative --sync 24 0"));
    ASSERT_TRUE (xdotool ("mouseup 3"));

    std::vector<double> offsets;
    EXPECT_TRUE (vocal.eventually (
        [&]
        {
            offsets = shownOffsets (vocal.host);
            return offsets[0] > 1.0 && offsets[2] == 0.0
                && std::count (offsets.begin(), offsets.end(), offsets[0]) == (std::ptrdiff_t) offsets.size() - 1;
        }))
        << "offsets A to J: " << ::testing::PrintToString (offsets);
    screenshotWindow (vocal.window->id, "view-undo-right-drag.png");

    std::this_thread::sleep_for (700ms);
    ASSERT_TRUE (vocal.click (undoButton));
    EXPECT_TRUE (vocal.eventually ([&] { return shownOffsets (vocal.host) == std::vector<double> (10, 0.0); }))
        << "offsets A to J: " << ::testing::PrintToString (shownOffsets (vocal.host));

    expectCleanExit (vocal.host);
}

TEST (ViewUndo, APickRightAfterAnUndoIsTakenWhileThePlaybackRuns)
{
    VocalWindow vocal;
    ASSERT_TRUE (vocal.ready);
    const auto section = [&] { return parameterValue (savedState (vocal.host, 1), "section"); };

    ASSERT_TRUE (vocal.click (rowLabel (5)));
    ASSERT_TRUE (vocal.eventually ([&] { return section() == 5.0; })) << "F was not picked";
    std::this_thread::sleep_for (1s);

    ASSERT_TRUE (vocal.click (offsetSliderThumb, "mousedown 1"));
    ASSERT_TRUE (xdotool ("mousemove_relative --sync 30 0"));
    ASSERT_TRUE (xdotool ("mouseup 1"));
    ASSERT_TRUE (vocal.eventually ([&] { return parameterValue (savedState (vocal.host, 1), "offset_F") > 0.5; }));

    ASSERT_TRUE (vocal.click (rowLabel (3)));
    ASSERT_TRUE (vocal.eventually ([&] { return section() == 3.0; })) << "D was not picked";
    std::this_thread::sleep_for (700ms);

    ASSERT_TRUE (vocal.click (undoButton));
    ASSERT_TRUE (vocal.eventually ([&] { return section() == 5.0; })) << "the undo went back to F";

    // Long past the quarter second after which played changes count as automation.
    std::this_thread::sleep_for (1s);
    ASSERT_TRUE (vocal.click (rowLabel (4)));
    EXPECT_TRUE (vocal.eventually ([&] { return section() == 4.0; })) << "the pick of E was refused: section " << section();
    screenshotWindow (vocal.window->id, "view-undo-pick.png");

    expectCleanExit (vocal.host);
}
} // namespace trw::viewtest
