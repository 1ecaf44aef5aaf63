/*
 * Moves the processor's per-section, loudness-keep and A/B snapshot state into and out of
 * ValueTree children, and parses stored property text strictly. Writers store scalars as
 * properties and histories and frames as text blobs, leaving empty blobs out. Readers go through
 * readInteger, readDouble and readUnsigned, which take a value only when its whole text is a
 * decimal number and otherwise fall back to the key's default; the result is then clamped or
 * checked for finiteness. The section readers must run in the order values, histories, flags, then
 * forgetImplausibleLearning. writeSectionTree locks a given mutex only around the history blobs,
 * and the readers take no lock.
 */
#include "plugin/StateTrees.h"

#include "plugin/CustomWeightingState.h"
#include "plugin/TarrowinProcessor.h"
#include "plugin/ToneMatchState.h"
#include "plugin/ValueBlobs.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace
{
namespace ids
{
    // These are the names inside each "section" child. Both the live chunk and the A/B snapshot
    // trees use them.
    const juce::Identifier section { "section" }, idx { "idx" }, frozen { "frozen" }, gainDb { "gainDb" },
        selfLufs { "selfLufs" }, partnerLufs { "partnerLufs" }, seconds { "seconds" },
        analysisSeconds { "analysisSeconds" }, trimStart { "trimStart" }, trimEnd { "trimEnd" },
        excludedRanges { "excludedRanges" }, selfHistory { "selfHistory" }, partnerHistory { "partnerHistory" },
        selfFrames { "selfFrames" }, partnerFrames { "partnerFrames" }, customSelfFrames { "customSelfFrames" },
        customPartnerFrames { "customPartnerFrames" }, offset { "offset" }, bypass { "bypass" }, locked { "locked" },
        linkGroup { "linkGroup" }, toneNeedsRemeasure { "toneNeedsRemeasure" }, toneGainMatched { "toneGainMatched" },
        toneHistory { "toneHistory" }, toneFitMatchDb { "toneFitMatchDb" };

    // These are the names of the loudness-keep child, realtimeMatch.
    const juce::Identifier realtimeMatch { "realtimeMatch" }, mode { "mode" }, speed { "speed" }, hold { "hold" },
        gain { "gain" }, targetLufs { "targetLufs" }, targetReady { "targetReady" };

    // These are the names of the A/B snapshot tree.
    const juce::Identifier linkOffsets { "linkOffsets" }, sectionIdx { "sectionIdx" }, measMode { "measMode" },
        rmsTime { "rmsTime" }, customSettingsGeneration { "customSettingsGeneration" }, instOffset { "instOffset" },
        instFrozen { "instFrozen" }, instMatchGain { "instMatchGain" }, instMeasuredLufs { "instMeasuredLufs" },
        instTrimStart { "instTrimStart" }, instTrimEnd { "instTrimEnd" }, instAnalysisSeconds { "instAnalysisSeconds" },
        instHistory { "instHistory" }, instExcludedRanges { "instExcludedRanges" }, customWeightedRms { "customWeightedRms" },
        toneMatch { "toneMatch" };
} // namespace ids

// Clamping in double before the cast means an out-of-range value such as 1e300 becomes high rather
// than overflowing the float. With the range 0..1, 1e300 gives 1.
float clampedFloat (double value, float low, float high)
{
    return (float) juce::jlimit ((double) low, (double) high, value);
}

// A double narrowed to float must stay finite, or the default is taken.
float finiteFloat (double value, float fallback)
{
    // For example, 1e39 lies beyond the largest float and yields the fallback.
    return std::isfinite (value) && std::abs (value) <= (double) std::numeric_limits<float>::max() ? (float) value : fallback;
}
} // namespace

