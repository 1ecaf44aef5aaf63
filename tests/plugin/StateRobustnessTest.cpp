/*
 * Loads damaged, truncated, malformed and nested-too-deep state chunks into TarrowinProcessor and
 * checks the outcome of each. A chunk that still unwraps as the framework's XML must keep every
 * parameter in range, play a test signal within limits, and save bytes that a new instance loads
 * and saves again unchanged. A chunk that does not unwrap must leave the saved state unchanged,
 * byte for byte. Each test builds the learned-looking chunk again and damages a copy of its
 * document, and expectEachLoadsConsistently runs the cases that parse. The last tests add the VST3
 * client's trailer, split chunks by its rule and check its private tree reader.
 */
#include "helpers/ProcessorRig.h"
#include "helpers/LearnedSection.h"
#include "helpers/ProcessorTestAccess.h"
#include "helpers/ChunkMutator.h"
#include "plugin/vst3/ChunkTrailer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

// A host hands back whatever its project file holds: truncated by a crash during saving, damaged
// on disk, edited by hand or written by another version. Loading must never crash and never leave
// an instance whose next save loads differently, or a project drifts with every save.

using namespace testrig;

namespace
{
using Chunk = juce::MemoryBlock;
using FramesPointer = std::shared_ptr<const std::vector<trw::CustomRmsFrame>>;

// The magic that the framework's XML wrapper writes first. wrapBytes uses it so that hand-made
// texts pass the header check.
constexpr uint32_t chunkMagic = 0x21324356;
// The block size for prepareToPlay and for each block that playsSanely processes.
constexpr int blockSize = 512;

Chunk save (TarrowinProcessor& processor)
{
    Chunk chunk;
    processor.getStateInformation (chunk);
    return chunk;
}

// The bytes go into a heap block of exactly their size, so a read past the end is a sanitizer
// report rather than a quiet read of the caller's larger buffer.
void load (TarrowinProcessor& processor, const void* data, size_t size)
{
    // make_unique of a zero-length array still gives a pointer, and memcpy is skipped for it, so
    // an empty chunk reaches setStateInformation with size 0.
    const auto exact = std::make_unique<char[]> (size);
    if (size > 0)
        std::memcpy (exact.get(), data, size);
    processor.setStateInformation (exact.get(), (int) size);
}

void load (TarrowinProcessor& processor, const Chunk& chunk)
{
    load (processor, chunk.getData(), chunk.getSize());
}

bool isWrappedXml (const void* data, size_t size)
{
    // Unwraps with the framework's own call. The tests use the result to sort cases into those
    // that must load consistently and those that must change nothing.
    return juce::AudioProcessor::getXmlFromBinary (data, (int) size) != nullptr;
}

bool isWrappedXml (const Chunk& chunk)
{
    return isWrappedXml (chunk.getData(), chunk.getSize());
}

// The framework's wrapper around any bytes, whether they parse or not, with a header that may lie.
Chunk wrapBytes (const std::string& text, uint32_t magic, uint32_t length)
{
    // Two 32-bit ints, the magic and then the length, written little-endian by MemoryOutputStream,
    // followed by the text and one zero byte. The length is written as given, so it may disagree
    // with the text.
    juce::MemoryOutputStream out;
    out.writeInt ((int) magic);
    out.writeInt ((int) length);
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

Chunk wrapBytes (const std::string& text)
{
    // The valid magic and the text's own size, so only the text decides whether the chunk parses.
    return wrapBytes (text, chunkMagic, (uint32_t) text.size());
}

Chunk wrapXml (const juce::XmlElement& xml)
{
    Chunk chunk;
    juce::AudioProcessor::copyXmlToBinary (xml, chunk);
    return chunk;
}

std::string textOf (const Chunk& chunk)
{
    // The bytes after the 8-byte header, including the wrapper's closing zero. The result is empty
    // for a chunk that is only the header or shorter.
    if (chunk.getSize() <= 8)
        return {};
    return std::string (static_cast<const char*> (chunk.getData()) + 8, chunk.getSize() - 8);
}

std::unique_ptr<juce::XmlElement> documentOf (const Chunk& chunk)
{
    return juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
}

// Where two texts part, with some context: the framework writes the whole document as one line,
// and a bare "not equal" on tens of kB says nothing.
std::string firstDifference (const std::string& a, const std::string& b)
{
    // If one text is a prefix of the other, the mismatch lies at the end of the shorter one. For a
    // mismatch at byte 1000, from is 840 and both sides show bytes 840 to 1159; substr clips at
    // each text's end.
    const auto [differsA, differsB] = std::mismatch (a.begin(), a.end(), b.begin(), b.end());
    const auto at = (size_t) (differsA - a.begin());
    const auto from = at > 160 ? at - 160 : 0;
    return "byte " + std::to_string (at) + "\n  first:  ..." + a.substr (from, 320) + "\n  second: ..." + b.substr (from, 320);
}

std::string firstDifference (const Chunk& a, const Chunk& b)
{
    return firstDifference (textOf (a), textOf (b));
}

::testing::AssertionResult savesAFixedPoint (TarrowinProcessor& processor)
{
    // An instance that writes back exactly what it read cannot drift over later saves. So one
    // save, load and save cycle checks every cycle after it.
    const auto first = save (processor);
    TarrowinProcessor fresh;
    load (fresh, first);
    const auto second = save (fresh);

    if (first == second)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "its save, loaded into a fresh instance, saves differently at "
                                         << firstDifference (first, second);
}

::testing::AssertionResult parametersInRange (TarrowinProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        // Only ranged parameters have a range to check, so any others are skipped.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;

        const auto normalised = ranged->getValue();
        // The plain value is read from the value tree state, so a load that wrote the stored value
        // without the parameter's normalised value is caught on either side.
        const auto plain = processor.getValueTreeState().getRawParameterValue (ranged->paramID)->load();
        const auto& range = ranged->getNormalisableRange();

        // Written so that NaN fails too.
        if (! (normalised >= 0.0f && normalised <= 1.0f) || ! (plain >= range.start && plain <= range.end))
            return ::testing::AssertionFailure() << ranged->paramID << " holds " << plain << " (normalised " << normalised << ")";
    }

    return ::testing::AssertionSuccess();
}

// The audio thread reads what a load stored: out-of-range indices or sizes show up here, and
// whatever a chunk says, the gains it leads to stay within what a mix can hold: a -20 dBFS
// block comes out finite and below +24 dBFS (the loudest learned match with the widest offset
// stays far under that; a learned value no meter can make does not).
::testing::AssertionResult playsSanely (TarrowinProcessor& processor)
{
    // -20 dB is a gain of 0.1 and +24 dB about 15.85, so a sample fails once its magnitude reaches
    // about 158 times the input peak.
    const auto inputPeak = juce::Decibels::decibelsToGain (-20.0f);
    const auto ceiling = juce::Decibels::decibelsToGain (24.0f);

    for (int b = 0; b < 2; ++b)
    {
        // The last argument moves on by one block for the second pass, so the two blocks continue
        // one signal after the load.
        auto block = testsignals::sine (2, blockSize, sampleRate, 997.0, inputPeak, (int64_t) b * blockSize);
        juce::MidiBuffer midi;
        processor.processBlock (block, midi);

        for (int c = 0; c < block.getNumChannels(); ++c)
            for (int i = 0; i < block.getNumSamples(); ++i)
            {
                const auto sample = block.getSample (c, i);
                // The negated comparison fails NaN samples as well as loud ones. The message adds
                // the current section's gain.
                if (! (std::abs (sample) < ceiling))
                    return ::testing::AssertionFailure() << "sample " << i << " of block " << b << " is " << sample
                                                         << " (the section gain is " << processor.getSectionGainDb (processor.getCurrentSection())
                                                         << " dB)";
            }
    }

    return ::testing::AssertionSuccess();
}

// The chunk of an instance that has been used: parameters moved, sections learned, locked,
// bypassed and grouped, a name, INST data, Loudness Keep settings and two different A/B slots.
Chunk learnedLookingChunk()
{
    TarrowinProcessor processor;
    TarrowinProcessorTestAccess access (processor);
    setRole (processor, roleVocal);

    // Section 5 is made current, and offsets go to sections 0 and 7 through the ids that
    // makeOffsetParamId builds.
    setParameter (processor, "section", 5.0f);
    setParameter (processor, "targetLufs", -21.5f);
    setParameter (processor, "instOffset", 1.5f);
    setParameter (processor, TarrowinProcessor::makeOffsetParamId (0), 2.5f);
    setParameter (processor, TarrowinProcessor::makeOffsetParamId (7), -4.0f);

    // Sections 2 and 5 are learned by hand. Section 5 also gets trim and exclusions, section 2 is
    // locked, section 7 bypassed, and sections 3 and 4 share group 2, so the saved records carry
    // each of these attributes.
    learnByHand (processor, 2);
    learnByHand (processor, 5);
    processor.setSectionExclusions (5, 0.1f, 0.9f, { { 0.3f, 0.4f } });
    processor.setSectionLocked (2, true);
    processor.setSectionBypass (7, true);
    processor.setSectionLinkGroup (3, 2);
    processor.setSectionLinkGroup (4, 2);
    processor.setInstanceName ("Lead vocal");
    processor.setDynamicsTolerance (4.5f);
    processor.setOffsetTargetName ("Choir");
    processor.setLoudnessKeepSettings (0, 2, true, 1.5f, -20.0f, true, false);

    {
        // The INST history, the INST exclusions and section 5's tone history are written directly,
        // with the section mutex held.
        const std::lock_guard<std::mutex> lock (access.sectionMutex());
        processor.instHistory.assign (40, 0.002);
        processor.instExcludedRanges = { { 0.5f, 0.6f } };

        // A captured spectrum, so damage reaches the tone history reader too.
        auto tone = std::make_shared<trw::tone::History>();
        tone->frames.resize (24);
        for (size_t f = 0; f < tone->frames.size(); ++f)
        {
            // 24 frames spaced 0.2 s apart span 4.8 s, matching durationSeconds. Each level starts
            // at -30 and falls 0.1 dB per band and 0.5 dB per frame, so band 3 of frame 2 is
            // -31.3.
            tone->frames[f].timeSeconds = 0.2 * (double) f;
            for (size_t b = 0; b < tone->frames[f].bandDb.size(); ++b)
                tone->frames[f].bandDb[b] = -30.0f - 0.1f * (float) b - 0.5f * (float) f;
        }
        tone->durationSeconds = 4.8;
        processor.getSection (5).toneHistory = tone;
    }

    // Tone match is enabled with valid values for section 5 alone, so that section's tone entry
    // differs from the defaults in each field.
    auto tone = processor.getToneMatchSettings();
    tone.enabled = true;
    tone.valid[5] = true;
    tone.slope[5] = 1.25f;
    tone.appliedSlope[5] = 0.75f;
    tone.manualPivotHz[5] = 1500.0f;
    processor.setToneMatchSettings (tone);
    // INST values are stored directly, making the INST learned with a measured loudness, a match
    // gain and a trim end, all of which the chunk must carry.
    processor.instFrozen.store (true);
    processor.instMeasuredLufs.store (-19.0f);
    processor.instMatchGain.store (-1.5f);
    processor.instAnalysisSeconds.store (4.0f);
    processor.instTrimEnd.store (0.8f);

    // Slot A becomes a copy of the state so far. Switching to B and moving the target to -16 makes
    // the two slots differ, and B is saved as the active slot.
    processor.copyToOtherAbSlot();
    processor.switchAbSlot (1);
    setParameter (processor, "targetLufs", -16.0f);

    return save (processor);
}

// The document to damage; an empty root if the chunk holds none, which the first test reports.
juce::XmlElement editableDocumentOf (const Chunk& chunk)
{
    // Returned by value, so each case can copy and damage a document of its own. A chunk that does
    // not parse yields an empty params root, which then fails the applied check of the first test
    // instead of crashing here.
    const auto xml = documentOf (chunk);
    return xml != nullptr ? *xml : juce::XmlElement ("params");
}

// Every element of the document, the root first.
void forEachElement (juce::XmlElement& element, const std::function<void (juce::XmlElement&)>& visit)
{
    // Depth first, each element before its children. Text elements are skipped.
    visit (element);
    for (auto* child : element.getChildIterator())
        if (! child->isTextElement())
            forEachElement (*child, visit);
}

std::vector<juce::String> attributeNamesOf (const juce::XmlElement& element)
{
    std::vector<juce::String> names;
    for (int i = 0; i < element.getNumAttributes(); ++i)
        names.push_back (element.getAttributeName (i));
    return names;
}

// Tags in the order first seen, each listed once, so a repeated tag such as section yields one
// per-tag case, not sixteen.
std::vector<juce::String> distinctChildTagsOf (const juce::XmlElement& element)
{
    std::vector<juce::String> tags;
    for (auto* child : element.getChildIterator())
        if (! child->isTextElement() && std::find (tags.begin(), tags.end(), child->getTagName()) == tags.end())
            tags.push_back (child->getTagName());
    return tags;
}

// idx is compared as text, so a record whose idx reads "5.0" is not found for 5.
juce::XmlElement* sectionChild (const juce::XmlElement& applied, int idx)
{
    for (auto* child : applied.getChildWithTagNameIterator ("section"))
        if (child->getStringAttribute ("idx") == juce::String (idx))
            return child;
    return nullptr;
}

// The attribute names that hold encoded binary data. The blob tests overwrite exactly these
// wherever they appear.
const juce::StringArray blobKeys { "selfHistory", "partnerHistory", "selfFrames",   "partnerFrames", "customSelfFrames",
                                   "customPartnerFrames", "toneHistory", "instHistory", "reference" };

// The name goes into SCOPED_TRACE, so a failure says which damage it came from.
struct Case
{
    std::string name;
    Chunk chunk;
};

void addDocument (std::vector<Case>& cases, std::string name, const juce::XmlElement& document)
{
    cases.push_back ({ std::move (name), wrapXml (document) });
}

// Each cut is parsed up to its end, so every prefix of a learned chunk (tens of kB) would take over
// a minute. Every cut in the header and in the first and last stretch of text is tried (where the
// wrapper, the first elements and the closing tags are cut), and cuts a prime stride apart between.
std::vector<size_t> prefixLengths (size_t size)
{
    // For a 30000-byte chunk, lengths 0 to 263 are tried one by one, then every 251st, then one by
    // one from 29736. The last push adds the full size if the loop did not end on it.
    constexpr size_t edge = 8 + 256;
    constexpr size_t stride = 251;

    std::vector<size_t> lengths;
    for (size_t length = 0; length <= size; length += (length < edge || length + edge >= size) ? 1 : stride)
        lengths.push_back (length);
    if (lengths.back() != size)
        lengths.push_back (size);
    return lengths;
}

// Each case starts from an instance that holds the learned chunk, as a host that opens a damaged
// project into a plug-in it has already set up.
void expectEachLoadsConsistently (const Chunk& start, const std::vector<Case>& cases)
{
    // An ASSERT in a void helper returns from the helper, so a case that no longer parses stops
    // all the cases after it.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (isWrappedXml (c.chunk)) << "the case must reach the reader";

        TarrowinProcessor processor;
        // Prepared before the loads, so that playsSanely processes blocks with the state that the
        // damaged chunk left.
        processor.prepareToPlay (sampleRate, blockSize);
        load (processor, start);
        load (processor, c.chunk);
        EXPECT_TRUE (playsSanely (processor));

        EXPECT_TRUE (parametersInRange (processor));
        EXPECT_TRUE (savesAFixedPoint (processor));
    }
}
} // namespace

