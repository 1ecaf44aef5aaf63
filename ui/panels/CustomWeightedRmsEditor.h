#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The Custom Weighted RMS panel, laid over the whole window while the curve is edited. The window creates it on demand.
class CustomWeightedRmsEditor : public juce::Component
{
public:
    CustomWeightedRmsEditor();
    ~CustomWeightedRmsEditor() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomWeightedRmsEditor)
};
