#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The Learn button: a gold face while idle; while running, an orange face with a pulsing dot.
// Owners set progress and active directly and repaint when they change.
class ProgressButton : public juce::TextButton
{
public:
    explicit ProgressButton (const juce::String& buttonText = {});
    ~ProgressButton() override;

    float progress = 0.0f;
    bool active = false;
    float pulse = 0.0f;

    // Only while active; tiny changes are dropped so the timer does not repaint for nothing.
    void setPulse (float newPulse);

protected:
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgressButton)
};
