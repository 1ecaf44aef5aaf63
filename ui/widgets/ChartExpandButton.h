#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Toggles a chart between its normal and enlarged size; corner brackets show which way it goes.
class ChartExpandButton : public juce::Button
{
public:
    ChartExpandButton();
    ~ChartExpandButton() override;

    bool expanded = false;

protected:
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChartExpandButton)
};
