/*
 * Paints a three-point chevron around the button's centre, pointing right or left according to
 * pointsRight. The stroke colour depends on the state: disabled, hovered or pressed (accent), or
 * normal (text colour).
 */
#include "ui/widgets/ChevronNavButton.h"

#include "ui/widgets/Theme.h"

ChevronNavButton::ChevronNavButton (bool shouldPointRight) : juce::Button ({}), pointsRight (shouldPointRight) {}

ChevronNavButton::~ChevronNavButton() = default;

void ChevronNavButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    namespace colours = trw::ui::colours;

    const float cx = (float) getWidth() / 2.0f;
    const float cy = (float) getHeight() / 2.0f;
    // k flips every x offset. With k = 1 the tip sits at cx - 3.06, pointing left. With
    // pointsRight, k = -1 puts the tip at cx + 3.06 and the arm ends at cx - 2.04.
    const float k = pointsRight ? -1.0f : 1.0f;

    juce::Path chevron;
    chevron.startNewSubPath (cx + k * 2.04f, cy - 6.2f);
    chevron.lineTo (cx - k * 3.06f, cy);
    chevron.lineTo (cx + k * 2.04f, cy + 6.2f);

    // The disabled colour takes precedence over hover and press.
    const auto colour = ! isEnabled() ? colours::chevronDisabled
                        : shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown ? colours::accent
                                                                                  : colours::text;
    g.setColour (juce::Colour (colour));
    g.strokePath (chevron, juce::PathStrokeType (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
