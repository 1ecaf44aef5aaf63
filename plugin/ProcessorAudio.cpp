// The audio road of TarrowinProcessor: prepareToPlay, releaseResources and processBlock.

#include "plugin/PlayHeadState.h"
#include "plugin/TarrowinProcessor.h"

#include <cmath>

namespace
{
// -120 dB is the floor that stands for "no value"; afterGain treats anything at or below -119 dB
// as absent.
constexpr float noValue = -120.0f;

// A level shown after the gain stage: the level plus the gain, or "no value".
float afterGain (float level, float gainDb) noexcept
{
    // For example, a level of -20 dB with 3 dB of gain gives -17 dB, while a -120 dB floor stays
    // -120 dB instead of becoming -117 dB.
    return level > -119.0f ? level + gainDb : noValue;
}

float rmsForMode (int mode, float kRms, float customRms) noexcept
{
    // Only mode 2 picks the Custom Weighted RMS; modes 0 and 1 use K-RMS, and out-of-range modes
    // are clamped first, so 7 counts as 2.
    return juce::jlimit (0, 2, mode) == 2 ? customRms : kRms;
}

float energyMeanToDb (const trw::AnalysisFrame& frame) noexcept
{
    // An empty frame gives the floor instead of dividing by zero.
    if (frame.count <= 0)
        return noValue;

    return trw::loudness::energyToDb (frame.sum / (double) frame.count);
}

} // namespace

