/*
 * Tests the learn-history measurements in trw::history: turning trim and exclusion fractions into
 * frame spans, gated LUFS over per-block energies, windowed RMS over frames, the dynamics
 * comparison, remeasuring a section and building chart data. Helpers turn LUFS levels into block
 * energies and energies into frames holding a sum and a sample count. referenceGatedLufs
 * recomputes the gating on its own, over the spans keptSegments reports, so lufsLoudness is
 * checked against an independent result. Each test runs a table of cases under SCOPED_TRACE, so a
 * failure names its case.
 */
#include "engines/LearnHistory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using trw::AnalysisFrame;
using trw::CustomRmsFrame;
namespace history = trw::history;

namespace
{
constexpr float nanF = std::numeric_limits<float>::quiet_NaN();
constexpr float infF = std::numeric_limits<float>::infinity();

using Ranges = std::vector<ExcludedRange>;
using Spans = std::vector<std::pair<uint64_t, uint64_t>>;

// Inverts loudness = -0.691 + 10 log10(e); for example -20 LUFS gives 10^(-1.9309), about 0.0117.
double energyOf (double lufs)
{
    return std::pow (10.0, (lufs + 0.691) / 10.0);
}

// Plain decibels of an energy, without the -0.691 offset: 1e-2 reads -20 dB.
double db (double energy)
{
    return 10.0 * std::log10 (energy);
}

// Turns a list of block levels in LUFS into the energies that lufsLoudness and gateFlags take.
std::vector<double> lufsHistory (const std::vector<double>& levels)
{
    std::vector<double> energies;
    for (auto level : levels)
        energies.push_back (energyOf (level));
    return energies;
}

// 100 ms frames of the given per-sample energies, `count` samples each.
std::vector<AnalysisFrame> frames (const std::vector<double>& energies, int32_t count = 10)
{
    std::vector<AnalysisFrame> result;
    for (auto e : energies)
        result.push_back ({ e * count, count });
    return result;
}

std::vector<AnalysisFrame> constantFrames (size_t n, double energy, int32_t count = 100)
{
    return frames (std::vector<double> (n, energy), count);
}

// Copies sum and count unchanged and tags each frame with a generation, so the Custom functions
// can be compared with the RMS ones on identical data; RemeasureRig uses generation 7 to match its
// customGeneration.
std::vector<CustomRmsFrame> asCustom (const std::vector<AnalysisFrame>& source, int64_t generation = 1)
{
    std::vector<CustomRmsFrame> result;
    for (const auto& f : source)
        result.push_back ({ f.sum, f.count, generation });
    return result;
}

// Energies stepping by `slope` dB per frame from `startDb`: every window over them reads a level
// that rises linearly with its start, so percentile spreads come out in closed form.
std::vector<double> rampEnergies (size_t n, double startDb, double slope)
{
    std::vector<double> energies;
    for (size_t i = 0; i < n; ++i)
        energies.push_back (std::pow (10.0, (startDb + slope * (double) i) / 10.0));
    return energies;
}

// ITU-R BS.1770 integrated loudness written the way the standard states it, in the LUFS domain:
// blocks above -70 LUFS, then blocks above the mean of those less 10 LU.
double referenceGatedLufs (const std::vector<double>& energies)
{
    // The per-block loudness the gates compare against, in LUFS.
    const auto loudness = [] (double e) { return -0.691 + 10.0 * std::log10 (e); };

    double sum = 0.0;
    int count = 0;
    for (auto e : energies)
        if (loudness (e) > -70.0)
            sum += e, ++count;
    // Nothing above the absolute gate reads the same -120 floor that energyToLufs uses.
    if (count == 0)
        return -120.0;

    // The relative threshold is the loudness of the mean energy of the absolutely gated blocks,
    // less 10 LU; it is not the mean of their LUFS values.
    const auto relative = loudness (sum / count) - 10.0;
    sum = 0.0;
    count = 0;
    // The loudest absolutely gated block always lies above this threshold, so count is at least
    // one before the final division.
    for (auto e : energies)
        if (loudness (e) > -70.0 && loudness (e) > relative)
            sum += e, ++count;
    return loudness (sum / count);
}

// Concatenates the entries of each half-open span [a, b), in span order.
std::vector<double> pick (const std::vector<double>& source, const Spans& spans)
{
    std::vector<double> result;
    for (const auto& [a, b] : spans)
        for (auto i = a; i < b; ++i)
            result.push_back (source[i]);
    return result;
}

// Gathers keptSegments' callbacks into pairs so a case can compare them with one EXPECT_EQ.
Spans keptSpans (uint64_t n, float trimStart, float trimEnd, const Ranges& ranges)
{
    Spans spans;
    history::keptSegments (n, trimStart, trimEnd, ranges, [&spans] (uint64_t a, uint64_t b) { spans.emplace_back (a, b); });
    return spans;
}

// Twenty blocks with a quiet stretch under the relative gate and two under the absolute one.
const std::vector<double> mixedLevels { -20, -22, -18, -25, -41, -80, -19, -21, -23, -30,
                                        -17, -24, -90, -26, -20, -35, -19, -22, -28, -18 };
} // namespace

//==================================================================================================

