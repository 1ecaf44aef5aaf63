// The first thing a new user does, in real windows of `ostrevan-host --view` with real clicks:
// an INST on the mix bus playing 6 dB louder than the vocal, MATCH TO INST pressed on the VOCAL,
// pressed again five seconds later, then the keys a user presses by reflex. The host's saved
// state tells what was learned and kept; the screen tells what the button showed.

#include "ViewHostDriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#ifndef OSTREVAN_BUNDLE_PATH
 #error "OSTREVAN_BUNDLE_PATH must name the built bundle"
#endif

namespace trw::viewtest
{
namespace
{
// The VOCAL window's learn button (ui/editor/EditorAreas.cpp) at 972 x 612, and a point on its
// face clear of the text and the pulsing dot.
constexpr Screen::Bounds learnButton { 551, 62, 233, 40 };
constexpr Screen::Point learnButtonCentre { learnButton.x + learnButton.width / 2, learnButton.y + learnButton.height / 2 };
constexpr Screen::Point learnButtonFace { learnButton.x + 10, learnButton.y + 8 };
constexpr uint32_t learningOrange = 0xffe0922f;

// The history chart under the gain card: a stretch inside its plot, left to right.
constexpr Screen::Point chartDragFrom { 430, 460 };
constexpr Screen::Point chartDragTo { 610, 460 };
// A gap in the header, where a click lands on nothing.
constexpr Screen::Point headerGap { 300, 23 };

// Section A of the instance's saved state.
const juce::XmlElement* sectionA (const std::unique_ptr<juce::XmlElement>& state)
{
    if (auto* applied = appliedOf (state))
        for (auto* section : applied->getChildWithTagNameIterator ("section"))
            if (section->getIntAttribute ("idx", -1) == 0)
                return section;

    return nullptr;
}

int excludedRangesOf (const juce::XmlElement* section)
{
    const auto* ranges = section != nullptr ? section->getChildByName ("excludedRanges") : nullptr;
    return ranges != nullptr ? ranges->getNumChildElements() : -1;
}

std::string hex (uint32_t pixel)
{
    return juce::String::toHexString ((juce::int64) pixel).toStdString();
}
} // namespace

TEST (ViewLearn, MatchToInstLearnsTheSectionAndTheButtonShowsIt)
{
    HostProcess host (hostArguments ({ "--roles", "inst,vocal", "--levels", "-14,-20" }));
    ASSERT_TRUE (startedAndReady (host));

    const auto vocal = openView (host, 1);
    ASSERT_TRUE (vocal);
    const auto inst = openView (host, 0);
    ASSERT_TRUE (inst);
    ASSERT_EQ (vocal->width, 972) << "no other VOCAL, so no partner meters";

    Screen screen;
    ASSERT_TRUE (screen.isOpen());

    // The idle button is not orange, and audio flows before the user gets to the button.
    ASSERT_TRUE (screen.eventuallyIn (vocal->id, [&] { return pixelAt (screen, vocal->id, learnButtonFace) != 0u; }));
    EXPECT_NE (pixelAt (screen, vocal->id, learnButtonFace), learningOrange);
    std::this_thread::sleep_for (1s);

    ASSERT_TRUE (clickAt (vocal->id, learnButtonCentre));
    std::this_thread::sleep_for (5s);
    screen.wake (vocal->id);
    std::this_thread::sleep_for (200ms);
    const auto learning = screenshotWindow (vocal->id, "view-learn-learning.png");
    ASSERT_TRUE (learning.isValid());
    EXPECT_EQ (juce::Colour (learning.getPixelAt (learnButtonFace.x, learnButtonFace.y)).getARGB(), learningOrange)
        << "the learning button is orange while the pass runs";

    ASSERT_TRUE (clickAt (vocal->id, learnButtonCentre));
    std::this_thread::sleep_for (1s);
    screen.wake (vocal->id);
    std::this_thread::sleep_for (200ms);
    const auto learned = screenshotWindow (vocal->id, "view-learn-learned.png");
    ASSERT_TRUE (learned.isValid());
    const auto after = juce::Colour (learned.getPixelAt (learnButtonFace.x, learnButtonFace.y)).getARGB();
    EXPECT_NE (after, learningOrange) << "0x" << hex (after) << ": the button went back to MATCH TO INST";

    // The INST plays 6 dB louder, so the vocal needs +6 dB.
    const auto state = savedState (host, 1);
    const auto* section = sectionA (state);
    ASSERT_NE (section, nullptr);
    EXPECT_TRUE (section->getBoolAttribute ("frozen"));
    EXPECT_NEAR (section->getDoubleAttribute ("gainDb", -100.0), 6.0, 0.5);
    EXPECT_NEAR (section->getDoubleAttribute ("partnerLufs", -120.0) - section->getDoubleAttribute ("selfLufs", -120.0), 6.0, 0.5);

    const auto instShot = screenshotWindow (inst->id, "view-learn-inst.png");
    EXPECT_TRUE (instShot.isValid());

    // Keys a user presses by reflex after the clicks: Return and space leave the learned section
    // alone, Escape in the middle of a drag in the history chart puts the chart back as it was at
    // the press, and Return on the INST opens no menu.
    const auto id = vocal->id;
    const auto selfLufs = section->getDoubleAttribute ("selfLufs", -120.0);

    {
        SCOPED_TRACE ("Return and space after the second click");
        ASSERT_TRUE (xdotool ("key Return"));
        ASSERT_TRUE (xdotool ("key space"));
        std::this_thread::sleep_for (1500ms);
        screen.wake (id);
        const auto afterKeys = savedState (host, 1);
        ASSERT_NE (sectionA (afterKeys), nullptr);
        EXPECT_TRUE (sectionA (afterKeys)->getBoolAttribute ("frozen")) << "a second pass started";
        EXPECT_DOUBLE_EQ (sectionA (afterKeys)->getDoubleAttribute ("selfLufs", -120.0), selfLufs);
        screenshotWindow (id, "view-learn-after-keys.png");
    }

    const auto dragAcrossTheChart = [&] (bool escape)
    {
        ASSERT_TRUE (clickAt (id, chartDragFrom, "mousedown 1"));
        ASSERT_TRUE (xdotool ("mousemove_relative --sync 60 0"));
        ASSERT_TRUE (xdotool ("mousemove --window " + std::to_string (id) + " " + std::to_string (chartDragTo.x) + " "
                              + std::to_string (chartDragTo.y)));
        std::this_thread::sleep_for (300ms);

        if (escape)
        {
            ASSERT_TRUE (xdotool ("key Escape"));
            std::this_thread::sleep_for (300ms);
        }

        ASSERT_TRUE (xdotool ("mouseup 1"));
        std::this_thread::sleep_for (500ms);
        screen.wake (id);
    };

    {
        SCOPED_TRACE ("Escape during a drag in the history chart");
        dragAcrossTheChart (true);
        EXPECT_EQ (excludedRangesOf (sectionA (savedState (host, 1))), 0) << "the drag's exclusion was kept";

        // The same drag without Escape excludes the stretch, so the one above did reach the chart.
        dragAcrossTheChart (false);
        EXPECT_EQ (excludedRangesOf (sectionA (savedState (host, 1))), 1);
        screenshotWindow (id, "view-learn-chart-excluded.png");
    }

    {
        SCOPED_TRACE ("Return on the INST");
        ASSERT_TRUE (clickAt (inst->id, headerGap));
        std::this_thread::sleep_for (300ms);
        const auto windowsBefore = screen.shownTopLevelWindows();
        ASSERT_GT (windowsBefore, 0);
        ASSERT_TRUE (xdotool ("key Return"));
        std::this_thread::sleep_for (800ms);
        screen.wake (inst->id);
        EXPECT_EQ (screen.shownTopLevelWindows(), windowsBefore) << "a menu opened";
        screenshotWindow (0, "view-learn-inst-return.png");
    }

    expectCleanExit (host);
}
} // namespace trw::viewtest
