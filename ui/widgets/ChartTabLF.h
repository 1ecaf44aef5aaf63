#pragma once

#include "ui/widgets/FlatLookAndFeel.h"

// The chart tabs: a recessed face when idle, an accent-tinted face when selected.
class ChartTabLF : public FlatLookAndFeel
{
public:
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
};
