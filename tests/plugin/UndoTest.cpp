#include "helpers/FakePlayHead.h"
#include "helpers/HostHandBack.h"
#include "helpers/LearnedSection.h"
#include "helpers/LearnLevels.h"
#include "helpers/ProcessorRig.h"
#include "helpers/ProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace testrig;

namespace
{
void edit (TarrowinProcessor& processor, const juce::String& id, float value)
{
    setParameter (processor, id, value);
    processor.handleUpdateNowIfNeeded();
}

float instOffset (TarrowinProcessor& processor)
{
    return processor.getValueTreeState().getRawParameterValue ("instOffset")->load();
}
} // namespace

TEST (Undo, KeepsFiftyStepsAndAnEditClearsRedo)
{
    TarrowinProcessor processor;
    for (int i = 0; i < 60; ++i)
        processor.setSectionBypass (i % 16, ! processor.getSection (i % 16).bypass.load());

    int undone = 0;
    while (processor.canUndo())
    {
        processor.undo();
        ++undone;
    }
    EXPECT_EQ (undone, 50);

    // The oldest ten edits are beyond reach: sections 0..9 keep their first flip.
    for (int s = 0; s < 10; ++s)
        EXPECT_TRUE (processor.getSection (s).bypass.load()) << s;
    EXPECT_FALSE (processor.getSection (12).bypass.load());

    EXPECT_TRUE (processor.canRedo());
    processor.setSectionLocked (3, true);
    EXPECT_FALSE (processor.canRedo());
}

