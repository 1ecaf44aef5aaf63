// The plug-in state chunk the host keeps with every project: the parameter tree "params" with
// one child "applied" for everything that is not a host parameter, in the framework's binary
// XML wrapper.

#include "plugin/CustomWeightingState.h"
#include "plugin/LinkRegistry.h"
#include "plugin/StateTrees.h"
#include "plugin/TarrowinProcessor.h"
#include "plugin/ToneMatchState.h"
#include "plugin/ValueBlobs.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
namespace ids
{
    // Property and child names of the "applied" tree. getStateInformation writes them and
    // setStateInformation reads the same identifiers, so renaming one leaves that value unread in
    // chunks that were saved earlier.
    const juce::Identifier applied { "applied" }, linkOffsets { "linkOffsets" }, numSections { "numSections" },
        showTooltips { "showTooltips" }, tooltipLang { "tooltipLang" }, meterDispMode { "meterDispMode" },
        measMode { "measMode" }, rmsTimeSec { "rmsTimeSec" }, customSettingsGeneration { "customSettingsGeneration" },
        hiddenVocalMask { "hiddenVocalMask" }, instanceName { "instanceName" }, instFrozen { "instFrozen" },
        instMatchGain { "instMatchGain" }, instMeasuredLufs { "instMeasuredLufs" }, instTrimStart { "instTrimStart" },
        instTrimEnd { "instTrimEnd" }, instAnalysisSeconds { "instAnalysisSeconds" },
        instTargetUiOpen { "instTargetUiOpen" }, instHistory { "instHistory" }, offsetTarget { "offsetTarget" },
        currentAB { "currentAB" }, dynamicsTolerance { "dynamicsTolerance" }, customWeightedRms { "customWeightedRms" },
        section { "section" }, idx { "idx" }, offset { "offset" }, instExcludedRanges { "instExcludedRanges" },
        abSlotA { "abSlotA" }, abSlotB { "abSlotB" }, toneMatch { "toneMatch" };
} // namespace ids

using namespace statetree;

// Narrowing such a double to float would not give a usable value, so NaN, infinity and any
// magnitude beyond the largest float return the fallback instead. For example, 1e39 gives the
// fallback, while -23.5 is returned as -23.5f.
float finiteOr (double value, float fallback)
{
    return std::isfinite (value) && std::abs (value) <= (double) std::numeric_limits<float>::max() ? (float) value : fallback;
}

// The framework's XML parser descends once per nested element, on the host's thread: a document
// nested some ten thousand deep runs it out of stack. The chunk's own elements nest six deep, so
// anything far deeper is damage and is refused before the parser sees it. Markup inside text and
// attribute values is escaped, so a stray '<' can only count too deep, never too shallow.
bool nestsTooDeep (const void* data, int sizeInBytes)
{
    // headerBytes skips the binary wrapper's header in front of the XML text. deepest is the
    // refusal limit, far above the six levels a real chunk uses.
    constexpr int headerBytes = 8, deepest = 256;
    // A null or header-only block is not refused here; getXmlFromBinary decides what it yields.
    if (data == nullptr || sizeInBytes <= headerBytes)
        return false;

    const auto* text = static_cast<const char*> (data) + headerBytes;
    const auto* end = static_cast<const char*> (data) + sizeInBytes;
    int depth = 0;

    for (const auto* c = text; c < end; ++c)
    {
        // Opening tags count, but "<?" and "<!" do not, so the XML declaration and comments never
        // add depth. Tracing "<a><b/></a>" gives depths 1, 2, 1, 0.
        if (*c == '<' && c + 1 < end && c[1] != '/' && c[1] != '?' && c[1] != '!')
        {
            if (++depth > deepest)
                return true;
        }
        else if ((*c == '<' && c + 1 < end && c[1] == '/') || (*c == '/' && c + 1 < end && c[1] == '>'))
        {
            // Depth is held at zero, so stray closers cannot push it negative and let a later run
            // of openers slip under the limit.
            depth = std::max (0, depth - 1);
        }
    }

    // This is only a depth scan; whether the text is well-formed is left to the parser.
    return false;
}

// Returns true only when the list exists, is non-empty and every frame carries the given
// generation. A null or empty list counts as not matching, so a frozen section without custom
// frames is treated as missing data in mode 2.
bool framesCarryGeneration (const std::shared_ptr<const std::vector<trw::CustomRmsFrame>>& frames, int64_t generation)
{
    if (frames == nullptr || frames->empty())
        return false;

    for (const auto& frame : *frames)
        if (frame.generation != generation)
            return false;

    return true;
}
} // namespace

