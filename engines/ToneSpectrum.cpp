/*
 * Measures audio in 128 logarithmic bands from 20 Hz to 20 kHz and fits per-section tilts against
 * a common target. FftBandAnalyser windows and transforms a frame, then reads each band peak-style
 * from interpolated edge levels and the bins inside. A smoothed copy follows it with a fast rise
 * and a slow fall. SpectrumAnalyser keeps a ring of recent samples per channel and every hop
 * stores one Frame, spreading a stereo pair's two transforms over two calls. computeBandStats
 * power-averages the kept frames of each section's History, builds a gain-weighted overall
 * spectrum and, unless kept, a reference. It fits a robust slope per section and writes the
 * results into a settings copy returned with the snapshot.
 */
#include "engines/ToneSpectrum.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cstring>

namespace trw
{
namespace
{
    constexpr int numBands = tone::numBands;
    constexpr float noLevel = tone::noLevelDb;

    double bandEdgeHz (double edge) noexcept
    {
        // Edge e lies at 20 · 1000^(e/128) Hz: e = 0 gives 20 Hz, e = 64 about 632 Hz, e = 128
        // gives 20 kHz. A fractional edge such as b + 0.5 gives a band centre.
        return 20.0 * std::pow (1000.0, edge / (double) numBands);
    }

    int usableBandCount (double rate) noexcept
    {
        // At least one band counts as usable, even when highestBand returns -1.
        return std::max (1, (int) spectrum::highestBand (rate) + 1);
    }

    // Monotone cubic through four neighbouring bin levels, harmonic-mean tangents
    // (Fritsch–Butland), so a peak between bins is never overshot.
    template <typename LevelOf>
    float interpolatedLevel (LevelOf&& levelOf, float x) noexcept
    {
        // x is a fractional bin position: i is the bin below it and t the fraction towards the
        // next. The neighbours are clamped so bin 0 is never read and nothing past lastBin is
        // read.
        const auto i = (int) x;
        const auto t = x - (float) i;
        const auto l0 = levelOf (std::max (i - 1, 1));
        const auto l1 = levelOf (i);
        const auto l2 = levelOf (std::min (i + 1, FftBandAnalyser::lastBin));
        const auto l3 = levelOf (std::min (i + 2, FftBandAnalyser::lastBin));

        // A flat segment returns its level exactly, and the slopes below never divide by zero for
        // d1.
        if (l1 == l2)
            return l1;

        const auto d0 = l1 - l0;
        const auto d1 = l2 - l1;
        const auto d2 = l3 - l2;
        // Each tangent is the harmonic mean of the neighbouring differences, or 0 where they
        // change sign: d0 = 2 and d1 = 6 give m1 = 24 / 8 = 3.
        const auto m1 = d0 * d1 > 0.0f ? 2.0f * d0 * d1 / (d0 + d1) : 0.0f;
        const auto m2 = d1 * d2 > 0.0f ? 2.0f * d1 * d2 / (d1 + d2) : 0.0f;
        const auto u = 1.0f - t;

        // Cubic Bézier form of the Hermite segment, with inner control points l1 + m1/3 and l2 -
        // m2/3.
        return u * u * u * l1 + 3.0f * u * u * t * (l1 + m1 / 3.0f) + 3.0f * u * t * t * (l2 - m2 / 3.0f) + t * t * t * l2;
    }

    // A frame is kept when its time lies inside the trimmed window, ends included, and its
    // position as a fraction of the whole duration is not excluded.
    bool frameKept (double timeSeconds, double start, double end, double duration, const std::vector<ExcludedRange>& excluded) noexcept
    {
        return start <= timeSeconds && timeSeconds <= end && ! spectrum::inRanges ((float) (timeSeconds / duration), excluded);
    }

