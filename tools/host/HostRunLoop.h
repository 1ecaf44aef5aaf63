#pragma once

// The run loop a Linux VST3 host lends its plug-in windows. A plug-in has no event loop of its
// own there: it hands the host the descriptors it wants watched and the timers it wants fired,
// and the host calls back from its main thread.

#include <juce_core/juce_core.h>

#ifndef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY
 #define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#endif
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

#include <chrono>
#include <vector>

namespace trw::viewhost
{
class HostRunLoop final : public Steinberg::Linux::IRunLoop
{
public:
    using Clock = std::chrono::steady_clock;

    // The name tells the loops apart in messages.
    explicit HostRunLoop (juce::String nameForMessages);

    // Warns about what a plug-in left registered: it would be called after its window is gone.
    ~HostRunLoop();

    Steinberg::tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler* handler, Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler* handler, Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler* handler) override;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queried, void** obj) override;
    // The host owns its loops; a plug-in that keeps a pointer past its frame owns nothing.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    // The descriptors to watch, in registration order (one may repeat for several handlers).
    std::vector<int> watchedDescriptors() const;

    // Calls every handler of a readable descriptor. Handlers may register and unregister from
    // inside their callback; one unregistered meanwhile is not called.
    void descriptorReady (int fd);

    // When the next timer is due, or Clock::time_point::max() without timers.
    Clock::time_point nextDue() const;

    // Fires the timers that are due, once each, and schedules their next round.
    void fireDueTimers (Clock::time_point now);

    bool isEmpty() const noexcept { return handlers.empty() && timers.empty(); }

private:
    struct Watch
    {
        Steinberg::IPtr<Steinberg::Linux::IEventHandler> handler;
        int fd;
    };

    struct Timer
    {
        Steinberg::IPtr<Steinberg::Linux::ITimerHandler> handler;
        Clock::duration interval;
        Clock::time_point due;
        juce::uint64 serial;
    };

    bool isWatching (Steinberg::Linux::IEventHandler* handler, int fd) const;

    juce::String name;
    std::vector<Watch> handlers;
    std::vector<Timer> timers;
    juce::uint64 nextSerial = 0;

    JUCE_DECLARE_NON_COPYABLE (HostRunLoop)
};

} // namespace trw::viewhost
