#pragma once

#include "ui/panels/RangeEditPopup.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The editor of the dynamics warning tolerance, shown inside a call-out box. OK or Return sends a
// well-formed, finite, non-negative entry rounded to 0.1 and closes the box; any other entry is
// refused with a red outline and the box stays open. Cancel and Escape close it.
class DynamicsTolerancePopup : public juce::Component
{
public:
    DynamicsTolerancePopup (float currentTolerance, bool japanese);
    ~DynamicsTolerancePopup() override;

    std::function<void (float tolerance)> onApply;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::String title;
    // Declared before the buttons, so it outlives them.
    RangeEditPopup::PopupBtnLF buttonLookAndFeel;

public:
    juce::TextEditor valueEditor;
    juce::TextButton cancelButton;
    juce::TextButton okButton;

private:
    void apply();
    void close();
    void setFocusedOutline (juce::Colour colour);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynamicsTolerancePopup)
};
