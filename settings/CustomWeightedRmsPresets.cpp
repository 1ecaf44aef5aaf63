/*
 * Converts saved Custom Weighted RMS presets to and from their stored XML text. The text is a root
 * node with one preset node per entry, each holding the name and the band slots written and read
 * by weightingslots. In both directions the name is trimmed and cut to maxNameLength, and the
 * bands pass through sanitiseBands. The reader skips nodes of other types and names that are
 * empty, and checks for neither repeated nor reserved names.
 */
#include "settings/CustomWeightedRmsPresets.h"

#include "settings/SettingsListXml.h"
#include "settings/WeightingSlots.h"

namespace
{
const juce::Identifier rootType ("customWeightedRmsPresets");
const juce::Identifier presetType ("preset");
const juce::Identifier nameKey ("name");
} // namespace

juce::String presetsToXmlString (const std::vector<CustomWeightedRmsPreset>& presets)
{
    juce::ValueTree root (rootType);

    for (const auto& preset : presets)
    {
        auto bands = preset.bands;
        trw::weighting::sanitiseBands (bands);

        juce::ValueTree node (presetType);
        // An empty name is still written here; only the reader drops it.
        node.setProperty (nameKey, preset.name.trim().substring (0, CustomWeightedRmsPreset::maxNameLength), nullptr);

        weightingslots::append (node, bands);
        root.appendChild (node, nullptr);
    }

    return settingslist::write (root);
}

std::vector<CustomWeightedRmsPreset> presetsFromXmlString (const juce::String& xml)
{
    std::vector<CustomWeightedRmsPreset> presets;

    // Empty text gives an empty list without being parsed.
    if (xml.isEmpty())
        return presets;

    const auto root = settingslist::parse (xml);

    // A root of any other type gives an empty list, so no entry is read from it.
    if (! root.hasType (rootType))
        return presets;

    for (const auto& node : root)
    {
        if (! node.hasType (presetType))
            continue;

        CustomWeightedRmsPreset preset;
        preset.name = node[nameKey].toString().trim().substring (0, CustomWeightedRmsPreset::maxNameLength);
        // A band without a slot is switched off rather than taken from some other curve.
        preset.bands = trw::weighting::flatBands();

        // A key missing from a slot takes a fixed default, not the Flat band's value.
        weightingslots::read (node, preset.bands, weightingslots::MissingKey::slotDefault);

        trw::weighting::sanitiseBands (preset.bands);

        // A name that is empty after trimming is dropped only once its bands have been read; two
        // entries with the same name are both kept, in file order.
        if (preset.name.isNotEmpty())
            presets.push_back (preset);
    }

    return presets;
}
