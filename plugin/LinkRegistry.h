#pragma once

#include <mutex>
#include <vector>

class TarrowinProcessor;

// The process-wide list of live processors. Every instance of one host process registers here
// on construction; pairing runs under the registry mutex, never on the audio thread.
class LinkRegistry
{
public:
    static LinkRegistry& getInstance();

    // [message thread] Appends the processor unless it is listed, then re-pairs.
    void registerInstance (TarrowinProcessor& processor);
    // [message thread] Removes the processor and re-pairs the others.
    void unregisterInstance (TarrowinProcessor& processor);

    int getNumInstances() const;
    bool contains (const TarrowinProcessor& processor) const;

private:
    LinkRegistry() = default;

    // Called with the mutex held; pairing by role arrives with the instance link.
    void repairLocked();

    mutable std::mutex mutex;
    std::vector<TarrowinProcessor*> instances;
};
