/*
 * Checks the processor's state chunk. A used instance must save, load into a new instance and save
 * the same bytes again. The tests also cover how the reader clamps values and fills in defaults,
 * how custom frames from another settings generation come back as missing data, how the A/B slots
 * are stored, what a document without its applied element restores, and that a chunk which is no
 * wrapped document leaves the state alone. The helpers save and load through getStateInformation
 * and setStateInformation, and unwrap or wrap the XML with the framework's binary wrapper, so a
 * test can edit the document between the save and the load.
 */
#include "helpers/ProcessorRig.h"
#include "helpers/ProcessorTestAccess.h"

#include <gtest/gtest.h>

using namespace testrig;

namespace
{
juce::MemoryBlock save (TarrowinProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

void load (TarrowinProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

void writeLength (juce::MemoryBlock& chunk, uint32_t length)
{
    // Overwrites the four bytes after the magic, the wrapper's length field, least significant
    // byte first. The magic itself is left as it is.
    auto* bytes = static_cast<uint8_t*> (chunk.getData()) + 4;
    for (int i = 0; i < 4; ++i)
        bytes[i] = (uint8_t) (length >> (8 * i));
}

juce::MemoryBlock wrap (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

juce::XmlElement* appliedOf (juce::XmlElement& root)
{
    return root.getChildByName ("applied");
}

// A processor holding everything the chunk carries.
void makeRich (TarrowinProcessor& processor)
{
    // The access lets this helper take the section mutex while it writes a section's data
    // directly.
    TarrowinProcessorTestAccess access (processor);
    setParameter (processor, "offset_B", 2.5f);
    setParameter (processor, "targetLufs", -20.0f);
    setParameter (processor, "section", 4.0f);
    processor.handleUpdateNowIfNeeded();

    {
        // Held while section 1's histories and frames are replaced directly, outside any setter,
        // and while remeasureSection recomputes the section from them.
        const std::lock_guard<std::mutex> lock (access.sectionMutex());
        auto& section = processor.getSection (1);
        // 57 history values and 60 frames of 4.8 each give section 1 six seconds of learned
        // content. The gain compared after the round trip comes from this data.
        section.selfHistory.assign (57, 0.001);
        section.partnerHistory.assign (57, 0.004);
        section.selfFrames = std::make_shared<const std::vector<trw::AnalysisFrame>> (60, trw::AnalysisFrame { 4.8, 4800 });
        section.partnerFrames = section.selfFrames;
        section.analysisSeconds.store (6.0f);
        section.frozen.store (true);
        processor.remeasureSection (1);
        processor.instHistory.assign (40, 0.01);
    }

    // Trim 0.1..0.9 with one excluded range must be accepted. The excluded ranges then come back
    // unchanged after the round trip.
    EXPECT_TRUE (processor.setSectionExclusions (1, 0.1f, 0.9f, { { 0.3f, 0.4f } }));
    processor.setSectionLinkGroup (1, 2);
    processor.setSectionLocked (6, true);
    processor.setSectionBypass (7, true);
    processor.setLinkOffsets (true);
    // Slot A keeps the linked state with B at +2.5. After the switch to B, linking is turned off
    // so that setting C to -4 moves C alone, then turned on again. The two slots now differ only
    // in section 2.
    processor.copyToOtherAbSlot();
    processor.switchAbSlot (1);
    processor.setLinkOffsets (false);
    setParameter (processor, "offset_C", -4.0f);
    processor.handleUpdateNowIfNeeded();
    processor.setLinkOffsets (true);
    processor.setInstanceName ("Lead");
    processor.setOffsetTargetName ("Pop");
    processor.setDynamicsTolerance (2.0f);
    processor.tooltipLang.store (0);
    processor.instFrozen.store (true);
    processor.instMeasuredLufs.store (-21.0f);
}
} // namespace

TEST (StateChunk, SavedStateComesBackWholeAndSavesTheSameBytes)
{
    TarrowinProcessor original;
    makeRich (original);
    const auto first = save (original);

    TarrowinProcessor restored;
    load (restored, first);
    const auto second = save (restored);
    // Equal bytes show that the restored instance writes back exactly what it read. The field
    // checks below say which part went missing if they differ.
    EXPECT_EQ (first, second);

    EXPECT_FLOAT_EQ (restored.getRawOffsetDb (1), 2.5f);
    EXPECT_FLOAT_EQ (restored.getRawOffsetDb (2), -4.0f);
    EXPECT_EQ (restored.getCurrentSection(), 4);
    EXPECT_TRUE (restored.getSection (1).frozen.load());
    EXPECT_FLOAT_EQ (restored.getSection (1).gainDb.load(), original.getSection (1).gainDb.load());
    EXPECT_EQ (restored.getSectionExcludedRanges (1), original.getSectionExcludedRanges (1));
    EXPECT_EQ (restored.getSection (1).linkGroup.load(), 2);
    EXPECT_TRUE (restored.getSection (6).locked.load());
    EXPECT_TRUE (restored.getSection (7).bypass.load());
    EXPECT_TRUE (restored.linkOffsets.load());
    EXPECT_EQ (restored.getCurrentAbSlot(), 1);
    EXPECT_EQ (restored.getInstanceName(), "Lead");
    EXPECT_EQ (restored.getOffsetTargetName(), "Pop");
    EXPECT_FLOAT_EQ (restored.dynamicsTolerance.load(), 2.0f);
    EXPECT_EQ (restored.tooltipLang.load(), 0);
    // Dynamics are derived from the restored histories and frames, so agreeing validity shows that
    // the learned data came through as well as the flags.
    EXPECT_TRUE (restored.computeDynamics (1).valid == original.computeDynamics (1).valid);
    EXPECT_EQ (restored.getInstHistoryChartData().selfLufs.size(), 40u);

    // Slot A holds the variant left when B was switched to.
    restored.switchAbSlot (0);
    EXPECT_FLOAT_EQ (restored.getRawOffsetDb (2), 0.0f);
    EXPECT_FLOAT_EQ (restored.getRawOffsetDb (1), 2.5f);
}

TEST (StateChunk, TheReaderClampsAndTakesDefaults)
{
    TarrowinProcessor source;
    // The document of a new instance, with the attributes below edited to out-of-range or missing
    // values.
    auto xml = xmlOf (save (source));
    auto* applied = appliedOf (*xml);
    ASSERT_NE (applied, nullptr);

    // tooltipLang 7 is clamped to 1, numSections 5 comes back as 16, generation 0 becomes 1,
    // meterDispMode -4 becomes 0 and rmsTimeSec 99 becomes 10. The trim pair stays as given even
    // though its start lies after its end.
    applied->setAttribute ("tooltipLang", "7");
    applied->setAttribute ("numSections", "5");
    applied->setAttribute ("customSettingsGeneration", "0");
    applied->setAttribute ("instTrimStart", "0.8");
    applied->setAttribute ("instTrimEnd", "0.2");
    applied->setAttribute ("instFrozen", "1");
    applied->removeAttribute ("instTargetUiOpen");
    applied->setAttribute ("meterDispMode", "-4");
    applied->setAttribute ("rmsTimeSec", "99");

    // Section 3's offset of 20 is clamped to +12, both in the parameter and in frozenOffset.
    // Section 5's link group 7 is clamped to 3.
    for (auto* section : applied->getChildWithTagNameIterator ("section"))
    {
        if (section->getIntAttribute ("idx") == 3)
            section->setAttribute ("offset", "20");
        if (section->getIntAttribute ("idx") == 5)
            section->setAttribute ("linkGroup", "7");
    }

    // A record with idx 16 names no section, and neither does one without any idx. So neither may
    // lock or freeze any of the sixteen, which the loop below checks.
    auto* stray = applied->createNewChildElement ("section");
    stray->setAttribute ("idx", "16");
    stray->setAttribute ("frozen", "1");
    auto* noIndex = applied->createNewChildElement ("section");
    noIndex->setAttribute ("locked", "1");

    TarrowinProcessor processor;
    load (processor, wrap (*xml));

    EXPECT_EQ (processor.tooltipLang.load(), 1);
    EXPECT_EQ (processor.numSections.load(), 16);
    EXPECT_EQ (processor.getCustomSettingsGeneration(), 1u);
    EXPECT_FLOAT_EQ (processor.instTrimStart.load(), 0.8f) << "the INST trim pair is not reordered";
    EXPECT_FLOAT_EQ (processor.instTrimEnd.load(), 0.2f);
    EXPECT_TRUE (processor.instTargetUiOpen.load()) << "defaults to instFrozen";
    EXPECT_EQ (processor.meterDispMode.load(), 0);
    EXPECT_FLOAT_EQ (processor.rmsTimeSec.load(), 10.0f);
    EXPECT_FLOAT_EQ (processor.getRawOffsetDb (3), 12.0f);
    EXPECT_FLOAT_EQ (processor.frozenOffset[3].load(), 12.0f);
    EXPECT_EQ (processor.getSection (5).linkGroup.load(), 3);
    for (int s = 0; s < 16; ++s)
    {
        EXPECT_FALSE (processor.getSection (s).locked.load()) << s;
        EXPECT_FALSE (processor.getSection (s).frozen.load()) << s;
    }

    // A number out of range is clamped; text that is no number as a whole takes the default.
    for (const auto& [lang, expected] : std::vector<std::pair<const char*, int>> { { "-3", 0 }, { "abc", 1 }, { "0abc", 1 }, { " 0 ", 0 } })
    {
        SCOPED_TRACE (lang);
        // " 0 " is still read as 0 despite its spaces, while "0abc" takes the default 1 like
        // "abc". The same processor loads each variant in turn.
        applied->setAttribute ("tooltipLang", lang);
        load (processor, wrap (*xml));
        EXPECT_EQ (processor.tooltipLang.load(), expected);
    }
}

TEST (StateChunk, CustomFramesOfAnotherCurveComeBackAsMissingData)
{
    TarrowinProcessor source;
    TarrowinProcessorTestAccess access (source);
    {
        const std::lock_guard<std::mutex> lock (access.sectionMutex());
        auto& section = source.getSection (2);
        // Section 2 is learned from custom RMS frames in measMode 2. Changing the saved generation
        // to 9 makes those frames disagree with the settings generation of the loaded instance.
        const auto frames = std::make_shared<const std::vector<trw::CustomRmsFrame>> (60, trw::CustomRmsFrame { 4.8, 4800, 1 });
        section.customSelfFrames = frames;
        section.customPartnerFrames = frames;
        section.selfLufs.store (-30.0f);
        section.partnerLufs.store (-26.0f);
        section.frozen.store (true);
    }
    source.measMode.store (2);

    auto xml = xmlOf (save (source));
    appliedOf (*xml)->setAttribute ("customSettingsGeneration", "9");

    TarrowinProcessor processor;
    load (processor, wrap (*xml));

    const auto& section = processor.getSection (2);
    // The section stays frozen, but it is flagged as missing its mode's data, reads -120 LUFS and
    // plays with no gain.
    EXPECT_TRUE (section.modeDataMissing.load());
    EXPECT_FLOAT_EQ (section.selfLufs.load(), -120.0f);
    EXPECT_FLOAT_EQ (section.gainDb.load(), 0.0f);
    EXPECT_TRUE (section.frozen.load());
}

TEST (StateChunk, AMissingSlotTakesTheRestoredStateAndTheActiveSlotIsSavedLive)
{
    TarrowinProcessor source;
    setParameter (source, "offset_A", 3.0f);
    source.handleUpdateNowIfNeeded();
    source.switchAbSlot (1); // A keeps +3, B is live
    setParameter (source, "offset_A", -2.0f);
    source.handleUpdateNowIfNeeded();

    auto xml = xmlOf (save (source));
    auto* applied = appliedOf (*xml);
    // Finds section 0's offset in a slot element. -99 marks a slot without that record.
    const auto offsetOf = [] (const juce::XmlElement* slot)
    {
        for (auto* section : slot->getChildWithTagNameIterator ("section"))
            if (section->getIntAttribute ("idx") == 0)
                return section->getDoubleAttribute ("offset");
        return -99.0;
    };
    // The active slot is saved from the live state, so B's record holds the -2 set after the
    // switch.
    EXPECT_DOUBLE_EQ (offsetOf (applied->getChildByName ("abSlotA")), 3.0);
    EXPECT_DOUBLE_EQ (offsetOf (applied->getChildByName ("abSlotB")), -2.0);

    // Without abSlotA, slot A is filled from the restored live state, which is B's -2.
    applied->removeChildElement (applied->getChildByName ("abSlotA"), true);
    TarrowinProcessor processor;
    load (processor, wrap (*xml));

    processor.switchAbSlot (0);
    EXPECT_FLOAT_EQ (processor.getRawOffsetDb (0), -2.0f) << "slot A was taken from the restored live state";
}

TEST (StateChunk, WithoutInstanceDataOnlyMeasurementDefaultsAreRestored)
{
    TarrowinProcessor processor;
    // measMode, a learned flag and a name are set before saving. Once applied is removed, the
    // parameters alone decide what is restored.
    processor.measMode.store (2);
    processor.getSection (0).frozen.store (true);
    processor.setInstanceName ("Kept");

    auto xml = xmlOf (save (processor));
    xml->removeChildElement (appliedOf (*xml), true);
    // The root's remaining children are the parameter entries, each with an id and a value
    // attribute.
    for (auto* param : xml->getChildIterator())
        if (param->getStringAttribute ("id") == "offset_D")
            param->setAttribute ("value", "5.0");

    load (processor, wrap (*xml));

    EXPECT_FLOAT_EQ (processor.getRawOffsetDb (3), 5.0f);
    // Without applied, measMode and the custom weighting return to their defaults and the
    // generation becomes 1, while the learned flag and the name keep their current values.
    EXPECT_EQ (processor.measMode.load(), 0);
    EXPECT_EQ (processor.getCustomWeighting(), trw::weighting::standardKBands());
    EXPECT_EQ (processor.getCustomSettingsGeneration(), 1u);
    EXPECT_TRUE (processor.getSection (0).frozen.load()) << "learned values stay";
    EXPECT_EQ (processor.getInstanceName(), "Kept");
}

TEST (StateChunk, WhatIsNotAWrappedDocumentChangesNothing)
{
    TarrowinProcessor processor;
    makeRich (processor);
    const auto before = save (processor);

    // The chunks the reader must refuse: the 8-byte header alone, a magic with some bits flipped,
    // a length of 0, and a length with bit 31 set.
    std::vector<juce::MemoryBlock> chunks;
    chunks.emplace_back (before.getData(), 8);
    auto wrongMagic = before;
    static_cast<char*> (wrongMagic.getData())[0] ^= 0x5a;
    chunks.push_back (wrongMagic);
    for (const uint32_t length : { 0u, 0x80000010u })
    {
        auto chunk = before;
        writeLength (chunk, length);
        chunks.push_back (chunk);
    }

    for (const auto& chunk : chunks)
    {
        // The same processor takes every chunk in turn and must save the original bytes each time.
        load (processor, chunk);
        EXPECT_EQ (save (processor), before);
    }

    // A length beyond the data is cut at its end and still read.
    auto longer = before;
    writeLength (longer, (uint32_t) longer.getSize() * 4);
    // A new instance shows that the read really happened: it takes the name that makeRich saved.
    TarrowinProcessor fresh;
    load (fresh, longer);
    EXPECT_EQ (fresh.getInstanceName(), "Lead");
}
