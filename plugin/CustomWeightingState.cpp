#include "plugin/CustomWeightingState.h"

#include <cstddef>

namespace
{
constexpr int currentSchemaVersion = 1;

const juce::Identifier rootType ("customWeightedRms");
const juce::Identifier schemaVersionKey ("schemaVersion");
const juce::Identifier slotType ("slot");
const juce::Identifier indexKey ("index");
const juce::Identifier enabledKey ("enabled");
const juce::Identifier typeKey ("type");
const juce::Identifier frequencyKey ("frequencyHz");
const juce::Identifier gainKey ("gainDb");
const juce::Identifier qKey ("q");
const juce::Identifier slopeKey ("slopeDbPerOct");
} // namespace

juce::ValueTree writeWeightingTree (const trw::CustomWeightingBands& bands)
{
    auto repaired = bands;
    trw::weighting::sanitiseBands (repaired);

    juce::ValueTree tree (rootType);
    tree.setProperty (schemaVersionKey, (int) repaired.schemaVersion, nullptr);

    for (size_t i = 0; i < repaired.bands.size(); ++i)
    {
        const auto& band = repaired.bands[i];

        juce::ValueTree slot (slotType);
        slot.setProperty (indexKey, (int) i, nullptr);
        slot.setProperty (enabledKey, band.enabled ? 1 : 0, nullptr);
        slot.setProperty (typeKey, (int) band.type, nullptr);
        slot.setProperty (frequencyKey, band.frequencyHz, nullptr);
        slot.setProperty (gainKey, band.gainDb, nullptr);
        slot.setProperty (qKey, band.q, nullptr);
        slot.setProperty (slopeKey, band.slopeDbPerOct, nullptr);
        tree.appendChild (slot, nullptr);
    }

    return tree;
}

trw::CustomWeightingBands readWeightingTree (const juce::ValueTree& tree)
{
    auto result = trw::weighting::standardKBands();

    if (! tree.isValid() || ! tree.hasType (rootType))
        return result;

    // A tree of another version may mean anything; reading it key by key could yield a curve
    // nobody set, so it is not read at all.
    if ((int) tree.getProperty (schemaVersionKey, currentSchemaVersion) != currentSchemaVersion)
        return result;

    for (const auto& slot : tree)
    {
        if (! slot.hasType (slotType))
            continue;

        const int index = slot.getProperty (indexKey, -1);
        if (index < 0 || index >= (int) result.bands.size())
            continue;

        auto& band = result.bands[(size_t) index];

        if (slot.hasProperty (enabledKey))
            band.enabled = (int) slot.getProperty (enabledKey) != 0;
        if (slot.hasProperty (typeKey))
            band.type = (int) slot.getProperty (typeKey);
        if (slot.hasProperty (frequencyKey))
            band.frequencyHz = slot.getProperty (frequencyKey);
        if (slot.hasProperty (gainKey))
            band.gainDb = slot.getProperty (gainKey);
        if (slot.hasProperty (qKey))
            band.q = slot.getProperty (qKey);
        if (slot.hasProperty (slopeKey))
            band.slopeDbPerOct = slot.getProperty (slopeKey);
    }

    trw::weighting::sanitiseBands (result);
    return result;
}
