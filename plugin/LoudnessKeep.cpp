// Loudness Keep: a VOCAL instance that holds its output at one loudness target instead of the
// per-section gains. The message thread sets the target and the switches; the audio thread
// measures the input, moves the correction gain and keeps a 30 s history for the panel.

#include "plugin/TarrowinProcessor.h"

#include <cmath>

namespace
{
// Both tables are indexed by the clamped speed 0 to 2. Speed 0 needs 6 s of signal and corrects at
// 1 dB/s; speed 2 needs 1 s and corrects at 6 dB/s.
constexpr double settleSeconds[3] = { 6.0, 3.0, 1.0 };
constexpr double correctionDbPerSecond[3] = { 1.0, 2.0, 6.0 };
constexpr double deadBandDb = 0.2;
constexpr double gainLimitDb = 24.0;
// One history entry is written per 0.1 s of played audio, not per block.
constexpr double historyStepSeconds = 0.1;
// The BS.1770 offset that turns a K-weighted mean-square level in dB into LUFS.
constexpr float kWeightedToLufs = -0.691f;

// processLoudnessKeep publishes one of these through keepStatus; only keepingTarget lets the gain
// move.
enum KeepStatus : int32_t
{
    waitingForSignal = 0,
    noTarget = 1,
    fillingWindow = 2,
    keepingTarget = 3,
    held = 4,
    stopped = 5,
    learning = 6,
    bypassed = 7
};

int clampedSpeed (int speed)
{
    return juce::jlimit (0, 2, speed);
}

float kWeightedLevel (const trw::KeepMeterReading& reading, int speed)
{
    // The window follows the speed; for example, speed 1 gives kWeighted3 + -0.691.
    const float levels[3] = { reading.kWeighted6, reading.kWeighted3, reading.kWeighted1 };
    return levels[clampedSpeed (speed)] + kWeightedToLufs;
}

std::array<float, 6> levelsOf (const trw::KeepMeterReading& reading)
{
    return { reading.kWeighted6, reading.kWeighted3, reading.kWeighted1, reading.custom6, reading.custom3, reading.custom1 };
}
} // namespace

//==============================================================================
bool TarrowinProcessor::keepHeldAtGainLimit (float targetLufs, float inputLufs, float gainDb, float toleranceDb) noexcept
{
    // The correction stops once it is within the dead band of the clamped error, so a gain held
    // at the limit rests up to the dead band short of it; a hundredth of a dB covers the gain's
    // float rounding.
    const auto gain = (double) gainDb;
    // The threshold is 24 - 0.2 - 0.01 = 23.79 dB. Because the test is negated, a NaN gain also
    // returns false.
    if (! (std::abs (gain) >= gainLimitDb - deadBandDb - 0.01))
        return false;

    const auto remainingDb = (double) targetLufs - (double) inputLufs - gain;
    // This is the shortfall in the direction the gain pushes. With gain +23.9, target -18 and
    // input -45, the remainder is 27 - 23.9 = 3.1 dB, which is held if above the tolerance.
    return std::isfinite (remainingDb) && (gain > 0.0 ? remainingDb : -remainingDb) > (double) toleranceDb;
}

void TarrowinProcessor::setLoudnessKeepSettings (int mode, int speed, bool hold, float gainDb, float targetLufs,
                                                 bool targetReady, bool bypass)
{
    gainMatchMode.store (juce::jlimit (0, 1, mode));
    keepSpeed.store (clampedSpeed (speed));
    keepHold.store (hold);
    const auto gain = std::isfinite (gainDb) ? juce::jlimit (-24.0f, 24.0f, gainDb) : 0.0f;

    const bool targetFinite = std::isfinite (targetLufs);
    // A non-finite target falls back to -18 and is never marked ready.
    keepTargetLufs.store (targetFinite ? juce::jlimit (-60.0f, 0.0f, targetLufs) : -18.0f);
    keepTargetReady.store (targetReady && targetFinite);
    keepBypass.store (bypass);

    // Any new settings end learning. The revision bump in clearKeepMeasurement makes the audio
    // thread reset its target meter.
    keepLearning.store (false);
    clearKeepMeasurement();
    // Setting both values plus a new revision makes the audio thread adopt this gain on its next
    // block and restart its averaging.
    keepGainRequest.store (gain);
    keepGainDb.store (gain);
    keepGainRevision.fetch_add (1);
    sectionEngine->stopPreview();
}

