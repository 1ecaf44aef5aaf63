/*
 * Applies one block's gain from the current section, sample by sample. The gain in dB is that
 * section's offset plus its match value (or the keep ramp's value), or 0 dB when its gain is off.
 * It is clamped to ±160 dB and converted to linear. A change of section, gain-off, keep-ramp
 * state, match value or constant offset restarts a linear ramp of about 3 ms from the current
 * gain. GainStageState carries the last values, the ramp's progress and each section's offset from
 * one block to the next. A block with nothing changing is handled in a single vector pass.
 */
#include "plugin/GainStage.h"

#include <cmath>

namespace
{
// clampSection keeps every section index from the plan inside the 16-entry records and curves
// arrays.
constexpr int numSections = 16;

int32_t clampSection (int32_t section) noexcept
{
    return juce::jlimit (0, numSections - 1, (int) section);
}

// One section's offset over the block: a constant, or a line through its automation points
// starting from the value the previous block ended on.
struct OffsetCurve
{
    const OffsetQueue* queue = nullptr; // null when the curve does not follow points
    float startValue = 0.0f;
    // keptValue and keptPosition are the last point passed, or the start value at position -1.
    // Interpolation runs from there: with a start of 0 dB and a point of 5 dB at offset 10, j = 4
    // gives 5 / 11 * 5 ≈ 2.27 dB.
    float keptValue = 0.0f;
    int32_t keptPosition = -1;
    int32_t next = 0;

    void begin (const OffsetQueue* followedQueue, float start) noexcept
    {
        queue = followedQueue;
        startValue = keptValue = start;
        keptPosition = -1;
        next = 0;
    }

    // Sample positions must not decrease between calls.
    float valueAt (int32_t j) noexcept
    {
        if (queue == nullptr)
            return startValue;

        // Only points strictly before j are passed. A point at exactly j comes out through
        // interpolation with its own value, and because normalised offsets ascend and are
        // distinct, the divisor below is always positive.
        while (next < queue->count && queue->points[(size_t) next].offset < j)
        {
            keptValue = queue->points[(size_t) next].value;
            keptPosition = queue->points[(size_t) next].offset;
            ++next;
        }

        // After the last point, its value holds to the end of the block.
        if (next >= queue->count)
            return keptValue;

        const auto& point = queue->points[(size_t) next];
        return keptValue + (point.value - keptValue) / (float) (point.offset - keptPosition) * (float) (j - keptPosition);
    }

    // Used only for an empty block, where no sample position exists to evaluate.
    float lastPointOrStart() const noexcept
    {
        return queue != nullptr && queue->count > 0 ? queue->points[(size_t) queue->count - 1].value : startValue;
    }
};
} // namespace

int32_t gainRampSamples (double sampleRate) noexcept
{
    const auto rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    // At 48 kHz this gives 144 samples; very low rates still get at least one sample.
    return juce::jmax (1, (int) std::round (rate * 0.003));
}

