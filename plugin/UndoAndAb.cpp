// Undo, redo and the A/B slots: every edit keeps a snapshot of what it changes, and the two
// slots hold two whole variants of the instance.

#include "plugin/LinkRegistry.h"
#include "plugin/ToneMatchState.h"
#include "plugin/TarrowinProcessor.h"

#include <array>
#include <cmath>

namespace
{
constexpr size_t maxUndoSteps = 50;

uint32_t nowMs()
{
    return juce::Time::getMillisecondCounter();
}

void setPlainValue (juce::RangedAudioParameter* parameter, float value)
{
    if (parameter != nullptr)
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

} // namespace

ProcessorSnapshot TarrowinProcessor::captureSnapshot()
{
    ProcessorSnapshot snapshot;
    snapshot.fxGainMatch = fxGainMatch->getSettings();

    {
        const std::lock_guard<std::mutex> lock (sectionMutex);
        snapshot.sections = sections;
        snapshot.instHistory = instHistory;
        snapshot.instExcludedRanges = instExcludedRanges;
        snapshot.instTrimStart = instTrimStart.load();
        snapshot.instTrimEnd = instTrimEnd.load();
        snapshot.instAnalysisSeconds = instAnalysisSeconds.load();
        snapshot.instLearnPass = instRecordPass.load();
    }

    for (int i = 0; i < numSectionSlots; ++i)
        snapshot.offsets[(size_t) i] = getRawOffsetDb (i);

    snapshot.linkOffsets = linkOffsets.load();
    snapshot.section = getCurrentSection();
    snapshot.measurementMode = juce::jlimit (0, 2, (int) measMode.load());
    snapshot.rmsTimeSec = juce::jlimit (0.5f, 10.0f, rmsTimeSec.load());
    snapshot.customBands = getCustomWeighting();
    snapshot.toneMatch = getToneMatchSettings();
    snapshot.settingsGeneration = customSettingsGeneration.load();
    snapshot.targetLufs = getTargetLufs();
    snapshot.instOffset = readRaw (rawInstOffset, 0.0f);
    snapshot.instMatchGain = instMatchGain.load();
    snapshot.instFrozen = instFrozen.load();
    snapshot.instMeasuredLufs = instMeasuredLufs.load();

    snapshot.keepMode = gainMatchMode.load();
    snapshot.keepSpeed = keepSpeed.load();
    snapshot.keepHold = keepHold.load();
    snapshot.keepGainDb = keepGainDb.load();
    snapshot.keepTargetLufs = keepTargetLufs.load();
    snapshot.keepTargetReady = keepTargetReady.load();
    snapshot.keepBypass = keepBypass.load();
    return snapshot;
}

void TarrowinProcessor::applySnapshot (const ProcessorSnapshot& snapshot)
{
    fxGainMatch->setSettings (snapshot.fxGainMatch);

    if (gainMatchMode.load() != snapshot.keepMode)
        resetLinkState();

    setLoudnessKeepSettings (snapshot.keepMode, snapshot.keepSpeed, snapshot.keepHold, snapshot.keepGainDb,
                             snapshot.keepTargetLufs, snapshot.keepTargetReady, snapshot.keepBypass);

    const auto mode = juce::jlimit (0, 2, (int) snapshot.measurementMode);
    const auto rmsTime = std::isfinite (snapshot.rmsTimeSec) ? juce::jlimit (0.5f, 10.0f, snapshot.rmsTimeSec) : 3.0f;
    auto bands = snapshot.customBands;
    trw::weighting::sanitiseBands (bands);
    const auto generation = std::max<uint64_t> (snapshot.settingsGeneration, 1);

    const bool modeChanged = mode != juce::jlimit (0, 2, (int) measMode.load());
    const bool rmsChanged = std::abs (rmsTime - rmsTimeSec.load()) > 0.001f;
    const bool bandsChanged = bands != getCustomWeighting() || generation != customSettingsGeneration.load();
    const bool toneChanged = ! sameToneMatchState (snapshot.toneMatch, getToneMatchSettings());

    if (modeChanged || rmsChanged || bandsChanged || toneChanged)
    {
        auto& registry = LinkRegistry::instance();
        registry.abortLearningOnAll();

        if (modeChanged)
            measMode.store (mode);
        if (rmsChanged)
            rmsTimeSec.store (rmsTime);
        if (bandsChanged)
            adoptMeasurementSettings (bands, rmsTime, generation);
        if (modeChanged || rmsChanged)
            registry.broadcastMeasurementMode (*this, mode, rmsTime);
        if (bandsChanged)
            registry.broadcastCustomWeighting (*this, bands, rmsTime, generation);
    }

    // A section whose record is put back by one its pass did not begin on can no longer take
    // that pass's result. The pass ends here, as a mode change ends it, and is retired under the
    // lock that the commit takes, so a result finished meanwhile is dropped rather than kept for
    // a later block. A pass whose record stays (an edit made during the pass undone) runs on.
    // The audio thread starts a pass without this lock: the records are compared once in
    // place, so a pass it began meanwhile on the new record keeps it.
    std::array<bool, numSectionSlots> replaced {};
    bool instReplaced = false;

    {
        const std::lock_guard<std::mutex> lock (sectionMutex);
        const auto retired = learnPassCounter.fetch_add (1) + 1;

        sections = snapshot.sections;
        instHistory = snapshot.instHistory;
        instExcludedRanges = snapshot.instExcludedRanges;
        instTrimStart.store (snapshot.instTrimStart);
        instTrimEnd.store (snapshot.instTrimEnd);
        instAnalysisSeconds.store (snapshot.instAnalysisSeconds);
        instRecordPass.store (snapshot.instLearnPass);

        for (size_t s = 0; s < replaced.size(); ++s)
        {
            replaced[s] = sections[s].learnPass.load() != openLearnPass[s].load();
            if (replaced[s])
                openLearnPass[s].store (retired);
        }

        instReplaced = instRecordPass.load() != instOpenPass.load();
        if (instReplaced)
            instOpenPass.store (retired);
    }

    for (int s = 0; s < numSectionSlots; ++s)
        if (replaced[(size_t) s])
            endPassOf (s);

    if (instReplaced)
        endInstPass();

    linkOffsets.store (snapshot.linkOffsets);
    setToneMatchSettings (snapshot.toneMatch);
    instFrozen.store (snapshot.instFrozen);
    instMeasuredLufs.store (snapshot.instMeasuredLufs);
    instMatchGain.store (snapshot.instMatchGain);

    setPlainValue (parameters.getParameter ("targetLufs"), juce::jlimit (-36.0f, -6.0f, snapshot.targetLufs));

    // The host hands the announced section back as an automation point, even an unchanged one.
    // Expected like a pick in the editor, it is not taken for section automation, which would
    // refuse the user's picks for as long as the transport plays.
    const auto section = juce::jlimit (0, 15, (int) snapshot.section);
    expectedSection.store (section);
    setPlainValue (parameters.getParameter ("section"), (float) section);

    offsetWriteGuard.store (true);
    for (int i = 0; i < numSectionSlots; ++i)
    {
        const auto offset = juce::jlimit (-12.0f, 12.0f, snapshot.offsets[(size_t) i]);
        setPlainValue (parameters.getParameter (makeOffsetParamId (i)), offset);
        frozenOffset[(size_t) i].store (offset);
    }
    setPlainValue (parameters.getParameter ("instOffset"), juce::jlimit (-6.0f, 6.0f, snapshot.instOffset));
    lastInstOffset.store (readRaw (rawInstOffset, 0.0f));
    offsetWriteGuard.store (false);

    for (int i = 0; i < numSectionSlots; ++i)
        renewSectionRevision (i);
    instDataRevision.store (dataRevisionCounter.fetch_add (1) + 1);
    offsetChangeCounter.fetch_add (1);
}

//==============================================================================
TarrowinProcessor::UndoStep TarrowinProcessor::captureStep (bool withAbState)
{
    UndoStep step;
    step.state = captureSnapshot();
    step.hasAbState = withAbState;

    if (withAbState)
    {
        step.currentAB = currentAB;
        step.abSlots = abSlots;
    }

    return step;
}

void TarrowinProcessor::restoreStep (const UndoStep& step)
{
    // The state of the other slot: no pass began on its records.
    if (step.hasAbState && step.currentAB != currentAB)
        retireLearnPasses();

    applySnapshot (step.state);

    if (step.hasAbState)
    {
        currentAB = step.currentAB;
        abSlots = step.abSlots;
    }
}

void TarrowinProcessor::pushUndoStep (bool withAbState)
{
    lastPush = {};
    lastPush.number = ++undoStepsPushed;

    undoStack.push_back (captureStep (withAbState));
    undoStack.back().number = lastPush.number;
    if (undoStack.size() > maxUndoSteps)
    {
        lastPush.evicted.push_back (std::move (undoStack.front()));
        undoStack.erase (undoStack.begin());
    }
    lastPush.droppedRedo = std::move (redoStack);
    redoStack.clear();
}

uint64_t TarrowinProcessor::pushUndoSnapshot()
{
    pushUndoStep (false);
    return lastPush.number;
}

void TarrowinProcessor::withdrawUndoSnapshot (uint64_t step)
{
    if (step == 0 || undoStack.empty() || undoStack.back().number != step || lastPush.number != step)
        return;

    undoStack.pop_back();
    undoStack.insert (undoStack.begin(), std::make_move_iterator (lastPush.evicted.begin()),
                      std::make_move_iterator (lastPush.evicted.end()));
    redoStack = std::move (lastPush.droppedRedo);
    lastPush = {};
}

void TarrowinProcessor::undo()
{
    if (undoStack.empty())
        return;

    auto step = std::move (undoStack.back());
    undoStack.pop_back();
    lastPush = {};
    redoStack.push_back (captureStep (step.hasAbState));
    restoreStep (step);

    offsetGestureActive = false;
    offsetGestureTime = nowMs();
}

void TarrowinProcessor::redo()
{
    if (redoStack.empty())
        return;

    auto step = std::move (redoStack.back());
    redoStack.pop_back();
    lastPush = {};
    undoStack.push_back (captureStep (step.hasAbState));
    restoreStep (step);

    offsetGestureActive = false;
    offsetGestureTime = nowMs();
}

void TarrowinProcessor::beginOffsetGesture()
{
    offsetGestureTime = nowMs();
    if (! offsetGestureActive)
    {
        offsetGestureActive = true;
        pushUndoSnapshot();
    }
}

void TarrowinProcessor::endOffsetGesture()
{
    offsetGestureTime = nowMs();
    offsetGestureActive = false;
}

void TarrowinProcessor::beginTargetGesture()
{
    targetGestureTime = nowMs();
    if (! targetGestureActive)
    {
        targetGestureActive = true;
        pushUndoSnapshot();
    }
}

void TarrowinProcessor::endTargetGesture()
{
    targetGestureTime = nowMs();
    targetGestureActive = false;
}

void TarrowinProcessor::copyToOtherAbSlot()
{
    pushUndoStep (true);
    abSlots[(size_t) (1 - currentAB)] = captureSnapshot();
}

void TarrowinProcessor::switchAbSlot (int index)
{
    if ((index != 0 && index != 1) || index == currentAB)
        return;

    pushUndoStep (true);
    abSlots[(size_t) currentAB] = captureSnapshot();
    currentAB = index;

    // A pass commits only in the slot it began in, even onto a copy of its record ("A > B").
    retireLearnPasses();
    applySnapshot (abSlots[(size_t) index]);
}

