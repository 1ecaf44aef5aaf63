/*
 * Paints the button's text in a bold monospaced face, fitted to the width left of a right-hand
 * strip. A small down chevron is then stroked in that strip. Both use the hover colour while the
 * button is highlighted or pressed, and the plain text colour otherwise.
 */
#include "ui/widgets/RailModeButton.h"

#include "ui/widgets/Fonts.h"
#include "ui/widgets/Theme.h"

RailModeButton::RailModeButton (const juce::String& buttonText) : juce::Button (buttonText) {}

RailModeButton::~RailModeButton() = default;

void RailModeButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    namespace colours = trw::ui::colours;

    const int w = getWidth();
    const int h = getHeight();
    // The chevron strip is 12 pixels wide, or the whole width on a button narrower than that.
    const int m = juce::jmin (w, 12);
    const juce::Colour colour (shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown ? colours::railTextHover
                                                                                      : colours::text);

    trw::ui::drawFittedLine (g, getButtonText(), trw::ui::monoFont (18.0f, juce::Font::bold), colour,
                             { 0, 0, w - m, h }, juce::Justification::centred, 0.9f);

    // The chevron's apex reference point: for w = 100 and h = 24, m = 12, so x = 88 + 6 - 1 = 93
    // and y = 13, one pixel left of and below the strip's centre.
    const float x = (float) ((w - m) + m / 2 - 1);
    const float y = (float) (h / 2 + 1);

    juce::Path chevron;
    // The stroke spans 7 pixels across and 4 down, from (x - 3.5, y - 2) to the apex at (x, y +
    // 2).
    chevron.startNewSubPath (x - 3.5f, y - 2.0f);
    chevron.lineTo (x, y + 2.0f);
    chevron.lineTo (x + 3.5f, y - 2.0f);

    g.setColour (colour);
    g.strokePath (chevron, juce::PathStrokeType (1.6f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
