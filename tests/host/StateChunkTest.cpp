// The state chunk as a DAW keeps it: a chunk with learned sections, histories, exclusions,
// link groups, locks, both A/B slots and a name survives a fresh instance byte for byte, and
// the reader repairs what it must.

#include "ChunkXml.h"
#include "HostFixture.h"

#include <gtest/gtest.h>

namespace trw::host
{
namespace
{
// Scans only the root's direct children for the matching id attribute; if none matches it returns
// an empty String, which getDoubleValue reads as 0.
juce::String parameterValue (const juce::XmlElement& root, const juce::String& id)
{
    for (auto* child : root.getChildIterator())
        if (child->getStringAttribute ("id") == id)
            return child->getStringAttribute ("value");
    return {};
}

// Loads a chunk into a fresh instance and returns what that instance saves.
std::vector<uint8_t> throughFreshInstance (const std::vector<uint8_t>& chunk)
{
    // A new instance on each call means the saved bytes reflect only the loaded chunk, never
    // earlier state.
    const auto plugin = createPlugin();
    EXPECT_NE (plugin, nullptr);
    // EXPECT rather than ASSERT because the function returns a value; on failure the caller gets
    // an empty vector.
    if (plugin == nullptr)
        return {};

    EXPECT_EQ (plugin->loadState (chunk), Steinberg::kResultOk);
    // The state is saved even if loadState failed, so a failure shows up both in the EXPECT and in
    // the returned bytes.
    return plugin->saveState();
}

std::unique_ptr<juce::XmlElement> defaultChunk()
{
    const auto plugin = createPlugin();
    // The default chunk of a fresh instance serves as the base the tests edit, so every element
    // the reader needs is present.
    return plugin != nullptr ? chunkXml (plugin->saveState()) : nullptr;
}
} // namespace

TEST (StateChunk, LearnedStateSavesTheSameBytesFromAFreshInstance)
{
    auto xml = defaultChunk();
    ASSERT_NE (xml, nullptr);
    auto* applied = xml->getChildByName ("applied");
    ASSERT_NE (applied, nullptr);

    applied->setAttribute ("instanceName", "Lead");
    applied->setAttribute ("currentAB", 1);
    applied->setAttribute ("instHistory", doubleBlob (40, 0.01));

    // Section 1 takes the learned fields: frozen, both loudnesses, gain, lock, link group, two
    // histories and one excluded range.
    auto* section = sectionChild (*applied, 1);
    ASSERT_NE (section, nullptr);
    section->setAttribute ("frozen", 1);
    section->setAttribute ("selfLufs", -30.0);
    section->setAttribute ("partnerLufs", -24.0);
    section->setAttribute ("gainDb", 6.0);
    section->setAttribute ("locked", 1);
    section->setAttribute ("linkGroup", 2);
    section->setAttribute ("selfHistory", doubleBlob (57, 0.001));
    section->setAttribute ("partnerHistory", doubleBlob (57, 0.004));
    auto* range = section->getChildByName ("excludedRanges")->createNewChildElement ("range");
    range->setAttribute ("start", 0.3);
    range->setAttribute ("end", 0.4);

    auto* slotA = applied->getChildByName ("abSlotA");
    ASSERT_NE (slotA, nullptr);
    slotA->setAttribute ("sectionIdx", 5);
    sectionChild (*slotA, 2)->setAttribute ("offset", -3.5);

    // The hand-edited XML may serialise differently from the plug-in's own output, so the test
    // compares two generations of saved bytes rather than comparing them with the input.
    const auto first = throughFreshInstance (chunkBytes (*xml));
    const auto second = throughFreshInstance (first);
    EXPECT_EQ (first, second);

    // Byte equality alone would also pass if the edits were dropped, so the fields are read back
    // individually as well.
    const auto saved = chunkXml (first);
    ASSERT_NE (saved, nullptr);
    auto* savedApplied = saved->getChildByName ("applied");
    auto* savedSection = sectionChild (*savedApplied, 1);
    EXPECT_EQ (savedApplied->getStringAttribute ("instanceName"), "Lead");
    EXPECT_EQ (savedApplied->getIntAttribute ("currentAB"), 1);
    EXPECT_EQ (savedApplied->getStringAttribute ("instHistory"), doubleBlob (40, 0.01));
    EXPECT_EQ (savedSection->getIntAttribute ("frozen"), 1);
    EXPECT_EQ (savedSection->getIntAttribute ("locked"), 1);
    EXPECT_EQ (savedSection->getIntAttribute ("linkGroup"), 2);
    EXPECT_EQ (savedSection->getStringAttribute ("selfHistory"), doubleBlob (57, 0.001));
    EXPECT_EQ (savedSection->getChildByName ("excludedRanges")->getNumChildElements(), 1);
    EXPECT_EQ (savedApplied->getChildByName ("abSlotA")->getIntAttribute ("sectionIdx"), 5);
    EXPECT_DOUBLE_EQ (sectionChild (*savedApplied->getChildByName ("abSlotA"), 2)->getDoubleAttribute ("offset"), -3.5);
}

TEST (StateChunk, TheReaderRepairsWhatTheHostHandsBack)
{
    auto xml = defaultChunk();
    ASSERT_NE (xml, nullptr);
    auto* applied = xml->getChildByName ("applied");

    // These values are out of range: the expectations below read back tooltipLang 1, numSections
    // 16 and an offset of 12.
    applied->setAttribute ("tooltipLang", "7");
    applied->setAttribute ("numSections", "5");
    sectionChild (*applied, 3)->setAttribute ("offset", "20");
    // The stray section carries idx 16 and is frozen; since every saved section must read frozen
    // 0, its flag may not land on any kept section.
    auto* stray = applied->createNewChildElement ("section");
    stray->setAttribute ("idx", 16);
    stray->setAttribute ("frozen", 1);

    const auto saved = chunkXml (throughFreshInstance (chunkBytes (*xml)));
    ASSERT_NE (saved, nullptr);
    auto* savedApplied = saved->getChildByName ("applied");

    EXPECT_EQ (savedApplied->getIntAttribute ("tooltipLang"), 1);
    EXPECT_EQ (savedApplied->getIntAttribute ("numSections"), 16);
    // Section 3's offset is stored under offset_D, and the value 20 comes back clamped to 12.0,
    // the top of the ±12 dB range.
    EXPECT_DOUBLE_EQ (parameterValue (*saved, "offset_D").getDoubleValue(), 12.0);

    int sections = 0;
    for (auto* section : savedApplied->getChildWithTagNameIterator ("section"))
    {
        ++sections;
        EXPECT_EQ (section->getIntAttribute ("frozen"), 0) << "the stray section landed somewhere";
    }
    // Sixteen sections are saved even though numSections claimed 5.
    EXPECT_EQ (sections, 16);
}
} // namespace trw::host
