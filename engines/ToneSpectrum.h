#pragma once

#include "engines/LearnHistory.h"
#include "engines/ToneMatchSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

// Band layout shared by every spectrum of the plug-in: 128 logarithmic bands from 20 Hz to
// 20 kHz, band b running from 20 * 1000^(b/128) to 20 * 1000^((b+1)/128) Hz. -200 dB = no value.
namespace juce::dsp
{
class FFT;
}

namespace trw
{
namespace spectrum
{
    using BandLevels = std::array<float, tone::numBands>;

    // Power sums of band levels over many analyses.
    struct BandAccumulator
    {
        std::array<double, tone::numBands> sum {};
        std::array<uint64_t, tone::numBands> count {};
        bool hasEnergy = false;
    };

    using SectionAccumulators = std::array<BandAccumulator, tone::numSections>;

    // The result of the band statistics for one section.
    struct BandStats
    {
        bool valid = false;
        float slopeDbPerOct = 0.0f;
        float pivotHz = 1000.0f;
        int32_t frameCount = 0;
        int32_t pointCount = 0;
        BandLevels spectrumDb {};
        BandLevels peakDb {};
    };

    struct FitResult
    {
        bool valid = false;
        float slopeDbPerOct = 0.0f;
        float pivotHz = 1000.0f;
        int32_t pointCount = 0;
    };

    // The largest band that starts safely below Nyquist at a rate, or -1 when none does.
    int32_t highestBand (double sampleRate) noexcept;

    // Adds the power of the first n levels (n clamped to 0..128) to an accumulator; levels at or
    // below -200 count with zero power, non-finite ones are skipped. A template so that display
    // code can keep an accumulator of the same layout of its own.
    template <typename Accumulator>
    void accumulatePower (Accumulator& acc, const float* levels, int n) noexcept
    {
        if (levels == nullptr)
            return;

        n = n < 0 ? 0 : (n > tone::numBands ? tone::numBands : n);

        for (int b = 0; b < n; ++b)
        {
            const auto v = levels[b];
            if (! std::isfinite (v))
                continue;

            // 10^(v/10), through exp: several times cheaper than pow over long histories.
            const double p = v <= tone::noLevelDb ? 0.0 : std::exp ((double) v * 0.23025850929940458);
            if (! std::isfinite (p))
                continue;

            acc.sum[(size_t) b] += p;
            acc.count[(size_t) b] += 1;
            if (p > 0.0)
                acc.hasEnergy = true;
        }
    }

    // Mean power of a band in dB, -200 when there is none.
    float averageDb (double sum, uint64_t count) noexcept;

    void fillBands (BandLevels& dst, float value) noexcept;

    // True when x (a fraction of a history) lies in some range [start, end), or is 1 on a range
    // that ends at 1.
    bool inRanges (float x, const std::vector<ExcludedRange>& ranges) noexcept;

    // Robust (iteratively re-weighted least squares) line through targetDb - levelsDb over
    // log2 frequency of the band centres in lowHz..highHz.
    FitResult fitSlope (const BandLevels& levelsDb, const BandLevels& targetDb, float lowHz, float highHz) noexcept;
} // namespace spectrum

//==================================================================================================
// One 4096-point Hann-windowed FFT reduced to the 128 bands, with attack/release smoothing for
// displays. Allocates only on construction.
class FftBandAnalyser
{
public:
    static constexpr int fftOrder = 12;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int lastBin = fftSize / 2 - 1;

    FftBandAnalyser();
    ~FftBandAnalyser();
    FftBandAnalyser (FftBandAnalyser&&) noexcept;
    FftBandAnalyser& operator= (FftBandAnalyser&&) noexcept;

    // samples: fftSize values, or null. A disabled analysis (or no samples, or a rate not above
    // 0) sets every band to floorDb; the smoothing runs either way.
    void analyse (const float* samples, double rate, double dtSeconds, bool enabled, float floorDb) noexcept;

