#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstddef>
#include <string>

struct curl_slist;

// One HTTPS GET over libcurl. The framework's own web stream takes no CA file, and the system's
// libcurl ignores the environment variables that would name one, so a request whose trust can be
// pointed at a test authority needs its own class. Only https is spoken, redirects are not
// followed, and the peer's certificate and host name are always verified.
class HttpsRequest
{
public:
    struct Options
    {
        juce::String url;
        juce::StringArray headers; // whole header lines, "Name: value"
        int connectionTimeoutMs = 5000;
        // A reply that stops sending for this long is given up, as a stalled connection would
        // otherwise keep the request alive for ever.
        int stallTimeoutMs = 5000;
        size_t maxBodyBytes = 64 * 1024;
        // Empty: the system's CA store. Tests name their own authority here.
        juce::File caFile;
    };

    explicit HttpsRequest (Options options);
    ~HttpsRequest();

    // Blocks until the reply has been read, the request failed or cancel was called. True when a
    // reply's status line and headers arrived (and the request was not cancelled); the body may
    // then still be cut short by a broken connection or the size limit.
    bool perform();

    // Any thread, any time before destruction: a waiting connect or read returns at once, and a
    // perform that has not started yet returns false straight away.
    void cancel();

    int getStatusCode() const noexcept { return statusCode; }
    const std::string& getBody() const noexcept { return body; }
    // The reply was longer than maxBodyBytes; the body holds its first maxBodyBytes bytes.
    bool bodyExceededLimit() const noexcept { return bodyTooLong; }

private:
    static size_t writeBody (char* data, size_t size, size_t count, void* self);

    Options options;
    // libcurl declares its easy and multi handles as void, which keeps its header out of ours.
    void* easy = nullptr;
    void* multi = nullptr;
    curl_slist* headerList = nullptr;
    std::atomic<bool> cancelled { false };

    int statusCode = 0;
    std::string body;
    bool bodyTooLong = false;

    JUCE_DECLARE_NON_COPYABLE (HttpsRequest)
};