namespace statetree
{
// Only decimal text counts: the writer never writes anything else, and words the C library
// would read as numbers ("nan", "inf", "0x7f") are no number a meter made.
std::optional<double> parseWholeDouble (const juce::String& text)
{
    // After trimming, any character other than digits, signs, '.', 'e' or 'E' rejects the text.
    // That excludes "nan", "inf" and "0x7f", while "1e5" passes.
    const auto trimmed = text.trim().toStdString();
    if (trimmed.empty() || trimmed.find_first_not_of ("0123456789+-.eE") != std::string::npos)
        return std::nullopt;

    const char* begin = trimmed.data();
    const char* end = begin + trimmed.size();
    // from_chars refuses a leading '+', so exactly one is skipped. "++1" still fails.
    if (*begin == '+')
        ++begin;

    double value = 0.0;
    const auto [stop, error] = std::from_chars (begin, end, value);
    // Trailing text also rejects the value. "1.2.3" stops at the second '.', and "--1" or "." stop
    // at the start.
    if (stop != end)
        return std::nullopt;

    if (error == std::errc::result_out_of_range)
    {
        // A magnitude too small for a double is a 0; one too large has no value to read.
        const bool tiny = trimmed.find ("e-") != std::string::npos || trimmed.find ("E-") != std::string::npos;
        // For example, "1e-400" gives 0, and "1e400" gives no value.
        return tiny ? std::optional<double> (0.0) : std::nullopt;
    }

    if (error != std::errc() || ! std::isfinite (value))
        return std::nullopt;

    return value;
}

// Integers saturate instead of overflowing; a decimal text is truncated, as the framework's own
// integer conversion does.
std::optional<int64_t> parseWholeInteger (const juce::String& text)
{
    // An exact integer parse comes first. from_chars for int64 stops at '.', so "12.7" falls
    // through to the decimal path.
    const auto trimmed = text.trim().toStdString();
    const char* begin = trimmed.data();
    const char* end = begin + trimmed.size();
    if (begin != end && *begin == '+')
        ++begin;

    int64_t value = 0;
    const auto [stop, error] = std::from_chars (begin, end, value);
    if (stop == end && begin != end)
    {
        // A whole run of digits too large for int64 saturates by its sign. "99999999999999999999"
        // gives the int64 maximum.
        if (error == std::errc::result_out_of_range)
            return *begin == '-' ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
        if (error == std::errc())
            return value;
    }

    // The decimal path truncates toward zero: "12.7" gives 12 and "-12.7" gives -12. Empty text
    // gives no value.
    const auto number = parseWholeDouble (text);
    if (! number.has_value())
        return std::nullopt;

    constexpr auto limit = 9.2233720368547748e18; // 2^63
    // The bounds are compared in double before the cast, so 1e19 gives the int64 maximum.
    if (*number >= limit)
        return std::numeric_limits<int64_t>::max();
    if (*number <= -limit)
        return std::numeric_limits<int64_t>::min();
    return (int64_t) *number;
}

bool readFlag (const juce::ValueTree& tree, const juce::Identifier& key, bool fallback)
{
    // Any non-zero integer reads as true. "2" is true, while "0.5" truncates to 0 and is false. A
    // missing key gives the fallback.
    return readInteger (tree, key, fallback ? 1 : 0) != 0;
}

// A stored chunk is outside input: a value is read only when its whole text is a number, and
// anything else takes the key's default.
int64_t readInteger (const juce::ValueTree& tree, const juce::Identifier& key, int64_t fallback)
{
    if (! tree.hasProperty (key))
        return fallback;

    return parseWholeInteger (tree[key].toString()).value_or (fallback);
}

// Returns the fallback for a missing key or text that is no number, and saturates instead of
// wrapping.
uint64_t readUnsigned (const juce::ValueTree& tree, const juce::Identifier& key, uint64_t fallback)
{
    if (! tree.hasProperty (key))
        return fallback;

    const auto text = tree[key].toString().trim();
    // A negative number reads as 0, while negative text that is no number gives the fallback. "-5"
    // gives 0 and "-x" gives the fallback.
    if (text.startsWithChar ('-'))
        return parseWholeDouble (text).has_value() ? 0 : fallback;

    const auto digits = text.startsWithChar ('+') ? text.substring (1) : text;
    const auto plain = digits.toStdString();
    uint64_t value = 0;
    // Digits only, after at most one '+'. An overlong run saturates to the uint64 maximum.
    const auto [stop, error] = std::from_chars (plain.data(), plain.data() + plain.size(), value);
    if (! plain.empty() && stop == plain.data() + plain.size())
        return error == std::errc::result_out_of_range ? std::numeric_limits<uint64_t>::max() : value;

    // Decimal text truncates: "3.9" gives 3 and "1e3" gives 1000.
    const auto number = parseWholeDouble (text);
    if (! number.has_value())
        return fallback;

    // Values at or above this bound saturate to the uint64 maximum.
    return *number >= 1.8446744073709552e19 ? std::numeric_limits<uint64_t>::max() : (uint64_t) *number;
}

double readDouble (const juce::ValueTree& tree, const juce::Identifier& key, double fallback)
{
    if (! tree.hasProperty (key))
        return fallback;

    // The result is never NaN or infinite, because parseWholeDouble rejects both.
    return parseWholeDouble (tree[key].toString()).value_or (fallback);
}

void setFlag (juce::ValueTree& tree, const juce::Identifier& key, bool value)
{
    // Flags are written as 1 or 0, which readFlag parses back as integers.
    tree.setProperty (key, value ? 1 : 0, nullptr);
}
} // namespace statetree

