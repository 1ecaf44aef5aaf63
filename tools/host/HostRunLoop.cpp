/*
 * Keeps the event handlers and timers a plug-in registers, and calls them when the host's own loop
 * reports a readable descriptor or a due time. The host asks watchedDescriptors and nextDue what
 * to wait on, then calls descriptorReady and fireDueTimers. Each entry holds an IPtr to its
 * handler, so the handler stays alive while it is registered. Both dispatchers take a snapshot
 * first and check each entry again just before its call, so callbacks may register and unregister
 * while a round is running.
 */
#include "HostRunLoop.h"

#include <algorithm>
#include <cstring>
#include <iostream>

namespace trw::viewhost
{
using Steinberg::kInvalidArgument;
using Steinberg::kNoInterface;
using Steinberg::kResultFalse;
using Steinberg::kResultOk;
using Steinberg::tresult;

HostRunLoop::HostRunLoop (juce::String nameForMessages) : name (std::move (nameForMessages)) {}

HostRunLoop::~HostRunLoop()
{
    // Only warns; the entries and their references go with the vectors.
    if (! handlers.empty())
        std::cerr << "view host: " << name << " still watches " << handlers.size()
                  << " descriptor(s) of the plug-in as it goes\n";

    if (! timers.empty())
        std::cerr << "view host: " << name << " still runs " << timers.size() << " timer(s) of the plug-in as it goes\n";
}

tresult PLUGIN_API HostRunLoop::registerEventHandler (Steinberg::Linux::IEventHandler* handler,
                                                      Steinberg::Linux::FileDescriptor fd)
{
    if (handler == nullptr || fd < 0)
        return kInvalidArgument;

    // The same handler on the same descriptor is kept once; the same handler on another descriptor
    // becomes a second entry.
    if (isWatching (handler, fd))
        return kResultOk;

    // The IPtr takes a reference for as long as the entry lasts.
    handlers.push_back ({ Steinberg::IPtr<Steinberg::Linux::IEventHandler> (handler), fd });
    return kResultOk;
}

tresult PLUGIN_API HostRunLoop::unregisterEventHandler (Steinberg::Linux::IEventHandler* handler)
{
    const auto before = handlers.size();
    // Removes every descriptor the handler watches in one call; kResultFalse when it watched none.
    handlers.erase (std::remove_if (handlers.begin(), handlers.end(),
                                    [handler] (const Watch& watch) { return watch.handler.get() == handler; }),
                    handlers.end());

    return handlers.size() != before ? kResultOk : kResultFalse;
}

tresult PLUGIN_API HostRunLoop::registerTimer (Steinberg::Linux::ITimerHandler* handler,
                                               Steinberg::Linux::TimerInterval milliseconds)
{
    // A zero interval is refused, since fireDueTimers would find such a timer due on every call.
    if (handler == nullptr || milliseconds == 0)
        return kInvalidArgument;

    const auto interval = std::chrono::milliseconds (milliseconds);
    // First due one interval after registration; the serial is unique, so a timer re-registered
    // during a callback is never mistaken for the entry it replaced.
    timers.push_back ({ Steinberg::IPtr<Steinberg::Linux::ITimerHandler> (handler), interval, Clock::now() + interval, nextSerial++ });
    return kResultOk;
}

tresult PLUGIN_API HostRunLoop::unregisterTimer (Steinberg::Linux::ITimerHandler* handler)
{
    const auto before = timers.size();
    // Removes every timer of this handler, however many it registered.
    timers.erase (std::remove_if (timers.begin(), timers.end(),
                                  [handler] (const Timer& timer) { return timer.handler.get() == handler; }),
                  timers.end());

    return timers.size() != before ? kResultOk : kResultFalse;
}

tresult PLUGIN_API HostRunLoop::queryInterface (const Steinberg::TUID queried, void** obj)
{
    // Answers IRunLoop and FUnknown with the same pointer; any other interface clears obj.
    if (std::memcmp (queried, Steinberg::Linux::IRunLoop::iid, sizeof (Steinberg::TUID)) == 0
        || std::memcmp (queried, Steinberg::FUnknown::iid, sizeof (Steinberg::TUID)) == 0)
    {
        *obj = static_cast<Steinberg::Linux::IRunLoop*> (this);
        return kResultOk;
    }

    *obj = nullptr;
    return kNoInterface;
}

std::vector<int> HostRunLoop::watchedDescriptors() const
{
    std::vector<int> fds;
    fds.reserve (handlers.size());

    for (const auto& watch : handlers)
        fds.push_back (watch.fd);

    return fds;
}

bool HostRunLoop::isWatching (Steinberg::Linux::IEventHandler* handler, int fd) const
{
    return std::any_of (handlers.begin(), handlers.end(),
                        [&] (const Watch& watch) { return watch.handler.get() == handler && watch.fd == fd; });
}

void HostRunLoop::descriptorReady (int fd)
{
    // A callback may change the list; the copies keep each handler alive through its call.
    std::vector<Steinberg::IPtr<Steinberg::Linux::IEventHandler>> toCall;

    for (const auto& watch : handlers)
        if (watch.fd == fd)
            toCall.push_back (watch.handler);

    // An earlier handler in this round may have unregistered this one; it is skipped then.
    for (const auto& handler : toCall)
        if (isWatching (handler.get(), fd))
            handler->onFDIsSet (fd);
}

HostRunLoop::Clock::time_point HostRunLoop::nextDue() const
{
    // Without timers this stays at max(), which a caller can treat as wait without limit.
    auto due = Clock::time_point::max();

    for (const auto& timer : timers)
        due = std::min (due, timer.due);

    return due;
}

void HostRunLoop::fireDueTimers (Clock::time_point now)
{
    std::vector<juce::uint64> due;

    // Serials are collected first, so a timer registered during a callback in this round is not
    // fired until its own interval has passed.
    for (const auto& timer : timers)
        if (timer.due <= now)
            due.push_back (timer.serial);

    for (const auto serial : due)
    {
        // Looked up again by serial, since an earlier callback may have removed or added timers
        // and so moved the entries.
        const auto it = std::find_if (timers.begin(), timers.end(), [serial] (const Timer& timer) { return timer.serial == serial; });

        if (it == timers.end())
            continue;

        // A late round is not made up for: a busy host skips ticks rather than bunching them.
        it->due += it->interval;
        // With a 10 ms interval due at 100 ms and now at 135 ms, due becomes 110 ms, which is
        // still past, so it moves to 145 ms: one call, not three.
        if (it->due <= now)
            it->due = now + it->interval;

        // Copied out before the call: the callback may unregister itself, which erases the entry
        // and its IPtr.
        const auto handler = it->handler;
        handler->onTimer();
    }
}

} // namespace trw::viewhost
