#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The Tone Match fit range: two thumbs on a logarithmic 20 Hz..20 kHz scale. Grabbing the track
// away from the thumbs drags the whole range, re-centred on the pointer when it lies outside.
class ToneRangeSlider : public juce::Slider
{
public:
    ToneRangeSlider() = default;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    double proportionOfLengthToValue (double proportion) override;
    double valueToProportionOfLength (double value) override;

    // Moves both ends by dx pixels, keeping the width in octaves and stopping at the scale's ends.
    void moveRange (float dx);

    bool draggingRange = false;
    float lastX = 0.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToneRangeSlider)
};
