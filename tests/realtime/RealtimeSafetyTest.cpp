#include "AllocationCounter.h"
#include "helpers/ProcessorRig.h"
#include "helpers/ProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

// The audio thread of every instance must never allocate or wait for the message thread: one
// slow block is a dropout on every track of the song. These tests count the heap allocations of
// whole host periods (every instance's block) around the events that used to allocate.

using namespace testrig;

namespace
{
constexpr int blockSize = 64;

// An INST and its VOCALs in one process, as the host's audio thread would run them.
class Session
{
public:
    explicit Session (int vocals)
    {
        add (roleInst, 0.2f);
        for (int i = 0; i < vocals; ++i)
            add (roleVocal, 0.05f);
        runPeriods ((int) (0.5 * sampleRate) / blockSize);
    }

    TarrowinProcessor& add (int role, float amplitude)
    {
        instances.push_back (std::make_unique<Instance> (role, amplitude));
        instances.back()->processor->prepareToPlay (sampleRate, blockSize);
        return *instances.back()->processor;
    }

    TarrowinProcessor& inst() { return *instances.front()->processor; }

    std::vector<TarrowinProcessor*> vocals()
    {
        std::vector<TarrowinProcessor*> result;
        for (size_t i = 1; i < instances.size(); ++i)
            result.push_back (instances[i]->processor.get());
        return result;
    }

    void runPeriods (int periods)
    {
        for (int p = 0; p < periods; ++p)
            for (auto& instance : instances)
                instance->process (blockSize);
    }

    // The allocations of `periods` host periods.
    int64_t allocationsIn (int periods)
    {
        const CountedAllocations counted;
        runPeriods (periods);
        return counted.count();
    }

private:
    std::vector<std::unique_ptr<Instance>> instances;
};

// A period that needs none of the instances' locks completes while another thread holds them.
int64_t allocationsWithLinkLocksHeld (Session& session, std::vector<TarrowinProcessor*> processors, int periods)
{
    std::vector<std::unique_lock<std::mutex>> held;
    for (auto* processor : processors)
    {
        TarrowinProcessorTestAccess access (*processor);
        held.emplace_back (access.linkMutex());
        held.emplace_back (access.customWeightingMutex());
    }

    auto audio = std::async (std::launch::async, [&session, periods] { return session.allocationsIn (periods); });

    if (audio.wait_for (std::chrono::seconds (20)) != std::future_status::ready)
    {
        held.clear();
        ADD_FAILURE() << "the audio thread waited for a link or weighting lock";
    }

    return audio.get();
}
} // namespace

TEST (RealtimeSafety, APartnerJoiningAllocatesNothingAndTakesNoLockOnTheAudioThread)
{
    Session session (7);
    session.add (roleVocal, 0.05f);

    auto everyone = session.vocals();
    everyone.push_back (&session.inst());

    EXPECT_EQ (allocationsWithLinkLocksHeld (session, everyone, 4), 0);
    EXPECT_EQ (TarrowinProcessorTestAccess (session.inst()).partnerMeasureCount(), 8u) << "the INST took the new partner up";
}

TEST (RealtimeSafety, PeriodsAroundLearnAndMeterEventsAllocateNothing)
{
    struct Event
    {
        const char* name;
        std::function<void (Session&)> happen;
    };

    const std::vector<Event> events {
        { "the section changes",
          [] (Session& session)
          {
              for (auto* vocal : session.vocals())
              {
                  setParameter (*vocal, "section", 2.0f);
                  vocal->handleUpdateNowIfNeeded();
              }
          } },
        { "a meter reset", [] (Session& session) { session.vocals().front()->requestLinkedMeterReset(); } },
        { "all VOCALs start Learn",
          [] (Session& session)
          {
              for (auto* vocal : session.vocals())
                  vocal->startLearningSection (0);
          } },
        { "the INST measures learning partners", [] (Session&) {} },
        { "a new weighting curve",
          [] (Session& session)
          {
              auto bands = trw::weighting::flatBands();
              bands.bands[2] = { true, trw::bell, 2000.0, 6.0, 1.0, 12.0 };
              session.inst().setCustomWeighting (bands, 3.0f);
          } },
    };

    Session session (8);

    // Each event runs on what the ones before it left, as a session goes. A pass that ends
    // publishes its histories, which the design allows to allocate, so the passes started here
    // run until the new curve cancels them.
    for (const auto& event : events)
    {
        SCOPED_TRACE (event.name);
        event.happen (session);
        EXPECT_EQ (session.allocationsIn ((int) (2.0 * sampleRate) / blockSize), 0);
    }

    EXPECT_EQ (TarrowinProcessorTestAccess (session.inst()).partnerMeasureCount(), 8u);
}

TEST (RealtimeSafety, AnFxGainMatchChainAllocatesNothingFromPairingToFollowing)
{
    // Two instances of one sine, 6 dB apart: the After follows the Before through pairing, the
    // delay search, the window filling and the gain moving, and a switch to Off.
    Session session (0);
    auto& before = session.add (roleNone, 0.2f);
    auto& after = session.add (roleNone, 0.1f);
    auto& beforeEngine = TarrowinProcessorTestAccess (before).fxGainMatch();
    auto& afterEngine = TarrowinProcessorTestAccess (after).fxGainMatch();

    beforeEngine.setMode (1);
    auto settings = afterEngine.getSettings();
    settings.mode = 2;
    settings.source = beforeEngine.getSettings().id;
    afterEngine.setSettings (settings);
    afterEngine.requestZeroReference();
    EXPECT_EQ (session.allocationsIn ((int) (0.5 * sampleRate) / blockSize), 0) << "searching the delay";

    afterEngine.setDelayMs (0);
    EXPECT_EQ (session.allocationsIn ((int) (5.0 * sampleRate) / blockSize), 0) << "following the Before";
    EXPECT_EQ (afterEngine.getStatus().status, 8);
    EXPECT_GT (afterEngine.getStatus().appliedGainDb, 1.0f);

    afterEngine.setMode (0);
    EXPECT_EQ (session.allocationsIn ((int) (0.5 * sampleRate) / blockSize), 0) << "switched off";
}
