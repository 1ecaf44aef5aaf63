#pragma once

#include <juce_core/juce_core.h>

// What the editor's sources share besides the class itself.
namespace trw::editor
{
// Shown by every read-out that has no value: an em dash.
extern const juce::String noValueText;
} // namespace trw::editor
