/*
 * Writes a Custom Weighted RMS curve as one slot child per band, and reads slots back over an
 * existing band set. append stores every field of a band as a property. read matches each slot to
 * its band by the index property, not by where the slot sits among its siblings. For every key,
 * readKey applies the caller's MissingKey rule, so one function serves both readers.
 */
#include "settings/WeightingSlots.h"

#include <cstddef>

namespace
{
const juce::Identifier slotType ("slot");
const juce::Identifier indexKey ("index");
const juce::Identifier enabledKey ("enabled");
const juce::Identifier typeKey ("type");
const juce::Identifier frequencyKey ("frequencyHz");
const juce::Identifier gainKey ("gainDb");
const juce::Identifier qKey ("q");
const juce::Identifier slopeKey ("slopeDbPerOct");

// The preset reader's defaults. The Q is not the band's own default but the eight-digit decimal
// the first stored presets were read with.
const trw::CustomWeightingBand slotDefaults { false, (int) trw::bell, 1000.0, 0.0, 0.70710678, 12.0 };

// When the key is present, its value is converted to the field's type and stored. When it is
// absent, only slotDefault overwrites the field; keepBand leaves it alone. For example, a slot
// with no "q" read under keepBand leaves band.q as it was.
template <typename Value>
void readKey (const juce::ValueTree& slot, const juce::Identifier& key, Value& value, Value fallback,
              weightingslots::MissingKey rule)
{
    if (slot.hasProperty (key))
        value = static_cast<Value> (slot.getProperty (key));
    else if (rule == weightingslots::MissingKey::slotDefault)
        value = fallback;
}
} // namespace

namespace weightingslots
{
void append (juce::ValueTree& parent, const trw::CustomWeightingBands& bands)
{
    for (size_t i = 0; i < bands.bands.size(); ++i)
    {
        const auto& band = bands.bands[i];

        juce::ValueTree slot (slotType);
        slot.setProperty (indexKey, static_cast<int> (i), nullptr);
        // The flag is stored as 1 or 0 rather than as a bool, and read back through an int further
        // down.
        slot.setProperty (enabledKey, band.enabled ? 1 : 0, nullptr);
        slot.setProperty (typeKey, static_cast<int> (band.type), nullptr);
        slot.setProperty (frequencyKey, band.frequencyHz, nullptr);
        slot.setProperty (gainKey, band.gainDb, nullptr);
        slot.setProperty (qKey, band.q, nullptr);
        slot.setProperty (slopeKey, band.slopeDbPerOct, nullptr);
        parent.appendChild (slot, nullptr);
    }
}

void read (const juce::ValueTree& parent, trw::CustomWeightingBands& bands, MissingKey rule)
{
    for (const auto& slot : parent)
    {
        if (! slot.hasType (slotType))
            continue;

        // A slot without an index reads as -1 and is skipped, as is any index at or beyond the
        // band count, so such a slot never touches a band.
        const int index = slot.getProperty (indexKey, -1);
        if (index < 0 || index >= static_cast<int> (bands.bands.size()))
            continue;

        auto& band = bands.bands[static_cast<size_t> (index)];

        // The flag is read through an int so that readKey can convert the stored 1 or 0, and so
        // that keepBand can leave the current value. Any nonzero value reads as on.
        auto enabled = band.enabled ? 1 : 0;
        readKey (slot, enabledKey, enabled, slotDefaults.enabled ? 1 : 0, rule);
        band.enabled = enabled != 0;
        readKey (slot, typeKey, band.type, slotDefaults.type, rule);
        readKey (slot, frequencyKey, band.frequencyHz, slotDefaults.frequencyHz, rule);
        readKey (slot, gainKey, band.gainDb, slotDefaults.gainDb, rule);
        readKey (slot, qKey, band.q, slotDefaults.q, rule);
        readKey (slot, slopeKey, band.slopeDbPerOct, slotDefaults.slopeDbPerOct, rule);
    }
}
} // namespace weightingslots
