/*
 * Paints the offset-target picker. The background is the shared gradient face, and the text pass
 * draws both the down chevron and the label inside a 6 px inset. It splits that inset width into a
 * text area and a chevron column at its right end.
 */
#include "ui/widgets/OffsetTargetButtonLF.h"

#include "ui/widgets/Drawing.h"
#include "ui/widgets/Fonts.h"
#include "ui/widgets/Theme.h"

namespace
{
constexpr int textInset = 6;
constexpr int chevronColumn = 12;
constexpr float chevronHalfWidth = 3.0f;
constexpr float chevronHalfHeight = 1.5f;

float opacityOf (const juce::Component& component)
{
    return component.isEnabled() ? 1.0f : 0.35f;
}
} // namespace

void OffsetTargetButtonLF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool, bool)
{
    trw::ui::drawGradientFace (g, button.getLocalBounds().toFloat(), opacityOf (button));
}

void OffsetTargetButtonLF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    using namespace trw::ui;

    const auto w = button.getWidth();
    const auto h = button.getHeight();
    const auto textWidth = juce::jmax (w - 2 * textInset, 0);
    // The column is 12 px but never wider than the inset area, so on a narrow button the text area
    // shrinks to zero first. For example, width 60 gives 48 px: 36 for text, and the chevron
    // centred at x 48.
    const auto column = juce::jmin (textWidth, chevronColumn);
    // A toggled-on button draws both chevron and text in the "on" colour.
    const auto colour = atOpacity (button.getToggleState() ? colours::offsetTargetOnText : colours::mutedText,
                                   opacityOf (button));

    const auto cx = (float) (textWidth - column + textInset) + (float) column / 2.0f;
    const auto cy = (float) h / 2.0f;
    juce::Path chevron;
    chevron.startNewSubPath (cx - chevronHalfWidth, cy - chevronHalfHeight);
    chevron.lineTo (cx, cy + chevronHalfHeight);
    chevron.lineTo (cx + chevronHalfWidth, cy - chevronHalfHeight);
    g.setColour (colour);
    g.strokePath (chevron, juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    const auto text = button.getButtonText();
    // Text that needs Japanese glyphs switches to the Japanese bold font at 12 px, instead of the
    // DIN font at 11 px.
    const auto font = needsJapaneseFont (text) ? japaneseBoldFont (12.0f) : dinFont (11.0f);
    drawFittedLine (g, text, font, colour, { textInset, 0, textWidth - column, h }, juce::Justification::centred, 0.7f);
}
