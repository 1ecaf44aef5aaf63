#pragma once

#include <juce_events/juce_events.h>

#include <memory>

class HttpsRequest;

// Asks the update server, at most once a day and on a thread of its own, which version of the
// plug-in is current, and records the answer in AppSettings. One checker lives per process while
// at least one editor holds it; editors listen for its change messages and show a badge when
// isUpdateAvailable.
class UpdateChecker : public juce::Thread,
                      public juce::ChangeBroadcaster
{
    struct Passkey
    {
        explicit Passkey() = default;
    };

public:
    // Only getShared makes one.
    explicit UpdateChecker (Passkey);

    // Cancels a request in flight and waits for the thread; the request is cancelled at once,
    // so this never waits for the network.
    ~UpdateChecker() override;

    // Message thread. The live checker, or a new one; never null.
    static std::shared_ptr<UpdateChecker> getShared();

    // Message thread. Starts a check when checks are on and the last success is a day old,
    // else tells the listeners about an update already known.
    void checkIfDue();

    // Any thread. The listeners hear of it on the message thread, if the checker still lives.
    static void notifyOnMessageThread();

    // Any thread. The last version the server named is newer than this plug-in's.
    static bool isUpdateAvailable();

    // Dot-separated versions, each component read as atoi reads it; missing components are 0.
    static bool isNewerVersion (const juce::String& candidate, const juce::String& current);

    // Message thread. The release page of the last successful check; empty when none.
    static juce::String getLatestSeenUrl();

    // An https URL that a browser can be handed without any shell or program reading more into
    // it: a host of letters, digits, dots and hyphens, an optional port, and nothing in the rest
    // that a shell would act on. At most 2048 characters.
    static bool isSafeReleaseUrl (const juce::String& url);

    // Message thread. Opens a safe URL with xdg-open, started directly with the URL as its one
    // argument; anything else starts nothing. True when the opener was started.
    static bool openReleasePage (const juce::String& url);

    // The version this plug-in reports: the project's version.
    static juce::String getRunningVersion();

private:
    friend class UpdateCheckerTestAccess;

    void run() override;

    // Tests point the checker at their own server and authority; the build's address and the
    // system's CA store are used otherwise.
    static void setUpdateUrlForTesting (const juce::String& url);
    static void setCaFileForTesting (const juce::File& caFile);

    juce::CriticalSection streamLock;
    HttpsRequest* activeStream = nullptr; // the request run is waiting on; it lives in run

    JUCE_DECLARE_NON_COPYABLE (UpdateChecker)
};