// A gesture the user cancels takes back the step it pushed at its press: undo and redo are as
// before the press, the oldest step a full stack let go included; a step that is no longer the
// newest push stays.
TEST (Undo, AWithdrawnStepLeavesUndoAndRedoAsBeforeItsPush)
{
    struct Case
    {
        const char* name;
        int edits;
        bool undoOne;
        std::function<void (TarrowinProcessor&)> between;
        bool withdrawn;
    };

    const Case cases[] = {
        { "the newest push, with a step to redo", 4, true, {}, true },
        { "the newest push on a full stack", 50, false, {}, true },
        { "another push since", 4, true, [] (TarrowinProcessor& p) { p.pushUndoSnapshot(); }, false },
        { "an undo since", 4, false, [] (TarrowinProcessor& p) { p.undo(); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TarrowinProcessor processor;
        for (int i = 0; i < c.edits; ++i)
            processor.setSectionBypass (i % 16, ! processor.getSection (i % 16).bypass.load());
        if (c.undoOne)
            processor.undo();

        const auto depth = undoDepth (processor);
        const auto step = processor.pushUndoSnapshot();
        if (c.between)
            c.between (processor);
        const auto depthBefore = undoDepth (processor);
        processor.withdrawUndoSnapshot (step);

        if (! c.withdrawn)
        {
            EXPECT_EQ (undoDepth (processor), depthBefore);
            continue;
        }

        EXPECT_EQ (undoDepth (processor), depth);
        EXPECT_EQ (processor.canRedo(), c.undoOne) << "the redo step is back";

        // Every step is there: undoing them all gives back the very first state.
        while (processor.canUndo())
            processor.undo();
        for (int s = 0; s < 16; ++s)
            EXPECT_FALSE (processor.getSection (s).bypass.load()) << s;
    }
}

TEST (Undo, RestoresParametersButNotInstanceSettings)
{
    TarrowinProcessor processor;
    processor.beginOffsetGesture();
    setParameter (processor, "offset_B", 4.0f);
    setParameter (processor, "offset_B", 5.0f);
    processor.endOffsetGesture();
    processor.handleUpdateNowIfNeeded();

    processor.beginTargetGesture();
    setParameter (processor, "targetLufs", -23.0f);
    processor.endTargetGesture();

    processor.setInstanceName ("Lead");
    processor.setDynamicsTolerance (1.5f);

    processor.undo();
    EXPECT_FLOAT_EQ (processor.getTargetLufs(), -18.0f);
    EXPECT_FLOAT_EQ (processor.getRawOffsetDb (1), 5.0f);

    processor.undo();
    EXPECT_FLOAT_EQ (processor.getRawOffsetDb (1), 0.0f) << "the whole drag is one step";
    EXPECT_FALSE (processor.canUndo());

    EXPECT_EQ (processor.getInstanceName(), "Lead");
    EXPECT_FLOAT_EQ (processor.dynamicsTolerance.load(), 1.5f);

    processor.redo();
    processor.redo();
    EXPECT_FLOAT_EQ (processor.getRawOffsetDb (1), 5.0f);
    EXPECT_FLOAT_EQ (processor.getTargetLufs(), -23.0f);
}

TEST (Undo, AModeChangeUndoneCancelsLearningAndReachesThePartners)
{
    TarrowinProcessor inst, vocal;
    setRole (inst, roleInst);
    setRole (vocal, roleVocal);

    inst.pushUndoSnapshot();
    inst.setMeasurementMode (1);
    ASSERT_EQ (vocal.measMode.load(), 1);

    vocal.startLearningSection (2);
    inst.undo();

    EXPECT_EQ (inst.measMode.load(), 0);
    EXPECT_EQ (vocal.measMode.load(), 0);
    EXPECT_FALSE (vocal.isLearning());
}

TEST (AbSlots, SwitchingKeepsBothVariantsAndIgnoresTheActiveOrAnUnknownSlot)
{
    TarrowinProcessor processor;
    TarrowinProcessorTestAccess access (processor);
    edit (processor, "offset_A", 3.0f);
    const auto depth = access.undoDepth();

    processor.switchAbSlot (0);
    processor.switchAbSlot (2);
    processor.switchAbSlot (-1);
    EXPECT_EQ (access.undoDepth(), depth);
    EXPECT_EQ (processor.getCurrentAbSlot(), 0);

    processor.switchAbSlot (1);
    EXPECT_EQ (processor.getCurrentAbSlot(), 1);
    EXPECT_FLOAT_EQ (processor.getRawOffsetDb (0), 0.0f) << "slot B starts from the defaults";

    edit (processor, "offset_A", -5.0f);
    processor.switchAbSlot (0);
    EXPECT_FLOAT_EQ (processor.getRawOffsetDb (0), 3.0f);
    processor.switchAbSlot (1);
    EXPECT_FLOAT_EQ (processor.getRawOffsetDb (0), -5.0f);
}

TEST (AbSlots, UndoingASwitchRestoresTheActiveSlotAndWhatItOverwrote)
{
    TarrowinProcessor processor;
    edit (processor, "offset_A", 3.0f);
    processor.switchAbSlot (1);
    edit (processor, "offset_A", -5.0f);
    processor.switchAbSlot (0); // B now holds -5

    processor.switchAbSlot (1);
    processor.undo();

    EXPECT_EQ (processor.getCurrentAbSlot(), 0) << "the live state is A's again, and so is the index";
    EXPECT_FLOAT_EQ (processor.getRawOffsetDb (0), 3.0f);

    // B's variant survived: switching to it brings it back.
    processor.switchAbSlot (1);
    EXPECT_FLOAT_EQ (processor.getRawOffsetDb (0), -5.0f);

    processor.undo();
    processor.redo();
    EXPECT_EQ (processor.getCurrentAbSlot(), 1);
    EXPECT_FLOAT_EQ (processor.getRawOffsetDb (0), -5.0f);
}

TEST (AbSlots, UndoingACopyRestoresTheSlotItOverwrote)
{
    TarrowinProcessor processor;
    edit (processor, "offset_A", 3.0f);
    processor.switchAbSlot (1);
    edit (processor, "offset_A", -5.0f);
    processor.switchAbSlot (0);

    processor.copyToOtherAbSlot(); // B := A (+3)
    processor.undo();

    processor.switchAbSlot (1);
    EXPECT_FLOAT_EQ (processor.getRawOffsetDb (0), -5.0f) << "B's own variant is back";
}

//==============================================================================
namespace
{
// An INST 10 dB above a VOCAL, linked, the transport playing, and a host that hands every value
// either announces back in its next block. After each host block the message thread runs the
// processors' pending updates and the INST window's poll.
struct PlayingPair
{
    // With a backing VOCAL, a second VOCAL instance plays the same sine beside the first.
    explicit PlayingPair (int mode, bool withBacking = false)
    {
        if (withBacking)
        {
            backing = std::make_unique<Instance> (roleVocal, vocalAmplitude);
            backingHost = std::make_unique<HostHandBack> (*backing->processor);
            backing->processor->setPlayHead (&playHead);
        }

        for (auto* instance : { &inst, &vocal })
            instance->processor->setPlayHead (&playHead);

        inst.processor->setMeasurementMode (mode);
        run (2);
    }

    TarrowinProcessor& v() { return *vocal.processor; }
    TarrowinProcessor& i() { return *inst.processor; }

    void run (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            playHead.set (playing, false, position);
            vocalHost.handBack();
            vocal.process (blockSize);
            if (backing != nullptr)
            {
                backingHost->handBack();
                backing->process (blockSize);
            }
            instHost.handBack();
            inst.process (blockSize);
            if (playing)
                position += blockSize;

            v().handleUpdateNowIfNeeded();
            if (backing != nullptr)
                backing->processor->handleUpdateNowIfNeeded();
            i().handleUpdateNowIfNeeded();
            i().pollInstHistory();
        }
    }

    // MATCH TO INST, three seconds, MATCH TO INST again, until the pass is in.
    void learn()
    {
        v().toggleLearn();
        run (blocksFor (3.0));
        v().toggleLearn();
        run (8);
        ASSERT_TRUE (v().getSection (0).frozen.load());
    }

    void instLearn()
    {
        i().toggleInstLearn();
        run (blocksFor (3.0));
        i().toggleInstLearn();
        run (8);
        ASSERT_TRUE (i().instFrozen.load());
    }

    // The OFFSET GAIN typed in: one host gesture around the value, no drag of the processor's.
    // Typed edits come seconds apart, past the half second that joins automation into one step.
    void type (int section, float db)
    {
        TarrowinProcessorTestAccess (v()).offsetGestureTime() -= 1000;
        auto* parameter = v().getValueTreeState().getParameter (TarrowinProcessor::makeOffsetParamId (section));
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (db));
        parameter->endChangeGesture();
        run (2);
    }

    // The INST target typed in as the window does it: the TARGET LUFS inside a target gesture of
    // the processor's and none of the host's, the Inst Offset inside one host gesture. Seconds apart.
    void typeTarget (const juce::String& id, float value)
    {
        TarrowinProcessorTestAccess (i()).targetGestureTime() -= 1000;
        auto* parameter = i().getValueTreeState().getParameter (id);
        const bool lufs = id == "targetLufs";
        lufs ? i().beginTargetGesture() : parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        lufs ? i().endTargetGesture() : parameter->endChangeGesture();
        run (2);
    }

    // The offset slider dragged through these values, blocks playing between the moves.
    void drag (int section, std::initializer_list<float> values, bool rightButton = false)
    {
        v().linkAllOffsets.store (rightButton);
        v().beginOffsetGesture();
        for (const auto value : values)
        {
            setParameter (v(), TarrowinProcessor::makeOffsetParamId (section), value);
            run (2);
        }
        v().handleUpdateNowIfNeeded();
        v().linkAllOffsets.store (false);
        v().endOffsetGesture();
        run (2);
    }

    void pick (int section)
    {
        ASSERT_TRUE (v().postSectionRequest (section));
        setParameter (v(), "section", (float) section);
        run (blocksFor (0.2));
    }

    FakePlayHead playHead;
    Instance inst { roleInst, instAmplitude };
    Instance vocal { roleVocal, vocalAmplitude };
    HostHandBack instHost { *inst.processor }, vocalHost { *vocal.processor };
    std::unique_ptr<Instance> backing;
    std::unique_ptr<HostHandBack> backingHost;
    int64_t position = 0;
    bool playing = true;
};

// What section A holds, its INST LUFS above its VOCAL LUFS.
std::optional<float> learnedDifference (const TarrowinProcessor& processor)
{
    const auto& section = processor.getSection (0);
    if (! section.frozen.load())
        return std::nullopt;
    return section.partnerLufs.load() - section.selfLufs.load();
}
} // namespace

