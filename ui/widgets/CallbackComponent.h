#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A component whose painting is supplied by its owner.
class CallbackComponent : public juce::Component
{
public:
    CallbackComponent();
    ~CallbackComponent() override;

    std::function<void (juce::Graphics&)> callback;

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CallbackComponent)
};
