#include "plugin/StateTrees.h"

#include "plugin/CustomWeightingState.h"
#include "plugin/TarrowinProcessor.h"
#include "plugin/ValueBlobs.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace
{
namespace ids
{
    const juce::Identifier section { "section" }, idx { "idx" }, frozen { "frozen" }, gainDb { "gainDb" },
        selfLufs { "selfLufs" }, partnerLufs { "partnerLufs" }, seconds { "seconds" },
        analysisSeconds { "analysisSeconds" }, trimStart { "trimStart" }, trimEnd { "trimEnd" },
        excludedRanges { "excludedRanges" }, selfHistory { "selfHistory" }, partnerHistory { "partnerHistory" },
        selfFrames { "selfFrames" }, partnerFrames { "partnerFrames" }, customSelfFrames { "customSelfFrames" },
        customPartnerFrames { "customPartnerFrames" }, offset { "offset" }, bypass { "bypass" }, locked { "locked" },
        linkGroup { "linkGroup" }, toneNeedsRemeasure { "toneNeedsRemeasure" }, toneGainMatched { "toneGainMatched" },
        toneHistory { "toneHistory" };

    const juce::Identifier realtimeMatch { "realtimeMatch" }, mode { "mode" }, speed { "speed" }, hold { "hold" },
        gain { "gain" }, targetLufs { "targetLufs" }, targetReady { "targetReady" };

    const juce::Identifier linkOffsets { "linkOffsets" }, sectionIdx { "sectionIdx" }, measMode { "measMode" },
        rmsTime { "rmsTime" }, customSettingsGeneration { "customSettingsGeneration" }, instOffset { "instOffset" },
        instFrozen { "instFrozen" }, instMatchGain { "instMatchGain" }, instMeasuredLufs { "instMeasuredLufs" },
        instTrimStart { "instTrimStart" }, instTrimEnd { "instTrimEnd" }, instAnalysisSeconds { "instAnalysisSeconds" },
        instHistory { "instHistory" }, instExcludedRanges { "instExcludedRanges" }, customWeightedRms { "customWeightedRms" },
        toneMatch { "toneMatch" }, fxGainMatch { "fxGainMatch" };
} // namespace ids

std::string attributeText (const juce::ValueTree& tree, const juce::Identifier& key)
{
    return tree[key].toString().trim().toStdString();
}

float clampedFloat (double value, float low, float high)
{
    return (float) juce::jlimit ((double) low, (double) high, value);
}

// A double narrowed to float must stay finite, or the default is taken.
float finiteFloat (double value, float fallback)
{
    return std::isfinite (value) && std::abs (value) <= (double) std::numeric_limits<float>::max() ? (float) value : fallback;
}
} // namespace

namespace statetree
{
bool readFlag (const juce::ValueTree& tree, const juce::Identifier& key, bool fallback)
{
    return tree.hasProperty (key) ? readInteger (tree, key, 0) != 0 : fallback;
}

// The framework's own text-to-number conversions overflow on long digit strings; a stored
// chunk is outside input, so these saturate instead.
int64_t readInteger (const juce::ValueTree& tree, const juce::Identifier& key, int64_t fallback)
{
    if (! tree.hasProperty (key))
        return fallback;

    const auto text = attributeText (tree, key);
    errno = 0;
    char* end = nullptr;
    const auto value = std::strtoll (text.c_str(), &end, 10);
    return end == text.c_str() ? 0 : (int64_t) value;
}

uint64_t readUnsigned (const juce::ValueTree& tree, const juce::Identifier& key, uint64_t fallback)
{
    if (! tree.hasProperty (key))
        return fallback;

    const auto text = attributeText (tree, key);
    if (! text.empty() && text.front() == '-')
        return 0;

    char* end = nullptr;
    const auto value = std::strtoull (text.c_str(), &end, 10);
    return end == text.c_str() ? 0 : (uint64_t) value;
}

double readDouble (const juce::ValueTree& tree, const juce::Identifier& key, double fallback)
{
    if (! tree.hasProperty (key))
        return fallback;

    const auto text = attributeText (tree, key);
    char* end = nullptr;
    const auto value = std::strtod (text.c_str(), &end);
    if (end == text.c_str())
        return 0.0; // what the framework makes of text that is no number

    return std::isfinite (value) ? value : fallback;
}

void setFlag (juce::ValueTree& tree, const juce::Identifier& key, bool value)
{
    tree.setProperty (key, value ? 1 : 0, nullptr);
}
} // namespace statetree

