/*
 * Keeps the process-wide list of plugin instances and, on every add, remove or relinkAll, rebuilds
 * the whole link wiring from scratch: which instance is the INST, which are VOCALs, and which link
 * slots each one partners. All public methods take the same mutex, so queries and broadcasts never
 * see the list mid-change. relink also makes every linked instance adopt the leader's measurement
 * settings. A change of INST, of the VOCAL set, or any mismatch in settings resets the link state
 * of the affected instances, dropping passes in flight.
 */
#include "plugin/LinkRegistry.h"

#include "plugin/TarrowinProcessor.h"

#include <algorithm>
#include <cmath>

LinkRegistry& LinkRegistry::instance()
{
    // Lives until the library unloads, so a processor destroyed late still finds it.
    static LinkRegistry registry;
    return registry;
}

void LinkRegistry::add (TarrowinProcessor& processor)
{
    const std::lock_guard<std::mutex> lock (mutex);

    // A processor already listed is not added twice, but relink still runs, so a role change since
    // its first add is taken up.
    if (std::find (instances.begin(), instances.end(), &processor) == instances.end())
        instances.push_back (&processor);

    relink();
}

void LinkRegistry::remove (TarrowinProcessor& processor)
{
    const std::lock_guard<std::mutex> lock (mutex);
    // Erase-remove drops every entry for this processor; relink then runs on the shorter list so
    // no partner keeps pointing at its slot.
    instances.erase (std::remove (instances.begin(), instances.end(), &processor), instances.end());
    relink();
}

void LinkRegistry::relinkAll()
{
    const std::lock_guard<std::mutex> lock (mutex);
    relink();
}

bool LinkRegistry::contains (const TarrowinProcessor& processor)
{
    const std::lock_guard<std::mutex> lock (mutex);
    return std::find (instances.begin(), instances.end(), &processor) != instances.end();
}

int LinkRegistry::getNumInstances()
{
    const std::lock_guard<std::mutex> lock (mutex);
    return (int) instances.size();
}

// Takes no lock itself: every shown caller already holds mutex. Keeps registration order, skipping
// instances whose isLinked() is false.
std::vector<TarrowinProcessor*> LinkRegistry::linkedInstances() const
{
    std::vector<TarrowinProcessor*> linked;
    for (auto* processor : instances)
        if (processor->isLinked())
            linked.push_back (processor);
    return linked;
}

void LinkRegistry::relink()
{
    // The current INST keeps the role while it is still registered and still in INST role, even if
    // another INST was registered earlier; otherwise the first INST found in list order below
    // takes over.
    auto* candidate = (inst != nullptr && std::find (instances.begin(), instances.end(), inst) != instances.end()
                       && inst->getRoleValue() == roleInst)
                          ? inst
                          : nullptr;

    std::vector<TarrowinProcessor*> vocals, extraInsts;

    for (auto* processor : instances)
    {
        const auto role = processor->getRoleValue();

        if (role == roleInst)
        {
            // Every further INST becomes an extra: it is flagged with roleConflict further down
            // and given no partners.
            if (candidate == nullptr)
                candidate = processor;
            else if (processor != candidate)
                extraInsts.push_back (processor);
        }
        else if (role == roleVocal)
        {
            vocals.push_back (processor);
        }
    }

    // A different INST or VOCAL set invalidates every pass in flight.
    if (candidate != inst || vocals != lastVocals)
        for (auto* processor : instances)
            processor->resetLinkState();

    inst = candidate;
    lastVocals = vocals;

    for (auto* processor : instances)
        processor->roleConflict.store (false);

    LinkSlotList vocalSlots;
    for (auto* vocal : vocals)
        vocalSlots.push_back (vocal->getLinkSlot());

    // Index 0 marks a non-VOCAL. VOCALs are then numbered from 1 in list order, so three VOCALs
    // get 1, 2 and 3 while the INST keeps 0.
    for (auto* processor : instances)
        processor->getLinkSlot()->vocalIndex.store (0);

    for (size_t i = 0; i < vocals.size(); ++i)
        vocals[i]->getLinkSlot()->vocalIndex.store ((int32_t) i + 1);

    for (auto* processor : instances)
    {
        const bool isVocal = std::find (vocals.begin(), vocals.end(), processor) != vocals.end();
        const bool isExtra = std::find (extraInsts.begin(), extraInsts.end(), processor) != extraInsts.end();

        // A VOCAL partners the INST's slot alone, or nothing when there is no INST; the INST
        // partners every VOCAL slot; extras and other roles get an empty list.
        if (isVocal)
            processor->setPartnerSlots (inst != nullptr ? LinkSlotList { inst->getLinkSlot() } : LinkSlotList {});
        else if (processor == inst)
            processor->setPartnerSlots (vocalSlots);
        else
            processor->setPartnerSlots ({});

        if (isExtra)
            processor->roleConflict.store (true);

        // Each VOCAL's peers are the other VOCALs' slots; every non-VOCAL is given an empty list,
        // which clears peers left from an earlier wiring.
        LinkSlotList peers;
        if (isVocal)
            for (const auto& slot : vocalSlots)
                if (slot != processor->getLinkSlot())
                    peers.push_back (slot);

        processor->setVocalPeerSlots (std::move (peers));
    }

    // The INST leads, or without one the first VOCAL; with neither there are no settings to share
    // and relink ends here.
    auto* leader = inst != nullptr ? inst : (vocals.empty() ? nullptr : vocals.front());
    if (leader == nullptr)
        return;

    const auto leaderBands = leader->getCustomWeighting();
    // Modes are clamped to 0..2 on both sides before comparing, so an out-of-range stored mode
    // compares as its clamped value.
    const auto leaderMode = juce::jlimit (0, 2, (int) leader->measMode.load());
    const auto leaderRms = leader->rmsTimeSec.load();
    const auto leaderGeneration = leader->getCustomSettingsGeneration();

    const auto linked = linkedInstances();

    for (auto* processor : linked)
    {
        if (processor == leader)
            continue;

        // The first difference in mode, RMS time beyond 0.001, bands or settings generation resets
        // every linked instance once and stops the scan, so no pass measured under other settings
        // carries on.
        const bool differs = juce::jlimit (0, 2, (int) processor->measMode.load()) != leaderMode
                          || std::abs (processor->rmsTimeSec.load() - leaderRms) > 0.001f
                          || processor->getCustomWeighting() != leaderBands
                          || processor->getCustomSettingsGeneration() != leaderGeneration;

        if (differs)
        {
            for (auto* other : linked)
                other->resetLinkState();
            break;
        }
    }

    // Settings are pushed to every linked non-leader even when none differed, so a newly linked
    // instance takes them up too.
    for (auto* processor : linked)
    {
        if (processor == leader)
            continue;

        processor->applyMeasurementSettings (leaderMode, leaderRms);
        processor->adoptMeasurementSettings (leaderBands, leaderRms, leaderGeneration);
    }
}

