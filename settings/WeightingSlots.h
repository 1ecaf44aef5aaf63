#pragma once

#include "engines/CustomWeighting.h"

#include <juce_data_structures/juce_data_structures.h>

// The "slot" children that hold a Custom Weighted RMS curve, one per band with its "index", in
// the plug-in state and in the user's presets alike. The two readers repair a slot that lacks a
// key differently, and files of both kinds are out there, so each keeps its own rule.
namespace weightingslots
{
enum class MissingKey
{
    keepBand,   // the band keeps the value it had before the slot was read
    slotDefault // a fixed default: off, Bell, 1 kHz, 0 dB, Q 0.70710678, 12 dB/oct
};

// One slot per band, in band order; the values are written as they are.
void append (juce::ValueTree& parent, const trw::CustomWeightingBands& bands);

// Reads every slot child of the parent over the bands; children of another type and slots
// without a valid index are skipped. Nothing is repaired here.
void read (const juce::ValueTree& parent, trw::CustomWeightingBands& bands, MissingKey rule);
} // namespace weightingslots
