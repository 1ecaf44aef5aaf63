// The learn pass on the audio thread. A VOCAL measures itself for the section it learns; the
// INST measures its own block for every VOCAL that learns and writes the result into that
// VOCAL's LinkSlot; the VOCAL commits the section when both sides are ready. The two audio
// threads never wait for each other: they meet only through the slot's counters and entries.

#include "plugin/TarrowinProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
bool validSection (int section)
{
    return section >= 0 && section < TarrowinProcessor::numSectionSlots;
}

float secondsOf (const trw::LoudnessMeter& meter, double rate)
{
    return rate > 0.0 ? (float) ((double) meter.samplesSinceReset / rate) : 0.0f;
}
} // namespace

void TarrowinProcessor::publishLearnEntry (LinkSlot::SectionEntry& entry, trw::LoudnessMeter& meter,
                                           const trw::CustomRmsMeter* customMeter)
{
    entry.lufs.store (meter.integratedLufs());

    LinkSlot::storeSharedSnapshot (entry.lufsHistory,
                                   LinkSlot::LufsHistory (std::make_shared<const std::vector<double>> (meter.blockEnergies)));
    LinkSlot::storeSharedSnapshot (entry.frameHistory, LinkSlot::FrameHistory (meter.recordedSubBlocksSnapshot()));
    LinkSlot::storeSharedSnapshot (entry.customFrameHistory,
                                   customMeter != nullptr ? LinkSlot::CustomFrameHistory (customMeter->recordedFramesSnapshot())
                                                          : LinkSlot::CustomFrameHistory {});
    entry.ready.store (true);
    entry.learning.store (false);
}

void TarrowinProcessor::resetLearnEntry (LinkSlot::SectionEntry& entry)
{
    emptyLearnEntry (entry);
}

//==============================================================================
void TarrowinProcessor::followPlayingSection (int section, int numSamples)
{
    const auto resetCandidate = [this]
    {
        followCandidate = -1;
        followCandidateSamples = 0;
        followImmediate = false;
    };

    if (followedSection < 0 || section == followedSection || ! isLearning())
    {
        followedSection = section;
        resetCandidate();
        return;
    }

    int count = 0;
    if (section != followCandidate)
    {
        followCandidate = section;
        followImmediate = false;
    }
    else
    {
        count = followCandidateSamples;
    }

    followImmediate = followImmediate || requestHonoured;
    followCandidateSamples = count + numSamples;

    // A section must play for 0.12 s before the pass follows it.
    const auto threshold = juce::jmax (1, (int) std::trunc (0.12 * sampleRate));
    if (count + numSamples < threshold)
        return;

    // While the host is stopped only a pick in the editor moves the pass.
    if (! followImmediate && ! transportPlaying.load() && transportSeen.load())
    {
        followCandidateSamples = threshold;
        return;
    }

    if (! loopWrapped)
    {
        const bool followedLearning = validSection (followedSection)
                                   && linkSlot->selfEntries[(size_t) followedSection].learning.load();

        if (followedLearning || learnPending.load())
        {
            if (followedLearning)
                linkSlot->learnStopCounter.fetch_add (1);

            if (sections[(size_t) section].locked.load())
            {
                learnPending.store (true);
            }
            else
            {
                learnPending.store (false);
                sections[(size_t) section].frozen.store (false);
                startLearningSection (section);
            }
        }
    }

    followedSection = section;
    resetCandidate();
}

