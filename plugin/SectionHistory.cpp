// The learned data of each section: recomputed from its histories for the measurement mode,
// trimmed and excluded by the learn-history chart, and read back for the chart and the
// dynamics displays.

#include "engines/LearnHistory.h"
#include "plugin/TarrowinProcessor.h"

namespace
{
// Accepts only indices from 0 up to but not including numSectionSlots. Every public method below
// runs this check first and then indexes `sections` directly, so an invalid section gets the
// empty, false or zero result instead.
bool validSection (int section)
{
    return section >= 0 && section < TarrowinProcessor::numSectionSlots;
}

using FramesPointer = std::shared_ptr<const std::vector<trw::AnalysisFrame>>;

// A pass of F whole frames gives F - 3 LUFS blocks. When the LUFS histories are cut to the
// shorter side, the frames are cut with them, so the two kinds of history keep describing the
// same stretch of audio (the dynamics reading relies on it).
FramesPointer framesForBlocks (const FramesPointer& frames, uint64_t blocks)
{
    // A null or empty frame list is handed back as the same pointer, since there is nothing to
    // cut.
    if (frames == nullptr || frames->empty())
        return frames;

    // A last frame whose count is below the first frame's is treated as partial and is not
    // counted. For example, 100 frames with a partial last one give whole = 99.
    auto whole = (uint64_t) frames->size();
    if (frames->back().count < frames->front().count)
        --whole;

    // Since F whole frames give F - 3 blocks, keeping `blocks` blocks needs blocks + 3 frames: 50
    // blocks keep 53 frames. When there are no more frames than that, the original pointer is
    // returned and nothing is copied.
    const auto wanted = blocks + 3;
    if (whole <= wanted)
        return frames;

    // The frames behind the pointer are const and may still be held by copies taken for the chart
    // or the dynamics, so the cut makes a new vector of the first `wanted` frames.
    return std::make_shared<const std::vector<trw::AnalysisFrame>> (frames->begin(), frames->begin() + (std::ptrdiff_t) wanted);
}
} // namespace

// Packs the record's histories, frames, trim, exclusions and current learned values into a
// RemeasureInput and lets trw::history::remeasure recompute them for the current mode. Every
// result is then stored back, whether or not the call reports success. It takes no lock itself;
// the caller shown here holds sectionMutex while it runs.
bool TarrowinProcessor::remeasureSection (int section)
{
    if (! validSection (section))
        return false;

    auto& record = sections[(size_t) section];

    trw::history::RemeasureInput input;
    // Mode is clamped to 0..2 in the same way in historyUnitCount, the chart and the dynamics, so
    // all of them agree on which history counts.
    input.mode = juce::jlimit (0, 2, (int) measMode.load());
    // These are borrowed raw pointers. They stay valid because the record's shared pointers are
    // reassigned only after remeasure has returned.
    input.selfFrames = record.selfFrames.get();
    input.partnerFrames = record.partnerFrames.get();
    input.customSelfFrames = record.customSelfFrames.get();
    input.customPartnerFrames = record.customPartnerFrames.get();
    input.excludedRanges = &record.excludedRanges;
    input.customGeneration = (int64_t) customSettingsGeneration.load();
    input.rmsTimeSeconds = rmsTimeSec.load();
    input.analysisSeconds = record.analysisSeconds.load();
    input.offsetDb = getRawOffsetDb (section);
    input.trimStart = record.trimStart.load();
    input.trimEnd = record.trimEnd.load();
    input.frozen = record.frozen.load();
    input.selfLufs = record.selfLufs.load();
    input.partnerLufs = record.partnerLufs.load();
    input.gainDb = record.gainDb.load();
    input.seconds = record.seconds.load();

    // A positive cutLength means the LUFS histories were cut to that many blocks. The whole-frame
    // lists are then cut to match further down.
    const auto result = trw::history::remeasure (input, record.selfHistory, record.partnerHistory);

    record.modeDataMissing.store (result.modeDataMissing);
    record.trimStart.store (result.trimStart);
    record.trimEnd.store (result.trimEnd);
    record.selfLufs.store (result.selfLufs);
    record.partnerLufs.store (result.partnerLufs);
    record.gainDb.store (result.gainDb);
    record.seconds.store (result.seconds);
    record.frozen.store (result.frozen);

    // Only the whole-frame lists follow the cut; the custom RMS frames are left as they are. For
    // example, a cutLength of 200 keeps at most 203 frames on each side.
    if (result.cutLength > 0)
    {
        record.selfFrames = framesForBlocks (record.selfFrames, result.cutLength);
        record.partnerFrames = framesForBlocks (record.partnerFrames, result.cutLength);
    }

    return result.result;
}

