#pragma once

#include "engines/ToneMatchSettings.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <memory>

// The stored forms of Tone Match: the "toneMatch" tree that the state chunk and every snapshot
// carry, and the tone history blob of a section's "toneHistory" attribute.

// A "toneMatch" tree of a sanitised copy, with the per-section strength, range and pivot in effect.
juce::ValueTree writeToneMatchState (const trw::ToneMatchSettings& settings);

// Fills `settings` from the tree and returns true, or, for an invalid tree, another type or a
// "version" other than 1, sets it to the constructor's defaults and returns false. The result is
// always sanitised; a "reference" that is not exactly 512 canonically encoded bytes leaves the
// default reference and marks it not valid.
bool readToneMatchState (const juce::ValueTree& tree, trw::ToneMatchSettings& settings);

// Equal when the written trees are equivalent, so values the writer does not keep (the strength
// and range of a section without its own fit, values sanitising maps together) do not count.
bool sameToneMatchState (const trw::ToneMatchSettings& a, const trw::ToneMatchSettings& b);

namespace trw::tone
{
// The base-64 text of the blob; empty for a history without frames or with more than 9000.
// Band levels are stored in hundredths of a dB within -200..100.
juce::String writeHistoryBlob (const History& history);

// A new immutable history, or null when the text is not a well-formed, plausible blob.
std::shared_ptr<const History> readHistoryBlob (const juce::String& text);
} // namespace trw::tone
