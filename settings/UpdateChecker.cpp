#include "settings/UpdateChecker.h"

#include "settings/AppSettings.h"
#include "settings/HttpsRequest.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

// The build's update address (tools/cmake/Plugin.cmake); empty when none was configured.
#ifndef OSTREVAN_UPDATE_URL
 #error "OSTREVAN_UPDATE_URL must be defined by the build, empty when there is no update server"
#endif

namespace
{
constexpr juce::int64 secondsPerDay = 86400;
constexpr int connectionTimeoutMs = 5000;
// A version file is a few hundred bytes; anything much longer is not one, and must not fill the
// host's memory.
constexpr size_t maxBodyBytes = 64 * 1024;
constexpr int snippetLength = 200;
constexpr int maxReleaseUrlLength = 2048;

juce::int64 nowInUnixSeconds()
{
    return juce::Time::currentTimeMillis() / 1000;
}

// Read by the update thread, replaced by tests on theirs.
struct Endpoint
{
    std::mutex mutex;
    juce::String url { OSTREVAN_UPDATE_URL };
    juce::File caFile;
};

Endpoint& endpoint()
{
    static Endpoint instance;
    return instance;
}

// notifyOnMessageThread copies the weak reference from the update thread while getShared may
// replace it on the message thread.
struct SharedChecker
{
    std::mutex mutex;
    std::weak_ptr<UpdateChecker> checker;
};

SharedChecker& sharedChecker()
{
    static SharedChecker instance;
    return instance;
}

std::vector<std::string> splitAtDots (const juce::String& version)
{
    const auto text = version.toStdString();
    std::vector<std::string> components;

    for (size_t start = 0;;)
    {
        const auto dot = text.find ('.', start);
        components.push_back (text.substr (start, dot == std::string::npos ? std::string::npos : dot - start));

        if (dot == std::string::npos)
            return components;

        start = dot + 1;
    }
}

// atoi's reading (white space, sign, digits up to the first other character, 0 for none), but
// saturating where atoi's result would be undefined.
long long componentValue (const std::vector<std::string>& components, size_t index)
{
    return index < components.size() ? std::strtoll (components[index].c_str(), nullptr, 10) : 0;
}

bool isUnicodeWhiteSpace (juce::juce_wchar c)
{
    return juce::CharacterFunctions::isWhitespace (c)
           || c == 0x85 || c == 0xa0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200b)
           || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000 || c == 0xfeff;
}

// Characters a shell, or a shell script such as xdg-open, could act on, and those that end or
// split an argument.
bool isForbiddenInReleaseUrl (juce::juce_wchar c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || isUnicodeWhiteSpace (c)
           || c == '"' || c == '\'' || c == '`' || c == '$' || c == '\\' || c == '<' || c == '>';
}

bool isHostCharacter (juce::juce_wchar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

bool isPort (const juce::String& text)
{
    return text.length() >= 1 && text.length() <= 5 && text.containsOnly ("0123456789") && text.getIntValue() <= 65535;
}
} // namespace

//==============================================================================
UpdateChecker::UpdateChecker (Passkey)
    : juce::Thread ("TRW Update Check")
{
}

UpdateChecker::~UpdateChecker()
{
    signalThreadShouldExit();

    {
        const juce::ScopedLock lock (streamLock);

        if (activeStream != nullptr)
            activeStream->cancel();
    }

    // run checks the exit flag where it publishes its request, so it either never starts one or
    // has had it cancelled above: this wait is short even before the request has connected.
    stopThread (-1);
}

std::shared_ptr<UpdateChecker> UpdateChecker::getShared()
{
    auto& shared = sharedChecker();
    const std::lock_guard<std::mutex> lock (shared.mutex);

    if (auto live = shared.checker.lock())
        return live;

    auto made = std::make_shared<UpdateChecker> (Passkey {});
    shared.checker = made;
    return made;
}

void UpdateChecker::checkIfDue()
{
    auto& settings = AppSettings::getInstance();

    if (! settings.getUpdateChecksEnabled())
        return;

    const auto now = nowInUnixSeconds();

    // now - last could overflow for a hand-edited stamp near the int64 limits; now - a day
    // cannot.
    if (settings.getLastUpdateCheckUnix() <= now - secondsPerDay)
    {
        startThread(); // does nothing while a check runs
        return;
    }

    if (isUpdateAvailable())
        notifyOnMessageThread();
}

void UpdateChecker::notifyOnMessageThread()
{
    std::weak_ptr<UpdateChecker> checker;

    {
        auto& shared = sharedChecker();
        const std::lock_guard<std::mutex> lock (shared.mutex);
        checker = shared.checker;
    }

    // Only a weak reference travels: the update thread must never end up owning the checker, as
    // the destructor waits for that thread. The message thread may, and destroys it as usual.
    juce::MessageManager::callAsync ([checker]
                                     {
                                         if (const auto live = checker.lock())
                                             live->sendChangeMessage(); // a no-op without listeners
                                     });
}

bool UpdateChecker::isUpdateAvailable()
{
    const auto latest = AppSettings::getInstance().getLatestSeenVersion();
    return latest.isNotEmpty() && isNewerVersion (latest, getRunningVersion());
}

