/*
 * Keeps one process-wide table of engines and one transfer ring per slot, through which an engine
 * in After mode finds the Before engine whose id equals its source. registerEngine places an
 * engine in the lowest free slot and reuses that slot's ring, stamping it with a fresh generation.
 * unregisterEngine empties the slot and re-pairs the rest. pairSlots finds each After's single
 * Before, marks duplicate and circular pairings as conflicts, and publishes the partner ring and
 * its generation through each engine's atomics. Every method except instance expects the caller to
 * hold the registry mutex.
 */
#include "engines/FxGainMatchRegistry.h"

#include "engines/FxGainMatchEngine.h"

namespace trw
{
FxGainMatchRegistry& FxGainMatchRegistry::instance()
{
    // A function-local static, built on the first call and shared by every engine in the process.
    static FxGainMatchRegistry registry;
    return registry;
}

void FxGainMatchRegistry::registerEngine (FxGainMatchEngine& engine)
{
    // Slots are scanned from 0, so the lowest free index wins.
    for (int i = 0; i < numSlots; ++i)
    {
        if (engines[(size_t) i] != nullptr)
            continue;

        auto& ring = rings[(size_t) i];
        // A slot's ring is created once and kept; later occupants of the slot reuse it.
        if (ring == nullptr)
            ring = std::make_unique<FxTransferRing>();

        // restart bumps the epoch so blocks left by a previous occupant no longer read back. The
        // pre-increment gives each registration a distinct generation from 1 upward, which leaves
        // 0 free to mean "no partner".
        ring->restart();
        ring->generation.store (++generationCounter);
        ring->active.store (false);
        ring->measuring.store (false);

        engine.slotIndex = i;
        engine.sharedRing = ring.get();
        engines[(size_t) i] = &engine;
        return;
    }

    // Every slot is taken: the engine gets no slot and no ring, and unregisterEngine later skips
    // it because its index is negative.
    engine.slotIndex = -1;
    engine.sharedRing = nullptr;
}

void FxGainMatchRegistry::unregisterEngine (FxGainMatchEngine& engine)
{
    // The slot is cleared only if it still points at this very engine.
    if (engine.slotIndex >= 0 && engines[(size_t) engine.slotIndex] == &engine)
    {
        auto* ring = engine.sharedRing;
        ring->active.store (false);
        // The exchange makes the count drop once, and only if this ring was marked as measuring.
        if (ring->measuring.exchange (false))
            measuringCount.fetch_add (-1);

        engines[(size_t) engine.slotIndex] = nullptr;
    }

    // Runs even when nothing was freed, so the remaining engines are always re-paired.
    pairSlots();
}

void FxGainMatchRegistry::pairSlots()
{
    // partnerOf[i] is the slot of the Before that After i follows, or -1 for none.
    std::array<int, numSlots> partnerOf;
    std::array<bool, numSlots> conflicted {};
    partnerOf.fill (-1);

    const auto hasBit = [this] (int slot, int bit)
    {
        const auto* engine = engines[(size_t) slot];
        return engine != nullptr && (engine->mode.load() & bit) != 0;
    };

    // First pass: a second matching Before, or an engine matching itself, marks the After as
    // conflicted. The last match found is the one kept in partnerOf.
    for (int i = 0; i < numSlots; ++i)
    {
        if (! hasBit (i, fx::modeAfter) || engines[(size_t) i]->source.isEmpty())
            continue;

        for (int j = 0; j < numSlots; ++j)
        {
            if (! hasBit (j, fx::modeBefore) || engines[(size_t) j]->id != engines[(size_t) i]->source)
                continue;

            if (partnerOf[(size_t) i] >= 0 || j == i)
                conflicted[(size_t) i] = true;
            partnerOf[(size_t) i] = j;
        }
    }

    for (int j = 0; j < numSlots; ++j)
    {
        const auto partner = partnerOf[(size_t) j];
        if (partner < 0)
            continue;

        // One Before feeds one After only.
        for (int k = j + 1; k < numSlots; ++k)
        {
            if (partnerOf[(size_t) k] == partner)
            {
                conflicted[(size_t) j] = true;
                conflicted[(size_t) k] = true;
            }
        }

        // A chain that leads back to its own start has no level to follow.
        for (int step = 0, p = partner; step < numSlots && p >= 0; ++step, p = partnerOf[(size_t) p])
        {
            // Follows partner links for at most numSlots steps. For example, if A follows B and B
            // follows A, the walk from A reaches B and then A, so A is marked.
            if (p == j)
            {
                conflicted[(size_t) j] = true;
                break;
            }
        }
    }

    for (int i = 0; i < numSlots; ++i)
    {
        auto* engine = engines[(size_t) i];
        if (engine == nullptr)
            continue;

        const auto partner = partnerOf[(size_t) i];
        const bool isConflicted = conflicted[(size_t) i];
        // A conflicted engine gets no ring, exactly as if it had no partner.
        auto* ring = partner >= 0 && ! isConflicted ? rings[(size_t) partner].get() : nullptr;

        engine->conflict.store (isConflicted);
        // The generation is stored before the ring pointer. It is 0 whenever there is no ring.
        engine->partnerGeneration.store (ring != nullptr ? ring->generation.load() : 0);
        engine->partnerRing.store (ring);
        // Recomputed on every pairing: a slot's ring is active only while its engine runs in
        // Before mode.
        engine->sharedRing->active.store (engine->running.load() && (engine->mode.load() & fx::modeBefore) != 0);
    }
}

juce::Array<FxSenderEntry> FxGainMatchRegistry::listSendersExcept (const FxGainMatchEngine& engine) const
{
    juce::Array<FxSenderEntry> senders;

    // Every entry is listed as available, and an empty name shows as "Before".
    for (const auto* other : engines)
        if (other != nullptr && other != &engine && (other->mode.load() & fx::modeBefore) != 0)
            senders.add ({ other->id, other->name.isEmpty() ? juce::String ("Before") : other->name, true });

    return senders;
}
} // namespace trw
