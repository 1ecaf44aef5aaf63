// Tone Match on the processor: its settings and their hand-over to the filter bank, the
// panel's commit, a section's status, the band statistics, and the capture road that records a
// section's spectrum during its Learn pass.

#include "plugin/ToneMatchState.h"
#include "plugin/TarrowinProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
bool validSection (int section)
{
    return section >= 0 && section < TarrowinProcessor::numSectionSlots;
}

// Whether a section sounds different under `next` than under `current`: what makes a Tone Match
// change mark the section for a new Learn pass.
bool soundsDifferent (const trw::ToneMatchSettings& current, const trw::ToneMatchSettings& next, int s)
{
    const auto oldTilt = current.effectiveTilt (s);
    const auto newTilt = next.effectiveTilt (s);
    const auto pivotShift = std::log2 ((double) next.pivotHz (s) / (double) current.pivotHz (s)) * (double) newTilt;
    return std::abs (newTilt - oldTilt) > 1.0e-5f || std::abs (pivotShift) > 1.0e-5;
}
} // namespace

trw::ToneMatchSettings TarrowinProcessor::getToneMatchSettings()
{
    const std::lock_guard<std::mutex> lock (toneMutex);
    return toneSettings;
}

void TarrowinProcessor::setToneMatchSettings (const trw::ToneMatchSettings& settings)
{
    sectionEngine->stopPreview();

    auto sanitised = settings;
    sanitised.sanitise();

    {
        const std::lock_guard<std::mutex> lock (toneMutex);
        toneSettings = sanitised;
        toneFilterBank.publish (sanitised);
    }

    // A Learn pass captures a new spectrum for every section without a valid match built on a
    // current capture, and keeps the spectrum a match stands on.
    int32_t mask = 0;
    {
        const std::lock_guard<std::mutex> lock (sectionMutex);
        for (int s = 0; s < numSectionSlots; ++s)
        {
            const auto& history = sections[(size_t) s].toneHistory;
            const bool keep = sanitised.referenceValid && sanitised.spectrumStatistic == 2 && sanitised.valid[(size_t) s]
                           && history != nullptr && history->currentCapture;
            if (! keep)
                mask |= 1 << s;
        }
    }

    toneCaptureMask.store (mask);
}

// A locked section's Tone Match never changes.
void TarrowinProcessor::keepLockedToneSections (trw::ToneMatchSettings& next, const trw::ToneMatchSettings& current) const
{
    for (size_t s = 0; s < (size_t) numSectionSlots; ++s)
    {
        if (! sections[s].locked.load())
            continue;

        next.individualFit[s] = current.individualFit[s];
        next.sectionStrength[s] = current.sectionStrength[s];
        next.sectionLowHz[s] = current.sectionLowHz[s];
        next.sectionHighHz[s] = current.sectionHighHz[s];
        next.slope[s] = current.slope[s];
        next.appliedSlope[s] = current.appliedSlope[s];
        next.manualOffset[s] = current.manualOffset[s];
        next.autoPivotHz[s] = current.autoPivotHz[s];
        next.manualPivotHz[s] = current.manualPivotHz[s];
        next.valid[s] = current.valid[s];
        next.bypassed[s] = current.bypassed[s];
    }
}

bool TarrowinProcessor::applyToneMatch (const trw::ToneMatchSettings& settings, bool storeBeforeInOtherSlot, bool pushUndo)
{
    if (getRoleValue() != roleVocal || isLearning() || learnPending.load())
        return false;

    auto next = settings;
    next.sanitise();
    const auto current = getToneMatchSettings();

    keepLockedToneSections (next, current);

    // No undo snapshot holds the A/B slots: a commit that changes nothing must leave the user's
    // other variant alone.
    if (sameToneMatchState (next, current))
        return true;

    if (storeBeforeInOtherSlot)
        copyToOtherAbSlot();
    else if (pushUndo)
        pushUndoSnapshot();

    for (int s = 0; s < numSectionSlots; ++s)
    {
        // The section sounds different now: its learned gain no longer holds until it is learned again.
        if (soundsDifferent (current, next, s))
        {
            auto& record = sections[(size_t) s];

            // The fits keep weighing the section at the match it has now: the Learn pass that
            // measures it through the new EQ changes its gain by what the EQ changed its loudness,
            // and a fit that followed would change the EQ again, and so on without end.
            if (std::isnan (record.toneFitMatchDb.load()))
                if (const auto match = record.learnedMatchDb())
                    record.toneFitMatchDb.store (*match);

            record.toneGainMatched.store (false);
            record.toneNeedsRemeasure.store (true);
            renewSectionRevision (s);
        }
    }

    if (storeBeforeInOtherSlot)
        for (auto& record : sections)
            if (! record.locked.load())
                record.toneGainMatched.store (false);

    setToneMatchSettings (next);
    offsetChangeCounter.fetch_add (1);
    return true;
}

