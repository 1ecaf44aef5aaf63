#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The window's bottom-right resize corner. It only reports the drag; the owner resizes.
class ResizeGrip : public juce::Component, public juce::SettableTooltipClient
{
public:
    ResizeGrip();
    ~ResizeGrip() override;

    std::function<void()> onDragStart;
    // The mouse's offset from the press, in whole screen pixels.
    std::function<void (int dx, int dy)> onDrag;
    std::function<void()> onDragEnd;

    bool hover = false;
    bool dragging = false;

    void paint (juce::Graphics& g) override;

    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResizeGrip)
};
