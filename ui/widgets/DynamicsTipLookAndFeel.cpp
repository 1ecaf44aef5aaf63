/*
 * Sizes and paints the vocal warning bubble. getTooltipBounds first measures the text unwrapped to
 * choose a width, then wraps it at that width to get the height. drawTooltip wraps it again at the
 * width it is given. Both go through tipLayout, with the same font choice and padding, so the
 * measured height matches what is drawn.
 */
#include "ui/widgets/DynamicsTipLookAndFeel.h"

#include "ui/widgets/Fonts.h"
#include "ui/widgets/TextWrap.h"
#include "ui/widgets/Theme.h"

#include <cmath>

namespace
{
constexpr int maximumWidth = 392;
constexpr int minimumWidth = 25;
constexpr int margin = 6;
constexpr int paddingX = 8;
constexpr int paddingY = 5;

juce::Font tipFont (const juce::String& text)
{
    return trw::ui::needsJapaneseFont (text) ? trw::ui::japaneseFont (14.0f) : trw::ui::dinExpFont (12.0f);
}

// In runs, so a character the tip font lacks still shows.
juce::AttributedString tipString (const juce::String& text)
{
    auto string = trw::ui::textWithFallback (text, tipFont (text), juce::Colour (trw::ui::colours::text),
                                             juce::Justification::topLeft);
    string.setWordWrap (juce::AttributedString::byWord);
    return string;
}

juce::TextLayout tipLayout (const juce::String& text, float widthLimit)
{
    // Japanese runs have no spaces for the framework's word wrap to break at.
    juce::TextLayout layout;
    trw::ui::createWrappedLayout (layout, tipString (text), widthLimit);
    return layout;
}

float oneLineWidth (const juce::String& text)
{
    auto string = tipString (text);
    string.setWordWrap (juce::AttributedString::none);

    juce::TextLayout layout;
    // A limit far beyond any tip keeps the text on one line, so the layout's width is the text's
    // natural width.
    layout.createLayout (string, 1.0e6f);
    return layout.getWidth();
}
} // namespace

juce::Rectangle<int> DynamicsTipLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                                juce::Rectangle<int> parentArea)
{
    // Example: a 300 px parent gives a limit of 288. A tip 400 px wide on one line is cut to 288
    // px and wraps at 272. A 5 px tip gives 21 px, which is raised to the minimum of 25.
    const auto limit = juce::jmax (minimumWidth, juce::jmin (parentArea.getWidth() - 12, maximumWidth));
    auto w = (int) std::ceil (oneLineWidth (tipText)) + 2 * paddingX;
    w = w < minimumWidth ? minimumWidth : juce::jmin (w, limit);

    const auto h = (int) std::ceil (tipLayout (tipText, (float) (w - 2 * paddingX)).getHeight()) + 2 * paddingY;

    // constrainedWithin keeps the box 6 px inside the parent and shrinks it if it is larger than
    // that area.
    return juce::Rectangle<int> (screenPos.x, screenPos.y + 6, w, h).constrainedWithin (parentArea.reduced (margin));
}

void DynamicsTipLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    using namespace trw::ui;

    const juce::Rectangle<int> bounds (width, height);
    g.setColour (juce::Colour (colours::field));
    g.fillRect (bounds);
    g.setColour (juce::Colour (colours::border));
    g.drawRect (bounds, 1);

    // The wrap width is at least 1 px, so a box narrower than its padding still gets a layout.
    tipLayout (text, (float) juce::jmax (width - 2 * paddingX, 1))
        .draw (g, juce::Rectangle<float> ((float) paddingX, (float) paddingY, (float) (width - 2 * paddingX),
                                          (float) (height - 2 * paddingY)));
}