void TarrowinProcessor::trackOwnLearn()
{
    auto& slot = *linkSlot;

    const auto stopCounter = slot.learnStopCounter.load();
    if (stopCounter != learnStopSeen)
    {
        learnStopSeen = stopCounter;

        if (validSection (vocalLearnSection))
        {
            auto& entry = slot.selfEntries[(size_t) vocalLearnSection];

            const bool cancelled = stopCounter == slot.learnCancelCounter.load();
            if (cancelled)
            {
                resetLearnEntry (entry);
                entry.learning.store (false);
            }
            else
            {
                publishLearnEntry (entry, sectionLearnMeters[(size_t) vocalLearnSection],
                                   &sectionCustomMeters[(size_t) vocalLearnSection]);
            }

            finishToneCapture (cancelled);
            vocalLearnSection = -1;
        }

        if (vocalLearnSection < 0 && slot.learnStartCounter.load() == learnStartSeen)
        {
            const auto learning = slot.learningSection.load();
            if (validSection (learning))
            {
                slot.selfEntries[(size_t) learning].learning.store (false);
                slot.selfEntries[(size_t) learning].seconds.store (0.0f);
            }
        }
    }

    const auto startCounter = slot.learnStartCounter.load();
    if (startCounter != learnStartSeen)
    {
        learnStartSeen = startCounter;
        const auto section = slot.learningSection.load();

        if (! loopWrapped && validSection (section) && slot.selfEntries[(size_t) section].learning.load())
        {
            vocalLearnSection = section;
            startToneCapture (section);
            learnmeters::moveRecording (sectionLearnMeters, sectionCustomMeters, learnRecordingSection, section);
            sectionLearnMeters[(size_t) section].resetIntegration();
            sectionCustomMeters[(size_t) section].reset();

            auto& entry = slot.selfEntries[(size_t) section];
            LinkSlot::storeSharedSnapshot (entry.lufsHistory, LinkSlot::LufsHistory {});
            LinkSlot::storeSharedSnapshot (entry.frameHistory, LinkSlot::FrameHistory {});
            LinkSlot::storeSharedSnapshot (entry.customFrameHistory, LinkSlot::CustomFrameHistory {});
        }
    }

    // The pass no longer follows the playing section: it is cancelled, so the INST discards
    // its side too.
    if (validSection (vocalLearnSection) && vocalLearnSection != followedSection)
    {
        auto& entry = slot.selfEntries[(size_t) vocalLearnSection];
        entry.learning.store (false);
        entry.seconds.store (0.0f);
        finishToneCapture (true);
        vocalLearnSection = -1;
        cancelPass (slot);
    }
}

void TarrowinProcessor::syncPartnerMeasures()
{
    // The records of a new partner list were made on the message thread; taking them up swaps
    // a pointer, and the new ones start from their partner's counters of this block.
    partnerMeasures.acquire();
}

const LinkSlot* TarrowinProcessor::pickMeterPartner (bool isVocal, bool isInst) const
{
    if (! isVocal && ! isInst)
        return nullptr;

    const auto& slots = partnerMeasures.current().slots;
    const auto wanted = isVocal ? roleInst : roleVocal;
    for (const auto& slot : slots)
        if (slot != nullptr && slot->role.load() == wanted)
            return slot.get();

    if (isInst && ! slots.empty())
        return slots.front().get();

    return nullptr;
}

void TarrowinProcessor::learnMeterStep (const juce::AudioBuffer<float>& block)
{
    if (! validSection (vocalLearnSection))
        return;

    auto& meter = sectionLearnMeters[(size_t) vocalLearnSection];
    meter.subBlocksEnabled = true;
    meter.process (liveWeighting);
    sectionCustomMeters[(size_t) vocalLearnSection].process (block);

    linkSlot->selfEntries[(size_t) vocalLearnSection].seconds.store (secondsOf (meter, sampleRate));
}

