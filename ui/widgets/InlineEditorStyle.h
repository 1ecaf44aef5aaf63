#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace trw::ui
{
// Makes a label's inline editor look like the label it replaces: same justification, insets and
// font, no scroll bars or background, and only as tall as one line, sitting on the label's
// bottom edge where the label draws its text.
void styleInlineEditor (juce::Label& label, juce::TextEditor& editor);
} // namespace trw::ui