using namespace statetree;

//==============================================================================
void writeSectionValues (juce::ValueTree& tree, int index, const SectionState& section)
{
    // idx lets readers place the child; readers skip a child whose idx is missing or outside the
    // slots.
    tree.setProperty (ids::idx, index, nullptr);
    setFlag (tree, ids::frozen, section.frozen.load());
    tree.setProperty (ids::gainDb, (double) section.gainDb.load(), nullptr);
    tree.setProperty (ids::selfLufs, (double) section.selfLufs.load(), nullptr);
    tree.setProperty (ids::partnerLufs, (double) section.partnerLufs.load(), nullptr);
    tree.setProperty (ids::seconds, (double) section.seconds.load(), nullptr);
}

// When writing live state, the caller holds the section mutex around this call, as
// writeSectionTree does.
void writeSectionHistories (juce::ValueTree& tree, const SectionState& section)
{
    tree.setProperty (ids::analysisSeconds, (double) section.analysisSeconds.load(), nullptr);
    tree.setProperty (ids::trimStart, (double) section.trimStart.load(), nullptr);
    tree.setProperty (ids::trimEnd, (double) section.trimEnd.load(), nullptr);
    tree.appendChild (writeRanges (ids::excludedRanges, section.excludedRanges), nullptr);

    // An empty blob leaves its property out entirely.
    const auto setBlob = [&tree] (const juce::Identifier& key, const juce::String& text)
    {
        if (text.isNotEmpty())
            tree.setProperty (key, text, nullptr);
    };

    setBlob (ids::selfHistory, writeDoubleVector (section.selfHistory));
    setBlob (ids::partnerHistory, writeDoubleVector (section.partnerHistory));
    setBlob (ids::selfFrames, writeAnalysisFrames (section.selfFrames));
    setBlob (ids::partnerFrames, writeAnalysisFrames (section.partnerFrames));
    setBlob (ids::customSelfFrames, writeCustomRmsFrames (section.customSelfFrames));
    setBlob (ids::customPartnerFrames, writeCustomRmsFrames (section.customPartnerFrames));
}

void writeSectionFlags (juce::ValueTree& tree, const SectionState& section)
{
    setFlag (tree, ids::bypass, section.bypass.load());
    setFlag (tree, ids::locked, section.locked.load());
    tree.setProperty (ids::linkGroup, (int) section.linkGroup.load(), nullptr);
}