//==============================================================================
// The robustness cases below only reach the readers if the chunk carries what they damage.
TEST (StateRobustness, TheLearnedChunkCarriesEveryPartTheOtherCasesDamage)
{
    // Saved from a vocal instance, so applied must hold all sixteen section records and each named
    // child element.
    auto document = editableDocumentOf (learnedLookingChunk());
    auto* applied = document.getChildByName ("applied");
    ASSERT_NE (applied, nullptr);

    int sections = 0;
    for (auto* child : applied->getChildWithTagNameIterator ("section"))
        sections += child != nullptr ? 1 : 0;
    EXPECT_EQ (sections, 16);

    for (const auto* tag : { "customWeightedRms", "instExcludedRanges", "abSlotA", "abSlotB", "toneMatch", "realtimeMatch",
                             "fxGainMatch" })
        EXPECT_NE (applied->getChildByName (tag), nullptr) << tag;

    EXPECT_TRUE (applied->hasAttribute ("instHistory"));
    EXPECT_EQ (applied->getStringAttribute ("instanceName"), "Lead vocal");

    // Section 5 was learned by hand and holds a tone history, so its record must carry each kind
    // of blob that the blob cases damage.
    auto* learned = sectionChild (*applied, 5);
    ASSERT_NE (learned, nullptr);
    for (const auto* key : { "selfHistory", "partnerHistory", "customSelfFrames", "customPartnerFrames", "toneHistory" })
        EXPECT_TRUE (learned->hasAttribute (key)) << key;
    // One toneMatch entry per section, sixteen in all.
    EXPECT_EQ (applied->getChildByName ("toneMatch")->getNumChildElements(), 16);
}