void TarrowinProcessor::clearKeepMeasurement()
{
    keepMeasureRevision.fetch_add (1);
    keepMeasuredLufs.store (-120.0f);
    keepMeasuredSeconds.store (0.0f);
}

bool TarrowinProcessor::setGainMatchMode (int mode)
{
    mode = juce::jlimit (0, 1, mode);

    // Only the way into Loudness Keep is guarded, so an instance can always go back to sections.
    if (mode == 1
        && (fxGainMatch->isActive() || getRoleValue() != roleVocal || getLearningSection() >= 0 || waitingForPlay.load()))
        return false;

    // Selecting the current mode succeeds without an undo snapshot or any reset.
    if (mode == gainMatchMode.load())
        return true;

    pushUndoSnapshot();
    sectionEngine->stopPreview();

    auto gain = keepGainDb.load();
    auto target = keepTargetLufs.load();
    auto targetReady = keepTargetReady.load();

    if (mode == 1)
    {
        // Keep mode always starts from 0 dB of correction. A target that is already ready is kept;
        // otherwise the current section's level is tried.
        gain = 0.0f;
        if (! targetReady)
        {
            const auto fromSection = keepTargetFromSection();
            if (fromSection.valid)
            {
                target = fromSection.lufs;
                targetReady = true;
            }
        }
    }

    setLoudnessKeepSettings (mode, keepSpeed.load(), false, gain, target, targetReady, false);
    return true;
}

TarrowinProcessor::KeepTarget TarrowinProcessor::keepTargetFromSection() const
{
    // Valid only in measurement mode 0, for a frozen section whose levels are finite and above
    // -119.5, with offset plus partner inside -60 to 0. For example, offset -2 and partner -20
    // give -22.
    if (measMode.load() != 0)
        return {};

    const auto index = getCurrentSection();
    if (index < 0 || index >= numSectionSlots)
        return {};

    const auto& section = sections[(size_t) index];
    const auto self = section.selfLufs.load();
    const auto partner = section.partnerLufs.load();

    if (! section.frozen.load() || section.modeDataMissing.load() || section.toneNeedsRemeasure.load()
        || ! std::isfinite (self) || ! std::isfinite (partner) || self <= -119.5f || partner <= -119.5f)
        return {};

    const auto lufs = getSectionOffsetDb (index) + partner;
    if (! std::isfinite (lufs) || lufs < -60.0f || lufs > 0.0f)
        return {};

    return { true, lufs };
}

void TarrowinProcessor::setKeepTarget (float lufs)
{
    if (! std::isfinite (lufs))
        return;

    lufs = juce::jlimit (-60.0f, 0.0f, lufs);
    // A ready target within 0.0001 dB is left alone, so repeated calls add no undo entries.
    if (keepTargetReady.load() && std::abs (keepTargetLufs.load() - lufs) < 1.0e-4f)
        return;

    pushUndoSnapshot();
    keepLearning.store (false);
    clearKeepMeasurement();
    keepTargetLufs.store (lufs);
    keepTargetReady.store (true);
}

void TarrowinProcessor::setKeepTargetFromSection()
{
    const auto target = keepTargetFromSection();
    if (target.valid)
        setKeepTarget (target.lufs);
}

