/*
 * Converts Tone Match settings to a value tree and back, and packs a captured spectrum history
 * into a base64 blob and back. Writing sanitises a copy, stores the global fields, the reference
 * as four bytes per band, and one child per section. Reading starts from defaults, takes nothing
 * from a tree of another version, and sanitises what it read. sameToneMatchState compares two
 * settings by their written trees. A history blob has a fixed header followed by fixed-size
 * frames, and reading checks its size, magic, rate and frame times before it returns anything.
 */
#include "plugin/ToneMatchState.h"

#include "plugin/LittleEndian.h"
#include "plugin/StateTrees.h"
#include "plugin/ValueBlobs.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
constexpr int stateVersion = 1;
// One float per band, four bytes each, written with putFloat and read with getFloat.
constexpr size_t referenceBytes = (size_t) trw::tone::numBands * 4;

constexpr uint32_t olderCaptureMagic = 0x544F4E31; // "TON1"
constexpr uint32_t currentCaptureMagic = 0x544F4E32; // "TON2"
// Magic (4 bytes) + frame count (4) + duration double (8) + sample rate double (8) + truncated
// flag (1) = 25, matching the offsets used in writeHistoryBlob.
constexpr size_t historyHeaderBytes = 25;
// An 8-byte frame time, then one 16-bit stored level per band.
constexpr size_t historyFrameBytes = 8 + (size_t) trw::tone::numBands * 2;
// Upper bound handed to the decoder, so text longer than a full history is refused before any
// parsing.
constexpr size_t maxHistoryBytes = historyHeaderBytes + historyFrameBytes * trw::tone::History::maxFrames;

namespace ids
{
    const juce::Identifier toneMatch { "toneMatch" }, version { "version" }, enabled { "enabled" },
        referenceValid { "referenceValid" }, strength { "strength" }, lowHz { "lowHz" }, highHz { "highHz" },
        reference { "reference" }, spectrumStatistic { "spectrumStatistic" };

    const juce::Identifier toneSection { "toneSection" }, index { "index" }, individualFit { "individualFit" },
        slope { "slope" }, appliedSlope { "appliedSlope" }, valid { "valid" }, bypassed { "bypassed" },
        manualOffset { "manualOffset" }, pivotHz { "pivotHz" }, manualPivotHz { "manualPivotHz" },
        autoPivotHz { "autoPivotHz" };
} // namespace ids

using namespace littleendian;

// A number beyond the float range has no float value, so it takes the key's default as the
// rest of the chunk does.
float readFloat (const juce::ValueTree& tree, const juce::Identifier& key, float fallback)
{
    const auto value = statetree::readDouble (tree, key, (double) fallback);
    return std::abs (value) <= (double) std::numeric_limits<float>::max() ? (float) value : fallback;
}

// Saturates, so a huge stored number cannot wrap round to a meaningful statistic.
int32_t readInt32 (const juce::ValueTree& tree, const juce::Identifier& key, int32_t fallback)
{
    const auto value = statetree::readInteger (tree, key, fallback);
    return (int32_t) std::clamp<int64_t> (value, std::numeric_limits<int32_t>::min(),
                                          std::numeric_limits<int32_t>::max());
}

// Hundredths of a dB, halves away from zero. NaN is no level at all, stored as the floor.
int16_t storedLevel (float db) noexcept
{
    // The floor goes through the same hundredths scaling as any other level, so it reads back as
    // noLevelDb to within 0.01 dB.
    if (std::isnan (db))
        return (int16_t) std::lround ((double) trw::tone::noLevelDb * 100.0);

    // The clamp keeps the result within int16: -200..100 dB becomes -20000..10000. For example,
    // -3.456 dB gives -345.6, which rounds to -346.
    return (int16_t) std::lround (std::clamp ((double) db, -200.0, 100.0) * 100.0);
}

juce::ValueTree writeSection (const trw::ToneMatchSettings& settings, size_t s)
{
    // A section without its own fit stores the global strength and band limits. Read back, it
    // therefore gets them as its section values, with individualFit false.
    const bool own = settings.individualFit[s];

    juce::ValueTree section (ids::toneSection);
    section.setProperty (ids::index, (int) s, nullptr);
    statetree::setFlag (section, ids::individualFit, own);
    section.setProperty (ids::strength, (double) (own ? settings.sectionStrength[s] : settings.strength), nullptr);
    section.setProperty (ids::lowHz, (double) (own ? settings.sectionLowHz[s] : settings.lowHz), nullptr);
    section.setProperty (ids::highHz, (double) (own ? settings.sectionHighHz[s] : settings.highHz), nullptr);
    section.setProperty (ids::slope, (double) settings.slope[s], nullptr);
    section.setProperty (ids::appliedSlope, (double) settings.appliedSlope[s], nullptr);
    statetree::setFlag (section, ids::valid, settings.valid[s]);
    statetree::setFlag (section, ids::bypassed, settings.bypassed[s]);
    section.setProperty (ids::manualOffset, (double) settings.manualOffset[s], nullptr);
    // The pivot in effect is saved next to both source pivots. readSection uses it only as the
    // fallback for the fitted pivot.
    section.setProperty (ids::pivotHz, (double) settings.pivotHz ((int) s), nullptr);
    section.setProperty (ids::manualPivotHz, (double) settings.manualPivotHz[s], nullptr);
    section.setProperty (ids::autoPivotHz, (double) settings.autoPivotHz[s], nullptr);
    return section;
}