void LinkRegistry::abortLearningOnAll()
{
    const std::lock_guard<std::mutex> lock (mutex);
    for (auto* processor : linkedInstances())
        processor->resetLinkState();
}

void LinkRegistry::broadcastCustomWeighting (TarrowinProcessor& source, const trw::CustomWeightingBands& bands,
                                             float rmsTime, uint64_t generation)
{
    const std::lock_guard<std::mutex> lock (mutex);
    // A source that is not linked shares its settings with nobody.
    if (! source.isLinked())
        return;

    for (auto* processor : linkedInstances())
        if (processor != &source)
            processor->adoptMeasurementSettings (bands, rmsTime, generation);
}

void LinkRegistry::broadcastMeasurementMode (TarrowinProcessor& source, int mode, float rmsTime)
{
    const std::lock_guard<std::mutex> lock (mutex);
    if (! source.isLinked())
        return;

    for (auto* processor : linkedInstances())
        if (processor != &source)
            processor->applyMeasurementSettings (mode, rmsTime);
}

bool LinkRegistry::isAnyInstanceLearning()
{
    const std::lock_guard<std::mutex> lock (mutex);

    for (auto* processor : linkedInstances())
    {
        // A pending learn counts as learning just as any self entry still marked learning does.
        if (processor->learnPending.load())
            return true;

        for (const auto& entry : processor->getLinkSlot()->selfEntries)
            if (entry.learning.load())
                return true;
    }

    return false;
}

bool LinkRegistry::isAnyInstanceHoldingData()
{
    const std::lock_guard<std::mutex> lock (mutex);

    for (auto* processor : linkedInstances())
        if (processor->hasAnySectionData())
            return true;

    return false;
}

void LinkRegistry::broadcastLinkToTransport (TarrowinProcessor& source, bool shouldLink)
{
    const std::lock_guard<std::mutex> lock (mutex);
    broadcastLinkToTransportLocked (source, shouldLink);
}

// Caller must hold mutex. Goes through every registered instance, linked or not. Linking only sets
// the flag; unlinking clears waits, arming and pending starts only on instances whose flag was
// set, since exchange returns the previous value.
void LinkRegistry::broadcastLinkToTransportLocked (TarrowinProcessor& source, bool shouldLink)
{
    for (auto* processor : instances)
    {
        if (processor == &source)
            continue;

        if (shouldLink)
        {
            processor->linkMeasurementToTransport.store (true);
        }
        else if (processor->linkMeasurementToTransport.exchange (false))
        {
            processor->waitingForPlay.store (false);
            processor->instArmed.store (false);
            processor->vocalStartPending.store (false);
            processor->instStartPending.store (false);
            processor->waitingSection.store (-1);
        }
    }
}
