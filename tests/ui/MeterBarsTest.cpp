#include "ui/UiTestSupport.h"
#include "ui/widgets/Fonts.h"
#include "ui/widgets/MeterBars.h"
#include "ui/widgets/Theme.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

// The meter bars: their scale and number layout, and renders probed by pixel. A bar 40 px wide
// without scale puts its 28 px column at x 6..34; 140 px high, the column runs from y 22 to 138.

namespace
{
using uitest::near;
using uitest::render;

constexpr int barWidth = 40;
constexpr int barHeight = 140;
constexpr float columnTop = 22.0f;
constexpr float columnHeight = 116.0f;
// Inside the column, left of the tick lines (they start 2 px in).
constexpr int probeX = 7;

// The rows of a column whose probe pixel matches a colour drawn over the bare column.
std::vector<int> rowsDrawnIn (const juce::Image& image, const juce::Image& bare, juce::Colour overlay, int x = probeX)
{
    std::vector<int> rows;
    for (int y = (int) columnTop; y < (int) (columnTop + columnHeight); ++y)
        if (near (image.getPixelAt (x, y), bare.getPixelAt (x, y).overlaidWith (overlay), 2))
            rows.push_back (y);
    return rows;
}

// Every row from first to last, inclusive.
std::vector<int> span (int first, int last)
{
    std::vector<int> rows;
    for (int y = first; y <= last; ++y)
        rows.push_back (y);
    return rows;
}

template <typename Bar>
juce::Image bareColumn (float rangeMin = -36.0f, float rangeMax = 0.0f)
{
    Bar bar;
    bar.setSize (barWidth, barHeight);
    bar.rangeMin = rangeMin;
    bar.rangeMax = rangeMax;
    return render (bar);
}

std::vector<std::string> texts (const std::vector<trw::ui::MeterScaleLabel>& labels)
{
    std::vector<std::string> result;
    for (const auto& label : labels)
        result.push_back (label.text.toStdString());
    return result;
}
} // namespace

//==============================================================================
TEST (MeterScale, LabelsKeepElevenPixelsApartPlacingMaxMinAndMinus18First)
{
    struct Row
    {
        float columnHeight, rangeMin, rangeMax;
        std::vector<std::string> labels;
    };

    for (const auto& row : std::vector<Row> {
             // 6 dB are exactly 11 px: every label fits.
             { 66.0f, -36.0f, 0.0f, { "0", "-36", "-18", "-30", "-24", "-12", "-6" } },
             // 6 dB are 6.7 px: each step lies too close to max, min or -18.
             { 40.0f, -36.0f, 0.0f, { "0", "-36", "-18" } },
             { 66.0f, -40.0f, 0.0f, { "0", "-40", "-18", "-30" } },
             // A bound off the whole dB reads with one decimal; -30 lies 10.2 px from it.
             { 66.0f, -35.5f, 0.0f, { "0", "-35.5", "-18", "-24", "-12", "-6" } },
             // -18 as the bound is no extra marker.
             { 66.0f, -18.0f, 0.0f, { "0", "-18", "-12", "-6" } },
             // Ranges that cannot be drawn fall back to -36..0.
             { 66.0f, -10.0f, -9.5f, { "0", "-36", "-18", "-30", "-24", "-12", "-6" } },
             { 66.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f, { "0", "-36", "-18", "-30", "-24", "-12", "-6" } },
         })
    {
        SCOPED_TRACE (std::to_string (row.columnHeight) + " px, " + std::to_string (row.rangeMin) + ".." + std::to_string (row.rangeMax));
        const auto labels = trw::ui::meterScaleLabels (row.rangeMin, row.rangeMax, 10.0f, row.columnHeight);
        EXPECT_EQ (texts (labels), row.labels);
    }

    // Each label sits where its level lies on the column.
    const auto labels = trw::ui::meterScaleLabels (-36.0f, 0.0f, 10.0f, 66.0f);
    ASSERT_EQ (labels.size(), 7u);
    EXPECT_FLOAT_EQ (labels[0].y, 10.0f);
    EXPECT_FLOAT_EQ (labels[1].y, 76.0f);
    EXPECT_FLOAT_EQ (labels[2].y, 43.0f);
}