    float powerToDb (double power) noexcept
    {
        // The floor also catches zero power, whose logarithm is minus infinity.
        return std::max ((float) (10.0 * std::log10 (power)), noLevel);
    }
} // namespace

//==================================================================================================
int32_t spectrum::highestBand (double sampleRate) noexcept
{
    // Returns the highest band whose lower edge lies below 0.485 of the rate: at 48 kHz the limit
    // is 23280 Hz and all bands count (127). It returns -1 only when the limit does not exceed 20
    // Hz.
    const auto limit = 0.485 * sampleRate;

    for (int b = numBands - 1; b >= 0; --b)
        if (limit > bandEdgeHz (b))
            return b;

    return -1;
}

float spectrum::averageDb (double sum, uint64_t count) noexcept
{
    // The negated comparison also rejects a NaN sum.
    if (count == 0 || ! (sum > 0.0))
        return noLevel;

    return powerToDb (sum / (double) count);
}

void spectrum::fillBands (BandLevels& dst, float value) noexcept
{
    dst.fill (value);
}

bool spectrum::inRanges (float x, const std::vector<ExcludedRange>& ranges) noexcept
{
    // Ranges are half-open, except that a range ending at exactly 1 also holds x = 1, so the last
    // frame of a capture can be excluded.
    return std::any_of (ranges.begin(), ranges.end(), [x] (const ExcludedRange& range)
                        { return (range.start <= x && x < range.end) || (x == 1.0f && range.end == 1.0f); });
}

// Each band centred inside the fit range with both levels known becomes a point: x in octaves from
// 1 kHz and y the dB the section lacks against the target. The robust line's slope is the tilt;
// its pivot is where the line crosses 0 dB.
spectrum::FitResult spectrum::fitSlope (const BandLevels& levelsDb, const BandLevels& targetDb, float lowHz, float highHz) noexcept
{
    FitResult result;
    std::array<double, numBands> xs {}, ys {}, weights {};
    int count = 0;

    for (int b = 0; b < numBands; ++b)
    {
        const auto centre = bandEdgeHz (b + 0.5);
        const auto level = levelsDb[(size_t) b];
        const auto target = targetDb[(size_t) b];

        if (centre < (double) lowHz || centre > (double) highHz)
            continue;
        if (! std::isfinite (level) || ! std::isfinite (target) || level <= noLevel || target <= noLevel)
            continue;

        xs[(size_t) count] = std::log2 (centre / 1000.0);
        ys[(size_t) count] = (double) (target - level);
        weights[(size_t) count] = 1.0;
        ++count;
    }

    result.pointCount = count;

    // Bands are about 0.078 octave apart, so 16 bands span about 1.17 octaves and the 1.8-octave
    // span is the stricter test; the default 200 Hz to 8 kHz holds about 68 bands. A rejected fit
    // returns with only pointCount set.
    if (count < 16 || xs[(size_t) count - 1] - xs[0] < 1.8)
        return result;

    double slope = 0.0, intercept = 0.0, s = 0.0, sx = 0.0;
    std::array<double, numBands> residuals {}, sorted {};

    // Iteratively re-weighted least squares with Huber weights scaled by the median residual,
    // so that a few bands far off the line (a resonance, a notch) barely move it.
    for (int round = 0; round < 6; ++round)
    {
        s = 0.0;
        sx = 0.0;
        double sy = 0.0, sxx = 0.0, sxy = 0.0;

        for (int i = 0; i < count; ++i)
        {
            const auto w = weights[(size_t) i], x = xs[(size_t) i], y = ys[(size_t) i];
            s += w;
            sx += w * x;
            sy += w * y;
            sxx += w * x * x;
            sxy += w * x * y;
        }

        // Degenerate when the weighted x values barely vary; the result is returned without being
        // marked valid.
        const auto d = s * sxx - sx * sx;
        if (d < 1.0e-8)
            return result;

        slope = (s * sxy - sx * sy) / d;
        intercept = (sy - sx * slope) / s;

        for (int i = 0; i < count; ++i)
            residuals[(size_t) i] = std::abs (ys[(size_t) i] - intercept - slope * xs[(size_t) i]);

        std::copy (residuals.begin(), residuals.begin() + count, sorted.begin());
        const auto middle = sorted.begin() + count / 2;
        std::nth_element (sorted.begin(), middle, sorted.begin() + count);
        // The scale never drops below 0.5 dB. A point within it keeps weight 1; a residual three
        // times the scale gets weight 1/3 in the next round.
        const auto scale = std::max (0.5, 2.2239 * *middle);

        for (int i = 0; i < count; ++i)
            weights[(size_t) i] = std::min (1.0, scale / std::max (residuals[(size_t) i], 1.0e-10));
    }

    if (! std::isfinite (slope))
        return result;

    // A slope of -0.5 with intercept 1 gives x0 = 2 octaves, a 4000 Hz pivot. A nearly flat line
    // instead takes the weighted mean x. Either way the pivot stays inside the fitted range.
    auto x0 = std::abs (slope) > 1.0e-5 ? -intercept / slope : sx / s;
    x0 = std::clamp (x0, xs[0], xs[(size_t) count - 1]);

    result.valid = true;
    result.slopeDbPerOct = (float) slope;
    result.pivotHz = (float) (1000.0 * std::exp2 (x0));
    return result;
}

//==================================================================================================
FftBandAnalyser::FftBandAnalyser() : fft (std::make_unique<juce::dsp::FFT> (fftOrder))
{
    // The symmetric Hann window divides by fftSize - 1; its sum sets the amplitude scale in
    // analyse.
    double sum = 0.0;

    // Hann window
    for (int n = 0; n < fftSize; ++n)
    {
        window[(size_t) n] = (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * n / (fftSize - 1)));
        sum += window[(size_t) n];
    }