// Every way back, with a host that hands each announced value back as hosts do: the state
// restored is the one the user left, it stays so while blocks play, and the user can still pick
// a section on the playing transport afterwards.
TEST (Undo, GivesBackWhatTheUserDidWhileTheHostPlaysAndHandsValuesBack)
{
    constexpr float passDifference = 10.0f;
    const auto byHand = [] (PlayingPair& rig) { learnByHand (rig.v(), 0); };

    struct Case
    {
        const char* name;
        std::function<void (PlayingPair&)> act;
        // Section A's learned difference (a hand-learned section holds its own); none: not learned.
        enum class Learned { no, byPass, byHand } learned;
        std::vector<std::pair<int, float>> offsets; // the rest stay at 0 dB
        bool instLearned = false;
        float targetLufs = -18.0f;
        float instOffset = 0.0f;
    };

    const std::vector<Case> cases {
        { "undo after a learn", [] (PlayingPair& rig) { rig.learn(); rig.v().undo(); }, Case::Learned::no, {} },
        { "a second undo reaches the earlier learn",
          [&] (PlayingPair& rig)
          {
              byHand (rig);
              rig.learn();
              rig.v().undo();
              rig.run (20);
              rig.v().undo();
          },
          Case::Learned::byHand, {} },
        { "redo walks forward to the pass",
          [&] (PlayingPair& rig)
          {
              byHand (rig);
              rig.learn();
              rig.v().undo();
              rig.v().undo();
              rig.run (20);
              rig.v().redo();
              rig.run (20);
              rig.v().redo();
          },
          Case::Learned::byPass, {} },
        { "a redo stops short of the pass", [] (PlayingPair& rig) { rig.learn(); rig.v().undo(); rig.v().undo(); rig.v().redo(); }, Case::Learned::no, {} },
        { "A/B to a slot never learned", [] (PlayingPair& rig) { rig.learn(); rig.v().switchAbSlot (1); }, Case::Learned::no, {} },
        { "A/B there and back",
          [] (PlayingPair& rig)
          {
              rig.learn();
              rig.v().switchAbSlot (1);
              rig.run (20);
              rig.v().switchAbSlot (0);
          },
          Case::Learned::byPass, {} },
        { "A > B, then B", [] (PlayingPair& rig) { rig.learn(); rig.v().copyToOtherAbSlot(); rig.v().switchAbSlot (1); }, Case::Learned::byPass, {} },
        { "INST target pass undone", [] (PlayingPair& rig) { rig.instLearn(); rig.i().undo(); }, Case::Learned::no, {}, false },
        { "INST target pass redone", [] (PlayingPair& rig) { rig.instLearn(); rig.i().undo(); rig.run (20); rig.i().redo(); }, Case::Learned::no, {}, true },
        { "typed offset in a link group undone",
          [] (PlayingPair& rig)
          {
              rig.v().setSectionLinkGroup (0, 1);
              rig.v().setSectionLinkGroup (3, 1);
              rig.type (0, -2.5f);
              ASSERT_FLOAT_EQ (rig.v().getRawOffsetDb (3), -2.5f);
              rig.v().undo();
          },
          Case::Learned::no, {} },
        { "typed offsets undone one by one",
          [] (PlayingPair& rig)
          {
              rig.type (0, 20.0f);
              rig.type (0, -50.0f);
              rig.type (0, 2.35f);
              rig.v().undo();
              ASSERT_FLOAT_EQ (rig.v().getRawOffsetDb (0), -12.0f);
              rig.v().undo();
          },
          Case::Learned::no, { { 0, 12.0f } } },
        { "typed offset redone",
          [] (PlayingPair& rig)
          {
              rig.v().setSectionLinkGroup (0, 1);
              rig.v().setSectionLinkGroup (3, 1);
              rig.type (0, -2.5f);
              rig.v().undo();
              rig.v().redo();
          },
          Case::Learned::no, { { 0, -2.5f }, { 3, -2.5f } } },
        { "dragged offset in a link group undone",
          [] (PlayingPair& rig)
          {
              rig.v().setSectionLinkGroup (0, 2);
              rig.v().setSectionLinkGroup (3, 2);
              rig.drag (0, { -1.0f, -2.0f, -3.0f });
              ASSERT_FLOAT_EQ (rig.v().getRawOffsetDb (3), -3.0f);
              rig.v().undo();
          },
          Case::Learned::no, {} },
        { "host automation of an offset undone",
          [] (PlayingPair& rig)
          {
              rig.v().setLinkOffsets (true);
              TarrowinProcessorTestAccess (rig.v()).offsetGestureTime() -= 1000;
              setParameter (rig.v(), "offset_B", 4.0f);
              rig.run (2);
              ASSERT_FLOAT_EQ (rig.v().getRawOffsetDb (9), 4.0f);
              rig.v().undo();
          },
          Case::Learned::no, {} },
        { "typed TARGET LUFS undone one by one",
          [] (PlayingPair& rig)
          {
              rig.typeTarget ("targetLufs", -20.0f);
              rig.typeTarget ("targetLufs", -50.0f);
              rig.i().undo();
              ASSERT_FLOAT_EQ (rig.i().getTargetLufs(), -20.0f);
              rig.i().undo();
          },
          Case::Learned::no, {} },
        { "typed Inst Offsets undone one by one",
          [] (PlayingPair& rig)
          {
              rig.typeTarget ("instOffset", 2.0f);
              rig.typeTarget ("instOffset", 9.0f);
              rig.typeTarget ("instOffset", -1.5f);
              rig.i().undo();
              ASSERT_FLOAT_EQ (instOffset (rig.i()), 6.0f);
              rig.i().undo();
          },
          Case::Learned::no, {}, false, -18.0f, 2.0f },
        { "host automation of the Inst Offset undone",
          [] (PlayingPair& rig)
          {
              rig.typeTarget ("targetLufs", -24.0f);
              TarrowinProcessorTestAccess (rig.i()).targetGestureTime() -= 1000;
              setParameter (rig.i(), "instOffset", -3.0f);
              rig.run (2);
              rig.i().undo();
          },
          Case::Learned::no, {}, false, -24.0f, 0.0f },
        { "typed INST target redone",
          [] (PlayingPair& rig)
          {
              rig.typeTarget ("targetLufs", -24.0f);
              rig.typeTarget ("instOffset", 1.5f);
              rig.i().undo();
              ASSERT_FLOAT_EQ (instOffset (rig.i()), 0.0f);
              ASSERT_FLOAT_EQ (rig.i().getTargetLufs(), -24.0f);
              rig.i().undo();
              rig.run (20);
              rig.i().redo();
              ASSERT_FLOAT_EQ (instOffset (rig.i()), 0.0f);
              rig.i().redo();
          },
          Case::Learned::no, {}, false, -24.0f, 1.5f },
        { "right-drag moves every unlocked section",
          [] (PlayingPair& rig)
          {
              rig.v().setSectionLinkGroup (1, 3);
              rig.type (2, 3.0f);
              rig.v().setSectionLocked (2, true);
              rig.drag (0, { 1.0f, 2.0f }, true);
          },
          Case::Learned::no,
          { { 0, 2.0f }, { 1, 2.0f }, { 2, 3.0f }, { 3, 2.0f }, { 4, 2.0f }, { 5, 2.0f }, { 6, 2.0f }, { 7, 2.0f },
            { 8, 2.0f }, { 9, 2.0f }, { 10, 2.0f }, { 11, 2.0f }, { 12, 2.0f }, { 13, 2.0f }, { 14, 2.0f }, { 15, 2.0f } } },
        { "right-drag is one undo step",
          [] (PlayingPair& rig)
          {
              rig.type (2, 3.0f);
              rig.v().setSectionLocked (2, true);
              rig.drag (0, { 1.0f, 2.0f }, true);
              rig.v().undo();
          },
          Case::Learned::no, { { 2, 3.0f } } },
        { "a pick after an undo",
          [] (PlayingPair& rig)
          {
              rig.pick (5);
              rig.drag (5, { 1.5f });
              rig.pick (3);
              rig.v().undo();
              ASSERT_EQ (rig.v().getCurrentSection(), 5) << "the window goes back to F";
          },
          Case::Learned::no, {} },
    };

    for (const auto mode : { 0, 2 })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + (mode == 0 ? ", LUFS" : ", Custom Weighted RMS"));
            PlayingPair rig (mode);
            c.act (rig);

            rig.run (blocksFor (0.6));

            const auto difference = learnedDifference (rig.v());
            switch (c.learned)
            {
                case Case::Learned::no: EXPECT_FALSE (difference.has_value()); break;
                case Case::Learned::byPass:
                    ASSERT_TRUE (difference.has_value());
                    EXPECT_NEAR (*difference, passDifference, 0.1f);
                    break;
                case Case::Learned::byHand:
                    ASSERT_TRUE (difference.has_value());
                    EXPECT_NEAR (*difference, mode == 2 ? 4.0f : 6.0f, 0.01f);
                    break;
            }

            EXPECT_EQ (rig.i().instFrozen.load(), c.instLearned);
            EXPECT_NEAR (rig.i().getTargetLufs(), c.targetLufs, 1.0e-4f);
            EXPECT_NEAR (instOffset (rig.i()), c.instOffset, 1.0e-4f);

            for (int s = 0; s < 16; ++s)
            {
                auto expected = 0.0f;
                for (const auto& [section, db] : c.offsets)
                    if (section == s)
                        expected = db;
                EXPECT_NEAR (rig.v().getRawOffsetDb (s), expected, 1.0e-4f) << "section " << s;
            }

            EXPECT_FALSE (rig.v().sectionAutomationActive.load()) << "the host only handed back what the processor said";
            const auto other = rig.v().getCurrentSection() == 7 ? 8 : 7;
            EXPECT_TRUE (rig.v().postSectionRequest (other)) << "a pick on the playing transport";
        }
    }
}