TEST (StateRobustness, PrefixesLoadSafelyAndOneThatIsNoDocumentChangesNothing)
{
    const auto chunk = learnedLookingChunk();
    TarrowinProcessor processor;
    // before holds the state the processor must keep. It is taken again after every prefix that
    // parsed and after each reported failure, since both reload the full chunk.
    load (processor, chunk);
    auto before = save (processor);

    int documents = 0;
    int failures = 0;

    for (const auto length : prefixLengths (chunk.getSize()))
    {
        // After five failures the loop stops instead of reporting the remaining prefixes.
        if (failures >= 5)
            break;

        SCOPED_TRACE ("the first " + std::to_string (length) + " of " + std::to_string (chunk.getSize()) + " bytes");
        // The same processor takes every prefix in turn, so each prefix that is no document must
        // leave the state of the last full load.
        load (processor, chunk.getData(), length);

        // A prefix that parses, the full chunk at least, is checked for consistency. The full
        // chunk is then loaded again so the next prefix starts from the learned state.
        if (isWrappedXml (chunk.getData(), length))
        {
            ++documents;
            EXPECT_TRUE (parametersInRange (processor));
            EXPECT_TRUE (savesAFixedPoint (processor));
            load (processor, chunk);
            before = save (processor);
            continue;
        }

        const auto after = save (processor);
        if (after != before)
        {
            ++failures;
            ADD_FAILURE() << "no document, yet the state changed at " << firstDifference (before, after);
            load (processor, chunk);
            before = save (processor);
        }
    }

    EXPECT_GE (documents, 1) << "the whole chunk is one of its prefixes";
}

TEST (StateRobustness, ChunksThatAreNoDocumentChangeNothing)
{
    const auto chunk = learnedLookingChunk();
    auto text = textOf (chunk);
    // The wrapper's closing zero is dropped because wrapBytes adds its own.
    if (! text.empty() && text.back() == '\0')
        text.pop_back();
    const auto length = (uint32_t) text.size();

    // Each case is built to fail unwrapping: a header that is too short or wrong, a length that
    // does not fit the text, or text that the XML parser refuses.
    std::vector<Case> cases {
        { "no bytes", {} },
        { "the header alone", Chunk (chunk.getData(), 8) },
        { "the header and its zero byte", wrapBytes ("", chunkMagic, length) },
        { "a wrong magic", wrapBytes (text, chunkMagic + 1, length) },
        { "the magic byte-swapped", wrapBytes (text, 0x56433221, length) },
        { "a length of 0", wrapBytes (text, chunkMagic, 0) },
        { "a length with bit 31 set", wrapBytes (text, chunkMagic, length | 0x80000000u) },
        { "a length of 0xffffffff", wrapBytes (text, chunkMagic, 0xffffffffu) },
        { "text that is no XML", wrapBytes ("a project note, not a document") },
        { "an XML declaration alone", wrapBytes ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") },
        { "an unclosed root", wrapBytes ("<params><applied linkOffsets=\"1\">") },
        { "an unterminated attribute", wrapBytes ("<params id=\"1></params>") },
        { "a closing tag alone", wrapBytes ("</params>") },
        { "a tag without a name", wrapBytes ("< />") },
        { "the first half of the document", wrapBytes (text.substr (0, text.size() / 2)) },
        { "a zero byte before the document", wrapBytes (std::string (1, '\0') + text) },
    };

    // A fixed seed gives the same random cases on every run.
    std::mt19937 random (0x5eed0001u);
    const auto randomBytes = [&random] (size_t count)
    {
        std::string bytes (count, '\0');
        for (auto& byte : bytes)
            byte = (char) (random() & 0xff);
        return bytes;
    };

    for (int i = 0; i < 16; ++i)
    {
        // Up to 299 raw bytes without a header, and 1 to 300 random bytes behind a valid header.
        // Each must still fail to unwrap, as the ASSERT below requires.
        const auto bytes = randomBytes (random() % 300);
        cases.push_back ({ "random bytes " + std::to_string (i), Chunk (bytes.data(), bytes.size()) });
        cases.push_back ({ "random text behind a valid header " + std::to_string (i), wrapBytes (randomBytes (1 + random() % 300)) });
    }

    TarrowinProcessor processor;
    load (processor, chunk);
    const auto before = save (processor);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_FALSE (isWrappedXml (c.chunk)) << "the case must be no document";
        // Every case is loaded into the same processor, so any one that changed the state would
        // also show up in the cases after it.
        load (processor, c.chunk);
        const auto after = save (processor);
        EXPECT_TRUE (after == before) << firstDifference (before, after);
    }

    // What a careless host may pass: no data at all, or a size that is no size.
    processor.setStateInformation (nullptr, 0);
    // A negative size, down to the smallest int, must be refused just like a null pointer with
    // size 0.
    processor.setStateInformation (chunk.getData(), -1);
    processor.setStateInformation (chunk.getData(), std::numeric_limits<int>::min());
    const auto after = save (processor);
    EXPECT_TRUE (after == before) << firstDifference (before, after);
}

TEST (StateRobustness, ValuesOfTheWrongKindLoadIntoAConsistentState)
{
    const auto start = learnedLookingChunk();
    const auto document = editableDocumentOf (start);

    // Keys that say which entry, record or format the other values belong to. The first variant
    // keeps them, so every value reaches its reader; the second damages them too.
    const juce::StringArray keys { "id", "idx", "index", "version", "schemaVersion" };

    // Tokens that are empty, not numbers at all or only in part, beyond the range of float, of
    // 32-bit or 64-bit ints, non-finite, padded with spaces, or hexadecimal. Each one replaces
    // every value in the document at once.
    const std::vector<std::string> tokens {
        "", "abc", "nan", "-nan", "inf", "-inf", "1e999", "-1e999", "1e-999", "3.5e38", "-0",
        "99999999999999999999", "-99999999999999999999", "2147483648", "-2147483648", "4294967296",
        "9223372036854775808", "-9223372036854775808", "18446744073709551616", "-1", "0x10", " 12 ", "1.5.6",
        "\xe2\x80\x94",
    };

    std::vector<Case> cases;
    for (const auto& token : tokens)
        for (const bool keysToo : { false, true })
        {
            // A copy per case, so damage never carries into the next case.
            auto damaged = document;
            forEachElement (damaged, [&] (juce::XmlElement& element)
            {
                for (const auto& name : attributeNamesOf (element))
                    if (keysToo || ! keys.contains (name))
                        element.setAttribute (name, juce::String::fromUTF8 (token.c_str()));
            });
            addDocument (cases, std::string (keysToo ? "every value and key" : "every value") + " = \"" + token + "\"", damaged);
        }

    expectEachLoadsConsistently (start, cases);
}

