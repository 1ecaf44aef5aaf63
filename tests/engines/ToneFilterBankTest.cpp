#include "engines/ToneMatch.h"

#include "helpers/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <iostream>
#include <limits>
#include <thread>
#include <vector>

namespace
{
using trw::SectionEngineBlock;
using trw::SectionMeasurementEngine;
using trw::SectionPlan;
using trw::ToneFilterBank;
using trw::ToneFilterSet;
using trw::ToneMatchSettings;

constexpr int numSections = trw::tone::numSections;
constexpr float nanF = std::numeric_limits<float>::quiet_NaN();
constexpr float infF = std::numeric_limits<float>::infinity();
constexpr double twoPi = 2.0 * 3.14159265358979323846;

using Flags = std::array<bool, numSections>;

Flags allFlags (bool value)
{
    Flags flags;
    flags.fill (value);
    return flags;
}

// Tone Match on, every section valid, with the given applied slope and pivot.
ToneMatchSettings tilted (float tiltDbPerOct, float pivotHz = 1000.0f)
{
    ToneMatchSettings settings;
    settings.enabled = true;
    settings.valid.fill (true);
    settings.appliedSlope.fill (tiltDbPerOct);
    settings.manualPivotHz.fill (pivotHz);
    return settings;
}

struct Change
{
    int offset;
    int section;
};

// Runs samples [start, end) through the bank in blocks, with section changes at absolute offsets.
void run (ToneFilterBank& bank, juce::AudioBuffer<float>& buffer, int blockSize, int firstSection,
          const std::vector<Change>& changes = {}, const Flags& dry = allFlags (false), bool enabled = true,
          int start = 0, int end = -1)
{
    if (end < 0)
        end = buffer.getNumSamples();

    int section = firstSection;
    for (const auto& change : changes)
        if (change.offset < start)
            section = change.section;

    for (int blockStart = start; blockStart < end; blockStart += blockSize)
    {
        const int length = std::min (blockSize, end - blockStart);
        SectionPlan plan;
        plan.initialSection = section;

        for (const auto& change : changes)
        {
            if (change.offset >= blockStart && change.offset < blockStart + length)
            {
                plan.points[(size_t) plan.count++] = { change.offset - blockStart, change.section };
                section = change.section;
            }
        }

        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), blockStart, length);
        bank.process (block, plan, dry, enabled);
    }
}

juce::AudioBuffer<float> noise (int channels, int samples, int seed)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    juce::Random random (seed);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, 0.5f * (random.nextFloat() - 0.5f));
    return buffer;
}

juce::AudioBuffer<float> sine (int channels, int samples, double frequencyHz, double sampleRate, float amplitude)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int i = 0; i < samples; ++i)
        for (int c = 0; c < channels; ++c)
            buffer.setSample (c, i, (float) (amplitude * std::sin (twoPi * frequencyHz * i / sampleRate)));
    return buffer;
}

juce::AudioBuffer<float> copyOf (const juce::AudioBuffer<float>& source)
{
    juce::AudioBuffer<float> copy;
    copy.makeCopyOf (source);
    return copy;
}

bool sameChain (const trw::ToneFilterChain& a, const trw::ToneFilterChain& b)
{
    if (a.enabled != b.enabled || a.stageCount != b.stageCount)
        return false;

    for (size_t i = 0; i < a.stages.size(); ++i)
    {
        const auto& x = a.stages[i];
        const auto& y = b.stages[i];
        if (std::memcmp (&x.b0, &y.b0, sizeof (double)) != 0 || std::memcmp (&x.b1, &y.b1, sizeof (double)) != 0
            || std::memcmp (&x.b2, &y.b2, sizeof (double)) != 0 || std::memcmp (&x.a1, &y.a1, sizeof (double)) != 0
            || std::memcmp (&x.a2, &y.a2, sizeof (double)) != 0)
            return false;
    }

    return true;
}

bool sameSet (const ToneFilterSet& a, const ToneFilterSet& b)
{
    if (a.chainCount != b.chainCount || a.chainForSection != b.chainForSection)
        return false;

    for (size_t k = 0; k < a.chains.size(); ++k)
        if (! sameChain (a.chains[k], b.chains[k]))
            return false;

    return true;
}

