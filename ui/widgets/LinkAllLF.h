#pragma once

#include "ui/widgets/FlatLookAndFeel.h"

// The Link All button: the theme's face and text.
class LinkAllLF : public FlatLookAndFeel
{
public:
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
};