    windowSum = (float) sum;
    smoothedDb.fill (noLevel);
    bandDb.fill (noLevel);
}

FftBandAnalyser::~FftBandAnalyser() = default;
FftBandAnalyser::FftBandAnalyser (FftBandAnalyser&&) noexcept = default;
FftBandAnalyser& FftBandAnalyser::operator= (FftBandAnalyser&&) noexcept = default;

void FftBandAnalyser::prepareBands (double rate) noexcept
{
    // The negated test also sends a NaN rate to the fallback.
    if (! (rate > 0.0) || ! std::isfinite (rate))
        rate = 48000.0;

    const auto binWidth = rate / fftSize;

    // The fractional bin of each band edge, clamped to 1..lastBin, where the edge interpolation
    // reads.
    for (int e = 0; e <= numBands; ++e)
        binPos[(size_t) e] = (float) std::clamp (bandEdgeHz (e) / binWidth, 1.0, (double) lastBin);

    for (int b = 0; b < numBands; ++b)
    {
        // Bins lo to hi - 1 are those whose centres lie inside the band; a band narrower than a
        // bin often has lo == hi and is read from its edges alone.
        binLo[(size_t) b] = (int32_t) std::clamp (std::ceil (bandEdgeHz (b) / binWidth), 1.0, (double) (lastBin + 1));
        binHi[(size_t) b] = (int32_t) std::clamp (std::ceil (bandEdgeHz (b + 1) / binWidth), 1.0, (double) (lastBin + 1));
    }

    usableBands = usableBandCount (rate);
    // Stored so analyse rebuilds the tables only when the rate changes.
    sampleRate = rate;
}

