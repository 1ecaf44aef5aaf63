/*
 * Keeps the level behind an effect chain at a captured relation to the level in front of it, using
 * two instances of this engine. A Before instance writes per-block levels of its output into its
 * shared ring in processBefore. An After instance writes its input into its private ring in
 * processAfter, finds the chain's delay in blocks by correlating the two rings, then compares
 * windowed mean squares and ramps a gain so that after-level + gain - before-level stays at
 * baselineDb. Message-thread calls store atomics, commands and revision counters, which the audio
 * thread reads at the start of the next block. Settings and identity change under the registry
 * mutex, after which the registry is asked to pair slots again.
 */
#include "engines/FxGainMatchEngine.h"

#include <algorithm>
#include <cmath>

namespace trw
{
// The finiteness test comes first because std::clamp passes NaN straight through. For example, 30
// with range -24..24 gives 24, while NaN gives the fallback.
float clampFinite (float value, float lo, float hi, float fallback) noexcept
{
    return std::isfinite (value) ? std::clamp (value, lo, hi) : fallback;
}

float fx::meanSquareToLufs (double x) noexcept
{
    // For example, x = 1 gives -0.691 and x = 0.01 gives -20.691. At or below 1e-12 the value is
    // floored at -120 instead of taking the log of zero.
    return x > 1.0e-12 ? (float) (10.0 * std::log10 (x) - 0.691) : -120.0f;
}

namespace
{
    // Indexed by the clamped speed 0..2, so the slowest speed ramps at 1 dB/s over a 6 s window
    // and the fastest at 4 dB/s over 1 s.
    constexpr double rampDbPerSecond[3] = { 1.0, 2.0, 4.0 };
    constexpr double windowSecondsForSpeed[3] = { 6.0, 3.0, 1.0 };
    // Minimum number of blocks between two level evaluations, in both processAfter and
    // processBefore.
    constexpr int evaluationSpacing = 50;
    // Only the newest recentBlocks of the window feed the silence test.
    constexpr int recentBlocks = 50;
    // The lag sweep is spread over audio blocks, testing this many lags per block.
    constexpr int searchLagsPerBlock = 64;
    constexpr int correlationPairs = 96;
    // Locking needs 0.72, while keeping a lock only needs 0.5, so a lock does not flicker near one
    // threshold.
    constexpr float lockCorrelation = 0.72f;
    constexpr float keepCorrelation = 0.5f;
    // Compared with the sum of mean squares over the recent blocks, not with their mean.
    constexpr float silentRecentSum = 5.0e-5f;
    constexpr double deadBandDb = 0.2;

    int32_t clampedSpeed (int32_t speed) noexcept { return std::clamp (speed, 0, 2); }

    // Pearson correlation of two equally long series; none when either barely varies.
    struct Pearson
    {
        double sumX = 0, sumY = 0, sumXX = 0, sumYY = 0, sumXY = 0;

        void add (double x, double y) noexcept
        {
            sumX += x;
            sumY += y;
            sumXX += x * x;
            sumYY += y * y;
            sumXY += x * y;
        }