bool TarrowinProcessor::revertToneMatchGesture (uint64_t step)
{
    const auto found = std::find_if (undoStack.begin(), undoStack.end(),
                                     [step] (const UndoStep& candidate) { return candidate.number == step; });

    if (step == 0 || found == undoStack.end() || isLearning() || learnPending.load())
        return false;

    const auto& before = found->state;
    auto restored = before.toneMatch;
    restored.sanitise();
    const auto current = getToneMatchSettings();
    keepLockedToneSections (restored, current);

    // The gesture marked the sections it made sound different for a new Learn pass and kept the
    // match their fits weigh them at; as it never happened, those are back as they were. Only a
    // Tone Match change marks a section, so one marked since the press that sounds as it did then
    // was changed and changed back. Every other section keeps what happened to it meanwhile, a
    // Learn result committed during the drag above all.
    for (int s = 0; s < numSectionSlots; ++s)
    {
        auto& record = sections[(size_t) s];
        if (record.locked.load())
            continue;

        const auto& was = before.sections[(size_t) s];
        const auto markedSincePress = record.toneNeedsRemeasure.load() && ! was.toneNeedsRemeasure.load();
        const auto changed = soundsDifferent (before.toneMatch, current, s);

        if (! changed && ! markedSincePress)
            continue;

        record.toneGainMatched.store (was.toneGainMatched.load());
        record.toneNeedsRemeasure.store (was.toneNeedsRemeasure.load());
        record.toneFitMatchDb.store (was.toneFitMatchDb.load());
        renewSectionRevision (s);
    }

    setToneMatchSettings (restored);
    offsetChangeCounter.fetch_add (1);
    withdrawUndoSnapshot (step);
    return true;
}

void TarrowinProcessor::clearToneSection (int section)
{
    if (! validSection (section))
        return;

    const auto s = (size_t) section;
    auto& record = sections[s];
    record.toneGainMatched.store (false);
    record.toneFitMatchDb.store (std::numeric_limits<float>::quiet_NaN());

    auto copy = getToneMatchSettings();
    copy.slope[s] = 0.0f;
    copy.appliedSlope[s] = 0.0f;
    copy.manualOffset[s] = 0.0f;
    copy.autoPivotHz[s] = 1000.0f;
    copy.manualPivotHz[s] = 0.0f;
    copy.valid[s] = false;
    copy.bypassed[s] = false;

    {
        const std::lock_guard<std::mutex> lock (sectionMutex);
        record.toneHistory.reset();
        record.toneNeedsRemeasure.store (false);

        const bool anyHistory = std::any_of (sections.begin(), sections.end(),
                                             [] (const SectionState& other) { return other.toneHistory != nullptr; });
        const bool anyValid = std::any_of (copy.valid.begin(), copy.valid.end(), [] (bool isValid) { return isValid; });

        // With nothing left to match against, Tone Match switches off.
        if (! anyHistory && ! anyValid)
        {
            copy.referenceValid = false;
            copy.reference.fill (trw::tone::noLevelDb);
            copy.enabled = false;
        }
    }

    LinkSlot::storeSharedSnapshot (capturedToneHistory[s], std::shared_ptr<trw::tone::History> {});
    setToneMatchSettings (copy);
}

trw::tone::SectionStatus TarrowinProcessor::getToneSectionStatus (int section)
{
    const auto settings = getToneMatchSettings();
    const auto learning = getLearningSection();
    const bool sectionBypassed = validSection (section) && sections[(size_t) section].bypass.load() && section != learning;
    return settings.sectionStatus (section, sectionBypassed);
}

float TarrowinProcessor::getToneFitGainDb (int section) const
{
    const auto index = juce::jlimit (0, numSectionSlots - 1, section);
    const auto& record = sections[(size_t) index];

    const auto kept = record.toneFitMatchDb.load();
    if (std::isfinite (kept))
        return getSectionOffsetDb (index) + kept;

    // A pending re-measure plays the offset alone, but the spectrum was matched at this gain.
    if (const auto match = record.learnedMatchDb())
        return getSectionOffsetDb (index) + *match;

    return record.frozen.load() ? 0.0f : getSectionOffsetDb (index);
}

trw::SpectrumSnapshot TarrowinProcessor::computeToneBandStats (const trw::ToneMatchSettings& settings)
{
    trw::spectrum::SectionHistories histories;
    trw::spectrum::SectionTrims trims;
    trw::spectrum::SectionExcludedRanges excluded;

    {
        const std::lock_guard<std::mutex> lock (sectionMutex);
        for (size_t s = 0; s < (size_t) numSectionSlots; ++s)
        {
            histories[s] = sections[s].toneHistory;
            trims[s] = { sections[s].trimStart.load(), sections[s].trimEnd.load() };
            excluded[s] = sections[s].excludedRanges;
        }
    }

    std::array<float, trw::tone::numSections> gains {};
    for (int s = 0; s < numSectionSlots; ++s)
        gains[(size_t) s] = getToneFitGainDb (s);

    return trw::spectrum::computeBandStats (histories, trims, settings, gains, excluded);
}

//==============================================================================
void TarrowinProcessor::startToneCapture (int section)
{
    if (! validSection (section))
        return;

    toneCaptureSection = (toneCaptureMask.load() & (1 << section)) != 0 ? section : -1;
    if (toneCaptureSection >= 0)
    {
        spectrumAnalyser.reset();
        // The new spectrum is captured without the section's EQ (it has no valid match), and so
        // is the loudness of this pass: the fit follows the learned match again.
        sections[(size_t) section].toneFitMatchDb.store (std::numeric_limits<float>::quiet_NaN());
    }

    LinkSlot::storeSharedSnapshot (capturedToneHistory[(size_t) section], std::shared_ptr<trw::tone::History> {});
}

void TarrowinProcessor::finishToneCapture (bool cancelled)
{
    // A finished capture waits for its section's commit; publishing it copies the frames, as
    // every learn result does at the end of its pass.
    if (validSection (toneCaptureSection) && ! cancelled)
        LinkSlot::storeSharedSnapshot (capturedToneHistory[(size_t) toneCaptureSection], spectrumAnalyser.makeHistory());

    toneCaptureSection = -1;
}
