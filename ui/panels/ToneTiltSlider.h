#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The Tone Match tilt knob: a fixed linear -12..+12 dB/oct scale moved only by relative drags
// (right or up raises it), the wheel and the arrow keys; a click never jumps to the pointer.
class ToneTiltSlider : public juce::Slider
{
public:
    ToneTiltSlider() = default;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed (const juce::KeyPress& key) override;
    double getValueFromText (const juce::String& text) override;
    double proportionOfLengthToValue (double proportion) override;
    double valueToProportionOfLength (double value) override;

    bool dragging = false;
    // The unrounded value the drag accumulates, so slow moves are not lost to rounding.
    double dragValue = 0.0;
    double lastX = 0.0;
    double lastY = 0.0;

private:
    bool enabledWithParents() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToneTiltSlider)
};
