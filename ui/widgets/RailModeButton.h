#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A rail button showing its text with a small down chevron: it opens a menu.
class RailModeButton : public juce::Button
{
public:
    explicit RailModeButton (const juce::String& buttonText = {});
    ~RailModeButton() override;

protected:
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RailModeButton)
};
