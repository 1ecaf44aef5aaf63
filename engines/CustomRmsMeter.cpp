/*
 * Measures a weighted RMS level of up to two channels by running each sample through the cascaded
 * biquads designed from a set of custom weighting bands, summing the squared outputs into 100 ms
 * frames. New curves are designed on the publishing thread and handed to process through three
 * slots with atomic states; process takes only the latest one. It then runs old and new filters
 * side by side for a 20 ms changeover before the new set takes over. Finished frames go into a
 * ring read by rmsDb and, when recording is on, into a list that never grows past the capacity
 * reserveRecording set. prepare must come first, since it sets the rate that publishBands designs
 * with.
 */
#include "engines/CustomRmsMeter.h"

#include <algorithm>
#include <cmath>

namespace trw
{
namespace
{
    // Returned by rmsDb when nothing is covered yet, or when the mean energy is at or below 1e-12.
    constexpr float noValue = -120.0f;
    // Samples run between two sweeps for tiny filter memories.
    constexpr int chunkSamples = 256;
    constexpr double stateFloor = 1.0e-30;

    // A non-finite rate becomes 48000 before the clamp; for example NaN gives 48000 and 1e6 gives
    // 768000.
    double repairedRate (double sampleRate) noexcept
    {
        return std::clamp (std::isfinite (sampleRate) ? sampleRate : 48000.0, 8000.0, 768000.0);
    }

    // x - x is 0 for any finite x and NaN for infinity or NaN, so both of those give false.
    bool isFinite (double x) noexcept { return x - x == 0.0; }

    void clearStates (CustomRmsMeter::ChannelStates& states) noexcept
    {
        for (auto& channel : states)
            for (auto& band : channel)
                band = {};
    }