// offsetDb is null for live sections, whose offsets are parameters, and points into the snapshot's
// offsets for A/B slots. sectionMutex is null for snapshot sections, which no other thread
// touches.
void writeSectionTree (juce::ValueTree& parent, int index, const SectionState& section, const float* offsetDb,
                       std::mutex* sectionMutex)
{
    juce::ValueTree tree (ids::section);
    writeSectionValues (tree, index, section);

    std::shared_ptr<const trw::tone::History> toneHistory;
    {
        // A default unique_lock owns nothing, so the lock is taken only when a mutex was given.
        std::unique_lock<std::mutex> lock;
        if (sectionMutex != nullptr)
            lock = std::unique_lock<std::mutex> (*sectionMutex);
        writeSectionHistories (tree, section);
        // The shared pointer is copied under the lock, so the blob below is written from a stable
        // history after the lock is released.
        toneHistory = section.toneHistory;
    }

    if (offsetDb != nullptr)
        tree.setProperty (ids::offset, (double) *offsetDb, nullptr);

    writeSectionFlags (tree, section);
    // The tone flags are atomics and are read without the lock.
    setFlag (tree, ids::toneNeedsRemeasure, section.toneNeedsRemeasure.load());
    setFlag (tree, ids::toneGainMatched, section.toneGainMatched.load());

    // Only a kept match is written, so a state without one reads as older builds wrote it.
    if (const auto kept = section.toneFitMatchDb.load(); std::isfinite (kept))
        tree.setProperty (ids::toneFitMatchDb, (double) kept, nullptr);

    // Written even when the blob is empty: a history without frames reads back as none.
    if (toneHistory != nullptr)
        tree.setProperty (ids::toneHistory, trw::tone::writeHistoryBlob (*toneHistory), nullptr);

    parent.appendChild (tree, nullptr);
}

// Non-finite values, and values too large for a float, take the defaults. Plausibility is judged
// later by forgetImplausibleLearning.
void readSectionValues (const juce::ValueTree& tree, SectionState& section)
{
    section.frozen.store (readFlag (tree, ids::frozen, false));
    section.gainDb.store (finiteFloat (readDouble (tree, ids::gainDb, 0.0), 0.0f));
    section.selfLufs.store (finiteFloat (readDouble (tree, ids::selfLufs, -120.0), -120.0f));
    section.partnerLufs.store (finiteFloat (readDouble (tree, ids::partnerLufs, -120.0), -120.0f));
    section.seconds.store (finiteFloat (readDouble (tree, ids::seconds, 0.0), 0.0f));
}

void readSectionHistories (const juce::ValueTree& tree, SectionState& section)
{
    const auto seconds = section.seconds.load();
    // analysisSeconds defaults to the seconds that readSectionValues stored, so that function must
    // run first.
    section.analysisSeconds.store (finiteFloat (readDouble (tree, ids::analysisSeconds, seconds), seconds));

    auto start = clampedFloat (readDouble (tree, ids::trimStart, 0.0), 0.0f, 1.0f);
    auto end = clampedFloat (readDouble (tree, ids::trimEnd, 1.0), 0.0f, 1.0f);
    // Each trim is clamped to 0..1 and the pair is put in order. Stored 0.8 and 0.2 become
    // 0.2..0.8, and 1.5 becomes 1.
    if (start > end)
        std::swap (start, end);
    section.trimStart.store (start);
    section.trimEnd.store (end);

    // Every history and frame field is replaced, so nothing from before survives a load.
    section.excludedRanges = readRanges (tree.getChildWithName (ids::excludedRanges));
    section.selfHistory = readDoubleVector (tree[ids::selfHistory]);
    section.partnerHistory = readDoubleVector (tree[ids::partnerHistory]);
    section.selfFrames = readAnalysisFrames (tree[ids::selfFrames]);
    section.partnerFrames = readAnalysisFrames (tree[ids::partnerFrames]);
    section.customSelfFrames = readCustomRmsFrames (tree[ids::customSelfFrames]);
    section.customPartnerFrames = readCustomRmsFrames (tree[ids::customPartnerFrames]);
    section.toneHistory = trw::tone::readHistoryBlob (tree[ids::toneHistory].toString());
    section.toneNeedsRemeasure.store (readFlag (tree, ids::toneNeedsRemeasure, false));
    section.toneGainMatched.store (readFlag (tree, ids::toneGainMatched, false));

    // A match is the difference of two learned loudness values (-120..30 LUFS each); anything
    // else is damage, and the fit then follows the learned match as it did before one was kept.
    const auto kept = readDouble (tree, ids::toneFitMatchDb, std::nan (""));
    // A missing or unparseable key gives NaN, which fails the test and stores NaN. For example,
    // 151 also gives NaN.
    section.toneFitMatchDb.store (std::abs (kept) <= 150.0 ? (float) kept : std::numeric_limits<float>::quiet_NaN());
}