using namespace statetree;

//==============================================================================
void writeSectionValues (juce::ValueTree& tree, int index, const SectionState& section)
{
    tree.setProperty (ids::idx, index, nullptr);
    setFlag (tree, ids::frozen, section.frozen.load());
    tree.setProperty (ids::gainDb, (double) section.gainDb.load(), nullptr);
    tree.setProperty (ids::selfLufs, (double) section.selfLufs.load(), nullptr);
    tree.setProperty (ids::partnerLufs, (double) section.partnerLufs.load(), nullptr);
    tree.setProperty (ids::seconds, (double) section.seconds.load(), nullptr);
}

void writeSectionHistories (juce::ValueTree& tree, const SectionState& section)
{
    tree.setProperty (ids::analysisSeconds, (double) section.analysisSeconds.load(), nullptr);
    tree.setProperty (ids::trimStart, (double) section.trimStart.load(), nullptr);
    tree.setProperty (ids::trimEnd, (double) section.trimEnd.load(), nullptr);
    tree.appendChild (writeRanges (ids::excludedRanges, section.excludedRanges), nullptr);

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

void writeSectionTree (juce::ValueTree& parent, int index, const SectionState& section, const float* offsetDb,
                       std::mutex* sectionMutex)
{
    juce::ValueTree tree (ids::section);
    writeSectionValues (tree, index, section);

    {
        std::unique_lock<std::mutex> lock;
        if (sectionMutex != nullptr)
            lock = std::unique_lock<std::mutex> (*sectionMutex);
        writeSectionHistories (tree, section);
    }

    if (offsetDb != nullptr)
        tree.setProperty (ids::offset, (double) *offsetDb, nullptr);

    writeSectionFlags (tree, section);
    setFlag (tree, ids::toneNeedsRemeasure, section.toneNeedsRemeasure.load());
    setFlag (tree, ids::toneGainMatched, section.toneGainMatched.load());

    // Tone histories are written once Tone Match captures them; none exists before.
    parent.appendChild (tree, nullptr);
}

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
    section.analysisSeconds.store (finiteFloat (readDouble (tree, ids::analysisSeconds, seconds), seconds));

    auto start = clampedFloat (readDouble (tree, ids::trimStart, 0.0), 0.0f, 1.0f);
    auto end = clampedFloat (readDouble (tree, ids::trimEnd, 1.0), 0.0f, 1.0f);
    if (start > end)
        std::swap (start, end);
    section.trimStart.store (start);
    section.trimEnd.store (end);

    section.excludedRanges = readRanges (tree.getChildWithName (ids::excludedRanges));
    section.selfHistory = readDoubleVector (tree[ids::selfHistory]);
    section.partnerHistory = readDoubleVector (tree[ids::partnerHistory]);
    section.selfFrames = readAnalysisFrames (tree[ids::selfFrames]);
    section.partnerFrames = readAnalysisFrames (tree[ids::partnerFrames]);
    section.customSelfFrames = readCustomRmsFrames (tree[ids::customSelfFrames]);
    section.customPartnerFrames = readCustomRmsFrames (tree[ids::customPartnerFrames]);
    section.toneHistory.reset();
    section.toneNeedsRemeasure.store (readFlag (tree, ids::toneNeedsRemeasure, false));
    section.toneGainMatched.store (readFlag (tree, ids::toneGainMatched, false));
}

void readSectionFlags (const juce::ValueTree& tree, SectionState& section)
{
    section.bypass.store (readFlag (tree, ids::bypass, false));
    section.locked.store (readFlag (tree, ids::locked, false));
    section.linkGroup.store ((int32_t) juce::jlimit<int64_t> (0, 3, readInteger (tree, ids::linkGroup, 0)));
}