void readSection (const juce::ValueTree& section, trw::ToneMatchSettings& settings, size_t s)
{
    settings.individualFit[s] = statetree::readFlag (section, ids::individualFit, false);
    // These defaults are the global values, so readToneMatchState must read the globals before it
    // reads any section child.
    settings.sectionStrength[s] = readFloat (section, ids::strength, settings.strength);
    settings.sectionLowHz[s] = readFloat (section, ids::lowHz, settings.lowHz);
    settings.sectionHighHz[s] = readFloat (section, ids::highHz, settings.highHz);
    settings.slope[s] = readFloat (section, ids::slope, 0.0f);
    settings.appliedSlope[s] = readFloat (section, ids::appliedSlope, 0.0f);
    settings.valid[s] = statetree::readFlag (section, ids::valid, false);
    settings.bypassed[s] = statetree::readFlag (section, ids::bypassed, false);
    settings.manualOffset[s] = readFloat (section, ids::manualOffset, 0.0f);
    settings.manualPivotHz[s] = readFloat (section, ids::manualPivotHz, 0.0f);
    // Trees that stored only the pivot in effect still give the fitted pivot a value.
    const auto pivotInEffect = readFloat (section, ids::pivotHz, 1000.0f);
    settings.autoPivotHz[s] = readFloat (section, ids::autoPivotHz, pivotInEffect);
}
} // namespace

//==================================================================================================

juce::ValueTree writeToneMatchState (const trw::ToneMatchSettings& settings)
{
    auto copy = settings;
    // Writing the sanitised copy means two settings that sanitise alike produce equivalent trees.
    copy.sanitise();

    juce::ValueTree tree (ids::toneMatch);
    tree.setProperty (ids::version, stateVersion, nullptr);
    statetree::setFlag (tree, ids::enabled, copy.enabled);
    statetree::setFlag (tree, ids::referenceValid, copy.referenceValid);
    tree.setProperty (ids::strength, (double) copy.strength, nullptr);
    tree.setProperty (ids::lowHz, (double) copy.lowHz, nullptr);
    tree.setProperty (ids::highHz, (double) copy.highHz, nullptr);

    juce::MemoryBlock reference (referenceBytes, true);
    auto* bytes = static_cast<uint8_t*> (reference.getData());
    for (size_t b = 0; b < copy.reference.size(); ++b)
        putFloat (bytes + 4 * b, copy.reference[b]);
    tree.setProperty (ids::reference, reference.toBase64Encoding(), nullptr);

    for (size_t s = 0; s < (size_t) trw::tone::numSections; ++s)
        tree.appendChild (writeSection (copy, s), nullptr);

    tree.setProperty (ids::spectrumStatistic, (int) copy.spectrumStatistic, nullptr);
    return tree;
}

bool readToneMatchState (const juce::ValueTree& tree, trw::ToneMatchSettings& settings)
{
    // Reset first, so a false return leaves plain defaults rather than a mix of old and new
    // values.
    settings = trw::ToneMatchSettings();

    // A tree of another version may mean anything, so none of it is taken.
    if (! tree.isValid() || ! tree.hasType (ids::toneMatch)
        || statetree::readInteger (tree, ids::version, 0) != stateVersion)
        return false;

    settings.enabled = statetree::readFlag (tree, ids::enabled, false);
    // Not the constructor's 2: a tree without it holds a reference of unknown kind, to be recomputed.
    settings.spectrumStatistic = readInt32 (tree, ids::spectrumStatistic, 1);
    settings.referenceValid = statetree::readFlag (tree, ids::referenceValid, false);
    settings.strength = readFloat (tree, ids::strength, 0.6f);
    settings.lowHz = readFloat (tree, ids::lowHz, 200.0f);
    settings.highHz = readFloat (tree, ids::highHz, 8000.0f);

    juce::MemoryBlock reference;
    // The reference must decode to exactly one float per band. Otherwise the band values keep
    // their defaults and the reference is marked not valid.
    if (decodeCanonicalBase64 (tree[ids::reference].toString(), reference, referenceBytes, referenceBytes))
    {
        const auto* bytes = static_cast<const uint8_t*> (reference.getData());
        for (size_t b = 0; b < settings.reference.size(); ++b)
            settings.reference[b] = getFloat (bytes + 4 * b);
    }
    else
    {
        settings.referenceValid = false;
    }

    // Children may come in any order. Anything that is not a section or has an index out of range
    // is skipped. A repeated index is overwritten by the later child, and a section with no child
    // keeps its defaults.
    for (const auto& section : tree)
    {
        if (! section.hasType (ids::toneSection))
            continue;

        const auto index = statetree::readInteger (section, ids::index, -1);
        if (index < 0 || index >= trw::tone::numSections)
            continue;

        readSection (section, settings, (size_t) index);
    }

    // Values are sanitised here, once they have been read in and before they are handed back.
    settings.sanitise();
    return true;
}