void TarrowinProcessor::toggleKeepLearning()
{
    // The second call finishes learning and adopts the measured level as the target, clearing
    // hold.
    if (keepLearning.load())
    {
        // Too short or too quiet a measurement is no target: learning goes on.
        if (! hasValidMeasurement())
            return;

        pushUndoSnapshot();
        keepTargetLufs.store (keepMeasuredLufs.load());
        keepTargetReady.store (true);
        keepHold.store (false);
        keepLearning.store (false);
        return;
    }

    if (! isLoudnessKeepMode() || keepBypass.load())
        return;

    // The first call starts a fresh measurement, and only in Loudness Keep mode and when not
    // bypassed. The revision bump makes the audio thread reset its target meter.
    keepMeasuredLufs.store (-120.0f);
    keepMeasuredSeconds.store (0.0f);
    keepMeasureRevision.fetch_add (1);
    keepLearning.store (true);
}

void TarrowinProcessor::cancelKeepLearning()
{
    keepLearning.store (false);
    clearKeepMeasurement();
}

void TarrowinProcessor::setKeepHold (bool on)
{
    if (keepHold.load() == on)
        return;

    pushUndoSnapshot();
    keepHold.store (on);
}

void TarrowinProcessor::setKeepSpeed (int speed)
{
    speed = clampedSpeed (speed);
    if (keepSpeed.load() == speed)
        return;

    pushUndoSnapshot();
    keepSpeed.store (speed);
}

void TarrowinProcessor::setKeepBypass (bool on)
{
    if (keepBypass.load() == on)
        return;

    pushUndoSnapshot();
    keepBypass.store (on);
    keepLearning.store (false);
    clearKeepMeasurement();
}

bool TarrowinProcessor::hasValidMeasurement() const
{
    const auto lufs = keepMeasuredLufs.load();
    // At least 0.4 s of measured audio is required, with an integrated level between -60 and 0
    // LUFS.
    return keepLearning.load() && keepMeasuredSeconds.load() >= 0.4f && std::isfinite (lufs) && lufs >= -60.0f
           && lufs <= 0.0f;
}

//==============================================================================
void TarrowinProcessor::prepareLoudnessKeep (double newSampleRate)
{
    trw::CustomWeightingBands bands;
    int64_t generation = 0;
    {
        // The bands are copied under the lock so that the analysers are prepared without holding
        // it.
        const std::lock_guard<std::mutex> lock (customWeightingMutex);
        bands = customBands;
        generation = (int64_t) customSettingsGeneration.load();
    }

    for (auto& analyser : keepAnalysers)
        analyser.prepare (newSampleRate, bands, generation);

    keepTargetMeter.prepare (newSampleRate, 3.0);
    keepTargetMeter.subBlocksEnabled = false;
    keepTargetMeter.recordSubBlocks = false;
    keepTargetMeter.recordBlocks = false;

    keepLearning.store (false);
    // The seen revision is set to the new value, so the first block does not reset the meter a
    // second time.
    keepMeasureRevisionSeen = keepMeasureRevision.fetch_add (1) + 1;
    keepMeasuredLufs.store (-120.0f);
    keepMeasuredSeconds.store (0.0f);
    trw::clampMatchGainDb (keepGain, keepGainDb.load());
    keepGainRevisionSeen = keepGainRevision.load();

    keepHistorySeconds = 0.0;
    keepLastClock = 0.0;
    keepLastBlockSeconds = 0.0;
    keepClockSeen = false;
    keepWasPlaying = false;
    keepHadPosition = false;
    keepWasOn = false;
    // -1 matches no role, so the first block counts as a role change and restarts.
    keepLastRole = -1;
    // Hides history written before this prepare from the panel.
    keepHistoryFirstVisible.store (keepHistoryCount.load());
    keepRamp = {};
}