uint64_t fingerprint (const ToneFilterSet& set)
{
    uint64_t hash = 1469598103934665603ull;
    const auto mix = [&hash] (const void* data, size_t size) {
        const auto* bytes = static_cast<const unsigned char*> (data);
        for (size_t i = 0; i < size; ++i)
            hash = (hash ^ bytes[i]) * 1099511628211ull;
    };

    mix (&set.chainCount, sizeof (set.chainCount));
    mix (set.chainForSection.data(), sizeof (int32_t) * set.chainForSection.size());
    for (const auto& chain : set.chains)
    {
        mix (&chain.enabled, sizeof (chain.enabled));
        mix (&chain.stageCount, sizeof (chain.stageCount));
        for (const auto& q : chain.stages)
            for (double value : { q.b0, q.b1, q.b2, q.a1, q.a2 })
                mix (&value, sizeof (value));
    }

    return hash | 1u;
}

// Level of b against a in dB, over samples [start, end) of channel 0.
double gainDb (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int start, int end)
{
    double energyA = 0.0, energyB = 0.0;
    for (int i = start; i < end; ++i)
    {
        energyA += (double) a.getSample (0, i) * a.getSample (0, i);
        energyB += (double) b.getSample (0, i) * b.getSample (0, i);
    }
    return 10.0 * std::log10 (energyB / energyA);
}

//==============================================================================
TEST (ToneFilterBank, PassesBlocksBitExactWhenNothingIsTilted)
{
    struct PassCase
    {
        const char* name;
        ToneMatchSettings settings;
        bool everySectionDry;
        bool bankActs;
    };

    auto bypassed = tilted (1.5f);
    bypassed.bypassed.fill (true);
    auto invalid = tilted (1.5f);
    invalid.valid.fill (false);
    auto off = tilted (1.5f);
    off.enabled = false;

    const std::vector<PassCase> cases {
        { "every section dry", tilted (1.5f), true, true },
        { "untilted", tilted (0.0f), false, true },
        { "tilt within 1e-6", tilted (0.9e-6f), false, true },
        { "bypassed", bypassed, false, true },
        { "no valid fit", invalid, false, true },
        { "Tone Match off", off, false, true },
        { "bank not acting", tilted (1.5f), false, false },
    };

    auto input = noise (3, 4800, 7);
    // Signed zeros and denormals survive only an untouched sample.
    input.setSample (0, 3, -0.0f);
    input.setSample (1, 700, -0.0f);
    input.setSample (0, 1000, std::numeric_limits<float>::denorm_min());

    for (const auto& passCase : cases)
    {
        for (int blockSize : { 1, 64, 513 })
        {
            SCOPED_TRACE (testing::Message() << passCase.name << ", blocks of " << blockSize);
            ToneFilterBank bank;
            bank.prepare (48000.0, passCase.settings);

            auto buffer = copyOf (input);
            run (bank, buffer, blockSize, 0, { { 1200, 5 }, { 1201, 9 }, { 3000, 15 } },
                 allFlags (passCase.everySectionDry), passCase.bankActs);
            EXPECT_TRUE (testsignals::sameSamples (buffer, input));
        }
    }
}

