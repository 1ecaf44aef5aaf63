#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A role tab: drawn by its look-and-feel, with a double-click callback and an optional hover wash.
class RoleTabButton : public juce::TextButton
{
public:
    explicit RoleTabButton (const juce::String& buttonText = {});
    ~RoleTabButton() override;

    std::function<void (const juce::MouseEvent&)> onDoubleClick;
    bool showHoverOverlay = false;

    void mouseDoubleClick (const juce::MouseEvent& event) override;

protected:
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RoleTabButton)
};
