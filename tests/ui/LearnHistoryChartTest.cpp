/*
 * Drives LearnHistoryChart without a display: its grid-step and label helpers, its setters'
 * normalisation and tolerances, the auto range and the header layout. It also covers offscreen
 * renders probed by pixel, gestures fed straight into its mouse handlers, Escape and right-press
 * cancels, and the right-click range menu. The Chart fixture owns a 400 x 200 chart over a
 * synthetic history and records every onRangesChanged call, so tests can check both the chart's
 * state and what it reported. Fixture gestures go press, then drag, then release, because the
 * later two reuse the press point. Many expected numbers follow from the plot spanning x 16 to
 * 384, 368 px.
 */
#include "ui/UiTestSupport.h"
#include "ui/charts/LearnHistoryChart.h"
#include "ui/widgets/Fonts.h"
#include "ui/widgets/Theme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

// The learn-history chart: its grids, its setters, the header layout, offscreen renders probed by
// pixel, and synthetic mouse events straight into its handlers (the tests run without a display).
namespace
{
namespace colours = trw::ui::colours;

using uitest::hex;
using uitest::leftButton;
using uitest::mouseEvent;
using uitest::near;
using uitest::render;
using uitest::rightButton;

// A colour drawn with the alpha given over an opaque background.
juce::Colour over (juce::Colour background, juce::Colour colour, juce::uint8 alpha)
{
    // Predicts a pixel the chart blended over, taking as background the same pixel from a render
    // without the overlay.
    return background.overlaidWith (colour.withAlpha (alpha));
}

// A history of n frames: the vocal swings around -18 LUFS, the INST around -24.
HistoryChartData historyOf (int frames, bool editable = true, float seconds = 0.0f)
{
    HistoryChartData data;
    data.hasData = true;
    data.editable = editable;
    // Without an explicit length each frame counts 0.1 s, so 100 frames make 10 s, with a 1 s grid
    // line every 36.8 px on the 368 px plot.
    data.seconds = seconds > 0.0f ? seconds : (float) frames * 0.1f;

    for (int i = 0; i < frames; ++i)
    {
        // t runs from 0 towards 1 whatever the frame count, so every history has the same shape,
        // only more finely sampled.
        const auto t = (float) i / (float) juce::jmax (frames, 1);
        data.selfLufs.push_back (-18.0f + 5.0f * std::sin (t * 19.0f) + 2.0f * std::sin (t * 71.0f));
        data.partnerLufs.push_back (-24.0f + 3.0f * std::sin (t * 7.0f + 1.0f));
        // No frame is gated here; tests that want gating set belowGate themselves.
        data.belowGate.push_back (false);
    }
    return data;
}

// The three arguments of one onRangesChanged call.
struct Report
{
    float trimStart = 0.0f;
    float trimEnd = 0.0f;
    std::vector<ExcludedRange> ranges;
};

// A 400 x 200 chart: the plot is x 16..384 (368 px) and y 34..166.
struct Chart
{
    explicit Chart (int frames = 10, bool editable = true)
    {
        chart.setBounds (0, 0, 400, 200);
        // With zero frames no data is set, and the chart stays empty.
        if (frames > 0)
            chart.setData (historyOf (frames, editable));
        // The callback is set after setData, so reports hold only what the test itself triggers.
        // It captures this, so the fixture must stay where it was built.
        chart.setOnRangesChanged ([this] (float start, float end, const std::vector<ExcludedRange>& ranges)
                                  { reports.push_back ({ start, end, ranges }); });
    }

    // at (0.5f) gives x 200, which is 16 + 0.5 * 368.
    juce::Point<float> at (float fraction, float y = 100.0f) const { return { chart.fractionToX (fraction), y }; }

    void press (juce::Point<float> p, juce::ModifierKeys mods = leftButton)
    {
        pressedAt = p;
        // The press point doubles as the event's mouse-down position, which drag and release
        // reuse.
        chart.mouseDown (mouseEvent (chart, p, mods, p));
    }

    void drag (juce::Point<float> p) { chart.mouseDrag (mouseEvent (chart, p, leftButton, pressedAt, true)); }

    void release (juce::Point<float> p, juce::ModifierKeys mods = leftButton)
    {
        // The final flag is always true for drags. On release it is true only when the point moved
        // from the press, so a press and release in place reads as a click.
        chart.mouseUp (mouseEvent (chart, p, mods, pressedAt, p != pressedAt));
    }

    void dragFromTo (juce::Point<float> from, juce::Point<float> to)
    {
        press (from);
        drag (to);
        release (to);
    }

    LearnHistoryChart chart;
    std::vector<Report> reports;
    juce::Point<float> pressedAt;
};

// Turns a brace list into a vector so EXPECT_EQ can compare it with getExcludedRanges and with
// reports.
std::vector<ExcludedRange> rangesOf (std::initializer_list<ExcludedRange> ranges)
{
    return ranges;
}
} // namespace

