/*
 * Tests the two lists kept in the user settings as XML text: offset targets, which are named
 * lo..hi windows, and custom weighted RMS presets, which are named six-band curves. The pure text
 * tests call the to-string and from-string functions directly and compare them with literal
 * documents or with hand-built lists. They also test the name and clamp helpers of
 * OffsetTargetList. The fixture tests go through AppSettings and drop its singleton before and
 * after each test, so every read comes from the files in a per-test home folder. Helpers compare
 * lists field by field and print them when they differ.
 */
#include "AppSettingsTestAccess.h"
#include "helpers/TestHome.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace weighting = trw::weighting;

// Feed the cases that check non-finite window edges are replaced by the defaults passed to the
// clamp.
constexpr auto notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr auto infinity = std::numeric_limits<float>::infinity();

using Targets = std::vector<OffsetTarget>;
using Presets = std::vector<CustomWeightedRmsPreset>;

// Builds the long names in the case tables; repeated ("abcdefghij", 3) is 30 characters, six past
// the 24-character cut for target names.
juce::String repeated (const juce::String& text, int times) { return juce::String::repeatedString (text, times); }

// Printed with the size assertion, so a length mismatch shows which entries were actually read.
std::string describe (const Targets& targets)
{
    std::ostringstream out;
    for (const auto& t : targets)
        out << "[" << t.name << " " << t.lo << ".." << t.hi << "]";
    return out.str();
}

std::string describe (const trw::CustomWeightingBands& bands)
{
    std::ostringstream out;
    // Seventeen significant digits tell any two doubles apart, so bands that differ only in the
    // last bits still print differently.
    out.precision (17);
    for (const auto& b : bands.bands)
        out << "{" << b.enabled << " " << b.type << " " << b.frequencyHz << " " << b.gainDb << " " << b.q << " " << b.slopeDbPerOct << "}";
    return out.str();
}

// ASSERT_EQ leaves this helper on a size mismatch before the loop can index past the shorter list.
// The edges are compared exactly, which works because the expected edges here are whole or half
// values that a float holds exactly.
void expectTargets (const Targets& actual, const Targets& expected)
{
    ASSERT_EQ (actual.size(), expected.size()) << describe (actual);

    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (actual[i].name, expected[i].name) << i;
        EXPECT_EQ (actual[i].lo, expected[i].lo) << expected[i].name;
        EXPECT_EQ (actual[i].hi, expected[i].hi) << expected[i].name;
    }
}

// Bands are compared with their own operator== as whole curves, and both sides are printed at full
// precision when they differ; names are compared index by index, so order matters.
void expectPresets (const Presets& actual, const Presets& expected)
{
    ASSERT_EQ (actual.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (actual[i].name, expected[i].name) << i;
        EXPECT_TRUE (actual[i].bands == expected[i].bands) << expected[i].name << "\n  read " << describe (actual[i].bands)
                                                           << "\n  want " << describe (expected[i].bands);
    }
}

// Collects names in list order, so a sort order can be compared with a plain vector of strings.
std::vector<juce::String> names (const Presets& presets)
{
    std::vector<juce::String> result;
    for (const auto& p : presets)
        result.push_back (p.name);
    return result;
}

// Every band switched on and moved off the "Flat" values, all within range.
trw::CustomWeightingBands customCurve (double gainDb)
{
    // Starting from the Flat bands keeps each band's type, frequency, q and slope, and only the
    // flag and the gain change; callers pass small gains such as 1.0 or -7.5, so the repair leaves
    // the curve as it is.
    auto bands = weighting::flatBands();
    for (auto& band : bands.bands)
    {
        band.enabled = true;
        band.gainDb = gainDb;
    }
    return bands;
}

// Takes the bands by value and repairs the copy with the library's own repair, giving the expected
// value wherever the code under test repairs a curve before storing it.
trw::CustomWeightingBands sanitised (trw::CustomWeightingBands bands)
{
    weighting::sanitiseBands (bands);
    return bands;
}
} // namespace