TEST (MeterNumber, ReadsMinusInfBelow100AndShrinksToTheBarsWidth)
{
    struct Row
    {
        float level, width;
        const char* text;
        bool fullSize;
    };

    for (const auto& row : std::vector<Row> {
             { -120.0f, 60.0f, "-inf", true },
             { -100.01f, 60.0f, "-inf", true },
             { -100.0f, 60.0f, "-100.0", true },
             { -12.34f, 60.0f, "-12.3", true },
             // Shrunk, but still at 11 px or more: the decimal stays.
             { -12.34f, 30.0f, "-12.3", false },
             // Below 11 px the whole number takes its own fitted size.
             { -12.34f, 20.0f, "-12", false },
             { -12.5f, 20.0f, "-13", false },
             // Never below 10 px, not even for "-inf".
             { -12.34f, 8.0f, "-12", false },
             { -120.0f, 8.0f, "-inf", false },
         })
    {
        SCOPED_TRACE (std::to_string (row.level) + " in " + std::to_string (row.width) + " px");
        const auto number = trw::ui::meterNumber (row.level, row.width);
        EXPECT_EQ (number.text.toStdString(), row.text);

        if (row.fullSize)
        {
            EXPECT_EQ (number.fontHeight, 15.0f);
            continue;
        }

        EXPECT_GE (number.fontHeight, 10.0f);
        EXPECT_LT (number.fontHeight, 15.0f);
        // Fitted: the text and its 4 px of air, shrunk together, fill the width, unless the 10 px
        // floor stops them.
        const auto scale = number.fontHeight / 15.0f;
        const auto width = trw::ui::monoFont (number.fontHeight, juce::Font::bold).getStringWidthFloat (number.text) + 4.0f * scale;
        if (number.fontHeight > 10.0f)
            EXPECT_NEAR (width, row.width, 0.05f);
        else
            EXPECT_GE (width, row.width - 0.05f);
    }
}

//==============================================================================
TEST (MeterBarRender, AnInstBarAtMinus12FillsTwoThirdsInItsGreyAt085)
{
    InstMeterBar bar;
    bar.setSize (barWidth, barHeight);
    bar.level = -12.0f;
    const auto image = render (bar);
    const auto bare = bareColumn<InstMeterBar>();

    // Two thirds of 116 px: the fill's top edge at y 60.67, row 60 only partly covered.
    const auto fill = trw::ui::atOpacity (0xff8f9994, 0.85f);
    EXPECT_EQ (rowsDrawnIn (image, bare, fill), span (61, 137));
    EXPECT_EQ (image.getPixelAt (probeX, 59), bare.getPixelAt (probeX, 59));

    uitest::writeSheet ("meterbar-inst-minus12.png", { bare, image }, 4, uitest::Arrangement::sideBySide);
}

TEST (MeterBarRender, KindsFillInTheirOwnColours)
{
    struct Row
    {
        int kind;
        juce::Colour fill;
    };

    for (const auto& row : std::vector<Row> { { 0, trw::ui::atOpacity (trw::ui::colours::accent, 0.95f) },
                                              { 1, trw::ui::atOpacity (trw::ui::colours::accent, 0.95f) },
                                              { 2, trw::ui::atOpacity (trw::ui::colours::mutedText, 0.3f) } })
    {
        SCOPED_TRACE (row.kind);
        VocalMeterBar bar;
        bar.setSize (barWidth, barHeight);
        bar.level = -18.0f;
        bar.referenceLevel = -18.0f; // no gain, no reference segment
        bar.kind = row.kind;
        const auto image = render (bar);
        const auto bare = bareColumn<VocalMeterBar>();

        // Half the column, from y 80; a highlighted bar's outline takes the bottom row.
        EXPECT_EQ (rowsDrawnIn (image, bare, row.fill), span (80, row.kind == 1 ? 136 : 137));

        if (row.kind == 1)
        {
            const auto top = bare.getPixelAt (20, (int) columnTop);
            EXPECT_TRUE (near (image.getPixelAt (20, (int) columnTop), top.overlaidWith (trw::ui::atOpacity (trw::ui::colours::accent, 0.9f)), 2))
                << "the outline";
        }
    }
}