// samples must hold fftSize values. A disabled call sets every band to floorDb, but the smoothing
// below still runs in both cases.
void FftBandAnalyser::analyse (const float* samples, double rate, double dtSeconds, bool enabled, float floorDb) noexcept
{
    if (enabled && samples != nullptr && rate > 0.0)
    {
        if (rate != sampleRate)
            prepareBands (rate);

        std::copy (samples, samples + fftSize, fftBuffer.begin());
        // The zeroed upper half is the working space JUCE's frequency-only transform requires,
        // twice the transform size.
        std::fill (fftBuffer.begin() + fftSize, fftBuffer.end(), 0.0f);
        juce::FloatVectorOperations::multiply (fftBuffer.data(), window.data(), fftSize);

        // Only bins 1..2047 are read, so the negative frequencies may be skipped.
        fft->performFrequencyOnlyForwardTransform (fftBuffer.data(), true);

        // Amplitude scale: a full-scale sine centred on a bin reads 0 dB.
        const auto scale = windowSum > 0.0f ? 2.0f / windowSum : 0.0f;
        const auto* magnitudes = fftBuffer.data();
        const auto toDb = [scale] (float magnitude)
        {
            const auto v = scale * magnitude;
            // The threshold 1.0e-10 is -200 dB, the same as noLevel, so tiny magnitudes meet the
            // floor without a jump.
            return v > 1.0e-10f ? 20.0f * std::log10 (v) : noLevel;
        };

        // Levels in dB only where the edge interpolation reads them: the level is monotonic in
        // the magnitude, so a band's highest bin level is the level of its highest magnitude, and
        // a frame needs a few hundred logarithms instead of one per bin.
        std::array<float, lastBin + 1> binDb;
        std::array<bool, lastBin + 1> known {};
        // Computes each bin's level once per frame, on first use.
        const auto levelOf = [&] (int k)
        {
            if (! known[(size_t) k])
            {
                binDb[(size_t) k] = toDb (magnitudes[k]);
                known[(size_t) k] = true;
            }
            return binDb[(size_t) k];
        };

        std::array<float, numBands + 1> edgeLevel;
        for (int e = 0; e <= numBands; ++e)
            edgeLevel[(size_t) e] = interpolatedLevel (levelOf, binPos[(size_t) e]);

        for (int b = 0; b < numBands; ++b)
        {
            // The band reads its loudest point, whether at an interpolated edge or in one of its
            // own bins, so a tone anywhere in the band shows its level.
            auto level = std::max (edgeLevel[(size_t) b], edgeLevel[(size_t) b + 1]);
            const auto lo = binLo[(size_t) b];
            const auto hi = binHi[(size_t) b];
            if (hi > lo)
                level = std::max (level, toDb (*std::max_element (magnitudes + lo, magnitudes + hi)));

            bandDb[(size_t) b] = level;
        }
    }
    else
    {
        bandDb.fill (floorDb);
    }

    // The step is clamped to 0.01..0.25 s. Rise and fall use 30 ms and 350 ms time constants: a
    // 0.2 s step gives rise ≈ 0.9987 and fall ≈ 0.435.
    const auto d = std::clamp (dtSeconds, 0.01, 0.25);
    const auto rise = (float) (1.0 - std::exp (-d / 0.03));
    const auto fall = (float) (1.0 - std::exp (-d / 0.35));

    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        // Levels below floorDb are lifted to it before smoothing, so the smoothed value never aims
        // under the floor.
        const auto target = std::max (floorDb, bandDb[b]);
        auto& s = smoothedDb[b];
        s += (target - s) * (s < target ? rise : fall);
    }
}

void FftBandAnalyser::resetBands (float value) noexcept
{
    smoothedDb.fill (value);
    bandDb.fill (noLevel);
}

// Only bands below the rate limit count, so bands above Nyquist cannot set the maximum.
float FftBandAnalyser::maxSmoothedDb() const noexcept
{
    auto highest = noLevel;
    const auto usable = std::clamp (usableBands, 0, numBands);

    for (int b = 0; b < usable; ++b)
        highest = std::max (highest, smoothedDb[(size_t) b]);

    return highest;
}

//==================================================================================================
SpectrumAnalyser::SpectrumAnalyser()
{
    // process starts a frame only while fewer than maxFrames are stored, so push_back on the audio
    // thread stays within this reservation.
    frames.reserve (tone::History::maxFrames);
}

