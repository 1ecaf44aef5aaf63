/*
 * Turns the learn histories and excluded ranges into stored text and trees and back: histories
 * become little-endian blobs of fixed-size records in the framework's base-64 text, and ranges
 * become "range" child nodes. Every history reader goes through decodeRecords, which has
 * decodeBase64Blob vet the count and length before anything is decoded and then demands a whole
 * number of records. Writers fill a zero-initialised block and encode it, so their text always
 * passes that check. Ranges are normalised both when written and when read.
 */
#include "plugin/ValueBlobs.h"

#include "plugin/LittleEndian.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
constexpr size_t doubleRecordBytes = 8;
constexpr size_t analysisFrameBytes = 36;
constexpr size_t analysisFrameCountOffset = 32;
// The CustomRmsFrame offsets 8 and 12 appear as literals in both the writer and the reader and
// must stay consistent with this size.
constexpr size_t customFrameBytes = 20;

const juce::Identifier rangeType ("range");
const juce::Identifier startKey ("start");
const juce::Identifier endKey ("end");

using namespace littleendian;

// The last argument is the field width in bytes passed to the littleendian helpers.
void putU32 (uint8_t* dest, uint32_t v) noexcept { putUnsigned (dest, v, 4); }
void putU64 (uint8_t* dest, uint64_t v) noexcept { putUnsigned (dest, v, 8); }
uint32_t getU32 (const uint8_t* src) noexcept { return (uint32_t) getUnsigned (src, 4); }
uint64_t getU64 (const uint8_t* src) noexcept { return getUnsigned (src, 8); }

// Signed values travel as their unsigned bit patterns, so -1 is stored as 0xFFFFFFFF and, with the
// usual two's-complement conversion, read back as -1.
void putInt32 (uint8_t* dest, int32_t value) noexcept { putU32 (dest, (uint32_t) value); }
int32_t getInt32 (const uint8_t* src) noexcept { return (int32_t) getU32 (src); }
void putInt64 (uint8_t* dest, int64_t value) noexcept { putU64 (dest, (uint64_t) value); }
int64_t getInt64 (const uint8_t* src) noexcept { return (int64_t) getU64 (src); }

bool isBase64Character (juce::juce_wchar c) noexcept
{
    // The framework's own alphabet: '.', letters, digits and '+'.
    return c == '.' || c == '+' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The decoded bytes of a blob of whole records, or false for anything else (including no bytes).
bool decodeRecords (const juce::var& value, size_t recordBytes, juce::MemoryBlock& block)
{
    const auto text = value.toString();
    // A zero minimum and the int maximum as the upper bound; empty text is refused before the
    // decoder is reached.
    if (text.isEmpty() || ! decodeBase64Blob (text, block, 0, (size_t) std::numeric_limits<int>::max()))
        return false;

    const auto size = block.getSize();
    // Example: 40 bytes with 8-byte records gives 5 values, while 41 bytes fails; 72 bytes with
    // 36-byte frames gives 2 frames.
    return size > 0 && size % recordBytes == 0;
}

// Values beyond the float range become infinities, which the normalisation then drops, rather
// than an out-of-range conversion.
float narrowToFloat (double value) noexcept
{
    constexpr auto largest = (double) std::numeric_limits<float>::max();
    if (value > largest)
        return std::numeric_limits<float>::infinity();
    if (value < -largest)
        return -std::numeric_limits<float>::infinity();
    // NaN fails both comparisons and stays NaN after the conversion.
    return (float) value;
}
} // namespace

//==================================================================================================

