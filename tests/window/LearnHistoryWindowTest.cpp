#include "RealWindow.h"
#include "ui/UiTestSupport.h"
#include "ui/charts/LearnHistoryChart.h"
#include "ui/widgets/FlatLookAndFeel.h"
#include "ui/widgets/SettingsMenuLF.h"
#include "ui/widgets/Theme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

// An editable learn history in a real window on a virtual display: a user drags out an excluded
// stretch and restores it from the right-click menu, with real mouse input.

using namespace realwindow;

namespace
{
constexpr int frameCount = 200;

struct Report
{
    float trimStart = 0.0f;
    float trimEnd = 0.0f;
    std::vector<ExcludedRange> ranges;
};

struct HistoryGallery : public juce::Component
{
    HistoryGallery()
    {
        // As the window does: its look-and-feel is the process's default, which the menu takes.
        previousDefault = &juce::LookAndFeel::getDefaultLookAndFeel();
        juce::LookAndFeel::setDefaultLookAndFeel (&flat);
        setLookAndFeel (&flat);

        HistoryChartData data;
        data.hasData = true;
        data.editable = true;
        data.seconds = 20.0f;
        for (int i = 0; i < frameCount; ++i)
        {
            const auto t = (float) i / (float) frameCount;
            data.selfLufs.push_back (-17.0f + 4.0f * std::sin (t * 23.0f) + 1.5f * std::sin (t * 97.0f));
            data.partnerLufs.push_back (-23.0f + 2.5f * std::sin (t * 9.0f));
            data.belowGate.push_back (false);
        }

        chart.setData (data);
        chart.setGainCurve (3.0f, true);
        // As the window does: Japanese, the range menu in the window's menu look.
        chart.setJapanese (true);
        chart.setMenuLookAndFeel (&menuLook);
        chart.setOnRangesChanged ([this] (float start, float end, const std::vector<ExcludedRange>& ranges)
                                  {
                                      reports.push_back ({ start, end, ranges });
                                      // The editor writes the edit to the processor and reads it back.
                                      chart.setTrimWindow (start, end, true);
                                      chart.setExcludedRanges (ranges);
                                  });
        addAndMakeVisible (chart);
        setBounds (100, 100, 880, 380);
    }

    ~HistoryGallery() override
    {
        setLookAndFeel (nullptr);
        juce::LookAndFeel::setDefaultLookAndFeel (previousDefault);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff101214)); }
    void resized() override { chart.setBounds (40, 40, 800, 300); }

    FlatLookAndFeel flat;
    SettingsMenuLF menuLook;
    juce::LookAndFeel* previousDefault = nullptr;
    LearnHistoryChart chart;
    std::vector<Report> reports;
};

struct OpenHistoryGallery : OnScreen<HistoryGallery>
{
    // The screen point of a fraction of the history at a height inside the plot.
    juce::Point<int> screenAt (float fraction, int y = 150)
    {
        return readOnMessageThread<juce::Point<int>> ([&]
        {
            auto& chart = gallery->chart;
            return chart.localPointToGlobal (juce::Point<int> (juce::roundToInt (chart.fractionToX (fraction)), y));
        });
    }

    // On the message thread already.
    float fractionAtScreenX (int x) const
    {
        auto& chart = gallery->chart;
        const auto local = chart.getLocalPoint (nullptr, juce::Point<int> (x, 0));
        return ((float) local.x - 16.0f) / (float) chart.plotBounds().getWidth();
    }

    float fractionOfScreenX (int x)
    {
        return readOnMessageThread<float> ([&] { return fractionAtScreenX (x); });
    }

    size_t reportCount()
    {
        return readOnMessageThread<size_t> ([this] { return gallery->reports.size(); });
    }
};

juce::Component* openMenuWindow (const HistoryGallery& gallery)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* window = desktop.getComponent (i);
        if (window != &gallery && window->isShowing() && dynamic_cast<juce::TooltipWindow*> (window) == nullptr)
            return window;
    }
    return nullptr;
}
} // namespace

