/*
 * Checks the processor's fixed host-facing shape and its non-audio accessors without running
 * audio. It covers the name, MIDI flags, single program, one stereo bus each way, accepted
 * layouts, the twenty parameters in order and offset ID building. It also covers section rounding,
 * section gain from learned levels, role and learning queries, field defaults, registry membership
 * and the editor's lifetime. Parameters are set through TarrowinProcessorTestAccess; other state
 * is written straight into the processor's atomic fields and read back through its getters.
 */
#include "helpers/ProcessorTestAccess.h"
#include "plugin/LinkRegistry.h"

#include <gtest/gtest.h>

namespace
{
using Set = juce::AudioChannelSet;
} // namespace

TEST (ProcessorShell, IdentityAndProgramsAreFixed)
{
    TarrowinProcessor processor;

    EXPECT_EQ (processor.getName(), "Ostrevan");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());

    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 0)->getCurrentLayout(), Set::stereo());
    EXPECT_EQ (processor.getBus (false, 0)->getCurrentLayout(), Set::stereo());
}

TEST (ProcessorShell, AcceptsMonoOrStereoWithEqualInputAndOutput)
{
    TarrowinProcessor processor;

    struct Case
    {
        Set input, output;
        bool accepted;
    };

    // Only mono to mono and stereo to stereo pass; mixed widths, the surround and LCR formats and
    // a disabled input are refused.
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::createLCR(), Set::createLCR(), false },
        { Set::disabled(), Set::stereo(), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.input.getDescription() + " -> " + c.output.getDescription()).toStdString());
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted);
    }
}

TEST (ProcessorShell, ParametersComeInTheirOrderWithRangesDefaultsAndLabels)
{
    TarrowinProcessor processor;
    const auto& parameters = processor.getParameters();
    // Twenty parameters in this order: role, section, sixteen offsets lettered A to P, targetLufs
    // and instOffset.
    ASSERT_EQ (parameters.size(), 20);

    struct Expected
    {
        juce::String id, name, label;
        float minimum, maximum, defaultValue;
    };

    std::vector<Expected> expected { { "role", "Role", "", 0.0f, 2.0f, 0.0f }, { "section", "Section", "", 0.0f, 15.0f, 0.0f } };
    // Offset i carries the letter 'A' + i, so index 0 is A and 15 is P, each ranging from -12 to
    // 12 dB with a default of 0.
    for (int i = 0; i < 16; ++i)
    {
        const auto letter = juce::String::charToString ((juce::juce_wchar) ('A' + i));
        expected.push_back ({ "offset_" + letter, "Offset " + letter, "dB", -12.0f, 12.0f, 0.0f });
    }
    expected.push_back ({ "targetLufs", "Target LUFS", "LUFS", -36.0f, -6.0f, -18.0f });
    expected.push_back ({ "instOffset", "Inst Offset", "dB", -6.0f, 6.0f, 0.0f });

    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& e = expected[i];
        SCOPED_TRACE (e.id.toStdString());
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[(int) i]);
        ASSERT_NE (parameter, nullptr);

        EXPECT_EQ (parameter->getParameterID(), e.id);
        EXPECT_EQ (parameter->getVersionHint(), 1);
        EXPECT_EQ (parameter->getName (64), e.name);
        EXPECT_EQ (parameter->getLabel(), e.label);

        const auto& range = parameter->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, e.minimum);
        EXPECT_FLOAT_EQ (range.end, e.maximum);
        EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (parameter->getDefaultValue()), e.defaultValue);

        // Every parameter after role and section moves in 0.1 steps on a linear range.
        if (i >= 2)
        {
            EXPECT_FLOAT_EQ (range.interval, 0.1f);
            EXPECT_FLOAT_EQ (range.skew, 1.0f);
        }
    }

    // Role's three choices line up with the values 0, 1 and 2 that other tests store, and
    // Section's sixteen choices end at P.
    auto* role = dynamic_cast<juce::AudioParameterChoice*> (parameters[0]);
    ASSERT_NE (role, nullptr);
    EXPECT_EQ (role->choices, (juce::StringArray { juce::String::fromUTF8 ("\xe2\x80\x94"), "Inst", "Vocal" }));

    auto* section = dynamic_cast<juce::AudioParameterChoice*> (parameters[1]);
    ASSERT_NE (section, nullptr);
    EXPECT_EQ (section->choices.size(), 16);
    EXPECT_EQ (section->choices[15], "P");

    EXPECT_EQ (processor.getValueTreeState().state.getType().toString(), "params");
}