// The framework's decoder trusts the byte count in front of the point: a negative count throws
// std::bad_alloc, a huge one allocates that much, and characters it does not know are skipped or
// read as zero bits. A damaged chunk must not take the host down or turn into invented values, so
// the text is only handed over when it is what the encoder writes for its count. Every text the
// writers produce passes.
bool decodeBase64Blob (const juce::String& text, juce::MemoryBlock& block, size_t minimumBytes, size_t maximumBytes)
{
    const auto dot = text.indexOfChar ('.');
    // The count therefore has 1 to 10 digits; ten digits cover the int maximum of 2147483647 and
    // cannot overflow the uint64 accumulator below.
    if (dot < 1 || dot > 10)
        return false;

    uint64_t byteCount = 0;
    for (int i = 0; i < dot; ++i)
    {
        const auto c = text[i];
        // Any non-digit, including a minus sign, fails here, so a negative count never reaches the
        // framework's decoder.
        if (c < '0' || c > '9')
            return false;
        byteCount = byteCount * 10 + (uint64_t) (c - '0');
    }

    if (byteCount < (uint64_t) minimumBytes || byteCount > (uint64_t) maximumBytes
        || byteCount > (uint64_t) std::numeric_limits<int>::max())
        return false;

    const auto dataChars = (uint64_t) (text.length() - dot - 1);
    // Example: 5 bytes are 40 bits, and (40 + 5) / 6 = 7, so "5." must be followed by exactly 7
    // characters.
    if (dataChars != (byteCount * 8 + 5) / 6)
        return false;

    // Each character after the point is checked, so padding '=' or an RFC 4648 '/' fails.
    for (auto p = text.getCharPointer() + (dot + 1); ! p.isEmpty(); ++p)
        if (! isBase64Character (*p))
            return false;

    juce::MemoryBlock decoded;
    // The decoder's own size is compared again, so nothing is accepted that differs from the
    // vetted count.
    if (! decoded.fromBase64Encoding (text) || (uint64_t) decoded.getSize() != byteCount)
        return false;

    // Swapping only on success leaves `block` unchanged on every earlier failure.
    block.swapWith (decoded);
    return true;
}

bool decodeCanonicalBase64 (const juce::String& text, juce::MemoryBlock& block, size_t minimumBytes,
                            size_t maximumBytes)
{
    // The decoder ignores the spare bits of the last character and leading zeros of the count;
    // only the encoder's own text is known to mean exactly these bytes.
    juce::MemoryBlock decoded;
    // Example: a count written as "08." passes decodeBase64Blob but re-encodes as "8.", so the
    // text differs and is refused.
    if (! decodeBase64Blob (text, decoded, minimumBytes, maximumBytes) || decoded.toBase64Encoding() != text)
        return false;

    block.swapWith (decoded);
    return true;
}

//==================================================================================================

juce::String writeDoubleVector (const std::vector<double>& values)
{
    if (values.empty())
        return {};

    juce::MemoryBlock block (values.size() * doubleRecordBytes, true);
    auto* bytes = static_cast<uint8_t*> (block.getData());

    for (size_t i = 0; i < values.size(); ++i)
        putDouble (bytes + i * doubleRecordBytes, values[i]);

    return block.toBase64Encoding();
}

std::vector<double> readDoubleVector (const juce::var& value)
{
    juce::MemoryBlock block;
    if (! decodeRecords (value, doubleRecordBytes, block))
        return {};

    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    // The division is exact because decodeRecords has already checked that the size is a multiple
    // of the record size.
    const auto n = block.getSize() / doubleRecordBytes;

    std::vector<double> values (n);
    for (size_t i = 0; i < n; ++i)
        values[i] = getDouble (bytes + i * doubleRecordBytes);

    return values;
}

juce::String writeAnalysisFrames (const std::shared_ptr<const std::vector<trw::AnalysisFrame>>& frames)
{
    if (frames == nullptr || frames->empty())
        return {};

    // Zero-initialised, which writes the reserved bytes.
    juce::MemoryBlock block (frames->size() * analysisFrameBytes, true);
    auto* bytes = static_cast<uint8_t*> (block.getData());

    for (size_t i = 0; i < frames->size(); ++i)
    {
        const auto& frame = (*frames)[i];
        auto* record = bytes + i * analysisFrameBytes;
        putDouble (record, frame.sum);
        // Only the sum at 0 and the count at 32 are written; the bytes between keep the block's
        // zeros.
        putInt32 (record + analysisFrameCountOffset, frame.count);
    }

    return block.toBase64Encoding();
}

