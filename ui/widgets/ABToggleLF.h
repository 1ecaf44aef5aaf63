#pragma once

#include "ui/widgets/FlatLookAndFeel.h"

// The A/B slot toggle: an outline only, with the active slot's letter bright and the other muted.
class ABToggleLF : public FlatLookAndFeel
{
public:
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
};
