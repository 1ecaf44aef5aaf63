#pragma once

#include "engines/CustomWeighting.h"

#include <juce_core/juce_core.h>

#include <vector>

// A Custom Weighted RMS curve the user saved under a name: 1..48 characters without white space
// at either end. The built-in curves are never stored, so "Standard K" and "Flat" are refused
// in any case.
struct CustomWeightedRmsPreset
{
    static constexpr int maxNameLength = 48;

    juce::String name;
    trw::CustomWeightingBands bands;
};

// The presets' text form, a single-line XML document. Writing repairs every entry; reading skips
// or repairs whatever a hand edit broke and never fails.
juce::String presetsToXmlString (const std::vector<CustomWeightedRmsPreset>& presets);
std::vector<CustomWeightedRmsPreset> presetsFromXmlString (const juce::String& xml);
