#pragma once

// The VST3 client appends its own data to the processor's state chunk: eight zero bytes, a
// binary value tree, the tree's 64-bit little-endian length and the marker text. A host hands
// back whatever its project file holds, so every length here comes from outside: each one is
// measured against the bytes that are really there before it is followed.

#include <cstdint>
#include <cstring>

namespace trw::vst3
{
inline constexpr const char* chunkTrailerMarker = "JUCEPrivateData";

// Which bytes of a chunk go where. Without a trailer that fits (no marker, or a length that does
// not fit inside the chunk), the whole chunk is the processor's and there is no private data.
struct ChunkParts
{
    size_t processorBytes = 0;
    size_t privateOffset = 0;
    size_t privateBytes = 0;
};

inline uint64_t readLittleEndian64 (const unsigned char* bytes) noexcept
{
    uint64_t value = 0;
    for (int i = 8; --i >= 0;)
        value = (value << 8) | bytes[i];
    return value;
}

inline ChunkParts splitChunk (const void* data, size_t size) noexcept
{
    ChunkParts parts;
    parts.processorBytes = size;

    const auto markerBytes = std::strlen (chunkTrailerMarker);
    constexpr size_t lengthBytes = 8, paddingBytes = 8;

    if (data == nullptr || size < markerBytes + lengthBytes)
        return parts;

    const auto* bytes = static_cast<const unsigned char*> (data);
    if (std::memcmp (bytes + size - markerBytes, chunkTrailerMarker, markerBytes) != 0)
        return parts;

    // Subtractions only, each on a size already known to be large enough: a length near 2^64
    // must not wrap around into a small one.
    const auto privateBytes = readLittleEndian64 (bytes + size - markerBytes - lengthBytes);
    const auto room = size - markerBytes - lengthBytes;
    if (room < paddingBytes || privateBytes > room - paddingBytes)
        return parts;

    parts.privateBytes = (size_t) privateBytes;
    parts.privateOffset = room - parts.privateBytes;
    parts.processorBytes = parts.privateOffset - paddingBytes;
    return parts;
}

//==================================================================================================
// Whether the framework's binary value-tree reader stays inside these bytes and finishes soon.
// It takes every count and length on trust: a count of a billion properties spins for minutes on
// an exhausted stream, and a child or array count reserves that much memory up front. A tree
// passes when every string ends inside the bytes, every count fits what is left and the nesting
// stays shallow; every tree the framework writes passes.
class ValueTreeBytesCheck
{
public:
    ValueTreeBytesCheck (const void* data, size_t size) noexcept
        : position (static_cast<const unsigned char*> (data)), end (position + (data != nullptr ? size : 0))
    {
    }

    bool tree (int depth = 0) noexcept
    {
        size_t typeLength = 0;
        if (depth > maxDepth || ! string (typeLength))
            return false;

        // The reader stops at an empty type and keeps what it has.
        if (typeLength == 0)
            return true;

        int64_t numProperties = 0;
        if (! compressedInt (numProperties) || numProperties < 0 || (uint64_t) numProperties > left() / 2)
            return false;

        for (int64_t i = 0; i < numProperties; ++i)
        {
            size_t nameLength = 0;
            if (! string (nameLength) || nameLength == 0 || ! value (depth))
                return false;
        }

        int64_t numChildren = 0;
        if (! compressedInt (numChildren) || numChildren < 0 || (uint64_t) numChildren > left())
            return false;

        for (int64_t i = 0; i < numChildren; ++i)
        {
            if (position >= end)
                return false;

            const bool emptyType = *position == 0;
            if (! tree (depth + 1))
                return false;
            if (emptyType)
                return true;
        }

        return true;
    }

private:
    static constexpr int maxDepth = 32;

    size_t left() const noexcept { return (size_t) (end - position); }

    bool skip (uint64_t count) noexcept
    {
        if (count > left())
            return false;
        position += count;
        return true;
    }

    bool string (size_t& length) noexcept
    {
        const auto* terminator = static_cast<const unsigned char*> (std::memchr (position, 0, left()));
        if (terminator == nullptr)
            return false;
        length = (size_t) (terminator - position);
        position = terminator + 1;
        return true;
    }

    // The framework's form: a byte holding the count of value bytes (at most 4) and the sign in
    // its top bit, then the value little-endian.
    bool compressedInt (int64_t& result) noexcept
    {
        if (left() < 1)
            return false;

        const auto header = *position++;
        const auto numBytes = (size_t) (header & 0x7f);
        if (numBytes > 4 || numBytes > left())
            return false;

        uint64_t magnitude = 0;
        for (size_t i = 0; i < numBytes; ++i)
            magnitude |= (uint64_t) position[i] << (8 * i);
        position += numBytes;

        // The framework reads the magnitude into a 32-bit int first.
        const auto asInt = (int64_t) (int32_t) (uint32_t) magnitude;
        result = (header & 0x80) != 0 ? -asInt : asInt;
        return true;
    }

    bool value (int depth) noexcept
    {
        int64_t numBytes = 0;
        if (! compressedInt (numBytes))
            return false;
        if (numBytes <= 0)
            return true;
        if (left() < 1)
            return false;

        enum : unsigned char { intMarker = 1, boolTrue = 2, boolFalse = 3, doubleMarker = 4, stringMarker = 5,
                               int64Marker = 6, arrayMarker = 7, binaryMarker = 8 };

        switch (*position++)
        {
            case intMarker:     return skip (4);
            case int64Marker:   return skip (8);
            case doubleMarker:  return skip (8);
            case boolTrue:
            case boolFalse:     return true;
            case arrayMarker:
            {
                int64_t count = 0;
                if (depth > maxDepth || ! compressedInt (count) || count < 0 || (uint64_t) count > left())
                    return false;
                for (int64_t i = 0; i < count; ++i)
                    if (! value (depth + 1))
                        return false;
                return true;
            }
            case stringMarker:
            case binaryMarker:
            default:            return skip ((uint64_t) (numBytes - 1));
        }
    }

    const unsigned char* position;
    const unsigned char* end;
};

inline bool isReadableValueTree (const void* data, size_t size) noexcept
{
    return data != nullptr && size > 0 && ValueTreeBytesCheck (data, size).tree();
}
} // namespace trw::vst3
