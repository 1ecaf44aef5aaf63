// The measurement settings every linked instance shares: mode, RMS Time and the Custom Weighted
// RMS curve with its generation. Setters hand changes to the registry, which applies them to
// the other linked instances; learned sections are re-measured or lose what no longer fits.

#include "plugin/LinkRegistry.h"
#include "plugin/TarrowinProcessor.h"
#include "settings/AppSettings.h"

#include <cmath>

namespace
{
// RMS Time changes within a millisecond are no change.
constexpr float rmsTimeTolerance = 0.001f;

// Keeps RMS Time between 0.5 and 10 seconds, so 12.0 gives 10.0 and 0.2 gives 0.5; NaN or an
// infinity gives 3 seconds instead.
float clampRmsTime (float seconds)
{
    return std::isfinite (seconds) ? juce::jlimit (0.5f, 10.0f, seconds) : 3.0f;
}
} // namespace

// The curve is sanitised and the time clamped before being compared, so a request that sanitises
// to the curve already held, with a time within 1 ms, does nothing. If only the time differs, the
// change goes through setRmsTime, which has its own undo step and broadcast. A new curve takes one
// undo step, stops learning on every linked instance, bumps the generation, is applied here and is
// then sent to the others.
void TarrowinProcessor::setCustomWeighting (const trw::CustomWeightingBands& newBands, float rmsTime)
{
    auto bands = newBands;
    trw::weighting::sanitiseBands (bands);
    const auto seconds = clampRmsTime (rmsTime);

    const bool sameCurve = getCustomWeighting() == bands;
    if (sameCurve && std::abs (seconds - rmsTimeSec.load()) <= rmsTimeTolerance)
        return;

    if (sameCurve)
    {
        setRmsTime (seconds);
        return;
    }

    pushUndoSnapshot();
    auto& registry = LinkRegistry::instance();
    registry.abortLearningOnAll();

    // fetch_add returns the old count, so adding one gives the new one: from 4, the counter
    // becomes 5 and 5 is handed on.
    const auto generation = customSettingsGeneration.fetch_add (1) + 1;
    // The raw time is passed on; adoptMeasurementSettings clamps it again itself.
    adoptMeasurementSettings (bands, rmsTime, generation);
    // rmsTimeSec is read back after adopting, so the linked instances receive the clamped time,
    // not the requested one.
    registry.broadcastCustomWeighting (*this, bands, rmsTimeSec.load(), generation);
}

// Outside a gesture every accepted change takes an undo step. Inside one, beginRmsTimeGesture sets
// the flag to due, and the first exchange turns it off, so later changes in the same drag skip the
// snapshot.
void TarrowinProcessor::setRmsTime (float seconds)
{
    const auto value = clampRmsTime (seconds);
    if (std::abs (value - rmsTimeSec.load()) <= rmsTimeTolerance)
        return;

    // Inside a drag only the first change is an undo step.
    if (! rmsGestureActive.load() || rmsGestureUndoDue.exchange (false))
        pushUndoSnapshot();

    auto& registry = LinkRegistry::instance();
    registry.abortLearningOnAll();

    // The current mode is sent unchanged, so applyMeasurementSettings can only re-measure here
    // because of the time, and the broadcast carries both values together.
    const auto mode = juce::jlimit (0, 2, (int) measMode.load());
    applyMeasurementSettings (mode, value);
    registry.broadcastMeasurementMode (*this, mode, rmsTimeSec.load());
}

// Arms the gesture so that the first setRmsTime of the drag takes the undo step.
void TarrowinProcessor::beginRmsTimeGesture()
{
    rmsGestureActive.store (true);
    rmsGestureUndoDue.store (true);
}

void TarrowinProcessor::endRmsTimeGesture()
{
    // Clearing both flags means that a gesture ending without any change leaves no undo step
    // pending for the next edit.
    rmsGestureActive.store (false);
    rmsGestureUndoDue.store (false);
}

void TarrowinProcessor::setMeasurementMode (int mode)
{
    // Unlike the RMS Time setters, this takes no undo step and does not stop learning. If a pass
    // is running, applyMeasurementSettings keeps the old mode, and the broadcast reads measMode
    // afterwards, so partners receive the mode actually in force.
    applyMeasurementSettings (mode, rmsTimeSec.load());
    LinkRegistry::instance().broadcastMeasurementMode (*this, measMode.load(), rmsTimeSec.load());
}