TEST (StateRobustness, NamesOfAnyTextLoadIntoAConsistentState)
{
    const auto start = learnedLookingChunk();
    const auto document = editableDocumentOf (start);

    // Empty, blank, padded and overlong names, control characters and XML special characters, each
    // tried as instanceName and as offsetTarget. 23 a's and a space put the space at character 24,
    // the length the name setter cuts to, and 24 b's put a space just past it.
    const std::vector<std::string> names {
        "", "   ", "  padded  ", std::string (300, 'n'), std::string (23, 'a') + " tail after a space at the cut",
        std::string (24, 'b') + " ", "tab\tand\nnew line", "Stimme \xc3\xa9\xe2\x80\x94 \xf0\x9f\x8e\xa4", "<&\"'>",
    };

    std::vector<Case> cases;
    for (const auto* key : { "instanceName", "offsetTarget" })
        for (const auto& name : names)
        {
            auto damaged = document;
            // Only the named attribute changes, so every other value still reaches its reader.
            if (auto* applied = damaged.getChildByName ("applied"))
                applied->setAttribute (key, juce::String::fromUTF8 (name.c_str()));
            addDocument (cases, std::string (key) + " = \"" + name + "\"", damaged);
        }

    expectEachLoadsConsistently (start, cases);
}

TEST (StateRobustness, DocumentsWithMissingKeysLoadIntoAConsistentState)
{
    const auto start = learnedLookingChunk();
    const auto document = editableDocumentOf (start);
    std::vector<Case> cases;

    // Each edit is applied to a copy of the learned document and added as a named case.
    const auto withEdit = [&] (std::string name, const std::function<void (juce::XmlElement& root)>& edit)
    {
        auto damaged = document;
        edit (damaged);
        addDocument (cases, std::move (name), damaged);
    };

    // Removals of whole structures come first, then one case for each attribute and each child tag
    // of applied, of section 5's record, and of each A/B slot.
    withEdit ("no \"applied\"", [] (juce::XmlElement& root) { root.deleteAllChildElementsWithTagName ("applied"); });
    withEdit ("a root without children", [] (juce::XmlElement& root) { root.deleteAllChildElements(); });
    withEdit ("no attribute anywhere", [] (juce::XmlElement& root) { forEachElement (root, [] (juce::XmlElement& e) { e.removeAllAttributes(); }); });

    const auto* applied = document.getChildByName ("applied");
    const auto appliedOf = [] (juce::XmlElement& root) { return root.getChildByName ("applied"); };

    if (applied != nullptr)
    {
        withEdit ("\"applied\" without attributes", [&] (juce::XmlElement& root) { appliedOf (root)->removeAllAttributes(); });
        withEdit ("\"applied\" without children", [&] (juce::XmlElement& root) { appliedOf (root)->deleteAllChildElements(); });

        // The edit lambdas capture the loop variables by reference. That holds only because
        // withEdit runs each edit at once, before the loop moves on.
        for (const auto& name : attributeNamesOf (*applied))
            withEdit ("\"applied\" without " + name.toStdString(), [&] (juce::XmlElement& root) { appliedOf (root)->removeAttribute (name); });

        for (const auto& tag : distinctChildTagsOf (*applied))
            withEdit ("\"applied\" without its " + tag.toStdString(), [&] (juce::XmlElement& root) { appliedOf (root)->deleteAllChildElementsWithTagName (tag); });

        // Section 5's record is stripped key by key because it is learned, with exclusions and a
        // tone history, so it carries those keys.
        if (auto* learned = sectionChild (*applied, 5))
            for (const auto& name : attributeNamesOf (*learned))
                withEdit ("a learned section without " + name.toStdString(),
                          [&] (juce::XmlElement& root) { sectionChild (*appliedOf (root), 5)->removeAttribute (name); });

        // A slot missing from the learned chunk simply yields no cases.
        for (const auto* slot : { "abSlotA", "abSlotB" })
            if (const auto* tree = applied->getChildByName (slot))
            {
                for (const auto& name : attributeNamesOf (*tree))
                    withEdit (std::string (slot) + " without " + name.toStdString(),
                              [&] (juce::XmlElement& root) { appliedOf (root)->getChildByName (slot)->removeAttribute (name); });

                for (const auto& tag : distinctChildTagsOf (*tree))
                    withEdit (std::string (slot) + " without its " + tag.toStdString(),
                              [&] (juce::XmlElement& root) { appliedOf (root)->getChildByName (slot)->deleteAllChildElementsWithTagName (tag); });
            }
    }

    expectEachLoadsConsistently (start, cases);
}

