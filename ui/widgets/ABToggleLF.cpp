/*
 * Draws the A/B toggle as an outline face. The letters A, / and B sit in three equal columns, and
 * the toggle state picks the bright letter, with off meaning slot A.
 */
#include "ui/widgets/ABToggleLF.h"

#include "ui/widgets/Drawing.h"
#include "ui/widgets/Fonts.h"
#include "ui/widgets/Theme.h"

void ABToggleLF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool isOver,
                                       bool isDown)
{
    trw::ui::drawOutlineButtonFace (g, button.getLocalBounds().toFloat(), isOver, isDown);
}

void ABToggleLF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    using namespace trw::ui;

    const auto h = (float) button.getHeight();
    // A is right-aligned in its column and B left-aligned, which pulls both letters in toward the
    // slash.
    const auto third = (float) button.getWidth() / 3.0f;
    const bool slotB = button.getToggleState();
    const juce::Colour bright (colours::text);
    const juce::Colour muted (colours::mutedText);

    // Font height is 60% of the button's height, capped at 18. A 20 px button gets 12, a 40 px
    // button gets 18.
    g.setFont (monoFont (juce::jmin (0.6f * h, 18.0f), juce::Font::bold));

    g.setColour (slotB ? muted : bright);
    g.drawText ("A", juce::Rectangle<float> (0.0f, 0.0f, third, h), juce::Justification::centredRight, false);
    g.setColour (muted);
    g.drawText ("/", juce::Rectangle<float> (third, 0.0f, third, h), juce::Justification::centred, false);
    g.setColour (slotB ? bright : muted);
    g.drawText ("B", juce::Rectangle<float> (2.0f * third, 0.0f, third, h), juce::Justification::centredLeft, false);
}