void TarrowinProcessor::measureForPartners (const juce::AudioBuffer<float>& block)
{
    for (const auto& record : partnerMeasures.current().records)
    {
        auto& partner = *record->slot;

        const auto stopCounter = partner.learnStopCounter.load();
        const bool stopped = stopCounter != record->stopSeen;

        if (stopped || loopWrapped)
        {
            record->stopSeen = stopCounter;
            const auto active = record->activeSection;

            if (validSection (active))
            {
                auto& entry = partner.partnerEntries[(size_t) active];

                if (stopped && stopCounter == partner.learnCancelCounter.load())
                {
                    resetLearnEntry (entry);
                    entry.learning.store (false);
                }
                else
                {
                    publishLearnEntry (entry, record->meters[(size_t) active], &record->customMeters[(size_t) active]);
                }

                record->activeSection = -1;
            }

            const auto learning = partner.learningSection.load();
            if (record->activeSection < 0 && validSection (learning)
                && partner.partnerEntries[(size_t) learning].learning.load())
            {
                partner.partnerEntries[(size_t) learning].learning.store (false);
                partner.partnerEntries[(size_t) learning].seconds.store (0.0f);
            }
        }

        const auto startCounter = partner.learnStartCounter.load();
        if (startCounter != record->startSeen)
        {
            record->startSeen = startCounter;
            const auto section = partner.learningSection.load();

            if (! loopWrapped && validSection (section) && partner.selfEntries[(size_t) section].learning.load())
            {
                record->activeSection = section;
                learnmeters::moveRecording (record->meters, record->customMeters, record->recordingSection, section);
                record->meters[(size_t) section].resetIntegration();
                record->customMeters[(size_t) section].reset();

                auto& entry = partner.partnerEntries[(size_t) section];
                resetLearnEntry (entry);
                entry.learning.store (true);
            }
        }

        if (validSection (record->activeSection))
        {
            auto& meter = record->meters[(size_t) record->activeSection];
            meter.subBlocksEnabled = true;
            meter.process (liveWeighting);
            record->customMeters[(size_t) record->activeSection].process (block);
            partner.partnerEntries[(size_t) record->activeSection].seconds.store (secondsOf (meter, sampleRate));
        }
    }
}

void TarrowinProcessor::commitFinishedSections()
{
    auto& slot = *linkSlot;

    for (int i = 0; i < numSectionSlots; ++i)
    {
        auto& record = sections[(size_t) i];
        auto& self = slot.selfEntries[(size_t) i];
        auto& partner = slot.partnerEntries[(size_t) i];

        if (! self.ready.load() || ! partner.ready.load())
            continue;

        const auto selfHistory = LinkSlot::loadSharedSnapshot (self.lufsHistory);
        const auto partnerHistory = LinkSlot::loadSharedSnapshot (partner.lufsHistory);
        const bool hasData = selfHistory != nullptr && partnerHistory != nullptr && ! selfHistory->empty()
                          && ! partnerHistory->empty();

        // Never wait on the audio thread: a busy mutex leaves the commit for a later block.
        std::unique_lock<std::mutex> lock (sectionMutex, std::try_to_lock);
        if (! lock.owns_lock())
            continue;

        // A pass commits at its end onto the record it began on, or not at all: a locked record,
        // one that holds a result, or one that undo, redo, a slot switch or a loaded state put
        // in its place drops the result for good rather than keeping it for a later block.
        const bool ownRecord = ! record.frozen.load() && ! record.locked.load()
                            && record.learnPass.load() == openLearnPass[(size_t) i].load();

        if (ownRecord && hasData)
        {
            record.toneNeedsRemeasure.store (false);
            record.toneGainMatched.store (true);
            record.selfHistory = *selfHistory;
            record.partnerHistory = *partnerHistory;

            auto captured = std::atomic_exchange (&capturedToneHistory[(size_t) i], std::shared_ptr<trw::tone::History> {});
            if (captured != nullptr)
                record.toneHistory = std::move (captured);

            record.selfFrames = LinkSlot::loadSharedSnapshot (self.frameHistory);
            record.partnerFrames = LinkSlot::loadSharedSnapshot (partner.frameHistory);
            record.customSelfFrames = LinkSlot::loadSharedSnapshot (self.customFrameHistory);
            record.customPartnerFrames = LinkSlot::loadSharedSnapshot (partner.customFrameHistory);

            const auto seconds = self.seconds.load();
            record.analysisSeconds.store (seconds > 0.05f ? seconds : secondsOf (sectionLearnMeters[(size_t) i], sampleRate));
            remeasureSection (i);
        }
        else if (ownRecord && ! record.selfHistory.empty() && ! record.partnerHistory.empty())
        {
            remeasureSection (i);
        }

        // A finished pass is committed once: the pair is consumed whether the section froze or
        // not. A record that undo, redo, a slot switch or a loaded state brings back unfrozen
        // must stay as restored, not take this pass again in the next block.
        self.ready.store (false);
        partner.ready.store (false);

        if (ownRecord)
            renewSectionRevision (i);
    }
}
