/*
 * Tests the editor's layout helpers against hand-computed pixels: half-to-even rounding, the
 * three-column gain card's caption, value and slider rectangles, and the rules drawn on that card.
 * It also covers the baseline offset between two font sizes, shrinking a hint font to fit an area,
 * and the wrapping of guide text. The card tests share one arithmetic, inner width f and column
 * width k = round(f / 3), so a changed margin in the helpers means re-deriving these numbers.
 */
#include "ui/editor/LayoutRules.h"
#include "ui/widgets/Fonts.h"

#include <gtest/gtest.h>

namespace
{
using trw::editor::roundHalfEven;
using trw::editor::threeColumnCardLayout;

// Exact opaque ARGB values. The grid test fills with the first and compares rule pixels with the
// second word for word, so the rules must be drawn in exactly that colour with no blending.
constexpr juce::uint32 background = 0xff0e1217;
constexpr juce::uint32 rule = 0xff242b26;
} // namespace

TEST (LayoutRules, RoundingTakesHalvesToEven)
{
    struct Case
    {
        double value;
        int expected;
    };

    // 148.5 goes to 148 and 2.5 to 2, where rounding half away from zero would give 149 and 3.
    // Off-half values such as 149.4 and 149.6 round normally.
    for (const auto& c : { Case { 0.5, 0 }, Case { 1.5, 2 }, Case { 2.5, 2 }, Case { 148.5, 148 }, Case { 149.5, 150 },
                           Case { 149.4, 149 }, Case { 149.6, 150 }, Case { 0.0, 0 } })
        EXPECT_EQ (roundHalfEven (c.value), c.expected) << c.value;
}

TEST (LayoutRules, AGainCardHasCaptionsValuesAndASliderInItsBands)
{
    // The VOCAL gain card of a full-size window.
    const juce::Rectangle<int> card (308, 222, 476, 118);
    const auto layout = threeColumnCardLayout (card, juce::BorderSize<int> (1, 5, 1, 5));

    // f = 448, k = round(149.33) = 149.
    EXPECT_EQ (layout.captions[0], juce::Rectangle<int> (322, 230, 149, 20));
    // The middle column runs 471 to 621 (f - 2k = 150 wide) and the last one 621 to 770. Each
    // caption after the first starts 4 px into its column, hence 475 and 625.
    EXPECT_EQ (layout.captions[1], juce::Rectangle<int> (475, 230, 146, 20));
    EXPECT_EQ (layout.captions[2], juce::Rectangle<int> (625, 230, 145, 20));

    for (const auto& value : layout.values)
    {
        EXPECT_EQ (value.getY(), card.getY() + 28);
        EXPECT_EQ (value.getHeight(), 44);
        // Every value box is the same 122 x 44, 28 px below the card's top, whatever its column's
        // width.
        EXPECT_EQ (value.getWidth(), 122);
    }

    EXPECT_EQ (layout.values[0].getCentreX(), 322 + 149 / 2);
    // The middle value centres on the card itself, the outer ones on their columns: 322 + 74 and
    // 770 - 74.
    EXPECT_EQ (layout.values[1].getCentreX(), 308 + 476 / 2);
    EXPECT_EQ (layout.values[2].getCentreX(), 322 + 448 - 149 / 2);

    // The slider reaches 16 px past the columns, less the caption's own border.
    EXPECT_EQ (layout.slider, juce::Rectangle<int> (322 - 16 + 5, 298, 448 + 32 - 10, 34));
}

TEST (LayoutRules, ATinyCardGivesEmptyButNeverNegativeAreas)
{
    // These cards are smaller than the fixed bands, down to nothing, and have no border, so every
    // area must clamp to zero size instead of going negative.
    for (const auto& card : { juce::Rectangle<int> (0, 0, 0, 0), juce::Rectangle<int> (10, 10, 20, 10),
                              juce::Rectangle<int> (0, 0, 27, 17) })
    {
        const auto layout = threeColumnCardLayout (card, {});

        for (const auto& area : { layout.captions[0], layout.captions[1], layout.captions[2], layout.values[0],
                                  layout.values[1], layout.values[2], layout.slider })
        {
            EXPECT_GE (area.getWidth(), 0) << card.toString();
            EXPECT_GE (area.getHeight(), 0) << card.toString();
        }
    }
}

TEST (LayoutRules, TheGainGridDrawsItsRulesBetweenTheColumnsAndUnderTheOuterOnes)
{
    juce::Image image (juce::Image::ARGB, 500, 140, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (background));
        trw::editor::drawGainCardGrid (g, { 10, 10, 476, 118 });
    }

    // g0 = 24, f = 448, k = 149: x1 = 173, x2 = 323; the horizontal rule at y = 10 + 8 + 64.
    const auto at = [&] (int x, int y) { return image.getPixelAt (x, y).getARGB(); };
    EXPECT_EQ (at (173, 40), rule);
    EXPECT_EQ (at (323, 40), rule);
    // y 82 is the horizontal rule, probed under the first and last columns.
    EXPECT_EQ (at (100, 82), rule);
    EXPECT_EQ (at (400, 82), rule);
    // No rule under the middle column, and none beside the verticals.
    EXPECT_NE (at (250, 82), rule);
    // There is nothing one pixel right of a vertical, and nothing on it 13 px below the horizontal
    // rule.
    EXPECT_NE (at (174, 40), rule);
    EXPECT_NE (at (173, 95), rule);
}

