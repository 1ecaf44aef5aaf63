#include "plugin/CustomWeightingState.h"

#include "settings/WeightingSlots.h"

namespace
{
constexpr int currentSchemaVersion = 1;

const juce::Identifier rootType ("customWeightedRms");
const juce::Identifier schemaVersionKey ("schemaVersion");
} // namespace

juce::ValueTree writeWeightingTree (const trw::CustomWeightingBands& bands)
{
    auto repaired = bands;
    trw::weighting::sanitiseBands (repaired);

    juce::ValueTree tree (rootType);
    tree.setProperty (schemaVersionKey, (int) repaired.schemaVersion, nullptr);

    weightingslots::append (tree, repaired);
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

    // A key missing from a slot leaves that band as "Standard K" has it.
    weightingslots::read (tree, result, weightingslots::MissingKey::keepBand);

    trw::weighting::sanitiseBands (result);
    return result;
}