        // n must be positive. For x = 1,2,3 and y = 2,4,6 the covariance is 28 - 72/3 = 4 and the
        // variance product is 2 * 8 = 16, giving 1. A near-flat series gives 0.
        double result (int n) const noexcept
        {
            const double covariance = sumXY - sumX * sumY / n;
            const double varianceProduct = (sumXX - sumX * sumX / n) * (sumYY - sumY * sumY / n);
            return varianceProduct > 1.0e-18 ? covariance / std::sqrt (varianceProduct) : 0.0;
        }
    };
} // namespace

//==============================================================================
FxGainMatchEngine::FxGainMatchEngine()
    : registry (FxGainMatchRegistry::instance()),
      id (newId()),
      privateRing (std::make_unique<FxTransferRing>())
{
    // Registration and every identity read or write share the registry mutex.
    const std::lock_guard<std::mutex> lock (registry.getMutex());
    registry.registerEngine (*this);
}

FxGainMatchEngine::~FxGainMatchEngine()
{
    const std::lock_guard<std::mutex> lock (registry.getMutex());
    registry.unregisterEngine (*this);
}

// Deletes the engine from inside, so the destructor takes the lock and leaves the registry.
void FxGainMatchEngine::destroy() noexcept
{
    delete this;
}

juce::String FxGainMatchEngine::newId()
{
    return juce::Uuid().toString();
}

//==============================================================================
FxGainMatchSettings FxGainMatchEngine::getSettings() const
{
    const std::lock_guard<std::mutex> lock (registry.getMutex());

    FxGainMatchSettings settings;
    settings.mode = mode.load();
    settings.speed = speed.load();
    settings.id = id;
    settings.source = source;
    settings.name = name;
    // A running capture is reported as hold, so a snapshot taken mid-capture comes back holding.
    settings.hold = hold.load() || capturing.load();
    settings.bypass = bypass.load();
    settings.ready = ready.load();
    settings.baselineDb = baselineDb.load();
    settings.gainDb = gainDb.load();
    settings.limitDb = limitDb.load();
    settings.delayMs = delayMs.load();
    return settings;
}

void FxGainMatchEngine::setSettings (const FxGainMatchSettings& settings)
{
    const std::lock_guard<std::mutex> lock (registry.getMutex());
    storeSettings (settings);
    registry.pairSlots();
}

// The caller holds the registry mutex. An empty id keeps the current one, and every numeric field
// is clamped to its range.
void FxGainMatchEngine::storeSettings (const FxGainMatchSettings& settings)
{
    if (settings.id.isNotEmpty())
        id = settings.id;

    source = settings.source;
    name = settings.name;
    mode.store (std::clamp (settings.mode, 0, 3));
    speed.store (clampedSpeed (settings.speed));
    hold.store (settings.hold);
    bypass.store (settings.bypass);
    // Readiness is judged on the raw baseline, before NaN is replaced by the 0 fallback on the
    // next line.
    ready.store (settings.ready && std::isfinite (settings.baselineDb));
    baselineDb.store (clampFinite (settings.baselineDb, -60.0f, 60.0f, 0.0f));
    gainDb.store (clampFinite (settings.gainDb, -24.0f, 24.0f, 0.0f));
    limitDb.store (clampFinite (settings.limitDb, 1.0f, 24.0f, 12.0f));
    delayMs.store (std::clamp (settings.delayMs, -1, 2000));
    // Command 3 cancels any capture. The gain revision makes the audio thread reload gainDb, and
    // the settings revision makes it restart matching.
    command.store (3);
    capturing.store (false);
    gainRevision.fetch_add (1);
    settingsRevision.fetch_add (1);
}

// Each of these setters round-trips through getSettings and setSettings. So each one re-clamps
// every field, bumps both revisions, cancels capture and turns a running capture into hold.
void FxGainMatchEngine::renewId()
{
    auto settings = getSettings();
    settings.id = newId();
    setSettings (settings);
}

void FxGainMatchEngine::setName (const juce::String& newName)
{
    auto settings = getSettings();
    settings.name = newName;
    setSettings (settings);
}

void FxGainMatchEngine::setMode (int newMode)
{
    auto settings = getSettings();
    settings.mode = newMode;
    setSettings (settings);
}

void FxGainMatchEngine::setSource (const juce::String& newSource)
{
    auto settings = getSettings();
    // An unchanged source returns early, keeping the reference and the running match.
    if (settings.source == newSource)
        return;

    // A reference measured against another Before means nothing for this one.
    settings.source = newSource;
    settings.hold = true;
    settings.ready = false;
    setSettings (settings);
}

juce::Array<FxSenderEntry> FxGainMatchEngine::listSenders() const
{
    const std::lock_guard<std::mutex> lock (registry.getMutex());
    return registry.listSendersExcept (*this);
}

void FxGainMatchEngine::requestCapture() noexcept
{
    // The audio thread consumes command 1 at its next block. Hold keeps the gain still while the
    // reference is measured.
    command.store (1);
    capturing.store (true);
    hold.store (true);
}

void FxGainMatchEngine::cancelCapture() noexcept
{
    hold.store (true);
    command.store (3);
    capturing.store (false);
}

void FxGainMatchEngine::requestZeroReference() noexcept
{
    // Command 2 makes the audio thread set a 0 dB baseline, mark it ready and release hold.
    command.store (2);
}

void FxGainMatchEngine::setHold (bool on) noexcept
{
    hold.store (on);
    // Turning hold on also cancels a capture, but turning it off starts nothing.
    if (on)
    {
        command.store (3);
        capturing.store (false);
    }
}

void FxGainMatchEngine::setBypass (bool on) noexcept
{
    bypass.store (on);
    if (on)
    {
        command.store (3);
        capturing.store (false);
    }
}

void FxGainMatchEngine::setDelayMs (int ms) noexcept
{
    // -1 selects the correlation search, while 0..2000 fixes the delay. The revision bump restarts
    // matching.
    delayMs.store (std::clamp (ms, -1, 2000));
    settingsRevision.fetch_add (1);
}

void FxGainMatchEngine::setSpeed (int newSpeed) noexcept
{
    speed.store (clampedSpeed (newSpeed));
    settingsRevision.fetch_add (1);
}

void FxGainMatchEngine::setLimitDb (float dB) noexcept
{
    // There is no revision bump: the limit is read afresh at each evaluation.
    limitDb.store (clampFinite (dB, 1.0f, 24.0f, 12.0f));
}

void FxGainMatchEngine::touch() noexcept
{
    // Only bumps the settings revision, so the audio thread restarts matching at its next block.
    settingsRevision.fetch_add (1);
}

FxGainMatchStatus FxGainMatchEngine::getStatus() const noexcept
{
    FxGainMatchStatus result;
    result.status = status.load();
    result.beforeDb = beforeDb.load();
    result.afterDb = afterDb.load();
    result.appliedGainDb = appliedGainDb.load();
    // Below -119 the after level counts as silence, so no output level is derived from it.
    result.outputDb = result.afterDb > -119.0f ? result.afterDb + result.appliedGainDb : -120.0f;
    result.windowSeconds = windowSeconds.load();
    result.measuredDelayMs = measuredDelayMs.load();
    result.correlation = correlation.load();
    result.capturing = capturing.load();

    // The audio thread publishes once per block; what the panel just switched shows at once.
    const auto currentMode = mode.load();
    // Overrides apply only to the After states 6, 7, 8, 9 and 13. For example, pressing bypass
    // shows 12 at once instead of waiting a block.
    if (currentMode == 0)
        result.status = 0;
    else if ((currentMode & fx::modeAfter) != 0
             && (result.status == 6 || result.status == 7 || result.status == 8 || result.status == 9 || result.status == 13))
    {
        if (bypass.load())
            result.status = 12;
        else if (result.capturing)
            result.status = 7;
        else if (ready.load() && hold.load())
            result.status = 9;
    }

    return result;
}

juce::String FxGainMatchEngine::statusText (int code)
{
    static const char* const texts[] = { "OFF",
                                         "BEFORE / SENDING",
                                         "CONNECT BEFORE",
                                         "PAIR CONFLICT",
                                         "SYNCING",
                                         "COLLECTING AUDIO",
                                         "SET REFERENCE",
                                         "CAPTURING REFERENCE",
                                         "AUTO",
                                         "HOLD",
                                         "STOPPED / HOLD",
                                         "NO SIGNAL / HOLD",
                                         "FX BYPASSED",
                                         "GAIN LIMIT",
                                         "MEASURING / HOLD" };

    // Any code outside 0..14 shows as "OFF".
    return code >= 0 && code <= 14 ? texts[code] : texts[0];
}

//==============================================================================
void FxGainMatchEngine::prepare (double newSampleRate)
{
    sampleRate = newSampleRate > 1000.0 ? newSampleRate : 48000.0;
    inputMeter.prepare (sampleRate);
    outputMeter.prepare (sampleRate);

    privateRing->sampleRate.store (sampleRate);
    if (sharedRing != nullptr)
        sharedRing->sampleRate.store (sampleRate);

    // Two seconds of lag each way, counted in meter blocks. With 48-sample blocks at 48 kHz, that
    // is 2000.
    maxLag = (int32_t) std::lround (2.0 * sampleRate / inputMeter.getBlockSize());
    currentGainDb = gainDb.load();
    const bool isAfter = (mode.load() & fx::modeAfter) != 0;
    // An active After starts at its full stored gain with no fade-in. Any other mode starts at 0
    // dB.
    rampedGainDb = bypass.load() || ! isAfter ? 0.0 : currentGainDb;
    runningSamples = 0;
    wasPlaying = false;
    hadPosition = false;
    prepared = true;
    // Must follow maxLag and currentGainDb, because resetMatching restarts the sweep at -maxLag
    // and sets the target to the current gain.
    resetMatching();
    // Syncing both revisions stops the first block from resetting a second time.
    lastSettingsRevision = settingsRevision.load();
    lastGainRevision = gainRevision.load();
    running.store (true);

    // The shared ring is published as active only when the Before bit is set.
    if (sharedRing != nullptr)
        sharedRing->active.store ((mode.load() & fx::modeBefore) != 0);
}

void FxGainMatchEngine::release()
{
    running.store (false);

    if (sharedRing != nullptr)
    {
        sharedRing->active.store (false);
        // exchange returns true only to the caller that clears the flag, so measuringCount is
        // decremented once.
        if (sharedRing->measuring.exchange (false))
            registry.measuringCount.fetch_add (-1);
    }

    prepared = false;
    captureRunning = false;
    capturing.store (false);
    command.store (3);
    // Status 10 shows "STOPPED / HOLD" until the next processed block.
    status.store (10);
}

void FxGainMatchEngine::resetMatching() noexcept
{
    privateRing->restart();
    inputMeter.reset();
    outputMeter.reset();
    if (sharedRing != nullptr)
        sharedRing->restart();

    delayLocked = false;
    // The lag sweep starts again from the most negative lag.
    searchLag = -maxLag;
    targetGainDb = currentGainDb;
    lowCorrelationCount = 0;
    bestCorrelation = 0.0f;
    bestLag = 0;
    lastEvaluated = fx::noBlock;
    windowSeconds.store (0.0f);
}

//==============================================================================
void FxGainMatchEngine::processAfter (juce::AudioBuffer<float>& block, const FxTransport& transport,
                                      bool instanceMeasuring) noexcept
{
    const auto numSamples = block.getNumSamples();
    if (! prepared || numSamples <= 0)
        return;

    // The cheap load filters out the common case. The exchange makes sure only a real change of
    // the flag moves measuringCount.
    if (sharedRing != nullptr && sharedRing->measuring.load() != instanceMeasuring)
        if (sharedRing->measuring.exchange (instanceMeasuring) != instanceMeasuring)
            registry.measuringCount.fetch_add (instanceMeasuring ? 1 : -1);

    auto* partner = partnerRing.load();
    const auto pairedGeneration = partnerGeneration.load();
    // Any measuring instance anywhere freezes this gain.
    anyMeasuring = instanceMeasuring || registry.measuringCount.load() > 0
                   || (partner != nullptr && partner->measuring.load());

    const auto currentMode = mode.load();
    const bool isAfter = (currentMode & fx::modeAfter) != 0;

    // The sample position is compared with the previous block's end. For example, if the previous
    // block ended at 1024 and this block starts at 2048, that counts as a seek and matching
    // restarts.
    const bool discontinuity = transport.hasPosition != hadPosition || transport.isPlaying != wasPlaying
                               || (transport.hasPosition && hadPosition && transport.samplePosition != blockEnd);
    const auto partnerEpoch = partner != nullptr ? partner->epoch.load() : 0;
    const bool pairingChanged = partner != lastPartnerRing || pairedGeneration != lastPartnerGeneration
                                || partnerEpoch != lastPartnerEpoch || isAfter != wasAfter;

    // This snapshot lets the write-back at the end skip itself if the message thread stored a new
    // gain during the block.
    const auto gainRevisionAtStart = gainRevision.load();
    if (gainRevisionAtStart != lastGainRevision)
    {
        lastGainRevision = gainRevisionAtStart;
        currentGainDb = gainDb.load();
    }

    const auto settingsRevisionNow = settingsRevision.load();
    if (discontinuity || pairingChanged || settingsRevisionNow != lastSettingsRevision)
    {
        resetMatching();
        lastPartnerRing = partner;
        lastPartnerGeneration = pairedGeneration;
        lastPartnerEpoch = partnerEpoch;
        lastSettingsRevision = settingsRevisionNow;
    }

    // Without a host position, the running sample count serves as the block timeline.
    blockStart = transport.hasPosition ? transport.samplePosition : runningSamples;
    blockEnd = blockStart + numSamples;
    runningSamples += numSamples;
    wasPlaying = transport.isPlaying;
    playing = transport.isPlaying;
    hadPosition = transport.hasPosition;
    wasAfter = isAfter;

    // exchange(0) makes each command act in exactly one block.
    switch (command.exchange (0))
    {
        case 1:
            captureRunning = true;
            capturing.store (true);
            targetGainDb = currentGainDb;
            break;
        case 2:
            // A zero reference: the output follows the Before's level exactly.
            captureRunning = false;
            capturing.store (false);
            baselineDb.store (0.0f);
            ready.store (true);
            hold.store (false);
            break;
        case 3:
            captureRunning = false;
            capturing.store (false);
            break;
        default:
            break;
    }

    // Starts from the last published status, which matchAgainstPartner returns unchanged between
    // evaluations.
    auto code = status.load();
    if (! isAfter)
    {
        // Mode 0 gives 0. A Before with a slot gives 1, and one without a slot gives 3.
        code = currentMode == 0 ? 0 : (slotIndex >= 0 ? 1 : 3);
        targetGainDb = currentGainDb;
    }
    else if (conflict.load())
    {
        code = 3;
        targetGainDb = currentGainDb;
    }
    else if (partner == nullptr || ! partner->active.load() || pairedGeneration != partner->generation.load()
             || std::abs (partner->sampleRate.load() - sampleRate) > 0.5)
    {
        code = 2;
        targetGainDb = currentGainDb;
    }
    else if (playing)
    {
        // The private ring only fills while paired and playing.
        inputMeter.process (block, blockStart, *privateRing);
        code = matchAgainstPartner (*partner, code);
    }
    else
    {
        code = 10;
        targetGainDb = currentGainDb;
    }

    // A frozen target still lets an unfinished ramp settle on currentGainDb.
    if (hold.load() || bypass.load() || anyMeasuring || captureRunning)
        targetGainDb = currentGainDb;

    // A partner swapped by the registry during this block is not trusted.
    if (partner != nullptr && (partner->generation.load() != partnerGeneration.load() || partnerRing.load() != partner))
    {
        targetGainDb = currentGainDb;
        code = 2;
    }

    // Priority for the final status is bypass, then measuring, then hold with a valid pairing.
    if (isAfter)
    {
        if (bypass.load())
            code = 12;
        else if (anyMeasuring)
            code = 14;
        else if (hold.load() && ready.load() && ! conflict.load() && partner != nullptr && playing)
            code = 9;
    }

    status.store (code);

    // A non-After instance whose gain has faded fully out leaves the block untouched.
    if (! isAfter && std::abs (rampedGainDb) < 1.0e-8)
    {
        appliedGainDb.store (0.0f);
        return;
    }

    applyGain (block, isAfter);

    // Persists the ramped gain only if the message thread did not store a new one during this
    // block.
    if (gainRevision.load() == gainRevisionAtStart)
        gainDb.store ((float) currentGainDb);
    appliedGainDb.store ((float) rampedGainDb);
}

// The gain in dB moves linearly, so its factor is worked out per sample only while it moves.
void FxGainMatchEngine::applyGain (juce::AudioBuffer<float>& block, bool isAfter) noexcept
{
    const auto numSamples = block.getNumSamples();
    const auto numChannels = block.getNumChannels();
    // At speed 1 and 48 kHz, the gain moves about 0.0000417 dB per sample. The output ramp allows
    // 48 dB in 10 ms, which is 0.1 dB per sample, so it tracks the gain or fades to 0 dB.
    const double gainStep = rampDbPerSecond[clampedSpeed (speed.load())] / sampleRate;
    const double rampStep = 48.0 / (0.01 * sampleRate);
    const bool followsGain = isAfter && ! bypass.load();

    const auto moveToward = [] (double value, double goal, double step)
    {
        return value < goal ? std::min (goal, value + step) : std::max (goal, value - step);
    };

    // Caches the last conversion, since exp(dB * ln10 / 20) equals 10^(dB/20). For example, 6 dB
    // gives about 1.995.
    const auto factorOf = [this] (double dB)
    {
        if (dB != lastLinearGainDb)
        {
            lastLinearGainDb = dB;
            lastLinearGain = (float) std::exp (dB * (std::log (10.0) / 20.0));
        }
        return lastLinearGain;
    };

    // In steady state one factor serves the whole block, and a factor of exactly 1 skips the
    // multiply.
    if (currentGainDb == targetGainDb && rampedGainDb == (followsGain ? currentGainDb : 0.0))
    {
        const auto factor = factorOf (rampedGainDb);
        if (factor != 1.0f)
            for (int channel = 0; channel < numChannels; ++channel)
                juce::FloatVectorOperations::multiply (block.getWritePointer (channel), factor, numSamples);
        return;
    }

    // Factors are built 64 at a time on the stack, then applied to every channel.
    constexpr int chunk = 64;
    float factors[chunk];

    for (int start = 0; start < numSamples; start += chunk)
    {
        const auto length = std::min (chunk, numSamples - start);
        for (int i = 0; i < length; ++i)
        {
            currentGainDb = moveToward (currentGainDb, targetGainDb, gainStep);
            const double goal = followsGain ? currentGainDb : 0.0;
            rampedGainDb = moveToward (rampedGainDb, goal, rampStep);
            factors[i] = factorOf (rampedGainDb);
        }

        for (int channel = 0; channel < numChannels; ++channel)
            juce::FloatVectorOperations::multiply (block.getWritePointer (channel, start), factors, length);
    }
}

//==============================================================================
float FxGainMatchEngine::correlationAt (const FxTransferRing& partner, int32_t lag) const noexcept
{
    // Returns 0 when either ring is empty or any of the 96 block pairs cannot be read.
    const auto partnerLatest = partner.latestIndex.load();
    const auto ownLatest = privateRing->latestIndex.load();
    if (partnerLatest == fx::noBlock || ownLatest == fx::noBlock)
        return 0.0f;

    const auto partnerEpoch = partner.epoch.load();
    const auto ownEpoch = privateRing->epoch.load();
    // Own block newest-k is paired with partner block newest-k-lag. For example, with lag 3,
    // partner latest 100 and own latest 102, own block 102 meets partner block 99.
    const auto newest = std::min (partnerLatest + lag, ownLatest);

    Pearson levels, signals;
    for (int k = 0; k < correlationPairs; ++k)
    {
        FxBlockValues own, theirs;
        if (! privateRing->readBlock (newest - k, ownEpoch, own) || ! partner.readBlock (newest - k - lag, partnerEpoch, theirs))
            return 0.0f;

        levels.add (std::sqrt ((double) own.meanSquare), std::sqrt ((double) theirs.meanSquare));
        signals.add (own.meanSignal, theirs.meanSignal);
    }

    // Level correlation counts only when positive and is scaled by 0.97. The absolute value of the
    // signal correlation also accepts a polarity flip, and the larger of the two wins, capped at
    // 1.
    const auto r1 = std::max (0.0, levels.result (correlationPairs));
    const auto r2 = std::abs (signals.result (correlationPairs));
    return (float) std::min (1.0, std::max (0.97 * r1, r2));
}

int32_t FxGainMatchEngine::matchAgainstPartner (FxTransferRing& partner, int32_t code) noexcept
{
    const auto blockSize = inputMeter.getBlockSize();
    const auto fixedDelay = delayMs.load();

    // Every end but the gain path of a full window leaves the gain where it is.
    const auto freeze = [this] (int32_t endCode)
    {
        targetGainDb = currentGainDb;
        return endCode;
    };

    if (fixedDelay >= 0)
    {
        // For example, 10 ms at 48 kHz with 48-sample blocks gives 10 blocks.
        delayBlocks = (int32_t) std::lround (fixedDelay * sampleRate / (blockSize * 1000.0));
        delayLocked = true;
        correlation.store (0.0f);
    }
    else if (! delayLocked)
    {
        // The sweep continues from searchLag across blocks. A maxLag of 2000 means 4001 lags,
        // which takes 63 blocks.
        for (int tested = 0; tested < searchLagsPerBlock && searchLag <= maxLag; ++tested, ++searchLag)
        {
            const auto c = correlationAt (partner, searchLag);
            if (c > bestCorrelation + 0.005f)
            {
                bestCorrelation = c;
                bestLag = searchLag;
            }
            else if (c >= bestCorrelation - 0.005f && std::abs (searchLag) < std::abs (bestLag))
            {
                bestCorrelation = c;
                bestLag = searchLag;
            }
        }

        // After a full sweep, the best lag locks only at 0.72 or above. Otherwise a fresh sweep
        // begins.
        if (searchLag > maxLag)
        {
            correlation.store (bestCorrelation);
            if (bestCorrelation >= lockCorrelation)
            {
                delayBlocks = bestLag;
                // Clearing lastEvaluated lets the first evaluation run straight after the lock.
                lastEvaluated = fx::noBlock;
                delayLocked = true;
            }

            searchLag = -maxLag;
            bestCorrelation = 0.0f;
            bestLag = 0;
        }
    }

    measuredDelayMs.store ((float) (delayBlocks * blockSize * 1000.0 / sampleRate));
    if (! delayLocked)
        return freeze (4);

    const auto partnerLatest = partner.latestIndex.load();
    const auto ownLatest = privateRing->latestIndex.load();
    if (partnerLatest == fx::noBlock || ownLatest == fx::noBlock)
        return freeze (5);

    // Own blocks running more than 250 ms of blocks ahead of the delayed partner mean the partner
    // has stopped publishing.
    if (ownLatest - delayBlocks - partnerLatest > (int64_t) (0.25 * sampleRate / blockSize))
        return freeze (2);

    const auto newest = std::min (partnerLatest + delayBlocks, ownLatest);
    // Between evaluations the gain keeps moving toward the last evaluation's target.
    if (lastEvaluated != fx::noBlock && newest - lastEvaluated < evaluationSpacing)
        return code;
    lastEvaluated = newest;

    if (fixedDelay < 0)
    {
        const auto c = correlationAt (partner, delayBlocks);
        correlation.store (c);
        if (c < keepCorrelation)
        {
            // Three evaluations in a row below 0.5 drop the lock and restart the sweep.
            if (++lowCorrelationCount >= 3)
            {
                delayLocked = false;
                searchLag = -maxLag;
                bestCorrelation = 0.0f;
                bestLag = 0;
                lowCorrelationCount = 0;
                return freeze (4);
            }
        }
        else
        {
            lowCorrelationCount = 0;
        }
    }

    const auto windowBlocks = (int) std::lround (windowSecondsForSpeed[clampedSpeed (speed.load())] * sampleRate / blockSize);
    const auto ownEpoch = privateRing->epoch.load();
    const auto partnerEpoch = partner.epoch.load();
    double ownSum = 0.0, partnerSum = 0.0, ownRecent = 0.0, partnerRecent = 0.0;

    int i = 0;
    // The window stops at the first unreadable block, so i counts the pairs actually summed.
    for (; i < windowBlocks; ++i)
    {
        FxBlockValues own, theirs;
        if (! privateRing->readBlock (newest - i, ownEpoch, own)
            || ! partner.readBlock (newest - delayBlocks - i, partnerEpoch, theirs))
            break;

        ownSum += own.meanSquare;
        partnerSum += theirs.meanSquare;
        if (i < recentBlocks)
        {
            ownRecent += own.meanSquare;
            partnerRecent += theirs.meanSquare;
        }
    }

    windowSeconds.store ((float) (i * blockSize / sampleRate));
    if (i > 0)
    {
        beforeDb.store (fx::meanSquareToLufs (partnerSum / i));
        afterDb.store (fx::meanSquareToLufs (ownSum / i));
    }

    // Either side's recent blocks being silent freezes the gain, because a level ratio against
    // silence means nothing.
    if (ownRecent < silentRecentSum || partnerRecent < silentRecentSum)
        return freeze (11);

    // A partial window freezes the gain, showing "CAPTURING REFERENCE" during a capture.
    if (i < windowBlocks)
        return freeze (captureRunning ? 7 : 5);

    const auto after = (double) fx::meanSquareToLufs (ownSum / windowBlocks);
    const auto before = (double) fx::meanSquareToLufs (partnerSum / windowBlocks);

    if (captureRunning && ! anyMeasuring)
    {
        // For example, with after at -20, before at -18 and a current gain of +1, the baseline
        // becomes -1.
        baselineDb.store ((float) (after - before + currentGainDb));
        ready.store (true);
        hold.store (false);
        captureRunning = false;
        capturing.store (false);
    }

    if (anyMeasuring)
        return freeze (14);
    if (bypass.load())
        return freeze (12);
    if (! ready.load())
        return freeze (6);
    if (hold.load())
        return freeze (9);

    const auto limit = (double) limitDb.load();
    // Continuing that example, if after drops to -22 while before stays at -18, then desired is -1
    // + 4 = 3 dB.
    const auto desired = (double) baselineDb.load() - (after - before);
    const bool atRest = currentGainDb == targetGainDb;
    targetGainDb = std::clamp (desired, -limit, limit);

    // A gain at rest does not chase changes under the dead band; a moving gain finishes its move.
    if (std::abs (desired) <= limit && atRest && std::abs (targetGainDb - currentGainDb) < deadBandDb)
        targetGainDb = currentGainDb;

    // A desired gain outside the limit is clamped and reported as "GAIN LIMIT".
    return std::abs (desired) > limit ? 13 : 8;
}

//==============================================================================
void FxGainMatchEngine::processBefore (const juce::AudioBuffer<float>& block) noexcept
{
    // playing and blockStart come from processAfter earlier in the same block, so that call must
    // come first.
    if (! prepared || sharedRing == nullptr || (mode.load() & fx::modeBefore) == 0 || ! playing)
        return;

    outputMeter.process (block, blockStart, *sharedRing);

    // Only a pure Before instance computes its own level. An instance with both bits only
    // publishes.
    if (mode.load() != fx::modeBefore)
        return;

    const auto newest = sharedRing->latestIndex.load();
    if (newest == fx::noBlock || (lastEvaluated != fx::noBlock && newest - lastEvaluated < evaluationSpacing))
        return;

    lastEvaluated = newest;
    const auto epoch = sharedRing->epoch.load();
    // beforeDb averages up to 3 s of blocks, or fewer if the ring holds fewer readable ones.
    const auto maxBlocks = (int) (3.0 * sampleRate / outputMeter.getBlockSize());
    double sum = 0.0;
    int count = 0;

    for (FxBlockValues values; count < maxBlocks && sharedRing->readBlock (newest - count, epoch, values); ++count)
        sum += values.meanSquare;

    beforeDb.store (count > 0 ? fx::meanSquareToLufs (sum / count) : -120.0f);
}
} // namespace trw
