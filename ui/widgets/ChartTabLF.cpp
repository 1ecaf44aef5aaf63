/*
 * Draws the chart tab buttons. A selected tab gets a flat fill, an accent outline and accent text.
 * Any other tab gets a gradient face, a faint white wash on hover or press, and muted text that
 * brightens on hover.
 */
#include "ui/widgets/ChartTabLF.h"

#include "ui/widgets/Drawing.h"
#include "ui/widgets/Fonts.h"
#include "ui/widgets/Theme.h"

namespace
{
constexpr float cornerRadius = 4.0f;
} // namespace

void ChartTabLF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool isOver,
                                       bool isDown)
{
    using namespace trw::ui;

    const auto bounds = button.getLocalBounds().toFloat();

    if (button.getToggleState())
    {
        g.setColour (juce::Colour (colours::chartTabOnFill));
        g.fillRoundedRectangle (bounds, cornerRadius);
        g.setColour (juce::Colour (colours::accent));
        // The 0.5 px inset keeps the 1.2 px outline inside the bounds.
        g.drawRoundedRectangle (bounds.reduced (0.5f), cornerRadius, 1.2f);
        return;
    }

    drawGradientFace (g, bounds, 1.0f);

    if (isOver || isDown)
    {
        // The hover wash, 0.06, is slightly stronger than the press wash, 0.04.
        g.setColour (juce::Colours::white.withAlpha (alphaFor (isDown ? 0.04f : 0.06f)));
        g.fillRoundedRectangle (bounds.reduced (1.0f), cornerRadius);
    }
}

void ChartTabLF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isOver, bool)
{
    using namespace trw::ui;

    const auto colour = button.getToggleState() ? colours::accent : isOver ? colours::mutedTextHover : colours::mutedText;
    // The text area leaves 3 px on each side of the tab.
    drawFittedLine (g, button.getButtonText(), dinFont (11.0f), juce::Colour (colour),
                    { 3, 0, button.getWidth() - 6, button.getHeight() }, juce::Justification::centred, 0.8f);
}
