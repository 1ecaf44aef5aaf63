#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace trw::ui
{
// Makes every button and combo box under `root` (and `root` itself) answer the mouse only. The
// framework lets a clicked button keep the keyboard focus, and Return or space then presses it
// again: a second MATCH TO INST would wipe the section just learned, and a focused menu button
// opens its menu. The keys belong to the window's text fields and to the host's shortcuts.
void makeControlsClickOnly (juce::Component& root);

// In a popup the buttons are reached with Tab as its fields are, so that a user who tabs through
// a form to check it can go on to OK; a click still gives them no keyboard focus.
void letTabReachButtons (juce::Component& root);
} // namespace trw::ui
