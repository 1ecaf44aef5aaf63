/*
 * Draws the language buttons as text only, with a short accent bar under the toggled one. The bar
 * is measured in the same D-DIN 13.5 font the text is drawn in, so it follows the text's width.
 */
#include "ui/widgets/LangToggleLF.h"

#include "ui/widgets/Fonts.h"
#include "ui/widgets/Theme.h"

namespace
{
constexpr float underlineHeight = 2.0f;
// From the button's bottom edge to the underline's top.
constexpr float underlineRise = 4.0f;

juce::Font languageFont()
{
    return trw::ui::dinFont (13.5f);
}
} // namespace

void LangToggleLF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool, bool)
{
    if (! button.getToggleState())
        return;

    const auto w = (float) button.getWidth();
    // Text width plus 2, capped at the button width less 4 and centred; with height 24 the bar
    // spans y 20 to 22.
    const auto bar = juce::jmin (w - 4.0f, languageFont().getStringWidthFloat (button.getButtonText()) + 2.0f);

    g.setColour (juce::Colour (trw::ui::colours::accent));
    g.fillRoundedRectangle (w / 2.0f - bar / 2.0f, (float) button.getHeight() - underlineRise, bar, underlineHeight, 1.0f);
}

void LangToggleLF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isOver, bool)
{
    using namespace trw::ui;

    const auto colour = button.getToggleState() ? colours::text : isOver ? colours::mutedTextHover : colours::mutedText;
    drawFittedLine (g, button.getButtonText(), languageFont(), juce::Colour (colour),
                    { 2, 0, button.getWidth() - 4, button.getHeight() }, juce::Justification::centred);
}