std::shared_ptr<const std::vector<trw::AnalysisFrame>> readAnalysisFrames (const juce::var& value)
{
    juce::MemoryBlock block;
    if (! decodeRecords (value, analysisFrameBytes, block))
        return nullptr;

    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    const auto n = block.getSize() / analysisFrameBytes;

    auto frames = std::make_shared<std::vector<trw::AnalysisFrame>> (n);
    for (size_t i = 0; i < n; ++i)
    {
        const auto* record = bytes + i * analysisFrameBytes;
        (*frames)[i].sum = getDouble (record);
        (*frames)[i].count = getInt32 (record + analysisFrameCountOffset);
    }

    return frames;
}

juce::String writeCustomRmsFrames (const std::shared_ptr<const std::vector<trw::CustomRmsFrame>>& frames)
{
    if (frames == nullptr || frames->empty())
        return {};

    juce::MemoryBlock block (frames->size() * customFrameBytes, true);
    auto* bytes = static_cast<uint8_t*> (block.getData());

    for (size_t i = 0; i < frames->size(); ++i)
    {
        const auto& frame = (*frames)[i];
        auto* record = bytes + i * customFrameBytes;
        // A negative or non-finite sum is stored as 0.0, which is a value the reader accepts.
        putDouble (record, std::isfinite (frame.sum) && frame.sum >= 0.0 ? frame.sum : 0.0);
        putInt32 (record + 8, frame.count > 0 ? frame.count : 0);
        // The generation is written as its raw int64 bit pattern, unchecked.
        putInt64 (record + 12, frame.generation);
    }

    return block.toBase64Encoding();
}

std::shared_ptr<const std::vector<trw::CustomRmsFrame>> readCustomRmsFrames (const juce::var& value)
{
    juce::MemoryBlock block;
    if (! decodeRecords (value, customFrameBytes, block))
        return nullptr;

    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    const auto n = block.getSize() / customFrameBytes;

    auto frames = std::make_shared<std::vector<trw::CustomRmsFrame>> (n);
    for (size_t i = 0; i < n; ++i)
    {
        const auto* record = bytes + i * customFrameBytes;
        auto& frame = (*frames)[i];
        frame.sum = getDouble (record);
        frame.count = getInt32 (record + 8);
        frame.generation = getInt64 (record + 12);

        // A single bad frame rejects the whole history, not just that frame.
        if (! std::isfinite (frame.sum) || frame.sum < 0.0 || frame.count <= 0)
            return nullptr;
    }

    return frames;
}

//==================================================================================================

juce::ValueTree writeRanges (const juce::Identifier& nodeType, const std::vector<ExcludedRange>& ranges)
{
    juce::ValueTree node (nodeType);

    // Ranges are normalised before writing, so the tree holds the canonical list.
    for (const auto& range : trw::normaliseRanges (ranges))
    {
        juce::ValueTree child (rangeType);
        // Float bounds are widened to double properties; narrowToFloat undoes this on reading.
        child.setProperty (startKey, (double) range.start, nullptr);
        child.setProperty (endKey, (double) range.end, nullptr);
        node.appendChild (child, nullptr);
    }

    return node;
}

std::vector<ExcludedRange> readRanges (const juce::ValueTree& node)
{
    std::vector<ExcludedRange> ranges;

    for (const auto& child : node)
    {
        // Children of another type, or missing either key, are skipped without failing the read.
        if (! child.hasType (rangeType) || ! child.hasProperty (startKey) || ! child.hasProperty (endKey))
            continue;

        ranges.push_back ({ narrowToFloat ((double) child.getProperty (startKey)),
                            narrowToFloat ((double) child.getProperty (endKey)) });
    }

    // The list is normalised again, since a stored tree need not be in the writer's form.
    return trw::normaliseRanges (std::move (ranges));
}
