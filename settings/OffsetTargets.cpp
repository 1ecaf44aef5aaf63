/*
 * Converts named Offset Gain windows to and from their stored XML text, and holds the name and
 * window rules the list shares. Writing trims and cuts each name, skips empty ones and clamps each
 * window. Reading cuts names with cutName and passes each through isValidName against the entries
 * already accepted. It then clamps the window by the same clampOffsetRange rule.
 */
#include "settings/OffsetTargets.h"

#include "settings/SettingsListXml.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
const juce::Identifier rootType ("offsetTargets");
const juce::Identifier targetType ("target");
const juce::Identifier nameKey ("name");
const juce::Identifier loKey ("lo");
const juce::Identifier hiKey ("hi");

constexpr float defaultLo = -2.0f;
constexpr float defaultHi = 2.0f;

// Cutting can leave a blank at the end, which would make a name that differs from a trimmed one
// only by that blank.
juce::String cutName (const juce::String& name)
{
    return name.trim().substring (0, OffsetTarget::maxNameLength).trimEnd();
}
} // namespace

juce::String offsetTargetsToXmlString (const OffsetTargetList& targets)
{
    juce::ValueTree root (rootType);

    for (const auto& target : targets)
    {
        // Unlike cutName, this does not trim the end again, so a stored name may end in a blank
        // that the reader removes.
        const auto name = target.name.trim().substring (0, OffsetTarget::maxNameLength);
        if (name.isEmpty())
            continue;

        // For example, lo 3 and hi -1 are swapped to -1 and 3, and lo 5 with hi 5.2 becomes 5 and
        // 5.5.
        const auto [lo, hi] = clampOffsetRange (target.lo, target.hi, defaultLo, defaultHi);

        juce::ValueTree child (targetType);
        child.setProperty (nameKey, name, nullptr);
        child.setProperty (loKey, static_cast<double> (lo), nullptr);
        child.setProperty (hiKey, static_cast<double> (hi), nullptr);
        root.appendChild (child, nullptr);
    }

    return settingslist::write (root);
}

OffsetTargetList offsetTargetsFromXmlString (const juce::String& xml)
{
    OffsetTargetList targets;
    const auto root = settingslist::parse (xml);

    if (! root.hasType (rootType))
        return targets;

    for (const auto& child : root)
    {
        if (! child.hasType (targetType))
            continue;

        const auto name = cutName (child[nameKey].toString());

        // The name is checked only against entries accepted so far, so of two names differing only
        // in case the first in the file wins.
        if (! OffsetTargetList::isValidName (name, targets, -1))
            continue;

        const auto [lo, hi] = clampOffsetRange (static_cast<float> (static_cast<double> (child[loKey])),
                                                static_cast<float> (static_cast<double> (child[hiKey])), defaultLo,
                                                defaultHi);

        targets.push_back ({ name, lo, hi });
    }

    return targets;
}

int OffsetTargetList::indexOf (const OffsetTargetList& list, const juce::String& name)
{
    const auto found = std::find_if (list.begin(), list.end(), [&name] (const OffsetTarget& target) {
        return target.name.compareIgnoreCase (name) == 0;
    });

    return found == list.end() ? -1 : static_cast<int> (std::distance (list.begin(), found));
}

bool OffsetTargetList::isValidName (const juce::String& name, const OffsetTargetList& list, int excludedIndex)
{
    // The name is cut as it would be stored before comparing, so a 30-character name clashes with
    // an entry holding its first 24 characters.
    const auto cut = cutName (name);

    if (cut.isEmpty() || cut.compareIgnoreCase ("None") == 0)
        return false;

    // Skipping excludedIndex lets an entry being renamed keep its own name or change only its
    // case.
    for (size_t i = 0; i < list.size(); ++i)
        if (static_cast<int> (i) != excludedIndex && list[i].name.compareIgnoreCase (cut) == 0)
            return false;

    return true;
}

std::pair<float, float> clampOffsetRange (float lo, float hi, float defaultLo, float defaultHi)
{
    // A non-finite value must be replaced first, because jlimit passes NaN through unchanged.
    if (! std::isfinite (lo))
        lo = defaultLo;

    if (! std::isfinite (hi))
        hi = defaultHi;

    if (lo > hi)
        std::swap (lo, hi);

    // lo stops at 11.5 so that hi always has room for the 0.5 minimum width.
    lo = juce::jlimit (-12.0f, 11.5f, lo);
    // For example, lo -15 and hi -14 give lo -12 and hi -11.5, while lo 12 and hi 12 give lo 11.5
    // and hi 12.
    hi = juce::jlimit (lo + 0.5f, 12.0f, hi);
    return { lo, hi };
}
