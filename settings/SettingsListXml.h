#pragma once

#include <juce_data_structures/juce_data_structures.h>

// The text form of the lists the settings file keeps (offset targets, Custom Weighted RMS
// presets): a tree written as a single-line XML document. Each list's codec reads and writes its
// own nodes; the document itself is handled here for all of them.
namespace settingslist
{
// The tree as one line of XML.
juce::String write (const juce::ValueTree& root);

// The tree of the document, without text elements; an invalid tree for a text that does not
// parse.
juce::ValueTree parse (const juce::String& xml);
} // namespace settingslist
