#pragma once

#include "engines/AnalysisFrame.h"
#include "engines/LearnHistory.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <vector>

// Stored forms of the learn histories and excluded ranges inside the state chunk and the snapshot
// trees. Each history is one text property holding the framework's memory-block base-64 text
// (juce::MemoryBlock::toBase64Encoding: byte count, '.', then the bytes; not RFC 4648) of a
// little-endian blob with fixed-size records; an empty history is the empty text.
//
//   double history    8 bytes a value
//   AnalysisFrame    36 bytes: sum (double) at 0, 24 reserved zero bytes, count (int32) at 32
//   CustomRmsFrame   20 bytes: sum (double) at 0, count (int32) at 8, generation (int64) at 12
//
// The record sizes are those of the saved format, not of the structs in memory; they must not
// change, or older sessions stop loading.
//
// Readers never report an error: text that is not a well-formed blob of whole records gives an
// empty vector or null, which the caller takes as "no history".

// The bytes of a framework base-64 text go into `block`, which is left alone otherwise, only when
// the byte count in front of the point is plain decimal within minimumBytes..maximumBytes (and
// the int range) and the data has exactly the length the encoder writes for that count, in its
// alphabet. The count and the length are checked before anything is decoded.
bool decodeBase64Blob (const juce::String& text, juce::MemoryBlock& block, size_t minimumBytes, size_t maximumBytes);

// As decodeBase64Blob, and only for the exact text juce::MemoryBlock::toBase64Encoding writes for
// those bytes: no leading zero in the count, no bit set past the last byte.
bool decodeCanonicalBase64 (const juce::String& text, juce::MemoryBlock& block, size_t minimumBytes,
                            size_t maximumBytes);

// Empty text for an empty vector.
juce::String writeDoubleVector (const std::vector<double>& values);
// The values as stored, finite or not; empty for anything malformed.
std::vector<double> readDoubleVector (const juce::var& value);

// Empty text for null or an empty vector. Sums and counts are stored as they are.
juce::String writeAnalysisFrames (const std::shared_ptr<const std::vector<trw::AnalysisFrame>>& frames);
// Null for anything malformed; frames are not checked further.
std::shared_ptr<const std::vector<trw::AnalysisFrame>> readAnalysisFrames (const juce::var& value);

// Empty text for null or an empty vector. A sum that is not finite or is negative is stored as 0,
// a count that is not positive as 0.
juce::String writeCustomRmsFrames (const std::shared_ptr<const std::vector<trw::CustomRmsFrame>>& frames);
// Null for anything malformed, and null when any frame has a non-finite or negative sum or a count
// that is not positive.
std::shared_ptr<const std::vector<trw::CustomRmsFrame>> readCustomRmsFrames (const juce::var& value);

// A node of the given type with one "range" child {"start", "end"} per range, normalised first.
juce::ValueTree writeRanges (const juce::Identifier& nodeType, const std::vector<ExcludedRange>& ranges);
// The "range" children that carry both "start" and "end", normalised; others are dropped. An
// invalid node is an empty list.
std::vector<ExcludedRange> readRanges (const juce::ValueTree& node);