// The time is swapped in first. Learned (frozen) sections are re-measured when it moved by more
// than 1 ms and the mode is not 0; they are re-measured again if the mode changes too. For
// example, 3.0 s to 3.0005 s is no change, while 3.0 s to 4.0 s re-measures them.
void TarrowinProcessor::applyMeasurementSettings (int mode, float rmsTime)
{
    const auto seconds = clampRmsTime (rmsTime);
    const auto previous = rmsTimeSec.exchange (seconds);
    const auto current = juce::jlimit (0, 2, (int) measMode.load());

    const auto remeasureLearned = [this]
    {
        // sectionMutex is held for the whole loop, so no section changes while its learned values
        // are rebuilt.
        const std::lock_guard<std::mutex> lock (sectionMutex);
        for (int i = 0; i < numSectionSlots; ++i)
            if (sections[(size_t) i].frozen.load())
                remeasureSection (i);
    };

    if (std::abs (previous - seconds) > rmsTimeTolerance && current != 0)
        remeasureLearned();

    // An out-of-range mode is clamped, so 5 becomes 2 and -1 becomes 0.
    const auto newMode = juce::jlimit (0, 2, mode);
    if (newMode == current)
        return;

    // A pass in flight was measured for the mode it started in.
    if (isLearning())
        return;

    // The new mode is stored before the re-measure runs, so the re-measure works in the mode just
    // chosen.
    measMode.store (newMode);
    remeasureLearned();
}

// Applies a curve and its generation. It returns early when the bands, the generation and the time
// all already match, so the same settings arriving twice cost nothing. The bands and the
// generation change together under customWeightingMutex.
void TarrowinProcessor::adoptMeasurementSettings (const trw::CustomWeightingBands& newBands, float rmsTime,
                                                  uint64_t generation)
{
    auto bands = newBands;
    trw::weighting::sanitiseBands (bands);
    const auto seconds = clampRmsTime (rmsTime);

    {
        const std::lock_guard<std::mutex> lock (customWeightingMutex);
        if (customBands == bands && customSettingsGeneration.load() == generation
            && std::abs (rmsTimeSec.load() - seconds) <= rmsTimeTolerance)
            return;

        customBands = bands;
        customSettingsGeneration.store (generation);
    }

    const bool customMode = juce::jlimit (0, 2, (int) measMode.load()) == 2;
    // The Custom Weighted RMS reading from the old curve is cleared to the -120 floor; rmsOutDb is
    // cleared only in custom mode, where it carries that reading.
    linkSlot->customRmsDb.store (-120.0f);
    if (customMode)
        linkSlot->rmsOutDb.store (-120.0f);

    // measMode is passed back unchanged, so only a time change can trigger a re-measure here.
    applyMeasurementSettings (measMode.load(), seconds);

    // The meters change over without stopping the audio, the per-partner meters too: their
    // band hand-over is written here, so the audio thread never designs filters.
    const auto bandGeneration = (int64_t) generation;
    for (auto& meter : sectionCustomMeters)
        meter.publishBands (bands, bandGeneration);
    mainCustomMeter.publishBands (bands, bandGeneration);
    for (auto& analyser : keepAnalysers)
        analyser.publishBands (bands, bandGeneration);
    {
        const std::lock_guard<std::mutex> lock (linkMutex);
        partnerMeasures.publishBands (bands, bandGeneration);
    }

    // Recorded custom frames belong to the old curve and are dropped from every section. In custom
    // mode, a section that had frames also loses its levels and gain, and a learned one is marked
    // as missing data for that mode.
    const std::lock_guard<std::mutex> lock (sectionMutex);
    for (auto& section : sections)
    {
        const bool hadFrames = section.customSelfFrames != nullptr || section.customPartnerFrames != nullptr;
        section.customSelfFrames.reset();
        section.customPartnerFrames.reset();

        if (hadFrames && juce::jlimit (0, 2, (int) measMode.load()) == 2)
        {
            section.selfLufs.store (-120.0f);
            section.partnerLufs.store (-120.0f);
            section.gainDb.store (0.0f);
            section.modeDataMissing.store (section.frozen.load());
        }
    }
}

void TarrowinProcessor::setLinkMeasurementToTransport (bool shouldLink)
{
    // The choice is saved to AppSettings before the state changes.
    AppSettings::getInstance().setLinkMeasurementToTransport (shouldLink);

    // The wait for play and the pending starts are cancelled only when the flag goes from on to
    // off; turning it on, or setting it off again, leaves them alone.
    if (linkMeasurementToTransport.exchange (shouldLink) && ! shouldLink)
    {
        waitingForPlay.store (false);
        waitingSection.store (-1);
        instArmed.store (false);
        vocalStartPending.store (false);
        instStartPending.store (false);
    }

    auto& registry = LinkRegistry::instance();
    // The registry mutex is held across the broadcast to the other linked instances.
    const std::lock_guard<std::mutex> lock (registry.getMutex());
    registry.broadcastLinkToTransportLocked (*this, shouldLink);
}