//==============================================================================
TEST (OffsetTargetsText, WritesTheDocumentByteForByte)
{
    // The ampersand checks escaping to &amp;, and the edges check that numbers are written with at
    // least one decimal, so -2 becomes "-2.0".
    const Targets targets { { "Main", -2.0f, 2.0f }, { "Lead & Double", -10.0f, -5.5f } };

    EXPECT_EQ (offsetTargetsToXmlString (targets),
               R"(<?xml version="1.0" encoding="UTF-8"?> <offsetTargets><target name="Main" lo="-2.0" hi="2.0"/>)"
               R"(<target name="Lead &amp; Double" lo="-10.0" hi="-5.5"/></offsetTargets>)");
    // An empty list still gets the declaration and a self-closed root.
    EXPECT_EQ (offsetTargetsToXmlString ({}), R"(<?xml version="1.0" encoding="UTF-8"?> <offsetTargets/>)");
}

TEST (OffsetTargetsText, WriterCutsNamesAndRepairsWindows)
{
    struct Case
    {
        const char* what;
        OffsetTarget written;
        Targets stored; // as read straight from the document, "None" and repeats included
    };

    const auto name30 = repeated ("abcdefghij", 3);
    const auto umlauts = repeated (juce::String::fromUTF8 ("\xc3\xbc"), 30);

    // Worked repairs: 11.8..11.9 has lo lowered to 11.5, so a half-unit window fits under the 12
    // ceiling. -5..-4.8 is widened by raising hi to -4.5. NaN and infinity take the defaults -2
    // and 2. Hi of -infinity becomes 2, which is below lo 5, so the pair is swapped to 2..5. The
    // swapped 12..-20 becomes -20..12, and lo is then clamped to -12.
    const Case cases[] {
        { "in range", { "Main", -2.0f, 2.0f }, { { "Main", -2.0f, 2.0f } } },
        { "trimmed", { "  Lead \t", 1.0f, 3.0f }, { { "Lead", 1.0f, 3.0f } } },
        { "30 characters", { name30, 0.0f, 1.0f }, { { name30.substring (0, 24), 0.0f, 1.0f } } },
        { "cut by characters, not bytes", { umlauts, 0.0f, 1.0f }, { { umlauts.substring (0, 24), 0.0f, 1.0f } } },
        { "blank name skipped", { " \t ", 0.0f, 1.0f }, {} },
        { "empty name skipped", { "", 0.0f, 1.0f }, {} },
        { "swapped, then lo clamped", { "a", 12.0f, -20.0f }, { { "a", -12.0f, 12.0f } } },
        { "lo clamped, hi raised", { "a", 11.8f, 11.9f }, { { "a", 11.5f, 12.0f } } },
        { "narrower than half a dB", { "a", -5.0f, -4.8f }, { { "a", -5.0f, -4.5f } } },
        { "non-finite edges", { "a", notANumber, infinity }, { { "a", -2.0f, 2.0f } } },
        { "non-finite hi below lo", { "a", 5.0f, -infinity }, { { "a", 2.0f, 5.0f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto xml = offsetTargetsToXmlString ({ c.written });
        // The output is parsed with JUCE's own parser instead of the target reader, so the
        // reader's dropping of "None" and of repeated names cannot hide what the writer emitted; a
        // null root means the text did not parse or had another root tag.
        const auto root = juce::parseXMLIfTagMatches (xml, "offsetTargets");
        ASSERT_NE (root, nullptr) << xml;

        Targets stored;
        // Lo and hi are read as doubles and narrowed to float, matching the float edges of
        // OffsetTarget.
        for (const auto* target : root->getChildWithTagNameIterator ("target"))
            stored.push_back ({ target->getStringAttribute ("name"),
                                static_cast<float> (target->getDoubleAttribute ("lo")),
                                static_cast<float> (target->getDoubleAttribute ("hi")) });

        expectTargets (stored, c.stored);
    }

    // The reader drops these; the writer keeps whatever it is given.
    EXPECT_EQ (offsetTargetsToXmlString ({ { "None", 0.0f, 1.0f }, { "a", 0.0f, 1.0f }, { "A", 0.0f, 1.0f } }),
               R"(<?xml version="1.0" encoding="UTF-8"?> <offsetTargets><target name="None" lo="0.0" hi="1.0"/>)"
               R"(<target name="a" lo="0.0" hi="1.0"/><target name="A" lo="0.0" hi="1.0"/></offsetTargets>)");
}

TEST (OffsetTargetsText, ReaderSkipsAndRepairsWhatAHandEditBroke)
{
    struct Case
    {
        const char* what;
        juce::String xml;
        Targets expected;
    };

    // The declaration is followed by a blank, as the writer emits it.
    const auto header = juce::String (R"(<?xml version="1.0" encoding="UTF-8"?> )");
    const auto longName = repeated ("abcdefghij", 3);

    // Worked cases: " None " and "nONE" are dropped because they equal None ignoring case after
    // trimming, while "None at all" is kept. "Main", "main" and " MAIN" are one name, so only the
    // first entry, -2..2, stays. Missing edges read as 0 and are widened to 0..0.5. "low" reads as
    // 0. 1e40 is beyond a float, so lo takes the default -2. Stray text and a child's text content
    // are ignored.
    const Case cases[] {
        { "with the declaration", header + R"(<offsetTargets><target name="Main" lo="-2.0" hi="2.0"/></offsetTargets>)", { { "Main", -2.0f, 2.0f } } },
        { "as read back from the file", R"(<offsetTargets><target name="Main" lo="-2.0" hi="2.0"/><target name="Harmony" lo="-10.0" hi="-5.0"/></offsetTargets>)", { { "Main", -2.0f, 2.0f }, { "Harmony", -10.0f, -5.0f } } },
        { "empty text", "", {} },
        { "not XML", "Main=-2..2", {} },
        { "unclosed", R"(<offsetTargets><target name="Main" lo="-2.0" hi="2.0"/>)", {} },
        { "another root", R"(<targets><target name="Main" lo="-2.0" hi="2.0"/></targets>)", {} },
        { "children of another type", R"(<offsetTargets><preset name="x" lo="0" hi="1"/><target name="Main" lo="-2" hi="2"/></offsetTargets>)", { { "Main", -2.0f, 2.0f } } },
        { "text between the children", R"(<offsetTargets>stray<target name="Main" lo="-2" hi="2">text</target></offsetTargets>)", { { "Main", -2.0f, 2.0f } } },
        { "None in any case, with blanks", R"(<offsetTargets><target name=" None " lo="0" hi="1"/><target name="nONE" lo="0" hi="1"/><target name="None at all" lo="0" hi="1"/></offsetTargets>)", { { "None at all", 0.0f, 1.0f } } },
        { "first of a name wins", R"(<offsetTargets><target name="Main" lo="-2" hi="2"/><target name="main" lo="-6" hi="6"/><target name=" MAIN" lo="-1" hi="1"/></offsetTargets>)", { { "Main", -2.0f, 2.0f } } },
        { "blank or missing name", R"(<offsetTargets><target name="  " lo="0" hi="1"/><target lo="0" hi="1"/></offsetTargets>)", {} },
        { "long name cut", "<offsetTargets><target name=\"  " + longName + "\" lo=\"0\" hi=\"1\"/></offsetTargets>", { { longName.substring (0, 24), 0.0f, 1.0f } } },
        // Cut to 24 characters, the first name ends in a blank; trimmed again it is the second.
        { "cut leaves a blank at the end", "<offsetTargets><target name=\"" + repeated ("a", 23) + " x\" lo=\"0\" hi=\"1\"/><target name=\"" + repeated ("a", 23) + "\" lo=\"0\" hi=\"1\"/></offsetTargets>", { { repeated ("a", 23), 0.0f, 1.0f } } },
        { "no edges", R"(<offsetTargets><target name="Bare"/></offsetTargets>)", { { "Bare", 0.0f, 0.5f } } },
        { "edges not numbers", R"(<offsetTargets><target name="Text" lo="low" hi="3"/></offsetTargets>)", { { "Text", 0.0f, 3.0f } } },
        { "edges swapped and out of range", R"(<offsetTargets><target name="Wide" lo="12" hi="-20"/></offsetTargets>)", { { "Wide", -12.0f, 12.0f } } },
        { "edge beyond a float", R"(<offsetTargets><target name="Huge" lo="1e40" hi="3"/></offsetTargets>)", { { "Huge", -2.0f, 3.0f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        expectTargets (offsetTargetsFromXmlString (c.xml), c.expected);
    }
}

//==============================================================================
TEST (OffsetTargetList, NamesMatchIgnoringCaseAndAValidNameIsFreeAndNotNone)
{
    // The third name is exactly 24 characters, the cut length, so longer names that reduce to it
    // can be tested against it.
    const OffsetTargetList list { { "Main", -2.0f, 2.0f }, { "Harmony", -10.0f, -5.0f }, { repeated ("a", 24), 0.0f, 1.0f } };

    struct IndexCase
    {
        juce::String name;
        int index;
    };

    // Matching ignores case but does not trim, so "Harmony " with a trailing blank gives -1;
    // "None" and the empty name match nothing.
    for (const auto& c : std::vector<IndexCase> { { "Main", 0 }, { "harMONY", 1 }, { "Harmony ", -1 }, { "", -1 }, { "None", -1 } })
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (OffsetTargetList::indexOf (list, c.name), c.index);
    }

    EXPECT_EQ (OffsetTargetList::indexOf ({}, "Main"), -1);

    struct NameCase
    {
        juce::String name;
        // Index of the entry being renamed, which its own name may match; -1 when checking a new
        // name.
        int excluded;
        bool valid;
    };

    const std::vector<NameCase> names {
        { "Lead", -1, true },
        { "None", -1, false },
        { " none ", -1, false },
        { "", -1, false },
        { "   ", -1, false },
        { "None at all", -1, true },
        { "main", -1, false },
        { "  MAIN  ", -1, false },
        // Renaming an entry to its own name in another case.
        { "MAIN", 0, true },
        { "Main", 1, false },
        // The cut name is what must be free: 25 a's cut to 24 are the third entry.
        { repeated ("a", 25), -1, false },
        { repeated ("a", 25), 2, true },
        // Cut to 24 characters with a blank at the end: stored as the 23 a's, which are free.
        { repeated ("a", 23) + " x", -1, true },
    };

    for (const auto& c : names)
    {
        SCOPED_TRACE (testing::Message() << "\"" << c.name << "\" excluding " << c.excluded);
        EXPECT_EQ (OffsetTargetList::isValidName (c.name, list, c.excluded), c.valid);
    }
}

TEST (OffsetTargetList, ClampOffsetRangeOrdersAndHoldsTheWindow)
{
    struct Case
    {
        float lo, hi;
        float expectedLo, expectedHi;
    };

    // Worked cases: 5..3 is swapped to 3..5. For -20..-19.9, both edges clamp to -12, and hi is
    // then raised to -11.5. For -30..30, both edges clamp to the limits. For 1..1.2 and for 1..1,
    // hi is raised to 1.5 to keep the half-unit window.
    const std::vector<Case> cases {
        { -2.0f, 2.0f, -2.0f, 2.0f },
        { 5.0f, 3.0f, 3.0f, 5.0f },
        { -20.0f, -19.9f, -12.0f, -11.5f },
        { 11.8f, 11.9f, 11.5f, 12.0f },
        { -30.0f, 30.0f, -12.0f, 12.0f },
        { 1.0f, 1.2f, 1.0f, 1.5f },
        { 1.0f, 1.0f, 1.0f, 1.5f },
        // Non-finite edges take the defaults (-2, +2 here, -5, +5 below) before ordering.
        { notANumber, 1.0f, -2.0f, 1.0f },
        { 3.0f, infinity, 2.0f, 3.0f },
        { -infinity, notANumber, -2.0f, 2.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.lo << ".." << c.hi);
        // The third and fourth arguments are the replacements for non-finite lo and hi; the result
        // comes back as a pair.
        const auto [lo, hi] = clampOffsetRange (c.lo, c.hi, -2.0f, 2.0f);
        EXPECT_FLOAT_EQ (lo, c.expectedLo);
        EXPECT_FLOAT_EQ (hi, c.expectedHi);
    }

    // Defaults other than -2 and 2 show that the replacements come from the arguments rather than
    // from fixed values.
    const auto [lo, hi] = clampOffsetRange (notANumber, notANumber, -5.0f, 5.0f);
    EXPECT_FLOAT_EQ (lo, -5.0f);
    EXPECT_FLOAT_EQ (hi, 5.0f);
}

//==============================================================================
TEST (CustomWeightedRmsPresetsText, WritesTheDocumentByteForByte)
{
    // A default-constructed curve, with all six bands set by hand so that each band type and
    // several repairs appear in one document.
    trw::CustomWeightingBands bands;
    bands.bands[0] = { true, trw::highPass, 80.0, 0.0, 0.5, 18.0 };
    bands.bands[1] = { false, trw::lowShelf, 200.0, -3.0, 0.7071067811865476, 12.0 };
    bands.bands[2] = { true, trw::bell, 3000.0, 2.5, 1.5, 12.0 };
    bands.bands[3] = { false, trw::highShelf, 30000.0, 30.0, 0.05, 12.34 }; // repaired on writing
    bands.bands[4] = { true, trw::lowPass, 18000.0, 0.0, 0.7, 96.0 };
    // Type 9 is written as 5, and q 20 is limited to 10.
    bands.bands[5] = { false, 9, 1000.0, -6.0, 20.0, 12.0 };

    // The name is trimmed, and each band becomes a slot with its index and every key in a fixed
    // order. Band 3 shows the repair: frequency 30000 becomes 20000, gain 30 becomes 24, q 0.05
    // becomes 0.1 and slope 12.34 becomes 12.3. The q of band 1 keeps all its digits.
    EXPECT_EQ (presetsToXmlString ({ { "  Vocal Air ", bands } }),
               R"(<?xml version="1.0" encoding="UTF-8"?> <customWeightedRmsPresets><preset name="Vocal Air">)"
               R"(<slot index="0" enabled="1" type="0" frequencyHz="80.0" gainDb="0.0" q="0.5" slopeDbPerOct="18.0"/>)"
               R"(<slot index="1" enabled="0" type="1" frequencyHz="200.0" gainDb="-3.0" q="0.7071067811865476" slopeDbPerOct="12.0"/>)"
               R"(<slot index="2" enabled="1" type="2" frequencyHz="3000.0" gainDb="2.5" q="1.5" slopeDbPerOct="12.0"/>)"
               R"(<slot index="3" enabled="0" type="3" frequencyHz="20000.0" gainDb="24.0" q="0.1" slopeDbPerOct="12.3"/>)"
               R"(<slot index="4" enabled="1" type="4" frequencyHz="18000.0" gainDb="0.0" q="0.7" slopeDbPerOct="96.0"/>)"
               R"(<slot index="5" enabled="0" type="5" frequencyHz="1000.0" gainDb="-6.0" q="10.0" slopeDbPerOct="12.0"/>)"
               R"(</preset></customWeightedRmsPresets>)");
    // An empty preset list still gets the declaration and a self-closed root.
    EXPECT_EQ (presetsToXmlString ({}), R"(<?xml version="1.0" encoding="UTF-8"?> <customWeightedRmsPresets/>)");
}

TEST (CustomWeightedRmsPresetsText, WrittenListsReadBackAsTheyWere)
{
    // Sixty characters, so the 48-character cut for preset names has to fall between characters.
    const auto umlauts = repeated (juce::String::fromUTF8 ("\xc3\xbc"), 60);
    // The repeated "b" and the name with &, < and > check that repeats survive writing and that
    // escaped names read back intact.
    const Presets written { { "b", customCurve (3.0) },
                            { "  A & <B>  ", weighting::standardKBands() },
                            { "b", weighting::flatBands() },
                            { umlauts, customCurve (-7.5) } };

    // Names are trimmed and cut to 48 characters; order and repeats stay as they were.
    expectPresets (presetsFromXmlString (presetsToXmlString (written)),
                   { { "b", customCurve (3.0) },
                     { "A & <B>", weighting::standardKBands() },
                     { "b", weighting::flatBands() },
                     { umlauts.substring (0, 48), customCurve (-7.5) } });
}

TEST (CustomWeightedRmsPresetsText, ReaderSkipsAndRepairsWhatAHandEditBroke)
{
    struct Case
    {
        const char* what;
        juce::String xml;
        Presets expected;
    };

    const auto flat = weighting::flatBands();

    // A slot holding only index 2 gets these values for its missing keys: disabled, bell, 1000, 0
    // gain, q 0.70710678 and slope 12. They replace the Flat band in that position.
    auto slotDefaults = flat; // a slot with nothing but its index
    slotDefaults.bands[2] = { false, trw::bell, 1000.0, 0.0, 0.70710678, 12.0 };

    // The second slot of index 1 replaces the first one whole. Enabled 2 reads as on and the
    // frequency becomes 500, while the first slot's type 0 and gain 6 are lost to the defaults.
    auto overwritten = flat;
    overwritten.bands[1] = { true, trw::bell, 500.0, 0.0, 0.70710678, 12.0 };

    auto repaired = flat;
    // Slot 0 of the case: type 9 becomes Flat Tilt, frequency 5 becomes 20, gain -40 becomes -24,
    // q 0.01 becomes 0.1 and slope 200 becomes 96. Slot 5: type "x" reads as High Pass, "nan"
    // takes 1000, "abc" gives 0 gain and the missing slope is 12.
    repaired.bands[0] = { true, trw::flatTilt, 20.0, -24.0, 0.1, 96.0 };
    repaired.bands[5] = { true, trw::highPass, 1000.0, 0.0, 0.7071067811865476, 12.0 }; // a non-finite q repairs to the band's own default

    // Indices 7 and -1, and a slot with no index, are ignored; only the slot of index 3 changes
    // the curve.
    auto indexOutside = flat; // only the slot of index 3 counts
    indexOutside.bands[3] = { true, trw::bell, 1000.0, 0.0, 0.70710678, 12.0 };

    // A <band> under a preset and a <target> under the root are skipped. A preset with no name, an
    // empty name or a blank name is dropped, and " Kept " is trimmed. The expected value for the
    // repair case is passed through sanitised, so it matches what the reader repairs.
    const Case cases[] {
        { "empty text", "", {} },
        { "not XML", "Vocal Air", {} },
        { "another root", R"(<presets><preset name="a"/></presets>)", {} },
        { "no slots gives Flat", R"(<customWeightedRmsPresets><preset name="Plain"/></customWeightedRmsPresets>)", { { "Plain", flat } } },
        { "children of another type", R"(<customWeightedRmsPresets><target name="t"/><preset name="p"><band index="3" enabled="1"/></preset></customWeightedRmsPresets>)", { { "p", flat } } },
        { "empty or blank name dropped", R"(<customWeightedRmsPresets><preset name=""/><preset name="  "/><preset/><preset name=" Kept "/></customWeightedRmsPresets>)", { { "Kept", flat } } },
        { "missing keys take their defaults", R"(<customWeightedRmsPresets><preset name="p"><slot index="2"/></preset></customWeightedRmsPresets>)", { { "p", slotDefaults } } },
        { "index outside 0..5 or missing", R"(<customWeightedRmsPresets><preset name="p"><slot index="7" enabled="1"/><slot index="-1" enabled="1"/><slot enabled="1" type="0"/><slot index="3" enabled="1"/></preset></customWeightedRmsPresets>)", { { "p", indexOutside } } },
        { "a later slot of the same index wins", R"(<customWeightedRmsPresets><preset name="p"><slot index="1" enabled="1" type="0" gainDb="6"/><slot index="1" enabled="2" frequencyHz="500"/></preset></customWeightedRmsPresets>)", { { "p", overwritten } } },
        { "numbers out of range or not numbers", R"(<customWeightedRmsPresets><preset name="p"><slot index="0" enabled="1" type="9" frequencyHz="5" gainDb="-40" q="0.01" slopeDbPerOct="200"/><slot index="5" enabled="1" type="x" frequencyHz="nan" gainDb="abc" q="1e999"/></preset></customWeightedRmsPresets>)", { { "p", sanitised (repaired) } } },
        { "neither sorted nor deduplicated", R"(<customWeightedRmsPresets><preset name="b"/><preset name="A"/><preset name="B"/></customWeightedRmsPresets>)", { { "b", flat }, { "A", flat }, { "B", flat } } },
        { "text between the children", R"(<customWeightedRmsPresets>x<preset name="p">y<slot index="3" enabled="1">z</slot></preset></customWeightedRmsPresets>)", { { "p", indexOutside } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The reader's output is compared whole, so an extra or missing preset fails the size
        // check first.
        expectPresets (presetsFromXmlString (c.xml), c.expected);
    }
}

//==============================================================================
namespace
{
// A home of its own per test, since ctest runs the tests as parallel processes; the object is
// deleted around every test, as at the framework's shutdown, so each starts from the files.
class UserListsTest : public ::testing::Test
{
protected:
    // The subfolder is named after the test. It is removed first, and deleteRecursively also
    // succeeds when the folder is absent. The home is pointed at it, and the singleton is dropped
    // last, so the first getInstance in the test reads from the empty folder.
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const auto subfolder = "user-lists/" + std::string (info->name());
        ASSERT_TRUE (juce::File (OSTREVAN_TEST_HOME).getChildFile (subfolder).deleteRecursively());
        useTestHome (subfolder);
        reload();
    }

    // The instance built against this test's home is dropped before useTestHome is called without
    // a subfolder, so no later test sees it.
    void TearDown() override
    {
        reload();
        useTestHome();
    }

    // Each call deletes the current instance, so the next settings() call builds a new one that
    // reads the files again.
    static void reload() { AppSettingsTestAccess::dropInstance(); }
    static AppSettings& settings() { return AppSettings::getInstance(); }
    static juce::File userFile() { return AppSettings::getSettingsFile(); }
};
} // namespace

TEST_F (UserListsTest, NewUserGetsTheDefaultTargetsAndNoPresetsWithoutAFile)
{
    // The two built-in targets a user gets while nothing is stored.
    const Targets defaults { { "Main", -2.0f, 2.0f }, { "Harmony", -10.0f, -5.0f } };

    expectTargets (settings().getOffsetTargets(), defaults);
    EXPECT_TRUE (settings().getCustomWeightedRmsPresets().empty());
    // After a reload the file still does not exist, so reading the lists alone writes nothing, and
    // the defaults come back again.
    reload();

    EXPECT_FALSE (userFile().exists());
    expectTargets (settings().getOffsetTargets(), defaults);
}

TEST_F (UserListsTest, StoredTargetsReplaceTheDefaultsForGood)
{
    // "Wide" is stored swapped and out of range, and after the reload it reads as -12..12.
    ASSERT_TRUE (settings().setOffsetTargets ({ { "Lead", -1.0f, 1.0f }, { "Wide", 12.0f, -20.0f } }));
    reload();
    expectTargets (settings().getOffsetTargets(), { { "Lead", -1.0f, 1.0f }, { "Wide", -12.0f, 12.0f } });

    // An empty list is stored as such, unlike a missing entry, which gives the defaults.
    ASSERT_TRUE (settings().setOffsetTargets ({}));
    EXPECT_TRUE (settings().getOffsetTargets().empty());
    reload();
    EXPECT_TRUE (settings().getOffsetTargets().empty()) << "an emptied list never brings the defaults back";
}

TEST_F (UserListsTest, UnreadableStoredTargetsGiveAnEmptyList)
{
    // Empty text, text that is not XML and a wrong root are written raw. Each one reads back as an
    // empty list, not as the defaults.
    for (const auto* stored : { "", "not xml", "<targets/>" })
    {
        SCOPED_TRACE (stored);
        ASSERT_TRUE (AppSettingsTestAccess::setOffsetTargetsXml (stored));
        reload();
        EXPECT_TRUE (settings().getOffsetTargets().empty());
    }
}

TEST_F (UserListsTest, PresetsAreKeptSortedByNameIgnoringCase)
{
    // Saved in the order b, A, c, so the sorted result cannot come from insertion order.
    for (const auto* name : { "b", "A", "c" })
        ASSERT_TRUE (settings().saveCustomWeightedRmsPreset (name, customCurve (1.0)));

    const std::vector<juce::String> sorted { "A", "b", "c" };
    EXPECT_EQ (names (settings().getCustomWeightedRmsPresets()), sorted);
    reload();
    EXPECT_EQ (names (settings().getCustomWeightedRmsPresets()), sorted);

    // A case-sensitive order would put it first.
    ASSERT_TRUE (settings().saveCustomWeightedRmsPreset ("D", customCurve (1.0)));
    EXPECT_EQ (names (settings().getCustomWeightedRmsPresets()), (std::vector<juce::String> { "A", "b", "c", "D" }));
}

TEST_F (UserListsTest, SavingANameInAnotherCaseReplacesAndRenamesThePreset)
{
    // Frequency 1e6 is beyond range, and the stored preset is expected to be the repaired curve.
    auto unrepaired = customCurve (2.0);
    unrepaired.bands[3].frequencyHz = 1.0e6;

    ASSERT_TRUE (settings().saveCustomWeightedRmsPreset ("Lead Bus", customCurve (-3.0)));
    ASSERT_TRUE (settings().saveCustomWeightedRmsPreset ("Drums", customCurve (4.0)));
    // "  lead bus " trims to a name that equals "Lead Bus" ignoring case. It replaces that preset
    // with the new curve and the new spelling, and the sort puts it after "Drums".
    ASSERT_TRUE (settings().saveCustomWeightedRmsPreset ("  lead bus ", unrepaired));
    reload();

    expectPresets (settings().getCustomWeightedRmsPresets(),
                   { { "Drums", customCurve (4.0) }, { "lead bus", sanitised (unrepaired) } });
}

TEST_F (UserListsTest, RefusedSavesAndMissedDeletesLeaveTheFileAlone)
{
    ASSERT_TRUE (settings().saveCustomWeightedRmsPreset ("Keep", customCurve (1.0)));
    const auto before = userFile().loadFileAsString();
    ASSERT_TRUE (before.contains ("Keep"));

    struct Case
    {
        const char* what;
        std::function<bool()> change;
    };

    // "flat" and " Standard k " match the reserved names ignoring case after trimming. Forty-nine
    // characters are one past the limit. A blank name is refused. Deleting "Kee" fails because
    // only whole names match. Each call must return false and leave the file text and the list
    // unchanged.
    const Case cases[] {
        { "flat", [] { return settings().saveCustomWeightedRmsPreset ("flat", customCurve (2.0)); } },
        { " Standard k ", [] { return settings().saveCustomWeightedRmsPreset (" Standard k ", customCurve (2.0)); } },
        { "49 characters", [] { return settings().saveCustomWeightedRmsPreset (repeated ("x", 49), customCurve (2.0)); } },
        { "blank", [] { return settings().saveCustomWeightedRmsPreset (" \t", customCurve (2.0)); } },
        { "deleting an absent name", [] { return settings().deleteCustomWeightedRmsPreset ("Kee"); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_FALSE (c.change());
        EXPECT_EQ (userFile().loadFileAsString(), before);
        expectPresets (settings().getCustomWeightedRmsPresets(), { { "Keep", customCurve (1.0) } });
    }

    // The longest name that is accepted (counted after trimming), and one that only contains a
    // reserved name.
    EXPECT_TRUE (settings().saveCustomWeightedRmsPreset (" " + repeated ("x", 48) + " ", customCurve (2.0)));
    // Names that only contain a reserved name are allowed; with the 48-character name, three
    // presets are stored.
    EXPECT_TRUE (settings().saveCustomWeightedRmsPreset ("Flat Top", customCurve (2.0)));
    EXPECT_EQ (settings().getCustomWeightedRmsPresets().size(), 3u);
}

TEST_F (UserListsTest, DeletingRemovesEveryPresetOfTheNameIgnoringCase)
{
    // Two spellings of one name can only come from a hand-edited file.
    const Presets stored { { "Mix", customCurve (1.0) }, { "lead bus", customCurve (2.0) }, { "MIX", customCurve (3.0) }, { "Air", customCurve (4.0) } };
    // Raw XML is the only way to store two spellings of one name, because saving would replace the
    // older one.
    ASSERT_TRUE (AppSettingsTestAccess::setPresetsXml (presetsToXmlString (stored)));

    EXPECT_TRUE (settings().deleteCustomWeightedRmsPreset ("LEAD BUS"));
    // One call removes both "Mix" and "MIX", and the reload confirms the deletions were written to
    // the file.
    EXPECT_TRUE (settings().deleteCustomWeightedRmsPreset (" mix "));
    reload();

    expectPresets (settings().getCustomWeightedRmsPresets(), { { "Air", customCurve (4.0) } });
    EXPECT_TRUE (settings().deleteCustomWeightedRmsPreset ("air"));
    EXPECT_TRUE (settings().getCustomWeightedRmsPresets().empty());
    reload();
    EXPECT_TRUE (settings().getCustomWeightedRmsPresets().empty());
}