void TarrowinProcessor::processLoudnessKeep (juce::AudioBuffer<float>& block, const PlayHeadState& transport)
{
    // Cleared first, so every early return leaves the block with no gain ramp.
    keepRamp = {};
    const auto numSamples = block.getNumSamples();
    if (numSamples <= 0)
        return;

    const bool keep = isLoudnessKeepMode();
    linkSlot->keepActive.store (keep);

    if (! keep)
    {
        // Learning is ended only on the first block after leaving Keep mode.
        if (keepWasOn)
        {
            keepLearning.store (false);
            clearKeepMeasurement();
        }
        keepWasOn = false;
        return;
    }

    const double rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    const double blockSeconds = numSamples / rate;

    // A host that stopped calling for a while (a pause, an offline bounce) breaks the average.
    const double now = keepClock();
    bool gap = false;
    if (keepClockSeen)
        gap = now - keepLastClock > std::max (2.0 * std::max (keepLastBlockSeconds, blockSeconds), 0.25);
    keepClockSeen = true;
    keepLastClock = now;
    keepLastBlockSeconds = blockSeconds;

    // A host without a position is treated as always playing. A jump is only seen between two
    // playing blocks whose positions do not follow on.
    const bool playing = transport.hasPosition ? transport.isPlaying : true;
    const auto position = transport.hasPosition ? transport.samplePosition : (int64_t) 0;
    const bool jump = transport.hasPosition && keepHadPosition && playing && keepWasPlaying && position != keepNextPosition;

    const auto gainRevision = keepGainRevision.load();
    const bool newGainRequest = gainRevision != keepGainRevisionSeen;
    if (newGainRequest)
    {
        keepGainRevisionSeen = gainRevision;
        trw::clampMatchGainDb (keepGain, keepGainRequest.load());
    }

    const auto role = getRoleValue();
    const bool modeChanged = keep != keepWasOn;
    const bool roleChanged = role != keepLastRole;
    const bool restart = newGainRequest || modeChanged || roleChanged || jump;

    // The analysers restart on any restart, a play/stop change or a gap; only a restart also hides
    // the visible history.
    if (restart || playing != keepWasPlaying || gap)
    {
        for (auto& analyser : keepAnalysers)
            analyser.reset();

        if (restart)
        {
            keepHistoryFirstVisible.store (keepHistoryCount.load());
            keepHistorySeconds = 0.0;
        }
    }

    const auto measureRevision = keepMeasureRevision.load();
    // The learn meter resets on a restart, on a gap inside continuous play, or when the message
    // thread has cleared the measurement.
    if (restart || (gap && playing && keepWasPlaying) || measureRevision != keepMeasureRevisionSeen)
    {
        keepTargetMeter.reset();
        keepTargetMeter.resetHistogram();
        keepMeasureRevisionSeen = measureRevision;
        keepMeasuredLufs.store (-120.0f);
        keepMeasuredSeconds.store (0.0f);
    }

    keepNextPosition = position + numSamples;
    keepLastRole = role;
    keepHadPosition = transport.hasPosition;
    keepWasPlaying = playing;
    keepWasOn = keep;

    trw::KeepMeterReading reading;
    // When stopped, the reading stays default-constructed apart from the timing fields set below.
    if (playing)
        reading = keepAnalysers[0].process (block, true);
    reading.hostTimeSeconds = now;
    reading.sampleRate = rate;
    reading.nextSamplePosition = keepNextPosition;
    reading.isPlaying = playing;
    reading.hasPosition = transport.hasPosition;
    keepLastReading = reading;
    linkSlot->writeKeepReading (reading);

    const auto speed = clampedSpeed (keepSpeed.load());
    const auto measured = kWeightedLevel (reading, speed);
    keepMeasuredInput = measured;
    keepInputLufs.store (measured);
    linkSlot->keepInputLufs.store (measured);

    const auto target = keepTargetLufs.load();
    // The first matching case wins: bypass, then stopped, learning, hold, no target, no signal,
    // and finally a window still filling.
    int32_t status = keepingTarget;
    if (keepBypass.load())
        status = bypassed;
    else if (! playing)
        status = stopped;
    else if (keepLearning.load())
        status = learning;
    else if (keepHold.load())
        status = held;
    else if (! keepTargetReady.load())
        status = noTarget;
    else if (! reading.present)
        status = waitingForSignal;
    else if (reading.signalSeconds < settleSeconds[speed])
        status = fillingWindow;
    keepStatus.store (status);

    const auto startGain = keepGain;
    double step = 0.0;

    if (status == keepingTarget && std::isfinite (measured) && measured > -119.0f && std::isfinite (target) && target > -119.0f)
    {
        // The error is taken from the clamped desired gain. With target -18, measured -24 and
        // keepGain 2, it is 6 - 2 = 4 dB. At speed 1 with a 480-sample block at 48 kHz, the limit
        // is 0.02 dB, so the gain becomes 2.02.
        const auto error = juce::jlimit (-gainLimitDb, gainLimitDb, (double) target - measured) - keepGain;
        if (std::abs (error) > deadBandDb)
        {
            const auto limit = numSamples * correctionDbPerSecond[speed] / rate;
            const auto change = juce::jlimit (-limit, limit, error);
            keepGain += change;
            step = change / numSamples;
        }
    }

    // The ramp starts at the old gain and moves by step per sample, reaching the new keepGain at
    // the block's end.
    keepRamp = { true, startGain, step };

    // If the message thread posted a new request during this block, that request is not
    // overwritten with the old gain.
    if (keepGainRevision.load() == gainRevision)
        keepGainDb.store ((float) keepGain);
}