TEST (MeterBarRender, TheReferenceSegmentIsLightWhenTheGainRaisesTheLevelAndGreyWhenItLowersIt)
{
    struct Row
    {
        float reference;
        juce::Colour segment;
        int first, last; // rows fully inside the segment, away from its 1 px reference line
    };

    // y(-12) = 60.67, y(-24) = 98.33, y(-6) = 41.33.
    for (const auto& row : std::vector<Row> { { -24.0f, juce::Colour (0xffd7fbec), 61, 97 },
                                              { -6.0f, trw::ui::atOpacity (trw::ui::colours::mutedText, 0.55f), 42, 59 } })
    {
        SCOPED_TRACE (row.reference);
        VocalMeterBar bar;
        bar.setSize (barWidth, barHeight);
        bar.level = -12.0f;
        bar.referenceLevel = row.reference;
        const auto image = render (bar);

        VocalMeterBar plain;
        plain.setSize (barWidth, barHeight);
        plain.level = -12.0f;
        plain.referenceLevel = -12.0f;
        const auto without = render (plain);

        for (int y = row.first; y <= row.last; ++y)
            EXPECT_TRUE (near (image.getPixelAt (probeX, y), without.getPixelAt (probeX, y).overlaidWith (row.segment), 2)) << "row " << y;

        // Nothing beyond the segment and its line.
        EXPECT_EQ (image.getPixelAt (probeX, row.first - 3), without.getPixelAt (probeX, row.first - 3));
        EXPECT_EQ (image.getPixelAt (probeX, row.last + 3), without.getPixelAt (probeX, row.last + 3));

        uitest::writeSheet (juce::String ("meterbar-reference") + juce::String ((int) row.reference) + ".png", { without, image }, 4,
                            uitest::Arrangement::sideBySide);
    }

    // Within 0.1 dB of the level there is no segment.
    VocalMeterBar close;
    close.setSize (barWidth, barHeight);
    close.level = -12.0f;
    close.referenceLevel = -12.05f;
    VocalMeterBar plain;
    plain.setSize (barWidth, barHeight);
    plain.level = -12.0f;
    plain.referenceLevel = -12.0f;
    EXPECT_TRUE (render (close).getPixelAt (probeX, 60) == render (plain).getPixelAt (probeX, 60));
}

TEST (MeterBarRender, PeaksUseMinus48To0WhateverTheRange)
{
    VocalMeterBar bar;
    bar.setSize (barWidth, barHeight);
    bar.rangeMin = -60.0f;
    bar.peakLeft = -24.0f;
    bar.peakRight = -120.0f;
    const auto image = render (bar);
    const auto bare = bareColumn<VocalMeterBar> (-60.0f, 0.0f);

    // Half of 116 px from the bottom: rows 80..137 of the left half; nothing on the right.
    const auto wash = juce::Colour (0x21ffffff);
    EXPECT_EQ (rowsDrawnIn (image, bare, wash), span (80, 137));
    for (int y = (int) columnTop; y < (int) (columnTop + columnHeight); ++y)
        EXPECT_EQ (image.getPixelAt (33, y), bare.getPixelAt (33, y)) << "row " << y;

    uitest::writeSheet ("meterbar-peak-minus24.png", { bare, image }, 4, uitest::Arrangement::sideBySide);
}

TEST (MeterBarRender, TheNumberAboveTheColumnReadsTheLevel)
{
    struct Row
    {
        float level;
        const char* text;
    };

    std::vector<juce::Image> renders;
    for (const auto& row : std::vector<Row> { { -120.0f, "-inf" }, { -100.5f, "-inf" }, { -100.0f, "-100.0" }, { -12.34f, "-12.3" } })
    {
        SCOPED_TRACE (row.text);
        constexpr int width = 60;
        InstMeterBar bar;
        bar.setSize (width, barHeight);
        bar.level = row.level;
        const auto image = render (bar);
        renders.push_back (image);

        // The same text drawn on its own, centred over the bar in the bold 15 px mono font.
        juce::Image expected (juce::Image::ARGB, width, 20, true);
        {
            juce::Graphics g (expected);
            g.setFont (trw::ui::monoFont (15.0f, juce::Font::bold));
            g.setColour (juce::Colour (trw::ui::colours::text));
            g.drawText (row.text, juce::Rectangle<float> (0.0f, 0.0f, (float) width, 20.0f), juce::Justification::centred, false);
        }

        int differing = 0;
        int inked = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < width; ++x)
            {
                differing += near (image.getPixelAt (x, y), expected.getPixelAt (x, y), 8) ? 0 : 1;
                inked += expected.getPixelAt (x, y).getAlpha() > 128 ? 1 : 0;
            }

        EXPECT_GT (inked, 20);
        EXPECT_EQ (differing, 0);
    }

    uitest::writeSheet ("meterbar-numbers.png", renders, 4, uitest::Arrangement::sideBySide);
}

