/*
 * Draws the window's popup menus and sizes their items. Items and shortcuts use a Japanese face
 * when their text needs one, and fixed Latin faces otherwise. getIdealPopupMenuItemSize picks the
 * item face with the same itemFont used by drawPopupMenuItem, so a row is measured in the face it
 * is drawn in. drawPopupMenuItem lays a row out from left to right against a running width budget.
 * The tick, gap, submenu arrow and shortcut each take a share before the label gets the rest. Each
 * share is clamped, so a narrow menu never gets a negative width.
 */
#include "ui/widgets/SettingsMenuLF.h"

#include "ui/widgets/Fonts.h"
#include "ui/widgets/Theme.h"

#include <cmath>

namespace
{
// Items never come out shorter than this, whatever height the menu asks for.
constexpr int minimumItemHeight = 28;
// Added to every item's width beyond the text and its height-wide margins.
constexpr int extraItemWidth = 28;
constexpr int separatorWidth = 50;
constexpr int separatorHeight = 9;
// The item row's own inset within the menu item, and the text's inset within the row.
constexpr int rowInsetX = 3;
constexpr int rowInsetY = 1;
// The tick column starts this far inside the row, and the same width is kept clear at the row's
// right end.
constexpr int columnInset = 10;
constexpr int headerInset = 13;

// Japanese rows use a 14-point face; all others use a 12-point Latin face.
juce::Font itemFont (const juce::String& text)
{
    return trw::ui::needsJapaneseFont (text) ? trw::ui::japaneseFont (14.0f) : trw::ui::dinExpFont (12.0f);
}

juce::Font shortcutFont (const juce::String& text)
{
    return trw::ui::needsJapaneseFont (text) ? trw::ui::japaneseFont (12.0f) : trw::ui::monoFont (11.0f);
}
} // namespace

void SettingsMenuLF::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    using namespace trw::ui;

    g.setColour (juce::Colour (colours::field));
    g.fillRect (0, 0, width, height);
    g.setColour (juce::Colour (colours::border));
    g.drawRect (0, 0, width, height, 1);
}

juce::Font SettingsMenuLF::getPopupMenuFont()
{
    return trw::ui::dinExpFont (12.0f);
}

int SettingsMenuLF::getPopupMenuBorderSize()
{
    return 6;
}

void SettingsMenuLF::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                                int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = separatorWidth;
        idealHeight = separatorHeight;
        return;
    }

    // Measured in the face the row is drawn in: Japanese rows draw in a larger face than the
    // menu font, and a row measured narrower than it draws loses its end.
    auto font = itemFont (text);

    // With no standard height, the row is 1.3 times the font height: a face 12 high gives 16,
    // which the minimum later raises to 28.
    if (standardMenuItemHeight < 1)
    {
        idealHeight = juce::roundToInt (font.getHeight() * 1.3f);
    }
    else
    {
        // A given standard height caps the face at that height divided by 1.3. For a standard
        // height of 13 the cap is 10, so a 12-high face shrinks to 10 and is measured at that
        // size.
        if (font.getHeight() > (float) standardMenuItemHeight / 1.3f)
            font = font.withHeight ((float) standardMenuItemHeight / 1.3f);

        idealHeight = standardMenuItemHeight;
    }

    // The margin is one row height on each side, taken before the minimum height is applied. For
    // example, 60 pixels of text at height 16 gives 92, then 120 once extraItemWidth is added.
    idealWidth = (int) std::ceil (trw::ui::lineWidth (text, font)) + 2 * idealHeight;
    idealHeight = juce::jmax (idealHeight, minimumItemHeight);
    idealWidth += extraItemWidth;
}

void SettingsMenuLF::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                 const juce::String& sectionName)
{
    using namespace trw::ui;

    const auto font = needsJapaneseFont (sectionName) ? japaneseFont (13.0f) : dinExpFont (11.0f);
    // 26 pixels of the header's width are left out of both the text and the rule. The indent is
    // the font height plus 4, clamped to what remains.
    const auto avail = juce::jmax (area.getWidth() - 26, 0);
    const auto indent = juce::jmin (avail, juce::roundToInt (font.getHeight()) + 4);
    const auto textHeight = juce::jmax (area.getHeight() - 2, 0);
    // Up to 6 pixels below the text separate it from the rule drawn under it.
    const auto gap = juce::jmin (textHeight, 6);
    const auto left = area.getX() + indent + headerInset;

    drawFittedLine (g, sectionName, font, juce::Colour (colours::menuSectionHeader),
                    { left, area.getY() + 1, avail - indent, textHeight - gap }, juce::Justification::centredLeft);

    g.setColour (juce::Colour (colours::border));
    // The rule is one pixel high, or zero when the area is 2 pixels high or less, so a header with
    // no room draws no line.
    g.fillRect (left, area.getY() + textHeight - gap + 1, avail - indent, area.getHeight() <= 2 ? 0 : 1);
}

