/*
 * Stateless placement and painting helpers for the window's cards: each function takes a
 * rectangle, a label or a text and returns bounds, a font or a layout, or paints straight into the
 * graphics context. threeColumnCardLayout and drawGainCardGrid use the same column arithmetic (a
 * 14 px inset each side, f as the inner width, k as a third of f rounded half to even), so the
 * divider lines painted under a card meet the caption boxes placed on it. placeUnitLabel reads the
 * value label's current bounds, border, font and text, so it must run after those are set, as
 * placeValueWithUnit does.
 */
#include "ui/editor/LayoutRules.h"

#include "ui/widgets/Drawing.h"
#include "ui/widgets/Fonts.h"
#include "ui/widgets/TextWrap.h"

#include <cmath>

namespace trw::editor
{
int roundHalfEven (double value)
{
    const auto down = std::floor (value);
    const auto fraction = value - down;

    if (fraction > 0.5 || (fraction == 0.5 && std::fmod (down, 2.0) != 0.0))
        return (int) down + 1;

    return (int) down;
}

// Worked case for a 300 x 100 card: band 84, slider 34, value space 46, caption 20 and value
// height 26; f 272 and k 91 give caption widths 91, 86 and 87, placed at g, g+95 and g+185.
ThreeColumnCard threeColumnCardLayout (juce::Rectangle<int> card, juce::BorderSize<int> captionBorder)
{
    const auto x = card.getX();
    const auto y = card.getY();
    const auto w = card.getWidth();
    const auto h = card.getHeight();

    const auto band = juce::jmax (h - 16, 0);
    const auto sliderHeight = juce::jmin (band, 34);
    // Takes up to 4 px of the space left above the slider as a gap, so the value boxes never touch
    // it.
    const auto valueSpace = (band - sliderHeight) - juce::jmin (band - sliderHeight, 4);
    const auto captionHeight = juce::jmin (valueSpace, 20);
    const auto g = x + 14;
    const auto f = juce::jmax (w - 28, 0);
    const auto k = roundHalfEven (f / 3.0);

    ThreeColumnCard result;
    result.captions[0] = { g, y + 8, k, captionHeight };
    result.captions[1] = { g + k + 4, y + 8, juce::jmax (f - 2 * k - 4, 0), captionHeight };
    result.captions[2] = { g + f - k + 4, y + 8, juce::jmax (k - 4, 0), captionHeight };

    const auto valueY = y + 8 + captionHeight;
    const auto valueHeight = valueSpace - captionHeight;
    // Each value box is 122 px wide, centred on its column's middle, and may spill past the
    // caption box under it.
    const std::array<int, 3> centres { g + k / 2, x + w / 2, g + f - k / 2 };

    for (size_t i = 0; i < 3; ++i)
        result.values[i] = { centres[i] - 61, valueY, 122, valueHeight };

    // The slider reaches 16 px beyond the inner width on each side, pulled back by the caption
    // border.
    const auto left = g - 16 + captionBorder.getLeft();
    const auto right = g + f + 16 - captionBorder.getRight();
    result.slider = { left, y + h - 8 - sliderHeight, juce::jmax (right - left, 0), sliderHeight };
    return result;
}

void placeValueWithUnit (juce::Rectangle<int> area, juce::Label& value, juce::Label& unit, int unitWidth, int lift)
{
    if (value.getJustificationType() != juce::Justification::centredBottom)
    {
        value.setJustificationType (juce::Justification::centredBottom);
        value.repaint();
    }

    value.setBounds (area);
    placeUnitLabel (value, unit, unitWidth, lift);
}

void placeUnitLabel (juce::Label& value, juce::Label& unit, int unitWidth, int lift)
{
    const auto bounds = value.getBounds();
    const auto border = value.getBorderSize();
    const auto textWidth = value.getFont().getStringWidthFloat (value.getText());
    const auto inner = bounds.getWidth() - border.getLeft() - border.getRight();
    // Right end of the text, assuming it is centred in the label's inner width; placeValueWithUnit
    // ensures this by setting centredBottom justification.
    const auto right = (int) std::lround (bounds.getX() + border.getLeft() + inner / 2.0 + textWidth / 2.0);

    // Subtracting the unit's left border makes its text, not its box, start 10 px after the value;
    // lift raises the unit by that many pixels.
    unit.setBounds (right - unit.getBorderSize().getLeft() + 10, bounds.getY() - lift, unitWidth, bounds.getHeight());
}

int baselineOffset (float bigHeight, float smallHeight)
{
    const auto big = trw::ui::monoFont (bigHeight, juce::Font::bold);
    const auto small = trw::ui::monoFont (smallHeight, juce::Font::bold);
    // Height minus ascent is each font's descent; the result is the difference of the two
    // descents, rounded to whole pixels.
    return (int) std::lround ((big.getHeight() - big.getAscent()) - (small.getHeight() - small.getAscent()));
}

juce::Font fontShowingWhole (const juce::Font& font, const juce::String& text, juce::Rectangle<int> textArea,
                             float minimumHeight)
{
    // Whitespace is dropped on both sides, so line breaks don't count; an ellipsis or dropped
    // characters make the drawn text differ from this.
    const auto inked = text.removeCharacters (" \t\r\n");
    const auto showsWhole = [&] (const juce::Font& candidate)
    {
        // As the framework's label draws: as many lines as fit, a cut-off end ellipsised.
        const auto lines = juce::jmax (1, (int) ((float) textArea.getHeight() / candidate.getHeight()));
        juce::GlyphArrangement arrangement;
        arrangement.addFittedText (candidate, text, 0.0f, 0.0f, (float) textArea.getWidth(), (float) textArea.getHeight(),
                                   juce::Justification::topLeft, lines, 1.0f);

        juce::String drawn;
        for (int i = 0; i < arrangement.getNumGlyphs(); ++i)
            if (! arrangement.getGlyph (i).isWhitespace())
                drawn += juce::String::charToString (arrangement.getGlyph (i).getCharacter());
        return drawn == inked;
    };

    // Tries the font's own height, then steps down by 0.25, stopping above minimumHeight: with 14
    // and 10 it tests 14, 13.75 and so on down to 10.25.
    for (auto height = font.getHeight(); height > minimumHeight; height -= 0.25f)
        if (showsWhole (font.withHeight (height)))
            return font.withHeight (height);

    // A font that already starts below minimumHeight keeps its own height.
    return font.withHeight (juce::jmin (font.getHeight(), minimumHeight));
}

void drawTwoCards (juce::Graphics& g, juce::Rectangle<int> area)
{
    // Two equal cards with a 10 px gap; with an odd leftover pixel the right card stays flush with
    // the right edge and the gap grows by one.
    const auto cardWidth = juce::jmax ((area.getWidth() - 10) / 2, 0);
    const auto height = area.getHeight();

    trw::ui::drawPanel (g, juce::Rectangle<int> (area.getX(), area.getY(), cardWidth, height).toFloat(), 0, 6.0f);
    trw::ui::drawPanel (g, juce::Rectangle<int> (area.getRight() - cardWidth, area.getY(), cardWidth, height).toFloat(),
                        0, 6.0f);
}

void drawGainCardGrid (juce::Graphics& g, juce::Rectangle<int> area)
{
    trw::ui::drawPanel (g, area.toFloat(), 0, 6.0f);

    const auto x = area.getX();
    const auto y = area.getY();
    const auto h = area.getHeight();
    const auto g0 = x + 14;
    const auto f = juce::jmax (area.getWidth() - 28, 0);
    const auto k = roundHalfEven (f / 3.0);
    const auto x1 = g0 + k;
    const auto x2 = g0 + f - k;
    // The horizontal rule sits 54 px above the bottom: for a height of 100 it is at y + 54;
    // vertical dividers are drawn only when the height exceeds 54.
    const auto yb = h > 16 ? y + 8 + (h - 54) : y + 8;

    g.setColour (juce::Colour (0xff242b26));

    if (yb > y + 8)
    {
        g.fillRect (x1, y + 8, 1, yb - (y + 8));
        g.fillRect (x2, y + 8, 1, yb - (y + 8));
    }

    // The middle column gets no horizontal rule, only the outer two.
    g.fillRect (g0, yb, juce::jmax (x1 - g0, 0), 1);
    g.fillRect (x2, yb, juce::jmax (g0 + f - x2, 0), 1);
}

juce::TextLayout layoutGuideText (juce::AttributedString text, float columnWidth)
{
    text.setLineSpacing (6.0f);
    text.setJustification (juce::Justification::topLeft);
    text.setWordWrap (juce::AttributedString::byWord);

    juce::TextLayout layout;
    trw::ui::createWrappedLayout (layout, text, columnWidth, 1.0e7f);
    // The union of the lines' boxes, the lines moved to start at its left edge.
    layout.recalculateSize();
    return layout;
}
RoleCardTexts roleCardTexts (const RoleStatusTexts& texts, bool japanese, juce::Colour leadColour)
{
    const auto titleFont = japanese ? trw::ui::japaneseBoldFont (18.0f).withExtraKerningFactor (0.08f)
                                    : trw::ui::dinFont (15.0f, juce::Font::bold).withExtraKerningFactor (0.16f);
    const auto bodyFont = japanese ? trw::ui::japaneseFont (15.5f).withExtraKerningFactor (0.03f)
                                   : trw::ui::dinFont (13.0f).withExtraKerningFactor (0.02f);

    RoleCardTexts result;
    result.title.setJustification (juce::Justification::centred);
    result.title.setWordWrap (juce::AttributedString::byWord);

    // Pieces are appended in the order heading, role, suffix; empty ones are skipped, so the title
    // may have one, two or three coloured runs.
    for (const auto& [piece, colour] : { std::pair { texts.heading, leadColour },
                                         std::pair { texts.role, juce::Colour (0xff7cf2c8) },
                                         std::pair { texts.roleSuffix, leadColour } })
        if (piece.isNotEmpty())
            result.title.append (piece, titleFont, colour);

    result.body.setJustification (juce::Justification::centred);
    result.body.setWordWrap (juce::AttributedString::byWord);
    result.body.append (texts.body, bodyFont, juce::Colour (0xff828d85));
    return result;
}

} // namespace trw::editor