//==============================================================================
void TarrowinProcessor::prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    {
        const std::lock_guard<std::mutex> lock (linkMutex);
        // The sample rate is written under the link mutex, the same lock partnerMeasures.prepare
        // is called under below.
        sampleRate = newSampleRate;
    }

    // The ring is cleared and its count set to 0 with release order, so audio from before the new
    // rate is not taken as current.
    linkSlot->ring.fill (0.0f);
    linkSlot->ringSampleRate.store ((float) newSampleRate, std::memory_order_release);
    linkSlot->ringCount.store (0, std::memory_order_release);

    spectrumAnalyser.prepare (newSampleRate);
    // Any running tone capture is dropped, because its section is not carried across a prepare.
    toneCaptureSection = -1;

    {
        trw::ToneMatchSettings toneCopy;
        {
            const std::lock_guard<std::mutex> lock (toneMutex);
            // The tone settings are copied under toneMutex, and the filter bank is prepared after
            // the lock is released.
            toneCopy = toneSettings;
        }
        toneFilterBank.prepare (newSampleRate, toneCopy);
    }

    trw::CustomWeightingBands bands;
    {
        const std::lock_guard<std::mutex> lock (customWeightingMutex);
        // The bands are copied under customWeightingMutex, and the generation is read after the
        // lock is released.
        bands = customBands;
    }
    const auto generation = (int64_t) customSettingsGeneration.load();
    sectionEngine->prepare (newSampleRate, bands, (uint64_t) generation);

    // Section tracker.
    const auto section = getCurrentSection();
    trackedSection.store (section);
    tracker = {};
    // The tracker starts on the current section, clamped to 0..15, with an empty plan.
    tracker.current = juce::jlimit (0, 15, section);
    tracker.initialised = true;
    previousBlockSection = section;
    plan.initialSection = section;
    plan.count = 0;
    plan.overflow = 0;

    // Gain stage.
    for (int i = 0; i < numSectionSlots; ++i)
    {
        // carriedOffset and blockOffset both start at the offset in force (the held value for a
        // locked section), so the first block has no offset change to ramp.
        const auto value = currentOffsetValue (i);
        gainStage.carriedOffset[(size_t) i] = value;
        gainStage.blockOffset[(size_t) i] = value;
    }
    gainStage.lastSection = section;
    gainStage.lastOffsetDb = currentOffsetValue (section);
    gainStage.lastMatchDb = 0.0f;
    // The gain starts at unity with no ramp pending.
    gainStage.currentGain = 1.0f;
    gainStage.rampFrom = 1.0f;
    gainStage.rampLeft = 0;
    gainStage.lastGainOff = false;
    gainStage.lastKeepRamp = false;
    gainStage.rampEnding = false;
    gainStage.forceRamp = false;
    // Matches the change counter, so snapshotSectionOffsets does not redo this work in the first
    // block.
    offsetChangeSeen = offsetChangeCounter.load();

    // Transport.
    playSamples = 0;
    playedWithChanges = false;
    sectionAutomationActive.store (false);
    transportSeen.store (false);
    requestHonoured = false;
    followImmediate = false;
    lastTransportTime = -1;
    loopWrapped = false;

    // The learn meters use the bands copied earlier; a curve changed since then reaches them
    // through publishBands.
    learnmeters::prepare (sectionLearnMeters, sectionCustomMeters, learnRecordingSection, newSampleRate, bands, generation);

    {
        // The bands are read again inside the link mutex, as the pairing reads them for new
        // records: a curve that changes meanwhile is published to the records after this.
        const std::lock_guard<std::mutex> lock (linkMutex);
        trw::CustomWeightingBands recordBands;
        int64_t recordGeneration = 0;
        {
            const std::lock_guard<std::mutex> weightingLock (customWeightingMutex);
            recordBands = customBands;
            recordGeneration = (int64_t) customSettingsGeneration.load();
        }
        partnerMeasures.prepare (newSampleRate, recordBands, recordGeneration);
    }

    mainMeter.prepare (newSampleRate, 3.0);
    mainMeter.subBlocksEnabled = true;
    mainMeter.recordSubBlocks = false;
    // mainMeter keeps its window, which measureLiveMeters reads as the short-term value, but
    // records neither sub-blocks nor blocks.
    mainMeter.recordBlocks = false;

    // Nobody reads the current-section meter's window.
    currentSectionMeter.windowEnabled = false;
    currentSectionMeter.prepare (newSampleRate, 0.4);
    currentSectionMeter.subBlocksEnabled = false;
    currentSectionMeter.recordSubBlocks = false;
    currentSectionMeter.boundedRecording = true;

    mainCustomMeter.prepare (newSampleRate, bands, generation);
    liveWeighting.prepare (newSampleRate, maximumExpectedSamplesPerBlock);
    liveMetersRunning = false;
    customMeterRunning = false;

    prepareLoudnessKeep (newSampleRate);

    fxGainMatch->prepare (newSampleRate);

    currentSectionMeter.resetIntegration();
    currentMeterSection = -1;
    instTargetMeter.prepare (newSampleRate, 0.4);
    instTargetMeter.subBlocksEnabled = false;
    instTargetMeter.recordSubBlocks = false;
    instTargetMeter.boundedRecording = true;
    // The INST target meter's recording reserve is taken here, in prepare, not in the audio
    // callback.
    instTargetMeter.reserveRecording (learnmeters::recordingBlocks);
    instTargetMeter.resetIntegration();
    instRecording = false;

    // The INST gain starts from the match gain plus the offset.
    instGainCurrent = instMatchGain.load() + readRaw (rawInstOffset, 0.0f);
    instLearningLast = instLearning.load();

    lastGainDb = 0.0f;
    lastGainSection = -1;
    // Drops section and offset automation queued before the prepare.
    closeAutomationBlock();
    vocalLearnSection = -1;
    followedSection = -1;
    followCandidate = -1;
    followCandidateSamples = 0;
}

void TarrowinProcessor::releaseResources()
{
    fxGainMatch->release();
}