GainStageResult runGainStage (juce::AudioBuffer<float>& block, const GainStageInput& input, GainStageState& state)
{
    jassert (input.plan != nullptr && input.offsetQueues != nullptr && input.records != nullptr);

    const auto n = block.getNumSamples();
    const auto numChannels = block.getNumChannels();
    const auto& records = *input.records;
    const auto& plan = *input.plan;
    const bool keepMode = input.loudnessKeepMode;

    std::array<OffsetCurve, numSections> curves;

    for (int s = 0; s < numSections; ++s)
    {
        auto& queue = (*input.offsetQueues)[(size_t) s];
        // Clamps late points to the last sample and merges points that share a sample, which
        // valueAt relies on.
        if (n > 0)
            queue.normalise (n);

        const auto& record = records[(size_t) s];
        const bool automatable = ! keepMode && input.automationBlockOpen && ! record.offsetHeld;
        const bool follows = automatable && queue.count > 0;

        // A parameter still showing last block's value means the host's automation is where the
        // previous block's points left it, so the offset carries on from there.
        const bool carries = follows || (automatable && record.offsetDb == state.blockOffset[(size_t) s]);

        // A curve that follows no points is constant at the carried or the parameter offset.
        curves[(size_t) s].begin (follows ? &queue : nullptr,
                                  carries ? state.carriedOffset[(size_t) s] : record.offsetDb);
    }

    const auto rampLength = gainRampSamples (input.sampleRate);
    const auto& keepRamp = input.keepRamp;

    GainStageResult result;
    result.section = state.lastSection;
    result.offsetDb = state.lastOffsetDb;

    // Keep mode always uses section 0 and never reads the section plan.
    int32_t section = clampSection (keepMode ? 0 : plan.initialSection);
    int32_t planIndex = 0;
    float previousTotal = std::numeric_limits<float>::quiet_NaN();
    float target = 1.0f;

    // A steady block (the section, its offset and match as in the last sample, no automation
    // points, no ramp in flight or due) gives every sample the gain the loop below would give
    // the first one, so it is applied in one vector pass, or not at all at unity.
    const auto& first = records[(size_t) section];
    const auto& firstCurve = curves[(size_t) section];
    // Also requires the block's first-sample values to equal the previous block's last ones, so
    // that no restart condition in the loop could fire.
    const bool steady = n > 0 && (keepMode || plan.count == 0) && ! keepRamp.active && ! state.lastKeepRamp
                     && state.rampLeft == 0 && ! state.forceRamp && section == state.lastSection
                     && firstCurve.queue == nullptr && first.gainOff == state.lastGainOff
                     && first.matchDb == state.lastMatchDb && firstCurve.startValue == state.lastOffsetDb;

    if (steady)
    {
        const float u = firstCurve.startValue;
        float total = first.gainOff ? 0.0f : u + first.matchDb;
        if (! std::isfinite (total))
            total = 0.0f;
        total = juce::jlimit (-160.0f, 160.0f, total);
        target = std::pow (10.0f, total / 20.0f);

        // This is the loop's ramp formula with zero samples left, which reduces to target.
        const float gain = (0.0f / (float) rampLength) * (state.rampFrom - target) + target;
        if (gain != 1.0f)
            for (int c = 0; c < numChannels; ++c)
                juce::FloatVectorOperations::multiply (block.getWritePointer (c), gain, n);

        state.currentGain = gain;
        state.rampEnding = false;
        result.section = section;
        result.offsetDb = u;
        result.totalDb = total;
    }

    for (int j = 0; j < (steady ? 0 : n); ++j)
    {
        if (! keepMode)
            while (planIndex < plan.count && plan.points[(size_t) planIndex].offset <= j)
                section = clampSection (plan.points[(size_t) planIndex++].section);

        const auto& record = records[(size_t) section];
        auto& curve = curves[(size_t) section];
        const bool followsPoints = curve.queue != nullptr;

        const float u = curve.valueAt (j);
        // With startDb 0 and stepDb 0.1, sample 0 gets 0.1 dB and sample 9 gets 1.0 dB, so the
        // block ends exactly on a step.
        const float v = keepRamp.active ? (float) (keepRamp.startDb + (double) (j + 1) * keepRamp.stepDb)
                                        : record.matchDb;

        float total = record.gainOff ? 0.0f : u + v;
        if (! std::isfinite (total))
            total = 0.0f;
        total = juce::jlimit (-160.0f, 160.0f, total);

        // Written as a negated equality so that the initial NaN forces the first conversion; pow
        // then runs only when the total changes.
        if (! (total == previousTotal))
        {
            target = std::pow (10.0f, total / 20.0f);
            previousTotal = total;
        }

        // A curve that follows points and a running keep ramp already change smoothly, so their
        // moves do not restart the ramp.
        const bool restart = state.forceRamp
                          || section != state.lastSection
                          || record.gainOff != state.lastGainOff
                          || keepRamp.active != state.lastKeepRamp
                          || (! keepRamp.active && v != state.lastMatchDb)
                          || (! followsPoints && u != state.lastOffsetDb);

        if (restart)
        {
            // Starting from the current gain, even in the middle of a ramp, prevents a jump in
            // level.
            state.rampFrom = state.currentGain;
            state.rampLeft = rampLength;
            state.forceRamp = false;
        }

        // With 144 samples left the gain equals rampFrom, and it moves linearly until rampLeft
        // reaches 0, where it equals target.
        const float gain = ((float) state.rampLeft / (float) rampLength) * (state.rampFrom - target) + target;
        // Marks the ramp's final sample.
        state.rampEnding = state.rampLeft == 1;
        if (state.rampLeft > 0)
            --state.rampLeft;

        for (int c = 0; c < numChannels; ++c)
            block.getWritePointer (c)[j] *= gain;

        state.currentGain = gain;
        state.lastSection = section;
        state.lastOffsetDb = u;
        state.lastMatchDb = v;
        state.lastKeepRamp = keepRamp.active;
        state.lastGainOff = record.gainOff;

        result.section = section;
        result.offsetDb = u;
        result.totalDb = total;
    }

    for (int s = 0; s < numSections; ++s)
    {
        auto& curve = curves[(size_t) s];
        // blockOffset records the parameter value for the next block's test of whether to carry on
        // from carriedOffset.
        state.carriedOffset[(size_t) s] = n > 0 ? curve.valueAt (n - 1) : curve.lastPointOrStart();
        state.blockOffset[(size_t) s] = records[(size_t) s].offsetDb;
    }

    // A gain of zero or below reports as -160 dB instead of the log of a non-positive number.
    result.gainDb = state.currentGain > 0.0f ? 20.0f * std::log10 (state.currentGain) : -160.0f;
    return result;
}
