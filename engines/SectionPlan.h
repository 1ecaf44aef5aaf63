#pragma once

#include <array>
#include <cstdint>

namespace trw
{
// Which section plays on each sample of one block: the section at the first sample and the
// samples at which it changes, in ascending order. Filled by the section tracker, read by the
// gain stage and the tone stage.
struct SectionPlan
{
    static constexpr int maxPoints = 512;

    struct Point
    {
        int32_t offset = 0;
        int32_t section = 0;
    };

    int32_t initialSection = 0;
    std::array<Point, maxPoints> points {};
    int32_t count = 0;
    int32_t overflow = 0;
};
} // namespace trw