//==============================================================================
void TarrowinProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;

    // Only the main input bus is processed.
    auto block = getBusBuffer (buffer, true, 0);
    const auto numSamples = block.getNumSamples();

    const auto role = getRoleValue();
    const bool isInst = role == roleInst;
    const bool isVocal = role == roleVocal;
    const bool hasRole = isInst || isVocal;

    // FX Gain Match keeps matching in a host that reports no transport: no position means playing.
    const auto transport = readPlayHead (getPlayHead());
    // With no play-head info, FX Gain Match is told the transport is playing.
    const trw::FxTransport fxTransport { transport.hasInfo ? transport.isPlaying : true, transport.hasPosition,
                                         transport.samplePosition };
    // Any learning, a learn waiting for play or an armed INST pass counts as measuring.
    const bool measuring = isLearning() || instLearning.load() || waitingForPlay.load() || instArmed.load();
    fxGainMatch->processAfter (block, fxTransport, measuring);

    linkSlot->role.store (role);

    const auto meterReset = linkSlot->meterResetCounter.load();
    // A counter is compared, not a flag cleared, so each change is seen once; several requests
    // between blocks fold into one reset.
    if (meterReset != meterResetSeen)
    {
        meterResetSeen = meterReset;
        currentSectionMeter.resetIntegration();
        currentSectionMeter.resetHistogram();
        currentMeterSection = -1;
        mainMeter.fullReset();
        mainCustomMeter.reset();
    }

    // Offsets changed since the last block are taken in before the section is tracked and gains
    // run.
    snapshotSectionOffsets();
    const auto section = trackSection (block);

    if (isVocal)
    {
        // A VOCAL instance follows the playing section; other roles use the tracked section
        // directly.
        followPlayingSection (section, numSamples);
        trackOwnLearn();

        // Tone capture ends as soon as no vocal section is being learned.
        if (vocalLearnSection < 0)
            toneCaptureSection = -1;

        if (toneCaptureSection >= 0)
            spectrumAnalyser.process (block);
    }
    else
    {
        followedSection = section;
    }

    {
        trw::SectionEngineBlock engineBlock;
        engineBlock.plan = &plan;
        for (int i = 0; i < numSectionSlots; ++i)
            engineBlock.dry[(size_t) i] = sections[(size_t) i].bypass.load() && i != vocalLearnSection;
        engineBlock.filterBankActs = isVocal;
        // The section engine runs only on a VOCAL instance with nothing learning or pending,
        // outside Loudness Keep mode.
        engineBlock.enabled = isVocal && getLearningSection() < 0 && ! learnPending.load() && ! isLoudnessKeepMode();
        engineBlock.measurementMode = juce::jlimit (0, 2, (int) measMode.load());
        engineBlock.rmsTimeSec = rmsTimeSec.load();
        engineBlock.filterBank = &toneFilterBank;
        const auto tonePlayHead = readPlayHead (getPlayHead());
        // The play head is read again here; without info, isPlaying is false, unlike the FX
        // transport above, which assumes playing.
        engineBlock.transport = { tonePlayHead.isPlaying, tonePlayHead.hasPosition, tonePlayHead.samplePosition };
        sectionEngine->process (block, engineBlock);
    }

    if (isInst)
    {
        processInstLearn (block);

        const auto measured = instMeasuredLufs.load();
        // The match gain is the target minus the measured level, clamped to ±24 dB: with a -18
        // target and -23 measured it is 5 dB. A measurement at the floor leaves the last gain in
        // place.
        if (measured > -119.5f)
            instMatchGain.store (juce::jlimit (-24.0f, 24.0f, readRaw (rawTargetLufs, -18.0f) - measured));

        // The INST gain is applied only while its target UI is open and no INST pass is learning;
        // otherwise the target is 0 dB.
        const auto target = instTargetUiOpen.load() && ! instLearning.load()
                                ? instMatchGain.load() + readRaw (rawInstOffset, 0.0f)
                                : 0.0f;

        if (numSamples > 0)
            applyInstGain (block, target);
    }

    const auto live = measureLiveMeters (block, hasRole);
    const auto shortTerm = live.shortTerm;
    const auto momentary = live.momentary;
    const auto customRms = live.customRms;
    const auto kRms = live.kRms;

    linkSlot->shortTermLufs.store (shortTerm);
    linkSlot->momentaryLufs.store (momentary);
    linkSlot->hasRole.store (hasRole);
    linkSlot->kRmsDb.store (kRms);
    linkSlot->customRmsDb.store (customRms);
    // Mode and RMS Time are published every block alongside the readings taken with them.
    linkSlot->measMode.store (measMode.load());
    linkSlot->rmsTimeSec.store (rmsTimeSec.load());

    syncPartnerMeasures();

    const auto* partner = pickMeterPartner (isVocal, isInst);

    processLoudnessKeep (block, transport);

    if (hasRole)
    {
        // The VOCAL meters its followed section; the INST meters the section its partner
        // publishes, or nothing when there is no partner.
        const auto meterSection = isVocal ? followedSection
                                          : (partner != nullptr ? partner->currentSection.load() : -1);

        if (meterSection >= 0)
        {
            // A section change restarts integration, so the reading covers only the current
            // section.
            if (meterSection != currentMeterSection)
            {
                currentSectionMeter.resetIntegration();
                currentMeterSection = meterSection;
            }

            currentSectionMeter.process (liveWeighting);
            linkSlot->sectionIntegratedLufs.store (currentSectionMeter.integratedLufs());
            linkSlot->sectionHistogramLufs.store (currentSectionMeter.histogramIntegratedLufs());

            if (isVocal)
                linkSlot->currentSection.store (followedSection);
        }
    }

    if (isVocal)
        learnMeterStep (block);

    if (isInst)
        measureForPartners (block);

    if (isVocal && ! isLoudnessKeepMode())
    {
        // Commits and gain refresh are skipped in Loudness Keep mode, where applySectionGains uses
        // the keep gain for every section.
        commitFinishedSections();
        refreshSectionGains();
    }

    applySectionGains (block, isVocal);

    if (hasRole && numSamples > 0 && block.getNumChannels() > 0)
    {
        const auto* left = block.getReadPointer (0);
        // For a mono block, jmin gives channel 0, so both sides of the ring get the same samples.
        const auto* right = block.getReadPointer (juce::jmin (block.getNumChannels() - 1, 1));
        linkSlot->writeRing (left, right, numSamples);
    }

    publishLevels (isVocal, isInst, section, shortTerm, momentary, partner);
    // The keep meter and FX Gain Match run after the section gains, and the peak meters last, so
    // the peaks show the block as it leaves.
    updateKeepMeter (block);
    fxGainMatch->processBefore (block);
    updatePeakMeters (block, isVocal, isInst, partner);

    // Queued automation belongs to this block only, so it is cleared before the next one.
    closeAutomationBlock();

    // Stamps the slot with this block's rate, host time and length.
    linkSlot->writeAudioTime (sampleRate, juce::Time::getMillisecondCounterHiRes() * 0.001, numSamples);
    blockCounter.fetch_add (1, std::memory_order_relaxed);
}