void SpectrumAnalyser::prepare (double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 && std::isfinite (newSampleRate) ? newSampleRate : 48000.0;

    // A frame every 0.2 s (9600 samples at 48 kHz), but never fewer samples than the ring holds.
    const auto fifth = (int32_t) std::lround (0.2 * sampleRate);
    hop = fifth >= ringSize + 1 ? fifth : ringSize;

    frames.reserve (tone::History::maxFrames);

    // Analysing silence at the new rate builds the band tables here, not inside the first process
    // call.
    scratch[0].fill (0.0f);
    for (auto& analyser : analysers)
        analyser.analyse (scratch[0].data(), sampleRate, 0.2, true, noLevel);

    reset();
}

void SpectrumAnalyser::reset() noexcept
{
    countdown = hop;
    writePos = 0;
    sampleCount = 0;
    framePending = false;
    frames.clear();
    truncated = false;
    // Records the rate of this capture, so a history reports the rate its frames were measured at.
    captureSampleRate = sampleRate;
    elapsedSeconds = 0.0;

    for (auto& channel : ring)
        channel.fill (0.0f);
}

void SpectrumAnalyser::process (const juce::AudioBuffer<float>& block) noexcept
{
    const auto channels = std::min (block.getNumChannels(), 2);
    if (channels <= 0)
        return;

    const auto numSamples = block.getNumSamples();

    // The second channel of a frame started in the previous block is analysed first, keeping
    // frames in order and spreading the two transforms over two calls.
    if (framePending)
        finishFrame();

    // Runs of samples up to the next frame, copied into the rings in at most two pieces each.
    for (int pos = 0; pos < numSamples;)
    {
        // A run ends at the next frame boundary or the block's end, whichever comes first.
        const auto run = std::min (numSamples - pos, (int) countdown);

        for (int done = 0; done < run;)
        {
            // A piece ends at the ring's end, where writing wraps to 0.
            const auto piece = std::min (run - done, ringSize - (int) writePos);

            for (int c = 0; c < channels; ++c)
                std::memcpy (ring[(size_t) c].data() + writePos, block.getReadPointer (c, pos + done), (size_t) piece * sizeof (float));

            writePos = (writePos + piece) % ringSize;
            done += piece;
        }

        pos += run;
        sampleCount += (uint64_t) run;
        countdown -= run;

        if (countdown < 1)
        {
            countdown = hop;

            // A block longer than a hop can reach a second boundary while the first frame's second
            // channel is still pending.
            if (framePending)
                finishFrame();

            // Once maxFrames are stored, capture only flags truncation; sampleCount keeps rising,
            // so the duration still covers the whole pass.
            if (frames.size() < tone::History::maxFrames)
                startFrame (channels);
            else
                truncated = true;
        }
    }

    elapsedSeconds = (double) sampleCount / sampleRate;
}

void SpectrumAnalyser::startFrame (int channels) noexcept
{
    // The frame is stamped with the time of its last sample.
    pendingTimeSeconds = (double) sampleCount / sampleRate;
    pendingChannels = channels;

    // writePos points at the oldest sample. The ring is unrolled oldest first: ring[p..end) goes
    // to the start of scratch, ring[0..p) after it.
    const auto oldest = (size_t) writePos;
    for (int c = 0; c < channels; ++c)
    {
        const auto& channelRing = ring[(size_t) c];
        auto& unrolled = scratch[(size_t) c];
        std::copy (channelRing.begin() + (std::ptrdiff_t) oldest, channelRing.end(), unrolled.begin());
        std::copy (channelRing.begin(), channelRing.begin() + (std::ptrdiff_t) oldest, unrolled.begin() + (std::ptrdiff_t) (ringSize - oldest));
    }

    const auto dt = (double) hop / sampleRate;
    analysers[0].analyse (scratch[0].data(), sampleRate, dt, true, noLevel);
    framePending = true;

    // A mono frame has nothing left to analyse, so it is stored at once.
    if (channels < 2)
        finishFrame();
}