void readSectionFlags (const juce::ValueTree& tree, SectionState& section)
{
    section.bypass.store (readFlag (tree, ids::bypass, false));
    section.locked.store (readFlag (tree, ids::locked, false));
    // The link group is held to 0..3.
    section.linkGroup.store ((int32_t) juce::jlimit<int64_t> (0, 3, readInteger (tree, ids::linkGroup, 0)));
}

bool isPlausibleLearnedLufs (double lufs)
{
    // Both bounds are inclusive, and NaN fails both comparisons.
    return lufs >= -120.0 && lufs <= 30.0;
}

// If either side is out of range, the whole section resets, including its frames, tone data and
// link group. For example, a selfLufs of 40 clears everything.
void forgetImplausibleLearning (SectionState& section)
{
    if (isPlausibleLearnedLufs (section.selfLufs.load()) && isPlausibleLearnedLufs (section.partnerLufs.load()))
        return;

    section.frozen.store (false);
    section.selfLufs.store (-120.0f);
    section.partnerLufs.store (-120.0f);
    section.gainDb.store (0.0f);
    section.seconds.store (0.0f);
    section.analysisSeconds.store (0.0f);
    section.trimStart.store (0.0f);
    section.trimEnd.store (1.0f);
    section.excludedRanges.clear();
    section.selfHistory.clear();
    section.partnerHistory.clear();
    section.selfFrames.reset();
    section.partnerFrames.reset();
    section.customSelfFrames.reset();
    section.customPartnerFrames.reset();
    section.toneHistory.reset();
    section.toneNeedsRemeasure.store (false);
    section.toneGainMatched.store (false);
    section.toneFitMatchDb.store (std::numeric_limits<float>::quiet_NaN());
    section.modeDataMissing.store (false);
    section.linkGroup.store (0);
}

//==============================================================================
juce::ValueTree writeLoudnessKeepTree (const ProcessorSnapshot& snapshot)
{
    // Every keep field of the snapshot is written, flags as 1 or 0.
    juce::ValueTree tree (ids::realtimeMatch);
    tree.setProperty (ids::mode, snapshot.keepMode, nullptr);
    tree.setProperty (ids::speed, snapshot.keepSpeed, nullptr);
    setFlag (tree, ids::hold, snapshot.keepHold);
    tree.setProperty (ids::gain, (double) snapshot.keepGainDb, nullptr);
    tree.setProperty (ids::targetLufs, (double) snapshot.keepTargetLufs, nullptr);
    setFlag (tree, ids::targetReady, snapshot.keepTargetReady);
    setFlag (tree, ids::bypass, snapshot.keepBypass);
    return tree;
}

