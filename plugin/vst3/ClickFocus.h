#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace trw
{
// Marks a component whose window must become the active window when clicked. Hosts embed the
// plug-in window in a child of their own; without activation its text fields get no keys.
extern const juce::Identifier trwVst3ClickFocus;

// Whether a click on the component's window should activate it: the component is marked, takes
// keyboard focus on clicks, and no modal component elsewhere blocks it.
bool shouldActivateOnClick (const juce::Component& component);
} // namespace trw
