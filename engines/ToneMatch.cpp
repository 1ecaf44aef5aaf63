/*
 * Turns per-section tilt settings into filter sets and applies them sample by sample as a block's
 * section plan moves from section to section. The message thread designs a set under designMutex
 * and publishes it through three atomic slots; process takes the newest into the inactive half of
 * `active` and crossfades into it over fadeLength samples. Within one set, every chain runs on
 * every sample, and 17 source weights (16 sections plus dry) ramp linearly to the new target
 * whenever the playing section changes. computeMix folds those weights onto each set's chains
 * before runSet mixes the outputs. SectionMeasurementEngine hands each block to the bank and keeps
 * a preview mode and a status generation counter.
 */
#include "engines/ToneMatch.h"

#include <algorithm>
#include <cmath>

namespace trw
{
namespace
{
    int clampSection (int32_t section) noexcept
    {
        // An out-of-range section from the plan becomes the nearest valid one (20 becomes 15, -1
        // becomes 0), so every later array index stays within the 16 sections.
        return std::clamp ((int) section, 0, tone::numSections - 1);
    }
} // namespace

ToneFilterChain tone::designTilt (float tiltDbPerOct, double sampleRate, double pivotHz)
{
    ToneFilterChain chain;
    // A non-finite rate falls back to 48 kHz before the clamp, so 1.0e6 becomes 768000 and NaN
    // becomes 48000.
    const double rate = std::clamp (std::isfinite (sampleRate) ? sampleRate : 48000.0, 8000.0, 768000.0);
    const double tilt = (double) tiltDbPerOct;

    // A zero or non-finite tilt returns the chain as default-constructed, without setting enabled,
    // so the section it serves passes dry.
    if (! std::isfinite (tilt) || std::abs (tilt) <= 1.0e-6)
        return chain;

    chain.enabled = true;
    // The pivot is kept below 0.49 of the rate: at 48 kHz the upper bound is 23520 Hz.
    const double pivot = std::clamp (std::isfinite (pivotHz) ? pivotHz : 1000.0, 5.0, 0.49 * rate);
    // The fitted tilt spans a frequency ratio of 1000, i.e. log2 (1000) octaves.
    weighting::designFlatTilt (chain, tilt * std::log2 (1000.0), pivot, rate);
    return chain;
}

//==============================================================================
ToneFilterBank::ToneFilterBank()
{
    // The bank starts fully dry: only the dry source carries weight, so output equals input until
    // a section target fades in.
    weights[(size_t) drySource] = 1.0;
}

// Sections asking for the same tilt (within 1.0e-6) and exactly the same pivot share one chain.
// For example, sections 0 and 3 both at 1.5 dB/oct around 1000 Hz map to chain 0, and a section at
// 2.0 dB/oct gets chain 1. Each section adds at most one chain, so chainCount never passes the 16
// of maxChains.
ToneFilterSet ToneFilterBank::design (const ToneMatchSettings& settings, double rate)
{
    ToneFilterSet set;
    std::array<float, ToneFilterSet::maxChains> chainTilt {};
    std::array<float, ToneFilterSet::maxChains> chainPivot {};

    for (int s = 0; s < tone::numSections; ++s)
    {
        const float tilt = settings.effectiveTilt (s);
        const float pivot = settings.pivotHz (s);

        // A skipped section keeps the -1 from the ToneFilterSet constructor and plays dry.
        if (std::abs ((double) tilt) < 1.0e-6)
            continue;

        int chain = -1;
        for (int k = 0; k < set.chainCount && chain < 0; ++k)
            if (std::abs ((double) chainTilt[(size_t) k] - (double) tilt) < 1.0e-6 && chainPivot[(size_t) k] == pivot)
                chain = k;

        if (chain < 0)
        {
            chain = set.chainCount++;
            set.chains[(size_t) chain] = tone::designTilt (tilt, rate, (double) pivot);
            chainTilt[(size_t) chain] = tilt;
            chainPivot[(size_t) chain] = pivot;
        }

        set.chainForSection[(size_t) s] = chain;
    }

    return set;
}

ToneFilterSet ToneFilterBank::designSet (const ToneMatchSettings& settings)
{
    // The lock keeps sampleRate consistent with a concurrent prepare or publish.
    const std::lock_guard<std::mutex> lock (designMutex);
    return design (settings, sampleRate);
}

// Writes the active sets, weights and fade counters that process reads without locking, so it is
// meant to run while process is not running.
void ToneFilterBank::prepare (double newSampleRate, const ToneMatchSettings& settings)
{
    const std::lock_guard<std::mutex> lock (designMutex);

    sampleRate = std::isfinite (newSampleRate) && newSampleRate > 0.0 ? newSampleRate : 48000.0;
    // Twenty milliseconds: 960 samples at 48 kHz, 882 at 44.1 kHz, and at least one sample.
    fadeLength = (int32_t) std::clamp (std::round (0.02 * sampleRate), 1.0, 1.0e9);

    for (auto& activeSet : active)
    {
        activeSet.set = {};
        activeSet.state = {};
    }

    // The first design goes straight into the active set, without a crossfade.
    active[0].set = design (settings, sampleRate);
    activeIndex = 0;
    setFadeRemaining = 0;
    resetPlayback();
    previousWeights.fill (0.0);

    // Clears any pending publication and frees every slot, so no set designed for the old rate
    // reaches the audio thread.
    latest.store (-1);
    for (auto& slot : slots)
        slot.state.store (slotFree);
}

// Claims the first Free slot with a compare-exchange; Ready and Reading slots are skipped, and
// when none is free the design is dropped. The slot is marked Ready with release ordering before
// latest points at it, so a reader that sees the index also sees the whole set.
void ToneFilterBank::publish (const ToneMatchSettings& settings)
{
    const std::lock_guard<std::mutex> lock (designMutex);
    const auto set = design (settings, sampleRate);

    for (int32_t i = 0; i < (int32_t) slots.size(); ++i)
    {
        auto& slot = slots[(size_t) i];
        int32_t expected = slotFree;
        if (! slot.state.compare_exchange_strong (expected, slotWriting))
            continue;

        slot.set = set;
        slot.state.store (slotReady, std::memory_order_release);

        // A set the audio thread never took is dropped: only the newest matters.
        const auto previous = latest.exchange (i);
        if (previous >= 0 && previous != i)
        {
            int32_t ready = slotReady;
            // Moves the superseded slot from Ready to Free only; if the audio thread has already
            // moved it to Reading, the exchange fails and takeLatest frees it after copying.
            slots[(size_t) previous].state.compare_exchange_strong (ready, slotFree);
        }
        return;
    }
}

bool ToneFilterBank::takeLatest (ToneFilterSet& out) noexcept
{
    // Exchanging with -1 hands each published index to at most one call.
    const auto index = latest.exchange (-1);
    if (index < 0)
        return false;

    auto& slot = slots[(size_t) index];
    int32_t expected = slotReady;
    // The Reading state keeps publish from freeing or reusing the slot while the set is copied
    // out.
    if (! slot.state.compare_exchange_strong (expected, slotReading))
        return false;

    out = slot.set;
    // The release store makes the copy complete before publish may claim the slot again.
    slot.state.store (slotFree, std::memory_order_release);
    return true;
}

//==============================================================================
void ToneFilterBank::resetPlayback() noexcept
{
    // -2 matches no source (0 to 16), so the first sample of the next processed block starts a
    // fade from dry to its target.
    currentTarget = -2;
    targetFadeRemaining = 0;
    weights.fill (0.0);
    weights[(size_t) drySource] = 1.0;
}

void ToneFilterBank::computeMix (const ToneFilterSet& set, Mix& mix) const noexcept
{
    // -3 differs from dry (-1) and from every chain index, so "nothing noted yet" cannot be
    // mistaken for a source.
    constexpr int none = -3;
    int single = none;
    bool several = false;

    const auto note = [&] (int source) {
        if (single == none)
            single = source;
        else if (single != source)
            several = true;
    };

    mix.chainWeight.fill (0.0);
    mix.dryWeight = weights[(size_t) drySource];
    if (mix.dryWeight != 0.0)
        note (-1);

    for (int s = 0; s < tone::numSections; ++s)
    {
        const double w = weights[(size_t) s];
        if (w == 0.0)
            continue;

        const int chain = set.chainForSection[(size_t) s];
        // A section whose chain index is -1 or out of range, or whose chain is disabled, adds its
        // weight to dry. When no source has any weight, single ends as -1 and the block passes
        // dry.
        if (chain >= 0 && chain < set.chainCount && set.chains[(size_t) chain].enabled)
        {
            mix.chainWeight[(size_t) chain] += w;
            note (chain);
        }
        else
        {
            mix.dryWeight += w;
            note (-1);
        }
    }

    // One source with all the weight is passed as it is, so a dry section stays bit-exact.
    mix.single = several ? -2 : (single == none ? -1 : single);
}

template <int numChannels>
void ToneFilterBank::runSet (ActiveSet& activeSet, const Mix& mix, const double* x, double* y) noexcept
{
    const auto& set = activeSet.set;
    const int chainCount = std::clamp ((int) set.chainCount, 0, ToneFilterSet::maxChains);
    // Left uninitialised: entries 0 to chainCount-1 are written before they are read, and only the
    // first numChannels of each.
    std::array<std::array<double, 2>, ToneFilterSet::maxChains> outputs;

    // Every chain runs on every sample, so a section change only moves the weights. Both
    // channels go through a stage together: two independent recursions overlap.
    for (int k = 0; k < chainCount; ++k)
    {
        const auto& chain = set.chains[(size_t) k];
        auto& out = outputs[(size_t) k];
        for (int c = 0; c < numChannels; ++c)
            out[(size_t) c] = x[c];

        if (! chain.enabled)
            continue;

        auto& memories = activeSet.state[(size_t) k];
        const int stageCount = std::clamp ((int) chain.stageCount, 0, maxStages);

        for (int i = 0; i < stageCount; ++i)
        {
            const auto& q = chain.stages[(size_t) i];
            for (int c = 0; c < numChannels; ++c)
            {
                // Two state values per stage and channel, kept across samples and blocks in the
                // ActiveSet.
                auto& z = memories[(size_t) c][(size_t) i];
                const double v = out[(size_t) c];
                // Transposed direct form II with a0 taken as 1: the output uses only the first
                // state, and both states are then updated from the input and this output.
                const double result = q.b0 * v + z[0];
                z[0] = q.b1 * v - q.a1 * result + z[1];
                z[1] = q.b2 * v - q.a2 * result;
                out[(size_t) c] = result;
            }
        }
    }

    for (int c = 0; c < numChannels; ++c)
    {
        // A single dry source copies the input and a single chain takes that chain's output
        // unscaled; only several sources go through the weighted sum.
        if (mix.single == -1)
        {
            y[c] = x[c];
        }
        else if (mix.single >= 0)
        {
            y[c] = outputs[(size_t) mix.single][(size_t) c];
        }
        else
        {
            double sum = mix.dryWeight * x[c];
            for (int k = 0; k < chainCount; ++k)
                sum += mix.chainWeight[(size_t) k] * outputs[(size_t) k][(size_t) c];
            y[c] = sum;
        }
    }
}

template <int numChannels>
void ToneFilterBank::runFrame (float* const* data, int n, double r) noexcept
{
    // Sized for two channels; with numChannels 1 only index 0 is read or written.
    std::array<double, 2> x {}, y {}, incoming {};
    for (int c = 0; c < numChannels; ++c)
        x[(size_t) c] = (double) data[c][n];

    runSet<numChannels> (active[(size_t) activeIndex], mixes[(size_t) activeIndex], x.data(), y.data());

    // During a set fade both sets run, so each keeps its filter state advancing while the other is
    // heard.
    if (setFadeRemaining > 0)
    {
        runSet<numChannels> (active[(size_t) (1 - activeIndex)], mixes[(size_t) (1 - activeIndex)], x.data(), incoming.data());
        // r rises from 0 towards 1, and y becomes (1 - r) times the old set plus r times the new
        // set.
        for (int c = 0; c < numChannels; ++c)
            y[(size_t) c] = y[(size_t) c] + (incoming[(size_t) c] - y[(size_t) c]) * r;
    }

    for (int c = 0; c < numChannels; ++c)
        data[c][n] = (float) y[(size_t) c];
}

// Per sample, it applies due plan points, starts or advances the section fade, runs the frame
// through one or two sets, then settles finished fades. Sets are swapped only between blocks.
void ToneFilterBank::process (juce::AudioBuffer<float>& block, const SectionPlan& plan,
                              const std::array<bool, tone::numSections>& sectionDry, bool enabled) noexcept
{
    // A new set waits until the current set fade ends, so at most two sets are ever in play; until
    // then it stays in its slot.
    if (setFadeRemaining == 0)
    {
        auto& incoming = active[(size_t) (1 - activeIndex)];
        if (takeLatest (incoming.set))
        {
            // The incoming chains start from zero state rather than from the state of the chains
            // they replace.
            for (int k = 0; k < std::clamp ((int) incoming.set.chainCount, 0, ToneFilterSet::maxChains); ++k)
                incoming.state[(size_t) k] = {};

            // With no chains on either side both sets sound the same, so the swap needs no fade.
            if (active[(size_t) activeIndex].set.chainCount == 0 && incoming.set.chainCount == 0)
                activeIndex = 1 - activeIndex;
            else
                setFadeRemaining = fadeLength;
        }
    }

    // The block is left untouched. resetPlayback returns the weights to dry with no target, so a
    // later enabled block fades in from dry.
    if (! enabled || (setFadeRemaining == 0 && active[(size_t) activeIndex].set.chainCount == 0))
    {
        resetPlayback();
        return;
    }

    const int numSamples = block.getNumSamples();
    // Channels beyond the second are never touched. With no channels the loop still advances the
    // weights and fades, but runFrame is not called.
    const int channels = std::min (2, block.getNumChannels());
    auto* const* data = block.getArrayOfWritePointers();
    const int pointCount = std::clamp ((int) plan.count, 0, SectionPlan::maxPoints);
    const double fade = (double) fadeLength;

    // The incoming set needs a mix only while a set fade runs. Both mixes are also rebuilt once
    // before the loop, because a set may have just been taken.
    const auto updateMixes = [&] {
        computeMix (active[(size_t) activeIndex].set, mixes[(size_t) activeIndex]);
        if (setFadeRemaining > 0)
            computeMix (active[(size_t) (1 - activeIndex)].set, mixes[(size_t) (1 - activeIndex)]);
    };
    updateMixes();

    int section = clampSection (plan.initialSection);
    int pointIndex = 0;

    for (int n = 0; n < numSamples; ++n)
    {
        // Every point whose offset has been reached is applied before the sample, so of several
        // points at one offset the last wins, and points at or beyond numSamples are never
        // applied.
        while (pointIndex < pointCount && plan.points[(size_t) pointIndex].offset <= n)
            section = clampSection (plan.points[(size_t) pointIndex++].section);

        // All dry sections share the one dry source, so moving between two dry sections starts no
        // fade.
        const int target = sectionDry[(size_t) section] ? drySource : section;
        // A change mid-fade restarts from the weights heard at that moment, so the ramp continues
        // without a jump.
        if (target != currentTarget)
        {
            currentTarget = target;
            previousWeights = weights;
            targetFadeRemaining = fadeLength;
        }

        if (targetFadeRemaining >= 1)
        {
            // With fadeLength 960, the first sample has 960 remaining and w = 0, the next 959 and
            // w ≈ 0.00104, and the last 1 and w ≈ 0.99896; the settle step below then sets exactly
            // 1.
            const double w = 1.0 - (double) targetFadeRemaining / fade;
            // The old weights shrink by (1 - w) while the target gains w; since they sum to 1
            // before the fade, they sum to 1 throughout.
            for (int k = 0; k < numSources; ++k)
                weights[(size_t) k] = (1.0 - w) * previousWeights[(size_t) k] + (k == target ? w : 0.0);
            updateMixes();
        }

        // Same ramp as the weights, but over the set fade; 0 when no set fade runs, so runFrame
        // adds nothing.
        const double r = setFadeRemaining < 1 ? 0.0 : 1.0 - (double) setFadeRemaining / fade;
        if (channels == 2)
            runFrame<2> (data, n, r);
        else if (channels == 1)
            runFrame<1> (data, n, r);

        // After the last fade sample, the weights are forced to exactly one source, so computeMix
        // finds a single source again and a dry target passes the input exactly.
        if (targetFadeRemaining > 0 && --targetFadeRemaining == 0)
        {
            // Settled: exactly one source, as the next sample would compute it.
            weights.fill (0.0);
            weights[(size_t) target] = 1.0;
            updateMixes();
        }

        // The incoming set becomes active; the old half becomes the target of the next takeLatest.
        if (setFadeRemaining > 0 && --setFadeRemaining == 0)
            activeIndex = 1 - activeIndex;
    }
}

//==============================================================================
void SectionMeasurementEngine::prepare (double newSampleRate, const CustomWeightingBands&, uint64_t settingsGeneration)
{
    // Bumping statusGeneration lets a reader polling getStatusGeneration notice the reset preview
    // mode.
    sampleRate = newSampleRate;
    bandsGeneration.store (settingsGeneration);
    previewMode.store (0);
    statusGeneration.fetch_add (1);
}

void SectionMeasurementEngine::process (juce::AudioBuffer<float>& block, const SectionEngineBlock& input) noexcept
{
    // The exchange clears the preview mode and bumps the generation only on the transition from a
    // nonzero mode. The filter bank then runs with filterBankActs as its enabled flag.
    if (! input.enabled && previewMode.exchange (0) != 0)
        statusGeneration.fetch_add (1);

    // Mode, RMS time, reference levels and transport leave the audio untouched.
    if (input.filterBank != nullptr && input.plan != nullptr)
        input.filterBank->process (block, *input.plan, input.dry, input.filterBankActs);
}

// Every section gets the same status: the current preview mode, not finished, and the remaining
// fields at their defaults.
SectionEngineStatus SectionMeasurementEngine::getSectionStatus (int) const noexcept
{
    SectionEngineStatus status;
    status.activeMode = previewMode.load();
    status.finished = false;
    return status;
}

void SectionMeasurementEngine::stopPreview() noexcept
{
    previewMode.store (0);
    statusGeneration.fetch_add (1);
}
} // namespace trw
