#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TarrowinProcessor;

// The Loudness Keep panel, which replaces the VOCAL panel while the instance keeps one target.
// It is created with the window and shown only in Loudness Keep mode; its controls arrive with
// the panel's own work.
class LoudnessKeepEditor : public juce::Component
{
public:
    explicit LoudnessKeepEditor (TarrowinProcessor& processor);
    ~LoudnessKeepEditor() override;

    TarrowinProcessor& processor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoudnessKeepEditor)
};