TEST (LearnHistoryFrames, FractionsMapToFrameSpans)
{
    struct Case
    {
        const char* name;
        uint64_t n;
        float start, end;
        uint64_t first, last;
    };

    // first and last form a half-open frame span. With 10 frames, 0.25..0.5 gives floor(2.5) = 2
    // up to ceil(5) = 5. 0.42..0.43 covers frames 4.2..4.3 and still yields frame 4. A zero-width
    // range names a single frame, clamped to the last one at 1.0. Edge cases guard against float
    // fractions such as 0.3f times 10 rounding onto the next frame.
    const Case cases[] {
        { "empty history", 0, 0.0f, 1.0f, 0, 0 },
        { "whole history", 10, 0.0f, 1.0f, 0, 10 },
        { "inner window", 10, 0.25f, 0.5f, 2, 5 },
        { "reversed bounds are swapped", 10, 0.5f, 0.25f, 2, 5 },
        { "bounds outside 0..1 are clamped", 10, -0.5f, 1.5f, 0, 10 },
        { "a float end on a frame edge stays on it", 10, 0.0f, 0.3f, 0, 3 },
        { "a float start on a frame edge stays on it", 10, 0.7f, 1.0f, 7, 10 },
        { "narrower than a frame still yields one", 10, 0.42f, 0.43f, 4, 5 },
        { "zero width on an edge names the frame after it", 10, 0.5f, 0.5f, 5, 6 },
        { "zero width at the start", 10, 0.0f, 0.0f, 0, 1 },
        { "zero width at the end names the last frame", 10, 1.0f, 1.0f, 9, 10 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // rangeToFrames and trimToFrames must agree on every case.
        const auto range = history::rangeToFrames (c.n, c.start, c.end);
        EXPECT_EQ (range.first, c.first);
        EXPECT_EQ (range.last, c.last);

        const auto trim = history::trimToFrames (c.n, c.start, c.end);
        EXPECT_EQ (trim.first, c.first);
        EXPECT_EQ (trim.last, c.last);
    }

    // A NaN or infinite bound yields an empty range rather than a clamped one.
    for (const auto& [start, end] : { std::pair { nanF, 0.5f }, std::pair { 0.2f, infF }, std::pair { -infF, 0.5f } })
    {
        SCOPED_TRACE ("non-finite bound");
        EXPECT_TRUE (history::rangeToFrames (10, start, end).empty());
    }
}

TEST (LearnHistoryFrames, KeptSegmentsAndIncludedCountSkipExclusions)
{
    struct Case
    {
        const char* name;
        uint64_t n;
        float trimStart, trimEnd;
        Ranges ranges;
        Spans expected;
    };

    // With 10 frames, an exclusion of 0.4..0.6 removes frames 4 and 5, leaving [0, 4) and [6, 10).
    // An exclusion is mapped with the same rules as the trim, so a zero-width one removes one
    // frame. The trim is applied before the exclusions, and a NaN exclusion is ignored, not
    // treated as covering everything.
    const Case cases[] {
        { "no exclusion keeps the trim window", 10, 0.2f, 0.8f, {}, { { 2, 8 } } },
        { "an inner exclusion splits it", 10, 0.0f, 1.0f, { { 0.4f, 0.6f } }, { { 0, 4 }, { 6, 10 } } },
        { "two exclusions", 10, 0.0f, 1.0f, { { 0.1f, 0.2f }, { 0.5f, 0.7f } }, { { 0, 1 }, { 2, 5 }, { 7, 10 } } },
        { "an exclusion over the trim start", 10, 0.2f, 0.8f, { { 0.0f, 0.3f } }, { { 3, 8 } } },
        { "exclusions outside the trim window do nothing", 10, 0.5f, 1.0f, { { 0.0f, 0.1f } }, { { 5, 10 } } },
        { "a zero-width exclusion removes its frame", 10, 0.0f, 1.0f, { { 0.5f, 0.5f } }, { { 0, 5 }, { 6, 10 } } },
        { "an exclusion over the whole trim window", 10, 0.2f, 0.8f, { { 0.1f, 0.9f } }, {} },
        { "an exclusion over everything", 10, 0.0f, 1.0f, { { 0.0f, 1.0f } }, {} },
        { "a non-finite exclusion is ignored", 10, 0.0f, 1.0f, { { nanF, 0.5f } }, { { 0, 10 } } },
        { "an empty history", 0, 0.0f, 1.0f, {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (keptSpans (c.n, c.trimStart, c.trimEnd, c.ranges), c.expected);

        // The expected count is the total length of the expected spans, which ties
        // includedFrameCount to keptSegments.
        uint64_t kept = 0;
        for (const auto& [a, b] : c.expected)
            kept += b - a;
        EXPECT_EQ (history::includedFrameCount (c.n, c.trimStart, c.trimEnd, c.ranges), kept);
    }
}

TEST (LearnHistoryFrames, ClampTrimKeepsAtLeastOneUnit)
{
    struct Case
    {
        const char* name;
        float start, end;
        uint64_t units;
        float expectedStart, expectedEnd;
    };

    // The trim is kept at least 1 / units wide. 0.42..0.43 over 10 units is widened to 0.42..0.52,
    // but 0.95..0.97 cannot pass 1.0, so its start is pulled back to 0.9. One unit or none leaves
    // the full 0..1.
    const Case cases[] {
        { "reversed range is swapped", 0.8f, 0.2f, 10, 0.2f, 0.8f },
        { "values outside 0..1 are clamped", -0.5f, 1.5f, 10, 0.0f, 1.0f },
        { "narrow range widened forwards", 0.42f, 0.43f, 10, 0.42f, 0.52f },
        { "narrow range at the end pulled back", 0.95f, 0.97f, 10, 0.9f, 1.0f },
        { "empty range at the very end", 1.0f, 1.0f, 10, 0.9f, 1.0f },
        { "a single unit spans everything", 0.5f, 0.5f, 1, 0.0f, 1.0f },
        { "no units", 0.3f, 0.3f, 0, 0.0f, 1.0f },
        { "wide enough range is kept", 0.1f, 0.9f, 10, 0.1f, 0.9f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto trim = history::clampTrim (c.start, c.end, c.units);
        EXPECT_NEAR (trim.start, c.expectedStart, 1.0e-6);
        EXPECT_NEAR (trim.end, c.expectedEnd, 1.0e-6);
    }
}

TEST (LearnHistoryFrames, NormaliseRangesCleansSortsAndMerges)
{
    struct Case
    {
        const char* name;
        Ranges input;
        Ranges expected;
    };

    // Output is sorted by start, with reversed ranges swapped, bounds clamped to 0..1, and
    // overlapping or touching ranges merged: 0.5..0.6 and 0.55..0.8 become 0.5..0.8. Ranges that
    // are empty, non-finite or wholly outside 0..1 are dropped.
    const Case cases[] {
        { "overlapping and reversed", { { 0.5f, 0.6f }, { 0.55f, 0.8f }, { 0.2f, 0.1f } }, { { 0.1f, 0.2f }, { 0.5f, 0.8f } } },
        { "empty and non-finite ranges are dropped", { { 0.3f, 0.3f }, { nanF, 0.5f }, { 0.1f, infF } }, {} },
        { "bounds are clamped", { { 0.9f, 1.4f }, { -0.2f, 0.1f } }, { { 0.0f, 0.1f }, { 0.9f, 1.0f } } },
        { "a range wholly past the end is dropped", { { 1.2f, 1.5f } }, {} },
        { "touching ranges merge", { { 0.2f, 0.3f }, { 0.1f, 0.2f } }, { { 0.1f, 0.3f } } },
        { "a contained range disappears", { { 0.1f, 0.9f }, { 0.2f, 0.3f } }, { { 0.1f, 0.9f } } },
        { "nothing stays nothing", {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (trw::normaliseRanges (c.input), c.expected);
    }
}

TEST (LearnHistoryFrames, SecondsForBlocksAndLevelConversions)
{
    struct Case
    {
        uint64_t blocks;
        float analysisSeconds;
        float expected;
    };

    // The cases fit 0.4 s for the first block plus 0.1 s for each further one: 40 blocks give 0.4
    // + 39 × 0.1 = 4.3 s. An analysed length of 4 s caps that, while 10 s, 0.05 s and 0 leave it
    // alone.
    for (const auto& c : { Case { 0, 10.0f, 0.0f }, Case { 1, 0.0f, 0.4f }, Case { 40, 10.0f, 4.3f },
                           Case { 40, 4.0f, 4.0f }, Case { 40, 0.05f, 4.3f }, Case { 40, 0.0f, 4.3f } })
    {
        SCOPED_TRACE (std::to_string (c.blocks) + " blocks, " + std::to_string (c.analysisSeconds) + " s analysed");
        EXPECT_FLOAT_EQ (history::secondsForUnits (c.blocks, c.analysisSeconds), c.expected);
    }

    EXPECT_FLOAT_EQ (history::energyToLufs (1.0), -0.691f);
    EXPECT_NEAR (history::energyToLufs (history::lufsToEnergy (-23.0)), -23.0f, 1.0e-5);
    // The absolute gate energy is the energy of -70 LUFS.
    EXPECT_NEAR (history::lufsToEnergy (-70.0), history::absoluteGateEnergy, 1.0e-15);
    // Energies too small, zero, negative or NaN all read the -120 floor instead of a huge negative
    // value or NaN.
    for (double silent : { 1.0e-12, 0.0, -1.0, std::numeric_limits<double>::quiet_NaN() })
        EXPECT_EQ (history::energyToLufs (silent), -120.0f) << silent;
}

TEST (LearnHistoryFrames, FillSeriesConvertsAndMarksTheGate)
{
    // own has five entries and inst four, so the series stop at four. 1e-8 reads -80.691 LUFS and
    // is below the gate, zero reads -120, and an energy exactly at the gate is not flagged, so the
    // flag means strictly below.
    const std::vector<double> own { 1.0, 1.0e-8, 0.0, history::absoluteGateEnergy, 1.0 };
    const std::vector<double> inst { 1.0e-8, 1.0, 1.0, 1.0 };

    HistoryChartData record;
    history::fillSeries (record, own, &inst, 99);
    ASSERT_EQ (record.selfLufs.size(), 4u); // capped to the shorter history
    EXPECT_FLOAT_EQ (record.selfLufs[0], -0.691f);
    EXPECT_NEAR (record.selfLufs[1], -80.691f, 1.0e-4);
    EXPECT_EQ (record.selfLufs[2], -120.0f);
    EXPECT_EQ (record.belowGate, (std::vector<bool> { false, true, true, false }));
    ASSERT_EQ (record.partnerLufs.size(), 4u);
    EXPECT_NEAR (record.partnerLufs[0], -80.691f, 1.0e-4);

    // A cap of 2 shortens every series, and no partner history leaves partnerLufs empty.
    history::fillSeries (record, own, nullptr, 2);
    EXPECT_EQ (record.selfLufs.size(), 2u);
    EXPECT_EQ (record.belowGate.size(), 2u);
    EXPECT_TRUE (record.partnerLufs.empty());
}

//==================================================================================================

TEST (LearnHistoryLufs, MatchesTheGatedMeanOfTheKeptBlocks)
{
    const auto energies = lufsHistory (mixedLevels);

    struct Case
    {
        const char* name;
        float trimStart, trimEnd;
        Ranges ranges;
        Spans kept;
    };

    // For the last case, the trim 0.1..0.9 keeps frames 2..18. Exclusion 0..0.2 removes 0..4 and
    // 0.7..0.75 removes frame 14, leaving [4, 14) and [15, 18).
    const Case cases[] {
        { "whole history", 0.0f, 1.0f, {}, { { 0, 20 } } },
        { "trimmed", 0.25f, 0.75f, {}, { { 5, 15 } } },
        { "one exclusion", 0.0f, 1.0f, { { 0.5f, 0.6f } }, { { 0, 10 }, { 12, 20 } } },
        { "trim and two exclusions", 0.1f, 0.9f, { { 0.0f, 0.2f }, { 0.7f, 0.75f } }, { { 4, 14 }, { 15, 18 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_NEAR (history::lufsLoudness (energies, c.trimStart, c.trimEnd, c.ranges),
                     referenceGatedLufs (pick (energies, c.kept)), 1.0e-4);
    }

    // Blocks under -70 LUFS and more than 10 LU under the rest leave the reading alone.
    const auto steady = lufsHistory ({ -20, -20, -80, -20, -45, -20, -90, -20 });
    // -45 is 25 LU under the -20 blocks and -80, -90 are under -70, so only the -20 blocks count.
    EXPECT_NEAR (history::lufsLoudness (steady, 0.0f, 1.0f, {}), -20.0f, 1.0e-4);
    // Excluding 0..0.1 of 8 blocks removes block 0 alone, which leaves the reading unchanged.
    EXPECT_NEAR (history::lufsLoudness (steady, 0.0f, 1.0f, { { 0.0f, 0.1f } }), -20.0f, 1.0e-4);
}

TEST (LearnHistoryLufs, NothingToMeasureReadsNoValue)
{
    struct Case
    {
        const char* name;
        std::vector<double> energies;
        Ranges ranges;
    };

    const Case cases[] {
        { "empty history", {}, {} },
        { "empty history with an exclusion", {}, { { 0.2f, 0.4f } } },
        { "silence under the absolute gate", lufsHistory ({ -75, -80, -90 }), {} },
        { "silence under the absolute gate with an exclusion", lufsHistory ({ -75, -80, -90 }), { { 0.0f, 0.3f } } },
        { "an exclusion over everything", lufsHistory ({ -20, -20, -20 }), { { 0.0f, 1.0f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Every case reads the -120 floor, with no gate flag set: the flag vector matches the
        // history's length and is empty for an empty history.
        EXPECT_EQ (history::lufsLoudness (c.energies, 0.0f, 1.0f, c.ranges), -120.0f);
        const auto flags = history::gateFlags (c.energies, 0.0f, 1.0f, c.ranges);
        EXPECT_EQ (flags, std::vector<uint8_t> (c.energies.size(), 0));
        EXPECT_EQ (history::flaggedLufs (c.energies, flags), -120.0f);
    }
}

TEST (LearnHistoryLufs, InstSideCountsOnlyBlocksWhereTheVocalPassed)
{
    // The INST is loud exactly where the vocal is silent or far under its own level; those blocks
    // must not count for the INST, however loud.
    const auto vocal = lufsHistory ({ -20, -20, -80, -20, -45, -20, -20, -20, -20, -20 });
    const auto inst = lufsHistory ({ -30, -30, -5, -30, 0, -30, -30, -30, -30, -30 });

    struct Case
    {
        const char* name;
        float trimStart, trimEnd;
        Ranges ranges;
        std::vector<uint8_t> flags;
    };

    // Blocks 2 (-80) and 4 (-45) fail the vocal's gates in every case. The trim 0.1..0.6 keeps
    // blocks 1..5, and the exclusion 0.5..0.7 clears blocks 5 and 6.
    const Case cases[] {
        { "whole history", 0.0f, 1.0f, {}, { 1, 1, 0, 1, 0, 1, 1, 1, 1, 1 } },
        { "trimmed", 0.1f, 0.6f, {}, { 0, 1, 0, 1, 0, 1, 0, 0, 0, 0 } },
        { "with an exclusion", 0.0f, 1.0f, { { 0.5f, 0.7f } }, { 1, 1, 0, 1, 0, 0, 0, 1, 1, 1 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto flags = history::gateFlags (vocal, c.trimStart, c.trimEnd, c.ranges);
        EXPECT_EQ (flags, c.flags);
        // Every flagged INST block is -30, so the loud -5 and 0 blocks must be left out for this
        // to hold.
        EXPECT_NEAR (history::flaggedLufs (inst, flags), -30.0f, 1.0e-4);
    }

    // Flags beyond the history, or a history beyond the flags, are left out.
    EXPECT_NEAR (history::flaggedLufs (lufsHistory ({ -30, -10 }), { 1 }), -30.0f, 1.0e-4);
    // Only the overlap of flags and history is read.
    EXPECT_NEAR (history::flaggedLufs (lufsHistory ({ -30 }), { 1, 1, 1 }), -30.0f, 1.0e-4);
}

//==================================================================================================

TEST (LearnHistoryRms, WindowsOfRmsTimeOverKeptFrames)
{
    // Energies 1e-2, 1e-3, 1e-4, 1e-2 with a first frame of 4 samples, RMS time 0.15 s at 10
    // samples per frame: windows of 15 samples, the oldest frame counting in part.
    const std::vector<AnalysisFrame> partial { { 4.0e-2, 4 }, { 1.0e-2, 10 }, { 1.0e-3, 10 }, { 1.0e-1, 10 } };
    // Window 2, for example, takes all 10 samples of frame 2 plus 5 of frame 1's 10, weighted by
    // half its sum: (1e-3 + 0.5 × 1e-2) / 15. Window 1 holds only 14 samples, as there are no
    // more.
    const double partialWindows[] { db (1.0e-2), db (5.0e-2 / 14.0), db ((1.0e-3 + 0.5 * 1.0e-2) / 15.0),
                                    db ((1.0e-1 + 0.5 * 1.0e-3) / 15.0) };

    const auto falling = frames ({ 1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-6, 1e-6, 1e-6, 1e-6 });
    auto damaged = constantFrames (8, 1.0e-2, 10);
    // One infinite sum marks frame 3 as damaged.
    damaged[3].sum = std::numeric_limits<double>::infinity();
    // The 20-sample first frame lies outside the trim window, so windows are one 10-sample frame.
    auto heavyFirst = frames ({ 1e-2, 1e-3, 1e-4, 1e-5 }, 10);
    heavyFirst[0] = { 20 * 1.0e-2, 20 };

    struct Case
    {
        const char* name;
        std::vector<AnalysisFrame> frames;
        float trimStart, trimEnd;
        double rmsTime;
        Ranges ranges;
        uint64_t cap;
        double expected;
    };

    // "Windows restart": 0.2 s spans two 10-sample frames, and 0.5..0.6 excludes frame 5. Frames
    // 0..4 give five -20 windows, and frames 6..9 give four -40 windows that do not reach back
    // across the gap. "Capped": a cap of 5 keeps energies 1e-1..1e-5, and the trim 0.6..1 picks
    // frames 3 and 4, which read -40 and -50, a mean of -45. "Silence is skipped": 1e-9 frames at
    // -90 dB drop out with the zeros, while a 1e-6 frame at -60 dB counts.
    const Case cases[] {
        { "oldest frame weighted by its share", partial, 0.0f, 1.0f, 0.15, {}, 99,
          (partialWindows[0] + partialWindows[1] + partialWindows[2] + partialWindows[3]) / 4.0 },
        { "windows start at the trim start", partial, 0.5f, 1.0f, 0.15, {}, 99, (db (1.0e-4) + partialWindows[3]) / 2.0 },
        { "window length from the largest frame in the trim window", heavyFirst, 0.25f, 1.0f, 0.1, {}, 99, -40.0 },
        { "windows restart after an exclusion", frames ({ 1e-2, 1e-2, 1e-2, 1e-2, 1e-2, 1e-2, 1e-4, 1e-4, 1e-4, 1e-4 }),
          0.0f, 1.0f, 0.2, { { 0.5f, 0.6f } }, 99, (5 * -20.0 + 4 * -40.0) / 9.0 },
        { "silence is skipped, not averaged", frames ({ 1e-2, 1e-2, 1e-2, 0, 0, 0, 0, 1e-9, 1e-9 }), 0.0f, 1.0f, 0.1, {}, 99, -20.0 },
        { "quiet windows above -70 dB count", frames ({ 1e-2, 1e-6 }), 0.0f, 1.0f, 0.1, {}, 99, -40.0 },
        { "the trim maps onto the capped frames", falling, 0.6f, 1.0f, 0.1, {}, 5, -45.0 },
        { "a damaged frame drops its windows", damaged, 0.0f, 1.0f, 0.2, {}, 99, -20.0 },
        { "a cap of 0 frames", falling, 0.0f, 1.0f, 0.1, {}, 0, -120.0 },
        { "no frames", {}, 0.0f, 1.0f, 3.0, {}, 99, -120.0 },
        { "no frame holds a sample", { { 0.0, 0 }, { 0.0, 0 } }, 0.0f, 1.0f, 3.0, {}, 99, -120.0 },
        { "an exclusion over everything", falling, 0.0f, 1.0f, 0.1, { { 0.0f, 1.0f } }, 99, -120.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_NEAR (history::rmsLoudness (c.frames, c.trimStart, c.trimEnd, c.rmsTime, c.ranges, c.cap), c.expected, 1.0e-4);
        // customRmsLoudness takes the cap before the ranges, unlike rmsLoudness. Its RMS time is
        // raised to at least 0.5 s, so the comparison gives both functions the same raised time.
        EXPECT_NEAR (history::customRmsLoudness (asCustom (c.frames), c.trimStart, c.trimEnd, std::max (c.rmsTime, 0.5), c.cap, c.ranges),
                     history::rmsLoudness (c.frames, c.trimStart, c.trimEnd, std::max (c.rmsTime, 0.5), c.ranges, c.cap), 1.0e-6);
    }
}

TEST (LearnHistoryRms, CurvesSlideOverTheWholeHistory)
{
    const std::vector<AnalysisFrame> partial { { 4.0e-2, 4 }, { 1.0e-2, 10 }, { 1.0e-3, 10 }, { 1.0e-1, 10 } };
    // The curve has one value per frame, each the window ending on that frame, matching the
    // per-window levels of the first rmsLoudness case.
    const auto curve = history::rmsCurve (partial, 0.15);
    ASSERT_EQ (curve.size(), 4u);
    EXPECT_NEAR (curve[0], db (1.0e-2), 1.0e-4);
    EXPECT_NEAR (curve[1], db (5.0e-2 / 14.0), 1.0e-4);
    EXPECT_NEAR (curve[2], db ((1.0e-3 + 0.5 * 1.0e-2) / 15.0), 1.0e-4);
    EXPECT_NEAR (curve[3], db ((1.0e-1 + 0.5 * 1.0e-3) / 15.0), 1.0e-4);

    // Frames with no samples yield no curve at all, while zero-energy frames with samples yield
    // -120 at each frame.
    EXPECT_TRUE (history::rmsCurve ({ { 0.0, 0 }, { 0.0, 0 } }, 3.0).empty());
    EXPECT_TRUE (history::customRmsCurve ({}, 3.0).empty());
    EXPECT_EQ (history::rmsCurve (constantFrames (3, 0.0), 0.1), (std::vector<float> (3, -120.0f)));

    auto damaged = asCustom (constantFrames (3, 1.0e-2, 10));
    damaged[1].sum = std::numeric_limits<double>::quiet_NaN();
    // A NaN frame reads -120 at its own place, while the frame before it keeps its -20.
    const auto damagedCurve = history::customRmsCurve (damaged, 0.5);
    ASSERT_EQ (damagedCurve.size(), 3u);
    EXPECT_NEAR (damagedCurve[0], -20.0f, 1.0e-4);
    EXPECT_EQ (damagedCurve[1], -120.0f);
}

TEST (LearnHistoryRms, CustomRmsTimeIsClampedBeforeUse)
{
    // Levels that change every frame, so that every window length reads differently.
    std::vector<double> energies;
    for (int i = 0; i < 200; ++i)
        energies.push_back (std::pow (10.0, -1.0 - (double) ((i * 7) % 11) / 2.0));
    const auto kFrames = frames (energies, 100);
    const auto cFrames = asCustom (kFrames);

    // Without this difference, a clamp from 0.1 to 0.5 could not be seen.
    ASSERT_NE (history::rmsLoudness (kFrames, 0.0f, 1.0f, 0.1, {}, 200), history::rmsLoudness (kFrames, 0.0f, 1.0f, 0.5, {}, 200));

    struct Case
    {
        double given, used;
    };

    // The cases show 0.1 s raised to 0.5 s, 20 s lowered to 10 s, NaN replaced by 3 s, and 2 s
    // kept.
    for (const auto& c : { Case { 0.1, 0.5 }, Case { 20.0, 10.0 }, Case { std::numeric_limits<double>::quiet_NaN(), 3.0 },
                           Case { 2.0, 2.0 } })
    {
        SCOPED_TRACE (c.given);
        EXPECT_FLOAT_EQ (history::customRmsLoudness (cFrames, 0.0f, 1.0f, c.given, 200, {}),
                         history::rmsLoudness (kFrames, 0.0f, 1.0f, c.used, {}, 200));
        EXPECT_EQ (history::customRmsCurve (cFrames, c.given), history::rmsCurve (kFrames, c.used));
    }
}

//==================================================================================================

namespace
{
// Defaults to mode 1 with no LUFS or Custom frame counts; the counts bound the histories in LUFS
// and Custom modes.
struct DynamicsRig
{
    int mode = 1;
    std::vector<AnalysisFrame> self, partner;
    uint64_t selfLufs = 0, partnerLufs = 0, customSelf = 0, customPartner = 0;
    float trimStart = 0.0f, trimEnd = 1.0f;
    Ranges ranges;

    DynamicsComparison run() const
    {
        return history::compareDynamics (mode, self, partner, selfLufs, partnerLufs, customSelf, customPartner, trimStart, trimEnd, ranges);
    }
};

// Vocal at -20 dB and INST at -30 dB, per 100-sample frame, so neither moves.
DynamicsRig steadyRig (size_t n)
{
    DynamicsRig rig;
    rig.self = constantFrames (n, 1.0e-2);
    rig.partner = constantFrames (n, 1.0e-3);
    return rig;
}

// The record compareDynamics returns when it cannot measure: ranges NaN, counts and dynamics zero.
void expectDefault (const DynamicsComparison& d)
{
    EXPECT_FALSE (d.valid);
    EXPECT_EQ (d.windowCount, 0u);
    EXPECT_EQ (d.vocalDynamics, 0.0);
    EXPECT_TRUE (std::isnan (d.vocalRange));
    EXPECT_TRUE (std::isnan (d.instRange));
    EXPECT_FALSE (d.rangeValid);
}
} // namespace

TEST (LearnHistoryDynamics, WindowsNeedBothSignalsWholeFramesAndKeptStretches)
{
    struct Case
    {
        const char* name;
        DynamicsRig rig;
        uint64_t windows;
        bool valid;
        bool vocalMoves = false;
    };

    std::vector<Case> cases;
    // Windows span four frames, so n frames give n - 3. The cases show that validity needs at
    // least 50 windows.
    cases.push_back ({ "5.3 s of joint signal is enough", steadyRig (53), 50, true });
    cases.push_back ({ "5.2 s is not", steadyRig (52), 49, false });

    auto instBreak = steadyRig (60);
    for (size_t i = 20; i < 30; ++i)
        instBreak.partner[i] = { 0.0, 100 };
    // Frames 20..29 of silence remove those 10 window starts and the 3 before them that reach into
    // the gap.
    cases.push_back ({ "an INST break removes every window touching it", instBreak, 57 - 13, false });

    auto vocalPause = steadyRig (60);
    for (size_t i = 20; i < 30; ++i)
        vocalPause.self[i] = { 1.0e-5 * 100, 100 }; // 30 dB under the rest: under the -20 dB gate
    cases.push_back ({ "a vocal pause under the relative gate", vocalPause, 57 - 13, false });

    auto vocalDip = steadyRig (60);
    for (size_t i = 20; i < 30; ++i)
        vocalDip.self[i] = { std::pow (10.0, -3.5) * 100, 100 }; // 15 dB under the rest: above the gate
    cases.push_back ({ "a quiet phrase above the relative gate", vocalDip, 57, true, true });

    auto shortFrame = steadyRig (60);
    // A half-filled frame 10 removes the four windows that contain it, those starting at frames
    // 7..10.
    shortFrame.self[10].count = 50;
    cases.push_back ({ "a frame cut short counts as no signal", shortFrame, 57 - 4, true });

    auto excluded = steadyRig (60);
    excluded.ranges = { { 0.5f, 0.6f } };
    // 0.5..0.6 of 60 frames excludes frames 30..35. The 30 frames before give 27 windows and the
    // 24 after give 21, so 48, under 50.
    cases.push_back ({ "windows never span an exclusion", excluded, 27 + 21, false });

    auto trimmed = steadyRig (100);
    trimmed.trimStart = 0.2f;
    trimmed.trimEnd = 0.8f;
    // 0.2..0.8 of 100 frames keeps 60, so 57 windows.
    cases.push_back ({ "only the trim window counts", trimmed, 57, true });

    auto custom = steadyRig (60);
    custom.mode = 2;
    custom.customSelf = 40;
    custom.customPartner = 45;
    // The shorter Custom count, 40, bounds the frames, so 37 windows.
    cases.push_back ({ "Custom Weighted RMS mode stops at the Custom frames", custom, 37, false });

    // LUFS mode: 60 blocks over 63 frames, plus a last frame the end of the pass cut short; each
    // window is one block.
    auto lufs = steadyRig (63);
    lufs.mode = 0;
    lufs.selfLufs = lufs.partnerLufs = 60;
    lufs.self.push_back ({ 1.0e-2 * 40, 40 });
    cases.push_back ({ "LUFS mode spans every block", lufs, 60, true });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto d = c.rig.run();
        EXPECT_EQ (d.windowCount, c.windows);
        EXPECT_EQ (d.valid, c.valid);
        EXPECT_EQ (d.vocalDynamics > 0.0, c.vocalMoves);
        // The steady INST shows no spread in any case.
        EXPECT_EQ (d.instDynamics, 0.0);
    }
}

TEST (LearnHistoryDynamics, UnusableHistoriesGiveTheDefaultRecord)
{
    struct Case
    {
        std::string name;
        DynamicsRig rig;
    };

    std::vector<Case> cases;
    cases.push_back ({ "no frames", steadyRig (0) });
    cases.push_back ({ "fewer than four frames", steadyRig (3) });

    auto custom = steadyRig (60);
    custom.mode = 2;
    custom.customSelf = 60;
    cases.push_back ({ "Custom Weighted RMS mode without INST Custom frames", custom });

    auto exclusion = steadyRig (60);
    // Excluding 0..0.96 of 60 frames leaves too few frames for a single window.
    exclusion.ranges = { { 0.0f, 0.96f } };
    cases.push_back ({ "fewer than four frames kept", exclusion });

    // Block counts that do not fit the frame count this way give the default record, unlike 60
    // blocks over 63 frames above.
    for (auto [blocks, extra] : { std::pair<uint64_t, size_t> { 60, 2 }, std::pair<uint64_t, size_t> { 60, 4 },
                                  std::pair<uint64_t, size_t> { 0, 3 } })
    {
        auto lufs = steadyRig (blocks + extra);
        lufs.mode = 0;
        lufs.selfLufs = lufs.partnerLufs = blocks;
        cases.push_back ({ "LUFS mode, " + std::to_string (blocks) + " blocks over " + std::to_string (blocks + extra) + " frames", lufs });
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        expectDefault (c.rig.run());
    }
}

TEST (LearnHistoryDynamics, SpreadsAndLoudnessRangeFollowTheLevels)
{
    // Vocal rising 0.01 dB per frame over 70 s: 400 ms windows s = 0..696 and 3 s windows
    // s = 0..670 read levels linear in s, so P90 - P10 = 0.01 x 0.8 x 696 and
    // P95 - P10 = 0.01 x 0.85 x 670. The INST holds still.
    DynamicsRig rig;
    rig.self = frames (rampEnergies (700, -30.0, 0.01), 100);
    rig.partner = constantFrames (700, 1.0e-3);

    auto d = rig.run();
    EXPECT_TRUE (d.valid);
    // 700 frames give 700 - 3 windows.
    EXPECT_EQ (d.windowCount, 697u);
    EXPECT_NEAR (d.vocalDynamics, 0.01 * 0.8 * 696.0, 1.0e-6);
    EXPECT_NEAR (d.instDynamics, 0.0, 1.0e-9);
    EXPECT_NEAR (d.vocalRange, 0.01 * 0.85 * 670.0, 1.0e-6);
    EXPECT_NEAR (d.instRange, 0.0, 1.0e-9);
    EXPECT_TRUE (d.rangeValid);

    // 40 s at -20 then 30 s 30 LU lower: the quiet stretch falls under the -20 LU relative gate,
    // and the few 3 s windows across the step lie under P10 of the rest.
    std::vector<double> step (400, 1.0e-2);
    step.resize (700, 1.0e-5);
    rig.self = frames (step, 100);
    d = rig.run();
    EXPECT_NEAR (d.vocalRange, 0.0, 1.0e-9);
    EXPECT_TRUE (d.rangeValid);

    // Frames holding half their samples would read 3 dB low; the 3 s windows over them are left out.
    rig.self = constantFrames (700, 1.0e-2);
    for (size_t i = 300; i < 400; ++i)
        rig.self[i] = { 50 * 1.0e-2, 50 };
    d = rig.run();
    EXPECT_NEAR (d.vocalRange, 0.0, 1.0e-9);

    struct Case
    {
        const char* name;
        size_t frames;
        bool silentInst;
        bool rangeValid;
    };

    // 600 frames of 0.1 s make a minute and a valid range, 599 do not. An INST at 1e-9, under the
    // absolute gate, has a NaN range.
    for (const auto& c : { Case { "a minute of material", 600, false, true }, Case { "just under a minute", 599, false, false },
                           Case { "an INST under the absolute gate has no range", 700, true, false } })
    {
        SCOPED_TRACE (c.name);
        auto steady = steadyRig (c.frames);
        if (c.silentInst)
            steady.partner = constantFrames (c.frames, 1.0e-9);

        d = steady.run();
        EXPECT_EQ (d.rangeValid, c.rangeValid);
        EXPECT_TRUE (std::isfinite (d.vocalRange));
        EXPECT_EQ (std::isfinite (d.instRange), ! c.silentInst);
    }
}

//==================================================================================================

namespace
{
struct RemeasureRig
{
    std::vector<double> selfHistory, partnerHistory;
    std::vector<AnalysisFrame> selfFrames, partnerFrames;
    std::vector<CustomRmsFrame> customSelf, customPartner;
    Ranges ranges;
    // in holds a pointer to ranges, so a case may change ranges after construction.
    history::RemeasureInput in;

    RemeasureRig()
    {
        in.excludedRanges = &ranges;
        in.customGeneration = 7;
        in.rmsTimeSeconds = 1.0;
        in.analysisSeconds = 10.0f;
        in.offsetDb = 2.0f;
        in.frozen = true;
        in.selfLufs = -33.0f; // stale values that a measurement must replace
        in.partnerLufs = -44.0f;
        in.gainDb = 5.0f;
        in.seconds = 9.0f;
    }

    // Vocal frames ramp from -25 dB by 0.05 dB per frame, and INST frames hold -30 dB. Both Custom
    // copies carry generation 7, equal to customGeneration, so they count as frames of the current
    // curve.
    void withFrames (size_t n)
    {
        selfFrames = frames (rampEnergies (n, -25.0, 0.05), 100);
        partnerFrames = constantFrames (n, 1.0e-3);
        customSelf = asCustom (selfFrames, 7);
        customPartner = asCustom (partnerFrames, 7);
    }

    history::RemeasureResult run (int mode)
    {
        in.mode = mode;
        // An empty vector is passed as a null pointer, which is how a missing history reaches
        // remeasure.
        in.selfFrames = selfFrames.empty() ? nullptr : &selfFrames;
        in.partnerFrames = partnerFrames.empty() ? nullptr : &partnerFrames;
        in.customSelfFrames = customSelf.empty() ? nullptr : &customSelf;
        in.customPartnerFrames = customPartner.empty() ? nullptr : &customPartner;
        // The LUFS histories go in by reference, so remeasure can cut them; cutLength reports how
        // far.
        return history::remeasure (in, selfHistory, partnerHistory);
    }
};

// A run that measured nothing must hand back the input's state and cut nothing.
void expectUnchanged (const history::RemeasureResult& r, const history::RemeasureInput& in)
{
    EXPECT_FALSE (r.measured);
    EXPECT_EQ (r.frozen, in.frozen);
    EXPECT_EQ (r.trimStart, in.trimStart);
    EXPECT_EQ (r.trimEnd, in.trimEnd);
    EXPECT_EQ (r.seconds, in.seconds);
    EXPECT_EQ (r.cutLength, 0u);
}
} // namespace

TEST (LearnHistoryRemeasure, LufsModeGatesBothSidesOnTheVocal)
{
    struct Case
    {
        const char* name;
        float analysisSeconds;
        Ranges ranges;
        float seconds;
    };

    const Case cases[] {
        { "40 blocks last 4.3 s", 10.0f, {}, 4.3f },
        { "but never longer than the pass", 3.0f, {}, 3.0f },
        { "without a pass length", 0.0f, {}, 4.3f },
        { "exclusions count the kept share of the pass", 8.0f, { { 0.5f, 0.75f } }, 30.0f * 8.0f / 40.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RemeasureRig rig;
        // 42 vocal blocks against 40 INST blocks: the two loud extra vocal blocks must go.
        std::vector<double> vocal (40, -20.0), inst (40, -30.0);
        vocal[5] = -80.0; // vocal silent, INST loud: not an INST block
        inst[5] = 0.0;
        vocal.insert (vocal.end(), { -5.0, -5.0 });
        rig.selfHistory = lufsHistory (vocal);
        rig.partnerHistory = lufsHistory (inst);
        rig.in.analysisSeconds = c.analysisSeconds;
        rig.ranges = c.ranges;
        rig.in.trimStart = 1.0f; // reversed: the whole history
        rig.in.trimEnd = 0.0f;

        const auto r = rig.run (0);
        EXPECT_TRUE (r.result);
        EXPECT_TRUE (r.measured);
        EXPECT_TRUE (r.frozen);
        EXPECT_FALSE (r.modeDataMissing);
        // The vocal is cut to the INST's 40 blocks, which drops the two -5 blocks.
        EXPECT_EQ (r.cutLength, 40u);
        EXPECT_EQ (rig.selfHistory.size(), 40u);
        EXPECT_EQ (rig.partnerHistory.size(), 40u);
        EXPECT_EQ (r.trimStart, 0.0f);
        EXPECT_EQ (r.trimEnd, 1.0f);
        EXPECT_NEAR (r.selfLufs, -20.0f, 1.0e-4);
        EXPECT_NEAR (r.partnerLufs, -30.0f, 1.0e-4);
        EXPECT_FLOAT_EQ (r.partnerLufs, history::flaggedLufs (rig.partnerHistory, history::gateFlags (rig.selfHistory, 0.0f, 1.0f, c.ranges)));
        // offset 2 + INST -30 - vocal -20 = -8 dB.
        EXPECT_NEAR (r.gainDb, 2.0f - 10.0f, 1.0e-4);
        EXPECT_FLOAT_EQ (r.seconds, c.seconds);
    }
}

TEST (LearnHistoryRemeasure, RmsModesMeasureOverTheShorterHistory)
{
    for (int mode : { 1, 2 })
    {
        SCOPED_TRACE (mode);
        RemeasureRig rig;
        rig.withFrames (80);
        rig.selfFrames.resize (100, { 1.0, 100 }); // frames past the INST's end are not measured
        rig.customSelf.resize (100, { 1.0, 100, 7 });
        rig.ranges = { { 0.25f, 0.5f } };
        rig.in.trimStart = 0.1f;
        rig.in.trimEnd = 0.9f;

        const auto r = rig.run (mode);
        ASSERT_TRUE (r.result);
        EXPECT_TRUE (r.measured);
        EXPECT_FALSE (r.modeDataMissing);
        EXPECT_EQ (r.cutLength, 0u);

        // The cap is the INST's 80 frames, so the vocal's extra frames are cut off.
        const auto self = mode == 1 ? history::rmsLoudness (rig.selfFrames, 0.1f, 0.9f, 1.0, rig.ranges, 80)
                                    : history::customRmsLoudness (rig.customSelf, 0.1f, 0.9f, 1.0, 80, rig.ranges);
        EXPECT_FLOAT_EQ (r.selfLufs, self);
        // Reading the same as the bare 80-frame ramp shows that the twenty frames at 0 dB had no
        // effect.
        EXPECT_FLOAT_EQ (r.selfLufs, history::rmsLoudness (frames (rampEnergies (80, -25.0, 0.05), 100), 0.1f, 0.9f, 1.0, rig.ranges, 80));
        EXPECT_NEAR (r.partnerLufs, -30.0f, 1.0e-4);
        EXPECT_NEAR (r.gainDb, 2.0f + r.partnerLufs - r.selfLufs, 1.0e-4);
        // Frames 8..72 inside the trim, 20..40 excluded: 44 of 80 frames of a 10 s pass.
        EXPECT_FLOAT_EQ (r.seconds, 44.0f * 10.0f / 80.0f);
    }
}

TEST (LearnHistoryRemeasure, MissingDataForTheModeLeavesTheSectionAlone)
{
    struct Case
    {
        const char* name;
        int mode;
        bool frames, customCurrent, frozen;
        bool result, modeDataMissing, loudnessCleared;
    };

    // Mode 9 is clamped to Custom and mode -4 to LUFS. A mode missing its data marks the section
    // only when it is learned (frozen), but stale Custom frames clear the loudness either way.
    const Case cases[] {
        { "Custom frames of an older curve, learned", 2, true, false, true, true, true, true },
        { "Custom frames of an older curve, not learned", 2, true, false, false, false, false, true },
        { "no Custom frames, mode clamped to Custom", 9, false, false, true, true, true, true },
        { "no RMS frames, learned", 1, false, true, true, true, true, false },
        { "no RMS frames, not learned", 1, false, true, false, false, false, false },
        { "no LUFS history", 0, true, true, true, false, false, false },
        { "no LUFS history, mode clamped to LUFS", -4, true, true, true, false, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RemeasureRig rig;
        rig.selfHistory = lufsHistory (std::vector<double> (20, -20.0)); // no INST history at all
        if (c.frames)
            rig.withFrames (60);
        // One INST frame of generation 6 is enough to make the Custom frames stale.
        if (! c.customCurrent && ! rig.customSelf.empty())
            rig.customPartner.back().generation = 6;
        rig.in.frozen = c.frozen;

        const auto r = rig.run (c.mode);
        EXPECT_EQ (r.result, c.result);
        EXPECT_EQ (r.modeDataMissing, c.modeDataMissing);
        EXPECT_EQ (r.loudnessWritten, c.loudnessCleared);
        // A cleared loudness reads -120 for both sides and 0 dB gain; otherwise the stale -33, -44
        // and 5 stay.
        EXPECT_EQ (r.selfLufs, c.loudnessCleared ? -120.0f : -33.0f);
        EXPECT_EQ (r.partnerLufs, c.loudnessCleared ? -120.0f : -44.0f);
        EXPECT_EQ (r.gainDb, c.loudnessCleared ? 0.0f : 5.0f);
        expectUnchanged (r, rig.in);
        EXPECT_EQ (rig.selfHistory.size(), 20u);
    }
}

TEST (LearnHistoryRemeasure, GainNeedsBothSidesAndTrimIsWidened)
{
    RemeasureRig rig;
    rig.selfHistory = lufsHistory (std::vector<double> (20, -20.0));
    rig.partnerHistory = lufsHistory (std::vector<double> (20, -90.0));
    // 0.97..0.99 of 20 blocks is under one block, so it becomes 0.95..1.0, pulled back from the
    // end.
    rig.in.trimStart = 0.97f;
    rig.in.trimEnd = 0.99f;

    const auto r = rig.run (0);
    EXPECT_TRUE (r.result);
    EXPECT_NEAR (r.trimStart, 0.95f, 1.0e-6);
    EXPECT_EQ (r.trimEnd, 1.0f);
    EXPECT_NEAR (r.selfLufs, -20.0f, 1.0e-4);
    EXPECT_NEAR (r.partnerLufs, -90.0f, 1.0e-4); // the INST side has no gate of its own
    // offset 2 + INST -90 - vocal -20 = -68 dB.
    EXPECT_NEAR (r.gainDb, 2.0f - 70.0f, 1.0e-4);
    // One block lasts 0.4 s.
    EXPECT_FLOAT_EQ (r.seconds, 0.4f);

    // A silent INST gives no gain at all, rather than a huge one.
    rig.partnerHistory.assign (20, 0.0);
    const auto silent = rig.run (0);
    EXPECT_TRUE (silent.result);
    EXPECT_EQ (silent.partnerLufs, -120.0f);
    EXPECT_EQ (silent.gainDb, 0.0f);
}

//==================================================================================================

namespace
{
// Five vocal blocks, one of them silent, against four INST blocks, so LUFS series stop at four.
// There are 7 s kept of a 10 s pass.
history::ChartInput chartInput (int mode)
{
    history::ChartInput in;
    in.mode = mode;
    in.frozen = true;
    in.trimStart = 0.1f;
    in.trimEnd = 0.9f;
    in.analysisSeconds = 10.0f;
    in.seconds = 7.0f;
    in.rmsTimeSeconds = 0.5;
    in.excludedRanges = { { 0.2f, 0.3f } };
    in.selfHistory = lufsHistory ({ -20, -80, -20, -20, -20 });
    in.partnerHistory = lufsHistory ({ -30, -30, -30, -30 });
    return in;
}
} // namespace

TEST (LearnHistoryChart, SeriesFollowTheMeasurementMode)
{
    const auto k = std::make_shared<const std::vector<AnalysisFrame>> (constantFrames (40, 1.0e-2));
    const auto kInst = std::make_shared<const std::vector<AnalysisFrame>> (constantFrames (30, 1.0e-3));
    const auto c = std::make_shared<const std::vector<CustomRmsFrame>> (asCustom (constantFrames (40, 1.0e-8)));
    const auto cInst = std::make_shared<const std::vector<CustomRmsFrame>> (asCustom (constantFrames (30, 1.0e-3)));

    struct Case
    {
        const char* name;
        history::ChartInput in;
        size_t units;
        float self, partner, seconds;
        bool belowGate;
    };

    std::vector<Case> cases;
    // LUFS series run to the shorter history, and the time shown is the 10 s pass.
    cases.push_back ({ "LUFS mode draws the LUFS histories", chartInput (0), 4, -20.0f, -30.0f, 10.0f, false });

    auto rms = chartInput (1);
    rms.selfFrames = k;
    rms.partnerFrames = kInst;
    cases.push_back ({ "K-weighted RMS mode draws the RMS curves", rms, 30, -20.0f, -30.0f, 10.0f, false });

    auto custom = chartInput (2);
    custom.customSelfFrames = c;
    custom.customPartnerFrames = cInst;
    // Vocal Custom frames at 1e-8 read -80 dB, below the gate. The case expects 3 s, not the 10 s
    // pass.
    cases.push_back ({ "Custom Weighted RMS mode shows no more time than the frames hold", custom, 30, -80.0f, -30.0f, 3.0f, true });

    auto noFrames = chartInput (1);
    noFrames.selfFrames = k;
    noFrames.analysisSeconds = 0.05f;
    // Without INST frames the LUFS histories are drawn. With an analysed length of 0.05 s, the
    // time shown is the section's own 7 s.
    cases.push_back ({ "RMS mode without INST frames falls back to LUFS", noFrames, 4, -20.0f, -30.0f, 7.0f, false });

    for (const auto& t : cases)
    {
        SCOPED_TRACE (t.name);
        const auto record = history::chartData (t.in);
        EXPECT_TRUE (record.hasData);
        EXPECT_TRUE (record.editable);
        EXPECT_EQ (record.trimStart, 0.1f);
        EXPECT_EQ (record.trimEnd, 0.9f);
        EXPECT_FLOAT_EQ (record.seconds, t.seconds);
        EXPECT_EQ (record.excludedRanges, t.in.excludedRanges);
        ASSERT_EQ (record.selfLufs.size(), t.units);
        ASSERT_EQ (record.partnerLufs.size(), t.units);
        ASSERT_EQ (record.belowGate.size(), t.units);
        EXPECT_NEAR (record.selfLufs.back(), t.self, 1.0e-3);
        EXPECT_NEAR (record.partnerLufs.back(), t.partner, 1.0e-3);
        EXPECT_EQ (record.belowGate.back(), t.belowGate);
    }

    // The silent LUFS block is marked below the gate.
    EXPECT_EQ (history::chartData (chartInput (0)).belowGate, (std::vector<bool> { false, true, false, false }));
}

TEST (LearnHistoryChart, EditableOnlyForAnIdleLearnedSection)
{
    struct Case
    {
        const char* name;
        bool frozen, locked, learning, keepMode;
        bool editable;
    };

    // Only a learned section that is unlocked, not learning and not in Loudness Keep mode is
    // editable.
    for (const auto& c : { Case { "learned and idle", true, false, false, false, true },
                           Case { "not learned", false, false, false, false, false },
                           Case { "locked", true, true, false, false, false },
                           Case { "being learned", true, false, true, false, false },
                           Case { "Loudness Keep mode", true, false, false, true, false } })
    {
        SCOPED_TRACE (c.name);
        auto in = chartInput (0);
        in.frozen = c.frozen;
        in.locked = c.locked;
        in.learning = c.learning;
        in.keepMode = c.keepMode;
        const auto record = history::chartData (in);
        EXPECT_TRUE (record.hasData);
        EXPECT_EQ (record.editable, c.editable);
    }
}

TEST (LearnHistoryChart, NothingToDrawGivesTheDefaultRecord)
{
    struct Case
    {
        const char* name;
        history::ChartInput in;
    };

    std::vector<Case> cases;

    auto empty = chartInput (0);
    empty.partnerHistory.clear();
    cases.push_back ({ "no INST history", empty });

    auto stale = chartInput (2);
    // modeDataMissing blanks the chart even though Custom frames are present.
    stale.modeDataMissing = true;
    stale.customSelfFrames = std::make_shared<const std::vector<CustomRmsFrame>> (asCustom (constantFrames (4, 1.0e-2)));
    stale.customPartnerFrames = stale.customSelfFrames;
    cases.push_back ({ "Custom frames of another curve", stale });

    auto uncounted = chartInput (1);
    // Default frames hold no sample, so there is no curve to draw.
    uncounted.selfFrames = std::make_shared<const std::vector<AnalysisFrame>> (2, AnalysisFrame {});
    uncounted.partnerFrames = uncounted.selfFrames;
    cases.push_back ({ "RMS frames without a sample", uncounted });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto record = history::chartData (c.in);
        EXPECT_FALSE (record.hasData);
        EXPECT_FALSE (record.editable);
        EXPECT_TRUE (record.selfLufs.empty());
        EXPECT_TRUE (record.excludedRanges.empty());
        // The default record's trim end is 1.0, not the input's 0.9.
        EXPECT_EQ (record.trimEnd, 1.0f);
    }
}
