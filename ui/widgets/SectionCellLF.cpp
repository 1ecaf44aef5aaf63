/*
 * Draws section cells as rounded faces with a one-pixel outline and a centred monospaced caption.
 * A button left on the theme's buttonFace colour is drawn in sectionCellFace instead, and in
 * accent when toggled on. A button given any other colour keeps that colour whether toggled or
 * not.
 */
#include "ui/widgets/SectionCellLF.h"

#include "ui/widgets/Fonts.h"
#include "ui/widgets/Theme.h"

namespace
{
constexpr float pressedFactor = 0.86956525f; // 1 / 1.15
constexpr float cornerRadius = 4.0f;
} // namespace

void SectionCellLF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool isOver,
                                          bool isDown)
{
    using namespace trw::ui;

    const auto base = button.findColour (juce::TextButton::buttonColourId);
    // Only an exact match with buttonFace counts as the default.
    const bool isDefault = base == juce::Colour (colours::buttonFace);
    const auto face = isDefault ? juce::Colour (colours::sectionCellFace) : base;

    juce::Colour fill;
    if (button.getToggleState())
        fill = isDefault ? juce::Colour (colours::accent) : base;
    else
        fill = isDown ? scaledChannels (face, pressedFactor) : isOver ? towardWhite (face, pressedFactor) : face;

    // The bounds are inset half a pixel so the one-pixel outline lands on whole pixels.
    const auto r = button.getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (fill);
    g.fillRoundedRectangle (r, cornerRadius);
    g.setColour (juce::Colour (colours::buttonOutline));
    g.drawRoundedRectangle (r, cornerRadius, 1.0f);
}

void SectionCellLF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    using namespace trw::ui;

    const auto h = button.getHeight();
    // The caption is 0.68 of the cell height, capped at 12.5, so a 16-pixel cell gets 10.88.
    // Toggled cells draw bold.
    const auto font = monoFont (juce::jmin (0.68f * (float) h, 12.5f), button.getToggleState() ? juce::Font::bold : 0);
    drawFittedLine (g, button.getButtonText(), font, juce::Colour (colours::text), { 2, 0, button.getWidth() - 4, h },
                    juce::Justification::centred);
}
