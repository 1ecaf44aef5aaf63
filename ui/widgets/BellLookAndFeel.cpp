/*
 * Draws the update badge as text alone. The background is left empty, and the caption is
 * right-aligned in the button's off text colour, lightened on hover.
 */
#include "ui/widgets/BellLookAndFeel.h"

#include "ui/widgets/Fonts.h"
#include "ui/widgets/Theme.h"

// Left empty, so nothing is drawn behind the text.
void BellLookAndFeel::drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool)
{
}

void BellLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isOver, bool)
{
    using namespace trw::ui;

    auto colour = button.findColour (juce::TextButton::textColourOffId);
    if (isOver)
        colour = towardWhite (colour, 1.0f / 1.2f);

    drawFittedLine (g, button.getButtonText(), dinFont (11.5f).withExtraKerningFactor (0.03f), colour,
                    button.getLocalBounds(), juce::Justification::centredRight);
}