    // One biquad step in transposed direct form II; a blow-up restarts the stage from silence.
    double runBiquad (const BiquadCoefficients& bq, FilterChainState::Memory& memory, double x) noexcept
    {
        // The NaN test below catches both infinities and NaN in any of the three results, so a
        // blow-up in the memory or the input resets the stage instead of poisoning later samples.
        const double y = bq.b0 * x + memory.z1;
        const double n1 = bq.b1 * x - bq.a1 * y + memory.z2;
        const double n2 = bq.b2 * x - bq.a2 * y;

        // finite·0 is 0, inf·0 and NaN·0 are NaN: one test for all three values.
        if (y * 0.0 + n1 * 0.0 + n2 * 0.0 != 0.0)
        {
            memory = {};
            return 0.0;
        }

        memory.z1 = n1;
        memory.z2 = n2;
        return y;
    }
} // namespace

// The list holds pointers into both the set and the states, so it must be rebuilt whenever either
// is reassigned or copied. Disabled bands add no stages, and each band's count is clamped to
// 0..maxStages.
void CustomRmsMeter::listStages (const CustomWeightingFilterSet& set, ChannelStates& states, StageList& list) noexcept
{
    list.count = 0;
    for (size_t b = 0; b < set.bands.size(); ++b)
    {
        const auto& band = set.bands[b];
        if (! band.enabled)
            continue;

        const int count = std::clamp (band.stageCount, 0, CustomWeightingFilterSet::maxStages);
        for (int s = 0; s < count; ++s)
        {
            auto& ref = list.stages[(size_t) list.count++];
            ref.coefficients = &band.stages[(size_t) s];
            for (size_t c = 0; c < ref.memory.size(); ++c)
                ref.memory[c] = &states[c][b].stages[(size_t) s];
        }
    }
}

// Memories below 1e-30 are zeroed once per run of samples instead of after every sample: a
// reading floors at 1e-12, so the difference never shows, and the test stays off the recursion.
void CustomRmsMeter::flushTinyStates (const StageList& list, int numChannels) noexcept
{
    for (int s = 0; s < list.count; ++s)
        for (int c = 0; c < numChannels; ++c)
        {
            auto& memory = *list.stages[(size_t) s].memory[(size_t) c];
            if (std::abs (memory.z1) < stateFloor)
                memory.z1 = 0.0;
            if (std::abs (memory.z2) < stateFloor)
                memory.z2 = 0.0;
        }
}

void CustomRmsMeter::prepare (double newSampleRate, const CustomWeightingBands& bands, int64_t generation)
{
    sampleRate = repairedRate (newSampleRate);
    channels = 2;
    // A frame is 100 ms, rounded: 4800 samples at 48 kHz, never fewer than 1.
    frameSamples = std::max (1, (int) std::lround (0.1 * sampleRate));

    auto repaired = bands;
    weighting::sanitiseBands (repaired);
    activeSet = weighting::designFilters (repaired, sampleRate);
    // Starting incoming equal to active keeps both stage lists pointing at valid filters.
    incomingSet = activeSet;
    activeGeneration.store (generation);
    incomingGeneration = generation;
    listStages (activeSet, activeState, activeStages);
    listStages (incomingSet, incomingState, incomingStages);

    // 20 ms of settling, for example 960 samples at 48 kHz.
    changeoverSamples = std::max (1, (int) std::lround (0.02 * sampleRate));
    // No slot pending, and every slot marked free below, so publishBands can claim any of them.
    latestSlot.store (-1);
    nextWriteSlot = 0;
    for (auto& slot : handover)
        slot.state.store (slotFree);

    reset();
}

void CustomRmsMeter::reset()
{
    // A curve still in its changeover would otherwise be dropped with changeoverLeft: the slot
    // it came in is already free, so it would never arrive. Starting from silence anyway, it
    // needs no settling and takes over at once.
    if (changeoverLeft > 0)
        finishChangeover();

    clearStates (activeState);
    clearStates (incomingState);
    frameRing.fill ({});
    framePos = 0;
    frameFill = 0;
    currentFrame = { 0.0, 0, activeGeneration.load (std::memory_order_relaxed) };
    recordedFrames.clear();
    changeoverLeft = 0;
}

void CustomRmsMeter::reserveRecording()
{
    recordedFrames.reserve (recordedFramesCapacity);
}

void CustomRmsMeter::swapRecordings (CustomRmsMeter& a, CustomRmsMeter& b) noexcept
{
    std::swap (a.recordedFrames, b.recordedFrames);
}

bool CustomRmsMeter::publishBands (const CustomWeightingBands& bands, int64_t generation)
{
    // The design happens on the caller's thread. It returns false only when all three slots are
    // being written or read, and then the curve is not published.
    auto repaired = bands;
    weighting::sanitiseBands (repaired);

    // Designed before a slot is claimed, so the slot is held only for the copy.
    Payload payload;
    payload.set = weighting::designFilters (repaired, sampleRate);
    payload.generation = generation;

    int slot = -1;
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        // The search starts at the slot after the last one written, which tends to avoid the slot
        // a reader may still hold.
        const int candidate = (nextWriteSlot + attempt) % 3;
        uint8_t expected = slotFree;
        if (handover[(size_t) candidate].state.compare_exchange_strong (expected, slotWriting, std::memory_order_acquire))
        {
            slot = candidate;
            break;
        }
    }

    if (slot < 0)
        return false;

    handover[(size_t) slot].payload = payload;
    handover[(size_t) slot].state.store (slotReady, std::memory_order_release);

    // Becoming latest replaces any curve process has not taken yet, so only the newest published
    // curve is ever applied.
    const int previous = latestSlot.exchange (slot, std::memory_order_acq_rel);
    if (previous >= 0)
    {
        // Never read: free it. A reader that already claimed it frees it itself.
        uint8_t expected = slotReady;
        // If the reader claimed that slot first, its state is no longer ready, this exchange
        // fails, and the reader frees the slot itself.
        handover[(size_t) previous].state.compare_exchange_strong (expected, slotFree, std::memory_order_acq_rel);
    }

    nextWriteSlot = (slot + 1) % 3;
    return true;
}

