/*
 * Serialises unsigned integers, doubles and floats as little-endian byte sequences, whatever the
 * host's byte order. Floats and doubles are first copied bit for bit into an integer of the same
 * size, so reading a value back restores exactly the bits that were written, including NaN
 * payloads and signed zeros.
 */
#pragma once

#include <cstdint>
#include <cstring>

// The stored blobs are little-endian whatever the machine's order: values go byte by byte.
namespace littleendian
{
inline void putUnsigned (uint8_t* dest, uint64_t value, int width) noexcept
{
    // Byte i takes bits 8i to 8i+7, and bits above width times 8 are dropped. With width 4,
    // 0x11223344 is written as 44 33 22 11.
    for (int i = 0; i < width; ++i)
        dest[i] = (uint8_t) (value >> (8 * i));
}

inline uint64_t getUnsigned (const uint8_t* src, int width) noexcept
{
    uint64_t value = 0;
    for (int i = 0; i < width; ++i)
        value |= (uint64_t) src[i] << (8 * i);
    return value;
}

inline void putDouble (uint8_t* dest, double value) noexcept
{
    uint64_t bits = 0;
    std::memcpy (&bits, &value, sizeof (bits));
    putUnsigned (dest, bits, 8);
}

inline double getDouble (const uint8_t* src) noexcept
{
    const auto bits = getUnsigned (src, 8);
    double value = 0.0;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

inline void putFloat (uint8_t* dest, float value) noexcept
{
    uint32_t bits = 0;
    std::memcpy (&bits, &value, sizeof (bits));
    putUnsigned (dest, bits, 4);
}

inline float getFloat (const uint8_t* src) noexcept
{
    const auto bits = (uint32_t) getUnsigned (src, 4);
    float value = 0.0f;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}
} // namespace littleendian
