/*
 * Tests a gain-matching engine pair: a Before instance in front of an effect publishes per-block
 * levels, and an After instance behind it finds the delay, compares levels and moves its gain to
 * make up the difference. The Rig class runs engines block by block around a gain-and-delay
 * effect, recording each instance's status, applied gain and whether its audio was left untouched.
 * Further tests cover the registry's slots, the transfer ring's epochs, the block meter's
 * 48-sample blocks with floor division, and saving and repairing settings. Registry::instance() is
 * shared by every engine in the process, so each test must destroy its engines before the next
 * counts slots or measuring marks.
 */
#include "engines/FxGainMatchEngine.h"
#include "helpers/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using Engine = trw::FxGainMatchEngine;
using EnginePtr = trw::FxGainMatchEnginePtr;
using Settings = trw::FxGainMatchSettings;
using Registry = trw::FxGainMatchRegistry;

// Fills a block whose first sample is the given sample of the signal.
using Signal = std::function<void (juce::AudioBuffer<float>&, int64_t)>;
using Effect = std::function<void (juce::AudioBuffer<float>&)>;

// 2π, for phase from a sample index.
constexpr double twoPi = juce::MathConstants<double>::twoPi;

// Status codes as getStatus reports them. Code 6 is given no name here and no test expects it.
enum Status
{
    off = 0,
    sending = 1,
    connectBefore = 2,
    pairConflict = 3,
    syncing = 4,
    collecting = 5,
    capturingReference = 7,
    automatic = 8,
    holding = 9,
    stopped = 10,
    noSignal = 11,
    bypassed = 12,
    gainLimit = 13,
    measuring = 14
};

// Each engine claims a registry slot when it is created, as the registry tests show, so creating
// engines here uses up slots.
EnginePtr makeEngine()
{
    return EnginePtr (new Engine());
}

// Read-modify-write of the settings, so that change touches only the fields it sets; setSettings
// then repairs them.
void update (Engine& engine, const std::function<void (Settings&)>& change)
{
    auto settings = engine.getSettings();
    change (settings);
    engine.setSettings (settings);
}

juce::String idOf (const Engine& engine)
{
    return engine.getSettings().id;
}

// White noise at -20 dBFS RMS whose level swings by ±6 dB twice a second, so the 1 ms levels in
// front of and behind the chain have a shape to line up.
Signal swingingNoise (double rate, int64_t seed = 7)
{
    // The Random is shared and seeded with a fixed value, so successive blocks continue one
    // repeatable sequence.
    auto random = std::make_shared<juce::Random> (seed);
    // Uniform noise in ±0.1√3 has an RMS of 0.1, which is -20 dBFS.
    const double peak = 0.1 * std::sqrt (3.0); // uniform noise has an RMS of peak / sqrt 3
    return [random, peak, rate] (juce::AudioBuffer<float>& block, int64_t first) {
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            // The envelope is computed from the absolute sample index first + i, so it runs on
            // without a break across blocks. It varies between about 0.5 and 2 (±6 dB) twice a
            // second.
            const double swing = std::pow (10.0, 6.0 * std::sin (twoPi * 2.0 * (double) (first + i) / rate) / 20.0);
            for (int c = 0; c < block.getNumChannels(); ++c)
                block.setSample (c, i, (float) (swing * peak * (2.0 * random->nextDouble() - 1.0)));
        }
    };
}

// 1 kHz at 48 kHz, worked out from the sample's place in its period so that every 1 ms block holds
// the very same floats.
void steadySine (juce::AudioBuffer<float>& block, int64_t first)
{
    for (int i = 0; i < block.getNumSamples(); ++i)
    {
        // At 48 kHz a 1 kHz period is 48 samples. Taking the phase from the index modulo 48 makes
        // every period, and so every 1 ms block, the same floats.
        const auto value = (float) (0.25 * std::sin (twoPi * (double) ((first + i) % 48) / 48.0));
        for (int c = 0; c < block.getNumChannels(); ++c)
            block.setSample (c, i, value);
    }
}

void silence (juce::AudioBuffer<float>& block, int64_t)
{
    block.clear();
}

// The effect chain between the two instances: a gain and a delay line.
Effect gainAndDelay (double gainDb, int delaySamples)
{
    // Kept behind a shared_ptr so the delay line survives from one call of the returned lambda to
    // the next.
    struct State
    {
        float gain;
        int delay;
        int position = 0;
        std::vector<std::vector<float>> lines;
    };
    auto state = std::make_shared<State> (State { (float) std::pow (10.0, gainDb / 20.0), delaySamples, 0, {} });
    return [state] (juce::AudioBuffer<float>& block) {
        auto& s = *state;
        // On the first call this creates one line of delay zeros per channel; later calls keep the
        // existing lines and their contents.
        s.lines.resize ((size_t) block.getNumChannels(), std::vector<float> ((size_t) s.delay, 0.0f));
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            for (int c = 0; c < block.getNumChannels(); ++c)
            {
                auto x = block.getSample (c, i) * s.gain;
                // Swapping stores the new sample and returns the one stored delay samples earlier;
                // with no delay only the gain applies.
                if (s.delay > 0)
                    std::swap (x, s.lines[(size_t) c][(size_t) s.position]);
                block.setSample (c, i, x);
            }
            // The position advances once per sample frame, shared by all channels.
            if (s.delay > 0)
                s.position = (s.position + 1) % s.delay;
        }
    };
}

// Collapses repeats into the order of distinct states, e.g. {4,4,5,5,8} gives {4,5,8}.
std::vector<int> runsOf (const std::vector<int>& statuses)
{
    std::vector<int> runs;
    for (const auto status : statuses)
        if (runs.empty() || runs.back() != status)
            runs.push_back (status);
    return runs;
}

