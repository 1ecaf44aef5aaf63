#pragma once

#include "engines/CustomWeighting.h"

#include <juce_data_structures/juce_data_structures.h>

// The Custom Weighted RMS curve as it is saved with the plug-in state and inside every A/B and undo
// snapshot: a "customWeightedRms" tree with "schemaVersion" and six "slot" children, one per band.

// The curve is repaired first, so every written number lies in its range.
juce::ValueTree writeWeightingTree (const trw::CustomWeightingBands& bands);

// Never fails. An invalid tree, another type or another "schemaVersion" gives "Standard K"; slots
// fill in over "Standard K" key by key, and the result is repaired.
trw::CustomWeightingBands readWeightingTree (const juce::ValueTree& tree);
