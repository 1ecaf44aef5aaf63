#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The FX Gain Match panel, laid over the whole window. The window creates it on demand.
class FxGainMatchEditor : public juce::Component
{
public:
    FxGainMatchEditor();
    ~FxGainMatchEditor() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxGainMatchEditor)
};