TEST (StateRobustness, DuplicatedAndStrayChildrenLoadIntoAConsistentState)
{
    const auto start = learnedLookingChunk();
    const auto document = editableDocumentOf (start);

    // The document of a new, unused instance. Its applied element is added beside the learned one,
    // once after it and once before it.
    std::unique_ptr<juce::XmlElement> newInstanceDocument;
    {
        // The new instance ends with this block, and only its document is kept.
        TarrowinProcessor newInstance;
        newInstanceDocument = documentOf (save (newInstance));
    }

    std::vector<Case> cases;
    const auto withEdit = [&] (std::string name, const std::function<void (juce::XmlElement& root)>& edit)
    {
        auto damaged = document;
        edit (damaged);
        addDocument (cases, std::move (name), damaged);
    };
    const auto appliedOf = [] (juce::XmlElement& root) { return root.getChildByName ("applied"); };
    const auto* applied = document.getChildByName ("applied");

    if (const auto* otherApplied = newInstanceDocument != nullptr ? newInstanceDocument->getChildByName ("applied") : nullptr)
    {
        withEdit ("a new instance's \"applied\" after the learned one",
                  [&] (juce::XmlElement& root) { root.addChildElement (new juce::XmlElement (*otherApplied)); });
        withEdit ("a new instance's \"applied\" before the learned one",
                  [&] (juce::XmlElement& root) { root.insertChildElement (new juce::XmlElement (*otherApplied), 0); });
    }

    // For each parameter entry, a case with a second copy of it, valued -5, after all the other
    // children.
    for (auto* parameter : document.getChildIterator())
        if (parameter->hasAttribute ("id"))
        {
            const auto id = parameter->getStringAttribute ("id");
            withEdit ("the entry " + id.toStdString() + " twice", [&] (juce::XmlElement& root)
            {
                // root takes ownership of the released copy, as the framework's XmlElement does
                // with added children.
                auto copy = std::make_unique<juce::XmlElement> (*parameter);
                copy->setAttribute ("value", -5.0);
                root.addChildElement (copy.release());
            });
        }

    // offset_Z follows the pattern of the offset ids but names no section.
    withEdit ("an entry of an unknown parameter", [] (juce::XmlElement& root)
    {
        auto* entry = root.createNewChildElement ("PARAM");
        entry->setAttribute ("id", "offset_Z");
        entry->setAttribute ("value", 3.0);
    });
    withEdit ("an entry without id", [] (juce::XmlElement& root) { root.createNewChildElement ("PARAM")->setAttribute ("value", 3.0); });
    withEdit ("a root of another type", [] (juce::XmlElement& root) { root.setTagName ("settings"); });
    withEdit ("text between the children", [] (juce::XmlElement& root) { root.addTextElement ("stray text"); });

    if (applied != nullptr)
    {
        // Each child tag of applied appears twice: a copy of its first occurrence goes after all
        // the others.
        for (const auto& tag : distinctChildTagsOf (*applied))
            withEdit ("\"applied\" with its " + tag.toStdString() + " twice", [&] (juce::XmlElement& root)
            {
                auto* a = appliedOf (root);
                a->addChildElement (new juce::XmlElement (*a->getChildByName (tag)));
            });

        // A full copy of applied, children and all, nested inside itself.
        withEdit ("\"applied\" inside \"applied\"", [&] (juce::XmlElement& root)
        {
            auto* a = appliedOf (root);
            a->addChildElement (new juce::XmlElement (*a));
        });
        withEdit ("text inside \"applied\"", [&] (juce::XmlElement& root) { appliedOf (root)->addTextElement ("stray text"); });

        if (sectionChild (*applied, 5) != nullptr)
        {
            // A learned record under another index, or under one that names no section.
            for (const auto* idx : { "2", "0", "15", "16", "-1", "abc", "2.5", "" })
                withEdit (std::string ("section 5's record with idx \"") + idx + "\"", [&] (juce::XmlElement& root)
                {
                    auto* a = appliedOf (root);
                    auto copy = std::make_unique<juce::XmlElement> (*sectionChild (*a, 5));
                    copy->setAttribute ("idx", idx);
                    a->addChildElement (copy.release());
                });

            withEdit ("section 5's record without idx", [&] (juce::XmlElement& root)
            {
                auto* a = appliedOf (root);
                auto copy = std::make_unique<juce::XmlElement> (*sectionChild (*a, 5));
                copy->removeAttribute ("idx");
                a->addChildElement (copy.release());
            });
            withEdit ("a section under the root", [&] (juce::XmlElement& root)
            { root.addChildElement (new juce::XmlElement (*sectionChild (*appliedOf (root), 5))); });
            // Section 2's record exists because the learned chunk carries all sixteen.
            withEdit ("a section inside a section", [&] (juce::XmlElement& root)
            {
                auto* a = appliedOf (root);
                sectionChild (*a, 2)->addChildElement (new juce::XmlElement (*sectionChild (*a, 5)));
            });
            // removeChildElement with false detaches a record without deleting it, so the same
            // pointers can be added back in reverse order.
            withEdit ("the sections in reverse order", [&] (juce::XmlElement& root)
            {
                auto* a = appliedOf (root);
                std::vector<juce::XmlElement*> sections;
                for (auto* child : a->getChildWithTagNameIterator ("section"))
                    sections.push_back (child);
                for (auto* section : sections)
                    a->removeChildElement (section, false);
                for (auto it = sections.rbegin(); it != sections.rend(); ++it)
                    a->addChildElement (*it);
            });
        }

        // Ranges that are reversed, beyond 0..1, non-finite, not numeric or empty, then one
        // without an end and an element of another tag.
        if (applied->getChildByName ("instExcludedRanges") != nullptr)
            withEdit ("ranges of every shape", [&] (juce::XmlElement& root)
            {
                auto* ranges = appliedOf (root)->getChildByName ("instExcludedRanges");
                for (const auto& [from, to] : std::vector<std::pair<const char*, const char*>> {
                         { "0.9", "0.1" }, { "-5", "5" }, { "nan", "0.5" }, { "0.2", "inf" }, { "abc", "0.3" }, { "0.4", "0.4" } })
                {
                    auto* range = ranges->createNewChildElement ("range");
                    range->setAttribute ("start", from);
                    range->setAttribute ("end", to);
                }
                ranges->createNewChildElement ("range")->setAttribute ("start", 0.1);
                ranges->createNewChildElement ("notARange")->setAttribute ("start", 0.1);
            });
    }

    expectEachLoadsConsistently (start, cases);
}

TEST (StateRobustness, GarbageBlobsLoadIntoAConsistentState)
{
    const auto start = learnedLookingChunk();
    const auto document = editableDocumentOf (start);

    // Raw bytes as MemoryBlock::toBase64Encoding text: the byte count, a dot, then the encoded
    // data.
    const auto encode = [] (const void* data, size_t size) { return juce::MemoryBlock (data, size).toBase64Encoding(); };
    const auto bytesOf = [&encode] (size_t size, uint8_t value)
    {
        juce::MemoryBlock block (size);
        block.fillWith (value);
        return encode (block.getData(), block.getSize());
    };
    const auto doublesOf = [&encode] (std::vector<double> values) { return encode (values.data(), values.size() * sizeof (double)); };

    // Texts in that form whose count is missing, negative, beyond 32 or 64 bits or at odds with
    // the data, text that is no blob at all, and sound blobs of zeros, of 0xff, one byte short of
    // a record, and of doubles that are infinite, denormal, negative, zero or the largest finite.
    std::vector<std::pair<std::string, juce::String>> garbage {
        { "a count and nothing", "24." },
        { "a zero count", "0." },
        { "a point alone", "." },
        { "a negative count", "-8.AAAAAAAAAAA" },
        { "characters outside the alphabet", "8.@@@@@@@@@@@" },
        { "a count beyond 32 bits", "4294967296.AAAA" },
        { "a count beyond 64 bits", "99999999999999999999.A" },
        { "fewer bytes than counted", "400.AAAA" },
        { "more bytes than counted", "4.AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA" },
        { "no base 64 at all", "not a blob" },
        { "a multiple of every record size of zeros", bytesOf (360, 0) },
        { "a multiple of every record size of 0xff", bytesOf (360, 0xff) },
        { "one byte short of a record", bytesOf (19, 1) },
        { "infinities and denormals", doublesOf ({ std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                                   std::numeric_limits<double>::denorm_min(), -1.0, 0.0, std::numeric_limits<double>::max() }) },
    };

    std::vector<Case> cases;
    for (const auto& [name, text] : garbage)
    {
        auto damaged = document;
        // Every blob attribute in the whole document, in section records and slots alike, gets the
        // same garbage.
        forEachElement (damaged, [&text = text] (juce::XmlElement& element)
        {
            for (const auto& key : blobKeys)
                if (element.hasAttribute (key))
                    element.setAttribute (key, text);
        });
        addDocument (cases, "every blob is " + name, damaged);
    }

    // A sound blob of the wrong record size in every place: the texts of the document rotated.
    {
        // All texts are read before any write, so each place takes the original text of the next
        // one. With four places, p0 gets p1's text, p1 gets p2's, p2 gets p3's and p3 gets p0's.
        auto damaged = document;
        std::vector<std::pair<juce::XmlElement*, juce::String>> places;
        forEachElement (damaged, [&places] (juce::XmlElement& element)
        {
            for (const auto& key : blobKeys)
                if (element.hasAttribute (key))
                    places.emplace_back (&element, key);
        });

        std::vector<juce::String> texts;
        for (const auto& [element, key] : places)
            texts.push_back (element->getStringAttribute (key));
        for (size_t i = 0; i < places.size(); ++i)
            places[i].first->setAttribute (places[i].second, texts[(i + 1) % texts.size()]);

        addDocument (cases, "every blob holds the next one's text", damaged);
    }

    expectEachLoadsConsistently (start, cases);
}

//==============================================================================
namespace
{
// Damages the document text the way storage and editors do: flipped bits, lost or repeated
// spans and elements, values swapped or replaced by tokens that readers trip over.
class DocumentMutator
{
public:
    // Keeps the original text and a seeded generator. Each next() damages a new copy, so mutations
    // never build up across calls, while the generator state makes the whole sequence reproducible
    // from the seed.
    DocumentMutator (std::string originalText, uint32_t seed) : original (std::move (originalText)), random (seed) {}

    std::string next()
    {
        auto text = original;
        // One to three mutations per text.
        for (auto steps = 1 + below (3); steps > 0; --steps)
            mutate (text);
        return text;
    }

private:
    // n of 0 gives 0 instead of a division by zero.
    size_t below (size_t n) { return n == 0 ? 0 : (size_t) random() % n; }