//==============================================================================
juce::ValueTree writeLoudnessKeepTree (const ProcessorSnapshot& snapshot)
{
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
    const auto tree = parent.getChildWithName (ids::realtimeMatch);

    // Trees from before the target existed carry a mode that meant something else.
    const bool hasTarget = tree.hasProperty (ids::targetLufs);
    snapshot.keepMode = hasTarget ? (int32_t) juce::jlimit<int64_t> (0, 1, readInteger (tree, ids::mode, 0)) : 0;
    snapshot.keepSpeed = (int32_t) juce::jlimit<int64_t> (0, 2, readInteger (tree, ids::speed, 1));
    snapshot.keepHold = readFlag (tree, ids::hold, false);
    snapshot.keepGainDb = clampedFloat (readDouble (tree, ids::gain, 0.0), -24.0f, 24.0f);

    const auto target = readDouble (tree, ids::targetLufs, std::numeric_limits<double>::quiet_NaN());
    if (hasTarget && ! std::isfinite (target))
    {
        snapshot.keepTargetLufs = -18.0f;
        snapshot.keepTargetReady = false;
    }
    else
    {
        snapshot.keepTargetLufs = hasTarget ? clampedFloat (target, -60.0f, 0.0f) : -18.0f;
        snapshot.keepTargetReady = readFlag (tree, ids::targetReady, false);
    }

    snapshot.keepBypass = readFlag (tree, ids::bypass, false);
}

juce::ValueTree keptChildOrEmpty (const juce::ValueTree& kept, const juce::Identifier& type)
{
    return kept.isValid() && kept.hasType (type) ? kept.createCopy() : juce::ValueTree (type);
}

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

    tree.appendChild (keptChildOrEmpty (snapshot.toneMatchTree, ids::toneMatch), nullptr);
    tree.appendChild (writeLoudnessKeepTree (snapshot), nullptr);
    tree.appendChild (keptChildOrEmpty (snapshot.fxGainMatchTree, ids::fxGainMatch), nullptr);
    parent.appendChild (tree, nullptr);
}

void TarrowinProcessor::readSnapshotTree (const juce::ValueTree& tree, ProcessorSnapshot& snapshot)
{
    readLoudnessKeepTree (tree, snapshot);
    snapshot.fxGainMatchTree = tree.getChildWithName (ids::fxGainMatch).createCopy();
    snapshot.linkOffsets = readFlag (tree, ids::linkOffsets, false);
    snapshot.toneMatchTree = tree.getChildWithName (ids::toneMatch).createCopy();
    snapshot.section = (int32_t) juce::jlimit<int64_t> (std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
                                                        readInteger (tree, ids::sectionIdx, 0));
    snapshot.measurementMode = (int32_t) juce::jlimit<int64_t> (0, 2, readInteger (tree, ids::measMode, measMode.load()));
    snapshot.rmsTimeSec = clampedFloat (readDouble (tree, ids::rmsTime, rmsTimeSec.load()), 0.5f, 10.0f);

    const auto bandsTree = tree.getChildWithName (ids::customWeightedRms);
    snapshot.customBands = bandsTree.isValid() ? readWeightingTree (bandsTree) : getCustomWeighting();
    snapshot.settingsGeneration = std::min<uint64_t> (readUnsigned (tree, ids::customSettingsGeneration, customSettingsGeneration.load()),
                                                      (uint64_t) std::numeric_limits<int64_t>::max());

    snapshot.targetLufs = clampedFloat (readDouble (tree, ids::targetLufs, -18.0), -36.0f, -6.0f);
    snapshot.instOffset = clampedFloat (readDouble (tree, ids::instOffset, 0.0), -6.0f, 6.0f);
    snapshot.instFrozen = readFlag (tree, ids::instFrozen, false);
    snapshot.instMatchGain = finiteFloat (readDouble (tree, ids::instMatchGain, 0.0), 0.0f);
    snapshot.instMeasuredLufs = finiteFloat (readDouble (tree, ids::instMeasuredLufs, -120.0), -120.0f);
    snapshot.instTrimStart = clampedFloat (readDouble (tree, ids::instTrimStart, 0.0), 0.0f, 1.0f);
    snapshot.instTrimEnd = clampedFloat (readDouble (tree, ids::instTrimEnd, 1.0), 0.0f, 1.0f);
    snapshot.instAnalysisSeconds = finiteFloat (readDouble (tree, ids::instAnalysisSeconds, 0.0), 0.0f);
    snapshot.instHistory = readDoubleVector (tree[ids::instHistory]);
    snapshot.instExcludedRanges = readRanges (tree.getChildWithName (ids::instExcludedRanges));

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
    }
}
