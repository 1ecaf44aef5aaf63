#pragma once

#include "ui/widgets/FlatLookAndFeel.h"

// The call-out popup that edits a displayed range.
class RangeEditPopup : public juce::Component
{
public:
    // The look-and-feel of the edit popups' buttons: square faces, text in the font for its language.
    class PopupBtnLF : public FlatLookAndFeel
    {
    public:
        void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
        void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool shouldDrawButtonAsHighlighted,
                             bool shouldDrawButtonAsDown) override;
    };
};