void CustomRmsMeter::takeHandover() noexcept
{
    // Swapping in -1 means each published slot is taken at most once; the range check guards
    // against an index outside the three slots.
    const int slot = latestSlot.exchange (-1, std::memory_order_acq_rel);
    if (slot < 0 || slot > 2)
        return;

    auto& source = handover[(size_t) slot];
    uint8_t expected = slotReady;
    // This fails when the publisher has already freed the slot as superseded, and then the
    // handover is skipped.
    if (! source.state.compare_exchange_strong (expected, slotReading, std::memory_order_acquire))
        return;

    incomingSet = source.payload.set;
    incomingGeneration = source.payload.generation;
    source.state.store (slotFree, std::memory_order_release);

    clearStates (incomingState);
    listStages (incomingSet, incomingState, incomingStages);
    // The incoming filters start from silence and run alongside the active ones for
    // changeoverSamples before taking over.
    changeoverLeft = changeoverSamples;

    // A new curve restarts every reading of this meter.
    frameRing.fill ({});
    framePos = 0;
    frameFill = 0;
    currentFrame = {};
    recordedFrames.clear();
}

void CustomRmsMeter::finishChangeover() noexcept
{
    // Copying the states carries the incoming filters' settled memories over. The list must be
    // rebuilt because its pointers still refer to the incoming copies.
    activeSet = incomingSet;
    activeState = incomingState;
    listStages (activeSet, activeState, activeStages);
    activeGeneration.store (incomingGeneration, std::memory_order_release);
    currentFrame = { 0.0, 0, incomingGeneration };
}

void CustomRmsMeter::process (const juce::AudioBuffer<float>& block)
{
    takeHandover();

    // At most two channels are read, whatever the block holds.
    const int numChannels = std::min (block.getNumChannels(), (int) channels);
    const int numSamples = block.getNumSamples();
    if (numChannels < 1 || numSamples <= 0)
        return;

    const juce::ScopedNoDenormals noDenormals;

    const float* const* input = block.getArrayOfReadPointers();
    for (int done = 0; done < numSamples; done += chunkSamples)
    {
        // For a mono block both pointers refer to channel 0, and processSamples<1> reads only the
        // first.
        const float* chunk[2] = { input[0] + done, input[numChannels > 1 ? 1 : 0] + done };
        const int length = std::min (chunkSamples, numSamples - done);

        if (numChannels >= 2)
            processSamples<2> (chunk, length);
        else
            processSamples<1> (chunk, length);

        // Runs once per chunk of up to 256 samples; the incoming memories are flushed only while
        // they are in use.
        flushTinyStates (activeStages, numChannels);
        if (changeoverLeft > 0)
            flushTinyStates (incomingStages, numChannels);
    }
}

template <int numChannels>
void CustomRmsMeter::processSamples (const float* const* input, int numSamples) noexcept
{
    const auto* stages = activeStages.stages.data();
    int stageCount = activeStages.count;

    for (int i = 0; i < numSamples; ++i)
    {
        double value[(size_t) numChannels];
        for (int c = 0; c < numChannels; ++c)
        {
            const double x = (double) input[c][i];
            value[c] = isFinite (x) ? x : 0.0;
        }

        // While this branch runs no energy is added, so the current frame does not advance during
        // the 20 ms changeover.
        if (changeoverLeft > 0)
        {
            // Both sets run so the incoming filters settle; nothing of this stretch is measured.
            double incoming[(size_t) numChannels];
            for (int c = 0; c < numChannels; ++c)
                incoming[c] = value[c];

            for (int s = 0; s < stageCount; ++s)
                for (int c = 0; c < numChannels; ++c)
                    value[c] = runBiquad (*stages[s].coefficients, *stages[s].memory[(size_t) c], value[c]);

            for (int s = 0; s < incomingStages.count; ++s)
            {
                const auto& stage = incomingStages.stages[(size_t) s];
                for (int c = 0; c < numChannels; ++c)
                    incoming[c] = runBiquad (*stage.coefficients, *stage.memory[(size_t) c], incoming[c]);
            }

            // On the last changeover sample the local pointers switch to the new list, so the rest
            // of this chunk runs the new curve.
            if (--changeoverLeft == 0)
            {
                finishChangeover();
                stages = activeStages.stages.data();
                stageCount = activeStages.count;
            }
            continue;
        }

        for (int s = 0; s < stageCount; ++s)
            for (int c = 0; c < numChannels; ++c)
                value[c] = runBiquad (*stages[s].coefficients, *stages[s].memory[(size_t) c], value[c]);

        double energy = 0.0;
        for (int c = 0; c < numChannels; ++c)
        {
            const double y = isFinite (value[c]) ? value[c] : 0.0;
            energy += y * y;
        }

        // The energy is only tested once per sample, after the channels are summed.
        addEnergy (isFinite (energy) ? energy : 0.0);
    }
}