//==============================================================================
namespace
{
// Which instance runs the pass that meets the edit: a VOCAL's Learn pass, the INST's target
// pass, or the first of two VOCALs learning at once (the second is left alone).
enum class PassOn
{
    vocal,
    inst,
    twoVocals
};

// The second pass plays 6 dB louder than the first, so each result tells which pass it came
// from: a VOCAL section 10 dB under the INST after the first, 4 dB after the second; the INST
// history 6 dB up.
constexpr float firstDifference = 10.0f, secondDifference = 4.0f;

bool holdsSecondPass (const SectionState& record)
{
    return record.frozen.load() && std::abs (record.partnerLufs.load() - record.selfLufs.load() - secondDifference) < 1.0f;
}

// Where a VOCAL holds the second pass's result: sections of the live state (the active slot)
// and of the other slot's copy, as "A:0" or "B:0".
std::vector<std::string> secondPassPlaces (TarrowinProcessor& processor)
{
    const auto active = processor.getCurrentAbSlot();
    const auto& other = TarrowinProcessorTestAccess (processor).abSlot (1 - active);
    const auto name = [] (int slot, int section) { return std::string (slot == 0 ? "A:" : "B:") + std::to_string (section); };

    std::vector<std::string> places;
    for (int s = 0; s < 16; ++s)
    {
        if (holdsSecondPass (processor.getSection (s)))
            places.push_back (name (active, s));
        if (holdsSecondPass (other.sections[(size_t) s]))
            places.push_back (name (1 - active, s));
    }
    return places;
}

std::vector<std::string> instSecondPassPlaces (TarrowinProcessor& inst, float secondLufs)
{
    const auto active = inst.getCurrentAbSlot();
    const auto& other = TarrowinProcessorTestAccess (inst).abSlot (1 - active);
    const auto holds = [secondLufs] (bool frozen, float lufs) { return frozen && std::abs (lufs - secondLufs) < 1.0f; };

    std::vector<std::string> places;
    if (holds (inst.instFrozen.load(), inst.instMeasuredLufs.load()))
        places.push_back (active == 0 ? "A" : "B");
    if (holds (other.instFrozen, other.instMeasuredLufs))
        places.push_back (active == 0 ? "B" : "A");
    return places;
}
} // namespace

