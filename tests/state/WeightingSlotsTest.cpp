/*
 * Checks the band-slot codec shared by the plug-in state and the preset list against fixed stored
 * text. The same six slots must read to the same bands from both places and must write back as
 * identical text. A slot that lacks keys is filled differently by each reader, and the codec
 * itself stores out-of-range values unchanged.
 */
#include "plugin/CustomWeightingState.h"
#include "settings/AppSettings.h"
#include "settings/WeightingSlots.h"

#include <gtest/gtest.h>

// The band slots that the plug-in state and the user's presets share. Both kinds of stored text
// below are what the writers produced before they shared the codec; they must read and write back
// exactly as they did, each with its own rule for a key a slot lacks.
namespace
{
// Six slots with indices 0 to 5 and types 0 to 5. storedCurve expects them in the same order, from
// highPass to flatTilt.
const char* const storedSlots =
    R"(<slot index="0" enabled="1" type="0" frequencyHz="80.0" gainDb="0.0" q="0.5" slopeDbPerOct="18.0"/>)"
    R"(<slot index="1" enabled="0" type="1" frequencyHz="200.0" gainDb="-3.0" q="0.7071067811865476" slopeDbPerOct="12.0"/>)"
    R"(<slot index="2" enabled="1" type="2" frequencyHz="3000.0" gainDb="2.5" q="1.5" slopeDbPerOct="12.0"/>)"
    R"(<slot index="3" enabled="0" type="3" frequencyHz="20000.0" gainDb="24.0" q="0.1" slopeDbPerOct="12.3"/>)"
    R"(<slot index="4" enabled="1" type="4" frequencyHz="18000.0" gainDb="0.0" q="0.7" slopeDbPerOct="96.0"/>)"
    R"(<slot index="5" enabled="0" type="5" frequencyHz="1000.0" gainDb="-6.0" q="10.0" slopeDbPerOct="12.0"/>)";

// The band fields follow the attribute order: enabled, type, frequency, gain, q, slope.
trw::CustomWeightingBands storedCurve()
{
    trw::CustomWeightingBands bands;
    bands.bands[0] = { true, trw::highPass, 80.0, 0.0, 0.5, 18.0 };
    bands.bands[1] = { false, trw::lowShelf, 200.0, -3.0, 0.7071067811865476, 12.0 };
    bands.bands[2] = { true, trw::bell, 3000.0, 2.5, 1.5, 12.0 };
    bands.bands[3] = { false, trw::highShelf, 20000.0, 24.0, 0.1, 12.3 };
    bands.bands[4] = { true, trw::lowPass, 18000.0, 0.0, 0.7, 96.0 };
    bands.bands[5] = { false, trw::flatTilt, 1000.0, -6.0, 10.0, 12.0 };
    return bands;
}

// Single-line and headerless, so the result can be compared character for character with
// stateText.
juce::String single (const juce::ValueTree& tree)
{
    return tree.toXmlString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}
} // namespace

TEST (WeightingSlots, StoredStateAndPresetsReadAndWriteAsBefore)
{
    const auto stateText = juce::String (R"(<customWeightedRms schemaVersion="1">)") + storedSlots + "</customWeightedRms>";
    // The preset text keeps its XML header and the space after it, and presetsToXmlString must
    // reproduce both exactly.
    const auto presetText = juce::String (R"(<?xml version="1.0" encoding="UTF-8"?> <customWeightedRmsPresets><preset name="Vocal Air">)")
                            + storedSlots + "</preset></customWeightedRmsPresets>";

    const auto fromState = readWeightingTree (juce::ValueTree::fromXml (stateText));
    const auto presets = presetsFromXmlString (presetText);
    ASSERT_EQ (presets.size(), 1u);

    EXPECT_EQ (fromState, storedCurve());
    EXPECT_EQ (presets[0].bands, storedCurve());
    EXPECT_EQ (single (writeWeightingTree (fromState)), stateText);
    EXPECT_EQ (presetsToXmlString (presets), presetText);
}

TEST (WeightingSlots, EachReaderKeepsItsRuleForMissingKeys)
{
    // A slot holding only its index and a gain.
    const auto slot = R"(<slot index="2" gainDb="6"/>)";

    // The state reader keeps the band it already holds (Standard K) and overrides only the gain.
    // The preset reader starts from flat and fills each missing key with a slot default: off,
    // bell, 1000 Hz, Q 0.70710678, slope 12.
    auto keptBand = trw::weighting::standardKBands();
    keptBand.bands[2].gainDb = 6.0;
    auto slotDefault = trw::weighting::flatBands();
    slotDefault.bands[2] = { false, trw::bell, 1000.0, 6.0, 0.70710678, 12.0 };

    EXPECT_EQ (readWeightingTree (juce::ValueTree::fromXml (juce::String (R"(<customWeightedRms schemaVersion="1">)") + slot + "</customWeightedRms>")),
               keptBand);
    const auto presets = presetsFromXmlString (juce::String (R"(<customWeightedRmsPresets><preset name="p">)") + slot + "</preset></customWeightedRmsPresets>");
    ASSERT_EQ (presets.size(), 1u);
    EXPECT_EQ (presets[0].bands, slotDefault);

    // The codec itself repairs nothing: out-of-range values arrive as stored.
    auto bands = trw::weighting::flatBands();
    // Only the slot with index 0 changes anything. The slot with index 6 and the element named
    // band leave the bands untouched, so only band 0's gain moves, to 99.
    weightingslots::read (juce::ValueTree::fromXml (R"(<p><slot index="0" gainDb="99"/><slot index="6" gainDb="1"/><band index="1" gainDb="1"/></p>)"),
                          bands, weightingslots::MissingKey::keepBand);
    auto expected = trw::weighting::flatBands();
    expected.bands[0].gainDb = 99.0;
    EXPECT_EQ (bands, expected);
}
