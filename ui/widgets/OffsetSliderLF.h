#pragma once

#include "ui/widgets/FlatLookAndFeel.h"

// Every offset slider: a thin track with a dB scale below it, the fill from 0 dB to the thumb and,
// on an OffsetSlider that shows one, the chosen offset target's window as a glowing band.
class OffsetSliderLF : public FlatLookAndFeel
{
public:
    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider& slider) override;
};
