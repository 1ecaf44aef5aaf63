#include "helpers/ProcessorRig.h"
#include "helpers/ProcessorTestAccess.h"

#include <gtest/gtest.h>

using namespace testrig;

namespace
{
void edit (TarrowinProcessor& processor, const juce::String& id, float value)
{
    setParameter (processor, id, value);
    processor.handleUpdateNowIfNeeded();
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