TEST (MeterBarRender, TheInstTargetLineIsDrawnUnlessItSitsOnTheMarker)
{
    // A level whose line centres on y 79.5, so row 79 lies wholly inside both strokes.
    const auto level = -36.0f + (138.0f - 79.5f) * 36.0f / 116.0f;
    InstMeterBar bar;
    bar.setSize (barWidth, barHeight);
    bar.targetLevel = level;
    const auto bare = bareColumn<InstMeterBar>();
    const auto line = bare.getPixelAt (probeX, 79)
                          .overlaidWith (trw::ui::atOpacity (trw::ui::colours::black, 0.6f))
                          .overlaidWith (trw::ui::atOpacity (trw::ui::colours::warning, 0.9f));
    EXPECT_TRUE (near (render (bar).getPixelAt (probeX, 79), line, 2));

    bar.markerLevel = level - 0.05f;
    const auto marker = bare.getPixelAt (probeX, 79).overlaidWith (trw::ui::atOpacity (trw::ui::colours::white, 0.95f));
    EXPECT_TRUE (near (render (bar).getPixelAt (probeX, 79), marker, 2)) << "the white marker alone";
}

TEST (MeterBarRender, AScaledVocalBarAtEveryKind)
{
    // For the eye: the scale on the right, a marker with its caption, peaks, the three kinds.
    std::vector<juce::Image> renders;
    for (const int kind : { 0, 1, 2 })
    {
        VocalMeterBar bar;
        bar.setSize (66, 170);
        bar.showScale = true;
        bar.kind = kind;
        bar.level = -9.4f;
        bar.referenceLevel = -15.0f;
        bar.markerLevel = -14.0f;
        bar.markerColour = juce::Colour (trw::ui::colours::warning);
        bar.peakLeft = -3.0f;
        bar.peakRight = -6.0f;
        renders.push_back (render (bar));
    }

    InstMeterBar inst;
    inst.setSize (66, 170);
    inst.showScale = true;
    inst.level = -20.0f;
    inst.targetLevel = -14.0f;
    inst.setCaptionText ("T");
    renders.push_back (render (inst));

    uitest::writeSheet ("meterbar-gallery.png", renders, 4, uitest::Arrangement::sideBySide);

    // The scale column (right of a vocal bar, left of an INST bar) carries label ink.
    const auto inked = [] (const juce::Image& image, int x0, int x1)
    {
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = x0; x < x1; ++x)
                count += image.getPixelAt (x, y).getBrightness() > 0.3f ? 1 : 0;
        return count;
    };
    EXPECT_GT (inked (renders[0], 44, 66), 30);
    EXPECT_GT (inked (renders[3], 0, 22), 30);
}

//==============================================================================
TEST (MeterBarMouse, ClicksInsideTheInsetsReportShiftAndHoverReportsBothWays)
{
    VocalMeterBar bar;
    bar.setSize (40, 100);
    bar.hitInset = 5;

    for (const auto& [x, hit] : std::vector<std::pair<int, bool>> { { 4, false }, { 5, true }, { 34, true }, { 35, false } })
        EXPECT_EQ (bar.hitTest (x, 50), hit) << x;

    std::vector<bool> clicks;
    std::vector<bool> hovers;
    bar.onClick = [&] (bool shift) { clicks.push_back (shift); };
    bar.onHover = [&] (bool inside) { hovers.push_back (inside); };

    const auto event = [&] (juce::ModifierKeys mods) { return uitest::mouseEvent (bar, { 20.0f, 50.0f }, mods, { 20.0f, 50.0f }); };

    bar.mouseEnter (event ({}));
    bar.mouseDown (event (uitest::leftButton));
    bar.mouseDown (event (uitest::leftWithShift));
    bar.mouseExit (event ({}));

    EXPECT_EQ (clicks, (std::vector<bool> { false, true }));
    EXPECT_EQ (hovers, (std::vector<bool> { true, false }));
}