    void mutate (std::string& text)
    {
        // An empty text gets a token instead, because every other mutation picks a position inside
        // the text.
        if (text.empty())
        {
            text = token();
            return;
        }

        // Eight ways to choose: 6 and 7 both fall to the default, so a value is replaced a quarter
        // of the time.
        switch (below (8))
        {
            case 0:
                // One to four single-bit flips at random positions.
                for (auto n = 1 + below (4); n > 0; --n)
                    text[below (text.size())] ^= (char) (1u << below (8));
                break;
            case 1:
                // erase clips at the end of the text, so a span reaching past it removes whatever
                // is left.
                text.erase (below (text.size()), 1 + below (64));
                break;
            case 2:
            {
                const auto at = below (text.size());
                // Repeats up to 64 bytes in place; substr also clips at the end.
                text.insert (at, text.substr (at, 1 + below (64)));
                break;
            }
            case 3:
                changeTags (text, true);
                break;
            case 4:
                changeTags (text, false);
                break;
            case 5:
                swapValues (text);
                break;
            default:
                replaceValue (text);
                break;
        }
    }

    // The [begin, end) spans of the attribute values.
    static std::vector<std::pair<size_t, size_t>> valueSpans (const std::string& text)
    {
        std::vector<std::pair<size_t, size_t>> spans;
        // Each span runs from just after =" to the next quote. A value with no closing quote ends
        // the scan.
        for (auto at = text.find ("=\""); at != std::string::npos; at = text.find ("=\"", at + 2))
        {
            const auto end = text.find ('"', at + 2);
            if (end == std::string::npos)
                break;
            spans.emplace_back (at + 2, end);
        }
        return spans;
    }

    void replaceValue (std::string& text)
    {
        const auto spans = valueSpans (text);
        if (spans.empty())
            return;

        const auto [begin, end] = spans[below (spans.size())];
        text.replace (begin, end - begin, token());
    }

    void swapValues (std::string& text)
    {
        const auto spans = valueSpans (text);
        if (spans.size() < 2)
            return;

        // The two picks are ordered so that the later span is replaced first, which keeps the
        // earlier span's offsets valid. Picking the same span twice leaves the text alone.
        auto first = spans[below (spans.size())];
        auto second = spans[below (spans.size())];
        if (first.first > second.first)
            std::swap (first, second);
        if (first == second)
            return;

        const auto a = text.substr (first.first, first.second - first.first);
        const auto b = text.substr (second.first, second.second - second.first);
        text.replace (second.first, second.second - second.first, a);
        text.replace (first.first, first.second - first.first, b);
    }

    // Repeats or drops a run of tags, which keeps the document well-formed often enough to reach
    // the readers with duplicated and missing elements.
    void changeTags (std::string& text, bool duplicate)
    {
        std::vector<std::string> tags;
        // Splits the text into pieces that each start at a '<', the first at offset 0, so joining
        // them gives the text back. "<a><b/></a>" becomes "<a>", "<b/>", "</a>".
        for (size_t from = 0; from < text.size();)
        {
            const auto to = std::min (text.find ('<', from + 1), text.size());
            tags.push_back (text.substr (from, to - from));
            from = to;
        }

        const auto first = below (tags.size());
        // A run of one to six pieces from a random start, clipped at the last piece.
        const auto last = std::min (tags.size(), first + 1 + below (6));
        const std::vector<std::string> run (tags.begin() + (long) first, tags.begin() + (long) last);

        if (duplicate)
            tags.insert (tags.begin() + (long) below (tags.size() + 1), run.begin(), run.end());
        else
            tags.erase (tags.begin() + (long) first, tags.begin() + (long) last);

        text.clear();
        for (const auto& tag : tags)
            text += tag;
    }

    std::string token()
    {
        // Fixed tokens: numbers at the edges of each range, non-finite and partial numbers, a
        // comma decimal, hexadecimal, an entity, a blob form and text that is no number.
        static const std::vector<std::string> fixed {
            "", "0", "1", "-1", "16", "7", "0.5", "-0", "abc", "nan", "-nan", "inf", "-inf", "1e999", "-1e999", "1e-320",
            "3.5e38", "2147483648", "-2147483648", "9223372036854775808", "-9223372036854775808", "18446744073709551616",
            "99999999999999999999", " 3 ", "0x7f", "1,5", "24.", "4294967296.AAAA", "&amp;", "\xc3\xa9\xe2\x80\x94",
        };

        switch (below (4))
        {
            case 0:
            {
                // A number of any length, sign and exponent.
                std::string number = below (2) == 0 ? "-" : "";
                // One to 24 digits. If below(24) gives 5 the number has six digits, and an
                // exponent from -350 to 349 reaches past the range of double both ways.
                for (auto n = 1 + below (24); n > 0; --n)
                    number += (char) ('0' + below (10));
                if (below (2) == 0)
                    number += "e" + std::to_string ((int) below (700) - 350);
                return number;
            }
            case 1:
            {
                // Base-64 garbage behind a byte count that may or may not fit it.
                static const std::string alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+@!";
                std::string blob = std::to_string (below (4000)) + ".";
                for (auto n = below (400); n > 0; --n)
                    blob += alphabet[below (alphabet.size())];
                return blob;
            }
            default:
                return fixed[below (fixed.size())];
        }
    }

    std::string original;
    std::mt19937 random;
};

} // namespace

TEST (StateRobustness, RandomlyDamagedDocumentsLoadSafelyIntoAUsedAndANewInstance)
{
    constexpr int mutations = 300;
    const auto start = learnedLookingChunk();
    auto original = textOf (start);
    // The wrapper's zero is dropped because wrapBytes adds it again after each mutation.
    if (! original.empty() && original.back() == '\0')
        original.pop_back();

    // One used instance takes every mutation in turn, so whatever one load left is what the next
    // one meets. A new instance for each mutation covers the other starting point.
    TarrowinProcessor used;
    used.prepareToPlay (sampleRate, blockSize);
    load (used, start);

    // A fixed seed means a failing mutation number can be run again.
    DocumentMutator mutator (original, 0x0572e7a4u);
    int documents = 0;
    int failures = 0;

    // Stops after ten failed mutations.
    for (int i = 0; i < mutations && failures < 10; ++i)
    {
        const auto text = mutator.next();
        const auto chunk = wrapBytes (text);
        const auto isDocument = isWrappedXml (chunk);
        documents += isDocument ? 1 : 0;
        SCOPED_TRACE ("mutation " + std::to_string (i) + (isDocument ? "" : ", no document") + ", changed at "
                      + firstDifference (original, text));

        bool passed = true;
        // Reports through EXPECT and notes whether all checks of this mutation passed, so failures
        // counts mutations, not checks.
        const auto expectThat = [&passed] (const ::testing::AssertionResult& result, const char* what)
        {
            EXPECT_TRUE (result) << what;
            passed = passed && result;
        };

        // Taken before each load: a text that is no document must leave exactly this state.
        const auto before = save (used);
        load (used, chunk);

        if (isDocument)
        {
            expectThat (parametersInRange (used), "the used instance");
            expectThat (savesAFixedPoint (used), "the used instance");
        }
        else
        {
            const auto after = save (used);
            expectThat (after == before ? ::testing::AssertionSuccess()
                                        : ::testing::AssertionFailure() << "its state changed at " << firstDifference (before, after),
                        "the used instance");
        }

        // Playing is checked whether or not the text parsed.
        expectThat (playsSanely (used), "the used instance");

        // Each instance has its own FX Gain Match id, so a new instance is compared with itself.
        TarrowinProcessor fresh;
        fresh.prepareToPlay (sampleRate, blockSize);
        // The new instance's own save, taken before the load, is the reference for texts that are
        // no document.
        const auto newInstanceSave = save (fresh);
        load (fresh, chunk);
        expectThat (playsSanely (fresh), "a new instance");

        if (isDocument)
        {
            expectThat (parametersInRange (fresh), "a new instance");
            expectThat (savesAFixedPoint (fresh), "a new instance");
        }
        else
        {
            const auto after = save (fresh);
            expectThat (after == newInstanceSave ? ::testing::AssertionSuccess()
                                                 : ::testing::AssertionFailure() << "its state changed at "
                                                                                 << firstDifference (newInstanceSave, after),
                        "a new instance");
        }

        failures += passed ? 0 : 1;
    }

    // Most damage must still parse, or the readers behind the wrapper are never reached.
    EXPECT_GE (documents, mutations / 4);
}

