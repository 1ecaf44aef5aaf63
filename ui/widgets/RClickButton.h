#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A text button whose right-button press never clicks; it calls onRightClick when set.
class RClickButton : public juce::TextButton
{
public:
    explicit RClickButton (const juce::String& buttonText = {});
    ~RClickButton() override;

    std::function<void (const juce::MouseEvent&)> onRightClick;
    bool rightClickActive = false;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RClickButton)
};
