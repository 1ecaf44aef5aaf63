// Parameter changes only raise flags (they may arrive on the audio thread); the asynchronous
// update does the work on the message thread.

#include "plugin/LinkRegistry.h"
#include "plugin/TarrowinProcessor.h"

#include <cmath>

namespace
{
// Undo snapshots for parameter edits outside a gesture come at most this often.
constexpr uint32_t undoIntervalMs = 500;
// A locked section's offset is put back at most this often.
constexpr uint32_t revertIntervalMs = 250;

uint32_t nowMs()
{
    return juce::Time::getMillisecondCounter();
}
} // namespace

void TarrowinProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == "role")
    {
        relinkPending.store (true);
        triggerAsyncUpdate();
        return;
    }

    if (parameterID == "targetLufs")
    {
        targetDirty.store (true);
        return;
    }

    if (parameterID == "instOffset")
    {
        if (! offsetWriteGuard.load())
        {
            targetUndoWanted.store (true);
            triggerAsyncUpdate();
        }
        return;
    }

    if (! parameterID.startsWith ("offset_") || offsetWriteGuard.load())
        return;

    const auto section = juce::jlimit (0, 15, (int) (parameterID.getLastCharacter() - 'A'));
    const auto bit = (int32_t) (1 << section);

    if (sections[(size_t) section].locked.load())
    {
        if (std::abs (frozenOffset[(size_t) section].load() - newValue) > 1.0e-4f)
        {
            pendingRevertBits.fetch_or (bit);
            triggerAsyncUpdate();
        }
        return;
    }

    changedOffsetBits.fetch_or (bit);
    triggerAsyncUpdate();
}

void TarrowinProcessor::setSectionOffsetParam (int section, float decibels)
{
    if (section < 0 || section >= numSectionSlots || sections[(size_t) section].locked.load())
        return;

    auto* parameter = parameters.getParameter (makeOffsetParamId (section));
    if (parameter == nullptr)
        return;

    const auto value = juce::jlimit (-12.0f, 12.0f, decibels);
    const auto& range = parameter->getNormalisableRange();
    parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (value)));
    frozenOffset[(size_t) section].store (value);
}

void TarrowinProcessor::handleAsyncUpdate()
{
    if (relinkPending.exchange (false))
        LinkRegistry::instance().relinkAll();

    if (vocalStartPending.exchange (false))
    {
        const auto section = waitingSection.exchange (-1);

        if (section >= 0 && section < numSectionSlots && ! sections[(size_t) section].locked.load())
        {
            auto& record = sections[(size_t) section];
            record.frozen.store (false);
            record.selfLufs.store (-120.0f);
            record.partnerLufs.store (-120.0f);
            record.gainDb.store (0.0f);
            record.seconds.store (0.0f);
            clearSectionHistory (section, false);
            startLearningSection (section);
        }
    }

    if (instStartPending.exchange (false))
        beginInstPass();

    if (targetUndoWanted.exchange (false))
    {
        const auto current = readRaw (rawInstOffset, 0.0f);
        const auto before = lastInstOffset.exchange (current);

        // The edit reached the parameter before this update, so the step keeps the value it
        // replaced; otherwise undo would give back the value just set.
        if (const auto now = nowMs();
            std::abs (current - before) > 1.0e-4f && ! targetGestureActive && now - targetGestureTime > undoIntervalMs)
        {
            targetGestureTime = now;
            pushUndoSnapshot();
            undoStack.back().state.instOffset = before;
        }
    }

    const auto changed = changedOffsetBits.exchange (0);
    int32_t edited = 0;
    for (int j = 0; j < numSectionSlots; ++j)
    {
        if ((changed & (1 << j)) == 0)
            continue;

        if (sections[(size_t) j].locked.load())
            pendingRevertBits.fetch_or (1 << j);
        else if (std::abs (getRawOffsetDb (j) - frozenOffset[(size_t) j].load()) > 1.0e-4f)
            edited |= 1 << j;
    }

    // The step is taken before anything spreads, so one undo gives back every section as it was.
    if (const auto now = nowMs(); edited != 0 && ! offsetGestureActive && now - offsetGestureTime > undoIntervalMs)
    {
        offsetGestureTime = now;
        pushUndoSnapshot();

        // The edits reached the parameters before this update. The values before them are the
        // ones the update took in last, so those are what the step keeps.
        auto& offsets = undoStack.back().state.offsets;
        for (int j = 0; j < numSectionSlots; ++j)
            if ((edited & (1 << j)) != 0)
                offsets[(size_t) j] = frozenOffset[(size_t) j].load();
    }

    for (int j = 0; j < numSectionSlots; ++j)
    {
        if ((edited & (1 << j)) == 0)
            continue;

        auto& record = sections[(size_t) j];
        const auto current = getRawOffsetDb (j);
        const auto diff = current - frozenOffset[(size_t) j].load();
        if (std::abs (diff) <= 1.0e-4f)
            continue;

        if (linkOffsets.load() || linkAllOffsets.load())
        {
            offsetWriteGuard.store (true);
            for (int k = 0; k < numSectionSlots; ++k)
                if (k != j)
                    setSectionOffsetParam (k, getRawOffsetDb (k) + diff);
            offsetWriteGuard.store (false);
        }
        else if (const auto group = record.linkGroup.load(); group > 0)
        {
            offsetWriteGuard.store (true);
            for (int k = 0; k < numSectionSlots; ++k)
                if (k != j && sections[(size_t) k].linkGroup.load() == group)
                    setSectionOffsetParam (k, current);
            offsetWriteGuard.store (false);
        }

        frozenOffset[(size_t) j].store (current);
    }

    const auto reverts = pendingRevertBits.exchange (0);
    if (reverts == 0)
        return;

    const bool playing = transportPlaying.load();
    const auto now = nowMs();

    for (int i = 0; i < numSectionSlots; ++i)
    {
        if ((reverts & (1 << i)) == 0 || ! sections[(size_t) i].locked.load())
            continue;

        auto* parameter = parameters.getParameter (makeOffsetParamId (i));
        if (parameter == nullptr)
            continue;

        const auto& range = parameter->getNormalisableRange();
        const auto current = range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->getValue())));
        const auto held = frozenOffset[(size_t) i].load();

        if (std::abs (current - held) <= 1.0e-4f)
            continue;

        // Automation is left to play out; the value is put back once the transport stops.
        if (playing || now - lastRevertMs[(size_t) i] < revertIntervalMs)
        {
            pendingRevertBits.fetch_or (1 << i);
            continue;
        }

        lastRevertMs[(size_t) i] = now;
        offsetWriteGuard.store (true);
        parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (held)));
        offsetWriteGuard.store (false);
    }
}
