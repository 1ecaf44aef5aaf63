/*
 * Tests how a six-band custom weighting curve is turned into a juce::ValueTree for plugin state
 * and back. writeWeightingTree repairs the curve first and lays out a "customWeightedRms" tree
 * with a schemaVersion and six "slot" children. readWeightingTree gives Standard K for no tree, a
 * tree of another type, schemaVersion 0 or 2 (even as text) or a tree with no slots. Otherwise it
 * starts from Standard K, overlays each slot's keys by index and repairs the result. Helpers build
 * trees by hand, so missing keys, bad indices and text values can be fed to the reader.
 */
#include "plugin/CustomWeightingState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using trw::CustomWeightingBand;
using trw::CustomWeightingBands;
namespace weighting = trw::weighting;

namespace
{
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// The writer is expected to emit the slot properties in exactly this order.
const std::vector<const char*> slotKeys { "index", "enabled", "type", "frequencyHz", "gainDb", "q", "slopeDbPerOct" };

// Every band different from "Standard K" and from each other, all within range.
CustomWeightingBands customCurve()
{
    // Values such as 2512.3456789 and 1/3 test that doubles survive XML text exactly. The slopes
    // 24.3 and 18.7 already sit on the 0.1 grid, so the repair leaves the curve unchanged.
    CustomWeightingBands curve;
    curve.bands[0] = { true, trw::highPass, 63.5, 0.0, 0.9, 24.3 };
    curve.bands[1] = { false, trw::lowShelf, 200.0, -3.25, 0.5, 12.0 };
    curve.bands[2] = { true, trw::bell, 2512.3456789, 7.125, 4.2, 6.0 };
    curve.bands[3] = { true, trw::highShelf, 9000.0, -24.0, 10.0, 0.0 };
    curve.bands[4] = { true, trw::lowPass, 20000.0, 24.0, 0.1, 96.0 };
    curve.bands[5] = { true, trw::flatTilt, 20.0, -4.5, 1.0 / 3.0, 18.7 };
    return curve;
}

// A void index leaves the key out, so slots without an index can be built; the other properties
// are set in the given order.
juce::ValueTree slotTree (const juce::var& index, std::vector<std::pair<const char*, juce::var>> properties = {})
{
    juce::ValueTree slot ("slot");
    if (! index.isVoid())
        slot.setProperty ("index", index, nullptr);
    for (const auto& [key, value] : properties)
        slot.setProperty (key, value, nullptr);
    return slot;
}

// A void version leaves schemaVersion out; by default the tree is marked version 1.
juce::ValueTree weightingTree (std::vector<juce::ValueTree> children, const juce::var& version = 1)
{
    juce::ValueTree tree ("customWeightedRms");
    if (! version.isVoid())
        tree.setProperty ("schemaVersion", version, nullptr);
    for (auto& child : children)
        tree.appendChild (child, nullptr);
    return tree;
}

// The expected value for a read where a slot changed only one band: Standard K with that band
// edited.
CustomWeightingBands standardKWith (int band, const std::function<void (CustomWeightingBand&)>& change)
{
    auto curve = weighting::standardKBands();
    change (curve.bands[(size_t) band]);
    return curve;
}

//==================================================================================================

TEST (CustomWeightingState, WriterLaysOutSixSlotsWithEveryKeyInOrder)
{
    const auto curve = customCurve();
    const auto tree = writeWeightingTree (curve);

    EXPECT_EQ (tree.getType(), juce::Identifier ("customWeightedRms"));
    ASSERT_EQ (tree.getNumProperties(), 1);
    EXPECT_EQ (tree.getPropertyName (0), juce::Identifier ("schemaVersion"));
    // The version must be stored as an int, not a double or text.
    EXPECT_TRUE (tree.getProperty ("schemaVersion").isInt());
    EXPECT_EQ ((int) tree.getProperty ("schemaVersion"), 1);
    ASSERT_EQ (tree.getNumChildren(), 6);

    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE ("slot " + std::to_string (i));
        const auto slot = tree.getChild (i);
        const auto& band = curve.bands[(size_t) i];

        EXPECT_EQ (slot.getType(), juce::Identifier ("slot"));
        EXPECT_EQ (slot.getNumChildren(), 0);
        // The count and the order of names are checked, so an extra key or a reordered key fails.
        ASSERT_EQ (slot.getNumProperties(), (int) slotKeys.size());
        for (int k = 0; k < (int) slotKeys.size(); ++k)
            EXPECT_EQ (slot.getPropertyName (k), juce::Identifier (slotKeys[(size_t) k]));

        EXPECT_TRUE (slot.getProperty ("index").isInt());
        EXPECT_TRUE (slot.getProperty ("enabled").isInt());
        EXPECT_TRUE (slot.getProperty ("type").isInt());
        // Frequency and slope must be doubles even when they hold whole values; gainDb and q are
        // compared only by value.
        EXPECT_TRUE (slot.getProperty ("frequencyHz").isDouble());
        EXPECT_TRUE (slot.getProperty ("slopeDbPerOct").isDouble());

        EXPECT_EQ ((int) slot.getProperty ("index"), i);
        EXPECT_EQ ((int) slot.getProperty ("enabled"), band.enabled ? 1 : 0);
        EXPECT_EQ ((int) slot.getProperty ("type"), band.type);
        EXPECT_EQ ((double) slot.getProperty ("frequencyHz"), band.frequencyHz);
        EXPECT_EQ ((double) slot.getProperty ("gainDb"), band.gainDb);
        EXPECT_EQ ((double) slot.getProperty ("q"), band.q);
        EXPECT_EQ ((double) slot.getProperty ("slopeDbPerOct"), band.slopeDbPerOct);
    }