bool sameToneMatchState (const trw::ToneMatchSettings& a, const trw::ToneMatchSettings& b)
{
    // Equality is judged on the written form, so only what writeToneMatchState stores, after
    // sanitising, decides whether two settings are the same.
    return writeToneMatchState (a).isEquivalentTo (writeToneMatchState (b));
}


namespace trw::tone
{
juce::String writeHistoryBlob (const History& history)
{
    const auto n = history.frames.size();
    // An empty history, or one over the frame limit, yields an empty string instead of a blob.
    if (n == 0 || n > History::maxFrames)
        return {};

    juce::MemoryBlock block (historyHeaderBytes + historyFrameBytes * n, true);
    auto* bytes = static_cast<uint8_t*> (block.getData());

    // The magic records whether the capture is current; readHistoryBlob turns it back into
    // currentCapture.
    putUnsigned (bytes, history.currentCapture ? currentCaptureMagic : olderCaptureMagic, 4);
    putUnsigned (bytes + 4, (uint32_t) n, 4);
    putDouble (bytes + 8, history.durationSeconds);
    putDouble (bytes + 16, history.sampleRate);
    bytes[24] = (uint8_t) (history.truncated ? 1 : 0);

    for (size_t k = 0; k < n; ++k)
    {
        const auto& frame = history.frames[k];
        auto* record = bytes + historyHeaderBytes + historyFrameBytes * k;
        putDouble (record, frame.timeSeconds);

        for (size_t b = 0; b < frame.bandDb.size(); ++b)
            putUnsigned (record + 8 + 2 * b, (uint16_t) storedLevel (frame.bandDb[b]), 2);
    }

    return block.toBase64Encoding();
}

std::shared_ptr<const History> readHistoryBlob (const juce::String& text)
{
    juce::MemoryBlock block;
    // The decoded size must lie between a bare header and a full history.
    if (! decodeCanonicalBase64 (text, block, historyHeaderBytes, maxHistoryBytes))
        return nullptr;

    const auto* bytes = static_cast<const uint8_t*> (block.getData());

    const auto magic = (uint32_t) getUnsigned (bytes, 4);
    if (magic != olderCaptureMagic && magic != currentCaptureMagic)
        return nullptr;

    // The count is taken as signed, so a count with the top bit set comes out negative and fails
    // the n < 1 test.
    const auto n = (int32_t) getUnsigned (bytes + 4, 4);
    // The exact size check refuses a blob whose frame count and length disagree, whether it is
    // truncated or padded.
    if (n < 1 || (size_t) n > History::maxFrames || block.getSize() != historyHeaderBytes + historyFrameBytes * (size_t) n)
        return nullptr;

    auto history = std::make_shared<History>();
    history->currentCapture = magic == currentCaptureMagic;
    history->durationSeconds = getDouble (bytes + 8);
    history->sampleRate = getDouble (bytes + 16);
    history->truncated = bytes[24] != 0;

    // Duration must be positive and finite. Sample rate must lie between 8000 and 768000.
    if (! std::isfinite (history->durationSeconds) || history->durationSeconds <= 0.0
        || ! std::isfinite (history->sampleRate) || history->sampleRate < 8000.0 || history->sampleRate > 768000.0)
        return nullptr;

    history->frames = constructFrames ((size_t) n);

    // Starting from zero rejects a negative first time. Each later time may equal but not precede
    // the one before, and none may pass the duration.
    auto previousTime = 0.0;
    for (size_t k = 0; k < (size_t) n; ++k)
    {
        auto& frame = history->frames[k];
        const auto* record = bytes + historyHeaderBytes + historyFrameBytes * k;

        frame.timeSeconds = getDouble (record);
        if (! std::isfinite (frame.timeSeconds) || frame.timeSeconds < previousTime
            || frame.timeSeconds > history->durationSeconds)
            return nullptr;
        previousTime = frame.timeSeconds;

        for (size_t b = 0; b < frame.bandDb.size(); ++b)
            frame.bandDb[b] = (float) ((int16_t) getUnsigned (record + 8 + 2 * b, 2) * 0.01);
    }

    return history;
}
} // namespace trw::tone
