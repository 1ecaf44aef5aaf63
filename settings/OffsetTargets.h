#pragma once

#include <juce_core/juce_core.h>

#include <utility>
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

// In display order. Names compare ignoring case everywhere, as the picker matches them.
struct OffsetTargetList : std::vector<OffsetTarget>
{
    using std::vector<OffsetTarget>::vector;

    OffsetTargetList() = default;
    OffsetTargetList (std::vector<OffsetTarget> targets) : std::vector<OffsetTarget> (std::move (targets)) {}

    // The first entry with the name, -1 when none.
    static int indexOf (const OffsetTargetList& list, const juce::String& name);

    // The name as it would be stored (trimmed, cut to maxNameLength) is not empty, not "None",
    // and names no entry but the excluded one (-1 excludes none).
    static bool isValidName (const juce::String& name, const OffsetTargetList& list, int excludedIndex);
};

// The list's text form, a single-line XML document. Writing repairs every entry; reading skips
// or repairs whatever a hand edit broke and never fails, and also drops "None" and repeated
// names, which the writer keeps.
juce::String offsetTargetsToXmlString (const OffsetTargetList& targets);
OffsetTargetList offsetTargetsFromXmlString (const juce::String& xml);

// The window rule of every writer and reader, as (lo, hi): a non-finite edge takes its default,
// the edges are put in order, lo is held to -12..11.5 and hi to lo + 0.5..12.
std::pair<float, float> clampOffsetRange (float lo, float hi, float defaultLo, float defaultHi);
