#pragma once

#include "ui/widgets/FlatLookAndFeel.h"

// The warning bubble of the vocal dynamics display: a dark box sized to its text, placed just
// below the point it is shown at, with the text wrapped by word.
class DynamicsTipLookAndFeel : public FlatLookAndFeel
{
public:
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height) override;
};
