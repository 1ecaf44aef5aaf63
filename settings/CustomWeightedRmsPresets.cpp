#include "settings/AppSettings.h"

#include <cstddef>

namespace
{
const juce::Identifier rootType ("customWeightedRmsPresets");
const juce::Identifier presetType ("preset");
const juce::Identifier nameKey ("name");
const juce::Identifier slotType ("slot");
const juce::Identifier indexKey ("index");
const juce::Identifier enabledKey ("enabled");
const juce::Identifier typeKey ("type");
const juce::Identifier frequencyKey ("frequencyHz");
const juce::Identifier gainKey ("gainDb");
const juce::Identifier qKey ("q");
const juce::Identifier slopeKey ("slopeDbPerOct");
} // namespace

juce::String AppSettings::presetsToXmlString (const std::vector<CustomWeightedRmsPreset>& presets)
{
    juce::ValueTree root (rootType);

    for (const auto& preset : presets)
    {
        auto bands = preset.bands;
        trw::weighting::sanitiseBands (bands);

        juce::ValueTree node (presetType);
        node.setProperty (nameKey, preset.name.trim().substring (0, CustomWeightedRmsPreset::maxNameLength), nullptr);

        for (size_t i = 0; i < bands.bands.size(); ++i)
        {
            const auto& band = bands.bands[i];

            juce::ValueTree slot (slotType);
            slot.setProperty (indexKey, static_cast<int> (i), nullptr);
            slot.setProperty (enabledKey, band.enabled ? 1 : 0, nullptr);
            slot.setProperty (typeKey, static_cast<int> (band.type), nullptr);
            slot.setProperty (frequencyKey, band.frequencyHz, nullptr);
            slot.setProperty (gainKey, band.gainDb, nullptr);
            slot.setProperty (qKey, band.q, nullptr);
            slot.setProperty (slopeKey, band.slopeDbPerOct, nullptr);
            node.appendChild (slot, nullptr);
        }

        root.appendChild (node, nullptr);
    }

    return root.toXmlString (juce::XmlElement::TextFormat().singleLine());
}

std::vector<CustomWeightedRmsPreset> AppSettings::presetsFromXmlString (const juce::String& xml)
{
    std::vector<CustomWeightedRmsPreset> presets;

    if (xml.isEmpty())
        return presets;

    const auto root = parseListTree (xml);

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

        for (const auto& slot : node)
        {
            const int index = slot.getProperty (indexKey, -1);
            if (! slot.hasType (slotType) || index < 0 || index >= static_cast<int> (preset.bands.bands.size()))
                continue;

            auto& band = preset.bands.bands[static_cast<size_t> (index)];
            band.enabled = static_cast<int> (slot.getProperty (enabledKey, 0)) != 0;
            band.type = static_cast<int> (slot.getProperty (typeKey, static_cast<int> (trw::bell)));
            band.frequencyHz = slot.getProperty (frequencyKey, 1000.0);
            band.gainDb = slot.getProperty (gainKey, 0.0);
            // Not the band's own default, the full square root of one half: a slot without "q"
            // reads as this eight-digit decimal.
            band.q = slot.getProperty (qKey, 0.70710678);
            band.slopeDbPerOct = slot.getProperty (slopeKey, 12.0);
        }

        trw::weighting::sanitiseBands (preset.bands);

        if (preset.name.isNotEmpty())
            presets.push_back (preset);
    }

    return presets;
}