// Under the mutex, this zeroes the analysis time and drops both LUFS histories and all four frame
// lists. With alsoTrim it also restores the full 0..1 trim and removes every exclusion. The
// learned values (frozen, LUFS, gain, seconds) are left untouched.
void TarrowinProcessor::clearSectionHistory (int section, bool alsoTrim)
{
    if (! validSection (section))
        return;

    auto& record = sections[(size_t) section];
    {
        const std::lock_guard<std::mutex> lock (sectionMutex);
        record.analysisSeconds.store (0.0f);

        if (alsoTrim)
        {
            record.trimStart.store (0.0f);
            record.trimEnd.store (1.0f);
            record.excludedRanges.clear();
        }

        record.selfHistory.clear();
        record.partnerHistory.clear();
        record.selfFrames.reset();
        record.partnerFrames.reset();
        record.customSelfFrames.reset();
        record.customPartnerFrames.reset();
        record.modeDataMissing.store (false);
    }

    renewSectionRevision (section);
}

// Counts the units that the trim and exclusions are measured in for the current mode: LUFS blocks
// in mode 0, whole frames in mode 1 and custom RMS frames in mode 2. The count is the shorter of
// the self and partner sides, or 0 when a frame list is missing. It takes no lock, so
// setSectionExclusions calls it with sectionMutex held.
uint64_t TarrowinProcessor::historyUnitCount (int section) const
{
    if (! validSection (section))
        return 0;

    const auto& record = sections[(size_t) section];

    switch (juce::jlimit (0, 2, (int) measMode.load()))
    {
        case 2:
            if (record.customSelfFrames == nullptr || record.customPartnerFrames == nullptr)
                return 0;
            return (uint64_t) std::min (record.customSelfFrames->size(), record.customPartnerFrames->size());

        case 1:
            if (record.selfFrames == nullptr || record.partnerFrames == nullptr)
                return 0;
            return (uint64_t) std::min (record.selfFrames->size(), record.partnerFrames->size());

        default:
            return (uint64_t) std::min (record.selfHistory.size(), record.partnerHistory.size());
    }
}

bool TarrowinProcessor::setSectionExclusions (int section, float trimStart, float trimEnd,
                                              std::vector<ExcludedRange> ranges)
{
    // Edits are refused in loudness keep mode, for the section that is currently learning, and
    // below for a locked record or one without a frozen Learn result.
    if (isLoudnessKeepMode() || ! validSection (section) || section == getLearningSection())
        return false;

    auto& record = sections[(size_t) section];
    if (record.locked.load() || ! record.frozen.load())
        return false;

    // A NaN or infinite trim is rejected before anything is locked or changed.
    if (! std::isfinite (trimStart) || ! std::isfinite (trimEnd))
        return false;

    // Ranges are normalised first, so that the no-change test below compares them in the same form
    // as the stored ones.
    ranges = trw::normaliseRanges (std::move (ranges));
    trw::history::TrimRange trim;

    {
        const std::lock_guard<std::mutex> lock (sectionMutex);
        const auto units = historyUnitCount (section);
        if (units == 0)
            return false;

        trim = trw::history::clampTrim (trimStart, trimEnd, units);

        // An edit that would keep nothing is refused.
        if (trw::history::includedFrameCount (units, trim.start, trim.end, ranges) == 0)
            return false;

        // A trim moved by less than 1e-4 with identical ranges counts as no change. It returns
        // false before any undo snapshot is pushed.
        if (std::abs (record.trimStart.load() - trim.start) < 1.0e-4f && std::abs (record.trimEnd.load() - trim.end) < 1.0e-4f
            && record.excludedRanges == ranges)
            return false;
    }

    // Capturing the snapshot takes the section mutex, so it is pushed with the mutex released.
    pushUndoSnapshot();

    // The new trim and ranges are stored before remeasuring, because remeasure reads them from the
    // record. The revision is renewed only when the remeasure succeeds, and its result is what the
    // caller gets.
    const std::lock_guard<std::mutex> lock (sectionMutex);
    record.excludedRanges = std::move (ranges);
    record.trimStart.store (trim.start);
    record.trimEnd.store (trim.end);

    const auto measured = remeasureSection (section);
    if (measured)
        renewSectionRevision (section);

    return measured;
}