// Codes with their texts, for failure messages.
std::string describe (const std::vector<int>& statuses)
{
    std::ostringstream text;
    for (const auto status : statuses)
        text << status << " " << Engine::statusText (status) << "; ";
    return text.str();
}

enum class Place
{
    front, // in front of the effect
    back   // behind it
};

// Instances in one host process around one effect, driven block by block the way the audio block
// drives them, with what each instance reported after every block.
class Rig
{
public:
    // One instance in the rig with its own record: status, gainDb and untouched gain one entry per
    // processed block.
    struct Node
    {
        EnginePtr engine;
        Place place;
        double rate;
        bool measuring;
        bool prepared = false;
        std::vector<int> status;
        std::vector<float> gainDb;
        std::vector<bool> untouched;

        // 0 dB before the first block.
        float lastGainDb() const { return gainDb.empty() ? 0.0f : gainDb.back(); }
    };

    // Defaults to 48 kHz in 64-sample blocks, swinging noise through a -6 dB gain and a 10 ms
    // delay, which is 480 samples at 48 kHz and 441 at 44.1 kHz.
    explicit Rig (double sampleRate = 48000.0, int hostBlockSize = 64)
        : rate (sampleRate), blockSize (hostBlockSize), dry (swingingNoise (sampleRate)),
          effect (gainAndDelay (-6.0, (int) std::lround (0.01 * sampleRate)))
    {
    }

    Engine& add (Place place, int mode, double engineRate = 0.0, bool instanceMeasuring = false)
    {
        // A rate of 0 means the rig's rate.
        return adopt (makeEngine(), place, mode, engineRate, instanceMeasuring);
    }

    Engine& adopt (EnginePtr engine, Place place, int mode, double engineRate = 0.0, bool instanceMeasuring = false)
    {
        // The returned reference is to the heap engine, not to the Node, so it stays valid when
        // nodes grows and reallocates.
        auto& added = *engine;
        nodes.push_back ({ std::move (engine), place, engineRate > 0.0 ? engineRate : rate, instanceMeasuring, false, {}, {}, {} });
        update (added, [mode] (Settings& s) { s.mode = mode; });
        return added;
    }

    // A Before in front of the effect and an After listening to it behind.
    std::pair<Engine&, Engine&> chain (int speed = 1)
    {
        // The After's source is set to the Before's id, which is what pairs them.
        auto& before = add (Place::front, trw::fx::modeBefore);
        auto& after = add (Place::back, trw::fx::modeAfter);
        update (after, [&] (Settings& s) {
            s.source = idOf (before);
            s.speed = speed;
        });
        return { before, after };
    }

    // Whole host blocks in a duration: 0.1 s at 48 kHz in blocks of 64 is 75.
    int64_t blocksIn (double seconds) const { return (int64_t) std::llround (seconds * rate / blockSize); }
    // Time at the end of a block: block 0 ends at 64 / 48000 s.
    double secondsAtEndOf (size_t block) const { return (double) (block + 1) * blockSize / rate; }

    void run (double seconds)
    {
        // Each node is prepared only once, at its own rate, so a later run continues without
        // resetting engines. Nodes added between runs are prepared at the next run.
        for (auto& node : nodes)
            if (! node.prepared)
            {
                node.engine->prepare (node.rate);
                node.prepared = true;
            }

        juce::AudioBuffer<float> block (2, blockSize);
        for (int64_t b = blocksIn (seconds); b > 0; --b)
        {
            // Called before the block is rendered, while blocksRun is the index of the block about
            // to run, so an event at blocksIn(x) affects that very block.
            if (onBlock)
                onBlock (*this);

            // The signal is indexed by elapsed, not by the transport, so a transport jump leaves
            // the audio continuous.
            dry (block, elapsed);
            // All stages work in place on one buffer: front nodes, then the effect, then back
            // nodes, so a front node's output is what the effect receives.
            for (auto& node : nodes)
                if (node.place == Place::front)
                    process (node, block);
            effect (block);
            for (auto& node : nodes)
                if (node.place == Place::back)
                    process (node, block);

            // The transport moves with the audio unless onBlock shifts it.
            transport.samplePosition += blockSize;
            elapsed += blockSize;
            ++blocksRun;
        }
    }

    // Notes the block about to run, for a check that looks at what an event changed.
    void mark() { marks.push_back ((size_t) blocksRun); }

    const double rate;
    const int blockSize;
    Signal dry;
    Effect effect;
    trw::FxTransport transport { true, true, 0 };
    std::function<void (Rig&)> onBlock;
    // Count of blocks already run, which also indexes the next entry in every node's record.
    int64_t blocksRun = 0;
    std::vector<size_t> marks;
    // Engines kept alive only to occupy registry slots.
    std::vector<EnginePtr> fillers;
    std::vector<Node> nodes;

private:
    void process (Node& node, juce::AudioBuffer<float>& block)
    {
        // The input is copied first, so that untouched compares what left the engine with what
        // came in.
        input.makeCopyOf (block, true);
        // processAfter runs before processBefore on the same block, so an instance in both modes
        // applies its After stage before its Before stage sees the block.
        node.engine->processAfter (block, transport, node.measuring);
        node.engine->processBefore (block);
        // Sampled after both calls, giving the state that this block left.
        const auto status = node.engine->getStatus();
        node.status.push_back (status.status);
        node.gainDb.push_back (status.appliedGainDb);
        node.untouched.push_back (testsignals::sameSamples (input, block));
    }

    // Scratch copy of the block's input, reused for every node.
    juce::AudioBuffer<float> input;
    // Samples of dry signal produced so far, independent of the transport.
    int64_t elapsed = 0;
};