void SpectrumAnalyser::finishFrame() noexcept
{
    framePending = false;

    const bool stereo = pendingChannels > 1;
    if (stereo)
        analysers[1].analyse (scratch[1].data(), sampleRate, (double) hop / sampleRate, true, noLevel);

    tone::Frame frame;
    frame.timeSeconds = pendingTimeSeconds;
    frame.bandDb.fill (noLevel);

    // Bands above the rate limit stay at noLevel.
    const auto usable = std::clamp ((int) analysers[0].usableBands, 0, numBands);

    // Power average, so that a stereo pair reads like the mono sum's level and mono is not halved.
    for (size_t b = 0; b < (size_t) usable; ++b)
    {
        // dB to power: -6 dB and a silent channel average to about 0.126, which reads -9 dB.
        auto power = std::pow (10.0, (double) analysers[0].bandDb[b] / 10.0);
        if (stereo)
            power = (power + std::pow (10.0, (double) analysers[1].bandDb[b] / 10.0)) / 2.0;

        frame.bandDb[b] = power > 1.0e-20 ? (float) (10.0 * std::log10 (power)) : noLevel;
    }

    frames.push_back (frame);
}

std::shared_ptr<tone::History> SpectrumAnalyser::makeHistory()
{
    // A pending second channel is finished first, so the history holds every started frame.
    if (framePending)
        finishFrame();

    auto history = std::make_shared<tone::History>();
    history->frames = frames;
    history->durationSeconds = elapsedSeconds;
    history->sampleRate = captureSampleRate;
    history->truncated = truncated;
    history->currentCapture = currentCapture;
    return history;
}