TEST (ProcessorShell, OffsetParameterIdsClampTheirIndex)
{
    EXPECT_EQ (TarrowinProcessor::makeOffsetParamId (0), "offset_A");
    EXPECT_EQ (TarrowinProcessor::makeOffsetParamId (15), "offset_P");
    // Indices below 0 give A and indices above 15 give P.
    EXPECT_EQ (TarrowinProcessor::makeOffsetParamId (-4), "offset_A");
    EXPECT_EQ (TarrowinProcessor::makeOffsetParamId (99), "offset_P");
}

TEST (ProcessorShell, CurrentSectionRoundsAndClampsTheParameter)
{
    TarrowinProcessor processor;
    auto* raw = processor.getValueTreeState().getRawParameterValue ("section");

    struct Case
    {
        float raw;
        int section;
    };

    // The raw value is rounded and clamped to 0 to 15. Halves go to the even neighbour, as 2.5
    // gives 2 and 3.5 gives 4, while -3 gives 0 and 40 gives 15.
    for (const auto& c : { Case { 15.0f, 15 }, Case { -3.0f, 0 }, Case { 2.5f, 2 }, Case { 3.5f, 4 }, Case { 7.4f, 7 },
                           Case { 40.0f, 15 } })
    {
        SCOPED_TRACE (c.raw);
        raw->store (c.raw);
        EXPECT_EQ (processor.getCurrentSection(), c.section);
    }

    raw->store (14.0f);
    // With four sections in use, 14 is capped to the last one, 3.
    processor.numSections.store (4);
    EXPECT_EQ (processor.getCurrentSection(), 3) << "capped by the sections in use";
}

TEST (ProcessorShell, SectionGainFollowsLearnedLevelsLockAndOffset)
{
    TarrowinProcessor processor;
    TarrowinProcessorTestAccess access (processor);
    access.setParameter ("offset_C", 2.0f);

    auto& section = processor.getSection (2);
    EXPECT_FLOAT_EQ (processor.getSectionGainDb (2), 2.0f) << "not learned: the offset alone";

    // Once frozen, the gain is partner minus self plus offset: -20 - (-30) + 2 = 12 dB.
    section.frozen.store (true);
    section.selfLufs.store (-30.0f);
    section.partnerLufs.store (-20.0f);
    EXPECT_FLOAT_EQ (processor.getSectionGainDb (2), 12.0f);

    section.toneNeedsRemeasure.store (true);
    EXPECT_FLOAT_EQ (processor.getSectionGainDb (2), 2.0f) << "a stale tone match applies the offset alone";
    section.toneNeedsRemeasure.store (false);

    section.selfLufs.store (-120.0f);
    EXPECT_FLOAT_EQ (processor.getSectionGainDb (2), 0.0f) << "a learned section without a level is unity, not the offset";

    section.selfLufs.store (-30.0f);
    // A locked section uses its frozen offset of -1 while the raw parameter still reads 2, so the
    // gain is 10 - 1 = 9 dB.
    section.locked.store (true);
    processor.frozenOffset[2].store (-1.0f);
    EXPECT_FLOAT_EQ (processor.getSectionOffsetDb (2), -1.0f);
    EXPECT_FLOAT_EQ (processor.getRawOffsetDb (2), 2.0f);
    EXPECT_FLOAT_EQ (processor.getSectionGainDb (2), 9.0f);

    // A negative index reads section 0's offset.
    EXPECT_FLOAT_EQ (processor.getSectionOffsetDb (-5), processor.getSectionOffsetDb (0));
}

