#pragma once

#include "engines/CustomWeighting.h"

#include <cstdint>
#include <mutex>
#include <vector>

class TarrowinProcessor;

// The process-wide list of live processors and their pairing: one INST (the one that already
// was INST keeps the role; others are in conflict), the VOCALs in registration order, and the
// measurement settings of the pairing leader pushed to every other linked instance. The mutex
// is taken on the message thread only, always before any processor's own locks.
class LinkRegistry
{
public:
    static LinkRegistry& instance();

    void add (TarrowinProcessor& processor);
    void remove (TarrowinProcessor& processor);
    void relinkAll();
    bool contains (const TarrowinProcessor& processor);

    void abortLearningOnAll();
    void broadcastCustomWeighting (TarrowinProcessor& source, const trw::CustomWeightingBands& bands, float rmsTime,
                                   uint64_t generation);
    void broadcastMeasurementMode (TarrowinProcessor& source, int mode, float rmsTime);
    bool isAnyInstanceLearning();
    bool isAnyInstanceHoldingData();
    void broadcastLinkToTransport (TarrowinProcessor& source, bool shouldLink);

    int getNumInstances();

    // For callers that must hold the registry across their own work, as the transport-link
    // setter does.
    std::mutex& getMutex() noexcept { return mutex; }
    // With the mutex held.
    void broadcastLinkToTransportLocked (TarrowinProcessor& source, bool shouldLink);

private:
    LinkRegistry() = default;

    // With the mutex held.
    void relink();
    std::vector<TarrowinProcessor*> linkedInstances() const;

    std::mutex mutex;
    std::vector<TarrowinProcessor*> instances;
    std::vector<TarrowinProcessor*> lastVocals;
    TarrowinProcessor* inst = nullptr;
};