TEST (ToneFilterBank, TiltMeasuresItsSlopeAroundThePivot)
{
    struct ResponseCase
    {
        float tilt;
        float pivotHz;
        double frequencyHz;
        double expectedDb;
    };

    const std::vector<ResponseCase> cases {
        { 1.2f, 1000.0f, 8000.0, 3.60 },   { 1.2f, 1000.0f, 125.0, -3.60 }, { 1.2f, 1000.0f, 1000.0, 0.00 },
        { -1.2f, 1000.0f, 8000.0, -3.60 }, { 1.2f, 500.0f, 4000.0, 3.60 },
    };

    constexpr double rate = 48000.0;
    constexpr int second = 48000;

    for (const auto& responseCase : cases)
    {
        SCOPED_TRACE (testing::Message() << responseCase.tilt << " dB/oct at " << responseCase.pivotHz << " Hz, "
                                         << responseCase.frequencyHz << " Hz");
        ToneFilterBank bank;
        bank.prepare (rate, tilted (responseCase.tilt, responseCase.pivotHz));

        // A third channel rides along untouched.
        const auto input = sine (3, 2 * second, responseCase.frequencyHz, rate, 0.25f);
        auto output = copyOf (input);
        run (bank, output, 512, 3);

        // One settling second, then a whole number of periods.
        EXPECT_NEAR (gainDb (input, output, second, 2 * second), responseCase.expectedDb, 0.02);
        EXPECT_EQ (std::memcmp (output.getReadPointer (0), output.getReadPointer (1), sizeof (float) * (size_t) (2 * second)), 0);
        EXPECT_EQ (std::memcmp (output.getReadPointer (2), input.getReadPointer (2), sizeof (float) * (size_t) (2 * second)), 0);

        // A mono block is the first channel of a stereo one.
        ToneFilterBank monoBank;
        monoBank.prepare (rate, tilted (responseCase.tilt, responseCase.pivotHz));
        auto mono = sine (1, 2 * second, responseCase.frequencyHz, rate, 0.25f);
        run (monoBank, mono, 512, 3);
        EXPECT_EQ (std::memcmp (mono.getReadPointer (0), output.getReadPointer (0), sizeof (float) * (size_t) (2 * second)), 0);
    }
}

TEST (ToneFilterBank, SectionChangeFadesLinearlyFromItsSample)
{
    struct FadeCase
    {
        double rate;
        int fadeLength;
        bool nextSectionDry;
        bool fromDry;
    };

    for (const auto& fadeCase : { FadeCase { 48000.0, 960, false, false }, FadeCase { 44100.0, 882, false, false },
                                  FadeCase { 48000.0, 960, true, false }, FadeCase { 48000.0, 960, false, true } })
    {
        SCOPED_TRACE (testing::Message() << fadeCase.rate << " Hz, into a dry section " << fadeCase.nextSectionDry
                                         << ", from a dry section " << fadeCase.fromDry);
        auto settings = tilted (1.2f);
        settings.appliedSlope[1] = -1.5f;
        settings.manualPivotHz[1] = 700.0f;

        auto dry = allFlags (false);
        dry[1] = fadeCase.nextSectionDry;
        dry[0] = fadeCase.fromDry;

        const auto input = noise (2, 4096, 11);
        constexpr int changeAt = 3 * 512 + 100;

        // The steady outputs of either section alone.
        std::array<juce::AudioBuffer<float>, 2> steady;
        for (int section = 0; section < 2; ++section)
        {
            ToneFilterBank reference;
            reference.prepare (fadeCase.rate, settings);
            steady[(size_t) section] = copyOf (input);
            run (reference, steady[(size_t) section], 512, section, {}, dry);
        }

        ToneFilterBank bank;
        bank.prepare (fadeCase.rate, settings);
        auto output = copyOf (input);
        run (bank, output, 512, 0, { { changeAt, 1 } }, dry);

        for (int c = 0; c < 2; ++c)
        {
            for (int n = changeAt - 200; n < changeAt + fadeCase.fadeLength + 200; ++n)
            {
                const double w = std::clamp ((double) (n - changeAt) / fadeCase.fadeLength, 0.0, 1.0);
                const double expected = (1.0 - w) * steady[0].getSample (c, n) + w * steady[1].getSample (c, n);
                ASSERT_NEAR (output.getSample (c, n), expected, 1.0e-6) << "sample " << n;
            }

            // Outside the fade the bank plays one section as it is.
            EXPECT_EQ (output.getSample (c, changeAt - 1), steady[0].getSample (c, changeAt - 1));
            EXPECT_EQ (output.getSample (c, changeAt + fadeCase.fadeLength), steady[1].getSample (c, changeAt + fadeCase.fadeLength));
        }
    }
}