//==============================================================================
namespace
{
// The chunk as the VST3 client hands it to a host: the processor's bytes, eight zero bytes, the
// client's private tree (its bypass), the tree's length and the marker.
chunkfuzz::Bytes withClientTrailer (const Chunk& chunk)
{
    juce::MemoryOutputStream out;
    out.write (chunk.getData(), chunk.getSize());
    out.writeInt64 (0);
    // treeStart marks where the tree begins, so the length written after the tree counts only its
    // bytes.
    const auto treeStart = out.getDataSize();
    juce::ValueTree privateData ("JUCEPrivateData");
    privateData.setProperty ("Bypass", false, nullptr);
    privateData.writeToStream (out);
    out.writeInt64 ((juce::int64) (out.getDataSize() - treeStart));
    // The marker ends the chunk.
    out << trw::vst3::chunkTrailerMarker;

    // Copied into a byte vector, the form that chunkfuzz damages and splitChunk reads.
    const auto* bytes = static_cast<const uint8_t*> (out.getData());
    return { bytes, bytes + out.getDataSize() };
}
} // namespace

// The bytes a host hands over, damaged as in the host tests, split by the client's own trailer
// rule and read as the client reads them: here the sanitizers see every read, also one that
// stays inside mapped memory and so would not crash a host.
TEST (StateRobustness, ByteDamagedChunksSplitAndLoadSafely)
{
    TarrowinProcessor freshInstance;
    const auto fresh = withClientTrailer (save (freshInstance));
    const auto learned = withClientTrailer (learnedLookingChunk());
    // The Layout must find the trailer in the learned chunk, or the damage cases would never reach
    // the split.
    ASSERT_TRUE (chunkfuzz::Layout (learned).hasTrailer);

    // The first cases of the host tests' run of 10000. The host tests try them all on the built
    // bundle; this run is for the sanitizer build, where each case costs several times as much.
   #if defined(__SANITIZE_ADDRESS__)
    constexpr int cases = 1000;
   #else
    constexpr int cases = 2000;
   #endif

    // Each damaged chunk goes to this callback, which returns false for a case that failed.
    chunkfuzz::forEachCase (fresh, learned, chunkfuzz::caseCount (cases), [] (const chunkfuzz::Bytes& bytes, const std::string& label)
    {
        SCOPED_TRACE (label);

        const auto size = bytes.size();
        // Sized exactly, or one byte for an empty chunk, so a read past the split's end leaves the
        // allocation and the sanitizer sees it.
        const auto exact = std::make_unique<uint8_t[]> (std::max<size_t> (size, 1));
        std::copy (bytes.begin(), bytes.end(), exact.get());

        const auto parts = trw::vst3::splitChunk (exact.get(), size);
        // Checked before anything reads the parts, since reading a split that reaches past the
        // bytes would go out of bounds.
        if (parts.processorBytes > size || parts.privateOffset + parts.privateBytes > size)
        {
            ADD_FAILURE() << "the split reaches past the chunk";
            return false;
        }

        if (parts.privateBytes > 0)
        {
            const auto* privateData = exact.get() + parts.privateOffset;
            // The private tree reaches the framework's reader only after isReadableValueTree
            // accepts it.
            if (trw::vst3::isReadableValueTree (privateData, parts.privateBytes))
                (void) juce::ValueTree::readFromData (privateData, parts.privateBytes);
        }

        TarrowinProcessor processor;
        processor.prepareToPlay (sampleRate, blockSize);
        // Only the processor's share of the bytes reaches setStateInformation.
        load (processor, exact.get(), parts.processorBytes);

        // Both checks run before either is reported, so the callback's result covers both.
        const auto sane = playsSanely (processor);
        const auto fixed = savesAFixedPoint (processor);
        EXPECT_TRUE (sane);
        EXPECT_TRUE (fixed);
        return sane && fixed;
    });
}

