// The instance link of TarrowinProcessor: its partner lists, its name, and the measurement
// settings and learn state that pairing and the linked instances act on.

#include "plugin/LinkRegistry.h"
#include "plugin/TarrowinProcessor.h"

#include <cmath>

namespace
{
bool sameSlots (const LinkSlotList& a, const LinkSlotList& b)
{
    return a.size() == b.size() && std::equal (a.begin(), a.end(), b.begin());
}
} // namespace

void TarrowinProcessor::setPartnerSlots (LinkSlotList slots)
{
    const std::lock_guard<std::mutex> lock (linkMutex);

    if (sameSlots (slots, partnerSlots))
        return;

    partnerSlots = std::move (slots);
    partnerCount.store ((int32_t) partnerSlots.size());
    hasPartner.store (! partnerSlots.empty());
    partnerRevision.fetch_add (1);

    // The measuring records are built here, on the message thread, so the audio thread only
    // takes them up. The bands are read inside the link mutex: a curve change publishes to the
    // records under the same mutex, so a record never misses a newer curve.
    trw::CustomWeightingBands bands;
    int64_t generation = 0;
    {
        const std::lock_guard<std::mutex> weightingLock (customWeightingMutex);
        bands = customBands;
        generation = (int64_t) customSettingsGeneration.load();
    }
    partnerMeasures.post (partnerSlots, sampleRate, bands, generation);
}

void TarrowinProcessor::setVocalPeerSlots (LinkSlotList slots)
{
    const std::lock_guard<std::mutex> lock (linkMutex);
    vocalPeerSlots = std::move (slots);
}

std::shared_ptr<LinkSlot> TarrowinProcessor::findPartnerSlot (int role) const
{
    const std::lock_guard<std::mutex> lock (linkMutex);

    for (const auto& slot : partnerSlots)
        if (slot != nullptr && slot->role.load() == role)
            return slot;

    return {};
}

LinkSlotList TarrowinProcessor::getVocalPeerSlots() const
{
    const std::lock_guard<std::mutex> lock (linkMutex);
    return vocalPeerSlots;
}

int TarrowinProcessor::getVocalPeerCount() const
{
    const std::lock_guard<std::mutex> lock (linkMutex);
    return (int) vocalPeerSlots.size();
}

juce::String TarrowinProcessor::getInstanceName() const
{
    const std::lock_guard<std::mutex> lock (linkMutex);
    return instanceName;
}

void TarrowinProcessor::setInstanceName (const juce::String& name)
{
    const auto trimmed = name.trim();
    {
        const std::lock_guard<std::mutex> lock (linkMutex);
        instanceName = trimmed;
    }

    linkSlot->setInstanceName (trimmed.toStdString());
}

bool TarrowinProcessor::isLinked() const
{
    const auto role = getRoleValue();
    return (role == roleInst || role == roleVocal) && ! roleConflict.load();
}

//==============================================================================
trw::CustomWeightingBands TarrowinProcessor::getCustomWeighting() const
{
    const std::lock_guard<std::mutex> lock (customWeightingMutex);
    return customBands;
}

void TarrowinProcessor::emptyLearnEntry (LinkSlot::SectionEntry& entry)
{
    entry.ready.store (false);
    entry.lufs.store (-120.0f);
    entry.seconds.store (0.0f);
    LinkSlot::storeSharedSnapshot (entry.lufsHistory, LinkSlot::LufsHistory {});
    LinkSlot::storeSharedSnapshot (entry.frameHistory, LinkSlot::FrameHistory {});
    LinkSlot::storeSharedSnapshot (entry.customFrameHistory, LinkSlot::CustomFrameHistory {});
}

void TarrowinProcessor::resetLinkState()
{
    auto& slot = *linkSlot;
    slot.learnCancelCounter.store (slot.learnStopCounter.load());

    waitingForPlay.store (false);
    waitingSection.store (-1);
    instArmed.store (false);
    vocalStartPending.store (false);
    instStartPending.store (false);
    bool changed = learnPending.exchange (false);

    for (auto* entries : { &slot.selfEntries, &slot.partnerEntries })
        for (auto& entry : *entries)
        {
            changed = entry.learning.exchange (false) || changed;
            emptyLearnEntry (entry);
        }

    if (changed)
        cancelPass (slot);
}

void TarrowinProcessor::cancelPass (LinkSlot& slot)
{
    // The cancel value is in place before any audio thread can see the stop counter move, so
    // both sides read the stop as a cancel and discard their measurement.
    auto stop = slot.learnStopCounter.load();
    do
    {
        slot.learnCancelCounter.store (stop + 1);
    } while (! slot.learnStopCounter.compare_exchange_weak (stop, stop + 1));
}

bool TarrowinProcessor::hasAnySectionData()
{
    const std::lock_guard<std::mutex> lock (sectionMutex);

    for (const auto& section : sections)
        if ((section.customSelfFrames != nullptr && ! section.customSelfFrames->empty())
            || (section.customPartnerFrames != nullptr && ! section.customPartnerFrames->empty()))
            return true;

    return false;
}