void readLoudnessKeepTree (const juce::ValueTree& parent, ProcessorSnapshot& snapshot)
{
    // A missing child is invalid, so every read below takes its default.
    const auto tree = parent.getChildWithName (ids::realtimeMatch);

    // Trees from before the target existed carry a mode that meant something else.
    const bool hasTarget = tree.hasProperty (ids::targetLufs);
    // A tree without targetLufs gets mode 0 and, below, a target of -18 LUFS.
    snapshot.keepMode = hasTarget ? (int32_t) juce::jlimit<int64_t> (0, 1, readInteger (tree, ids::mode, 0)) : 0;
    snapshot.keepSpeed = (int32_t) juce::jlimit<int64_t> (0, 2, readInteger (tree, ids::speed, 1));
    snapshot.keepHold = readFlag (tree, ids::hold, false);
    snapshot.keepGainDb = clampedFloat (readDouble (tree, ids::gain, 0.0), -24.0f, 24.0f);

    const auto target = readDouble (tree, ids::targetLufs, std::numeric_limits<double>::quiet_NaN());
    // A target that is present but no number resets the target to -18 and marks it not ready.
    if (hasTarget && ! std::isfinite (target))
    {
        snapshot.keepTargetLufs = -18.0f;
        snapshot.keepTargetReady = false;
    }
    else
    {
        // A readable target is clamped to -60..0 LUFS.
        snapshot.keepTargetLufs = hasTarget ? clampedFloat (target, -60.0f, 0.0f) : -18.0f;
        snapshot.keepTargetReady = readFlag (tree, ids::targetReady, false);
    }

    snapshot.keepBypass = readFlag (tree, ids::bypass, false);
}

// Each section is written together with its stored offset and without a mutex, because the
// snapshot is not shared.
void writeSnapshotTree (juce::ValueTree& parent, const juce::Identifier& type, const ProcessorSnapshot& snapshot)
{
    juce::ValueTree tree (type);
    setFlag (tree, ids::linkOffsets, snapshot.linkOffsets);
    tree.setProperty (ids::sectionIdx, snapshot.section, nullptr);
    tree.setProperty (ids::measMode, snapshot.measurementMode, nullptr);
    tree.setProperty (ids::rmsTime, (double) snapshot.rmsTimeSec, nullptr);
    tree.setProperty (ids::customSettingsGeneration, juce::String (snapshot.settingsGeneration), nullptr);
    tree.setProperty (ids::targetLufs, (double) snapshot.targetLufs, nullptr);
    tree.setProperty (ids::instOffset, (double) snapshot.instOffset, nullptr);
    setFlag (tree, ids::instFrozen, snapshot.instFrozen);
    tree.setProperty (ids::instMatchGain, (double) snapshot.instMatchGain, nullptr);
    tree.setProperty (ids::instMeasuredLufs, (double) snapshot.instMeasuredLufs, nullptr);
    tree.setProperty (ids::instTrimStart, (double) snapshot.instTrimStart, nullptr);
    tree.setProperty (ids::instTrimEnd, (double) snapshot.instTrimEnd, nullptr);
    tree.setProperty (ids::instAnalysisSeconds, (double) snapshot.instAnalysisSeconds, nullptr);

    tree.appendChild (writeWeightingTree (snapshot.customBands), nullptr);

    const auto history = writeDoubleVector (snapshot.instHistory);
    tree.appendChild (writeRanges (ids::instExcludedRanges, snapshot.instExcludedRanges), nullptr);
    if (history.isNotEmpty())
        tree.setProperty (ids::instHistory, history, nullptr);

    for (int i = 0; i < TarrowinProcessor::numSectionSlots; ++i)
        writeSectionTree (tree, i, snapshot.sections[(size_t) i], &snapshot.offsets[(size_t) i], nullptr);

    tree.appendChild (writeToneMatchState (snapshot.toneMatch), nullptr);
    tree.appendChild (writeLoudnessKeepTree (snapshot), nullptr);
    tree.appendChild (trw::FxGainMatchEngine::writeState (snapshot.fxGainMatch), nullptr);
    parent.appendChild (tree, nullptr);
}