    // Flags are written as "1" or "0".
    const auto xml = tree.toXmlString();
    EXPECT_TRUE (xml.contains ("enabled=\"1\"")) << xml;
    EXPECT_TRUE (xml.contains ("enabled=\"0\"")) << xml;
}

TEST (CustomWeightingState, WriterRepairsTheCurveFirst)
{
    CustomWeightingBands damaged;
    damaged.schemaVersion = 9;
    // Type 7 is written as 5, frequency 5 as 20, gain 30 as 24, q 0 as 0.1, and slope 13.37 is
    // rounded to 13.4.
    damaged.bands[0] = { true, 7, 5.0, 30.0, 0.0, 13.37 };
    damaged.bands[1] = { false, -2, nan, -inf, nan, -4.0 };

    auto expected = damaged;
    weighting::sanitiseBands (expected);

    const auto tree = writeWeightingTree (damaged);
    // The stored version 9 is written as 1.
    EXPECT_EQ ((int) tree.getProperty ("schemaVersion"), 1);

    const auto slot0 = tree.getChild (0);
    EXPECT_EQ ((int) slot0.getProperty ("type"), 5);
    EXPECT_EQ ((double) slot0.getProperty ("frequencyHz"), 20.0);
    EXPECT_EQ ((double) slot0.getProperty ("gainDb"), 24.0);
    EXPECT_EQ ((double) slot0.getProperty ("q"), 0.1);
    EXPECT_DOUBLE_EQ ((double) slot0.getProperty ("slopeDbPerOct"), 13.4);

    // Reading the written tree must equal sanitising the input directly, so writing repairs the
    // same way sanitiseBands does.
    EXPECT_EQ (readWeightingTree (tree), expected);
}