//==================================================================================================
SpectrumSnapshot spectrum::computeBandStats (const SectionHistories& histories,
                                             const SectionTrims& trims,
                                             ToneMatchSettings settings,
                                             const std::array<float, tone::numSections>& sectionGainDb,
                                             const SectionExcludedRanges& excludedRanges)
{
    constexpr auto numSections = (size_t) tone::numSections;

    SpectrumSnapshot snapshot;
    // settings arrive by value and are sanitised here; the updated copy is returned in
    // snapshot.settings, leaving the caller's unchanged.
    settings.sanitise();

    for (size_t s = 0; s < numSections; ++s)
        snapshot.sectionGainDb[s] = std::isfinite (sectionGainDb[s]) ? sectionGainDb[s] : 0.0f;

    auto accumulators = std::make_shared<SectionAccumulators>();
    std::array<int32_t, numSections> counted {};
    std::array<bool, numSections> used {};

    for (size_t s = 0; s < numSections; ++s)
    {
        const auto* history = histories[s].get();
        // Only complete, current captures with a duration feed the averages.
        if (history == nullptr || history->truncated || ! history->currentCapture || ! (history->durationSeconds > 0.0))
            continue;

        const auto duration = history->durationSeconds;
        // Trims are fractions of the duration: 60 s with trims 0.1 and 0.9 keeps frames from 6 s
        // to 54 s.
        const auto start = (double) std::clamp (trims[s].start, 0.0f, 1.0f) * duration;
        const auto end = (double) std::clamp (trims[s].end, 0.0f, 1.0f) * duration;
        // Bands above the capture's own rate limit are left out of the accumulation.
        const auto bands = highestBand (history->sampleRate) + 1;
        auto& acc = (*accumulators)[s];

        for (const auto& frame : history->frames)
        {
            if (! frameKept (frame.timeSeconds, start, end, duration, excludedRanges[s]))
                continue;

            // The accumulator's per-band sum and count are read below for the overall and section
            // averages.
            accumulatePower (acc, frame.bandDb.data(), bands);
            ++counted[s];
        }

        // A section needs at least five kept frames to take part in the target or to be fitted as
        // valid.
        used[s] = counted[s] >= 5;
        if (used[s] && acc.hasEnergy)
            ++snapshot.sectionsWithEnergy;
    }

    // Power averages over the used sections; gains weigh each section's power for the target.
    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        double sum = 0.0, weightedSum = 0.0;
        uint64_t count = 0;

        for (size_t s = 0; s < numSections; ++s)
        {
            if (! used[s])
                continue;

            const auto& acc = (*accumulators)[s];
            sum += acc.sum[b];
            // Each section's power is scaled by its gain: +3 dB multiplies it by about 1.995.
            weightedSum += std::pow (10.0, (double) snapshot.sectionGainDb[s] / 10.0) * acc.sum[b];
            count += acc.count[b];
        }

        snapshot.overallDb[b] = count > 0 && weightedSum > 0.0 ? powerToDb (weightedSum / (double) count) : noLevel;

        // The reference is recomputed from the unweighted average unless it is already valid with
        // statistic 2.
        if (! settings.referenceValid || settings.spectrumStatistic != 2)
            settings.reference[b] = count > 0 && sum > 0.0 ? powerToDb (sum / (double) count) : noLevel;
    }

    if (! settings.referenceValid || settings.spectrumStatistic != 2)
    {
        // The rebuilt reference counts only with energy in at least two used sections; otherwise
        // it is cleared to noLevel.
        settings.referenceValid = snapshot.sectionsWithEnergy >= 2;
        if (! settings.referenceValid)
            fillBands (settings.reference, noLevel);

        settings.spectrumStatistic = 2;
    }

    for (size_t s = 0; s < numSections; ++s)
    {
        const auto& acc = (*accumulators)[s];
        auto& stats = snapshot.sections[s];
        BandLevels fitInput;

        for (size_t b = 0; b < (size_t) numBands; ++b)
        {
            // A band needs more than two frames to report a level.
            stats.spectrumDb[b] = acc.count[b] > 2 ? averageDb (acc.sum[b], acc.count[b]) : noLevel;
            // Shifting known bands by the section's gain matches the gain weighting already in
            // overallDb.
            fitInput[b] = stats.spectrumDb[b] > noLevel ? stats.spectrumDb[b] + snapshot.sectionGainDb[s] : stats.spectrumDb[b];
        }

        const auto individual = settings.individualFit[s];
        // The section is fitted against the gain-weighted overall spectrum, over the section's own
        // range when it has individual fit.
        const auto fit = fitSlope (fitInput,
                                   snapshot.overallDb,
                                   individual ? settings.sectionLowHz[s] : settings.lowHz,
                                   individual ? settings.sectionHighHz[s] : settings.highHz);

        stats.slopeDbPerOct = fit.slopeDbPerOct;
        stats.pivotHz = fit.pivotHz;
        stats.pointCount = fit.pointCount;
        stats.frameCount = counted[s];
        stats.valid = fit.valid && settings.referenceValid && stats.frameCount >= 5;

        // The peak hold also reads histories the averages refuse (truncated, older captures).
        fillBands (stats.peakDb, noLevel);
        if (const auto* history = histories[s].get(); history != nullptr && ! history->frames.empty() && history->durationSeconds > 0.0)
        {
            const auto duration = history->durationSeconds;
            const auto start = (double) std::clamp (trims[s].start, 0.0f, 1.0f) * duration;
            const auto end = (double) std::clamp (trims[s].end, 0.0f, 1.0f) * duration;

            for (const auto& frame : history->frames)
            {
                if (! frameKept (frame.timeSeconds, start, end, duration, excludedRanges[s]))
                    continue;

                for (size_t b = 0; b < (size_t) numBands; ++b)
                    if (frame.bandDb[b] > stats.peakDb[b])
                        stats.peakDb[b] = frame.bandDb[b];
            }
        }

        // Written back with the same formula as appliedTilt; an invalid section gets slope 0,
        // pivot 1000 Hz and applied slope 0.
        settings.valid[s] = stats.valid;
        settings.slope[s] = stats.valid ? stats.slopeDbPerOct : 0.0f;
        settings.autoPivotHz[s] = stats.valid ? stats.pivotHz : 1000.0f;
        settings.appliedSlope[s] = stats.valid ? (individual ? settings.sectionStrength[s] : settings.strength) * settings.slope[s] + settings.manualOffset[s]
                                               : 0.0f;
    }

    snapshot.accumulators = std::move (accumulators);
    snapshot.settings = settings;
    return snapshot;
}
} // namespace trw
