/*
 * Paints the expand button as a gradient face with four L-shaped corner brackets. The brackets sit
 * closer together when expanded, and their colour changes from muted to the accent on hover or
 * press.
 */
#include "ui/widgets/ChartExpandButton.h"

#include "ui/widgets/Drawing.h"
#include "ui/widgets/Theme.h"

ChartExpandButton::ChartExpandButton() : juce::Button ({}) {}

ChartExpandButton::~ChartExpandButton() = default;

void ChartExpandButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    namespace colours = trw::ui::colours;

    trw::ui::drawGradientFace (g, getLocalBounds().toFloat(), 1.0f);

    const float cx = (float) getWidth() / 2.0f;
    const float cy = (float) getHeight() / 2.0f;
    // a and b are the half-width and half-height of the bracket box: 7.5 by 4.8 normally, 4 by 2.6
    // when expanded.
    const float a = expanded ? 4.0f : 7.5f;
    const float b = expanded ? 2.6f : 4.8f;
    constexpr float arm = 3.0f;

    juce::Path brackets;
    // The four sign pairs give the four corners, and each bracket has two 3 px arms meeting at (cx
    // ± a, cy ± b). With b = 2.6, the vertical arms run 0.4 px past the horizontal centre line.
    for (const float sx : { -1.0f, 1.0f })
        for (const float sy : { -1.0f, 1.0f })
        {
            brackets.startNewSubPath (cx + sx * (a - arm), cy + sy * b);
            brackets.lineTo (cx + sx * a, cy + sy * b);
            brackets.lineTo (cx + sx * a, cy + sy * (b - arm));
        }

    g.setColour (juce::Colour (shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown ? colours::accent
                                                                                      : colours::mutedText));
    g.strokePath (brackets, juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
