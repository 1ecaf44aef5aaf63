#include "ui/panels/RangeEditPopup.h"

#include "ui/widgets/Fonts.h"
#include "ui/widgets/Theme.h"

void RangeEditPopup::PopupBtnLF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                       bool isOver, bool isDown)
{
    using namespace trw::ui;

    const auto face = button.getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (juce::Colour (isDown ? colours::buttonFacePressed : isOver ? colours::buttonFaceHover : colours::buttonFace));
    g.fillRect (face);

    juce::Path outline;
    outline.addRectangle (face);
    g.setColour (juce::Colour (colours::border));
    g.strokePath (outline, juce::PathStrokeType (1.0f));
}

juce::Font RangeEditPopup::PopupBtnLF::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    return trw::ui::fontForText (button.getButtonText(), juce::jmin (0.7f * (float) buttonHeight, 12.0f));
}

void RangeEditPopup::PopupBtnLF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    trw::ui::drawFittedLine (g, button.getButtonText(), getTextButtonFont (button, button.getHeight()),
                             button.findColour (juce::TextButton::textColourOffId),
                             button.getLocalBounds().reduced (2), juce::Justification::centred);
}