// Missing keys for measurement mode, RMS time, bands and generation take the live processor's
// current values, so an older slot inherits the present settings.
void TarrowinProcessor::readSnapshotTree (const juce::ValueTree& tree, ProcessorSnapshot& snapshot)
{
    readLoudnessKeepTree (tree, snapshot);
    snapshot.fxGainMatch = trw::FxGainMatchEngine::readState (tree);
    snapshot.linkOffsets = readFlag (tree, ids::linkOffsets, false);
    readToneMatchState (tree.getChildWithName (ids::toneMatch), snapshot.toneMatch);
    snapshot.section = (int32_t) juce::jlimit<int64_t> (std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
                                                        readInteger (tree, ids::sectionIdx, 0));
    snapshot.measurementMode = (int32_t) juce::jlimit<int64_t> (0, 2, readInteger (tree, ids::measMode, measMode.load()));
    snapshot.rmsTimeSec = clampedFloat (readDouble (tree, ids::rmsTime, rmsTimeSec.load()), 0.5f, 10.0f);

    const auto bandsTree = tree.getChildWithName (ids::customWeightedRms);
    snapshot.customBands = bandsTree.isValid() ? readWeightingTree (bandsTree) : getCustomWeighting();
    // The generation is capped at the int64 maximum.
    snapshot.settingsGeneration = std::min<uint64_t> (readUnsigned (tree, ids::customSettingsGeneration, customSettingsGeneration.load()),
                                                      (uint64_t) std::numeric_limits<int64_t>::max());

    // The target is held to -36..-6 LUFS and the INST offset to ±6 dB.
    snapshot.targetLufs = clampedFloat (readDouble (tree, ids::targetLufs, -18.0), -36.0f, -6.0f);
    snapshot.instOffset = clampedFloat (readDouble (tree, ids::instOffset, 0.0), -6.0f, 6.0f);
    snapshot.instFrozen = readFlag (tree, ids::instFrozen, false);
    snapshot.instMatchGain = clampedFloat (readDouble (tree, ids::instMatchGain, 0.0), -24.0f, 24.0f);
    snapshot.instMeasuredLufs = finiteFloat (readDouble (tree, ids::instMeasuredLufs, -120.0), -120.0f);
    snapshot.instTrimStart = clampedFloat (readDouble (tree, ids::instTrimStart, 0.0), 0.0f, 1.0f);
    snapshot.instTrimEnd = clampedFloat (readDouble (tree, ids::instTrimEnd, 1.0), 0.0f, 1.0f);
    snapshot.instAnalysisSeconds = finiteFloat (readDouble (tree, ids::instAnalysisSeconds, 0.0), 0.0f);
    snapshot.instHistory = readDoubleVector (tree[ids::instHistory]);
    snapshot.instExcludedRanges = readRanges (tree.getChildWithName (ids::instExcludedRanges));

    // An implausible INST measurement clears every INST learned value, as the live loader does.
    // For example, 45 LUFS gives frozen false and gain 0.
    if (! isPlausibleLearnedLufs (snapshot.instMeasuredLufs))
    {
        snapshot.instFrozen = false;
        snapshot.instMeasuredLufs = -120.0f;
        snapshot.instMatchGain = 0.0f;
        snapshot.instTrimStart = 0.0f;
        snapshot.instTrimEnd = 1.0f;
        snapshot.instAnalysisSeconds = 0.0f;
        snapshot.instHistory.clear();
        snapshot.instExcludedRanges.clear();
    }

    // This mirrors the live section loop without locking. Each offset is stored into the snapshot
    // rather than a parameter, and a missing or non-finite offset gives 0.
    for (const auto& child : tree)
    {
        if (! child.hasType (ids::section))
            continue;

        const auto index = readInteger (child, ids::idx, -1);
        if (index < 0 || index >= numSectionSlots)
            continue;

        auto& section = snapshot.sections[(size_t) index];
        readSectionValues (child, section);
        readSectionHistories (child, section);
        snapshot.offsets[(size_t) index] = finiteFloat (readDouble (child, ids::offset, 0.0), 0.0f);
        readSectionFlags (child, section);
        // Runs after the flags, so an implausible section also loses its link group.
        forgetImplausibleLearning (section);
    }
}
