#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A transparent click area over a section row.
class SectionRowButton : public juce::Button
{
public:
    SectionRowButton();
    ~SectionRowButton() override;

protected:
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SectionRowButton)
};
