#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The Tone Match panel, docked at the bottom of the chart area. The window creates it on demand.
class ToneMatchEditor : public juce::Component
{
public:
    ToneMatchEditor();
    ~ToneMatchEditor() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToneMatchEditor)
};
