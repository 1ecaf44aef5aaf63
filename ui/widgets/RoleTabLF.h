#pragma once

#include "ui/widgets/FlatLookAndFeel.h"

// The INST and VOCAL role tabs: bold caption, an accent underline under the selected one.
class RoleTabLF : public FlatLookAndFeel
{
public:
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
};
