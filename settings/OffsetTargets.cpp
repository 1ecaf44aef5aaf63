#include "settings/AppSettings.h"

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

// The same rule on writing and reading, so a window read back is one the writer would keep.
void repairWindow (float& lo, float& hi)
{
    if (! std::isfinite (lo))
        lo = -2.0f;

    if (! std::isfinite (hi))
        hi = 2.0f;

    if (lo > hi)
        std::swap (lo, hi);

    lo = juce::jlimit (-12.0f, 11.5f, lo);
    hi = juce::jlimit (lo + 0.5f, 12.0f, hi);
}
} // namespace

juce::String AppSettings::offsetTargetsToXmlString (const OffsetTargetList& targets)
{
    juce::ValueTree root (rootType);

    for (const auto& target : targets)
    {
        const auto name = target.name.trim().substring (0, OffsetTarget::maxNameLength);
        if (name.isEmpty())
            continue;

        auto lo = target.lo;
        auto hi = target.hi;
        repairWindow (lo, hi);

        juce::ValueTree child (targetType);
        child.setProperty (nameKey, name, nullptr);
        child.setProperty (loKey, static_cast<double> (lo), nullptr);
        child.setProperty (hiKey, static_cast<double> (hi), nullptr);
        root.appendChild (child, nullptr);
    }

    return root.toXmlString (juce::XmlElement::TextFormat().singleLine());
}

OffsetTargetList AppSettings::offsetTargetsFromXmlString (const juce::String& xml)
{
    OffsetTargetList targets;
    const auto root = parseListTree (xml);

    if (! root.hasType (rootType))
        return targets;

    for (const auto& child : root)
    {
        if (! child.hasType (targetType))
            continue;

        // Cutting can leave a blank at the end, which would make a name that differs from a
        // trimmed one only by that blank.
        const auto name = child[nameKey].toString().trim().substring (0, OffsetTarget::maxNameLength).trimEnd();

        const auto taken = std::any_of (targets.begin(), targets.end(), [&name] (const OffsetTarget& t) {
            return t.name.compareIgnoreCase (name) == 0;
        });

        if (name.isEmpty() || name.compareIgnoreCase ("None") == 0 || taken)
            continue;

        auto hi = static_cast<float> (static_cast<double> (child[hiKey]));
        auto lo = static_cast<float> (static_cast<double> (child[loKey]));
        repairWindow (lo, hi);

        targets.push_back ({ name, lo, hi });
    }

    return targets;
}
