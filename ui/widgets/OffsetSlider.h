#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

// The Offset Gain slider. With a range wider than ±6 dB on both sides, the middle 12 dB take two
// thirds of the track; a drag moves the value by the mouse's movement (ten times finer with
// Shift), not to the mouse's position.
class OffsetSlider : public juce::Slider
{
public:
    OffsetSlider();
    ~OffsetSlider() override;

    std::function<void (bool pressed)> onRightButton;
    std::function<void()> onDragStart;
    std::function<void()> onDragEnd;
    // Asked for every mouse event; false makes the slider ignore it.
    std::function<bool (const juce::MouseEvent&)> mouseFilter;

    bool rightButtonDown = false;
    bool dragging = false;
    // The press of the running drag, so an owner going away can end it as a release.
    std::optional<juce::MouseEvent> pressEvent;
    double lastMouseX = 0.0;
    double dragProportion = 0.5;

    // Read by its look-and-feel: the chosen offset target's window, and a scale without "0".
    bool showTargetRange = false;
    bool hideZeroLabel = false;
    float targetLo = 0.0f;
    float targetHi = 0.0f;

    double valueToProportionOfLength (double value) override;
    double proportionOfLengthToValue (double proportion) override;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;

private:
    bool accepts (const juce::MouseEvent& event) const;
    void endDrag (const juce::MouseEvent& event);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OffsetSlider)
};