TarrowinProcessor::LiveReadings TarrowinProcessor::measureLiveMeters (const juce::AudioBuffer<float>& block, bool hasRole)
{
    LiveReadings readings;

    // Without a role the window shows no meter and no partner reads this slot's levels.
    if (! hasRole)
    {
        liveMetersRunning = false;
        customMeterRunning = false;
        return readings;
    }

    // The first block after a role is taken resets the live weighting and main meter.
    if (! liveMetersRunning)
    {
        // What the meters held is from before the role was taken away.
        liveWeighting.reset();
        mainMeter.fullReset();
        liveMetersRunning = true;
    }

    liveWeighting.weigh (block);
    mainMeter.process (liveWeighting);
    readings.shortTerm = mainMeter.windowLufs();
    readings.momentary = mainMeter.momentaryLufs();

    const auto rmsSeconds = (double) rmsTimeSec.load();
    // K-RMS is the mean energy of the main meter over the last RMS Time seconds, for example the
    // last 3 s.
    readings.kRms = energyMeanToDb (mainMeter.recentEnergy (rmsSeconds));

    // The Custom Weighted RMS reading is shown, here and on every linked instance, only in its
    // own measurement mode; it starts afresh when that mode is chosen.
    if (juce::jlimit (0, 2, (int) measMode.load()) == 2)
    {
        // The custom meter restarts on the first block back in mode 2.
        if (! customMeterRunning)
        {
            mainCustomMeter.reset();
            customMeterRunning = true;
        }

        mainCustomMeter.process (block);
        readings.customRms = mainCustomMeter.rmsDb (rmsSeconds);
    }
    else
    {
        // Leaving mode 2 clears the running flag, so a later return starts afresh.
        customMeterRunning = false;
    }

    return readings;
}

void TarrowinProcessor::closeAutomationBlock()
{
    // Empties the section queue and every offset queue and marks no automation block open.
    sectionQueue.clear();
    for (auto& queue : offsetQueues)
        queue.clear();

    automationBlockOpen = false;
}