// Starts from a copy of the parameter tree, builds the "applied" child from the atomics and
// section slots, appends it, and only then converts the whole tree to XML and the binary wrapper.
void TarrowinProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto root = parameters.copyState();

    juce::ValueTree applied (ids::applied);
    setFlag (applied, ids::linkOffsets, linkOffsets.load());
    applied.setProperty (ids::numSections, (int) numSections.load(), nullptr);
    setFlag (applied, ids::showTooltips, showTooltips.load());
    applied.setProperty (ids::tooltipLang, (int) tooltipLang.load(), nullptr);
    applied.setProperty (ids::meterDispMode, (int) meterDispMode.load(), nullptr);
    // The measurement mode is clamped to 0..2 on the way out, just as it is on the way in.
    applied.setProperty (ids::measMode, juce::jlimit (0, 2, (int) measMode.load()), nullptr);
    applied.setProperty (ids::rmsTimeSec, (double) rmsTimeSec.load(), nullptr);

    applied.appendChild (writeWeightingTree (getCustomWeighting()), nullptr);

    // The generation is written as text and read back by readUnsigned, which parses the whole
    // string.
    applied.setProperty (ids::customSettingsGeneration, juce::String (customSettingsGeneration.load()), nullptr);
    applied.setProperty (ids::hiddenVocalMask, (int) hiddenVocalMask.load(), nullptr);
    applied.setProperty (ids::instanceName, getInstanceName(), nullptr);

    // No offset is written for the live sections, because the offsets are parameters already held
    // in root. Passing sectionMutex makes writeSectionTree lock only around the history blobs.
    for (int i = 0; i < numSectionSlots; ++i)
        writeSectionTree (applied, i, sections[(size_t) i], nullptr, &sectionMutex);

    setFlag (applied, ids::instFrozen, instFrozen.load());
    applied.setProperty (ids::instMatchGain, (double) instMatchGain.load(), nullptr);
    applied.setProperty (ids::instMeasuredLufs, (double) instMeasuredLufs.load(), nullptr);
    applied.setProperty (ids::instTrimStart, (double) instTrimStart.load(), nullptr);
    applied.setProperty (ids::instTrimEnd, (double) instTrimEnd.load(), nullptr);
    applied.setProperty (ids::instAnalysisSeconds, (double) instAnalysisSeconds.load(), nullptr);
    setFlag (applied, ids::instTargetUiOpen, instTargetUiOpen.load());

    {
        // instHistory and instExcludedRanges are guarded by sectionMutex here as well as in
        // setStateInformation. An empty history is left out rather than written as an empty
        // property.
        const std::lock_guard<std::mutex> lock (sectionMutex);
        const auto history = writeDoubleVector (instHistory);
        applied.appendChild (writeRanges (ids::instExcludedRanges, instExcludedRanges), nullptr);
        if (history.isNotEmpty())
            applied.setProperty (ids::instHistory, history, nullptr);
    }

    applied.setProperty (ids::offsetTarget, getOffsetTargetName(), nullptr);
    applied.setProperty (ids::currentAB, (int) currentAB, nullptr);
    applied.setProperty (ids::dynamicsTolerance, (double) dynamicsTolerance.load(), nullptr);

    // The active slot always carries the live state, never the copy kept when it was left.
    const auto live = captureSnapshot();
    // For example, with currentAB == 1, slot A comes from abSlots[0] and slot B from the live
    // capture.
    writeSnapshotTree (applied, ids::abSlotA, currentAB == 0 ? live : abSlots[0]);
    writeSnapshotTree (applied, ids::abSlotB, currentAB == 1 ? live : abSlots[1]);

    applied.appendChild (writeToneMatchState (getToneMatchSettings()), nullptr);
    // The loudness-keep and FX gain-match trees come from the same live capture as the active
    // slot, so both describe one moment.
    applied.appendChild (writeLoudnessKeepTree (live), nullptr);
    applied.appendChild (trw::FxGainMatchEngine::writeState (live.fxGainMatch), nullptr);

    root.appendChild (applied, nullptr);

    // destData is written only when the tree converts to XML.
    if (auto xml = root.createXml())
        copyXmlToBinary (*xml, destData);
}