TEST (ToneFilterBank, SetsPublishedDuringACrossfadeWaitAndOnlyTheNewestIsTaken)
{
    ToneFilterBank bank;
    bank.prepare (48000.0, tilted (0.5f));

    const auto first = bank.designSet (tilted (0.5f));
    const auto a = bank.designSet (tilted (1.0f));
    const auto d = bank.designSet (tilted (2.5f));

    auto buffer = noise (2, 4096, 3);
    int position = 0;
    const auto play = [&] (int samples) {
        run (bank, buffer, samples, 0, {}, allFlags (false), true, position, position + samples);
        position += samples;
    };

    play (256);
    bank.publish (tilted (1.0f));
    play (64);
    bank.publish (tilted (1.5f));
    play (448);
    bank.publish (tilted (2.0f));
    play (447);
    bank.publish (tilted (2.5f));
    EXPECT_TRUE (sameSet (bank.getActiveSet(), first));

    play (1);
    EXPECT_TRUE (sameSet (bank.getActiveSet(), a));

    play (1);
    play (958);
    EXPECT_TRUE (sameSet (bank.getActiveSet(), a));
    play (1);
    EXPECT_TRUE (sameSet (bank.getActiveSet(), d));
    play (1500);
    EXPECT_TRUE (sameSet (bank.getActiveSet(), d));
}

TEST (ToneFilterBank, AnEmptySetReplacesAnEmptySetAtOnce)
{
    ToneFilterBank bank;
    bank.prepare (48000.0, tilted (0.0f));
    bank.publish (tilted (1.0f, 300.0f));
    bank.publish (tilted (0.0f));

    const auto input = noise (2, 512, 5);
    auto buffer = copyOf (input);
    run (bank, buffer, 512, 0);
    EXPECT_TRUE (testsignals::sameSamples (buffer, input));

    bank.publish (tilted (1.0f));
    run (bank, buffer, 512, 0);
    EXPECT_EQ (bank.getActiveSet().chainCount, 0);
    EXPECT_FALSE (testsignals::sameSamples (buffer, input));
}