//==============================================================================
float TarrowinProcessor::currentOffsetValue (int section) const
{
    // The index is clamped, so -1 reads section 0; a locked section returns its held offset, not
    // the parameter.
    const auto index = (size_t) juce::jlimit (0, 15, section);

    if (sections[index].locked.load())
        return frozenOffset[index].load();

    return readRaw (rawOffsets[index], 0.0f);
}

void TarrowinProcessor::snapshotSectionOffsets()
{
    const auto counter = offsetChangeCounter.load();
    // Offsets are rebuilt only when the change counter has moved since the last snapshot.
    if (counter == offsetChangeSeen)
        return;

    for (int i = 0; i < numSectionSlots; ++i)
    {
        const auto value = currentOffsetValue (i);
        gainStage.carriedOffset[(size_t) i] = value;
        gainStage.blockOffset[(size_t) i] = value;
    }

    // Both offset arrays jump to the new values, and forceRamp makes the gain stage ramp to them
    // instead of stepping.
    gainStage.forceRamp = true;
    previousBlockSection = getCurrentSection();
    offsetChangeSeen = counter;
}

// Only learned sections are updated. No match gives 0 dB, a section awaiting a tone re-measure
// gets only its offset, and otherwise offset and match add up: an offset of 1.5 with a match of -3
// gives -1.5 dB.
void TarrowinProcessor::refreshSectionGains()
{
    for (int i = 0; i < numSectionSlots; ++i)
    {
        auto& record = sections[(size_t) i];
        if (! record.frozen.load())
            continue;

        const auto match = record.learnedMatchDb();
        const auto offset = currentOffsetValue (i);

        if (! match.has_value())
            record.gainDb.store (0.0f);
        else if (record.toneNeedsRemeasure.load())
            record.gainDb.store (offset);
        else
            record.gainDb.store (offset + *match);
    }
}

//==============================================================================
void TarrowinProcessor::applySectionGains (juce::AudioBuffer<float>& block, bool isVocal)
{
    const bool keepMode = isLoudnessKeepMode();

    for (int i = 0; i < numSectionSlots; ++i)
    {
        auto& record = gainRecords[(size_t) i];
        const auto& state = sections[(size_t) i];

        if (keepMode)
        {
            // In Loudness Keep mode every section gets the same keep gain and keep bypass.
            record = { keepGainDb.load(), 0.0f, false, keepBypass.load() };
            continue;
        }

        const bool locked = state.locked.load();
        record.offsetDb = locked ? frozenOffset[(size_t) i].load() : readRaw (rawOffsets[(size_t) i], 0.0f);
        record.offsetHeld = locked;
        // Gain is off for any non-VOCAL role, for a bypassed section and for the section being
        // learned.
        record.gainOff = ! isVocal || state.bypass.load() || i == vocalLearnSection;
        record.matchDb = 0.0f;

        // A match is applied only to a learned section not awaiting a tone re-measure; a learned
        // section with no match turns the gain off entirely.
        if (state.frozen.load() && ! state.toneNeedsRemeasure.load())
        {
            if (const auto match = state.learnedMatchDb())
                record.matchDb = *match;
            else
                record.gainOff = true;
        }
    }

    GainStageInput input;
    input.sampleRate = sampleRate;
    input.plan = &plan;
    input.offsetQueues = &offsetQueues;
    input.automationBlockOpen = automationBlockOpen;
    input.records = &gainRecords;
    input.loudnessKeepMode = keepMode;
    input.keepRamp = keepRamp;

    const auto result = runGainStage (block, input, gainStage);

    // An empty block leaves the readouts as they were.
    if (block.getNumSamples() > 0)
    {
        lastGainDb = result.gainDb;
        outputGainDb.store (result.gainDb);
        lastGainSection = result.section;

        // The sequence is bumped once before and once after the four readout writes, bracketing
        // them for a reader that compares it.
        gainReadoutSequence.fetch_add (1);
        gainReadoutSection.store (result.section);
        gainReadoutOffsetDb.store (result.offsetDb);
        gainReadoutTotalDb.store (result.totalDb);
        gainReadoutGainDb.store (result.gainDb);
        gainReadoutSequence.fetch_add (1);
    }
}

