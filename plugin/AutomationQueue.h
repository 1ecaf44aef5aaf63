#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The automation points of one parameter inside one block, ascending by sample offset. At most
// 256 points are kept: hosts rarely send more, and the queue must never grow on the audio thread.
template <typename Value>
struct AutomationQueue
{
    static constexpr int32_t capacity = 256;

    struct Point
    {
        int32_t offset = 0;
        Value value {};
    };

    std::array<Point, capacity> points {};
    int32_t count = 0;
    int32_t overflow = 0;

    void clear() noexcept
    {
        count = 0;
        overflow = 0;
    }

    // Points arrive in any order; a point on an occupied offset replaces that point's value.
    // A full queue counts the overflow and keeps the newest point that is not earlier than its
    // last one, so the block still ends on the value the host meant.
    void insert (int32_t offset, Value value) noexcept
    {
        if (offset < 0)
            offset = 0;

        int32_t n = count;
        while (n > 0 && points[(std::size_t) n - 1].offset > offset)
            --n;

        if (n > 0 && points[(std::size_t) n - 1].offset == offset)
        {
            points[(std::size_t) n - 1].value = value;
            return;
        }

        if (count >= capacity)
        {
            ++overflow;
            if (offset >= points[(std::size_t) count - 1].offset)
                points[(std::size_t) count - 1] = { offset, value };
            return;
        }

        for (int32_t i = count; i > n; --i)
            points[(std::size_t) i] = points[(std::size_t) i - 1];

        points[(std::size_t) n] = { offset, value };
        ++count;
    }

    // Fits the points into a block of numSamples: offsets past the end land on the last sample,
    // and of several points on one sample only the last counts.
    void normalise (int32_t numSamples) noexcept
    {
        if (numSamples <= 0 || count == 0)
            return;

        int32_t kept = 0;
        for (int32_t i = 0; i < count; ++i)
        {
            auto point = points[(std::size_t) i];
            if (point.offset > numSamples - 1)
                point.offset = numSamples - 1;

            if (kept > 0 && points[(std::size_t) kept - 1].offset == point.offset)
                points[(std::size_t) kept - 1] = point;
            else
                points[(std::size_t) kept++] = point;
        }

        count = kept;
    }
};

using SectionQueue = AutomationQueue<int32_t>;
using OffsetQueue = AutomationQueue<float>;