//==============================================================================
TEST (LearnHistoryGrid, LevelStepIsNearestInLogScaleTo12NinetiethsOfTheSpan)
{
    struct Case
    {
        double low, high;
        double step;
        std::vector<double> lines;
    };

    // More worked steps: -24..-18 gives 6 * 12 / 90 = 0.8, answered by 1, and -100..0 gives 13.3,
    // answered by 12.
    const Case cases[] {
        // 24 x 12 / 90 = 3.2: 3 is nearer than 6 on a log scale.
        { -30.0, -6.0, 3.0, { -27.0, -24.0, -21.0, -18.0, -15.0, -12.0, -9.0 } },
        // 8 lies nearer 6 than 12; the edges themselves get no line.
        { -60.0, 0.0, 6.0, { -54.0, -48.0, -42.0, -36.0, -30.0, -24.0, -18.0, -12.0, -6.0 } },
        { -24.0, -18.0, 1.0, { -23.0, -22.0, -21.0, -20.0, -19.0 } },
        { -20.5, -19.0, 0.5, { -20.0, -19.5 } },
        { -100.0, 0.0, 12.0, { -96.0, -84.0, -72.0, -60.0, -48.0, -36.0, -24.0, -12.0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.low << ".." << c.high);
        EXPECT_DOUBLE_EQ (trw::ui::historyLevelGridStep (c.low, c.high), c.step);
        // The lines are the step's multiples strictly inside low..high. With a step of 0.5 on
        // -20.5..-19 that gives -20 and -19.5, but not the edge at -19.
        EXPECT_EQ (trw::ui::historyLevelGridLines (c.low, c.high), c.lines);
    }
}

TEST (LearnHistoryGrid, TimeStepIsNearestInLogScaleToANinthOfTheLength)
{
    struct Case
    {
        double seconds;
        double step;
        size_t lineCount;
        double lastLine;
    };

    const Case cases[] {
        // 45 / 9 = 5 exactly; the line at the very end is left out.
        { 45.0, 5.0, 8, 40.0 },
        { 3600.0, 300.0, 11, 3300.0 },
        { 30.0, 5.0, 5, 25.0 },
        { 4.0, 0.5, 7, 3.5 },
        { 9000.0, 600.0, 14, 8400.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.seconds << " s");
        EXPECT_DOUBLE_EQ (trw::ui::historyTimeGridStep (c.seconds), c.step);
        const auto lines = trw::ui::historyTimeGridLines (c.seconds);
        ASSERT_EQ (lines.size(), c.lineCount);
        // The first line is one step in; there is none at 0.
        EXPECT_DOUBLE_EQ (lines.front(), c.step);
        EXPECT_DOUBLE_EQ (lines.back(), c.lastLine);
    }

    EXPECT_TRUE (trw::ui::historyTimeGridLines (0.05).empty()) << "no time grid without a length";
}

TEST (LearnHistoryGrid, LevelTexts)
{
    const std::pair<double, const char*> cases[] {
        { -27.0, "-27" }, { -6.96, "-7" }, { -6.94, "-6.9" }, { -0.04, "0" }, { 12.25, "12.3" }, { -0.26, "-0.3" },
    };

    // Texts have one decimal at most, a trailing .0 is dropped, and a value that rounds to zero,
    // such as -0.04, shows as 0 rather than -0.
    for (const auto& [value, text] : cases)
        EXPECT_EQ (trw::ui::historyLevelText (value), juce::String (text)) << value;

    EXPECT_EQ (LearnHistoryChart::rangeLabelText (-30.0f, -6.0f), "RANGE -30 to -6");
    // The range label applies the same rule to both ends, so -6.02 reads -6.
    EXPECT_EQ (LearnHistoryChart::rangeLabelText (-42.5f, -6.02f), "RANGE -42.5 to -6");
}

//==============================================================================
TEST (LearnHistoryChartSetters, TrimWindowIsOrderedClampedAndAtLeastOneFrameWide)
{
    struct Case
    {
        const char* name;
        int frames;
        float start, end;
        float expectedStart, expectedEnd;
    };

    // With 100 frames a frame is 0.01 of the history, so a window pinned at 1.0 widens back to
    // 0.99 and one at 0.5 widens forward to 0.51. With one frame or none the window stays the
    // whole 0..1.
    const Case cases[] {
        { "reversed bounds are ordered", 100, 0.9f, 0.2f, 0.2f, 0.9f },
        { "a window at the end widens backwards", 100, 1.0f, 1.0f, 0.99f, 1.0f },
        { "a zero-width window widens forwards", 100, 0.5f, 0.5f, 0.5f, 0.51f },
        { "clamped into 0..1", 100, -0.5f, 1.5f, 0.0f, 1.0f },
        { "one frame keeps the whole history", 1, 0.3f, 0.6f, 0.0f, 1.0f },
        { "no frames count as one", 0, 0.4f, 0.4f, 0.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Chart chart (c.frames);
        // The third argument is whether the history may be edited; passing false locks the chart,
        // as the menu test shows.
        chart.chart.setTrimWindow (c.start, c.end, true);
        EXPECT_NEAR (chart.chart.getTrimStart(), c.expectedStart, 1.0e-6f);
        EXPECT_NEAR (chart.chart.getTrimEnd(), c.expectedEnd, 1.0e-6f);
        EXPECT_TRUE (chart.reports.empty()) << "setters never report";
    }
}

TEST (LearnHistoryChartSetters, ChangesWithinTheirToleranceAreIgnored)
{
    Chart chart (100);
    chart.chart.setSeconds (10.0f);
    chart.chart.setSeconds (10.04f);
    // 9.96 is compared with the stored 10.0, not with the ignored 10.04, so it too lies within
    // 0.05.
    chart.chart.setSeconds (9.96f);
    EXPECT_FLOAT_EQ (chart.chart.getSeconds(), 10.0f) << "0.05 s or less is no change";
    chart.chart.setSeconds (10.06f);
    EXPECT_FLOAT_EQ (chart.chart.getSeconds(), 10.06f);

    struct RangeCase
    {
        float low, high;
        float expectedLow, expectedHigh;
    };

    // Each rejected range leaves -30..-6, not the range set before it; a span under 1 dB, an
    // inverted bound and a non-finite bound are all rejected. A span of exactly 1 dB, as in the
    // last case, is accepted.
    const RangeCase ranges[] {
        { -48.0f, -12.0f, -48.0f, -12.0f },
        { -20.0f, -19.5f, -30.0f, -6.0f }, // narrower than 1 dB
        { -12.0f, -48.0f, -30.0f, -6.0f }, // upside down
        { std::numeric_limits<float>::quiet_NaN(), 0.0f, -30.0f, -6.0f },
        { -60.0f, std::numeric_limits<float>::infinity(), -30.0f, -6.0f },
        { -20.0f, -19.0f, -20.0f, -19.0f },
    };

    for (const auto& r : ranges)
    {
        chart.chart.setLufsRange (r.low, r.high);
        EXPECT_FLOAT_EQ (chart.chart.getLufsMin(), r.expectedLow) << r.low << ".." << r.high;
        EXPECT_FLOAT_EQ (chart.chart.getLufsMax(), r.expectedHigh) << r.low << ".." << r.high;
    }

    // The same ranges again, in another order, bump nothing.
    const auto revision = chart.chart.getRevision();
    chart.chart.setExcludedRanges (rangesOf ({ { 0.6f, 0.7f }, { 0.1f, 0.2f } }));
    // A real change bumps the revision by exactly one.
    EXPECT_EQ (chart.chart.getRevision(), revision + 1);
    chart.chart.setExcludedRanges (rangesOf ({ { 0.1f, 0.2f }, { 0.6f, 0.7f } }));
    chart.chart.setTrimWindow (0.0f, 1.0f, true);
    // The reordered copy normalises to the stored list and the trim window is already 0..1, so
    // neither call counts as a change.
    EXPECT_EQ (chart.chart.getRevision(), revision + 1);

    // Ranges are stored normalised: ordered, clamped, merged.
    chart.chart.setExcludedRanges (rangesOf ({ { 0.9f, 1.4f }, { 0.3f, 0.2f }, { 0.25f, 0.35f } }));
    // 0.3..0.2 is ordered to 0.2..0.3 and merged with the overlapping 0.25..0.35. 0.9..1.4 is
    // clamped to end at 1, and the result is sorted by start.
    EXPECT_EQ (chart.chart.getExcludedRanges(), rangesOf ({ { 0.2f, 0.35f }, { 0.9f, 1.0f } }));
}

TEST (LearnHistoryChartSetters, LiveReadingsAreClampedAndDataReplacesThem)
{
    Chart chart (0);
    chart.chart.appendPoint (-130.0f, 3.0f, true);
    // The first point's -130 and 3 clamp to -100 and 0; the NaN partner reading still adds a
    // frame.
    chart.chart.appendPoint (-20.0f, std::numeric_limits<float>::quiet_NaN(), false);
    EXPECT_EQ (chart.chart.getFrameCount(), 2);

    // The clamped levels are what the auto range sees: -100 is silence to it, 0 is a value.
    const auto range = chart.chart.computeAutoRange();
    ASSERT_TRUE (range.valid);
    // The partner's clamped 3 counts as a level of 0 and becomes the top.
    EXPECT_FLOAT_EQ (range.maxDb, 0.0f);

    chart.chart.setData (historyOf (7, false));
    EXPECT_EQ (chart.chart.getFrameCount(), 7);
    // setData replaces the appended frames and takes editability from the data.
    EXPECT_FALSE (chart.chart.isEditable());

    chart.chart.clear();
    EXPECT_EQ (chart.chart.getFrameCount(), 0);
    // clear drops the frames but keeps the 0.7 s set by the 7-frame data.
    EXPECT_FLOAT_EQ (chart.chart.getSeconds(), 0.7f) << "clear keeps the length";
}

//==============================================================================
TEST (LearnHistoryChartAutoRange, ExtremesInsideTheTrimWindowAndOutsideTheExclusions)
{
    struct Case
    {
        const char* name;
        std::vector<float> self;
        std::vector<float> partner;
        float trimStart = 0.0f, trimEnd = 1.0f;
        std::vector<ExcludedRange> excluded;
        bool inst = false;
        float gain = 0.0f;
        bool showGain = false;
        float target = -18.0f;
        bool showTarget = false;
        int hidden = -1;
        bool valid = true;
        float low = 0.0f, high = 0.0f;
    };

    const std::vector<float> flatWithPeak { -20, -20, -20, -20, -20, -3, -20, -20, -20, -20 };
    // After the two series each case lists the trim window, the exclusions, INST mode, the gain
    // and whether it is shown, the target and whether it is shown, a hidden series index or -1,
    // and the expected validity and bounds. Every expected bound is a multiple of 6.
    const Case cases[] {
        { "a flat -20 LUFS history", { -20, -20, -20 }, {}, 0, 1, {}, false, 0, false, -18, false, -1, true, -24, -12 },
        { "a peak counts", flatWithPeak, {}, 0, 1, {}, false, 0, false, -18, false, -1, true, -24, 0 },
        // Frame 5 lies at 5/9, inside 0.5..0.6.
        { "an excluded peak does not", flatWithPeak, {}, 0, 1, { { 0.5f, 0.6f } }, false, 0, false, -18, false, -1, true, -24, -12 },
        { "a peak outside the trim window does not", flatWithPeak, {}, 0, 0.4f, {}, false, 0, false, -18, false, -1, true, -24, -12 },
        // The end at 0.75 lies halfway between -30 and -6: -18 counts, -6 does not.
        { "the trim edges are interpolated", { -30, -30, -6 }, {}, 0, 0.75f, {}, false, 0, false, -18, false, -1, true, -36, -12 },
        { "the partner widens the range", { -20, -20 }, { -40, -40 }, 0, 1, {}, false, 0, false, -18, false, -1, true, -48, -12 },
        { "a hidden partner does not", { -20, -20 }, { -40, -40 }, 0, 1, {}, false, 0, false, -18, false, 2, true, -24, -12 },
        { "nor does it on an INST chart", { -20, -20 }, { -40, -40 }, 0, 1, {}, true, 0, false, -18, false, -1, true, -24, -12 },
        { "the +TOTAL curve counts when shown", { -20, -20 }, {}, 0, 1, {}, false, 9, true, -18, false, -1, true, -24, -6 },
        { "the target widens an INST chart", { -20, -20 }, {}, 0, 1, {}, true, 0, false, -40, true, -1, true, -48, -12 },
        { "but never makes a range alone", { -120, -120 }, {}, 0, 1, {}, true, 0, false, -40, true, -1, false, 0, 0 },
        { "non-finite levels are skipped", { NAN, -20, INFINITY }, {}, 0, 1, {}, false, 0, false, -18, false, -1, true, -24, -12 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LearnHistoryChart chart;
        chart.setBounds (0, 0, 400, 200);
        HistoryChartData data;
        data.hasData = true;
        data.editable = true;
        data.seconds = 10.0f;
        data.selfLufs = c.self;
        data.partnerLufs = c.partner;
        data.trimStart = c.trimStart;
        data.trimEnd = c.trimEnd;
        data.excludedRanges = c.excluded;
        chart.setData (data);
        chart.setInstMode (c.inst);
        chart.setGainCurve (c.gain, c.showGain);
        chart.setTargetLine (c.target, c.showTarget);

        if (c.hidden >= 0)
        {
            // The legend toggles are laid out by paint.
            render (chart);
            const auto header = chart.layoutHeader();
            // VO, space, INST: the partner's toggle is the last item before the pill.
            const juce::Point<float> onInst ((float) header.rangeLabel.getX() - 12.0f - 10.0f, 16.0f);
            // A release alone toggles a legend item; no press is sent before it.
            chart.mouseUp (mouseEvent (chart, onInst, leftButton, onInst));
            ASSERT_TRUE (chart.isSeriesHidden (c.hidden));
        }

        const auto range = chart.computeAutoRange();
        EXPECT_EQ (range.valid, c.valid);
        if (c.valid)
        {
            EXPECT_FLOAT_EQ (range.minDb, c.low);
            EXPECT_FLOAT_EQ (range.maxDb, c.high);
        }
    }
}

//==============================================================================
TEST (LearnHistoryChartHeader, ANarrowInstHeaderShortensItsLabelThenShrinksThePillFromTheLeft)
{
    LearnHistoryChart chart;
    chart.setInstMode (true);
    chart.setGainCurve (2.0f, true);
    chart.setTargetLine (-18.0f, true);
    // The text is measured in the DIN font at 11 px, and the expected pill widths are derived from
    // this width.
    const auto textWidth = trw::ui::dinFont (11.0f).getStringWidthFloat ("RANGE -30 to -6");

    chart.setBounds (0, 0, 900, 200);
    auto wide = chart.layoutHeader();
    EXPECT_EQ (wide.legendLabel, "INST+TOTAL GAIN");
    // A wide pill is its text width plus 14 px, rounded, and sits at y 8 with a height of 16.
    EXPECT_EQ (wide.rangeLabel.getWidth(), juce::roundToInt (textWidth + 14.0f));
    EXPECT_NEAR (wide.rangeLabel.getRight(), 900 - 16, 1) << "the pill ends 16 px from the right";
    EXPECT_EQ (wide.rangeLabel.getY(), 8);
    EXPECT_EQ (wide.rangeLabel.getHeight(), 16);

    // Narrower: the long label no longer fits beside the title.
    int width = 900;
    // Narrows the chart one pixel at a time, stopping at 200 at the latest, until the long legend
    // label gives way.
    for (; width > 200 && chart.layoutHeader().legendLabel == "INST+TOTAL GAIN"; --width)
        chart.setBounds (0, 0, width, 200);
    auto shortened = chart.layoutHeader();
    EXPECT_EQ (shortened.legendLabel, "INST+TOTAL");
    // legendX not below legendLimit means the legend still fits.
    EXPECT_GE (shortened.legendX, shortened.legendLimit) << "the shorter label still fits at " << width << " px";

    // Narrower still, the pill gives up its left side down to 70 % of its text plus 14 px, and no more.
    chart.setBounds (0, 0, 200, 200);
    const auto narrow = chart.layoutHeader();
    // At 200 px the pill's width is floored at ceil (0.7 * text + 14).
    EXPECT_EQ (narrow.rangeLabel.getWidth(), (int) std::ceil (0.7f * textWidth + 14.0f));
    EXPECT_NEAR (narrow.rangeLabel.getRight(), 200 - 16, 1) << "it shrinks from the left";
    EXPECT_LT (narrow.legendX, narrow.legendLimit) << "then the legend overlaps";

    // An owner's title width and a right inset move the limit and the pill.
    chart.setBounds (0, 0, 900, 200);
    chart.setTitleWidth (40);
    chart.setHeaderRightInset (30);
    const auto inset = chart.layoutHeader();
    // With a 40 px title, the legend may start no further left than 68.
    EXPECT_FLOAT_EQ (inset.legendLimit, 68.0f);
    // The inset pulls the pill's right edge in by exactly its 30 px.
    EXPECT_EQ (inset.rangeLabel.getRight(), wide.rangeLabel.getRight() - 30);
}

TEST (LearnHistoryChartHeader, TheRangeAreaIsInTopLevelCoordinates)
{
    juce::Component window, panel;
    LearnHistoryChart chart;
    window.setBounds (0, 0, 1000, 700);
    window.addAndMakeVisible (panel);
    panel.setBounds (100, 200, 800, 400);
    panel.addAndMakeVisible (chart);
    chart.setBounds (30, 40, 600, 240);

    const auto local = chart.layoutHeader().rangeLabel;
    // 130 = 100 + 30 and 240 = 200 + 40: the panel's offset and the chart's offset added together.
    EXPECT_EQ (chart.getRangeLabelBoundsInTopLevel(), local.translated (130, 240));
    EXPECT_EQ (trw::ui::historyChartRangeArea (chart), local.translated (130, 240));

    // Clicking the pill asks for the range popup; it starts no drag.
    int clicks = 0;
    chart.setOnRangeLabelClicked ([&] { ++clicks; });
    chart.setData (historyOf (50));
    const auto p = local.getCentre().toFloat();
    chart.mouseDown (mouseEvent (chart, p, leftButton, p));
    // A press on the pill starts no drag; the click is delivered on release.
    EXPECT_EQ (chart.getDragMode(), LearnHistoryChart::noDrag);
    chart.mouseUp (mouseEvent (chart, p, leftButton, p));
    EXPECT_EQ (clicks, 1);
}

//==============================================================================
TEST (LearnHistoryChartRender, DimsOutsideTheTrimWindowAndDrawsItsHandles)
{
    // A flat history low in the plot leaves its upper part bare for probing.
    auto data = historyOf (100);
    // Flat curves at -28 and -29 keep the -7.5 LUFS probe row clear of any line.
    std::fill (data.selfLufs.begin(), data.selfLufs.end(), -28.0f);
    std::fill (data.partnerLufs.begin(), data.partnerLufs.end(), -29.0f);
    data.trimStart = 0.25f;
    data.trimEnd = 0.75f;
    data.excludedRanges = { { 0.4f, 0.5f } };

    LearnHistoryChart whole;
    whole.setBounds (0, 0, 400, 200);
    auto untrimmed = data;
    untrimmed.trimStart = 0.0f;
    untrimmed.trimEnd = 1.0f;
    untrimmed.excludedRanges.clear();
    // The untrimmed chart is the reference that each probe compares against.
    whole.setData (untrimmed);

    LearnHistoryChart trimmed;
    trimmed.setBounds (0, 0, 400, 200);
    trimmed.setData (data);

    LearnHistoryChart locked;
    locked.setBounds (0, 0, 400, 200);
    data.editable = false;
    locked.setData (data);

    const auto plain = render (whole);
    const auto cut = render (trimmed);
    const auto lockedImage = render (locked);
    uitest::writeSheet ("learn-history-trim.png", { plain, cut, lockedImage }, 2);

    // Probes at -7.5 LUFS, between the grid lines at -9 and -6 and far above the curves.
    const auto y = juce::roundToInt (trimmed.valueToY (-7.5f));
    const auto black = juce::Colour (colours::black);
    // The alpha of black that the chart is expected to blend over everything outside the kept
    // region.
    const auto dim = trw::ui::alphaFor (0.52f);
    // The fractions avoid the 1 s time grid (every 36.8 px).
    for (const float f : { 0.1f, 0.45f, 0.92f })
    {
        const auto x = juce::roundToInt (trimmed.fractionToX (f));
        // 0.1 and 0.92 lie outside the 0.25..0.75 window and 0.45 lies inside the excluded
        // 0.4..0.5, so all three are expected dimmed relative to the reference.
        EXPECT_TRUE (near (cut.getPixelAt (x, y), over (plain.getPixelAt (x, y), black, dim), 1)) << "dimmed at " << f;
    }
    for (const float f : { 0.32f, 0.6f })
    {
        const auto x = juce::roundToInt (trimmed.fractionToX (f));
        // 0.32 and 0.6 are kept frames away from the exclusion, so they must match the reference
        // exactly.
        EXPECT_TRUE (near (cut.getPixelAt (x, y), plain.getPixelAt (x, y), 0)) << "kept at " << f;
    }

    // The handles: a 2 px line and rounded caps in the accent, faint while the history is locked.
    const auto accent = juce::Colour (colours::accent);
    for (const float f : { 0.25f, 0.75f })
    {
        // The position is truncated rather than rounded, because the 2 px handle covers this pixel
        // and the one left of it.
        const auto x = (int) trimmed.fractionToX (f);
        EXPECT_TRUE (near (cut.getPixelAt (x, y), accent, 0)) << "handle at " << f;
        EXPECT_TRUE (near (cut.getPixelAt (x - 1, y), accent, 0)) << "2 px wide at " << f;
        // The cap sits 2 px above the plot's top edge.
        EXPECT_TRUE (near (cut.getPixelAt (x, trimmed.plotBounds().getY() - 2), accent, 0)) << "top cap at " << f;

        // The kept region starts on the start handle's pixel and ends before the end handle's.
        const auto behind = plain.getPixelAt (x, y);
        // At 0.75 the handle's pixel is already outside the kept region and dimmed, while at 0.25
        // it is not. Either way the locked handle blends the accent at 0x59 over it.
        const auto expected = over (f > 0.5f ? over (behind, black, dim) : behind, accent, 0x59);
        EXPECT_TRUE (near (lockedImage.getPixelAt (x, y), expected, 2)) << "locked handle at " << f;
    }

    // The excluded range inside the window has orange edge markers.
    const auto edge = (int) trimmed.fractionToX (0.4f);
    // The excluded range's start edge at 0.4 is drawn in the warning colour.
    EXPECT_TRUE (near (cut.getPixelAt (edge, y), juce::Colour (colours::warning), 0));
}

TEST (LearnHistoryChartRender, CurvesLegendReadoutAndFooter)
{
    // A VOCAL chart with a gated stretch, an exclusion, the +TOTAL curve and a hover read-out.
    auto data = historyOf (300, true, 45.0f);
    // Frames 120 to 149 of 300, that is 0.4 to 0.5 of the history, are gated at -27.
    for (int i = 120; i < 150; ++i)
    {
        data.selfLufs[(size_t) i] = -27.0f;
        data.belowGate[(size_t) i] = true;
    }
    data.trimStart = 0.05f;
    data.trimEnd = 0.95f;
    data.excludedRanges = { { 0.6f, 0.8f } };

    LearnHistoryChart vocal;
    vocal.setBounds (0, 0, 640, 240);
    vocal.setData (data);
    vocal.setGainCurve (4.0f, true);
    // This hover-free render is the background that the read-out bar is later predicted over.
    const auto withoutHover = render (vocal);
    // The hover point is at 0.3, inside the kept window and before the gated stretch.
    const juce::Point<float> hover (vocal.fractionToX (0.3f), 120.0f);
    vocal.mouseMove (mouseEvent (vocal, hover, {}, hover));
    const auto vocalImage = render (vocal);

    // The same with the VO curve switched off from the legend.
    const auto header = vocal.layoutHeader();
    // 12 px into the legend lands on the VO toggle, and y 16 lies in the header row.
    const juce::Point<float> onVo (header.legendX + 12.0f, 16.0f);
    vocal.mouseUp (mouseEvent (vocal, onVo, leftButton, onVo));
    ASSERT_TRUE (vocal.isSeriesHidden (LearnHistoryChart::selfSeries));
    // A legend click is not a gesture on the plot, so no drag starts.
    EXPECT_EQ (vocal.getDragMode(), LearnHistoryChart::noDrag);
    const auto hiddenImage = render (vocal);

    // An expanded INST chart with its target line and the floating read-out.
    LearnHistoryChart inst;
    inst.setBounds (0, 0, 640, 300);
    inst.setInstMode (true);
    inst.setExpanded (true);
    inst.setUnit ("dB");
    inst.setData (data);
    inst.setGainCurve (-3.0f, true);
    inst.setTargetLine (-14.0f, true);
    const juce::Point<float> instHover (inst.fractionToX (0.9f), 200.0f);
    inst.mouseMove (mouseEvent (inst, instHover, {}, instHover));
    const auto instImage = render (inst);

    // Without frames: no curve, no read-out, a footer of zeros.
    LearnHistoryChart empty;
    empty.setBounds (0, 0, 640, 160);
    empty.setSeconds (30.0f);
    const auto emptyWithoutHover = render (empty);
    // Hovers over the empty plot; the result is compared below with the hover-free render.
    empty.mouseMove (mouseEvent (empty, { 300.0f, 80.0f }, {}, { 300.0f, 80.0f }));
    const auto emptyImage = render (empty);

    uitest::writeSheet ("learn-history-chart.png", { vocalImage, hiddenImage, instImage, emptyImage }, 2);

    // Counts the pixels of an area that lie within tolerance of a colour, using the same near test
    // as the single-pixel probes.
    const auto countNear = [] (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
    {
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += near (image.getPixelAt (x, y), colour, tolerance) ? 1 : 0;
        return count;
    };

    // The VO line in the accent green, and gone once hidden; the +TOTAL line stays orange.
    const auto plot = vocal.plotBounds();
    const auto curve = juce::Colour (colours::curve);
    // A 40 px strip starting at 0.1, inside the 0.05..0.95 window and before the gated and
    // excluded stretches.
    const auto kept = juce::Rectangle<int> ((int) vocal.fractionToX (0.1f), plot.getY(), 40, plot.getHeight());
    EXPECT_GT (countNear (vocalImage, kept, curve, 30), 20);
    EXPECT_EQ (countNear (hiddenImage, kept, curve, 30), 0);
    EXPECT_GT (countNear (hiddenImage, kept, juce::Colour (colours::warning), 30), 20);

    // The compact read-out bar sits on the plot bottom, centred; its top row holds no text.
    const juce::Point<int> inBar (plot.getCentreX(), plot.getBottom() - 21);
    // 21 px above the plot bottom at its centre, the bar's top row must equal its background,
    // 0xff141b24 at alpha 0x73, over the hover-free image, with no text drawn there.
    EXPECT_TRUE (near (vocalImage.getPixelAt (inBar.x, inBar.y),
                       over (withoutHover.getPixelAt (inBar.x, inBar.y), juce::Colour (0xff141b24), 0x73), 1));

    // The empty chart draws no read-out: hovering changes no pixel.
    int changed = 0;
    for (int y = 0; y < emptyImage.getHeight(); ++y)
        for (int x = 0; x < emptyImage.getWidth(); ++x)
            changed += emptyImage.getPixelAt (x, y) != emptyWithoutHover.getPixelAt (x, y) ? 1 : 0;
    EXPECT_EQ (changed, 0);
}

TEST (LearnHistoryChartRender, AnHourLongHistoryDrawsTheSameUnbrokenLines)
{
    // 36000 frames on a 608 px plot: dozens of frames per pixel column.
    auto data = historyOf (36000, true, 3600.0f);
    for (size_t i = 0; i < data.selfLufs.size(); ++i)
    {
        // At 0.7 rad a frame a cycle takes about 9 frames, so each pixel column's roughly 59
        // frames swing through several cycles.
        data.selfLufs[i] += 3.0f * std::sin ((float) i * 0.7f); // fast wobble inside each column
        // The gated blocks are 1500 frames long, the fourth of every seven: frames 4500 to 5999,
        // 15000 to 16499 and 25500 to 26999, all flat at -26.
        data.belowGate[i] = (i / 1500) % 7 == 3;
        if (data.belowGate[i])
            data.selfLufs[i] = -26.0f;
    }
    data.excludedRanges = { { 0.2f, 0.3f }, { 0.55f, 0.6f } };

    LearnHistoryChart chart;
    chart.setBounds (0, 0, 640, 240);
    chart.setData (data);
    chart.setGainCurve (5.0f, true);
    const auto image = render (chart);

    // The same history at a tenth of the frames, drawn as a plain stroked line, for comparison.
    auto coarse = data;
    coarse.selfLufs.clear();
    coarse.partnerLufs.clear();
    coarse.belowGate.clear();
    // Every 60th frame, 600 in all. This history is only written beside the full render for a
    // visual comparison and is not probed.
    for (size_t i = 0; i < data.selfLufs.size(); i += 60)
    {
        coarse.selfLufs.push_back (data.selfLufs[i]);
        coarse.partnerLufs.push_back (data.partnerLufs[i]);
        coarse.belowGate.push_back (data.belowGate[i]);
    }
    LearnHistoryChart sparse;
    sparse.setBounds (0, 0, 640, 240);
    sparse.setData (coarse);
    sparse.setGainCurve (5.0f, true);
    uitest::writeSheet ("learn-history-hour.png", { image, render (sparse) }, 2);

    // Every kept column of the plot holds both lines in their full colours: no gaps. (Columns with
    // gated frames draw the thinner grey line, and the edge markers cover the line around them.)
    const auto plot = chart.plotBounds();
    const auto hasColour = [&] (int x, juce::Colour colour)
    {
        for (int y = plot.getY(); y < plot.getBottom(); ++y)
            if (near (image.getPixelAt (x, y), colour, 16)) // the faint time grid lies over the lines
                return true;
        return false;
    };

    // 35999 / 608 is about 59.2 frames per pixel column on this 640 px chart.
    const auto framesPerPixel = (double) (data.selfLufs.size() - 1) / (double) plot.getWidth();
    int checked = 0;
    for (int x = plot.getX() + 1; x < plot.getRight() - 1; ++x)
    {
        // The column's centre as a fraction of the plot width.
        const auto f = ((float) x + 0.5f - (float) plot.getX()) / (float) plot.getWidth();
        const auto nearEdge = [f] (float edge) { return std::abs (f - edge) < 0.01f; };
        // Excluded columns are skipped, along with columns within 0.01 of an exclusion edge, where
        // the markers cover the line.
        if ((f > 0.2f && f < 0.3f) || (f > 0.55f && f < 0.6f) || nearEdge (0.2f) || nearEdge (0.3f) || nearEdge (0.55f) || nearEdge (0.6f))
            continue;

        // Takes the frames from one column left to two columns right, so a column next to a gated
        // stretch, which may draw the thinner grey line, is skipped too. For the column 100 px in,
        // that is frames 5861 to 6040.
        const auto firstFrame = (size_t) std::floor ((x - plot.getX() - 1) * framesPerPixel);
        const auto lastFrame = std::min ((size_t) std::ceil ((x - plot.getX() + 2) * framesPerPixel), data.belowGate.size() - 1);
        if (std::any_of (data.belowGate.begin() + (long) firstFrame, data.belowGate.begin() + (long) lastFrame + 1, [] (bool b) { return b; }))
            continue;

        ++checked;
        EXPECT_TRUE (hasColour (x, juce::Colour (colours::warning))) << "+TOTAL at x " << x;
        EXPECT_TRUE (hasColour (x, juce::Colour (colours::curve))) << "VO at x " << x;
    }
    // At least 300 of the 606 inner columns must be checked, so the skips cannot hollow out the
    // test.
    EXPECT_GT (checked, 300);
}

//==============================================================================
TEST (LearnHistoryChartMouse, ANewExclusionNeedsMoreThanTwoPixelsAndOneFrame)
{
    // Each case presses at the plot's middle and drags dx px sideways. 3 px of a 1000-frame
    // history spans over eight frames, while 30 px of a 10-frame history spans less than one.
    struct Case
    {
        const char* name;
        int frames;
        float dx;
        bool excludes;
    };

    // 10 frames: a frame is 36.8 px. 1000 frames: a frame is 0.368 px.
    const Case cases[] {
        { "2 px is a click", 1000, 2.0f, false },
        { "3 px of a fine history excludes", 1000, 3.0f, true },
        { "less than a frame", 10, 30.0f, false },
        { "a frame and more", 10, 40.0f, true },
        { "leftwards too", 10, -40.0f, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Chart chart (c.frames);
        const auto from = chart.at (0.5f);
        const auto to = from + juce::Point<float> (c.dx, 0.0f);

        chart.press (from);
        // A press on bare plot, away from handles and ranges, enters the new-exclusion mode before
        // any movement.
        EXPECT_EQ (chart.chart.getDragMode(), LearnHistoryChart::dragNewExclusion);
        chart.drag (to);
        EXPECT_EQ (chart.chart.getExcludedRanges().size(), c.excludes ? 1u : 0u) << "shown while dragging";
        chart.release (to);

        if (! c.excludes)
        {
            EXPECT_TRUE (chart.reports.empty());
            EXPECT_TRUE (chart.chart.getExcludedRanges().empty());
            continue;
        }

        ASSERT_EQ (chart.reports.size(), 1u);
        ASSERT_EQ (chart.reports[0].ranges.size(), 1u);
        const auto& range = chart.reports[0].ranges[0];
        // The reported range runs from press to release as fractions: dx = -40 gives 0.5 - 40 /
        // 368, about 0.391, to 0.5.
        EXPECT_FLOAT_EQ (range.start, std::min (0.5f, 0.5f + c.dx / 368.0f));
        EXPECT_FLOAT_EQ (range.end, std::max (0.5f, 0.5f + c.dx / 368.0f));
        // The ranges stored after release equal the ranges that were reported.
        EXPECT_EQ (chart.chart.getExcludedRanges(), chart.reports[0].ranges);
    }
}

TEST (LearnHistoryChartMouse, HandlesKeepOneFrameBetweenThem)
{
    // With 10 frames one frame is 0.1, so the start stops at 0.9 and the end at 0.1, and 16 + 92
    // px is fraction 0.25. With a single frame, nothing moves.
    struct Case
    {
        const char* name;
        int frames;
        bool startHandle;
        float toX; // where the mouse is released, in pixels
        float expectedStart, expectedEnd;
    };

    // The plot runs from x 16 to 384.
    const Case cases[] {
        { "the start stops a frame before the end", 10, true, 450.0f, 0.9f, 1.0f },
        { "the end stops a frame after the start", 10, false, -40.0f, 0.0f, 0.1f },
        { "the start moves freely before that", 10, true, 16.0f + 92.0f, 0.25f, 1.0f },
        { "one frame keeps the whole window", 1, true, 450.0f, 0.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Chart chart (c.frames);
        const auto handle = chart.at (c.startHandle ? 0.0f : 1.0f);
        // A press 3 px inside the handle still grabs it.
        chart.press (handle + juce::Point<float> (3.0f, 0.0f));
        EXPECT_EQ (chart.chart.getDragMode(), c.startHandle ? LearnHistoryChart::dragTrimStart : LearnHistoryChart::dragTrimEnd);

        const juce::Point<float> to (c.toX, 100.0f);
        chart.drag (to);
        chart.release (to);

        EXPECT_NEAR (chart.chart.getTrimStart(), c.expectedStart, 1.0e-6f);
        EXPECT_NEAR (chart.chart.getTrimEnd(), c.expectedEnd, 1.0e-6f);
        const bool moved = c.expectedStart != 0.0f || c.expectedEnd != 1.0f;
        // A report is sent only when the release leaves the window other than 0..1, so the
        // one-frame case reports nothing.
        ASSERT_EQ (chart.reports.size(), moved ? 1u : 0u);
        if (moved)
        {
            EXPECT_FLOAT_EQ (chart.reports[0].trimStart, c.expectedStart);
            EXPECT_FLOAT_EQ (chart.reports[0].trimEnd, c.expectedEnd);
        }
    }
}

TEST (LearnHistoryChartMouse, EscapeRestoresThePressStateAndSwallowsTheRelease)
{
    Chart chart (100);
    chart.chart.setExcludedRanges (rangesOf ({ { 0.2f, 0.3f } }));

    EXPECT_FALSE (chart.chart.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))) << "no drag, not consumed";

    // Moving a range edge, then Escape.
    chart.press (chart.at (0.3f));
    // The press lands on the end edge of 0.2..0.3 and grabs that edge.
    ASSERT_EQ (chart.chart.getDragMode(), LearnHistoryChart::dragRangeEnd);
    chart.drag (chart.at (0.6f));
    EXPECT_FLOAT_EQ (chart.chart.getExcludedRanges()[0].end, 0.6f);
    // Escape is consumed during a drag and puts back the state from the press.
    EXPECT_TRUE (chart.chart.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (chart.chart.getDragMode(), LearnHistoryChart::noDrag);
    EXPECT_EQ (chart.chart.getExcludedRanges(), rangesOf ({ { 0.2f, 0.3f } }));

    // The rest of the gesture does nothing, its release included.
    chart.drag (chart.at (0.7f));
    chart.release (chart.at (0.7f));
    EXPECT_EQ (chart.chart.getExcludedRanges(), rangesOf ({ { 0.2f, 0.3f } }));
    EXPECT_TRUE (chart.reports.empty());

    // The same for the trim handles.
    chart.press (chart.at (1.0f) - juce::Point<float> (2.0f, 0.0f));
    // A press 2 px left of the end handle still grabs it.
    ASSERT_EQ (chart.chart.getDragMode(), LearnHistoryChart::dragTrimEnd);
    chart.drag (chart.at (0.5f));
    EXPECT_FLOAT_EQ (chart.chart.getTrimEnd(), 0.5f);
    EXPECT_TRUE (chart.chart.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FLOAT_EQ (chart.chart.getTrimEnd(), 1.0f);
    chart.release (chart.at (0.5f));
    EXPECT_TRUE (chart.reports.empty());

    // A right press during a drag cancels it the same way (below the plot, where no menu opens).
    chart.press (chart.at (0.0f));
    chart.drag (chart.at (0.1f));
    const auto belowPlot = chart.at (0.1f, 185.0f);
    // Both buttons are held, so this right press arrives while the left drag is live and cancels
    // it, leaving the start at 0.
    chart.chart.mouseDown (mouseEvent (chart.chart, belowPlot, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::rightButtonModifier), chart.pressedAt));
    EXPECT_FLOAT_EQ (chart.chart.getTrimStart(), 0.0f);
    chart.release (belowPlot, rightButton);
    EXPECT_TRUE (chart.reports.empty());

    // The next gesture is handled normally.
    chart.dragFromTo (chart.at (0.6f), chart.at (0.7f));
    // 0.6..0.7 is added beside the restored 0.2..0.3.
    ASSERT_EQ (chart.reports.size(), 1u);
    EXPECT_EQ (chart.reports[0].ranges.size(), 2u);
}

TEST (LearnHistoryChartMouse, ExcludingEverythingRevertsSilently)
{
    Chart chart (10);
    chart.chart.setExcludedRanges (rangesOf ({ { 0.0f, 0.5f } }));
    const auto revision = chart.chart.getRevision();

    // The range's end edge dragged to the end of the trim window would leave no frame.
    chart.press (chart.at (0.5f));
    ASSERT_EQ (chart.chart.getDragMode(), LearnHistoryChart::dragRangeEnd);
    // The edge is dragged 20 px past the end and clamped to 1.0 while the drag lasts.
    chart.drag (chart.at (1.0f) + juce::Point<float> (20.0f, 0.0f));
    EXPECT_FLOAT_EQ (chart.chart.getExcludedRanges()[0].end, 1.0f);
    chart.release (chart.at (1.0f) + juce::Point<float> (20.0f, 0.0f));

    EXPECT_TRUE (chart.reports.empty());
    EXPECT_EQ (chart.chart.getExcludedRanges(), rangesOf ({ { 0.0f, 0.5f } }));
    EXPECT_EQ (chart.chart.getDragMode(), LearnHistoryChart::noDrag);
    // The reverted release leaves the ranges and the revision untouched and sends no report.
    EXPECT_EQ (chart.chart.getRevision(), revision);

    // So does a new exclusion over the rest.
    chart.dragFromTo (chart.at (0.55f), chart.at (1.0f));
    // Frames lie at k / 9 of the history (frame 5 at 5/9, as the auto-range cases show), and none
    // lies between 0.5 and 0.55. So 0.55..1.0 together with 0..0.5 leaves no frame.
    EXPECT_TRUE (chart.reports.empty());
    EXPECT_EQ (chart.chart.getExcludedRanges(), rangesOf ({ { 0.0f, 0.5f } }));

    // The next gesture counts: an edge dragged over its neighbour merges with it on release.
    chart.chart.setExcludedRanges (rangesOf ({ { 0.0f, 0.2f }, { 0.5f, 0.6f } }));
    chart.press (chart.at (0.2f));
    ASSERT_EQ (chart.chart.getDragMode(), LearnHistoryChart::dragRangeEnd);
    // Overlap is allowed mid-drag; merging waits for the release.
    chart.drag (chart.at (0.55f));
    EXPECT_EQ (chart.chart.getExcludedRanges().size(), 2u) << "overlapping while dragging";
    chart.release (chart.at (0.55f));
    ASSERT_EQ (chart.reports.size(), 1u);
    EXPECT_EQ (chart.reports[0].ranges, rangesOf ({ { 0.0f, 0.6f } }));
}

TEST (LearnHistoryChartMouse, NothingIsEditedWithoutFramesOrWhileLocked)
{
    // One case has zero frames but is editable; the other has 50 frames but is locked.
    for (const auto& [frames, editable] : { std::pair { 0, true }, std::pair { 50, false } })
    {
        SCOPED_TRACE (testing::Message() << frames << " frames, " << (editable ? "editable" : "locked"));
        Chart chart (frames, editable);
        // Reasserts the full window with the case's editability.
        chart.chart.setTrimWindow (0.0f, 1.0f, editable);

        chart.chart.mouseMove (mouseEvent (chart.chart, chart.at (0.0f), {}, chart.at (0.0f)));
        EXPECT_EQ (chart.chart.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor)) << "no resize cursor";

        chart.dragFromTo (chart.at (0.0f), chart.at (0.5f));
        chart.dragFromTo (chart.at (0.3f), chart.at (0.6f));
        EXPECT_TRUE (chart.reports.empty());
        EXPECT_FLOAT_EQ (chart.chart.getTrimStart(), 0.0f);
        EXPECT_TRUE (chart.chart.getExcludedRanges().empty());
    }

    Chart chart (50);
    chart.chart.mouseMove (mouseEvent (chart.chart, chart.at (0.0f), {}, chart.at (0.0f)));
    // The control case: an editable chart with 50 frames shows the resize cursor over the start
    // handle, along with its usage tooltip.
    EXPECT_EQ (chart.chart.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::LeftRightResizeCursor));
    EXPECT_EQ (chart.chart.getTooltip(), "Drag to exclude a range; drag its edges to resize. Right-click to restore. Esc cancels.");
}

// The owner's tooltip holds wherever the chart has no text of its own, also after the mouse left.
TEST (LearnHistoryChartMouse, ALockedChartShowsItsOwnersTooltipAwayFromTheRangeLabel)
{
    Chart chart (50, false);
    chart.chart.setChartTooltip ("the owner's text");
    EXPECT_EQ (chart.chart.getTooltip(), "the owner's text");

    const auto label = chart.chart.layoutHeader().rangeLabel.getCentre().toFloat();
    const auto plot = chart.at (0.5f);
    const auto move = [&] (juce::Point<float> p) { chart.chart.mouseMove (mouseEvent (chart.chart, p, {}, p)); };

    move (label);
    // The pill keeps its own tooltip even while the chart is locked.
    EXPECT_EQ (chart.chart.getTooltip(), "Change the displayed LUFS range");
    move (plot);
    EXPECT_EQ (chart.chart.getTooltip(), "the owner's text");
    move (label);
    // Leaving from over the pill restores the owner's text rather than keeping the pill's.
    chart.chart.mouseExit (mouseEvent (chart.chart, { -5.0f, -5.0f }, {}, { -5.0f, -5.0f }));
    EXPECT_EQ (chart.chart.getTooltip(), "the owner's text");
}

TEST (LearnHistoryChartRender, TheEmptyTextShowsOnlyWithoutData)
{
    // The muted grey that the empty text is expected to be drawn in.
    const auto muted = juce::Colour (0xff7e7f83);

    for (const auto frames : { 0, 50 })
    {
        SCOPED_TRACE (testing::Message() << frames << " frames");
        Chart chart (frames);
        // The grid's own labels are muted too: only the middle of the plot tells.
        const auto middle = chart.chart.plotBounds().withSizeKeepingCentre (120, 16);
        const auto before = uitest::countNear (uitest::render (chart.chart), middle, muted, 40);

        chart.chart.setEmptyText ("Not measured");
        const auto after = uitest::countNear (uitest::render (chart.chart), middle, muted, 40);

        // The text adds more than 20 such pixels only when there are no frames; with data it is
        // not drawn.
        if (frames == 0)
            EXPECT_GT (after, before + 20);
        else
            EXPECT_EQ (after, before);
    }
}

//==============================================================================
TEST (LearnHistoryChartMenu, ItemsDependOnWhereTheRightClickLands)
{
    Chart chart (100);
    chart.chart.setExcludedRanges (rangesOf ({ { 0.2f, 0.3f }, { 0.6f, 0.7f } }));

    const auto itemsAt = [&] (juce::Point<float> p, int& index)
    {
        std::vector<std::pair<int, juce::String>> items;
        // createRangeMenu also sets the index of the range under the point, or -1 when there is
        // none.
        const auto menu = chart.chart.createRangeMenu (p, index);
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            items.emplace_back (it.getItem().itemID, it.getItem().text);
        return items;
    };

    int index = -1;
    using Items = std::vector<std::pair<int, juce::String>>;
    EXPECT_EQ (itemsAt (chart.at (0.65f), index), (Items { { 1, "Restore this interval" }, { 2, "Restore all excluded intervals" } }));
    // 0.65 lies in the second range, index 1, so the menu also offers restoring that range alone.
    EXPECT_EQ (index, 1);
    EXPECT_EQ (itemsAt (chart.at (0.5f), index), (Items { { 2, "Restore all excluded intervals" } }));
    EXPECT_EQ (index, -1);
    EXPECT_TRUE (itemsAt ({ 200.0f, 5.0f }, index).empty()) << "outside the plot";

    // The same item ids, now with their Japanese texts.
    chart.chart.setJapanese (true);
    EXPECT_EQ (itemsAt (chart.at (0.25f), index),
               (Items { { 1, juce::String (juce::CharPointer_UTF8 ("\xe3\x81\x93\xe3\x81\xae\xe5\x8c\xba\xe9\x96\x93\xe3\x81\xae\xe9\x99\xa4\xe5\xa4\x96\xe3\x82\x92\xe8\xa7\xa3\xe9\x99\xa4")) },
                        { 2, juce::String (juce::CharPointer_UTF8 ("\xe4\xb8\xad\xe9\x96\x93\xe5\x8c\xba\xe9\x96\x93\xe3\x81\xae\xe9\x99\xa4\xe5\xa4\x96\xe3\x82\x92\xe3\x81\x99\xe3\x81\xb9\xe3\x81\xa6\xe8\xa7\xa3\xe9\x99\xa4")) } }));

    chart.chart.setTrimWindow (0.0f, 1.0f, false);
    EXPECT_TRUE (itemsAt (chart.at (0.25f), index).empty()) << "locked";
}

TEST (LearnHistoryChartMenu, AChoiceCountsOnlyWhileNothingChangedSinceTheMenuOpened)
{
    Chart chart (100);
    chart.chart.setExcludedRanges (rangesOf ({ { 0.2f, 0.3f }, { 0.6f, 0.7f } }));

    // Restoring one interval, then all.
    chart.chart.rangeMenuResponder (0) (1);
    // rangeMenuResponder (index) returns a callback that takes the chosen item id. Item 1 with
    // index 0 restores 0.2..0.3 and reports the remaining 0.6..0.7.
    ASSERT_EQ (chart.reports.size(), 1u);
    EXPECT_EQ (chart.reports[0].ranges, rangesOf ({ { 0.6f, 0.7f } }));
    // Item 2 with no range index restores them all.
    chart.chart.rangeMenuResponder (-1) (2);
    ASSERT_EQ (chart.reports.size(), 2u);
    EXPECT_TRUE (chart.reports[1].ranges.empty());

    // A menu left open while new data arrives, and one whose chart is gone.
    auto data = historyOf (100);
    data.excludedRanges = { { 0.2f, 0.3f } };
    chart.chart.setData (data);
    for (const int choice : { 1, 2 })
    {
        auto respond = chart.chart.rangeMenuResponder (0);
        // Any setData in between makes the responder stale, even with identical data, so neither
        // choice changes anything or reports.
        chart.chart.setData (data); // the same data still counts as new
        respond (choice);
        EXPECT_EQ (chart.chart.getExcludedRanges(), rangesOf ({ { 0.2f, 0.3f } })) << "choice " << choice;
    }
    EXPECT_EQ (chart.reports.size(), 2u);

    auto orphan = std::make_unique<LearnHistoryChart>();
    orphan->setData (data);
    auto respond = orphan->rangeMenuResponder (0);
    orphan.reset();
    // The chart is destroyed before the choice arrives, so the call must do nothing. The
    // dismissed-menu id 0 below is likewise a no-op.
    respond (2);

    // A dismissed menu does nothing either.
    chart.chart.rangeMenuResponder (0) (0);
    EXPECT_EQ (chart.reports.size(), 2u);

    // A right click swallows its own release and opens no drag (below the plot, where no menu opens).
    chart.press (chart.at (0.25f, 185.0f), rightButton);
    EXPECT_EQ (chart.chart.getDragMode(), LearnHistoryChart::noDrag);
    chart.release (chart.at (0.25f, 185.0f), rightButton);
    EXPECT_EQ (chart.reports.size(), 2u);
}
