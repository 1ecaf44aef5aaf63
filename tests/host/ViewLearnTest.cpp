// The first thing a new user does, in real windows of `ostrevan-host --view` with real clicks:
// an INST on the mix bus playing 6 dB louder than the vocal, MATCH TO INST pressed on the VOCAL,
// pressed again five seconds later. The host's saved state tells what was learned; the screen
// tells what the button showed.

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

// Section A of the instance's saved state.
const juce::XmlElement* sectionA (const std::unique_ptr<juce::XmlElement>& state)
{
    if (auto* applied = appliedOf (state))
        for (auto* section : applied->getChildWithTagNameIterator ("section"))
            if (section->getIntAttribute ("idx", -1) == 0)
                return section;

    return nullptr;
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

    expectCleanExit (host);
}
} // namespace trw::viewtest
