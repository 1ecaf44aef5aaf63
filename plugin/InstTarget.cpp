// INST target mode: the INST measures the mix over a stretch of the song and, while its target
// panel is open, gains its own output to the Target LUFS plus the Inst Offset.

#include "engines/LearnHistory.h"
#include "plugin/TarrowinProcessor.h"

#include <cmath>

namespace
{
// The INST gain follows small target moves with this time constant.
constexpr double instGainSmoothingSeconds = 0.03;
} // namespace

float TarrowinProcessor::getTargetLufs() const
{
    return readRaw (rawTargetLufs, -18.0f);
}

void TarrowinProcessor::setTargetLufs (float lufs)
{
    if (auto* parameter = parameters.getParameter ("targetLufs"))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (juce::jlimit (-36.0f, -6.0f, lufs)));
}

void TarrowinProcessor::toggleInstLearn()
{
    const bool learning = instLearning.load();

    if (! learning && ! instArmed.load())
    {
        pushUndoSnapshot();

        if (! linkMeasurementToTransport.load() || ! transportSeen.load() || transportPlaying.load())
        {
            beginInstPass();
        }
        else
        {
            // Numbered with the history as a pass that began: undo of this step, an A/B switch
            // or a loaded state puts another history in place and disarms it.
            numberInstPass();
            instArmed.store (true);
        }

        return;
    }

    pushUndoSnapshot();
    endInstPass();
}

void TarrowinProcessor::numberInstPass()
{
    const auto pass = learnPassCounter.fetch_add (1) + 1;
    instOpenPass.store (pass);
    instRecordPass.store (pass);
}

void TarrowinProcessor::beginInstPass()
{
    numberInstPass();

    instFrozen.store (false);
    clearInstHistory();
    instLearnStartCounter.fetch_add (1);
    instLearning.store (true);
}

void TarrowinProcessor::endInstPass()
{
    // An armed pass starts nowhere, nor does a start Play already asked for.
    instArmed.store (false);
    instStartPending.store (false);

    // The stop lets the audio thread put the meter down and commit the pass, onto the history it
    // cleared only: one that undo, redo, a slot switch or a loaded state put back stays as it is.
    if (instLearning.exchange (false))
    {
        instLearnStopCounter.fetch_add (1);
        instCommitTicks = 0;
    }
}

void TarrowinProcessor::processInstLearn (const juce::AudioBuffer<float>& block)
{
    const auto stop = instLearnStopCounter.load();
    if (stop != instStopSeen)
    {
        instStopSeen = stop;
        if (instRecording)
            commitInstHistory();
        instRecording = false;
    }

    const auto start = instLearnStartCounter.load();
    if (start != instStartSeen)
    {
        instStartSeen = start;

        if (! loopWrapped && instLearning.load())
        {
            instRecording = true;
            instTargetMeter.resetIntegration();
            instMeterPass.store (start);
            instAnalysisSeconds.store (0.0f);
            instLiveIntegrated.store (-120.0f);
        }
        else
        {
            instRecording = false;
        }
    }

    if (! instRecording)
        return;

    instTargetMeter.process (block);
    instAnalysisSeconds.store (sampleRate > 0.0 ? (float) ((double) instTargetMeter.samplesSinceReset / sampleRate) : 0.0f);
    instLiveLufs.store (instTargetMeter.windowLufs());
    instLiveIntegrated.store (instTargetMeter.integratedLufs());
}

bool TarrowinProcessor::commitInstHistory()
{
    bool expected = false;
    if (! instCommitBusy.compare_exchange_strong (expected, true))
        return false;

    bool result = false;
    const auto stop = instLearnStopCounter.load();

    if (stop != instCommittedCount.load())
    {
        // A history put back in place of the pass's own takes nothing from it, which needs no
        // lock to tell: the audio thread does not wait for the editor's undo to finish.
        if (instRecordPass.load() == instOpenPass.load())
        {
            const std::lock_guard<std::mutex> lock (sectionMutex);

            // Blocks the meter recorded for an earlier pass (this one never started recording,
            // as after a loop wrap) are no result of this pass. A history that undo, redo, a slot
            // switch or a loaded state put back is not the one the pass cleared: it stays as it
            // was put back, now and later.
            const bool ownHistory = instRecordPass.load() == instOpenPass.load();
            const bool meterHoldsThisPass = ownHistory && instMeterPass.load() == instLearnStartCounter.load();
            auto blocks = meterHoldsThisPass ? instTargetMeter.blockEnergies : std::vector<double> {};

            if (! ownHistory)
                result = false;
            else if (blocks.empty())
            {
                result = ! instHistory.empty() && recomputeInstLoudness();
            }
            else
            {
                instHistory = std::move (blocks);
                result = recomputeInstLoudness();
            }
        }

        if (result)
            instFrozen.store (true);

        instCommittedCount.store (stop);
        instDataRevision.store (dataRevisionCounter.fetch_add (1) + 1);
    }

    instCommitBusy.store (false);
    return result;
}