TEST (ProcessorShell, RoleAndLearningGetters)
{
    TarrowinProcessor processor;
    TarrowinProcessorTestAccess access (processor);

    EXPECT_EQ (processor.getRoleValue(), roleNone);
    EXPECT_FALSE (processor.isLearning());
    EXPECT_EQ (processor.getLearningSection(), -1);

    access.setParameter ("role", 2.0f);
    processor.gainMatchMode.store (1);
    EXPECT_EQ (processor.getRoleValue(), roleVocal);
    EXPECT_TRUE (processor.isLoudnessKeepMode());

    access.setParameter ("role", 1.0f);
    EXPECT_FALSE (processor.isLoudnessKeepMode()) << "Loudness Keep is a VOCAL mode";

    // With entries 9 and 12 both learning, the first in index order, 9, is reported.
    processor.getLinkSlot()->selfEntries[9].learning.store (true);
    processor.getLinkSlot()->selfEntries[12].learning.store (true);
    EXPECT_TRUE (processor.isLearning());
    EXPECT_EQ (processor.getLearningSection(), 9);

    processor.getLinkSlot()->selfEntries[9].learning.store (false);
    processor.getLinkSlot()->selfEntries[12].learning.store (false);
    // A pending learn counts as learning even with no entry flagged.
    processor.learnPending.store (true);
    EXPECT_TRUE (processor.isLearning());
}

TEST (ProcessorShell, FieldsStartAtTheirDefaults)
{
    TarrowinProcessor processor;

    EXPECT_EQ (processor.numSections.load(), 16);
    EXPECT_EQ (processor.tooltipLang.load(), 1);
    EXPECT_EQ (processor.meterDispMode.load(), 1);
    EXPECT_FLOAT_EQ (processor.rmsTimeSec.load(), 3.0f);
    EXPECT_FLOAT_EQ (processor.dynamicsTolerance.load(), 3.0f);
    EXPECT_FLOAT_EQ (processor.keepTargetLufs.load(), -18.0f);
    EXPECT_EQ (processor.waitingSection.load(), -1);
    EXPECT_FALSE (processor.linkMeasurementToTransport.load()) << "no settings file: the default";

    for (const auto* level : { &processor.vocalShortTermLufs, &processor.instSectionHistLufs, &processor.sectionTargetLufs,
                               &processor.vocalPeakDb[0], &processor.instPeakDb[1], &processor.instMeasuredLufs })
        EXPECT_FLOAT_EQ (level->load(), -120.0f);

    // Before any prepareToPlay, the link rate reads 44100.
    EXPECT_DOUBLE_EQ (processor.getSampleRateForLink(), 44100.0);
}

TEST (ProcessorShell, EveryInstanceIsRegisteredAtOnceAndLeavesOnDestruction)
{
    auto& registry = LinkRegistry::instance();
    const auto before = registry.getNumInstances();

    // Construction alone registers each instance, so two new ones raise the count by two, and
    // adding one again leaves the count unchanged.
    auto first = std::make_unique<TarrowinProcessor>();
    auto second = std::make_unique<TarrowinProcessor>();
    EXPECT_EQ (registry.getNumInstances(), before + 2);
    EXPECT_TRUE (registry.contains (*second));

    registry.add (*second);
    EXPECT_EQ (registry.getNumInstances(), before + 2) << "registered once only";

    // Destroying the first instance unregisters it and, with no other holder, lets its slot
    // expire.
    const std::weak_ptr<LinkSlot> slot = first->getLinkSlot();
    first.reset();
    EXPECT_EQ (registry.getNumInstances(), before + 1);
    EXPECT_TRUE (slot.expired());
}

TEST (ProcessorShell, EditorOpensAndClosesOnTheProcessor)
{
    TarrowinProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());

    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getAudioProcessor(), &processor);
    EXPECT_GT (editor->getWidth(), 0);

    // Closing the editor leaves the processor with no active editor.
    editor.reset();
    EXPECT_EQ (processor.getActiveEditor(), nullptr);
}