// Converts dB to linear gain, treating -100 dB or below as silence and a non-finite result as
// unity. Without the ramp flag the whole block ramps linearly; with it, a 3 ms ramp is followed by
// the flat target. At 48 kHz that is 144 samples, cut to 64 in a 64-sample block; a rate of 0
// gives a one-sample ramp.
void TarrowinProcessor::applyGainRamp (juce::AudioBuffer<float>& buffer, int numSamples, double rate,
                                       float previousDb, float newDb, bool rampFlag)
{
    numSamples = juce::jmin (numSamples, buffer.getNumSamples());
    if (numSamples <= 0)
        return;

    const auto toGain = [] (float db)
    {
        const auto gain = db > -100.0f ? std::pow (10.0f, db / 20.0f) : 0.0f;
        return std::isfinite (gain) ? gain : 1.0f;
    };

    const auto from = toGain (previousDb);
    const auto to = toGain (newDb);

    if (! rampFlag)
    {
        buffer.applyGainRamp (0, numSamples, from, to);
        return;
    }

    const auto rampSamples = rate > 0.0 ? (int) std::round (rate * 0.003) : 1;
    const auto length = juce::jmax (1, juce::jmin (numSamples, rampSamples));

    buffer.applyGainRamp (0, length, from, to);
    if (numSamples > length)
        buffer.applyGain (length, numSamples - length, to);
}

//==============================================================================
void TarrowinProcessor::publishLevels (bool isVocal, bool isInst, int section, float shortTerm, float momentary,
                                       const LinkSlot* partner)
{
    // The RMS shown follows the measurement mode for both this slot and the partner.
    const auto mode = measMode.load();
    const auto ownRms = rmsForMode (mode, linkSlot->kRmsDb.load(), linkSlot->customRmsDb.load());
    const auto ownSection = linkSlot->sectionIntegratedLufs.load();
    const auto ownHistogram = linkSlot->sectionHistogramLufs.load();

    // Reads a partner field through a pointer to member; with no partner it gives the floor.
    const auto partnerValue = [&partner] (const std::atomic<float> LinkSlot::*field)
    { return partner != nullptr ? ((*partner).*field).load() : noValue; };

    const auto partnerRms = partner != nullptr
                                ? rmsForMode (mode, partner->kRmsDb.load(), partner->customRmsDb.load())
                                : noValue;

    // The VOCAL shows levels both before and after its own gain. The section target is the INST's
    // section level plus this section's offset, or the floor when the INST has none.
    if (isVocal)
    {
        const auto gain = lastGainDb;
        const auto instSection = partnerValue (&LinkSlot::sectionIntegratedLufs);

        vocalShortTermLufs.store (shortTerm);
        instShortTermLufs.store (partnerValue (&LinkSlot::shortTermLufs));
        vocalShortTermOutLufs.store (afterGain (shortTerm, gain));
        vocalMomentaryLufs.store (momentary);
        instMomentaryLufs.store (partnerValue (&LinkSlot::momentaryLufs));
        vocalMomentaryOutLufs.store (afterGain (momentary, gain));
        vocalRmsDb.store (ownRms);
        instRmsDb.store (partnerRms);
        vocalRmsOutDb.store (afterGain (ownRms, gain));
        vocalSectionLufs.store (afterGain (ownSection, gain));
        instSectionLufs.store (instSection);
        sectionTargetLufs.store (instSection > -119.0f ? instSection + getSectionOffsetDb (section) : noValue);
        vocalSectionHistOutLufs.store (afterGain (ownHistogram, gain));
        vocalSectionHistLufs.store (ownHistogram);
        instSectionHistLufs.store (partnerValue (&LinkSlot::sectionHistogramLufs));

        linkSlot->shortTermOutLufs.store (afterGain (shortTerm, gain));
        linkSlot->momentaryOutLufs.store (afterGain (momentary, gain));
        linkSlot->rmsOutDb.store (afterGain (ownRms, gain));
        linkSlot->sectionIntegratedOutLufs.store (afterGain (ownSection, gain));
        linkSlot->sectionHistogramOutLufs.store (afterGain (ownHistogram, gain));

        const auto& current = sections[(size_t) juce::jlimit (0, 15, section)];
        linkSlot->sectionMatched.store (current.learnedMatchDb().has_value());
        return;
    }

    // A non-VOCAL instance applies no section gain, so its after-gain slot values are set to the
    // floor.
    for (auto* out : { &linkSlot->shortTermOutLufs, &linkSlot->momentaryOutLufs, &linkSlot->rmsOutDb,
                       &linkSlot->sectionIntegratedOutLufs, &linkSlot->sectionHistogramOutLufs })
        out->store (noValue);
    linkSlot->sectionMatched.store (false);

    // The INST mirrors the same panel from the other side, with the VOCAL's readings taken from
    // the partner slot.
    if (isInst)
    {
        const auto vocalHistogram = partnerValue (&LinkSlot::sectionHistogramLufs);

        vocalShortTermLufs.store (partnerValue (&LinkSlot::shortTermLufs));
        instShortTermLufs.store (shortTerm);
        vocalShortTermOutLufs.store (noValue);
        vocalMomentaryLufs.store (partnerValue (&LinkSlot::momentaryLufs));
        instMomentaryLufs.store (momentary);
        vocalMomentaryOutLufs.store (noValue);
        vocalRmsDb.store (partnerRms);
        instRmsDb.store (ownRms);
        vocalRmsOutDb.store (noValue);
        vocalSectionLufs.store (partnerValue (&LinkSlot::sectionIntegratedLufs));
        instSectionLufs.store (ownSection);
        sectionTargetLufs.store (noValue);
        vocalSectionHistOutLufs.store (vocalHistogram);
        vocalSectionHistLufs.store (vocalHistogram);
        instSectionHistLufs.store (ownHistogram);
        return;
    }

    // With no role, every shown level is set to the floor.
    for (auto* level : { &vocalShortTermLufs, &instShortTermLufs, &vocalShortTermOutLufs, &vocalMomentaryLufs,
                         &instMomentaryLufs, &vocalMomentaryOutLufs, &vocalRmsDb, &instRmsDb, &vocalRmsOutDb,
                         &vocalSectionLufs, &instSectionLufs, &sectionTargetLufs, &vocalSectionHistOutLufs,
                         &vocalSectionHistLufs, &instSectionHistLufs })
        level->store (noValue);
}