TEST (ToneFilterBank, SectionsShareAChainOnlyForTheSameTiltAndPivot)
{
    struct ShareCase
    {
        const char* name;
        std::function<void (ToneMatchSettings&)> edit;
        int chainCount;
        std::array<int32_t, numSections> chainForSection;
    };

    const std::array<int32_t, numSections> noChains { -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 };
    const std::array<int32_t, numSections> oneChain {};
    const std::array<int32_t, numSections> everyOwn { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };

    const std::vector<ShareCase> cases {
        { "equal tilt and pivot", [] (ToneMatchSettings&) {}, 1, oneChain },
        { "pivots 1000 and 1000.001",
          [] (ToneMatchSettings& s) { s.manualPivotHz[3] = 1000.001f; },
          2,
          { 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
        { "tilts closer than 1e-6", [] (ToneMatchSettings& s) { s.appliedSlope[5] = std::nextafter (1.0f, 2.0f); }, 1, oneChain },
        { "manual pivot equal to an automatic one",
          [] (ToneMatchSettings& s) {
              s.manualPivotHz.fill (0.0f);
              s.autoPivotHz.fill (700.0f);
              s.manualPivotHz[2] = 700.0f;
          },
          1,
          oneChain },
        { "every tilt different", [] (ToneMatchSettings& s) { for (int i = 0; i < numSections; ++i) s.appliedSlope[(size_t) i] = 0.25f * (float) (i + 1); }, 16, everyOwn },
        { "untilted, invalid and bypassed sections pass dry",
          [] (ToneMatchSettings& s) {
              s.appliedSlope[0] = 0.0f;
              s.valid[1] = false;
              s.bypassed[2] = true;
              for (size_t i = 4; i < (size_t) numSections; ++i)
                  s.appliedSlope[i] = -0.5e-6f;
          },
          1,
          { -1, -1, -1, 0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 } },
        { "Tone Match off", [] (ToneMatchSettings& s) { s.enabled = false; }, 0, noChains },
    };

    ToneFilterBank bank;
    bank.prepare (48000.0, {});

    for (const auto& shareCase : cases)
    {
        SCOPED_TRACE (shareCase.name);
        auto settings = tilted (1.0f);
        shareCase.edit (settings);
        const auto set = bank.designSet (settings);

        EXPECT_EQ (set.chainCount, shareCase.chainCount);
        EXPECT_EQ (set.chainForSection, shareCase.chainForSection);
        for (int k = 0; k < set.chainCount; ++k)
            EXPECT_TRUE (set.chains[(size_t) k].enabled);
        for (int k = set.chainCount; k < ToneFilterSet::maxChains; ++k)
            EXPECT_EQ (set.chains[(size_t) k].stageCount, 0);
    }
}

TEST (ToneMatchSettings, SectionStatusFollowsItsTable)
{
    struct StatusCase
    {
        const char* name;
        std::function<void (ToneMatchSettings&)> edit;
        int section;
        bool sectionBypassed;
        trw::tone::SectionStatus expected;
    };

    const auto none = [] (ToneMatchSettings&) {};
    const std::vector<StatusCase> cases {
        { "below 0", none, -1, false, { 0, 0.0f, 1000.0f } },
        { "above 15", none, 16, false, { 0, 0.0f, 1000.0f } },
        { "no valid fit", [] (ToneMatchSettings& s) { s.valid[4] = false; }, 4, false, { 0, 0.0f, 1000.0f } },
        { "Tone Match off", [] (ToneMatchSettings& s) { s.enabled = false; }, 4, false, { 1, 0.0f, 1000.0f } },
        { "tilt bypassed", [] (ToneMatchSettings& s) { s.bypassed[4] = true; }, 4, false, { 2, 0.0f, 1000.0f } },
        { "section bypassed", none, 4, true, { 2, 0.0f, 1000.0f } },
        { "untilted", [] (ToneMatchSettings& s) { s.appliedSlope[4] = 1.0e-6f; }, 4, false, { 3, 0.0f, 640.0f } },
        { "tilted, manual pivot", none, 4, false, { 4, -2.5f, 640.0f } },
        { "tilted, automatic pivot", [] (ToneMatchSettings& s) { s.manualPivotHz[4] = 0.0f; }, 4, false, { 4, -2.5f, 320.0f } },
    };

    for (const auto& statusCase : cases)
    {
        SCOPED_TRACE (statusCase.name);
        auto settings = tilted (-2.5f, 640.0f);
        settings.autoPivotHz.fill (320.0f);
        statusCase.edit (settings);

        const auto status = settings.sectionStatus (statusCase.section, statusCase.sectionBypassed);
        EXPECT_EQ (status.state, statusCase.expected.state);
        EXPECT_EQ (status.tiltDbPerOct, statusCase.expected.tiltDbPerOct);
        EXPECT_EQ (status.pivotHz, statusCase.expected.pivotHz);
    }
}

TEST (ToneDesign, DesignTiltRepairsItsInputsAndSkipsTinyTilts)
{
    struct DesignCase
    {
        const char* name;
        float tilt;
        double rate;
        double pivot;
        bool enabled;
        double usedRate;
        double usedPivot;
    };

    const std::vector<DesignCase> cases {
        { "no tilt", 0.0f, 48000.0, 1000.0, false, 0.0, 0.0 },
        { "tilt of 1e-6", 1.0e-6f, 48000.0, 1000.0, false, 0.0, 0.0 },
        { "tilt of -1e-6", -1.0e-6f, 48000.0, 1000.0, false, 0.0, 0.0 },
        { "NaN tilt", nanF, 48000.0, 1000.0, false, 0.0, 0.0 },
        { "infinite tilt", infF, 48000.0, 1000.0, false, 0.0, 0.0 },
        { "tilt of 2e-6", 2.0e-6f, 48000.0, 1000.0, true, 48000.0, 1000.0 },
        { "negative tilt", -3.0f, 44100.0, 250.0, true, 44100.0, 250.0 },
        { "NaN pivot", 1.0f, 48000.0, std::nan (""), true, 48000.0, 1000.0 },
        { "pivot below 5 Hz", 1.0f, 48000.0, 1.0, true, 48000.0, 5.0 },
        { "pivot above 0.49 of the rate", 1.0f, 48000.0, 30000.0, true, 48000.0, 0.49 * 48000.0 },
        { "NaN rate", 1.0f, std::nan (""), 1000.0, true, 48000.0, 1000.0 },
        { "rate below 8 kHz", 1.0f, 1000.0, 5000.0, true, 8000.0, 0.49 * 8000.0 },
        { "rate above 768 kHz", 1.0f, 1.0e7, 1000.0, true, 768000.0, 1000.0 },
    };

    for (const auto& designCase : cases)
    {
        SCOPED_TRACE (designCase.name);
        const auto chain = trw::tone::designTilt (designCase.tilt, designCase.rate, designCase.pivot);
        EXPECT_EQ (chain.enabled, designCase.enabled);

        trw::ToneFilterChain expected;
        expected.enabled = designCase.enabled;
        if (designCase.enabled)
            trw::weighting::designFlatTilt (expected, (double) designCase.tilt * std::log2 (1000.0), designCase.usedPivot, designCase.usedRate);

        EXPECT_TRUE (sameChain (chain, expected));
        EXPECT_EQ (chain.stageCount > 0, designCase.enabled);
    }
}

TEST (ToneFilterBank, EveryActiveSetIsOneWholePublishedDesign)
{
   #if OSTREVAN_SANITIZED
    // Each design is a fresh filter fit; the instrumented build checks the hand-over with fewer.
    constexpr int designs = 10000;
   #else
    constexpr int designs = 100000;
   #endif
    ToneFilterBank bank;
    bank.prepare (48000.0, {});

    std::vector<std::atomic<uint64_t>> fingerprints ((size_t) designs);
    std::atomic<bool> done { false };

    std::thread writer ([&] {
        for (int k = 0; k < designs; ++k)
        {
            const auto settings = tilted (0.01f * (float) k);
            // Recorded before the set can reach the audio thread.
            fingerprints[(size_t) k].store (fingerprint (bank.designSet (settings)), std::memory_order_relaxed);
            bank.publish (settings);
        }
        done.store (true);
    });

    auto buffer = noise (2, 64, 13);
    SectionPlan plan;
    const auto dry = allFlags (false);
    uint64_t lastSeen = fingerprint (bank.getActiveSet());
    int lastDesign = 0;
    int setsSeen = 0;

    while (! done.load())
    {
        buffer.clear();
        bank.process (buffer, plan, dry, true);

        const auto seen = fingerprint (bank.getActiveSet());
        if (seen == lastSeen)
            continue;

        // Sets arrive newest first, so the search starts where the last one was found.
        int found = -1;
        for (int k = lastDesign; k < designs && found < 0; ++k)
            if (fingerprints[(size_t) k].load (std::memory_order_relaxed) == seen)
                found = k;

        ASSERT_GE (found, 0) << "a set that was never published, after design " << lastDesign;
        lastDesign = found;
        lastSeen = seen;
        ++setsSeen;
    }

    writer.join();
    EXPECT_GT (setsSeen, 10);
    RecordProperty ("sets_seen", setsSeen);
}

TEST (ToneFilterBank, SetCrossfadeAtSixtyHertzAgainstTheStraightMix)
{
    constexpr double rate = 48000.0;
    constexpr int fadeLength = 960;
    constexpr int fadeStart = 48000;
    const auto from = tilted (2.0f, 1000.0f);
    const auto to = tilted (-2.0f, 300.0f);

    const auto input = sine (2, fadeStart + 2 * fadeLength, 60.0, rate, 0.5f);

    std::array<juce::AudioBuffer<float>, 2> steady;
    for (size_t i = 0; i < 2; ++i)
    {
        ToneFilterBank reference;
        reference.prepare (rate, i == 0 ? from : to);
        steady[i] = copyOf (input);
        run (reference, steady[i], 480, 0);
    }

    ToneFilterBank bank;
    bank.prepare (rate, from);
    auto output = copyOf (input);
    run (bank, output, 480, 0, {}, allFlags (false), true, 0, fadeStart);
    bank.publish (to);
    run (bank, output, 480, 0, {}, allFlags (false), true, fadeStart, output.getNumSamples());

    double worst = 0.0, worstMix = 0.0;
    int worstAt = 0;
    for (int n = fadeStart; n < output.getNumSamples(); ++n)
    {
        const double r = std::min (1.0, (double) (n - fadeStart) / fadeLength);
        const double mix = steady[0].getSample (0, n) + (steady[1].getSample (0, n) - steady[0].getSample (0, n)) * r;
        const double error = std::abs (output.getSample (0, n) - mix);
        if (error > worst)
        {
            worst = error;
            worstMix = mix;
            worstAt = n - fadeStart;
        }
    }

    // A measurement, not a bound: the incoming set starts from cleared filter states.
    const double worstDb = 20.0 * std::log10 (worst / 0.5);
    std::cout << "[ measure  ] 60 Hz sine at 0.5, set crossfade +2 dB/oct @1 kHz -> -2 dB/oct @300 Hz: largest stray "
              << worst << " (" << worstDb << " dB re the sine) at fade sample " << worstAt << ", mix there " << worstMix << std::endl;
    RecordProperty ("largest_stray", std::to_string (worst));
    RecordProperty ("largest_stray_db", std::to_string (worstDb));
    EXPECT_TRUE (std::isfinite (worst));
}

//==============================================================================
TEST (SectionMeasurementEngine, ReportsNoPreviewForEverySectionAlsoBeforePrepare)
{
    SectionMeasurementEngine engine;
    const auto check = [&engine] {
        for (int section = -1; section <= numSections; ++section)
        {
            const auto status = engine.getSectionStatus (section);
            EXPECT_EQ (status.activeMode, 0);
            EXPECT_FALSE (status.finished);
        }
    };

    check();
    const auto generation = engine.getStatusGeneration();
    engine.prepare (44100.0, trw::weighting::standardKBands(), 7);
    EXPECT_EQ (engine.getStatusGeneration(), generation + 1);
    check();
    engine.stopPreview();
    EXPECT_EQ (engine.getStatusGeneration(), generation + 2);
    check();
}

TEST (SectionMeasurementEngine, EveryBlockPassesThroughTheBankWhoseActingFlagDecides)
{
    struct EngineCase
    {
        const char* name;
        bool enableFlag;
        bool bankActs;
        int mode;
        bool playing;
    };

    const std::vector<EngineCase> cases {
        { "enabled, acting", true, true, 0, true },
        { "disabled, acting", false, true, 2, false },
        { "disabled, not acting", false, false, 1, true },
        { "enabled, not acting", true, false, 0, false },
    };

    const auto settings = tilted (1.5f);
    const auto input = noise (2, 2048, 17);

    for (const auto& engineCase : cases)
    {
        SCOPED_TRACE (engineCase.name);
        ToneFilterBank bank, twin;
        bank.prepare (48000.0, settings);
        twin.prepare (48000.0, settings);
        SectionMeasurementEngine engine;
        engine.prepare (48000.0, trw::weighting::standardKBands(), 1);

        auto expected = copyOf (input);
        run (twin, expected, 512, 2, { { 700, 6 } }, allFlags (false), engineCase.bankActs);

        auto output = copyOf (input);
        for (int start = 0; start < output.getNumSamples(); start += 512)
        {
            SectionPlan plan;
            plan.initialSection = start <= 512 ? 2 : 6;
            if (start == 512)
                plan.points[(size_t) plan.count++] = { 700 - 512, 6 };

            SectionEngineBlock blockInput;
            blockInput.filterBank = &bank;
            blockInput.plan = &plan;
            blockInput.filterBankActs = engineCase.bankActs;
            blockInput.enabled = engineCase.enableFlag;
            blockInput.referenceLevels.fill (-18.0f);
            blockInput.measurementMode = engineCase.mode;
            blockInput.rmsTimeSec = 5.0f;
            blockInput.transport = { engineCase.playing, true, 96000 + start };

            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, 512);
            engine.process (block, blockInput);
        }

        EXPECT_TRUE (testsignals::sameSamples (output, expected));
        EXPECT_EQ (testsignals::sameSamples (output, input), ! engineCase.bankActs);
        EXPECT_EQ (engine.getSectionStatus (0).activeMode, 0);
    }
}
} // namespace
