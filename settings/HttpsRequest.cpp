#include "settings/HttpsRequest.h"

#include <curl/curl.h>

#include <algorithm>

namespace
{
bool initialiseLibcurl()
{
    // Once per process and before the first handle: libcurl's global set-up is only safe to run
    // concurrently in builds that say so.
    static const bool initialised = curl_global_init (CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return initialised;
}
} // namespace

HttpsRequest::HttpsRequest (Options optionsToUse)
    : options (std::move (optionsToUse))
{
    if (! initialiseLibcurl())
        return;

    // Both handles exist from the start, so cancel can wake the multi handle's wait even before
    // perform has begun.
    easy = curl_easy_init();
    multi = curl_multi_init();

    for (const auto& header : options.headers)
    {
        auto* longer = curl_slist_append (headerList, header.toRawUTF8());

        if (longer == nullptr)
        {
            // The headers are part of the request; without all of them it is not sent.
            curl_easy_cleanup (easy);
            easy = nullptr;
            break;
        }

        headerList = longer;
    }
}

HttpsRequest::~HttpsRequest()
{
    if (multi != nullptr)
        curl_multi_cleanup (multi);

    if (easy != nullptr)
        curl_easy_cleanup (easy);

    curl_slist_free_all (headerList);
}

bool HttpsRequest::perform()
{
    if (easy == nullptr || multi == nullptr || cancelled.load())
        return false;

    auto* curl = static_cast<CURL*> (easy);
    const auto url = options.url.toStdString();
    const auto caFile = options.caFile.getFullPathName().toStdString();
    const auto stallSeconds = static_cast<long> (std::max (1, options.stallTimeoutMs / 1000));

    const bool configured =
        curl_easy_setopt (curl, CURLOPT_URL, url.c_str()) == CURLE_OK
        && curl_easy_setopt (curl, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK
        && curl_easy_setopt (curl, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK
        && curl_easy_setopt (curl, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK
        && curl_easy_setopt (curl, CURLOPT_HTTPGET, 1L) == CURLE_OK
        && curl_easy_setopt (curl, CURLOPT_HTTPHEADER, headerList) == CURLE_OK
        && curl_easy_setopt (curl, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK
        && curl_easy_setopt (curl, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK
        && curl_easy_setopt (curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long> (options.connectionTimeoutMs)) == CURLE_OK
        && curl_easy_setopt (curl, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK
        && curl_easy_setopt (curl, CURLOPT_LOW_SPEED_TIME, stallSeconds) == CURLE_OK
        // Signals belong to the host; libcurl must not arm alarms on a background thread.
        && curl_easy_setopt (curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK
        // A cancelled request must not wait for a name lookup to finish when it is cleaned up.
        && curl_easy_setopt (curl, CURLOPT_QUICK_EXIT, 1L) == CURLE_OK
        && curl_easy_setopt (curl, CURLOPT_WRITEFUNCTION, &HttpsRequest::writeBody) == CURLE_OK
        && curl_easy_setopt (curl, CURLOPT_WRITEDATA, this) == CURLE_OK
        // A given CA file is the only authority trusted: the system's folder of certificates
        // would otherwise be asked as well.
        && (caFile.empty()
            || (curl_easy_setopt (curl, CURLOPT_CAINFO, caFile.c_str()) == CURLE_OK
                && curl_easy_setopt (curl, CURLOPT_CAPATH, static_cast<const char*> (nullptr)) == CURLE_OK));

    if (! configured || curl_multi_add_handle (multi, curl) != CURLM_OK)
        return false;

    // The multi interface waits in curl_multi_poll, which cancel can wake from another thread;
    // an easy transfer would only notice a cancellation at its next progress report.
    int running = 1;
    while (! cancelled.load())
    {
        if (curl_multi_perform (multi, &running) != CURLM_OK || running == 0)
            break;

        if (curl_multi_poll (multi, nullptr, 0, 1000, nullptr) != CURLM_OK)
            break;
    }

    long code = 0;
    curl_easy_getinfo (curl, CURLINFO_RESPONSE_CODE, &code);
    curl_multi_remove_handle (multi, curl);

    if (cancelled.load())
        return false;

    statusCode = static_cast<int> (code);
    // A status code means the status line and headers came, as a stream's connect would report;
    // a reply broken off later still counts, with the body it got.
    return running == 0 && statusCode > 0;
}

void HttpsRequest::cancel()
{
    cancelled.store (true);

    if (multi != nullptr)
        curl_multi_wakeup (multi);
}

size_t HttpsRequest::writeBody (char* data, size_t size, size_t count, void* self)
{
    auto& request = *static_cast<HttpsRequest*> (self);
    const auto bytes = size * count;
    const auto room = request.options.maxBodyBytes - request.body.size();

    if (bytes > room)
    {
        request.body.append (data, room);
        request.bodyTooLong = true;
        return 0; // taking fewer bytes than offered ends the transfer
    }

    request.body.append (data, bytes);
    return bytes;
}
