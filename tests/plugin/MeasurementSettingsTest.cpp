/*
 * Checks how measurement settings spread across linked instances and reset stored data. A mode set
 * on the INST reaches linked vocals but not one that is learning, and a new custom weighting curve
 * clears custom-mode section data while LUFS values return. Unchanged settings add no undo step,
 * RMS time alone keeps the frames but cancels learning, a drag is one undo step, and the transport
 * link is saved to app settings and switched off everywhere along with the waiting states.
 */
#include "helpers/ProcessorRig.h"
#include "helpers/LearnedSection.h"
#include "helpers/ProcessorTestAccess.h"
#include "helpers/TestHome.h"
#include "settings/AppSettings.h"

#include <gtest/gtest.h>

using namespace testrig;

namespace
{
using FramesPointer = std::shared_ptr<const std::vector<trw::CustomRmsFrame>>;

float gainOf (TarrowinProcessor& processor, int section)
{
    return processor.getSection (section).gainDb.load();
}
} // namespace

TEST (MeasurementSettings, TheLeadersModeReachesEveryLinkedInstanceExceptOneThatLearns)
{
    TarrowinProcessor inst, idle, learning;
    setRole (inst, roleInst);
    setRole (idle, roleVocal);
    setRole (learning, roleVocal);

    // The learning vocal starts its pass before the INST changes the mode.
    learning.startLearningSection (0);
    inst.setMeasurementMode (1);

    EXPECT_EQ (inst.measMode.load(), 1);
    EXPECT_EQ (idle.measMode.load(), 1);
    EXPECT_EQ (learning.measMode.load(), 0) << "a pass in flight keeps its mode";
    EXPECT_TRUE (LinkRegistry::instance().isAnyInstanceLearning());
}

TEST (MeasurementSettings, ANewCurveEmptiesCustomValuesAndLufsComesBack)
{
    TarrowinProcessor vocal;
    TarrowinProcessorTestAccess access (vocal);
    setRole (vocal, roleVocal);

    learnByHand (vocal, 2);
    EXPECT_NEAR (gainOf (vocal, 2), 6.0f, 1.0e-3f);

    // In mode 2 the learned section's gain reads +4 dB instead of the LUFS +6 dB.
    vocal.setMeasurementMode (2);
    EXPECT_NEAR (gainOf (vocal, 2), 4.0f, 1.0e-3f);

    auto curve = vocal.getCustomWeighting();
    curve.bands[3].enabled = true;
    curve.bands[3].gainDb = 6.0;
    const auto generation = vocal.getCustomSettingsGeneration();
    // A changed curve raises the generation and empties the section's custom data: self loudness
    // goes to -120, the gain to 0 dB, the mode data is flagged missing and the frames are
    // released.
    vocal.setCustomWeighting (curve, vocal.rmsTimeSec.load());

    const auto& section = vocal.getSection (2);
    EXPECT_EQ (vocal.getCustomSettingsGeneration(), generation + 1);
    EXPECT_FLOAT_EQ (section.selfLufs.load(), -120.0f);
    EXPECT_FLOAT_EQ (gainOf (vocal, 2), 0.0f);
    EXPECT_TRUE (section.modeDataMissing.load());
    EXPECT_EQ (section.customSelfFrames, nullptr);

    vocal.setMeasurementMode (0);
    EXPECT_NEAR (gainOf (vocal, 2), 6.0f, 1.0e-3f);
    EXPECT_FALSE (section.modeDataMissing.load());
}

TEST (MeasurementSettings, ApplyingTheSameSettingsChangesNothing)
{
    TarrowinProcessor vocal;
    TarrowinProcessorTestAccess access (vocal);
    setRole (vocal, roleVocal);
    vocal.startLearningSection (1);
    const auto depth = access.undoDepth();
    const auto generation = vocal.getCustomSettingsGeneration();

    // The same curve with 3.0005 s, then exactly 3 s, count as no change: no undo step, no new
    // generation, and section 1 keeps learning.
    vocal.setCustomWeighting (vocal.getCustomWeighting(), 3.0005f);
    vocal.setRmsTime (3.0f);

    EXPECT_EQ (access.undoDepth(), depth);
    EXPECT_EQ (vocal.getCustomSettingsGeneration(), generation);
    EXPECT_TRUE (vocal.isLearning());
}

TEST (MeasurementSettings, RmsTimeAloneKeepsTheCurveAndItsFrames)
{
    TarrowinProcessor vocal;
    TarrowinProcessorTestAccess access (vocal);
    setRole (vocal, roleVocal);
    learnByHand (vocal, 0);
    const auto generation = vocal.getCustomSettingsGeneration();
    vocal.startLearningSection (4);

    // An unchanged curve with 0.2 s changes only the RMS time, and 0.2 s is below the minimum.
    vocal.setCustomWeighting (vocal.getCustomWeighting(), 0.2f);

    EXPECT_FLOAT_EQ (vocal.rmsTimeSec.load(), 0.5f) << "clamped to 0.5 s";
    EXPECT_EQ (vocal.getCustomSettingsGeneration(), generation);
    EXPECT_NE (vocal.getSection (0).customSelfFrames, nullptr);
    EXPECT_FALSE (vocal.isLearning()) << "an RMS Time change cancels learning";
}

TEST (MeasurementSettings, AnRmsTimeDragIsOneUndoStep)
{
    TarrowinProcessor vocal;
    TarrowinProcessorTestAccess access (vocal);
    const auto depth = access.undoDepth();

    // Inside a gesture, several RMS time changes collapse into one undo step.
    vocal.beginRmsTimeGesture();
    for (const auto seconds : { 3.5f, 4.0f, 4.5f })
        vocal.setRmsTime (seconds);
    vocal.endRmsTimeGesture();
    EXPECT_EQ (access.undoDepth(), depth + 1);

    // Outside a gesture, each change is its own step.
    vocal.setRmsTime (5.0f);
    EXPECT_EQ (access.undoDepth(), depth + 2);
}

TEST (MeasurementSettings, TransportLinkIsStoredAndSwitchedOffEverywhere)
{
    // Gives this test its own settings home, so the stored link value starts fresh.
    useTestHome ("transport-link");
    TarrowinProcessor source, vocal;
    setRole (vocal, roleVocal);

    source.setLinkMeasurementToTransport (true);
    EXPECT_TRUE (source.linkMeasurementToTransport.load());
    EXPECT_TRUE (vocal.linkMeasurementToTransport.load());
    EXPECT_TRUE (AppSettings::getInstance().getLinkMeasurementToTransport());

    // Waiting and armed flags on both instances must be cleared when the link is switched off.
    vocal.waitingForPlay.store (true);
    source.instArmed.store (true);
    source.setLinkMeasurementToTransport (false);

    EXPECT_FALSE (vocal.linkMeasurementToTransport.load());
    EXPECT_FALSE (vocal.waitingForPlay.load());
    EXPECT_FALSE (source.instArmed.load());
    EXPECT_FALSE (AppSettings::getInstance().getLinkMeasurementToTransport());
}