bool UpdateChecker::isNewerVersion (const juce::String& candidate, const juce::String& current)
{
    if (candidate.isEmpty())
        return false;

    if (current.isEmpty())
        return true;

    const auto a = splitAtDots (candidate);
    const auto b = splitAtDots (current);

    for (size_t i = 0; i < std::max (a.size(), b.size()); ++i)
    {
        const auto x = componentValue (a, i);
        const auto y = componentValue (b, i);

        if (x != y)
            return x > y;
    }

    return false;
}

juce::String UpdateChecker::getLatestSeenUrl()
{
    return AppSettings::getInstance().getLatestSeenUrl();
}

bool UpdateChecker::isSafeReleaseUrl (const juce::String& url)
{
    const juce::String scheme ("https://");

    if (url.length() > maxReleaseUrlLength || ! url.startsWith (scheme))
        return false;

    for (const auto c : url)
        if (isForbiddenInReleaseUrl (c))
            return false;

    const auto rest = url.substring (scheme.length());
    const auto authorityEnd = rest.indexOfAnyOf ("/?#");
    const auto authority = authorityEnd < 0 ? rest : rest.substring (0, authorityEnd);
    const auto colon = authority.indexOfChar (':');
    const auto host = colon < 0 ? authority : authority.substring (0, colon);

    if (host.isEmpty() || (colon >= 0 && ! isPort (authority.substring (colon + 1))))
        return false;

    for (const auto c : host)
        if (! isHostCharacter (c))
            return false;

    return true;
}

bool UpdateChecker::openReleasePage (const juce::String& url)
{
    // Checked again here: the stored URL may have been edited by hand since it was recorded.
    if (! isSafeReleaseUrl (url))
        return false;

    // Openers are kept until they have ended, so that their exit is collected.
    static std::vector<std::unique_ptr<juce::ChildProcess>> openers;
    openers.erase (std::remove_if (openers.begin(), openers.end(), [] (const auto& opener) { return ! opener->isRunning(); }),
                   openers.end());

    // Started from an argument list, which is executed without a shell, so nothing in the URL is
    // ever read as a command.
    auto opener = std::make_unique<juce::ChildProcess>();

    if (! opener->start (juce::StringArray { "xdg-open", url }, 0))
        return false;

    openers.push_back (std::move (opener));
    return true;
}

juce::String UpdateChecker::getRunningVersion()
{
    return JucePlugin_VersionString;
}

void UpdateChecker::setUpdateUrlForTesting (const juce::String& url)
{
    auto& target = endpoint();
    const std::lock_guard<std::mutex> lock (target.mutex);
    target.url = url;
}

void UpdateChecker::setCaFileForTesting (const juce::File& caFile)
{
    auto& target = endpoint();
    const std::lock_guard<std::mutex> lock (target.mutex);
    target.caFile = caFile;
}

//==============================================================================
void UpdateChecker::run()
{
    // The last window closed before this thread got going: nothing was attempted, and the
    // closing window need not wait for a settings write.
    if (threadShouldExit())
        return;

    auto& settings = AppSettings::getInstance();
    settings.setLastFetchAttemptUnix (nowInUnixSeconds());

    HttpsRequest::Options options;

    {
        auto& target = endpoint();
        const std::lock_guard<std::mutex> lock (target.mutex);
        options.url = target.url;
        options.caFile = target.caFile;
    }

    if (options.url.isEmpty())
    {
        settings.setLastFetchStatus ("no-url");
        return;
    }

    options.headers = { "User-Agent: Tarrowin/" + getRunningVersion(), "Accept: application/json" };
    options.connectionTimeoutMs = connectionTimeoutMs;
    options.maxBodyBytes = maxBodyBytes;

    HttpsRequest request (options);

    {
        const juce::ScopedLock lock (streamLock);

        // The destructor signals before it looks for a request to cancel: a request published
        // after that look would run to its time-out with the host waiting for it.
        if (threadShouldExit())
            return;

        activeStream = &request;
    }

    const auto connected = request.perform();

    {
        const juce::ScopedLock lock (streamLock);
        activeStream = nullptr;
    }

    if (threadShouldExit())
        return;

    if (! connected)
    {
        settings.setLastFetchStatus ("connect-fail");
        return;
    }

    const auto& bytes = request.getBody();
    const auto body = juce::String::createStringFromData (bytes.data(), static_cast<int> (bytes.size()));
    settings.setLastFetchBodySnippet (body.substring (0, snippetLength));

    const auto status = request.getStatusCode();

    if (status != 200)
    {
        settings.setLastFetchStatus ("http " + juce::String (status));
        return;
    }

    if (body.isEmpty())
    {
        settings.setLastFetchStatus ("empty");
        return;
    }

    const auto reply = request.bodyExceededLimit() ? juce::var() : juce::JSON::parse (body);

    if (! reply.isObject())
    {
        settings.setLastFetchStatus ("parse-fail");
        return;
    }

    const auto version = reply.getProperty ("version", {}).toString().trim();
    const auto releaseUrl = reply.getProperty ("url", {}).toString().trim();

    if (version.isEmpty())
    {
        settings.setLastFetchStatus ("no-version-field");
        return;
    }

    settings.setLastFetchStatus ("ok " + juce::String (status));
    settings.setLastUpdateCheckUnix (nowInUnixSeconds());
    // Editors hand this URL to the desktop's opener, so only a plain https address is kept.
    settings.setLatestSeen (version, isSafeReleaseUrl (releaseUrl) ? releaseUrl : juce::String());
    notifyOnMessageThread();
}
