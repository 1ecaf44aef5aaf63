/*
 * Saves and restores the engine's settings as an "fxGainMatch" child tree that carries a "version"
 * property. readState hands back default-constructed settings unless that child exists and its
 * version is 1. Otherwise it fills each field from its key, using a per-key fallback; whole
 * numbers are clamped to the 32-bit range and decimals to the finite float range. writeState
 * writes the same keys, with the float fields stored as doubles and the flags stored through
 * statetree::setFlag.
 */
#include "engines/FxGainMatchEngine.h"
#include "plugin/StateTrees.h"

#include <limits>

// The engine's "fxGainMatch" state child, read with the chunk's own rules for untrusted values.
namespace trw
{
namespace
{
    namespace ids
    {
        // readState and writeState share these keys, so renaming one orphans values stored under
        // the old name.
        const juce::Identifier fxGainMatch { "fxGainMatch" }, version { "version" }, mode { "mode" }, id { "id" },
            source { "source" }, name { "name" }, speed { "speed" }, hold { "hold" }, bypass { "bypass" },
            ready { "ready" }, baseline { "baseline" }, gain { "gain" }, limit { "limit" }, delayMs { "delayMs" };
    }

    // Both written and required: a child holding any other version is ignored as a whole.
    constexpr int64_t stateVersion = 1;

    // Whole numbers of any size keep their side of the range rather than wrapping.
    int32_t readInt32 (const juce::ValueTree& tree, const juce::Identifier& key, int32_t fallback)
    {
        // The value is clamped in 64 bits before narrowing, so a stored 3000000000 becomes
        // 2147483647 instead of wrapping to a negative number.
        return (int32_t) juce::jlimit<int64_t> (std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
                                                statetree::readInteger (tree, key, fallback));
    }

    // Beyond the float range a number would become infinite, and be written back as "inf".
    float readFloat (const juce::ValueTree& tree, const juce::Identifier& key, float fallback)
    {
        constexpr auto largest = (double) std::numeric_limits<float>::max();
        // The clamp happens in double before the cast; a stored 1e39 becomes the largest finite
        // float.
        return (float) juce::jlimit (-largest, largest, statetree::readDouble (tree, key, fallback));
    }
} // namespace

FxGainMatchSettings FxGainMatchEngine::readState (const juce::ValueTree& parent)
{
    const auto tree = parent.getChildWithName (ids::fxGainMatch);
    FxGainMatchSettings settings;

    // A missing version reads as 0, which never equals 1, so an unversioned child also yields the
    // defaults.
    if (! tree.isValid() || statetree::readInteger (tree, ids::version, 0) != stateVersion)
        return settings;

    settings.mode = readInt32 (tree, ids::mode, 0);
    settings.id = tree[ids::id].toString();
    settings.source = tree[ids::source].toString();
    settings.name = tree[ids::name].toString();
    // Each fallback applies per key, so a partly written child keeps its other stored fields.
    settings.speed = readInt32 (tree, ids::speed, 1);
    settings.hold = statetree::readFlag (tree, ids::hold, true);
    settings.bypass = statetree::readFlag (tree, ids::bypass, false);
    settings.ready = statetree::readFlag (tree, ids::ready, false);
    settings.baselineDb = readFloat (tree, ids::baseline, 0.0f);
    settings.gainDb = readFloat (tree, ids::gain, 0.0f);
    settings.limitDb = readFloat (tree, ids::limit, 12.0f);
    settings.delayMs = readInt32 (tree, ids::delayMs, -1);
    return settings;
}

juce::ValueTree FxGainMatchEngine::writeState (const FxGainMatchSettings& settings)
{
    juce::ValueTree tree (ids::fxGainMatch);
    tree.setProperty (ids::version, (int) stateVersion, nullptr);
    tree.setProperty (ids::mode, settings.mode, nullptr);
    tree.setProperty (ids::id, settings.id, nullptr);
    tree.setProperty (ids::source, settings.source, nullptr);
    tree.setProperty (ids::name, settings.name, nullptr);
    tree.setProperty (ids::speed, settings.speed, nullptr);
    statetree::setFlag (tree, ids::hold, settings.hold);
    statetree::setFlag (tree, ids::bypass, settings.bypass);
    statetree::setFlag (tree, ids::ready, settings.ready);
    // Stored as double so that a read through readDouble gets back the same float.
    tree.setProperty (ids::baseline, (double) settings.baselineDb, nullptr);
    tree.setProperty (ids::gain, (double) settings.gainDb, nullptr);
    tree.setProperty (ids::limit, (double) settings.limitDb, nullptr);
    tree.setProperty (ids::delayMs, settings.delayMs, nullptr);
    return tree;
}
} // namespace trw