void TarrowinProcessor::pollInstHistory()
{
    if (targetDirty.exchange (false))
        updateInstMatchGain();

    if (instCommittedCount.load() == instLearnStopCounter.load() || instLearning.load())
    {
        instCommitTicks = 0;
        return;
    }

    // A stopped pass is committed here when the host has stopped calling the audio callback.
    if (++instCommitTicks > 3)
    {
        commitInstHistory();
        instCommitTicks = 0;
    }
}

bool TarrowinProcessor::recomputeInstLoudness()
{
    if (instHistory.empty())
        return false;

    const auto trim = trw::history::clampTrim (instTrimStart.load(), instTrimEnd.load(), (uint64_t) instHistory.size());
    instTrimStart.store (trim.start);
    instTrimEnd.store (trim.end);
    instMeasuredLufs.store (trw::history::lufsLoudness (instHistory, trim.start, trim.end, instExcludedRanges));
    updateInstMatchGain();
    return true;
}

void TarrowinProcessor::updateInstMatchGain()
{
    const auto measured = instMeasuredLufs.load();
    if (measured > -119.5f)
        instMatchGain.store (juce::jlimit (-24.0f, 24.0f, getTargetLufs() - measured));
}

void TarrowinProcessor::clearInstHistory()
{
    {
        const std::lock_guard<std::mutex> lock (sectionMutex);
        instAnalysisSeconds.store (0.0f);
        instHistory.clear();
    }

    instDataRevision.store (dataRevisionCounter.fetch_add (1) + 1);
}

bool TarrowinProcessor::setInstTrimAndExclusions (float trimStart, float trimEnd, std::vector<ExcludedRange> ranges)
{
    if (! instFrozen.load() || instLearning.load())
        return false;

    if (! std::isfinite (trimStart) || ! std::isfinite (trimEnd))
        return false;

    ranges = trw::normaliseRanges (std::move (ranges));
    trw::history::TrimRange trim;

    {
        const std::lock_guard<std::mutex> lock (sectionMutex);
        const auto units = (uint64_t) instHistory.size();
        if (units == 0)
            return false;

        trim = trw::history::clampTrim (trimStart, trimEnd, units);
        if (trw::history::includedFrameCount (units, trim.start, trim.end, ranges) == 0)
            return false;

        if (std::abs (instTrimStart.load() - trim.start) < 1.0e-4f && std::abs (instTrimEnd.load() - trim.end) < 1.0e-4f
            && instExcludedRanges == ranges)
            return false;
    }

    pushUndoSnapshot();

    const std::lock_guard<std::mutex> lock (sectionMutex);
    instExcludedRanges = std::move (ranges);
    instTrimStart.store (trim.start);
    instTrimEnd.store (trim.end);

    const auto result = recomputeInstLoudness();
    if (result)
        instDataRevision.store (dataRevisionCounter.fetch_add (1) + 1);

    return result;
}

HistoryChartData TarrowinProcessor::getInstHistoryChartData()
{
    std::vector<double> history;
    HistoryChartData data;

    {
        const std::lock_guard<std::mutex> lock (sectionMutex);
        history = instHistory;
        data.editable = instFrozen.load() && ! instLearning.load();
        data.trimStart = instTrimStart.load();
        data.trimEnd = instTrimEnd.load();
        data.excludedRanges = instExcludedRanges;
        data.seconds = instAnalysisSeconds.load();
    }

    if (history.empty())
        return {};

    data.hasData = true;
    trw::history::fillSeries (data, history, nullptr, (uint64_t) history.size());
    return data;
}

void TarrowinProcessor::applyInstGain (juce::AudioBuffer<float>& block, float targetDb)
{
    const auto n = block.getNumSamples();
    const auto exponent = sampleRate > 0.0 ? -((double) n / sampleRate) / instGainSmoothingSeconds : 0.0;
    const auto a = (float) std::exp (exponent);

    const bool learningChanged = instLearning.load() != instLearningLast;
    const bool jump = learningChanged || std::abs (targetDb - instGainCurrent) > 1.0e-4f;
    const auto newGain = jump ? targetDb : instGainCurrent + (targetDb - instGainCurrent) * (1.0f - a);

    const auto previous = instGainCurrent;
    instLearningLast = instLearning.load();
    instGainCurrent = newGain;

    applyGainRamp (block, n, sampleRate, previous, newGain, jump);
}
