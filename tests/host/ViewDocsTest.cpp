// The pictures of the user's guide in README.md, taken of real windows of `ostrevan-host --view`
// as a user sees them: a VOCAL after its first Learn, the INST's target panel and the Custom
// Weighted RMS panel. tools/docs-screenshots.sh runs this test with OSTREVAN_DOCS_DIR set to
// docs/; otherwise the pictures land in the render folder with the others.

#include "ChunkXml.h"
#include "ViewHostDriver.h"

#include "helpers/MakeFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace trw::viewtest
{
namespace
{
// Window coordinates at zoom 1 (ui/editor/EditorAreas.cpp): the VOCAL's learn button and the
// gear, whose right click opens the measurement menu under it (rows 28 high, its header 42, a
// 6 px border: ui/widgets/SettingsMenuLF.cpp).
constexpr Screen::Point learnButtonCentre { 551 + 233 / 2, 62 + 40 / 2 };
constexpr Screen::Point gearCentre { 952, 23 };
constexpr int menuTop = 37 + 6, menuEntryX = 940 + 40, rowHeight = 28, headerHeight = 42, separatorHeight = 9;

// Shots go to the render folder; with OSTREVAN_DOCS_DIR also there, for the guide.
void keep (const juce::Image& image, const std::string& name)
{
    ASSERT_TRUE (image.isValid()) << name;
    EXPECT_EQ (image.getWidth(), 972) << name;
    EXPECT_EQ (image.getHeight(), 612) << name;

    if (const auto* folder = std::getenv ("OSTREVAN_DOCS_DIR"))
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (folder).getChildFile (name);
        makeFolder (file.getParentDirectory());
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
        juce::PNGImageFormat().writeImageToStream (image, out);
    }
}

void settle (Screen& screen, unsigned long window, std::chrono::milliseconds time = 500ms)
{
    std::this_thread::sleep_for (time);
    screen.wake (window);
    std::this_thread::sleep_for (200ms);
}
} // namespace

TEST (ViewDocs, TheGuidesPicturesOfALearnTheInstTargetAndTheCustomCurve)
{
    HostProcess host (hostArguments ({ "--roles", "inst,vocal", "--levels", "-14,-20" }));
    ASSERT_TRUE (startedAndReady (host));

    // The guide is in English: each instance gets its language through the chunk a project would
    // hand it, with whatever else the step needs.
    for (const auto index : { 0, 1 })
        loadEdited (host, index, [] (juce::XmlElement& applied) { applied.setAttribute ("tooltipLang", 0); });

    const auto vocal = openView (host, 1);
    ASSERT_TRUE (vocal);
    Screen screen;
    ASSERT_TRUE (screen.isOpen());
    ASSERT_TRUE (screen.eventuallyIn (vocal->id, [&] { return pixelAt (screen, vocal->id, learnButtonCentre) != 0u; }));
    std::this_thread::sleep_for (1s);

    // A first Learn: MATCH TO INST, five seconds of the song, MATCH TO INST again.
    ASSERT_TRUE (clickAt (vocal->id, learnButtonCentre));
    std::this_thread::sleep_for (5s);
    ASSERT_TRUE (clickAt (vocal->id, learnButtonCentre));
    settle (screen, vocal->id, 1s);
    keep (screenshotWindow (vocal->id, "docs-vocal-learned.png"), "vocal-learned.png");

    // The INST with its target panel open, as its SET INST TARGET LUFS button leaves it.
    loadEdited (host, 0, [] (juce::XmlElement& applied) { applied.setAttribute ("instTargetUiOpen", 1); });
    const auto inst = openView (host, 0);
    ASSERT_TRUE (inst);
    settle (screen, inst->id, 1s);
    keep (screenshotWindow (inst->id, "docs-inst-target.png"), "inst-target.png");
    ASSERT_TRUE (host.send ("close 0").has_value());

    // The measurement menu's Custom Weighted RMS (after LUFS and K-weighted RMS), then its
    // settings (after a separator and the RMS Time).
    ASSERT_TRUE (clickAt (vocal->id, gearCentre, "click 3"));
    settle (screen, vocal->id);
    ASSERT_TRUE (clickAt (vocal->id, { menuEntryX, menuTop + headerHeight + 2 * rowHeight + rowHeight / 2 }));
    settle (screen, vocal->id);
    ASSERT_TRUE (clickAt (vocal->id, gearCentre, "click 3"));
    settle (screen, vocal->id);
    screenshotWindow (0, "docs-measurement-menu.png");
    ASSERT_TRUE (clickAt (vocal->id, { menuEntryX, menuTop + headerHeight + 4 * rowHeight + separatorHeight + rowHeight / 2 }));
    settle (screen, vocal->id, 1s);
    keep (screenshotWindow (vocal->id, "docs-custom-weighted-rms.png"), "custom-weighted-rms.png");

    expectCleanExit (host);
}
} // namespace trw::viewtest