void SettingsMenuLF::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                        bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                        const juce::String& text, const juce::String& shortcutKeyText,
                                        const juce::Drawable*, const juce::Colour*)
{
    using namespace trw::ui;

    if (isSeparator)
    {
        // The separator is a single line at the area's middle, inset 8 pixels from each side.
        const auto half = area.getHeight() / 2;
        g.setColour (juce::Colour (colours::border));
        g.fillRect (area.getX() + 8, area.getY() + half, juce::jmax (area.getWidth() - 16, 0),
                    juce::jmin (area.getHeight() - half, 1));
        return;
    }

    // Disabled items are never highlighted, even under the mouse.
    const bool highlighted = isHighlighted && isActive;
    const juce::Rectangle<int> row (area.getX() + rowInsetX, area.getY() + rowInsetY,
                                    juce::jmax (area.getWidth() - 2 * rowInsetX, 0),
                                    juce::jmax (area.getHeight() - 2 * rowInsetY, 0));

    juce::Colour textColour (isActive ? colours::text : colours::mutedText);
    if (highlighted)
    {
        g.setColour (juce::Colour (colours::accent));
        g.fillRoundedRectangle (row.toFloat(), 4.0f);
        textColour = juce::Colour (colours::menuHighlightedText);
    }

    const auto font = itemFont (text);
    // avail is the width budget; the columns below take their shares from it, left to right.
    auto avail = juce::jmax (row.getWidth() - 2 * columnInset, 0);
    // The tick column is one font height wide and is kept whether or not the item is ticked, so
    // ticked and unticked labels line up.
    const auto tick = juce::jmin (avail, juce::roundToInt (font.getHeight()));
    const auto rowHeight = (float) row.getHeight();

    if (isTicked)
    {
        const auto tickShape = getTickShape (1.0f);
        // The tick fills a box that starts a fifth of the column in. The box is 0.6 of the column
        // wide and half the row high, centred vertically.
        const juce::Rectangle<float> box ((float) (row.getX() + columnInset) + (float) tick / 5.0f,
                                          (float) row.getY() + rowHeight / 4.0f, 0.6f * (float) tick, rowHeight / 2.0f);
        g.setColour (juce::Colour (highlighted ? colours::menuHighlightedText : colours::accent));
        g.fillPath (tickShape, tickShape.getTransformToScaleToFit (box, true, juce::Justification::centred));
    }

    avail -= tick;
    const auto gap = juce::jmin (avail, 4);
    const auto textStart = row.getX() + columnInset + tick + gap;
    avail -= gap;

    if (hasSubMenu)
    {
        // The arrow's size follows the font ascent. Its column, a + 6 pixels wide, is taken from
        // the budget's right end and the chevron is centred in it.
        const auto a = 0.55f * font.getAscent();
        const auto arrowWidth = juce::jmin (avail, (int) (a + 6.0f));
        avail -= arrowWidth;
        const auto cx = (float) (textStart + avail) + (float) arrowWidth / 2.0f;
        const auto cy = (float) row.getY() + rowHeight / 2.0f;

        juce::Path chevron;
        chevron.startNewSubPath (cx - a / 4.0f, cy - a / 2.0f);
        chevron.lineTo (cx + 0.35f * a, cy);
        chevron.lineTo (cx - a / 4.0f, cy + a / 2.0f);
        g.setColour (textColour);
        g.strokePath (chevron, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    if (shortcutKeyText.isNotEmpty())
    {
        const auto keyFont = shortcutFont (shortcutKeyText);
        // The shortcut gets its measured width plus 4, but at most half of what remains, and is
        // right-aligned at the budget's end. Up to 8 more pixels then separate it from the label.
        const auto keyWidth = juce::jmin (avail / 2, juce::roundToInt (keyFont.getStringWidthFloat (shortcutKeyText)) + 4, avail);
        avail -= keyWidth;
        drawFittedLine (g, shortcutKeyText, keyFont,
                        juce::Colour (highlighted ? colours::menuHighlightedShortcut : colours::menuShortcut),
                        { textStart + avail, row.getY(), keyWidth, row.getHeight() }, juce::Justification::centredRight);
        avail -= juce::jmin (avail, 8);
    }

    // The label gets whatever budget is left after the tick, arrow and shortcut columns.
    drawFittedLine (g, text, font, textColour, { textStart, row.getY(), avail, row.getHeight() },
                    juce::Justification::centredLeft);
}
