#pragma once

#include "plugin/ProcessorSnapshot.h"
#include "plugin/SectionState.h"

#include <juce_data_structures/juce_data_structures.h>

#include <mutex>
#include <optional>

// The tree forms of the section records, the Loudness Keep settings and the A/B snapshots
// inside the state chunk. Readers never fail: a missing key takes its default, numbers are
// clamped, a value that is not a finite number reads as the default, and a blob that does not
// decode gives no list.
namespace statetree
{
// The value of a text that is a decimal number as a whole (spaces around it allowed), else none.
std::optional<double> parseWholeDouble (const juce::String& text);

// Attribute text as the chunk stores it, read without trusting it.
bool readFlag (const juce::ValueTree& tree, const juce::Identifier& key, bool fallback);
int64_t readInteger (const juce::ValueTree& tree, const juce::Identifier& key, int64_t fallback);
uint64_t readUnsigned (const juce::ValueTree& tree, const juce::Identifier& key, uint64_t fallback);
double readDouble (const juce::ValueTree& tree, const juce::Identifier& key, double fallback);

void setFlag (juce::ValueTree& tree, const juce::Identifier& key, bool value);
} // namespace statetree

void writeSectionTree (juce::ValueTree& parent, int index, const SectionState& section, const float* offsetDb,
                       std::mutex* sectionMutex);
void writeSectionValues (juce::ValueTree& tree, int index, const SectionState& section);
void writeSectionHistories (juce::ValueTree& tree, const SectionState& section);
void writeSectionFlags (juce::ValueTree& tree, const SectionState& section);

void readSectionValues (const juce::ValueTree& tree, SectionState& section);
// The caller holds the section mutex when the record is a live one.
void readSectionHistories (const juce::ValueTree& tree, SectionState& section);
void readSectionFlags (const juce::ValueTree& tree, SectionState& section);

// Learned loudness that a meter can produce from audio: -120 ("no value") up to +30 LUFS.
bool isPlausibleLearnedLufs (double lufs);

// A section whose self or partner loudness no meter could have produced reads as not learned,
// as after a reset of the section; the caller holds the section mutex for a live record.
void forgetImplausibleLearning (SectionState& section);

juce::ValueTree writeLoudnessKeepTree (const ProcessorSnapshot& snapshot);
// Reads the "realtimeMatch" child of `parent`; without one every value takes its default.
void readLoudnessKeepTree (const juce::ValueTree& parent, ProcessorSnapshot& snapshot);

void writeSnapshotTree (juce::ValueTree& parent, const juce::Identifier& type, const ProcessorSnapshot& snapshot);