TEST (CustomWeightingState, RepairedCurvesRoundTrip)
{
    struct RoundTripCase
    {
        const char* name;
        CustomWeightingBands curve;
    };

    const std::vector<RoundTripCase> cases {
        { "Standard K", weighting::standardKBands() },
        { "Flat", weighting::flatBands() },
        { "custom curve", customCurve() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto tree = writeWeightingTree (c.curve);
        EXPECT_EQ (readWeightingTree (tree), c.curve);

        // The state chunk stores the tree as XML text; the doubles must survive it exactly.
        const auto fromXml = juce::ValueTree::fromXml (tree.toXmlString());
        ASSERT_TRUE (fromXml.isValid());
        EXPECT_EQ (readWeightingTree (fromXml), c.curve);
    }
}

TEST (CustomWeightingState, ReaderFallsBackToStandardK)
{
    // Each call builds a fresh tree, because copies of a juce::ValueTree share one node and
    // setting the version on one case would change the others.
    const auto allSlots = [] { return writeWeightingTree (customCurve()); };

    struct FallbackCase
    {
        const char* name;
        juce::ValueTree tree;
    };

    auto versionTwo = allSlots();
    versionTwo.setProperty ("schemaVersion", 2, nullptr);
    auto versionZero = allSlots();
    versionZero.setProperty ("schemaVersion", 0, nullptr);
    auto versionText = allSlots();
    versionText.setProperty ("schemaVersion", "2", nullptr);
    auto wrongType = juce::ValueTree ("customWeighting");
    for (const auto& slot : allSlots())
        wrongType.appendChild (slot.createCopy(), nullptr);

    const std::vector<FallbackCase> cases {
        { "no tree", juce::ValueTree() },
        { "other type", wrongType },
        { "schemaVersion 2", versionTwo },
        { "schemaVersion 0", versionZero },
        { "schemaVersion 2 as text", versionText },
        { "no slots", weightingTree ({}) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (readWeightingTree (c.tree), weighting::standardKBands());
    }

    // Without "schemaVersion" the tree counts as version 1 and is read.
    auto noVersion = allSlots();
    // With the version removed, the same slots read back as the custom curve, not as Standard K.
    noVersion.removeProperty ("schemaVersion", nullptr);
    EXPECT_EQ (readWeightingTree (noVersion), customCurve());
}

TEST (CustomWeightingState, ReaderFillsMissingKeysFromStandardKAndRepairs)
{
    struct ReadCase
    {
        const char* name;
        std::vector<juce::ValueTree> slots;
        CustomWeightingBands expected;
    };

    // Worked cases: slope 13.37 reads as round(133.7) / 10 = 13.4. Non-finite numbers take the
    // band defaults 1000, 0, about 0.7071 and 12. The index and numbers given as text still count.
    // Unlike the preset reader, a later slot of the same index overrides only the keys it has, so
    // enabled and q from the first slot stay. Slots with index void, 6 or -1, and children not
    // named "slot", are skipped.
    const std::vector<ReadCase> cases {
        { "one slot with one key", { slotTree (4, { { "gainDb", 6.0 } }) },
          standardKWith (4, [] (auto& b) { b.gainDb = 6.0; }) },
        { "type 7 reads as Flat Tilt", { slotTree (3, { { "type", 7 } }) },
          standardKWith (3, [] (auto& b) { b.type = trw::flatTilt; }) },
        { "negative type reads as High Pass", { slotTree (3, { { "type", -1 } }) },
          standardKWith (3, [] (auto& b) { b.type = trw::highPass; }) },
        { "frequency below range", { slotTree (2, { { "frequencyHz", 5.0 } }) },
          standardKWith (2, [] (auto& b) { b.frequencyHz = 20.0; }) },
        { "frequency above range", { slotTree (2, { { "frequencyHz", 1.0e9 } }) },
          standardKWith (2, [] (auto& b) { b.frequencyHz = 20000.0; }) },
        { "slope rounded to 0.1", { slotTree (0, { { "slopeDbPerOct", 13.37 } }) },
          standardKWith (0, [] (auto& b) { b.slopeDbPerOct = std::round (13.37 * 10.0) / 10.0; }) },
        { "gain and q clamped", { slotTree (1, { { "gainDb", -100.0 }, { "q", 0.0 } }) },
          standardKWith (1, [] (auto& b) { b.gainDb = -24.0; b.q = 0.1; }) },
        { "non-finite numbers repaired", { slotTree (3, { { "frequencyHz", nan }, { "gainDb", inf }, { "q", nan }, { "slopeDbPerOct", -inf } }) },
          standardKWith (3, [] (auto& b) { b.frequencyHz = 1000.0; b.gainDb = 0.0; b.q = 0.7071067811865476; b.slopeDbPerOct = 12.0; }) },
        { "any non-zero enables", { slotTree (5, { { "enabled", 2 } }) },
          standardKWith (5, [] (auto& b) { b.enabled = true; }) },
        { "zero disables", { slotTree (0, { { "enabled", 0 } }) },
          standardKWith (0, [] (auto& b) { b.enabled = false; }) },
        { "numbers as text", { slotTree ("1", { { "enabled", "1" }, { "gainDb", "-6.5" }, { "type", "2" } }) },
          standardKWith (1, [] (auto& b) { b.enabled = true; b.gainDb = -6.5; b.type = trw::bell; }) },
        { "later slot overrides field by field",
          { slotTree (3, { { "enabled", 1 }, { "gainDb", 3.0 }, { "q", 2.0 } }), slotTree (3, { { "gainDb", -3.0 } }) },
          standardKWith (3, [] (auto& b) { b.enabled = true; b.gainDb = -3.0; b.q = 2.0; }) },
        { "slots without a valid index skipped",
          { slotTree (juce::var(), { { "gainDb", 9.0 } }), slotTree (6, { { "gainDb", 9.0 } }), slotTree (-1, { { "gainDb", 9.0 } }) },
          weighting::standardKBands() },
        { "children of other types skipped",
          { juce::ValueTree ("band").setProperty ("index", 3, nullptr).setProperty ("gainDb", 9.0, nullptr), slotTree (3, { { "q", 3.0 } }) },
          standardKWith (3, [] (auto& b) { b.q = 3.0; }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto tree = weightingTree (c.slots);
        // Each case wraps its slots in a version-1 tree, so only the slot handling decides the
        // result.
        EXPECT_EQ (readWeightingTree (tree), c.expected);
    }
}
} // namespace
