// Section tracking on the audio thread: the transport, the user's section picks and the
// section automation points become this block's section plan. The editor posts its picks here too.

#include "plugin/PlayHeadState.h"
#include "plugin/TarrowinProcessor.h"

#include <cmath>

// The section is clamped to 0..15. The pick is refused while section automation is active, or when
// the parameter, rounded, already sits at that section. Otherwise incrementing requestCounter is
// what makes trackSection start a new request countdown.
bool TarrowinProcessor::postSectionRequest (int section)
{
    section = juce::jlimit (0, 15, section);

    if (sectionAutomationActive.load())
        return false;

    const auto* value = parameters.getRawParameterValue ("section");
    const auto raw = value != nullptr ? value->load() : 0.0f;
    if (std::isfinite (raw) && (int) std::nearbyint (raw) == section)
        return false;

    // Posted before the parameter moves: a host that hands the move back as an automation
    // point then has it counted as the pick's echo, not as automation that drops the pick.
    expectedSection.store (section);
    // The requested section is stored before the counter is incremented, so an audio thread that
    // sees the new count reads this pick.
    requestedSection.store (section);
    requestCounter.fetch_add (1);
    return true;
}

int TarrowinProcessor::trackSection (juce::AudioBuffer<float>& block)
{
    const auto n = block.getNumSamples();

    // This is cleared each block and set only in a block where a pick is taken.
    requestHonoured = false;
    const auto c = getCurrentSection();
    const auto rate = sampleRate;
    const auto positiveRate = rate > 0.0 ? rate : 48000.0;

    const auto transport = readPlayHead (getPlayHead());
    const bool playing = transport.hasInfo && transport.isPlaying;
    const bool looping = transport.hasInfo && transport.isLooping;
    const int64_t time = transport.hasPosition ? transport.samplePosition : -1;
    if (transport.hasInfo)
        transportSeen.store (true);

    // The exchange stores this block's playing state and yields the previous block's state in one
    // step.
    const bool wasPlaying = transportPlaying.exchange (playing);

    if (wasPlaying && ! playing && pendingRevertBits.load() != 0)
        triggerAsyncUpdate();

    // A loop wrap: the host loops and the position went back by more than one block.
    const bool jumped = playing && looping && time >= 0 && lastTransportTime > time
                     && lastTransportTime - time > (int64_t) juce::jmax (n, 1);
    // The last time is kept only while playing with a position, so a stop followed by a start
    // never reads as a loop wrap.
    lastTransportTime = (playing && time >= 0) ? time : -1;
    loopWrapped = jumped;

    // A loop wrap cancels every armed, pending and running learn pass. Incrementing the stop
    // counters signals each stop that actually happened.
    if (jumped)
    {
        waitingForPlay.store (false);
        vocalStartPending.store (false);
        instArmed.store (false);
        instStartPending.store (false);
        learnPending.store (false);
        waitingSection.store (-1);

        bool anyLearning = false;
        for (auto& entry : linkSlot->selfEntries)
            anyLearning = entry.learning.exchange (false) || anyLearning;

        if (anyLearning || vocalLearnSection >= 0)
            linkSlot->learnStopCounter.fetch_add (1);

        if (instLearning.exchange (false) || instRecording)
            instLearnStopCounter.fetch_add (1);
    }

    // With measurement linked to the transport, starting playback turns armed waits into pending
    // starts, and stopping it ends running learn passes.
    if (playing != wasPlaying && linkMeasurementToTransport.load())
    {
        if (playing)
        {
            if (waitingForPlay.exchange (false))
            {
                vocalStartPending.store (true);
                triggerAsyncUpdate();
            }

            if (instArmed.exchange (false))
            {
                instStartPending.store (true);
                triggerAsyncUpdate();
            }
        }
        else
        {
            bool anyLearning = false;
            for (const auto& entry : linkSlot->selfEntries)
                anyLearning = anyLearning || entry.learning.load();

            if (anyLearning || learnPending.load())
            {
                learnPending.store (false);
                linkSlot->learnStopCounter.fetch_add (1);
            }

            if (instLearning.exchange (false))
                instLearnStopCounter.fetch_add (1);
        }
    }

    // A picked section only counts against automation while playback runs on.
    if (! (playing && wasPlaying))
        expectedSection.store (-1);

    const auto changes = automationBlockOpen ? sectionChangesInBlock : 0;

    // playSamples counts uninterrupted playback and resets on any stop or start. After 0.25 s of
    // play (12000 samples at 48 kHz) in a block with section changes, automation is taken as
    // active.
    if (! playing || ! wasPlaying)
    {
        playSamples = 0;
        playedWithChanges = false;
    }
    else
    {
        playSamples += n;
        if (changes > 0 && (double) playSamples >= 0.25 * positiveRate)
            playedWithChanges = true;
    }

    // Hosts that report their automation state decide it: reading and not writing while playing.
    auto automationActive = playedWithChanges;
    if (automationStateCount.load() > 0)
        automationActive = playing && (hostAutomationState.load() & 3) == 1;
    sectionAutomationActive.store (automationActive);

    // A new pick gives the parameter 0.5 s (24000 samples at 48 kHz) to reach the picked section.
    const auto counter = requestCounter.load();
    if (counter != requestSeen)
    {
        requestSeen = counter;
        requestMatched = false;
        requestHeldSamples = 0;
        requestCountdown = juce::jmax (1, (int) std::trunc (0.5 * rate));
    }

    SectionSegment segment;
    segment.section = c;
    segment.numSamples = n;
    segment.sampleRate = rate;
    segment.time = time;
    segment.isPlaying = playing;
    segment.isLooping = looping;

    auto requested = requestedSection.load();
    if (requested >= 0 && requestCountdown > 0)
    {
        const auto dropRequest = [this, &requested]
        {
            requestedSection.compare_exchange_strong (requested, -1);
            requestCountdown = 0;
            requestMatched = false;
            requestHeldSamples = 0;
        };

        // Active automation drops the pick. While playing, the parameter must stay at the pick for
        // 0.12 s (5760 samples at 48 kHz) before it is held; when stopped, it is held at once.
        // compare_exchange clears the request only if no newer pick has replaced it.
        if (automationActive)
        {
            dropRequest();
        }
        else if (c == requested)
        {
            requestHeldSamples += n;
            requestMatched = true;

            if (playing && requestHeldSamples < juce::jmax (1, (int) std::trunc (0.12 * rate)))
            {
                segment.requestWaiting = true;
            }
            else
            {
                segment.requestHeld = true;
                requestHonoured = true;
                requestedSection.compare_exchange_strong (requested, -1);
                requestCountdown = 0;
            }
        }
        else if (requestMatched)
        {
            // The parameter left the picked section after reaching it.
            dropRequest();
        }
        else
        {
            // Each block without a match uses up the countdown; once it reaches zero the pick is
            // no longer acted on.
            requestCountdown -= n;
        }
    }

    const auto s = planSectionSegments (sectionQueue, automationBlockOpen, segment, previousBlockSection, tracker, plan);

    trackedSection.store (s);
    // The last automation point's value, or else the parameter's section, becomes the starting
    // section for the next block's points.
    previousBlockSection = (automationBlockOpen && sectionQueue.count > 0)
                               ? sectionQueue.points[(size_t) sectionQueue.count - 1].value
                               : c;
    return s;
}
