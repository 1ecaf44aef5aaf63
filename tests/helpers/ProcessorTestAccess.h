/*
 * Gives tests direct reach into TarrowinProcessor members that its public interface does not
 * expose, for setting up state or reading it back after processBlock. Most accessors return
 * references, so a test can write audio-thread state in place. A write to section data should hold
 * sectionMutex() the way the processor's own code would, as learnByHand does. An accessor object
 * is cheap to build and may be made per call, as undoDepth does.
 */
#pragma once

#include "plugin/TarrowinProcessor.h"

// Reaches the processor's audio-thread state that tests must set up or read back.
class TarrowinProcessorTestAccess
{
public:
    // Keeps only a reference, so the accessor must not outlive the processor it wraps.
    explicit TarrowinProcessorTestAccess (TarrowinProcessor& p) : processor (p) {}

    SectionQueue& sectionQueue() { return processor.sectionQueue; }
    std::array<OffsetQueue, 16>& offsetQueues() { return processor.offsetQueues; }
    int32_t sectionChangesInBlock() const { return processor.sectionChangesInBlock; }
    int32_t hostAutomationState() const { return processor.hostAutomationState.load(); }
    bool automationBlockOpen() const { return processor.automationBlockOpen; }
    GainStageState& gainStage() { return processor.gainStage; }
    int32_t& vocalLearnSection() { return processor.vocalLearnSection; }
    const trw::SectionPlan& plan() const { return processor.plan; }
    bool loopWrapped() const { return processor.loopWrapped; }
    bool requestHonoured() const { return processor.requestHonoured; }
    bool& instRecording() { return processor.instRecording; }
    size_t undoDepth() const { return processor.undoStack.size(); }
    // The copy an A/B slot keeps; the active slot's is stale, the live state stands for it.
    const ProcessorSnapshot& abSlot (int index) const { return processor.abSlots[(size_t) index]; }
    bool& offsetGestureActive() { return processor.offsetGestureActive; }
    uint32_t& offsetGestureTime() { return processor.offsetGestureTime; }
    uint32_t& targetGestureTime() { return processor.targetGestureTime; }
    // Reads the same member that vocalLearnSection() hands out for writing, but by value.
    int32_t learningSectionOfAudioThread() const { return processor.vocalLearnSection; }
    // Counts the records of the partner measures' current entry.
    size_t partnerMeasureCount() const { return processor.partnerMeasures.current().records.size(); }
    std::mutex& sectionMutex() { return processor.sectionMutex; }
    std::mutex& linkMutex() { return processor.linkMutex; }
    std::mutex& customWeightingMutex() { return processor.customWeightingMutex; }
    float instGainCurrent() const { return processor.instGainCurrent; }
    // Dereferences the engine pointer without a check, so it must already exist.
    trw::FxGainMatchEngine& fxGainMatch() { return *processor.fxGainMatch; }
    std::atomic<uint64_t>& gainReadoutSequence() { return processor.gainReadoutSequence; }

    // Same conversion as testrig::setParameter: the plain value is mapped to 0..1 by the
    // parameter's own range, then sent as if the host had changed it.
    void setParameter (const juce::String& id, float plainValue)
    {
        auto* parameter = processor.getValueTreeState().getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

private:
    TarrowinProcessor& processor;
};

// How many steps Undo can go back.
inline size_t undoDepth (TarrowinProcessor& processor)
{
    // A temporary accessor is enough, since it holds nothing but the reference.
    return TarrowinProcessorTestAccess (processor).undoDepth();
}
