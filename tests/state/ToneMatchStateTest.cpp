/*
 * Tests the plugin's tone-match persistence: settings written to and read back from a
 * `juce::ValueTree`, equality by written form, a strict base-64 decoder, and the capture history
 * blob. Byte-level helpers build the exact little-endian layouts the code must produce, then
 * encode them in the framework's "count.characters" base-64 form so damaged variants can be fed
 * back. Settings tests share `fullRecord`, where every field differs from its default, and
 * `asRead`, which predicts what a read returns. Each table-driven test starts from one undamaged
 * value, applies a single change per case and checks the result under a scoped trace of the case
 * name.
 */
#include "plugin/ToneMatchState.h"
#include "plugin/ValueBlobs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using trw::ToneMatchSettings;
using trw::tone::Frame;
using trw::tone::History;

namespace
{
// Float and double non-finite values, used to check that writer and reader replace them rather
// than store them.
constexpr float nanF = std::numeric_limits<float>::quiet_NaN();
constexpr float infF = std::numeric_limits<float>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Largest history blob: a 25-byte header plus 9000 frames of 264 bytes, i.e. 2,376,025 bytes.
constexpr size_t maxHistoryBytes = 25 + 264 * 9000;

using Bytes = std::vector<uint8_t>;

// Framework decoding, without the canonical checks under test, so tests can compare raw bytes.
Bytes decoded (const juce::String& text)
{
    // Any decoding failure is not checked here; the returned bytes are whatever the block holds
    // afterwards.
    juce::MemoryBlock block;
    block.fromBase64Encoding (text);
    const auto* data = static_cast<const uint8_t*> (block.getData());
    return Bytes (data, data + block.getSize());
}

// Produces the framework's own text, e.g. 512 bytes become "512." followed by the characters.
juce::String encoded (const Bytes& bytes)
{
    return juce::MemoryBlock (bytes.data(), bytes.size()).toBase64Encoding();
}

// Writes the low `width` bytes of `value`, least significant first, whatever the host's byte
// order; the vector must already span offset + width.
void putLittleEndian (Bytes& bytes, size_t offset, uint64_t value, int width)
{
    for (int i = 0; i < width; ++i)
        bytes[offset + (size_t) i] = (uint8_t) (value >> (8 * i));
}

// The double's bit pattern is copied unchanged, so NaN and infinity can be planted in a blob.
void putDouble (Bytes& bytes, size_t offset, double value)
{
    uint64_t bits = 0;
    std::memcpy (&bits, &value, sizeof (bits));
    putLittleEndian (bytes, offset, bits, 8);
}

// Four little-endian bytes per band, the layout the writer uses for the reference spectrum.
Bytes floatBytes (const std::array<float, trw::tone::numBands>& values)
{
    Bytes bytes (values.size() * 4);
    for (size_t i = 0; i < values.size(); ++i)
    {
        uint32_t bits = 0;
        std::memcpy (&bits, &values[i], sizeof (bits));
        putLittleEndian (bytes, 4 * i, bits, 4);
    }
    return bytes;
}

// The same bytes with the unused bits of the last character set: the framework's decoder takes
// it, its encoder never writes it.
juce::String withDirtyPadding (const juce::String& text)
{
    // The framework's 64-character alphabet, in its order; '.' is a data character as well as the
    // separator after the count.
    const juce::String alphabet (".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+");
    const auto bytes = decoded (text);

    // Tries every replacement for the last character; the first that changes the text but decodes
    // to the same bytes differs only in the unused low bits.
    for (int i = 0; i < alphabet.length(); ++i)
    {
        const auto candidate = text.dropLastCharacters (1) + alphabet.substring (i, i + 1);
        if (candidate != text && decoded (candidate) == bytes)
            return candidate;
    }

    // Reached only if the encoding has no spare bits, which would make the dirty-padding cases
    // meaningless.
    ADD_FAILURE() << "no spare bits at the end of " << text.substring (0, 16);
    return text;
}

//==================================================================================================

// Every field away from its default and every value within range, so sanitising keeps it.
ToneMatchSettings fullRecord()
{
    // Values stay inside the ranges the sanitiser enforces, so a write and read give them back
    // unchanged.
    ToneMatchSettings s;
    s.enabled = true;
    s.referenceValid = true;
    s.spectrumStatistic = 3;
    s.strength = 0.37f;
    s.lowHz = 123.5f;
    s.highHz = 9876.25f;

    // Patterns by section index give a mix: no own fit at 0, 3, 6, 9, 12, 15; a manual pivot only
    // at 1, 5, 9, 13; valid on even sections; bypassed at 1, 6, 11.
    for (size_t i = 0; i < (size_t) trw::tone::numSections; ++i)
    {
        const auto f = (float) i;
        s.individualFit[i] = i % 3 != 0;
        s.sectionStrength[i] = 0.05f * f + 0.01f;
        s.sectionLowHz[i] = 30.0f + 10.0f * f;
        s.sectionHighHz[i] = 5000.0f + 700.0f * f;
        s.slope[i] = -3.0f + 0.4f * f + 0.001f;
        // Applied slope is kept distinct from slope so swapped fields would show.
        s.appliedSlope[i] = 0.5f * s.slope[i];
        s.manualOffset[i] = 0.125f * f - 1.0f;
        s.autoPivotHz[i] = 500.0f + 111.1f * f;
        s.manualPivotHz[i] = i % 4 == 1 ? 2500.0f + f : 0.0f;
        s.valid[i] = i % 2 == 0;
        s.bypassed[i] = i % 5 == 1;
    }

    // Every 17th band is the "no level" marker; the rest rise from -60 dB in 0.37 dB steps.
    for (size_t b = 0; b < s.reference.size(); ++b)
        s.reference[b] = b % 17 == 0 ? trw::tone::noLevelDb : -60.0f + 0.37f * (float) b;

    return s;
}

// What a read gives back: sections without their own fit take the global values the writer stored.
ToneMatchSettings asRead (ToneMatchSettings s)
{
    // The writer stores the global strength and range for a section without its own fit, so those
    // are what the reader puts back there.
    for (size_t i = 0; i < (size_t) trw::tone::numSections; ++i)
    {
        if (! s.individualFit[i])
        {
            s.sectionStrength[i] = s.strength;
            s.sectionLowHz[i] = s.lowHz;
            s.sectionHighHz[i] = s.highHz;
        }
    }

    return s;
}

// The values of a section that no child described.
void clearSection (ToneMatchSettings& s, size_t i)
{
    // A default-constructed record supplies each value, so this tracks whatever the defaults are.
    const ToneMatchSettings defaults;
    s.individualFit[i] = defaults.individualFit[i];
    s.sectionStrength[i] = defaults.sectionStrength[i];
    s.sectionLowHz[i] = defaults.sectionLowHz[i];
    s.sectionHighHz[i] = defaults.sectionHighHz[i];
    s.slope[i] = defaults.slope[i];
    s.appliedSlope[i] = defaults.appliedSlope[i];
    s.manualOffset[i] = defaults.manualOffset[i];
    s.autoPivotHz[i] = defaults.autoPivotHz[i];
    s.manualPivotHz[i] = defaults.manualPivotHz[i];
    s.valid[i] = defaults.valid[i];
    s.bypassed[i] = defaults.bypassed[i];
}

// Copies every per-section field, used to predict that a later child with a duplicate index
// overwrites an earlier one.
void copySection (ToneMatchSettings& s, size_t from, size_t to)
{
    s.individualFit[to] = s.individualFit[from];
    s.sectionStrength[to] = s.sectionStrength[from];
    s.sectionLowHz[to] = s.sectionLowHz[from];
    s.sectionHighHz[to] = s.sectionHighHz[from];
    s.slope[to] = s.slope[from];
    s.appliedSlope[to] = s.appliedSlope[from];
    s.manualOffset[to] = s.manualOffset[from];
    s.autoPivotHz[to] = s.autoPivotHz[from];
    s.manualPivotHz[to] = s.manualPivotHz[from];
    s.valid[to] = s.valid[from];
    s.bypassed[to] = s.bypassed[from];
}

// One expectation per field, so a failure names the field; arrays are compared whole.
void expectSameRecord (const ToneMatchSettings& actual, const ToneMatchSettings& expected)
{
    EXPECT_EQ (actual.enabled, expected.enabled);
    EXPECT_EQ (actual.referenceValid, expected.referenceValid);
    EXPECT_EQ (actual.spectrumStatistic, expected.spectrumStatistic);
    EXPECT_EQ (actual.strength, expected.strength);
    EXPECT_EQ (actual.lowHz, expected.lowHz);
    EXPECT_EQ (actual.highHz, expected.highHz);
    EXPECT_EQ (actual.individualFit, expected.individualFit);
    EXPECT_EQ (actual.sectionStrength, expected.sectionStrength);
    EXPECT_EQ (actual.sectionLowHz, expected.sectionLowHz);
    EXPECT_EQ (actual.sectionHighHz, expected.sectionHighHz);
    EXPECT_EQ (actual.reference, expected.reference);
    EXPECT_EQ (actual.slope, expected.slope);
    EXPECT_EQ (actual.appliedSlope, expected.appliedSlope);
    EXPECT_EQ (actual.manualOffset, expected.manualOffset);
    EXPECT_EQ (actual.autoPivotHz, expected.autoPivotHz);
    EXPECT_EQ (actual.manualPivotHz, expected.manualPivotHz);
    EXPECT_EQ (actual.valid, expected.valid);
    EXPECT_EQ (actual.bypassed, expected.bypassed);
}

// Property order the writer must produce on the root tree; checked by position, not only by
// presence.
const std::vector<const char*> rootKeys { "version", "enabled", "referenceValid", "strength", "lowHz",
                                          "highHz", "reference", "spectrumStatistic" };
// Property order on each section child, including the derived pivotHz between manualOffset and
// manualPivotHz.
const std::vector<const char*> sectionKeys { "index", "individualFit", "strength", "lowHz", "highHz",
                                             "slope", "appliedSlope", "valid", "bypassed", "manualOffset",
                                             "pivotHz", "manualPivotHz", "autoPivotHz" };

//==================================================================================================

TEST (ToneMatchState, EveryFieldSurvivesWriteReadWrite)
{
    // The full record goes through XML text, so values must survive string formatting and parsing
    // too.
    const auto record = fullRecord();
    const auto text = writeToneMatchState (record).toXmlString();

    ToneMatchSettings back;
    ASSERT_TRUE (readToneMatchState (juce::ValueTree::fromXml (text), back));
    // Compared with `asRead`, since sections without their own fit come back with the global
    // values.
    expectSameRecord (back, asRead (record));

    // Writing what was read gives the identical XML, so read then write is a fixed point.
    EXPECT_EQ (writeToneMatchState (back).toXmlString(), text);
}

TEST (ToneMatchState, WriterLaysOutKeysInOrderWithTheValuesInEffect)
{
    auto record = fullRecord();
    // Section 0 has no fit of its own: its strength is stored as the global one.
    record.sectionStrength[0] = 0.2f;
    const auto tree = writeToneMatchState (record);

    // Root type and the child type "toneSection" are part of the format; the reader refuses other
    // root types and skips other child types.
    EXPECT_EQ (tree.getType(), juce::Identifier ("toneMatch"));
    ASSERT_EQ (tree.getNumProperties(), (int) rootKeys.size());
    for (int k = 0; k < (int) rootKeys.size(); ++k)
        EXPECT_EQ (tree.getPropertyName (k), juce::Identifier (rootKeys[(size_t) k]));

    // Flags and whole numbers are stored as the decimal strings "0" and "1" and the plain integer.
    EXPECT_EQ (tree["version"].toString(), "1");
    EXPECT_EQ (tree["enabled"].toString(), "1");
    EXPECT_EQ (tree["referenceValid"].toString(), "1");
    // The float 0.37f widened to double, not the decimal 0.37, because the stored value is the
    // float's exact value.
    EXPECT_EQ ((double) tree["strength"], (double) 0.37f);
    EXPECT_EQ ((double) tree["lowHz"], 123.5);
    EXPECT_EQ ((double) tree["highHz"], 9876.25);
    EXPECT_EQ (tree["spectrumStatistic"].toString(), "3");

    // 128 bands of four bytes give the 512-byte count before the point.
    const auto reference = tree["reference"].toString();
    EXPECT_TRUE (reference.startsWith ("512.")) << reference;
    EXPECT_EQ (decoded (reference), floatBytes (record.reference));

    // One child per section, in index order, each carrying its own index.
    ASSERT_EQ (tree.getNumChildren(), trw::tone::numSections);
    for (int i = 0; i < trw::tone::numSections; ++i)
    {
        SCOPED_TRACE ("section " + std::to_string (i));
        const auto s = (size_t) i;
        const auto child = tree.getChild (i);
        const bool own = record.individualFit[s];

        EXPECT_EQ (child.getType(), juce::Identifier ("toneSection"));
        ASSERT_EQ (child.getNumProperties(), (int) sectionKeys.size());
        for (int k = 0; k < (int) sectionKeys.size(); ++k)
            EXPECT_EQ (child.getPropertyName (k), juce::Identifier (sectionKeys[(size_t) k]));

        EXPECT_EQ (child["index"].toString(), juce::String (i));
        EXPECT_EQ (child["individualFit"].toString(), own ? "1" : "0");
        EXPECT_EQ ((double) child["strength"], (double) (own ? record.sectionStrength[s] : record.strength));
        EXPECT_EQ ((double) child["lowHz"], (double) (own ? record.sectionLowHz[s] : record.lowHz));
        EXPECT_EQ ((double) child["highHz"], (double) (own ? record.sectionHighHz[s] : record.highHz));
        EXPECT_EQ ((double) child["slope"], (double) record.slope[s]);
        EXPECT_EQ ((double) child["appliedSlope"], (double) record.appliedSlope[s]);
        EXPECT_EQ (child["valid"].toString(), record.valid[s] ? "1" : "0");
        EXPECT_EQ (child["bypassed"].toString(), record.bypassed[s] ? "1" : "0");
        EXPECT_EQ ((double) child["manualOffset"], (double) record.manualOffset[s]);
        // pivotHz is the manual pivot where one is set (above zero), otherwise the automatic one;
        // for section 1 that is 2501, for section 0 it is 500.
        EXPECT_EQ ((double) child["pivotHz"],
                   (double) (record.manualPivotHz[s] > 0.0f ? record.manualPivotHz[s] : record.autoPivotHz[s]));
        EXPECT_EQ ((double) child["manualPivotHz"], (double) record.manualPivotHz[s]);
        EXPECT_EQ ((double) child["autoPivotHz"], (double) record.autoPivotHz[s]);
    }

    // Section 0 was given 0.2 but has no own fit, so the global 0.37 is what gets written.
    EXPECT_EQ ((double) tree.getChild (0)["strength"], (double) 0.37f);
}

TEST (ToneMatchState, WriterStoresASanitisedCopy)
{
    // Each damaged field shows one repair: NaN strength becomes 0.6, infinite highHz 8000, NaN
    // slope 0, negative manual pivot 0, NaN reference band the no-level marker.
    auto record = fullRecord();
    record.strength = nanF;
    record.highHz = infF;
    record.slope[2] = nanF;
    record.manualPivotHz[3] = -5.0f;
    record.reference[7] = nanF;

    const auto tree = writeToneMatchState (record);

    EXPECT_EQ ((double) tree["strength"], (double) 0.6f);
    EXPECT_EQ ((double) tree["highHz"], 8000.0);
    EXPECT_EQ ((double) tree.getChild (2)["slope"], 0.0);
    // Section 2 was valid in the full record; a NaN slope makes the sanitiser clear its valid flag
    // too.
    EXPECT_EQ (tree.getChild (2)["valid"].toString(), "0");
    EXPECT_EQ ((double) tree.getChild (3)["manualPivotHz"], 0.0);

    auto expectedReference = record.reference;
    expectedReference[7] = trw::tone::noLevelDb;
    EXPECT_EQ (decoded (tree["reference"].toString()), floatBytes (expectedReference));

    // The caller's record stays as it was.
    EXPECT_TRUE (std::isnan (record.strength));
}

//==================================================================================================

struct ReadCase
{
    // Shown by the scoped trace when a case fails.
    const char* name;
    // Damages the freshly written tree in place; the tree is a handle, so replacing it through the
    // reference replaces what is read.
    std::function<void (juce::ValueTree&)> change;
    // Whether `readToneMatchState` should return true.
    bool taken;
    // Applied to what the undamaged tree reads as; unused for a refused tree.
    std::function<void (ToneMatchSettings&)> expect;
};

// Expectation for cases that read exactly like the undamaged tree.
void noChange (ToneMatchSettings&) {}

// A bad or missing reference does not refuse the tree; only the reference is dropped and marked
// invalid.
void referenceRefused (ToneMatchSettings& s)
{
    s.referenceValid = false;
    s.reference.fill (trw::tone::noLevelDb);
}

// `juce::ValueTree` is a shared handle, so setting a property on the returned child changes the
// tree itself.
juce::ValueTree section (juce::ValueTree& tree, int child)
{
    return tree.getChild (child);
}

std::vector<ReadCase> readCases()
{
    // The reference text as the writer produces it, and its characters after the point, to build
    // damaged variants from.
    const auto reference = encoded (floatBytes (fullRecord().reference));
    const auto referenceData = reference.fromFirstOccurrenceOf (".", false, false);
    // Captures the text by value, since each case runs later inside the test loop.
    const auto setReference = [] (juce::String text)
    { return [text] (juce::ValueTree& t) { t.setProperty ("reference", text, nullptr); }; };

    // Cases are grouped: root version and type, root values, reference text, section values, and
    // section indices.
    return {
        { "undamaged tree", [] (juce::ValueTree&) {}, true, noChange },

        { "version 2", [] (juce::ValueTree& t) { t.setProperty ("version", "2", nullptr); }, false, noChange },
        { "version 0", [] (juce::ValueTree& t) { t.setProperty ("version", 0, nullptr); }, false, noChange },
        { "no version", [] (juce::ValueTree& t) { t.removeProperty ("version", nullptr); }, false, noChange },
        { "version not a number", [] (juce::ValueTree& t) { t.setProperty ("version", "one", nullptr); }, false,
          noChange },
        { "version with spaces around it", [] (juce::ValueTree& t) { t.setProperty ("version", " 1 ", nullptr); },
          true, noChange },
        { "another type",
          [] (juce::ValueTree& t)
          {
              // Same content under another root type; the reader refuses it as a whole.
              juce::ValueTree other ("toneMatchOld");
              other.copyPropertiesAndChildrenFrom (t, nullptr);
              t = other;
          },
          false, noChange },
        { "invalid tree", [] (juce::ValueTree& t) { t = juce::ValueTree(); }, false, noChange },

        { "tree holding only the version",
          [] (juce::ValueTree& t)
          {
              // A tree with nothing but the version is taken, and reads as defaults with
              // spectrumStatistic 1, the value a missing one reads as.
              t = juce::ValueTree ("toneMatch");
              t.setProperty ("version", 1, nullptr);
          },
          true,
          [] (ToneMatchSettings& s)
          {
              s = ToneMatchSettings();
              s.spectrumStatistic = 1;
          } },
        { "no spectrumStatistic reads 1", [] (juce::ValueTree& t) { t.removeProperty ("spectrumStatistic", nullptr); },
          true, [] (ToneMatchSettings& s) { s.spectrumStatistic = 1; } },
        { "spectrumStatistic not a whole number reads 1",
          [] (juce::ValueTree& t) { t.setProperty ("spectrumStatistic", "2x", nullptr); }, true,
          [] (ToneMatchSettings& s) { s.spectrumStatistic = 1; } },
        { "spectrumStatistic beyond 32 bits saturates instead of wrapping to 2",
          [] (juce::ValueTree& t) { t.setProperty ("spectrumStatistic", "4294967298", nullptr); }, true,
          [] (ToneMatchSettings& s) { s.spectrumStatistic = std::numeric_limits<int32_t>::max(); } },

        { "enabled 0", [] (juce::ValueTree& t) { t.setProperty ("enabled", "0", nullptr); }, true,
          [] (ToneMatchSettings& s) { s.enabled = false; } },
        { "any non-zero flag is set", [] (juce::ValueTree& t) { section (t, 5).setProperty ("valid", "-7", nullptr); },
          true, [] (ToneMatchSettings& s) { s.valid[5] = true; } },
        { "strength with spaces around it", [] (juce::ValueTree& t) { t.setProperty ("strength", " 0.25 ", nullptr); },
          true, [] (ToneMatchSettings& s) { s.strength = 0.25f; } },
        { "strength with trailing text takes 0.6",
          [] (juce::ValueTree& t) { t.setProperty ("strength", "0.25dB", nullptr); }, true,
          [] (ToneMatchSettings& s) { s.strength = 0.6f; } },
        { "strength beyond the float range takes 0.6",
          [] (juce::ValueTree& t) { t.setProperty ("strength", "1e300", nullptr); }, true,
          [] (ToneMatchSettings& s) { s.strength = 0.6f; } },
        { "strength above 1 is sanitised", [] (juce::ValueTree& t) { t.setProperty ("strength", 5.0, nullptr); }, true,
          [] (ToneMatchSettings& s) { s.strength = 1.0f; } },

        { "reference missing", [] (juce::ValueTree& t) { t.removeProperty ("reference", nullptr); }, true,
          referenceRefused },
        { "reference whose count says 512 but holds fewer bytes", setReference ("512." + referenceData.substring (0, 300)),
          true, referenceRefused },
        { "reference count with a leading zero", setReference ("0" + reference), true, referenceRefused },
        { "reference with spare bits set", setReference (withDirtyPadding (reference)), true, referenceRefused },
        { "reference of 508 bytes", setReference (encoded (Bytes (508, 0))), true, referenceRefused },
        { "reference of 516 bytes", setReference (encoded (Bytes (516, 0))), true, referenceRefused },
        { "reference not a base-64 text", setReference ("-200"), true, referenceRefused },

        { "section without strength takes the global strength",
          [] (juce::ValueTree& t) { section (t, 4).removeProperty ("strength", nullptr); }, true,
          [] (ToneMatchSettings& s) { s.sectionStrength[4] = s.strength; } },
        { "section without lowHz takes the global lowHz",
          [] (juce::ValueTree& t) { section (t, 4).removeProperty ("lowHz", nullptr); }, true,
          [] (ToneMatchSettings& s) { s.sectionLowHz[4] = s.lowHz; } },
        { "section without strength takes the global strength as read",
          [] (juce::ValueTree& t)
          {
              // Global strength changed as well, to show the missing section strength is filled
              // from the global value as read, not as it was written.
              t.setProperty ("strength", 0.75, nullptr);
              section (t, 4).removeProperty ("strength", nullptr);
          },
          true,
          [] (ToneMatchSettings& s)
          {
              // 0.75 is representable closely enough that reading the double and narrowing gives
              // 0.75f.
              s.strength = 0.75f;
              s.sectionStrength[4] = 0.75f;
          } },
        { "section with pivotHz 2000 and no autoPivotHz",
          [] (juce::ValueTree& t)
          {
              // Without autoPivotHz the reader falls back to pivotHz for the automatic pivot;
              // without either it uses 1000.
              section (t, 4).setProperty ("pivotHz", "2000", nullptr);
              section (t, 4).removeProperty ("autoPivotHz", nullptr);
          },
          true, [] (ToneMatchSettings& s) { s.autoPivotHz[4] = 2000.0f; } },
        { "section without pivotHz or autoPivotHz",
          [] (juce::ValueTree& t)
          {
              // Both pivot sources gone: the automatic pivot takes 1000 Hz.
              section (t, 4).removeProperty ("pivotHz", nullptr);
              section (t, 4).removeProperty ("autoPivotHz", nullptr);
          },
          true, [] (ToneMatchSettings& s) { s.autoPivotHz[4] = 1000.0f; } },
        { "section values are sanitised after reading",
          [] (juce::ValueTree& t) { section (t, 4).setProperty ("lowHz", 5.0, nullptr); }, true,
          [] (ToneMatchSettings& s) { s.sectionLowHz[4] = 20.0f; } },

        { "section index 16 is skipped", [] (juce::ValueTree& t) { section (t, 4).setProperty ("index", 16, nullptr); },
          true, [] (ToneMatchSettings& s) { clearSection (s, 4); } },
        { "section index -1 is skipped", [] (juce::ValueTree& t) { section (t, 4).setProperty ("index", -1, nullptr); },
          true, [] (ToneMatchSettings& s) { clearSection (s, 4); } },
        { "section without index is skipped",
          [] (juce::ValueTree& t) { section (t, 4).removeProperty ("index", nullptr); }, true,
          [] (ToneMatchSettings& s) { clearSection (s, 4); } },
        { "section index not a number is skipped",
          [] (juce::ValueTree& t) { section (t, 4).setProperty ("index", "4a", nullptr); }, true,
          [] (ToneMatchSettings& s) { clearSection (s, 4); } },
        { "a later child with the same index wins",
          [] (juce::ValueTree& t) { section (t, 5).setProperty ("index", 4, nullptr); }, true,
          [] (ToneMatchSettings& s)
          {
              // Child 5 now claims index 4, so section 4 holds child 5's values and section 5,
              // described by no child, keeps its defaults.
              copySection (s, 5, 4);
              clearSection (s, 5);
          } },
        { "a child of another type is ignored",
          [] (juce::ValueTree& t)
          {
              // A child of type "section" rather than "toneSection" must not overwrite section 4's
              // slope with 9.
              juce::ValueTree other ("section");
              other.setProperty ("index", 4, nullptr);
              other.setProperty ("slope", 9.0, nullptr);
              t.appendChild (other, nullptr);
          },
          true, noChange },
    };
}

TEST (ToneMatchState, ReaderCases)
{
    // Every case starts from a fresh tree written from the full record, so damage never carries
    // over.
    for (const auto& c : readCases())
    {
        SCOPED_TRACE (c.name);
        auto tree = writeToneMatchState (fullRecord());
        c.change (tree);

        // Filled beforehand, so a refusal visibly resets it.
        auto actual = fullRecord();
        // The target already holds full values; a refused read must reset it to defaults.
        EXPECT_EQ (readToneMatchState (tree, actual), c.taken);

        // On acceptance the expectation starts from what the undamaged tree reads as, then the
        // case's change is applied.
        auto expected = c.taken ? asRead (fullRecord()) : ToneMatchSettings();
        if (c.taken)
            c.expect (expected);

        expectSameRecord (actual, expected);
    }
}

//==================================================================================================

TEST (ToneMatchState, EqualityComparesTheWrittenTrees)
{
    // Two changes to two copies of the full record and whether `sameToneMatchState` should call
    // them equal.
    struct EqualityCase
    {
        const char* name;
        std::function<void (ToneMatchSettings&)> changeA;
        std::function<void (ToneMatchSettings&)> changeB;
        bool same;
    };

    // Differences the writer drops or repairs count as equal: values of sections without own fit
    // (0 and 3), NaN strength against its repair 0.6, and a negative manual pivot against zero.
    const std::vector<EqualityCase> cases {
        { "identical", noChange, noChange, true },
        { "strength of a section without its own fit", noChange,
          [] (ToneMatchSettings& s) { s.sectionStrength[0] = 0.9f; }, true },
        { "range of a section without its own fit", noChange,
          [] (ToneMatchSettings& s)
          {
              // Section 3 has no own fit, so its range is replaced by the global one when written.
              s.sectionLowHz[3] = 50.0f;
              s.sectionHighHz[3] = 60.0f;
          },
          true },
        { "non-finite strength and its repaired value", [] (ToneMatchSettings& s) { s.strength = 0.6f; },
          [] (ToneMatchSettings& s) { s.strength = nanF; }, true },
        { "negative and zero manual pivot", [] (ToneMatchSettings& s) { s.manualPivotHz[2] = 0.0f; },
          [] (ToneMatchSettings& s) { s.manualPivotHz[2] = -5.0f; }, true },
        { "strength of a section with its own fit", noChange,
          [] (ToneMatchSettings& s) { s.sectionStrength[1] = 0.9f; }, false },
        { "own fit switched on with the global values", noChange,
          [] (ToneMatchSettings& s)
          {
              // Same values as the global ones, but the written individualFit flag differs, so the
              // states differ.
              s.individualFit[0] = true;
              s.sectionStrength[0] = s.strength;
              s.sectionLowHz[0] = s.lowHz;
              s.sectionHighHz[0] = s.highHz;
          },
          false },
        { "slope", noChange, [] (ToneMatchSettings& s) { s.slope[15] += 0.01f; }, false },
        { "one reference band", noChange, [] (ToneMatchSettings& s) { s.reference[127] += 0.5f; }, false },
        { "spectrum statistic", noChange, [] (ToneMatchSettings& s) { s.spectrumStatistic = 2; }, false },
        { "bypassed", noChange, [] (ToneMatchSettings& s) { s.bypassed[0] = ! s.bypassed[0]; }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto a = fullRecord();
        auto b = fullRecord();
        c.changeA (a);
        c.changeB (b);
        // Both argument orders, so the comparison is checked to be symmetric.
        EXPECT_EQ (sameToneMatchState (a, b), c.same);
        EXPECT_EQ (sameToneMatchState (b, a), c.same);
    }
}

//==================================================================================================

TEST (ToneMatchState, CanonicalBase64AcceptsOnlyTheEncodersOwnText)
{
    // 25 bytes of 0xA5 need 200 bits, i.e. 34 characters with 4 unused bits, so a dirty-padding
    // variant exists.
    const auto twentyFive = encoded (Bytes (25, 0xA5));
    const auto data = twentyFive.fromFirstOccurrenceOf (".", false, false);

    // `minimum` and `maximum` bound the byte count the caller allows; the count in the text must
    // lie within them.
    struct DecodeCase
    {
        const char* name;
        juce::String text;
        size_t minimum;
        size_t maximum;
        bool accepted;
    };

    // The count must be plain decimal with no leading zero, sign or space, must match the data
    // exactly, and the characters must be the encoder's own, spare bits clear.
    const std::vector<DecodeCase> cases {
        { "encoder text", twentyFive, 25, 25, true },
        { "count at the minimum", twentyFive, 25, 100, true },
        { "count at the maximum", twentyFive, 1, 25, true },
        { "no bytes when none are asked for", "0.", 0, 4, true },
        { "count below the minimum", twentyFive, 26, 100, false },
        { "count above the maximum", twentyFive, 1, 24, false },
        { "empty text", {}, 0, 100, false },
        { "no point", "25" + data.replaceCharacter ('.', 'A'), 25, 25, false },
        { "nothing before the point", "." + data, 25, 25, false },
        { "ten characters before the point", "0000000025." + data, 25, 25, false },
        { "leading zero", "0" + twentyFive, 25, 25, false },
        { "sign before the count", "+" + twentyFive, 25, 25, false },
        { "space before the count", " " + twentyFive, 25, 25, false },
        { "count larger than the data", "26." + data, 25, 26, false },
        { "count smaller than the data", "24." + data, 24, 25, false },
        { "one character short", twentyFive.dropLastCharacters (1), 25, 25, false },
        { "one character more", twentyFive + "A", 25, 25, false },
        { "spare bits set", withDirtyPadding (twentyFive), 25, 25, false },
        { "character outside the alphabet", twentyFive.replaceSection (5, 1, "!"), 25, 25, false },
        { "more than two characters a byte", "25." + juce::String::repeatedString ("A", 2 * 25 + 8), 25, 25, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Pre-filled with nine known bytes to prove a refused text leaves the output block as it
        // was.
        juce::MemoryBlock block ("untouched", 9);
        EXPECT_EQ (decodeCanonicalBase64 (c.text, block, c.minimum, c.maximum), c.accepted);

        if (c.accepted)
        {
            // Acceptance means the text is exactly the framework encoder's output for the decoded
            // bytes.
            EXPECT_EQ (block.toBase64Encoding(), c.text);
        }
        else
        {
            EXPECT_EQ (block, juce::MemoryBlock ("untouched", 9));
        }
    }
}

//==================================================================================================

Frame frameAt (double time, float level)
{
    // All bands at one level; only the time and level matter to these tests.
    Frame frame;
    frame.timeSeconds = time;
    frame.bandDb.fill (level);
    return frame;
}

// Three frames at 0, 0.5 and 1.0 s within a 1.5 s duration, with levels inside the stored -200 to
// 100 dB range so a round trip stays within rounding.
History threeFrames()
{
    History history;
    history.durationSeconds = 1.5;
    history.sampleRate = 44100.0;
    history.truncated = false;
    history.currentCapture = true;
    history.frames = { frameAt (0.0, -12.34f), frameAt (0.5, -200.0f), frameAt (1.0, 99.99f) };

    // Frame 0 gets a distinct level per band, from -80 dB up to about 12.71 dB at band 127.
    for (size_t b = 0; b < history.frames[0].bandDb.size(); ++b)
        history.frames[0].bandDb[b] = -80.0f + 0.73f * (float) b;

    return history;
}

// The raw bytes of the writer's blob, used as a base for single-field damage.
Bytes threeFrameBytes()
{
    return decoded (trw::tone::writeHistoryBlob (threeFrames()));
}

// Frame records follow the 25-byte header, 264 bytes each: an 8-byte time then 128 two-byte
// levels.
size_t timeOffset (size_t frame)
{
    return 25 + 264 * frame;
}

TEST (ToneMatchState, HistoryBlobLayoutAndLevelRounding)
{
    // A level in dB, the int16 the writer must store, and the float the reader returns.
    struct LevelCase
    {
        float db;
        int16_t stored;
        float readBack;
    };

    // Levels are stored in hundredths of a dB, rounded half away from zero (37.125 gives 3713,
    // -37.125 gives -3713), clamped to -20000 and 10000, with NaN taking the floor.
    const std::vector<LevelCase> levels {
        { 37.125f, 3713, 37.13f },     { -37.125f, -3713, -37.13f }, { 37.126f, 3713, 37.13f },
        { 0.125f, 13, 0.13f },         { -0.125f, -13, -0.13f },     { -250.0f, -20000, -200.0f },
        { -200.0f, -20000, -200.0f },  { 150.0f, 10000, 100.0f },    { 100.0f, 10000, 100.0f },
        { -infF, -20000, -200.0f },    { infF, 10000, 100.0f },      { nanF, -20000, -200.0f },
        { 0.0f, 0, 0.0f },
    };

    History history;
    history.durationSeconds = 2.25;
    history.sampleRate = 48000.0;
    // Truncated true and currentCapture false, so the truncation byte reads 1 and the first magic
    // value is expected.
    history.truncated = true;
    history.currentCapture = false;
    history.frames = { frameAt (0.0, 0.0f), frameAt (0.75, 0.0f) };
    for (size_t i = 0; i < levels.size(); ++i)
        history.frames[1].bandDb[i] = levels[i].db;

    const auto text = trw::tone::writeHistoryBlob (history);
    // 25 + 2 * 264 = 553 bytes.
    EXPECT_TRUE (text.startsWith ("553.")) << text.substring (0, 16);

    // Header: magic at 0, frame count at 4, duration at 8, sample rate at 16, truncation byte at
    // 24.
    Bytes expected (25 + 2 * 264, 0);
    putLittleEndian (expected, 0, 0x544F4E31, 4);
    putLittleEndian (expected, 4, 2, 4);
    putDouble (expected, 8, 2.25);
    putDouble (expected, 16, 48000.0);
    expected[24] = 1;
    putDouble (expected, timeOffset (0), 0.0);
    putDouble (expected, timeOffset (1), 0.75);
    // Levels are written as their 16-bit two's-complement pattern, so -20000 becomes 0xB1E0.
    for (size_t i = 0; i < levels.size(); ++i)
        putLittleEndian (expected, timeOffset (1) + 8 + 2 * i, (uint16_t) levels[i].stored, 2);

    // The magic is stored low byte first, checked separately from the rest of the layout.
    EXPECT_EQ (Bytes (expected.begin(), expected.begin() + 4), (Bytes { 0x31, 0x4E, 0x4F, 0x54 }));
    EXPECT_EQ (decoded (text), expected);

    // Reading back divides by 100, so 3713 gives 37.13 and the clamped values give the bounds.
    const auto back = trw::tone::readHistoryBlob (text);
    ASSERT_NE (back, nullptr);
    ASSERT_EQ (back->frames.size(), 2u);
    for (size_t i = 0; i < levels.size(); ++i)
    {
        SCOPED_TRACE ("level " + std::to_string (levels[i].db));
        EXPECT_FLOAT_EQ (back->frames[1].bandDb[i], levels[i].readBack);
    }
}

TEST (ToneMatchState, HistoryBlobRoundTripsByteForByte)
{
    // Every level is within range, so only rounding to hundredths separates the read values.
    const auto history = threeFrames();
    const auto text = trw::tone::writeHistoryBlob (history);

    const auto back = trw::tone::readHistoryBlob (text);
    ASSERT_NE (back, nullptr);
    EXPECT_EQ (back->durationSeconds, history.durationSeconds);
    EXPECT_EQ (back->sampleRate, history.sampleRate);
    EXPECT_EQ (back->truncated, history.truncated);
    EXPECT_EQ (back->currentCapture, history.currentCapture);
    ASSERT_EQ (back->frames.size(), history.frames.size());
    for (size_t k = 0; k < back->frames.size(); ++k)
    {
        // Times are stored as full doubles and come back exactly.
        EXPECT_EQ (back->frames[k].timeSeconds, history.frames[k].timeSeconds);
        for (size_t b = 0; b < back->frames[k].bandDb.size(); ++b)
            EXPECT_NEAR (back->frames[k].bandDb[b], history.frames[k].bandDb[b], 0.006f);
    }

    // Levels already on hundredths re-round to the same integers, so the second write matches the
    // first byte for byte.
    EXPECT_EQ (trw::tone::writeHistoryBlob (*back), text);
}

TEST (ToneMatchState, HistoryWriterNeedsOneTo9000Frames)
{
    // Frame count and whether the writer produces any text.
    struct CountCase
    {
        size_t frames;
        bool written;
    };

    // Bounds and their neighbours: 0 and 9001 frames are refused, 1 and 9000 written.
    for (const auto& c : { CountCase { 0, false }, CountCase { 1, true }, CountCase { 9000, true },
                           CountCase { 9001, false } })
    {
        SCOPED_TRACE ("frames " + std::to_string (c.frames));
        History history;
        history.durationSeconds = 100.0;
        // Every frame at 1.0 s within a 100 s duration; the other header fields keep the History
        // defaults, which the reader must accept for the written cases.
        history.frames.assign (c.frames, frameAt (1.0, -30.0f));

        // A refused write gives empty text, and the reader gives null for empty text.
        const auto text = trw::tone::writeHistoryBlob (history);
        EXPECT_EQ (text.isNotEmpty(), c.written);

        const auto back = trw::tone::readHistoryBlob (text);
        ASSERT_EQ (back != nullptr, c.written);
        if (back != nullptr)
        {
            EXPECT_EQ (back->frames.size(), c.frames);
        }
    }
}

TEST (ToneMatchState, HistoryReaderTakesEveryWellFormedVariant)
{
    // Single-field change to the three-frame bytes and a check on what the reader returns.
    struct VariantCase
    {
        const char* name;
        std::function<void (Bytes&)> change;
        std::function<void (const History&)> check;
    };

    // Edge values the reader must accept: either magic value, any non-zero truncation byte, sample
    // rates 8000 and 768000 inclusive, equal consecutive times, and a last frame exactly at the
    // duration (1.5 s).
    const std::vector<VariantCase> cases {
        { "magic TON1 is an older capture", [] (Bytes& b) { putLittleEndian (b, 0, 0x544F4E31, 4); },
          [] (const History& h) { EXPECT_FALSE (h.currentCapture); } },
        { "magic TON2 is a current capture", [] (Bytes& b) { putLittleEndian (b, 0, 0x544F4E32, 4); },
          [] (const History& h) { EXPECT_TRUE (h.currentCapture); } },
        { "any non-zero truncation byte", [] (Bytes& b) { b[24] = 7; },
          [] (const History& h) { EXPECT_TRUE (h.truncated); } },
        { "zero truncation byte", [] (Bytes& b) { b[24] = 0; }, [] (const History& h) { EXPECT_FALSE (h.truncated); } },
        { "sample rate 8000", [] (Bytes& b) { putDouble (b, 16, 8000.0); },
          [] (const History& h) { EXPECT_EQ (h.sampleRate, 8000.0); } },
        { "sample rate 768000", [] (Bytes& b) { putDouble (b, 16, 768000.0); },
          [] (const History& h) { EXPECT_EQ (h.sampleRate, 768000.0); } },
        { "two frames at the same time", [] (Bytes& b) { putDouble (b, timeOffset (2), 0.5); },
          [] (const History& h) { EXPECT_EQ (h.frames[2].timeSeconds, 0.5); } },
        { "last frame at the very end", [] (Bytes& b) { putDouble (b, timeOffset (2), 1.5); },
          [] (const History& h) { EXPECT_EQ (h.frames[2].timeSeconds, 1.5); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case damages a fresh copy of the written bytes and re-encodes them through the
        // framework encoder, so only the changed field differs.
        auto bytes = threeFrameBytes();
        c.change (bytes);
        const auto history = trw::tone::readHistoryBlob (encoded (bytes));
        ASSERT_NE (history, nullptr);
        c.check (*history);
    }
}

TEST (ToneMatchState, HistoryReaderRefusesEveryDamage)
{
    // The undamaged text starts with "817." since 25 + 3 * 264 = 817.
    const auto valid = trw::tone::writeHistoryBlob (threeFrames());
    const auto data = valid.fromFirstOccurrenceOf (".", false, false);

    // Applies one change to the three-frame bytes and re-encodes, so the text itself is well
    // formed and only the content is bad.
    const auto damaged = [] (std::function<void (Bytes&)> change)
    {
        auto bytes = threeFrameBytes();
        change (bytes);
        return encoded (bytes);
    };

    // Built by hand because the writer refuses 9001 frames; header values other than the count are
    // valid, and its 2,376,289 bytes also exceed the largest blob.
    Bytes tooMany (25 + 264 * 9001, 0);
    putLittleEndian (tooMany, 0, 0x544F4E32, 4);
    putLittleEndian (tooMany, 4, 9001, 4);
    putDouble (tooMany, 8, 1000.0);
    putDouble (tooMany, 16, 48000.0);

    struct DamageCase
    {
        const char* name;
        juce::String text;
    };

    // Text damage first (count form, length, padding, alphabet, size limits), then header damage,
    // then frame times that go below 0, backwards, NaN or past the 1.5 s duration.
    const std::vector<DamageCase> cases {
        { "empty text", {} },
        { "no point", "817" + data.replaceCharacter ('.', 'A') },
        { "count with a leading zero", "0" + valid },
        { "count not decimal", "8l7." + data },
        { "data cut short", valid.dropLastCharacters (4) },
        { "data longer than the count", valid + "AAAA" },
        { "spare bits set", withDirtyPadding (valid) },
        { "character outside the alphabet", valid.replaceSection (20, 1, "!") },
        { "fewer bytes than a header", encoded (Bytes (24, 0)) },
        { "more characters than any allowed blob", "25." + juce::String::repeatedString ("A", (int) (2 * maxHistoryBytes + 8)) },
        { "count beyond the largest blob", "2376026." + data },
        { "too many frames", encoded (tooMany) },
        { "wrong magic", damaged ([] (Bytes& b) { putLittleEndian (b, 0, 0x544F4E33, 4); }) },
        { "magic in the wrong byte order", damaged ([] (Bytes& b) { putLittleEndian (b, 0, 0x324E4F54, 4); }) },
        { "frame count 0", damaged ([] (Bytes& b) { putLittleEndian (b, 4, 0, 4); }) },
        { "frame count negative", damaged ([] (Bytes& b) { putLittleEndian (b, 4, 0xFFFFFFFF, 4); }) },
        { "frame count 9001", damaged ([] (Bytes& b) { putLittleEndian (b, 4, 9001, 4); }) },
        { "frame count larger than the bytes", damaged ([] (Bytes& b) { putLittleEndian (b, 4, 4, 4); }) },
        { "frame count smaller than the bytes", damaged ([] (Bytes& b) { putLittleEndian (b, 4, 2, 4); }) },
        { "one byte beyond the frames", damaged ([] (Bytes& b) { b.push_back (0); }) },
        { "duration 0", damaged ([] (Bytes& b) { putDouble (b, 8, 0.0); }) },
        { "duration negative", damaged ([] (Bytes& b) { putDouble (b, 8, -1.5); }) },
        { "duration not a number", damaged ([] (Bytes& b) { putDouble (b, 8, nan); }) },
        { "duration infinite", damaged ([] (Bytes& b) { putDouble (b, 8, inf); }) },
        { "sample rate 4000", damaged ([] (Bytes& b) { putDouble (b, 16, 4000.0); }) },
        { "sample rate above 768000", damaged ([] (Bytes& b) { putDouble (b, 16, 768001.0); }) },
        { "sample rate not a number", damaged ([] (Bytes& b) { putDouble (b, 16, nan); }) },
        { "first frame before 0", damaged ([] (Bytes& b) { putDouble (b, timeOffset (0), -0.001); }) },
        { "frame before the previous one", damaged ([] (Bytes& b) { putDouble (b, timeOffset (2), 0.25); }) },
        { "frame time not a number", damaged ([] (Bytes& b) { putDouble (b, timeOffset (1), nan); }) },
        { "frame after the duration", damaged ([] (Bytes& b) { putDouble (b, timeOffset (2), 1.75); }) },
    };

    // The undamaged blob must read, so each refusal below comes from its single change.
    ASSERT_NE (trw::tone::readHistoryBlob (valid), nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (trw::tone::readHistoryBlob (c.text), nullptr);
    }
}
} // namespace