TEST (LearnHistoryWindow, DragAnExclusionThenRestoreAllFromTheRightClickMenu)
{
    OpenHistoryGallery window;
    auto& gallery = *window.gallery;
    const auto frame = 1.0f / (float) frameCount;

    // Drag from 30 % to 50 % of the history in steps, as a hand would.
    const auto from = window.screenAt (0.3f);
    const auto to = window.screenAt (0.5f);
    ASSERT_TRUE (xdotool ("mousemove " + at (from))) << "on " << displayName();
    ASSERT_TRUE (waitUntil ([&] { return gallery.chart.isMouseOver(); }));
    ASSERT_TRUE (xdotool ("mousedown 1"));
    ASSERT_TRUE (waitUntil ([&] { return gallery.chart.getDragMode() == LearnHistoryChart::dragNewExclusion; }));

    for (int step = 1; step <= 4; ++step)
    {
        const auto x = from.x + (to.x - from.x) * step / 4;
        ASSERT_TRUE (xdotool ("mousemove " + at ({ x, from.y })));
        ASSERT_TRUE (waitUntil ([&]
        {
            const auto& ranges = gallery.chart.getExcludedRanges();
            return ranges.size() == 1 && std::abs (ranges[0].end - window.fractionAtScreenX (x)) < frame;
        })) << "step " << step;
    }

    settle();
    EXPECT_TRUE (screenshot ("learn-history-window-dragging.png").isValid());
    ASSERT_TRUE (xdotool ("mouseup 1"));
    ASSERT_TRUE (waitUntil ([&] { return gallery.reports.size() == 1; }));
    EXPECT_EQ (readOnMessageThread<int> ([&] { return gallery.chart.getDragMode(); }), LearnHistoryChart::noDrag);

    // One range, within a frame of the pixels the mouse went between.
    const auto first = readOnMessageThread<Report> ([&] { return gallery.reports[0]; });
    ASSERT_EQ (first.ranges.size(), 1u);
    EXPECT_NEAR (first.ranges[0].start, window.fractionOfScreenX (from.x), frame);
    EXPECT_NEAR (first.ranges[0].end, window.fractionOfScreenX (to.x), frame);
    EXPECT_FLOAT_EQ (first.trimStart, 0.0f);
    EXPECT_FLOAT_EQ (first.trimEnd, 1.0f);

    settle();
    const auto excluded = screenshot ("learn-history-window-excluded.png");
    ASSERT_TRUE (excluded.isValid());
    // Its edges are drawn as orange markers.
    const auto warning = juce::Colour (trw::ui::colours::warning);
    const auto startEdge = window.screenAt (first.ranges[0].start, 200);
    EXPECT_TRUE (uitest::sameRgb (excluded.getPixelAt (startEdge.x, startEdge.y), warning, 6))
        << excluded.getPixelAt (startEdge.x, startEdge.y).toDisplayString (true);

    // Right-click inside it: the menu offers this interval and all of them.
    const auto inside = window.screenAt (0.4f);
    ASSERT_TRUE (xdotool ("mousemove " + at (inside)));
    ASSERT_TRUE (waitUntil ([&] { return gallery.chart.isMouseOver(); }));
    ASSERT_TRUE (xdotool ("click 3"));
    ASSERT_TRUE (waitUntil ([&] { return openMenuWindow (gallery) != nullptr; }));
    settle (std::chrono::milliseconds (300));

    // The menu's rows are its child components, top to bottom.
    const auto rows = readOnMessageThread<std::vector<juce::Rectangle<int>>> ([&]
    {
        std::vector<juce::Rectangle<int>> result;
        for (auto* row : openMenuWindow (gallery)->getChildren())
            if (row->isVisible())
                result.push_back (row->getScreenBounds());
        std::sort (result.begin(), result.end(), [] (auto a, auto b) { return a.getY() < b.getY(); });
        return result;
    });
    ASSERT_EQ (rows.size(), 2u);

    ASSERT_TRUE (xdotool ("mousemove " + at (rows[1].getCentre())));
    settle (std::chrono::milliseconds (300));
    const auto menu = screenshot ("learn-history-window-menu.png");
    ASSERT_TRUE (menu.isValid());

    // The window's menu look: its field-coloured box (the framework's own is grey), and each
    // Japanese entry a row of bright glyphs.
    const auto field = juce::Colour (trw::ui::colours::field);
    const auto box = rows[0].getUnion (rows[1]);
    EXPECT_TRUE (uitest::sameRgb (menu.getPixelAt (box.getX() + 4, box.getY() + 2), field, 3))
        << menu.getPixelAt (box.getX() + 4, box.getY() + 2).toDisplayString (true);
    const auto bright = uitest::countPixels (menu, rows[0], [] (juce::Colour c) { return c.getBrightness() > 0.6f; });
    EXPECT_GT (bright, 100) << "the first entry's text";
    EXPECT_EQ (window.reportCount(), 1u) << "nothing changes while the menu is open";

    ASSERT_TRUE (xdotool ("click 1"));
    ASSERT_TRUE (waitUntil ([&] { return gallery.reports.size() == 2; }));
    const auto second = readOnMessageThread<Report> ([&] { return gallery.reports[1]; });
    EXPECT_TRUE (second.ranges.empty());
    EXPECT_TRUE (readOnMessageThread<bool> ([&] { return gallery.chart.getExcludedRanges().empty(); }));
    EXPECT_TRUE (waitUntil ([&] { return openMenuWindow (gallery) == nullptr; }));

    settle();
    const auto restored = screenshot ("learn-history-window-restored.png");
    ASSERT_TRUE (restored.isValid());
    // The kept stretch is no longer dimmed: the pixel under the old edge matches its neighbour's shade.
    EXPECT_FALSE (uitest::sameRgb (restored.getPixelAt (startEdge.x, startEdge.y), warning, 6));
}
