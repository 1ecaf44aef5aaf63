#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// A named Offset Gain window, in dB. After repair: 1..24 characters without white space at
// either end, -12 <= lo <= 11.5 and lo + 0.5 <= hi <= 12. A list read back holds no "None"
// (which the picker uses for no target) and no two names that differ only in case.
struct OffsetTarget
{
    static constexpr int maxNameLength = 24;

    juce::String name;
    float lo = 0.0f;
    float hi = 0.0f;
};

// In display order.
using OffsetTargetList = std::vector<OffsetTarget>;
