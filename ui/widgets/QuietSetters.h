#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The setters of the window's and the panels' refreshers: each touches the component only when
// the value differs, so a tick that changes nothing repaints nothing.
namespace trw::ui
{
void setTextIfChanged (juce::Label& label, const juce::String& text);
void setTextIfChanged (juce::Button& button, const juce::String& text);
void setEnabledIfChanged (juce::Component& component, bool enabled);
} // namespace trw::ui