std::vector<ExcludedRange> TarrowinProcessor::getSectionExcludedRanges (int section)
{
    if (! validSection (section))
        return {};

    const std::lock_guard<std::mutex> lock (sectionMutex);
    // A copy is returned, so the caller can use it after the lock is released.
    return sections[(size_t) section].excludedRanges;
}

// The mode and flags are read without the lock. The record's fields are copied under it: the
// histories as whole vectors and the frames as shared pointers, which keep those frames alive even
// if the record is cleared or cut later. chartData then runs without the lock.
HistoryChartData TarrowinProcessor::getSectionHistoryChartData (int section)
{
    if (! validSection (section))
        return {};

    const auto& record = sections[(size_t) section];
    trw::history::ChartInput input;
    input.mode = juce::jlimit (0, 2, (int) measMode.load());
    input.learning = section == getLearningSection();
    input.keepMode = isLoudnessKeepMode();
    input.rmsTimeSeconds = rmsTimeSec.load();

    {
        const std::lock_guard<std::mutex> lock (sectionMutex);
        input.frozen = record.frozen.load();
        input.locked = record.locked.load();
        input.modeDataMissing = record.modeDataMissing.load();
        input.trimStart = record.trimStart.load();
        input.trimEnd = record.trimEnd.load();
        input.analysisSeconds = record.analysisSeconds.load();
        input.seconds = record.seconds.load();
        input.excludedRanges = record.excludedRanges;
        input.selfHistory = record.selfHistory;
        input.partnerHistory = record.partnerHistory;
        input.selfFrames = record.selfFrames;
        input.partnerFrames = record.partnerFrames;
        input.customSelfFrames = record.customSelfFrames;
        input.customPartnerFrames = record.customPartnerFrames;
    }

    return trw::history::chartData (input);
}

// Returns an empty comparison when the record has no frozen result, when custom mode is missing
// its data, or when either whole-frame list is absent. Pointers, lengths and trim are taken under
// the lock and compared outside it. The custom frames are passed only as counts.
DynamicsComparison TarrowinProcessor::computeDynamics (int section)
{
    if (! validSection (section))
        return {};

    const auto mode = juce::jlimit (0, 2, (int) measMode.load());
    const auto& record = sections[(size_t) section];

    FramesPointer self, partner;
    uint64_t selfLufsLength = 0, partnerLufsLength = 0, customSelfCount = 0, customPartnerCount = 0;
    float trimStart = 0.0f, trimEnd = 1.0f;
    std::vector<ExcludedRange> ranges;

    {
        const std::lock_guard<std::mutex> lock (sectionMutex);

        if (! record.frozen.load() || (mode == 2 && record.modeDataMissing.load()))
            return {};

        self = record.selfFrames;
        partner = record.partnerFrames;
        if (self == nullptr || partner == nullptr)
            return {};

        selfLufsLength = record.selfHistory.size();
        partnerLufsLength = record.partnerHistory.size();
        customSelfCount = record.customSelfFrames != nullptr ? record.customSelfFrames->size() : 0;
        customPartnerCount = record.customPartnerFrames != nullptr ? record.customPartnerFrames->size() : 0;
        trimStart = record.trimStart.load();
        trimEnd = record.trimEnd.load();
        ranges = record.excludedRanges;
    }

    return trw::history::compareDynamics (mode, *self, *partner, selfLufsLength, partnerLufsLength, customSelfCount,
                                          customPartnerCount, trimStart, trimEnd, ranges);
}