// A pass meets an edit that puts other records in place of the one it began on. Its result
// lands only on that record, in the slot it began in, at its end; where it cannot, the pass
// ends at once (the window's button and row say so) and nothing of it commits later, not even
// after two more undos bring an unlearned record back. An edit that keeps the record keeps the
// pass. So does a pass armed on a stopped transport linked to it: where its record is put back
// it is disarmed and Play starts nothing.
TEST (Undo, APassCommitsOnlyOntoTheRecordItBeganOn)
{
    // The state the instance saved after its first pass, handed back during the second.
    juce::MemoryBlock saved;
    const auto load = [&saved] (TarrowinProcessor& p) { p.setStateInformation (saved.getData(), (int) saved.getSize()); };

    struct Case
    {
        const char* name;
        PassOn on;
        // The edit, made on the instance whose pass runs, one second into the pass.
        std::function<void (TarrowinProcessor&)> act;
        // The pass goes on and commits into slot A's section A (or the INST's history).
        bool commits;
        // MATCH is pressed on a stopped transport with measuring linked to it: the pass is armed
        // when the edit comes, and the transport starts after it.
        bool armed = false;
    };

    const auto undo = [] (TarrowinProcessor& p) { p.undo(); };
    const auto undoRedo = [] (TarrowinProcessor& p)
    {
        p.undo();
        p.redo();
    };
    const auto switchToB = [] (TarrowinProcessor& p) { p.switchAbSlot (1); };
    const auto copyToB = [] (TarrowinProcessor& p) { p.copyToOtherAbSlot(); };
    const auto copyAndSwitch = [] (TarrowinProcessor& p)
    {
        p.copyToOtherAbSlot();
        p.switchAbSlot (1);
    };

    const std::vector<Case> cases {
        { "undo", PassOn::vocal, undo, false },
        { "undo, then redo", PassOn::vocal, undoRedo, false },
        { "an edit made during the pass undone and redone", PassOn::vocal,
          [] (TarrowinProcessor& p)
          {
              p.setSectionBypass (5, true);
              p.undo();
              p.redo();
          },
          true },
        { "A/B switch", PassOn::vocal, switchToB, false },
        { "A > B copy", PassOn::vocal, copyToB, true },
        { "A > B copy, then B", PassOn::vocal, copyAndSwitch, false },
        { "state load", PassOn::vocal, load, false },
        { "lock", PassOn::vocal, [] (TarrowinProcessor& p) { p.setSectionLocked (0, true); }, false },
        { "INST target: undo", PassOn::inst, undo, false },
        { "INST target: undo, then redo", PassOn::inst, undoRedo, false },
        { "INST target: A/B switch", PassOn::inst, switchToB, false },
        { "INST target: A > B copy", PassOn::inst, copyToB, true },
        { "INST target: state load", PassOn::inst, load, false },
        { "two VOCALs: undo on one", PassOn::twoVocals, undo, false },
        // Slot B takes A's measurement settings with the copy: a never visited one would hold
        // another mode, which ends every linked pass.
        { "two VOCALs: A > B copy, then B on one", PassOn::twoVocals, copyAndSwitch, false },
        { "armed: undo", PassOn::vocal, undo, false, true },
        { "armed: A/B switch", PassOn::vocal, switchToB, false, true },
        { "armed: A > B copy", PassOn::vocal, copyToB, true, true },
        { "armed: state load", PassOn::vocal, load, false, true },
        { "armed: lock", PassOn::vocal, [] (TarrowinProcessor& p) { p.setSectionLocked (0, true); }, false, true },
        { "INST target armed: undo", PassOn::inst, undo, false, true },
        { "INST target armed: A/B switch", PassOn::inst, switchToB, false, true },
        { "INST target armed: state load", PassOn::inst, load, false, true },
    };

    for (const auto mode : { 0, 2 })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + (mode == 0 ? ", LUFS" : ", Custom Weighted RMS"));
            PlayingPair rig (mode, c.on == PassOn::twoVocals);
            const bool onInst = c.on == PassOn::inst;
            auto& target = onInst ? rig.i() : rig.v();
            auto* backing = rig.backing != nullptr ? rig.backing->processor.get() : nullptr;

            const auto learning = [&] (TarrowinProcessor& p) { return onInst ? p.instLearning.load() : p.isLearning(); };
            const auto press = [&]
            {
                if (onInst)
                {
                    rig.i().toggleInstLearn();
                    return;
                }
                rig.v().toggleLearn();
                if (backing != nullptr)
                    backing->toggleLearn();
            };

            // The first pass: MATCH, three seconds, MATCH.
            press();
            rig.run (blocksFor (3.0));
            press();
            rig.run (8);
            ASSERT_TRUE (onInst ? target.instFrozen.load() : target.getSection (0).frozen.load());
            const auto firstLufs = rig.i().instMeasuredLufs.load();
            if (! onInst)
            {
                ASSERT_NEAR (*learnedDifference (target), firstDifference, 0.1f);
            }
            target.getStateInformation (saved);

            // The second pass, 6 dB louder, meets the edit a second in.
            for (auto* instance : { &rig.inst, &rig.vocal, rig.backing.get() })
                if (instance != nullptr && (instance == &rig.inst) == onInst)
                    instance->amplitude *= 2.0f;
            const auto secondLufs = firstLufs + 20.0f * std::log10 (2.0f);
            const auto places = [&] (TarrowinProcessor& p) { return onInst ? instSecondPassPlaces (p, secondLufs) : secondPassPlaces (p); };
            const std::vector<std::string> committed { "A:0" }, instCommitted { "A" }, nowhere;
            const auto& own = onInst ? instCommitted : committed;

            if (c.armed)
            {
                const auto armed = [&] { return onInst ? target.instArmed.load() : target.waitingForPlay.load(); };
                target.linkMeasurementToTransport.store (true);
                rig.playing = false;
                rig.run (2);
                press();
                rig.run (blocksFor (1.0));
                ASSERT_TRUE (armed());
                c.act (target);
                EXPECT_EQ (armed(), c.commits) << "the button waits for Play only while the pass can commit";

                rig.playing = true;
                rig.run (blocksFor (1.0));
                EXPECT_EQ (learning (target), c.commits) << "Play starts the pass only where it was armed";
            }
            else
            {
                press();
                rig.run (blocksFor (1.0));
                ASSERT_TRUE (learning (target));
                c.act (target);
                EXPECT_EQ (learning (target), c.commits) << "the button shows STOP only while the pass can commit";
            }

            // STOP, pressed only where the button still shows it.
            rig.run (blocksFor (1.0));
            if (learning (target))
                press();
            else if (backing != nullptr)
                backing->toggleLearn();
            rig.run (blocksFor (0.3));

            EXPECT_FALSE (learning (target)) << "after STOP";
            EXPECT_EQ (places (target), c.commits ? own : nowhere) << "after STOP";
            if (backing != nullptr)
            {
                EXPECT_EQ (places (*backing), committed) << "the other VOCAL's pass";
            }

            // Two more undos, then blocks on: nothing of the pass comes back by itself.
            target.undo();
            rig.run (blocksFor (0.3));
            target.undo();
            rig.run (blocksFor (0.6));

            EXPECT_FALSE (learning (target)) << "after two undos";
            const auto after = places (target);
            EXPECT_TRUE (after == nowhere || (c.commits && after == own)) << "after two undos: " << ::testing::PrintToString (after);
        }
    }
}

// STOP ends a pass whose halves the two instances hand in with their next blocks, and only then
// can it commit. A lock clicked before that drops it for good: unlocking at once, before any
// block came, must not let the halves commit when they come.
TEST (Undo, APassStoppedThenLockedCommitsNowhereOnceUnlocked)
{
    struct Case
    {
        const char* name;
        bool lockAndUnlock;
        std::vector<std::string> places;
    };

    const std::vector<Case> cases {
        { "STOP, then blocks", false, { "A:0" } },
        { "STOP, lock and unlock, then blocks", true, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PlayingPair rig (0);
        rig.learn();

        // The second pass, 6 dB louder, tells its result from the first's.
        rig.vocal.amplitude *= 2.0f;
        rig.v().toggleLearn();
        rig.run (blocksFor (1.0));
        rig.v().toggleLearn();

        if (c.lockAndUnlock)
        {
            rig.v().setSectionLocked (0, true);
            rig.v().setSectionLocked (0, false);
        }

        rig.run (blocksFor (0.6));
        EXPECT_FALSE (rig.v().isLearning());
        EXPECT_EQ (secondPassPlaces (rig.v()), c.places);
    }
}