//==============================================================================
struct FlowCase
{
    // One run of the basic flow: rate, host block size, capture or zero reference, length of the
    // run, and the delay the After must report.
    double rate;
    int blockSize;
    bool capture;
    double seconds;
    // At 44.1 kHz the 441-sample delay is measured as ten 44-sample blocks, so 440 / 44100 ≈ 9.977
    // ms.
    double delayMs; // ten 1 ms blocks: 10 ms at 48 kHz, 10 × 44 samples at 44.1 kHz
};

TEST (FxGainMatchChain, TheAfterFindsTheDelayAndMakesUpTheEffectsLoss)
{
    // Capture runs last 6 s; zero-reference runs get 10 s, which leaves room for a 6 dB climb at
    // about 2 dB/s and a settled stretch after it.
    const FlowCase cases[] = {
        { 48000.0, 64, false, 10.0, 10.0 },   { 48000.0, 512, false, 10.0, 10.0 },
        { 44100.0, 512, false, 10.0, 9.977 }, { 48000.0, 64, true, 6.0, 10.0 },
        { 48000.0, 512, true, 6.0, 10.0 },    { 44100.0, 64, true, 6.0, 9.977 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, blocks of " << c.blockSize << (c.capture ? ", capture" : ", zero reference"));
        Rig rig (c.rate, c.blockSize);
        auto [before, after] = rig.chain();
        if (c.capture)
            after.requestCapture();
        else
            after.requestZeroReference();
        rig.run (c.seconds);

        const auto& front = rig.nodes[0];
        const auto& back = rig.nodes[1];
        // The Before reports sending from its first block to its last.
        EXPECT_EQ (runsOf (front.status), std::vector<int> { sending });
        EXPECT_NEAR (after.getStatus().measuredDelayMs, c.delayMs, 0.01);

        if (c.capture)
        {
            // A capture takes the current level as the reference, so the gain never leaves 0 dB.
            EXPECT_EQ (runsOf (back.status), (std::vector<int> { syncing, capturingReference, automatic })) << describe (runsOf (back.status));
            float largest = 0.0f;
            for (const auto gain : back.gainDb)
                largest = std::max (largest, std::abs (gain));
            EXPECT_LT (largest, 1.0e-3f) << "a captured reference keeps the gain where it was";

            const auto settings = after.getSettings();
            // The captured baseline is the effect's -6 dB.
            EXPECT_NEAR (settings.baselineDb, -6.0f, 0.1f);
            EXPECT_TRUE (settings.ready);
            EXPECT_FALSE (settings.hold);
            continue;
        }

        const auto runs = runsOf (back.status);
        // A zero reference asks the After to undo the whole -6 dB, so it collects and then moves.
        ASSERT_EQ (runs, (std::vector<int> { syncing, collecting, automatic })) << describe (runs);

        // Nothing moves before the first full window is evaluated.
        size_t firstAuto = 0;
        while (back.status[firstAuto] != automatic)
            ++firstAuto;
        for (size_t k = 0; k < firstAuto; ++k)
            ASSERT_EQ (back.gainDb[k], 0.0f) << "block " << k;

        // The gain climbs in a straight line whatever the host block size, so two blocks well
        // inside the climb give its rate.
        size_t low = back.gainDb.size(), high = 0;
        // low is the first block above 0.5 dB and high the last block below 5.5 dB, both well
        // inside the climb.
        for (size_t k = 0; k < back.gainDb.size(); ++k)
        {
            if (low == back.gainDb.size() && back.gainDb[k] > 0.5f)
                low = k;
            if (back.gainDb[k] < 5.5f)
                high = k;
        }
        ASSERT_LT (low, high);
        const auto rate = (back.gainDb[high] - back.gainDb[low]) / (rig.secondsAtEndOf (high) - rig.secondsAtEndOf (low));
        // 2 dB/s is the rate at speed 1, the chain's default.
        EXPECT_NEAR (rate, 2.0, 0.05) << "dB/s at the medium speed";

        // Tighter than the dead band: a moving gain finishes its move instead of resting up to
        // 0.2 dB short of it.
        size_t reached = 0;
        // The first block at or above 5.95 dB.
        while (reached < back.gainDb.size() && back.gainDb[reached] < 5.95f)
            ++reached;
        ASSERT_LT (reached, back.gainDb.size()) << "the gain never reached +6 dB; last " << back.lastGainDb();
        // At least 2 s must remain in which to see the gain stay put.
        EXPECT_LT (rig.secondsAtEndOf (reached), c.seconds - 2.0) << "too little time left to see the gain stay";
        float lowest = 99.0f, highest = -99.0f;
        for (size_t k = reached; k < back.gainDb.size(); ++k)
        {
            lowest = std::min (lowest, back.gainDb[k]);
            highest = std::max (highest, back.gainDb[k]);
        }
        // From that block on the gain stays within 0.05 dB of +6.
        EXPECT_NEAR (lowest, 6.0f, 0.05f);
        EXPECT_NEAR (highest, 6.0f, 0.05f);
        EXPECT_NEAR (back.lastGainDb(), 6.0f, 0.05f);
        EXPECT_NEAR (after.getSettings().gainDb, back.lastGainDb(), 1.0e-4f) << "the stored gain follows the moving one";
    }
}

// The After's gain where a row wants to see it frozen: a zero reference that would need about
// +6 dB behind the -6 dB effect.
constexpr float armedGainDb = 2.0f;

// Loads a ready reference at 0 dB baseline with the gain at armedGainDb, so any automatic move
// would show up as a change from 2 dB.
void arm (Engine& after, bool hold = false)
{
    update (after, [hold] (Settings& s) {
        s.ready = true;
        s.hold = hold;
        s.baselineDb = 0.0f;
        s.gainDb = armedGainDb;
    });
}

// One situation: how long it runs, the host block size, how to build it, the final statuses and an
// extra check.
struct StatusRow
{
    const char* name;
    double seconds;
    int blockSize;
    std::function<void (Rig&)> build;
    std::vector<int> finalStatuses; // every node's, in the order they were added
    bool gainHeld;                  // the last node's gain stays at armedGainDb throughout
    std::function<void (Rig&)> check;
};

// Each row gets a fresh rig inside its own scope, so that its engines are destroyed before the
// registry is checked.
TEST (FxGainMatchStatus, EachSituationShowsItsStatus)
{
    const StatusRow rows[] = {
        // Long host blocks, so the first complete correlation window starts after the meters'
        // filters have settled and the 1 ms blocks really are all alike.
        { "a steady sine never locks", 3.0, 512,
          [] (Rig& rig) {
              // Every 1 ms block is identical, so no single delay matches better than another. The
              // After stays syncing and never touches the gain.
              rig.dry = steadySine;
              arm (rig.chain().second);
          },
          { sending, syncing }, true,
          [] (Rig& rig) { EXPECT_EQ (runsOf (rig.nodes[1].status), std::vector<int> { syncing }) << describe (runsOf (rig.nodes[1].status)); } },

        { "mode Off ramps the gain out, then leaves the audio alone", 0.2, 64,
          [] (Rig& rig) {
              // Starts at +6 dB, then switches to Off at 0.1 s.
              auto& after = rig.chain().second;
              update (after, [] (Settings& s) { s.gainDb = 6.0f; });
              rig.onBlock = [&after] (Rig& r) {
                  if (r.blocksRun == r.blocksIn (0.1))
                  {
                      r.mark();
                      after.setMode (0);
                  }
              };
          },
          { sending, off }, false,
          [] (Rig& rig) {
              const auto& after = rig.nodes[1];
              // switched is the first block run after the switch. The block before still carries 6
              // dB.
              const auto switched = rig.marks.at (0);
              EXPECT_NEAR (after.gainDb[switched - 1], 6.0f, 1.0e-4f);
              // Within 10 ms the ramp ends: 0.01 × 48000 / 64 = 7.5, rounded up to 8 blocks. After
              // that the gain is 0 and the audio passes untouched.
              const auto settled = switched + (size_t) std::ceil (0.01 * rig.rate / rig.blockSize);
              for (auto k = settled; k < after.gainDb.size(); ++k)
              {
                  ASSERT_NEAR (after.gainDb[k], 0.0f, 1.0e-6f) << "block " << k;
                  ASSERT_TRUE (after.untouched[k]) << "block " << k;
              }
          } },

        { "a Before without a registry slot", 0.1, 64,
          [] (Rig& rig) {
              // Creates engines until one gets no slot (index < 0); fillers keep the others alive
              // so that their slots stay taken. numSlots + 1 attempts are enough to exhaust them.
              for (int created = 0; created <= Registry::numSlots; ++created)
              {
                  auto engine = makeEngine();
                  if (engine->getSlotIndex() < 0)
                  {
                      rig.adopt (std::move (engine), Place::front, trw::fx::modeBefore);
                      return;
                  }
                  rig.fillers.push_back (std::move (engine));
              }
              FAIL() << "every creation found a free slot";
          },
          { pairConflict }, false, nullptr },

        { "two Afters on one Before", 0.2, 64,
          [] (Rig& rig) {
              // A second After on the same source puts both Afters in conflict; the Before keeps
              // sending.
              auto& before = rig.chain().first;
              auto& second = rig.add (Place::back, trw::fx::modeAfter);
              update (second, [&] (Settings& s) { s.source = idOf (before); });
          },
          { sending, pairConflict, pairConflict }, false, nullptr },

        { "a Before-and-After listening to itself", 0.2, 64,
          [] (Rig& rig) {
              // The mode bits are combined, and the instance's source is its own id.
              auto& self = rig.add (Place::back, trw::fx::modeBefore | trw::fx::modeAfter);
              update (self, [&] (Settings& s) { s.source = s.id; });
          },
          { pairConflict }, false, nullptr },

        { "two Before-and-Afters listening to each other", 0.2, 64,
          [] (Rig& rig) {
              // Each instance takes the other as its source, so they form a loop.
              auto& a = rig.add (Place::front, trw::fx::modeBefore | trw::fx::modeAfter);
              auto& b = rig.add (Place::back, trw::fx::modeBefore | trw::fx::modeAfter);
              update (a, [&] (Settings& s) { s.source = idOf (b); });
              update (b, [&] (Settings& s) { s.source = idOf (a); });
          },
          { pairConflict, pairConflict }, false, nullptr },

        { "a Before at 44.1 kHz and an After at 48 kHz", 1.0, 64,
          [] (Rig& rig) {
              // Different sample rates on the two sides stop the pairing, and the armed gain is
              // kept.
              auto& before = rig.add (Place::front, trw::fx::modeBefore, 44100.0);
              auto& after = rig.add (Place::back, trw::fx::modeAfter);
              update (after, [&] (Settings& s) { s.source = idOf (before); });
              arm (after);
          },
          { sending, connectBefore }, true, nullptr },

        { "a stopped transport", 1.0, 64,
          [] (Rig& rig) {
              // A stopped host transport halts matching, and the gain holds.
              rig.transport.isPlaying = false;
              arm (rig.chain().second);
          },
          { sending, stopped }, true, nullptr },

        { "silence behind the chain", 1.0, 64,
          [] (Rig& rig) {
              // The effect clears every block, so the After hears only silence.
              rig.effect = [] (juce::AudioBuffer<float>& block) { block.clear(); };
              auto& after = rig.chain().second;
              update (after, [] (Settings& s) { s.delayMs = 0; });
              arm (after);
          },
          { sending, noSignal }, true, nullptr },

        { "silence in front of the chain", 1.0, 64,
          [] (Rig& rig) {
              rig.dry = silence;
              // The effect ignores its silent input and writes fresh noise from its own sample
              // counter; mutable lets next persist between calls.
              rig.effect = [noise = swingingNoise (rig.rate), next = int64_t { 0 }] (juce::AudioBuffer<float>& block) mutable {
                  noise (block, next);
                  next += block.getNumSamples();
              };
              auto& after = rig.chain().second;
              update (after, [] (Settings& s) { s.delayMs = 0; });
              arm (after);
          },
          { sending, noSignal }, true, nullptr },

        { "hold with a reference", 4.0, 64, [] (Rig& rig) { arm (rig.chain().second, true); }, { sending, holding }, true, nullptr },

        { "bypass", 0.3, 64,
          [] (Rig& rig) {
              // Bypass at 0.1 s: the applied gain drops to 0 while the stored gain stays armed.
              auto& after = rig.chain().second;
              arm (after);
              rig.onBlock = [&after] (Rig& r) {
                  if (r.blocksRun == r.blocksIn (0.1))
                      after.setBypass (true);
              };
          },
          { sending, bypassed }, false,
          [] (Rig& rig) {
              EXPECT_NEAR (rig.nodes[1].lastGainDb(), 0.0f, 1.0e-6f);
              EXPECT_EQ (rig.nodes[1].engine->getSettings().gainDb, armedGainDb) << "bypass keeps the gain, it only stops applying it";
          } },

        { "a needed gain beyond the limit", 6.0, 64,
          [] (Rig& rig) {
              // A -15 dB effect would need +15 dB, beyond the 12 dB limit. Speed 2 gets there
              // within the run; the gain stops at 12 and never goes above it.
              rig.effect = gainAndDelay (-15.0, 480);
              auto& after = rig.chain (2).second;
              after.setLimitDb (12.0f);
              after.requestZeroReference();
          },
          { sending, gainLimit }, false,
          [] (Rig& rig) {
              float highest = 0.0f;
              for (const auto gain : rig.nodes[1].gainDb)
                  highest = std::max (highest, gain);
              EXPECT_NEAR (rig.nodes[1].lastGainDb(), 12.0f, 0.005f);
              EXPECT_LE (highest, 12.005f);
          } },

        { "another instance measuring", 4.0, 64,
          [] (Rig& rig) {
              // A third instance processes with its measuring flag set. The After reports
              // measuring and freezes, and the registry's measuring count must be back to 0 once
              // the rig is gone.
              auto& after = rig.chain().second;
              arm (after);
              rig.add (Place::front, trw::fx::modeBefore, 0.0, true);
          },
          { sending, measuring, sending }, true, nullptr },

        { "a transport jump restarts the search", 2.5, 64,
          [] (Rig& rig) {
              // At 2 s the transport jumps by 5 s of samples while the audio runs on. The After
              // drops from collecting to syncing at that very block, and in the remaining 0.5 s it
              // finds the delay again.
              rig.chain().second.requestZeroReference();
              rig.onBlock = [] (Rig& r) {
                  if (r.blocksRun == r.blocksIn (2.0))
                  {
                      r.mark();
                      r.transport.samplePosition += 5 * 48000;
                  }
              };
          },
          { sending, collecting }, false,
          [] (Rig& rig) {
              const auto& after = rig.nodes[1];
              const auto jumped = rig.marks.at (0);
              EXPECT_EQ (after.status[jumped - 1], collecting) << "locked before the jump";
              EXPECT_EQ (after.status[jumped], syncing);
          } },

        { "a fixed delay needs no search", 4.0, 64,
          [] (Rig& rig) {
              // A fixed 10 ms delay skips the search: no block ever reports syncing.
              auto& after = rig.chain().second;
              after.setDelayMs (10);
              after.requestZeroReference();
          },
          { sending, automatic }, false,
          [] (Rig& rig) {
              const auto& after = rig.nodes[1];
              EXPECT_EQ (std::count (after.status.begin(), after.status.end(), (int) syncing), 0) << describe (runsOf (after.status));
              EXPECT_NEAR (after.engine->getStatus().measuredDelayMs, 10.0f, 1.0e-3f);
          } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        {
            // Braces end the rig, and so its engines, before the registry check below.
            Rig rig (48000.0, row.blockSize);
            row.build (rig);
            rig.run (row.seconds);

            std::vector<int> statuses;
            for (const auto& node : rig.nodes)
                statuses.push_back (node.engine->getStatus().status);
            EXPECT_EQ (statuses, row.finalStatuses) << describe (statuses);

            if (row.gainHeld)
            {
                const auto& after = rig.nodes[1];
                for (size_t k = 0; k < after.gainDb.size(); ++k)
                    ASSERT_EQ (after.gainDb[k], armedGainDb) << "block " << k;
                EXPECT_EQ (after.engine->getSettings().gainDb, armedGainDb);
            }

            if (row.check)
                row.check (rig);
        }

        // measuringCount is shared by the process; an engine that left its mark would freeze later
        // tests.
        EXPECT_EQ (Registry::instance().measuringCount.load(), 0) << "an engine left its measuring mark behind";
    }
}

TEST (FxGainMatchStatus, CodesOutsideTheTableReadOff)
{
    // Codes outside 0..14 read as off.
    EXPECT_EQ (Engine::statusText (-1), Engine::statusText (off));
    EXPECT_EQ (Engine::statusText (15), Engine::statusText (off));

    juce::StringArray texts;
    // Codes 0 to 14 including 6 each have their own text.
    for (int code = 0; code <= measuring; ++code)
        texts.addIfNotAlreadyThere (Engine::statusText (code));
    EXPECT_EQ (texts.size(), measuring + 1) << "every code has its own text";
}

//==============================================================================
TEST (FxGainMatchRegistry, EnginesTakeTheLowestFreeSlotUntilNoneIsLeft)
{
    std::vector<EnginePtr> engines;
    std::vector<int64_t> slots;
    // Creates up to numSlots + 1 engines. No other test's engines are alive here, so slots come in
    // strictly rising order.
    while ((int) engines.size() <= Registry::numSlots)
    {
        engines.push_back (makeEngine());
        const auto slot = engines.back()->getSlotIndex();
        if (slot < 0)
            break;
        ASSERT_LT (slot, Registry::numSlots);
        if (! slots.empty())
        {
            ASSERT_GT (slot, slots.back()) << "each new engine takes the next free slot";
        }
        slots.push_back (slot);
    }
    // Once every slot is taken, the last engine reports -1.
    ASSERT_EQ (engines.back()->getSlotIndex(), -1) << "more than " << Registry::numSlots << " engines found a slot";
    ASSERT_GE (slots.size(), 3u);

    // Freed out of order, the lower slot is taken first.
    const auto lower = slots.size() / 3, upper = 2 * slots.size() / 3;
    // The upper slot is freed before the lower one, yet the next creation takes the lower one.
    engines[upper].reset();
    engines[lower].reset();
    const auto first = makeEngine();
    const auto second = makeEngine();
    const auto third = makeEngine();
    EXPECT_EQ (first->getSlotIndex(), slots[lower]);
    EXPECT_EQ (second->getSlotIndex(), slots[upper]);
    EXPECT_EQ (third->getSlotIndex(), -1);
}

TEST (FxGainMatchRegistry, AnAfterFollowsItsSourceIdAcrossANewOccupantOfTheSlot)
{
    Rig rig;
    auto [before, after] = rig.chain();
    after.requestZeroReference();
    rig.run (0.3);
    ASSERT_NE (after.getStatus().status, connectBefore);

    const auto oldId = idOf (before);
    const auto slot = before.getSlotIndex();
    // The engine is destroyed and its node erased, so the rig stops calling it.
    rig.nodes[0].engine.reset();
    rig.nodes.erase (rig.nodes.begin());

    // The freed slot is the lowest free one again; its new occupant has a new id.
    auto& successor = rig.add (Place::front, trw::fx::modeBefore);
    EXPECT_EQ (successor.getSlotIndex(), slot);
    EXPECT_NE (idOf (successor), oldId);
    rig.run (0.3);
    // The After follows an id, not a slot, so the new occupant's new id leaves it unpaired.
    EXPECT_EQ (after.getStatus().status, connectBefore);

    // Taking the old id pairs the After with the new occupant, whose blocks it then lines up.
    update (successor, [&] (Settings& s) { s.id = oldId; });
    // 4 s lets the After find the 10 ms delay again and settle in automatic.
    rig.run (4.0);
    EXPECT_EQ (after.getStatus().status, automatic) << Engine::statusText (after.getStatus().status);
    EXPECT_NEAR (after.getStatus().measuredDelayMs, 10.0f, 0.01f);
}

//==============================================================================
TEST (FxGainMatchRing, AReaderSeesAWholeBlockOrNone)
{
    // The writer's block numbers only rise, as a host timeline's do within one epoch, and the
    // reader asks for the entry the writer replaces next.
    auto ring = std::make_unique<trw::FxTransferRing>();
    // Read once; a restart during the test would make every read fail.
    const auto epoch = ring->epoch.load();
    const auto entries = trw::FxTransferRing::numEntries;
    // Each entry holds its own block number in both values, so a torn read would show a mismatch.
    for (int64_t k = 0; k < entries; ++k)
        ring->writeBlock (k, (float) k, (float) k);

    std::atomic<bool> started { false }, done { false };
    // Waits for the first read, then writes rising block numbers until the reader finishes or 2²⁴
    // writes are done.
    std::thread writer ([&] {
        while (! started.load())
            std::this_thread::yield();
        for (int64_t k = entries; ! done.load() && k < (int64_t) 1 << 24; ++k)
            ring->writeBlock (k, (float) k, (float) k);
    });

    int64_t present = 0, mixed = 0;
    for (int read = 0; read < 1000000; ++read)
    {
        // latestIndex − (numEntries − 1) is the oldest entry still held, the one the next write
        // replaces, which is where a read most often overlaps a write.
        const auto index = ring->latestIndex.load() - (entries - 1);
        trw::FxBlockValues values;
        // readBlock either reports failure or gives both values of one write; a mix of two writes
        // would count in mixed.
        if (ring->readBlock (index, epoch, values))
        {
            ++present;
            if (values.meanSquare != (float) index || values.meanSignal != (float) index)
                ++mixed;
        }
        started = true;
    }
    done = true;
    writer.join();

    // No torn read, and at least one read succeeded, so the check was not empty.
    EXPECT_EQ (mixed, 0);
    EXPECT_GT (present, 0);
}

TEST (FxGainMatchRing, ARestartLeavesNoOldEntryReadable)
{
    auto ring = std::make_unique<trw::FxTransferRing>();
    const auto oldEpoch = ring->epoch.load();
    // Writing block 5 sets latestIndex to 5.
    ring->writeBlock (5, 0.25f, -0.5f);

    trw::FxBlockValues values;
    ASSERT_TRUE (ring->readBlock (5, oldEpoch, values));
    EXPECT_EQ (values.meanSquare, 0.25f);
    EXPECT_EQ (values.meanSignal, -0.5f);
    EXPECT_EQ (ring->latestIndex.load(), 5);
    // Block 6 was never written.
    EXPECT_FALSE (ring->readBlock (6, oldEpoch, values));

    // restart bumps the epoch and empties the ring, so block 5 cannot be read under the new epoch
    // until it is written again.
    ring->restart();
    const auto newEpoch = ring->epoch.load();
    EXPECT_NE (newEpoch, oldEpoch);
    EXPECT_EQ (ring->latestIndex.load(), trw::fx::noBlock);
    EXPECT_FALSE (ring->readBlock (5, newEpoch, values)) << "a reader takes the ring's epoch as it is now";

    ring->writeBlock (5, 1.0f, 1.0f);
    EXPECT_TRUE (ring->readBlock (5, newEpoch, values));
    // After the rewrite, a reader holding the old epoch is still refused.
    EXPECT_FALSE (ring->readBlock (5, oldEpoch, values));
}

//==============================================================================
TEST (FxGainMatchBlockMeter, OnlyBlocksSeenWholeAreWritten)
{
    trw::FxBlockMeter meter;
    meter.prepare (48000.0);
    // 48 samples per 1 ms block at 48 kHz.
    ASSERT_EQ (meter.getBlockSize(), 48);
    auto heapRing = std::make_unique<trw::FxTransferRing>();
    auto& ring = *heapRing;
    const auto epoch = ring.epoch.load();

    // Channel 0 counts fully, channel 1 half.
    auto block = testsignals::constant (2, 100, 0.25f);
    // Channel 0 at weight 1 and channel 1 at weight 0.5 give 0.25 × 1.5 = 0.375.
    const auto meanSignal = 0.25f * 1.5f;

    // Block 0 spans 0..47, so it is entered at sample 20 and never seen whole. Block 1 (48..95) is
    // whole, and block 2 (96..143) is left open.
    meter.process (block, 20, ring); // samples 20..119: block 0 from its middle, block 2 half
    // Block 3 (144..191) is whole and block 4 (192..239) is left open.
    meter.process (block, 120, ring); // block 2 finished across the two calls, block 4 half
    // Sample 30 of a call that starts at 220 is sample 250, inside block 5 (240..287).
    block.setSample (0, 30, std::numeric_limits<float>::quiet_NaN()); // sample 250, block 5
    // Closes block 4, fills block 5 and leaves block 6 (288..335) open.
    meter.process (block, 220, ring);

    trw::FxBlockValues values;
    EXPECT_FALSE (ring.readBlock (0, epoch, values));
    for (const int64_t index : { 1, 2, 3, 4 })
    {
        ASSERT_TRUE (ring.readBlock (index, epoch, values)) << index;
        EXPECT_FLOAT_EQ (values.meanSignal, meanSignal) << index;
    }
    ASSERT_TRUE (ring.readBlock (5, epoch, values));
    // The NaN counts as 0, so channel 0 gives 0.25 × 47/48 and channel 1 gives 0.25 × 0.5 = 0.125.
    EXPECT_FLOAT_EQ (values.meanSignal, 0.25f * 47.0f / 48.0f + 0.125f) << "a non-finite sample counts as 0";
    EXPECT_TRUE (std::isfinite (values.meanSquare));
    EXPECT_FALSE (ring.readBlock (6, epoch, values)) << "samples 288..319 only";
    EXPECT_EQ (ring.latestIndex.load(), 5);

    // A jump starts a new block count: the block it lands inside is not complete.
    meter.process (block, 1000, ring);
    EXPECT_FALSE (ring.readBlock (20, epoch, values));
    EXPECT_TRUE (ring.readBlock (21, epoch, values));

    // Before the timeline's zero the blocks still line up with multiples of 48.
    meter.reset();
    // Samples -100..-1. floorDiv(-100, 48) = -3, so block -3 (-144..-97) is only partly covered,
    // while blocks -2 (-96..-49) and -1 (-48..-1) are whole.
    meter.process (block, -100, ring);
    EXPECT_FALSE (ring.readBlock (-3, epoch, values));
    EXPECT_TRUE (ring.readBlock (-2, epoch, values));
    EXPECT_TRUE (ring.readBlock (-1, epoch, values));
}

// Unlike C++ integer division, which truncates toward zero (-1 / 48 == 0), floorDiv gives -1
// there. The large row checks 64-bit operands: -4800000000001 / 48 ≈ -100000000000.02, which
// floors to -100000000001.
TEST (FxGainMatchBlockMeter, FloorDivisionRoundsTowardMinusInfinity)
{
    struct Row
    {
        int64_t a;
        int32_t b;
        int64_t expected;
    };
    const Row rows[] = {
        { 0, 48, 0 },    { 47, 48, 0 },   { 48, 48, 1 },   { -1, 48, -1 },   { -48, 48, -1 },
        { -49, 48, -2 }, { -97, 48, -3 }, { -1, 44, -1 },  { -44, 44, -1 },  { -45, 44, -2 },
        { -4800000000001, 48, -100000000001 },
    };
    for (const auto& row : rows)
        EXPECT_EQ (trw::fx::floorDiv (row.a, row.b), row.expected) << row.a << " / " << row.b;
}

//==============================================================================
std::string describe (const Settings& s)
{
    std::ostringstream text;
    // Nine significant digits round-trip a float, so equal text means equal values.
    text.precision (9);
    text << "mode " << s.mode << ", speed " << s.speed << ", id '" << s.id << "', source '" << s.source << "', name '" << s.name
         << "', hold " << s.hold << ", bypass " << s.bypass << ", ready " << s.ready << ", baseline " << s.baselineDb << ", gain "
         << s.gainDb << ", limit " << s.limitDb << ", delay " << s.delayMs;
    return text.str();
}

// Every field is set away from its default, and the name carries a non-ASCII UTF-8 character that
// has to survive XML.
Settings unusualSettings()
{
    Settings s;
    s.mode = 3;
    s.speed = 2;
    s.id = "0123456789abcdef0123456789abcdef";
    s.source = "fedcba9876543210fedcba9876543210";
    s.name = juce::String (juce::CharPointer_UTF8 ("Bus \xc3\x84 2"));
    s.hold = false;
    s.bypass = true;
    s.ready = true;
    s.baselineDb = -4.5f;
    s.gainDb = 3.25f;
    s.limitDb = 9.5f;
    s.delayMs = 120;
    return s;
}

// readState takes the parent and looks for the engine's child inside it, so tests wrap the child
// the same way.
juce::ValueTree parentOf (const juce::ValueTree& child)
{
    juce::ValueTree parent ("applied");
    parent.appendChild (child, nullptr);
    return parent;
}

TEST (FxGainMatchState, EveryFieldSurvivesTheTreeAndItsXml)
{
    const auto settings = unusualSettings();
    const auto child = Engine::writeState (settings);
    EXPECT_EQ (child.getType().toString(), "fxGainMatch");

    const auto parent = parentOf (child);
    // Every field must survive the tree itself.
    EXPECT_EQ (describe (Engine::readState (parent)), describe (settings));

    const auto xml = parent.createXml();
    ASSERT_NE (xml, nullptr);
    // The same must hold after a trip through XML text.
    EXPECT_EQ (describe (Engine::readState (juce::ValueTree::fromXml (*xml))), describe (settings));
}

TEST (FxGainMatchState, AnUnknownVersionOrNoChildGivesTheDefaultsAndTheEngineKeepsItsId)
{
    // An unknown version and a missing version both read as defaults, as does a parent with no
    // child.
    auto versionTwo = Engine::writeState (unusualSettings());
    versionTwo.setProperty ("version", 2, nullptr);
    auto noVersion = Engine::writeState (unusualSettings());
    noVersion.removeProperty ("version", nullptr);

    for (const auto& parent : { parentOf (versionTwo), parentOf (noVersion), juce::ValueTree ("applied") })
    {
        const auto read = Engine::readState (parent);
        EXPECT_EQ (describe (read), describe (Settings {}));

        auto engine = makeEngine();
        const auto ownId = idOf (*engine);
        // Applying defaults, whose id is empty, must not take away the engine's own id.
        engine->setSettings (read);
        EXPECT_EQ (idOf (*engine), ownId);
    }
}

// 32 lowercase hex digits without hyphens. Index 12 holds the UUID version digit, which must be 4.
TEST (FxGainMatchState, IdsAreVersion4UuidsInLowercaseHex)
{
    auto first = makeEngine();
    auto second = makeEngine();
    const auto before = idOf (*first);
    // renewId must give a new id, and two engines must never share one.
    first->renewId();

    for (const auto& id : { before, idOf (*first), idOf (*second) })
    {
        ASSERT_EQ (id.length(), 32) << id;
        EXPECT_TRUE (id.containsOnly ("0123456789abcdef")) << id;
        EXPECT_EQ (id[12], '4') << id;
    }
    EXPECT_NE (idOf (*first), before);
    EXPECT_NE (idOf (*first), idOf (*second));
}

TEST (FxGainMatchState, SetSettingsRepairsEveryNumber)
{
    struct Row
    {
        const char* name;
        std::function<void (Settings&)> stored;
        std::function<void (Settings&)> expected;
    };
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<float>::infinity();
    // Repairs: mode 0..3, speed at most 2, baseline at least -60 dB, gain at most 24 dB, limit
    // from 1 dB, delay -1..2000. A NaN baseline also clears ready, an infinite gain becomes 0 and
    // a NaN limit becomes 12. An empty id leaves the engine's own id.
    const Row rows[] = {
        { "mode above", [] (Settings& s) { s.mode = 7; }, [] (Settings& s) { s.mode = 3; } },
        { "mode below", [] (Settings& s) { s.mode = -2; }, [] (Settings& s) { s.mode = 0; } },
        { "speed", [] (Settings& s) { s.speed = 5; }, [] (Settings& s) { s.speed = 2; } },
        { "a NaN reference is no reference", [&] (Settings& s) { s.ready = true; s.baselineDb = nan; },
          [] (Settings& s) { s.ready = false; s.baselineDb = 0.0f; } },
        { "reference range", [] (Settings& s) { s.ready = true; s.baselineDb = -99.0f; },
          [] (Settings& s) { s.ready = true; s.baselineDb = -60.0f; } },
        { "gain", [&] (Settings& s) { s.gainDb = inf; }, [] (Settings& s) { s.gainDb = 0.0f; } },
        { "gain range", [] (Settings& s) { s.gainDb = 30.0f; }, [] (Settings& s) { s.gainDb = 24.0f; } },
        { "limit", [&] (Settings& s) { s.limitDb = nan; }, [] (Settings& s) { s.limitDb = 12.0f; } },
        { "limit range", [] (Settings& s) { s.limitDb = 0.5f; }, [] (Settings& s) { s.limitDb = 1.0f; } },
        { "delay below", [] (Settings& s) { s.delayMs = -5; }, [] (Settings& s) { s.delayMs = -1; } },
        { "delay above", [] (Settings& s) { s.delayMs = 5000; }, [] (Settings& s) { s.delayMs = 2000; } },
        { "an empty id", [] (Settings& s) { s.id = {}; }, [] (Settings&) {} },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        auto engine = makeEngine();
        // Starting from a fresh engine's settings, so the expected result differs only where the
        // row changes it.
        const auto original = engine->getSettings();
        auto stored = original;
        row.stored (stored);
        engine->setSettings (stored);
        auto expected = original;
        row.expected (expected);
        EXPECT_EQ (describe (engine->getSettings()), describe (expected));
    }
}
} // namespace