// Every early return happens before replaceState, so a chunk that is refused or cannot be parsed
// leaves the current state as it is. The order is: depth guard, parse, clean the root, restore
// parameters, then restore the "applied" state.
void TarrowinProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (nestsTooDeep (data, sizeInBytes))
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr)
        return;

    auto root = juce::ValueTree::fromXml (*xml);
    if (! root.isValid())
        return;

    // The handle is taken before the cleanup loop below removes the child from root; the ValueTree
    // handle still refers to the detached node. When several children are named "applied", the
    // first one is used.
    const auto applied = root.getChildWithName (ids::applied);

    // The parameter tree keeps only the parameter entries; anything else in the root, such as a
    // second "applied", would be saved again and read instead of the real one next time.
    for (int i = root.getNumChildren(); --i >= 0;)
        if (! root.getChild (i).hasType ("PARAM"))
            root.removeChild (i, nullptr);

    // The framework reads a value's leading digits ("800.cOeA8" as 800); a value that is no
    // number as a whole takes its parameter's default instead.
    for (auto entry : root)
    {
        // An entry without a value, or whose whole text is a number such as "0.5", is left alone.
        if (! entry.hasProperty ("value") || parseWholeDouble (entry["value"].toString()).has_value())
            continue;

        // getDefaultValue is normalised, so it is converted back to the parameter's own units,
        // which is how the tree stores values. An entry whose id names no parameter loses its
        // value.
        if (auto* parameter = parameters.getParameter (entry["id"].toString()))
            entry.setProperty ("value", parameter->convertFrom0to1 (parameter->getDefaultValue()), nullptr);
        else
            entry.removeProperty ("value", nullptr);
    }

    parameters.replaceState (root);

    // The tree keeps the stored text until a parameter moves, so a value that is no number or
    // lies outside its range would be saved again as it came. Each entry is rewritten with what
    // the parameter took from it.
    for (auto* parameter : getParameters())
    {
        // Only ranged parameters have an id and a range to convert with, so all others are
        // skipped.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;

        // A normalised value that came out as NaN or infinite is replaced by the default and
        // reported to the host.
        if (! std::isfinite (ranged->getValue()))
            ranged->setValueNotifyingHost (ranged->getDefaultValue());

        // The stored text is replaced with the parameter's current value in real units, so the
        // next save writes what the parameter actually holds.
        auto entry = parameters.state.getChildWithProperty ("id", ranged->getParameterID());
        if (entry.isValid())
            entry.setProperty ("value", ranged->convertFrom0to1 (ranged->getValue()), nullptr);
    }

    // Also without "applied": the engine then takes the defaults and keeps its own id.
    fxGainMatch->setSettings (trw::FxGainMatchEngine::readState (applied));

    {
        // keep starts from a default snapshot. If "applied" is missing, its realtimeMatch child is
        // invalid too, so the reader falls back to mode 0, speed 1 and a target of -18 LUFS.
        ProcessorSnapshot keep;
        readLoudnessKeepTree (applied, keep);
        setLoudnessKeepSettings (keep.keepMode, keep.keepSpeed, keep.keepHold, keep.keepGainDb, keep.keepTargetLufs,
                                 keep.keepTargetReady, keep.keepBypass);
    }

    // Every record is replaced by a loaded one, which no running or finished pass began on:
    // those passes end here and nothing of theirs commits onto what was loaded.
    retireLearnPasses();
    // endInstPass ends the INST pass in the same way.
    endInstPass();

    // A chunk holding parameters only resets the runtime state to the defaults: measurement mode
    // 0, standard K bands, 3 s RMS time and generation 1.
    if (! applied.isValid())
    {
        resetLinkState();
        measMode.store (0);
        adoptMeasurementSettings (trw::weighting::standardKBands(), 3.0f, 1);

        {
            const std::lock_guard<std::mutex> lock (sectionMutex);
            for (auto& section : sections)
            {
                section.excludedRanges.clear();
                section.toneHistory.reset();
                section.toneNeedsRemeasure.store (false);
                section.toneFitMatchDb.store (std::numeric_limits<float>::quiet_NaN());
            }
            instExcludedRanges.clear();
        }

        setToneMatchSettings ({});
        return;
    }

    linkOffsets.store (readFlag (applied, ids::linkOffsets, false));
    // The stored count is not read; every load sets the section count to 16.
    numSections.store (16);
    showTooltips.store (readFlag (applied, ids::showTooltips, false));
    // The tooltip language is held to 0..1 and defaults to 1.
    tooltipLang.store ((int32_t) juce::jlimit<int64_t> (0, 1, readInteger (applied, ids::tooltipLang, 1)));
    // Clamping to ±1e6 keeps the float cast finite. readDouble already rejects NaN and infinity in
    // the text.
    setDynamicsTolerance ((float) juce::jlimit (-1.0e6, 1.0e6, readDouble (applied, ids::dynamicsTolerance, 3.0)));
    meterDispMode.store ((int32_t) juce::jlimit<int64_t> (0, 2, readInteger (applied, ids::meterDispMode, 1)));
    measMode.store ((int32_t) juce::jlimit<int64_t> (0, 2, readInteger (applied, ids::measMode, 0)));

    // The link state is reset after the flags are stored, and learning is aborted on every
    // registered instance, not just this one.
    resetLinkState();
    LinkRegistry::instance().abortLearningOnAll();

    // The RMS time is held to 0.5..10 s and defaults to 3 s. Stored "25" gives 10.
    const auto rmsTime = (float) juce::jlimit (0.5, 10.0, readDouble (applied, ids::rmsTimeSec, 3.0));
    rmsTimeSec.store (rmsTime);
    const auto bandsTree = applied.getChildWithName (ids::customWeightedRms);
    const auto bands = bandsTree.isValid() ? readWeightingTree (bandsTree) : trw::weighting::standardKBands();
    // The generation is clamped to at least 1 and at most the int64 maximum, so the cast to
    // int64_t below stays positive. Stored "0" gives 1, and "-4" reads as 0 and so also gives 1.
    const auto generation = juce::jlimit<uint64_t> (1, (uint64_t) std::numeric_limits<int64_t>::max(),
                                                    readUnsigned (applied, ids::customSettingsGeneration, 1));
    adoptMeasurementSettings (bands, rmsTime, generation);

    hiddenVocalMask.store ((int32_t) readInteger (applied, ids::hiddenVocalMask, 0));
    setInstanceName (applied[ids::instanceName].toString());
    setOffsetTargetName (applied[ids::offsetTarget].toString());

    {
        // Tone data of every slot is cleared first, so a slot that has no section child in the
        // chunk keeps nothing from before.
        const std::lock_guard<std::mutex> lock (sectionMutex);
        for (auto& section : sections)
        {
            section.excludedRanges.clear();
            section.toneHistory.reset();
            section.toneNeedsRemeasure.store (false);
            section.toneFitMatchDb.store (std::numeric_limits<float>::quiet_NaN());
        }
    }
    for (auto& captured : capturedToneHistory)
        LinkSlot::storeSharedSnapshot (captured, std::shared_ptr<trw::tone::History> {});

    for (const auto& child : applied)
    {
        if (! child.hasType (ids::section))
            continue;

        // A missing idx reads as -1 and is skipped, like any index outside the slots. When two
        // children share an index, the later one overwrites the earlier.
        const auto index = readInteger (child, ids::idx, -1);
        if (index < 0 || index >= numSectionSlots)
            continue;

        auto& section = sections[(size_t) index];
        // Values are read before histories because readSectionHistories uses the just-stored
        // seconds as the default for analysisSeconds.
        readSectionValues (child, section);
        {
            const std::lock_guard<std::mutex> lock (sectionMutex);
            readSectionHistories (child, section);
        }

        // A stored offset goes to its host parameter, clamped to ±12 dB and normalised. A child
        // without an offset leaves the parameter as it is.
        if (child.hasProperty (ids::offset))
            if (auto* parameter = parameters.getParameter (makeOffsetParamId ((int) index)))
                parameter->setValueNotifyingHost (
                    parameter->convertTo0to1 ((float) juce::jlimit (-12.0, 12.0, readDouble (child, ids::offset, 0.0))));

        // Flags are read before forgetImplausibleLearning, so an implausible section also loses
        // the link group it was just given.
        readSectionFlags (child, section);
        {
            const std::lock_guard<std::mutex> lock (sectionMutex);
            forgetImplausibleLearning (section);
        }
    }

    {
        // Mode 2 needs both custom frame lists stamped with the loaded generation, mode 1 needs
        // both analysis frame lists, and mode 0 never marks data missing. Only frozen sections are
        // checked. For example, a frozen section in mode 2 whose frames carry generation 4 while 5
        // was loaded is marked missing and reset to -120 LUFS and 0 dB gain.
        const auto mode = juce::jlimit (0, 2, (int) measMode.load());
        const std::lock_guard<std::mutex> lock (sectionMutex);

        for (auto& section : sections)
        {
            const bool customOk = framesCarryGeneration (section.customSelfFrames, (int64_t) generation)
                               && framesCarryGeneration (section.customPartnerFrames, (int64_t) generation);
            const bool framesOk = section.selfFrames != nullptr && ! section.selfFrames->empty()
                               && section.partnerFrames != nullptr && ! section.partnerFrames->empty();
            const bool missing = section.frozen.load() && ((mode == 2 && ! customOk) || (mode == 1 && ! framesOk));

            section.modeDataMissing.store (missing);
            if (mode == 2 && missing)
            {
                section.selfLufs.store (-120.0f);
                section.partnerLufs.store (-120.0f);
                section.gainDb.store (0.0f);
            }
        }
    }

    // The INST match gain is held to +-24 dB wherever it is made; a larger stored one is damage.
    const auto measured = finiteOr (readDouble (applied, ids::instMeasuredLufs, -120.0), -120.0f);
    // One implausible measurement clears every INST learned value below. For example, 45 LUFS
    // gives frozen false, gain 0, trims 0..1 and an empty history.
    const bool plausible = isPlausibleLearnedLufs (measured);
    const auto frozen = plausible && readFlag (applied, ids::instFrozen, false);
    instFrozen.store (frozen);
    instMatchGain.store (plausible ? (float) juce::jlimit (-24.0, 24.0, readDouble (applied, ids::instMatchGain, 0.0)) : 0.0f);
    instMeasuredLufs.store (plausible ? measured : -120.0f);

    {
        const std::lock_guard<std::mutex> lock (sectionMutex);
        // The trims and the INST history share sectionMutex with the audio-side readers of these
        // fields.
        instTrimStart.store (plausible ? (float) juce::jlimit (0.0, 1.0, readDouble (applied, ids::instTrimStart, 0.0)) : 0.0f);
        instTrimEnd.store (plausible ? (float) juce::jlimit (0.0, 1.0, readDouble (applied, ids::instTrimEnd, 1.0)) : 1.0f);
        instAnalysisSeconds.store (plausible ? finiteOr (readDouble (applied, ids::instAnalysisSeconds, 0.0), 0.0f) : 0.0f);
        instHistory = plausible ? readDoubleVector (applied[ids::instHistory]) : std::vector<double> {};
        instExcludedRanges = plausible ? readRanges (applied.getChildWithName (ids::instExcludedRanges))
                                       : std::vector<ExcludedRange> {};
    }

    // Whether the INST target UI is open defaults to the frozen state just derived.
    instTargetUiOpen.store (readFlag (applied, ids::instTargetUiOpen, frozen));

    {
        trw::ToneMatchSettings tone;
        readToneMatchState (applied.getChildWithName (ids::toneMatch), tone);
        setToneMatchSettings (tone);
    }

    // The active A/B slot is clamped to 0..1.
    currentAB = (int32_t) juce::jlimit<int64_t> (0, 1, readInteger (applied, ids::currentAB, 0));

    // A slot without a stored tree takes a capture of the state loaded above, so this loop must
    // run after everything else has been restored.
    for (const auto& [type, slot] : { std::pair { ids::abSlotA, 0 }, std::pair { ids::abSlotB, 1 } })
    {
        const auto tree = applied.getChildWithName (type);
        if (tree.isValid())
            readSnapshotTree (tree, abSlots[(size_t) slot]);
        else
            abSlots[(size_t) slot] = captureSnapshot();
    }

    // The frozen offsets are taken from the raw offsets after the section loop has set the offset
    // parameters.
    for (int s = 0; s < numSectionSlots; ++s)
        frozenOffset[(size_t) s].store (getRawOffsetDb (s));
    lastInstOffset.store (readRaw (rawInstOffset, 0.0f));

    for (int s = 0; s < numSectionSlots; ++s)
        renewSectionRevision (s);
    // fetch_add returns the previous count, so adding 1 stores the new one. For example, a counter
    // at 7 becomes 8, and 8 is stored.
    instDataRevision.store (dataRevisionCounter.fetch_add (1) + 1);
    offsetChangeCounter.fetch_add (1);
}
