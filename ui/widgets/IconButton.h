#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A framed button with a glyph drawn in code; kind 6 is the gear.
class IconButton : public juce::Button
{
public:
    IconButton (const juce::String& name, juce::int32 glyphKind);
    ~IconButton() override;

    // When set, a right-button press calls it instead of pressing the button.
    std::function<void (const juce::MouseEvent&)> onRightClick;
    juce::int32 kind = 0;
    bool rightClickActive = false;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

protected:
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconButton)
};