// The private tree the client writes passes the check, and the counts a damaged one carries are
// refused before the framework's reader follows them.
TEST (StateRobustness, TheClientTreeCheckRefusesCountsThatDoNotFit)
{
    const auto bytesOf = [] (const juce::ValueTree& tree)
    {
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        return std::vector<uint8_t> (static_cast<const uint8_t*> (out.getData()),
                                     static_cast<const uint8_t*> (out.getData()) + out.getDataSize());
    };

    // A tree with bool, string, double, binary and nested array properties and one child, which
    // the check must accept as the framework writes it.
    juce::ValueTree written ("JUCEPrivateData");
    written.setProperty ("Bypass", true, nullptr);
    written.setProperty ("Name", "lead", nullptr);
    written.setProperty ("Level", 1.5, nullptr);
    written.setProperty ("Blob", juce::var (juce::MemoryBlock ("abc", 3)), nullptr);
    written.setProperty ("List", juce::Array<juce::var> { 1, "two", juce::Array<juce::var> { 3.0 } }, nullptr);
    written.appendChild (juce::ValueTree ("child").setProperty ("x", 1, nullptr), nullptr);
    const auto good = bytesOf (written);
    EXPECT_TRUE (trw::vst3::isReadableValueTree (good.data(), good.size()));

    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        bool readable;
    };

    // Hand-made trees, each named for how it is built. readable says whether the check must accept
    // it.
    const Case cases[] = {
        { "an empty type, which the reader takes as no tree", { 0 }, true },
        { "a type without its end", { 'a', 'b' }, false },
        { "a billion properties", { 'a', 0, 4, 0, 0, 0, 0x40 }, false },
        { "a negative property count", { 'a', 0, 0x81, 1 }, false },
        { "a count of more than four bytes", { 'a', 0, 5, 1, 0, 0, 0, 0 }, false },
        { "a property without a name", { 'a', 0, 1, 1, 0, 1, 2, 0 }, false },
        { "a string longer than the bytes", { 'a', 0, 1, 1, 'n', 0, 4, 0xff, 0xff, 0, 0, 5, 'x' }, false },
        { "an int cut short", { 'a', 0, 1, 1, 'n', 0, 1, 5, 1, 1, 2 }, false },
        { "two billion children", { 'a', 0, 0, 4, 0xff, 0xff, 0xff, 0x7f }, false },
        { "a child that stops the reading", { 'a', 0, 0, 1, 1, 0 }, true },
        { "more children than bytes left", { 'a', 0, 0, 1, 2, 0 }, false },
        { "an array counting more than there is", { 'a', 0, 1, 1, 'n', 0, 1, 2, 7, 4, 0xff, 0xff, 0xff, 0x7f, 0 }, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (trw::vst3::isReadableValueTree (c.bytes.data(), c.bytes.size()), c.readable) << c.name;

    // A tree nested deeper than any the client writes would recurse as deep as its bytes allow.
    const auto nested = [] (int depth)
    {
        std::vector<uint8_t> bytes;
        for (int level = 0; level < depth; ++level)
            bytes.insert (bytes.end(), { 'a', 0, 0, 1, 1 });
        bytes.insert (bytes.end(), { 'b', 0, 0, 0 });
        return bytes;
    };
    // 20 levels must pass and 100 must be refused, so the check's depth limit lies somewhere
    // between the two.
    EXPECT_TRUE (trw::vst3::isReadableValueTree (nested (20).data(), nested (20).size()));
    EXPECT_FALSE (trw::vst3::isReadableValueTree (nested (100).data(), nested (100).size()));
}

// A document nested far deeper than the chunk's own would take the parser's recursion through the
// host thread's stack; it changes nothing, as any chunk that is no document.
TEST (StateRobustness, ADocumentNestedTooDeepChangesNothing)
{
    TarrowinProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    load (processor, learnedLookingChunk());
    const auto before = save (processor);

    // 200000 opening tags inside params, none of them closed.
    std::string text = "<params>";
    for (int depth = 0; depth < 200000; ++depth)
        text += "<a>";
    load (processor, wrapBytes (text));

    // An equal save shows the text was refused like any other non-document, and the prepared
    // instance must still play.
    EXPECT_EQ (save (processor), before);
    EXPECT_TRUE (playsSanely (processor));
}

// The client's split of its trailer, on a good chunk and on lengths that do not fit.
TEST (StateRobustness, TheTrailerSplitStaysInsideTheChunk)
{
    TarrowinProcessor processor;
    const auto chunk = save (processor);
    const auto good = withClientTrailer (chunk);
    const chunkfuzz::Layout layout (good);

    // On the well-formed chunk, the split must agree with the Layout's own reading of the trailer.
    const auto parts = trw::vst3::splitChunk (good.data(), good.size());
    EXPECT_EQ (parts.processorBytes, chunk.getSize());
    EXPECT_EQ (parts.privateOffset, layout.privateStart);
    EXPECT_EQ (parts.privateBytes, layout.lengthStart - layout.privateStart);

    // Lengths longer than the tree's room: just short of the length field, at it, the whole chunk,
    // the largest unsigned value, bit 63 alone, and 2^64 minus the chunk size, which wraps to 0
    // when added to the size. Each must leave the whole chunk to the processor and no private
    // bytes.
    for (const auto length : { (uint64_t) layout.lengthStart - 7, (uint64_t) layout.lengthStart, (uint64_t) good.size(),
                               ~(uint64_t) 0, (uint64_t) 1 << 63, (uint64_t) 0 - good.size() })
    {
        auto bytes = good;
        chunkfuzz::setTrailerLength (bytes, layout, length);
        const auto split = trw::vst3::splitChunk (bytes.data(), bytes.size());
        EXPECT_EQ (split.processorBytes, bytes.size()) << length;
        EXPECT_EQ (split.privateBytes, 0u) << length;
    }

    // The smallest trailer that fits: no processor bytes, no private data.
    std::vector<uint8_t> bare (8 + 8, 0);
    bare.insert (bare.end(), trw::vst3::chunkTrailerMarker, trw::vst3::chunkTrailerMarker + 15);
    const auto bareSplit = trw::vst3::splitChunk (bare.data(), bare.size());
    EXPECT_EQ (bareSplit.processorBytes, 0u);
    EXPECT_EQ (bareSplit.privateBytes, 0u);
}

// Loudness that no meter produces from audio (a damaged number, or one read from the front of
// damaged text) must not become a gain: such a section reads as not learned.
TEST (StateRobustness, LearnedLoudnessNoMeterMakesReadsAsNotLearned)
{
    const auto start = learnedLookingChunk();
    const auto document = editableDocumentOf (start);

    struct LearnedCase
    {
        const char* name;
        std::function<void (juce::XmlElement& applied)> damage;
        bool switchToSlotB;
        bool stillLearned;
    };

    // Returns a damage that sets one attribute of section 5's record in the applied element it is
    // given.
    const auto setOnSection5 = [] (const char* key, const char* text)
    {
        return [key, text] (juce::XmlElement& applied) { sectionChild (applied, 5)->setAttribute (key, text); };
    };

    const std::vector<LearnedCase> cases {
        // No number as a whole: the key's default, -120, which plays at unity gain.
        { "partnerLufs with text after its digits", setOnSection5 ("partnerLufs", "800.cOeA8A9sPMeFfXKLw"), false, true },
        { "partnerLufs of 1e20", setOnSection5 ("partnerLufs", "99999999999999999999"), false, false },
        { "selfLufs of 1e20", setOnSection5 ("selfLufs", "1e20"), false, false },
        { "partnerLufs of +30.5", setOnSection5 ("partnerLufs", "30.5"), false, false },
        { "selfLufs below -120", setOnSection5 ("selfLufs", "-120.5"), false, false },
        { "+31 LUFS in slot B, then B is chosen",
          [] (juce::XmlElement& applied)
          {
              applied.setAttribute ("currentAB", "0");
              sectionChild (*applied.getChildByName ("abSlotB"), 5)->setAttribute ("partnerLufs", "31");
          },
          true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto damaged = document;
        auto* applied = damaged.getChildByName ("applied");
        ASSERT_NE (applied, nullptr);
        c.damage (*applied);

        TarrowinProcessor processor;
        processor.prepareToPlay (sampleRate, blockSize);
        load (processor, wrapXml (damaged));
        if (c.switchToSlotB)
            processor.switchAbSlot (1);

        // Section 5 stays current, so playsSanely plays it with whatever gain its values lead to.
        ASSERT_EQ (processor.getCurrentSection(), 5);
        const auto& section = processor.getSection (5);
        EXPECT_EQ (section.frozen.load(), c.stillLearned);
        // Every case, learned or not, must leave both loudness values within -120..+30.
        EXPECT_TRUE (section.selfLufs.load() >= -120.0f && section.selfLufs.load() <= 30.0f) << section.selfLufs.load();
        EXPECT_TRUE (section.partnerLufs.load() >= -120.0f && section.partnerLufs.load() <= 30.0f) << section.partnerLufs.load();
        // A section read as not learned loses its history as well as its loudness.
        if (! c.stillLearned)
        {
            EXPECT_EQ (section.selfLufs.load(), -120.0f);
            EXPECT_EQ (section.partnerLufs.load(), -120.0f);
            EXPECT_TRUE (section.selfHistory.empty());
        }

        EXPECT_TRUE (playsSanely (processor));
        EXPECT_TRUE (savesAFixedPoint (processor));
    }
}

// The INST side: a measured loudness no meter makes leaves the INST unlearned, and a stored match
// gain beyond what the INST ever makes is held to it.
TEST (StateRobustness, InstTargetValuesNoMeterMakesDoNotBecomeAGain)
{
    const auto document = editableDocumentOf (learnedLookingChunk());

    // Each row gives the measured loudness, the stored match gain, and whether the INST stays
    // learned. 1e20 unlearns it, a gain of 1e6 is held within 24 dB, and "-19abc" still leaves it
    // learned.
    for (const auto& [measured, matchGain, learned] : std::vector<std::tuple<const char*, const char*, bool>> {
             { "1e20", "-1.5", false }, { "-19", "1e6", true }, { "-19abc", "1e6", true } })
    {
        SCOPED_TRACE (std::string (measured) + ", " + matchGain);
        auto damaged = document;
        auto* applied = damaged.getChildByName ("applied");
        applied->setAttribute ("instMeasuredLufs", measured);
        applied->setAttribute ("instMatchGain", matchGain);
        applied->setAttribute ("instTargetUiOpen", "1");
        // The role entry is set to 1, and the ASSERT below confirms that this loads the processor
        // in the INST role.
        for (auto* entry : damaged.getChildWithTagNameIterator ("PARAM"))
            if (entry->getStringAttribute ("id") == "role")
                entry->setAttribute ("value", 1);

        TarrowinProcessor processor;
        processor.prepareToPlay (sampleRate, blockSize);
        load (processor, wrapXml (damaged));

        ASSERT_EQ (processor.getRoleValue(), (int) roleInst);
        EXPECT_EQ (processor.instFrozen.load(), learned);
        EXPECT_TRUE (processor.instMeasuredLufs.load() >= -120.0f && processor.instMeasuredLufs.load() <= 30.0f);
        EXPECT_LE (std::abs (processor.instMatchGain.load()), 24.0f);
        EXPECT_TRUE (playsSanely (processor));
        EXPECT_TRUE (savesAFixedPoint (processor));
    }
}
