#pragma once

#include "engines/LearnHistory.h"
#include "ui/widgets/DynamicsTipLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// Vocal minus INST dynamics in whole tenths of an LU, each side rounded half away from zero first
// (juce::roundToInt would round 42.5 to 42).
int differenceTenths (const DynamicsComparison& comparison);

// Whether the difference reaches the tolerance, both in tenths; never for an invalid comparison or
// a tolerance that is not finite or rounds to 0.0 or below.
bool exceedsTolerance (const DynamicsComparison& comparison, double tolerance);

// One dynamics read-out: DYN, the value, LU. The owner sets valueText and the tooltip and
// repaints when they change.
class DynamicsDisplay : public juce::Component,
                        public juce::SettableTooltipClient
{
public:
    DynamicsDisplay();
    ~DynamicsDisplay() override;

    juce::String valueText;

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynamicsDisplay)
};

// The vocal read-out: DYN, the value, LU, a slash and the difference to the INST, which turns
// orange when it reaches the warning tolerance. While it does, hovering for 240 ms or a click
// shows a warning bubble below the display.
class VocalDynamicsDisplay : public juce::Component,
                             public juce::SettableTooltipClient,
                             public juce::Timer
{
public:
    static constexpr int bubbleDelayMs = 240;

    VocalDynamicsDisplay();
    ~VocalDynamicsDisplay() override;

    void setComparison (const DynamicsComparison& comparison, double tolerance, int newLanguage);

    const juce::String& getValueText() const noexcept { return valueText; }
    const juce::String& getDifferenceText() const noexcept { return differenceText; }
    bool isWarning() const noexcept { return warning; }

    // The bubble's text in the language of the last comparison.
    juce::String getBubbleText() const;
    bool isBubbleShowing() const;
    juce::TooltipWindow* getBubble() const noexcept { return bubble.get(); }

    // The hover delay runs on this display's own juce::Timer. A test that steps time itself
    // replaces both and calls timerCallback when the delay has run out.
    std::function<void (int milliseconds)> startDelay;
    std::function<void()> stopDelay;

    void paint (juce::Graphics& g) override;
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void visibilityChanged() override;
    void resized() override;
    void timerCallback() override;

private:
    void showBubble();
    void hideBubble();

    juce::String valueText;
    juce::String differenceText;
    bool warning = false;
    int language = 1;
    DynamicsTipLookAndFeel tipLookAndFeel;
    std::unique_ptr<juce::TooltipWindow> bubble;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VocalDynamicsDisplay)
};