    // Band edge tables for a rate (a rate not above 0 counts as 48 kHz).
    void prepareBands (double rate) noexcept;
    void resetBands (float value) noexcept;
    // Highest smoothed level over the usable bands, at least -200.
    float maxSmoothedDb() const noexcept;

    // Behind a pointer: the framework's DSP header must not reach every file that includes this
    // one (it clashes with X11's macros in the plug-in wrapper).
    std::unique_ptr<juce::dsp::FFT> fft;
    std::array<float, fftSize> window {};
    std::array<float, 2 * fftSize> fftBuffer {};
    spectrum::BandLevels smoothedDb {};
    spectrum::BandLevels bandDb {};
    std::array<int32_t, tone::numBands> binLo {};
    std::array<int32_t, tone::numBands> binHi {};
    std::array<float, tone::numBands + 1> binPos {};
    double sampleRate = 0.0;
    float windowSum = 0.0f;
    int32_t usableBands = tone::numBands;
};

//==================================================================================================
// Captures a VOCAL section's spectrum during a Learn pass: one band frame every 0.2 s (at least
// every fftSize samples) of the last fftSize samples, up to tone::History::maxFrames frames.
// Audio thread only. process allocates nothing: the frame list is reserved up front.
class SpectrumAnalyser
{
public:
    SpectrumAnalyser();

    // Allocates. A rate not above 0 counts as 48 kHz.
    void prepare (double newSampleRate);
    // Channels beyond the second are ignored; a mono block is analysed alone.
    void process (const juce::AudioBuffer<float>& block) noexcept;
    void reset() noexcept;
    // A copy of the capture so far, a frame still being analysed included (allocates).
    std::shared_ptr<tone::History> makeHistory();

private:
    static constexpr int ringSize = FftBandAnalyser::fftSize;

    // A stereo frame is analysed over two blocks, one channel in each: at a 64-sample buffer a
    // block then carries one transform, not two.
    void startFrame (int channels) noexcept;
    void finishFrame() noexcept;

    double sampleRate = 48000.0;
    int32_t writePos = 0;
    int32_t hop = 9600;
    int32_t countdown = 9600;
    uint64_t sampleCount = 0;
    std::vector<tone::Frame> frames;
    double elapsedSeconds = 0.0;
    double captureSampleRate = 48000.0;
    bool truncated = false;
    bool currentCapture = true;
    std::array<std::array<float, ringSize>, 2> ring {};
    // The frame's last ringSize samples of each channel, oldest first.
    std::array<std::array<float, ringSize>, 2> scratch {};
    std::array<FftBandAnalyser, 2> analysers;
    bool framePending = false;
    int32_t pendingChannels = 0;
    double pendingTimeSeconds = 0.0;
};

//==================================================================================================
// The band statistics of all sections, with the Tone Match settings refitted from them.
struct SpectrumSnapshot
{
    std::shared_ptr<const spectrum::SectionAccumulators> accumulators;
    spectrum::BandLevels overallDb {};
    std::array<float, tone::numSections> sectionGainDb {};
    ToneMatchSettings settings;
    std::array<spectrum::BandStats, tone::numSections> sections {};
    int32_t sectionsWithEnergy = 0;
};

namespace spectrum
{
    using SectionHistories = std::array<std::shared_ptr<const tone::History>, tone::numSections>;
    using SectionTrims = std::array<history::TrimRange, tone::numSections>;
    using SectionExcludedRanges = std::array<std::vector<ExcludedRange>, tone::numSections>;

    // Averages every section's captured spectrum inside its trim range and outside its excluded
    // ranges, builds the gain-weighted average of the whole vocal (and the reference while none
    // is stored), and fits each section against that average. Works on a copy of settings.
    SpectrumSnapshot computeBandStats (const SectionHistories& histories,
                                       const SectionTrims& trims,
                                       ToneMatchSettings settings,
                                       const std::array<float, tone::numSections>& sectionGainDb,
                                       const SectionExcludedRanges& excludedRanges);
} // namespace spectrum
} // namespace trw
