#pragma once

#include "ui/widgets/FlatLookAndFeel.h"

// The section cells A to P: a darker face than the theme's buttons, monospaced letter.
class SectionCellLF : public FlatLookAndFeel
{
public:
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
};