void TarrowinProcessor::updateKeepMeter (const juce::AudioBuffer<float>& block)
{
    const auto numSamples = block.getNumSamples();
    if (! isLoudnessKeepMode() || numSamples <= 0)
        return;

    const auto speed = clampedSpeed (keepSpeed.load());
    const auto outputReading = keepAnalysers[1].process (block, false);
    const auto output = kWeightedLevel (outputReading, speed);

    const auto mode = measMode.load();
    keepInputLevelDb.store (trw::selectLevel (levelsOf (keepLastReading), mode, speed));
    keepOutputLevelDb.store (trw::selectLevel (levelsOf (outputReading), mode, speed));
    keepOutputLufs.store (output);
    linkSlot->keepOutputLufs.store (output);

    // Learning and history advance only while the last processLoudnessKeep block saw play.
    if (! keepWasPlaying)
        return;

    const double rate = sampleRate > 0.0 ? sampleRate : 48000.0;

    if (keepLearning.load())
    {
        keepTargetMeter.process (block);
        // A clear posted since this meter's last reset must not be overwritten with a stale level;
        // the next block resets the meter first.
        if (keepMeasureRevision.load() == keepMeasureRevisionSeen)
        {
            keepMeasuredLufs.store (keepTargetMeter.histogramIntegratedLufs());
            keepMeasuredSeconds.store ((float) (keepTargetMeter.samplesSinceReset / rate));
        }
    }

    keepHistorySeconds += numSamples / rate;
    const auto target = keepTargetReady.load() ? keepTargetLufs.load() : -120.0f;

    // A long block can emit several entries; any remainder below 0.1 s carries over to the next
    // block.
    while (keepHistorySeconds >= historyStepSeconds)
    {
        keepHistorySeconds -= historyStepSeconds;

        const auto count = keepHistoryCount.load();
        auto& entry = keepHistory[(size_t) (count % keepHistorySize)];
        // The zero stamp marks the entry as being rewritten until count + 1 is stored. The slot
        // wraps modulo keepHistorySize.
        entry.stamp.store (0);
        entry.inputLufs.store (keepMeasuredInput);
        entry.targetLufs.store (target);
        entry.outputLufs.store (output);
        entry.stamp.store (count + 1);
        keepHistoryCount.store (count + 1);
    }
}
