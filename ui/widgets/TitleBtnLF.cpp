/*
 * Draws the title-bar text buttons: an outline face from the shared helper that reacts to hover
 * and press, and one bold monospaced line fitted inside.
 */
#include "ui/widgets/TitleBtnLF.h"

#include "ui/widgets/Drawing.h"
#include "ui/widgets/Fonts.h"
#include "ui/widgets/Theme.h"

void TitleBtnLF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool isOver,
                                       bool isDown)
{
    trw::ui::drawOutlineButtonFace (g, button.getLocalBounds().toFloat(), isOver, isDown);
}

void TitleBtnLF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    using namespace trw::ui;

    const auto h = button.getHeight();
    // The font is 0.6 of the height, capped at 18, so a 20 px button uses 12 and a 40 px one uses
    // 18. The text box is inset 2 px on each side.
    drawFittedLine (g, button.getButtonText(), monoFont (juce::jmin (0.6f * (float) h, 18.0f), juce::Font::bold),
                    juce::Colour (colours::text), { 2, 0, button.getWidth() - 4, h }, juce::Justification::centred);
}