void TarrowinProcessor::updatePeakMeters (const juce::AudioBuffer<float>& block, bool isVocal, bool isInst,
                                          const LinkSlot* partner)
{
    if (! isVocal && ! isInst)
        return;

    const auto n = block.getNumSamples();
    // The hold decays as exp(-t/0.35 s) per block: 512 samples at 48 kHz gives about 0.97. With no
    // sample rate or an empty block it does not decay.
    const auto decay = (sampleRate > 0.0 && n > 0) ? (float) std::exp (-((double) n / sampleRate) / 0.35) : 1.0f;

    const auto channelPeak = [&block, n] (int channel)
    {
        // An empty or cleared block has a peak of 0, so the hold only decays.
        if (n <= 0 || block.getNumChannels() == 0 || block.hasBeenCleared())
            return 0.0f;
        return block.getMagnitude (channel, 0, n);
    };

    const auto toDb = [] (float hold) { return hold > 1.0e-7f ? 20.0f * std::log10 (hold) : noValue; };

    const auto lastChannel = juce::jmax (0, juce::jmin (block.getNumChannels() - 1, 1));
    // The VOCAL uses peakHold 0 and 1, the INST 2 and 3; a mono block reads channel 0 for both
    // sides.
    const size_t first = isVocal ? 0 : 2;

    for (size_t side = 0; side < 2; ++side)
    {
        auto& hold = peakHold[first + side];
        hold = juce::jmax (decay * hold, channelPeak (side == 0 ? 0 : lastChannel));
        const auto db = toDb (hold);

        (isVocal ? vocalPeakDb : instPeakDb)[side].store (db);
        linkSlot->peakDb[side].store (db);

        // The VOCAL also shows the INST partner's peaks as the slot publishes them.
        if (isVocal && partner != nullptr)
            instPeakDb[side].store (partner->peakDb[side].load());
    }
}