TEST (LayoutRules, TheBaselineOffsetIsTheDifferenceOfTheDescents)
{
    const auto descent = [] (float height)
    {
        const auto font = trw::ui::monoFont (height, juce::Font::bold);
        // Descent is the part of the font's height that lies below the baseline.
        return font.getHeight() - font.getAscent();
    };

    // The offset is the rounded difference of the bold mono descents. It is positive when the
    // first size is the larger and zero for equal sizes.
    EXPECT_EQ (trw::editor::baselineOffset (39.0f, 16.0f), (int) std::lround (descent (39.0f) - descent (16.0f)));
    EXPECT_GT (trw::editor::baselineOffset (39.0f, 16.0f), 0);
    EXPECT_EQ (trw::editor::baselineOffset (20.0f, 20.0f), 0);
}

TEST (LayoutRules, AHintFontKeepsItsHeightTakesASecondLineThenShrinksToItsFloor)
{
    const auto japanese = juce::String::fromUTF8 ("Custom RMS での再測定が必要です");
    const auto english = juce::String ("EQ changed - run MATCH again");
    const auto jp16 = trw::ui::japaneseFont (16.0f);
    const auto mono16 = trw::ui::monoFont (16.0f);

    const struct
    {
        const char* name;
        juce::Font font;
        juce::String text;
        juce::Rectangle<int> area;
        float expectedHeight; // 0: below 16, the largest that shows the text whole
    } cases[] = { { "one line with room", jp16, japanese, { 0, 0, 400, 20 }, 16.0f },
                  { "English on two lines", mono16, english, { 0, 0, 151, 32 }, 16.0f },
                  { "Japanese on two lines", jp16, japanese, { 0, 0, 151, 32 }, 16.0f },
                  { "one line only: shrinks", jp16, japanese, { 0, 0, 151, 20 }, 0.0f },
                  { "two narrow lines: shrinks", jp16, japanese, { 0, 0, 90, 32 }, 0.0f },
                  { "nowhere near: the floor", jp16, japanese, { 0, 0, 40, 12 }, 11.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // 11 is the floor: the last case's area is too small for any size, and the result stops
        // there.
        const auto fitted = trw::editor::fontShowingWhole (c.font, c.text, c.area, 11.0f);
        // Fitting changes only the height, never the typeface.
        EXPECT_EQ (fitted.getTypefaceName(), c.font.getTypefaceName());

        if (c.expectedHeight > 0.0f)
        {
            EXPECT_FLOAT_EQ (fitted.getHeight(), c.expectedHeight);
            continue;
        }

        EXPECT_LT (fitted.getHeight(), 16.0f);
        EXPECT_GT (fitted.getHeight(), 11.0f);
        // A re-fit started 0.25 px above the result must come back to the same height. That holds
        // only if the search returns the largest fitting size to within that step.
        EXPECT_EQ (fitted.getHeight(), trw::editor::fontShowingWhole (c.font.withHeight (fitted.getHeight() + 0.25f), c.text, c.area, 11.0f).getHeight())
            << "a quarter pixel more would not show it whole";
    }
}

TEST (LayoutRules, AGuideTextStartsAtItsInkAndIsAsWideAsItsLongestLine)
{
    juce::AttributedString text;
    text.append ("Put one instance on the instrumental bus and one on each vocal track.",
                 trw::ui::dinFont (15.0f), juce::Colours::white);

    // 200 is the wrap width, and the sentence needs more than one line at it.
    const auto layout = trw::editor::layoutGuideText (text, 200.0f);
    ASSERT_GT (layout.getNumLines(), 1);

    auto longest = 0.0f;
    auto left = std::numeric_limits<float>::max();
    for (int i = 0; i < layout.getNumLines(); ++i)
    {
        const auto bounds = layout.getLine (i).getLineBoundsX();
        longest = juce::jmax (longest, bounds.getLength());
        left = juce::jmin (left, bounds.getStart());
    }

    EXPECT_FLOAT_EQ (left, 0.0f);
    // The layout is as wide as its longest line, not as wide as the 200 px wrap width, and its
    // leftmost ink sits at x 0.
    EXPECT_FLOAT_EQ (layout.getWidth(), longest);
    EXPECT_LE (layout.getWidth(), 200.0f);
    // Lines sit 6 px further apart than the font alone would put them.
    const auto& first = layout.getLine (0);
    const auto& second = layout.getLine (1);
    // Half a pixel allows for rounding of the line positions.
    EXPECT_NEAR (second.lineOrigin.y - first.lineOrigin.y, first.descent + second.ascent + 6.0f, 0.5f);
}