void CustomRmsMeter::addEnergy (double energy) noexcept
{
    currentFrame.sum += energy;
    if (++currentFrame.count >= frameSamples)
        finishFrame();
}

void CustomRmsMeter::finishFrame() noexcept
{
    // The frame is tagged at its end, so a frame finished after a changeover carries the new
    // curve's generation.
    const auto generation = activeGeneration.load (std::memory_order_relaxed);
    currentFrame.generation = generation;

    frameRing[(size_t) framePos] = currentFrame;
    framePos = (framePos + 1) % ringFrames;
    // frameFill saturates at ringFrames once the ring has wrapped.
    frameFill = std::min (frameFill + 1, (int32_t) ringFrames);

    // Within the reserve only: the audio thread never grows the list.
    if (recordFrames && recordedFrames.size() < recordedFrames.capacity())
        recordedFrames.push_back (currentFrame);

    currentFrame = { 0.0, 0, generation };
}

float CustomRmsMeter::rmsDb (double seconds) const noexcept
{
    // The span is clamped to 0.5–10 s, with 3 s for a non-finite value. For example, 3 s at 48 kHz
    // wants 144000 samples, thirty full 4800-sample frames.
    const double span = std::clamp (std::isfinite (seconds) ? seconds : 3.0, 0.5, 10.0);
    const int64_t wanted = std::max ((int64_t) 1, (int64_t) std::llround (span * sampleRate));

    double sum = 0.0;
    int64_t covered = 0;

    if (currentFrame.count > 0)
    {
        // The in-progress frame counts first, scaled to the part of it that is wanted.
        const int64_t taken = std::min (wanted, (int64_t) currentFrame.count);
        sum = currentFrame.sum * (double) taken / (double) currentFrame.count;
        covered = taken;
    }

    int index = framePos;
    for (int taken = 0; taken < frameFill && covered < wanted; ++taken)
    {
        // This walks back from the newest finished frame. If the ring holds less than the span,
        // the mean covers only what it holds.
        index = (index + ringFrames - 1) % ringFrames;
        const auto& frame = frameRing[(size_t) index];
        if (frame.count <= 0)
            continue;

        const int64_t missing = wanted - covered;
        if (missing < frame.count)
        {
            // Only the needed share of the oldest frame is used; for example, missing 1200 samples
            // of a 4800-sample frame adds a quarter of its sum.
            sum += frame.sum * (double) missing / (double) frame.count;
            covered = wanted;
        }
        else
        {
            sum += frame.sum;
            covered += frame.count;
        }
    }

    if (covered <= 0)
        return noValue;

    const double mean = sum / (double) covered;
    if (! isFinite (mean) || mean <= 1.0e-12)
        return noValue;

    return (float) (10.0 * std::log10 (mean));
}

// The copy holds the recorded frames plus the unfinished current frame, if that frame has any
// samples, so the last partial 100 ms is included.
std::shared_ptr<std::vector<CustomRmsFrame>> CustomRmsMeter::recordedFramesSnapshot() const
{
    auto copy = std::make_shared<std::vector<CustomRmsFrame>>();
    copy->reserve (recordedFrames.size() + 1);
    copy->assign (recordedFrames.begin(), recordedFrames.end());
    if (currentFrame.count > 0)
        copy->push_back (currentFrame);
    return copy;
}
} // namespace trw
