/*
 * Tests the shared UpdateChecker against a local HTTPS server whose certificate the request trusts
 * through a CA file written for each test. Each test points the checker at that server through
 * UpdateCheckerTestAccess and drives it through Editor objects, which hold the shared checker and
 * count its change notifications. A test triggers a check on the message thread, polls until the
 * checker's thread ends, and flushes posted messages so notifications have arrived. It then reads
 * the settings file directly to check status, snippet and timestamps. The groups cover recording
 * replies, spacing checks a day apart, cancelling on close, URL safety, and version comparison.
 */
#include "update/TlsTestServer.h"
#include "update/UpdateCheckerTestAccess.h"

#include "helpers/MakeFolder.h"
#include "helpers/TestHome.h"
#include "settings/AppSettingsTestAccess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace
{
// Seconds in a day, used as offsets against the Unix-second stamps the settings store.
constexpr juce::int64 day = 86400;

// Runs on the message thread and waits for the result, as the checker's owners live there.
template <typename Function>
auto onMessageThread (Function function) -> decltype (function())
{
    // Capturing the task by reference holds because result.get() blocks until the posted call has
    // run. Calling this from the message thread itself would wait forever, since the posted call
    // could not run.
    std::packaged_task<decltype (function())()> task (std::move (function));
    auto result = task.get_future();
    juce::MessageManager::callAsync ([&task] { task(); });
    return result.get();
}

// Posted calls run in order: the rounds pass a notification's posted call, then the
// broadcaster's own asynchronous delivery that it starts.
void flushMessages()
{
    // Each empty round returns only after every call posted before it has run, so a call posted
    // while an earlier round was being handled is drained by a later round.
    for (int round = 0; round < 3; ++round)
        onMessageThread ([] {});
}

// Polls every 2 ms and returns true as soon as the condition holds, or false once the timeout (20
// s by default) has passed.
bool waitUntil (const std::function<bool()>& condition, std::chrono::milliseconds timeout = 20s)
{
    const auto end = std::chrono::steady_clock::now() + timeout;

    while (! condition())
    {
        // The condition is tested before the deadline, so a condition that already holds returns
        // true even with a zero timeout.
        if (std::chrono::steady_clock::now() > end)
            return false;

        std::this_thread::sleep_for (2ms);
    }

    return true;
}

double milliseconds (std::chrono::steady_clock::duration duration)
{
    // Fractional milliseconds, compared against the 100 ms bounds in the closing tests.
    return std::chrono::duration<double, std::milli> (duration).count();
}

juce::int64 nowSeconds()
{
    // Integer division truncates to whole seconds, the unit of the stamps in the settings.
    return juce::Time::currentTimeMillis() / 1000;
}

// The current second with most of it still ahead, so that a stamp one second short of a day
// is still short of it when the checker reads the clock.
juce::int64 secondWithRoomToSpare()
{
    // For example, at 700 ms into a second this sleeps until the next second begins, which leaves
    // at least 400 ms before the seconds value changes.
    while (juce::Time::currentTimeMillis() % 1000 > 600)
        std::this_thread::sleep_for (5ms);

    return nowSeconds();
}

juce::String utf8 (const std::string& text)
{
    // Passing the byte count decodes exactly the string's bytes, without depending on a
    // terminator.
    return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
}

// The settings file as written, including the diagnostics that have no getter.
std::optional<std::string> stored (const char* key)
{
    // A missing file or a root tag other than PROPERTIES gives null, and so nullopt. Otherwise the
    // first VALUE child whose name attribute matches yields its val attribute.
    const auto root = juce::parseXMLIfTagMatches (AppSettings::getSettingsFile(), "PROPERTIES");

    if (root != nullptr)
        for (const auto* value : root->getChildWithTagNameIterator ("VALUE"))
            if (value->getStringAttribute ("name") == key)
                return value->getStringAttribute ("val").toStdString();

    return std::nullopt;
}

// The request's header lines with this name, whole.
std::vector<std::string> headerLines (const std::string& request, const juce::String& name)
{
    std::vector<std::string> lines;

    // Lines are compared on the text before their first colon, ignoring case. Whole lines are
    // returned, so a repeated header shows up as extra entries.
    for (const auto& line : juce::StringArray::fromLines (utf8 (request)))
        if (line.upToFirstOccurrenceOf (":", false, false).equalsIgnoreCase (name))
            lines.push_back (line.toStdString());

    return lines;
}

// Sets an environment variable for the object's lifetime, then restores the earlier value or
// unsets it if there was none. The name pointer is kept, not copied, so it must outlive the
// object.
class ScopedEnvironmentVariable
{
public:
    ScopedEnvironmentVariable (const char* nameToUse, const std::string& value) : name (nameToUse)
    {
        // The old value is copied into a std::string before setenv runs, because setenv may
        // invalidate the pointer getenv returned.
        if (const auto* old = std::getenv (name))
            previous = old;

        ::setenv (name, value.c_str(), 1);
    }

    ~ScopedEnvironmentVariable()
    {
        if (previous)
            ::setenv (name, previous->c_str(), 1);
        else
            ::unsetenv (name);
    }

private:
    const char* name;
    std::optional<std::string> previous;
};

// An open editor: it holds the checker and listens to it on the message thread.
class Editor : private juce::ChangeListener
{
public:
    // Fetching the shared checker and adding the listener happen in one posted call, so the
    // listener is in place before any check can notify.
    Editor()
        : checker (onMessageThread ([this]
                                    {
                                        auto shared = UpdateChecker::getShared();
                                        shared->addChangeListener (this);
                                        return shared;
                                    }))
    {
    }

    // close() is a no-op once the checker is null, so an editor closed explicitly is not closed
    // twice.
    ~Editor() override { close(); }

    void checkIfDue()
    {
        onMessageThread ([this] { checker->checkIfDue(); });
    }

    bool waitForCheckToEnd()
    {
        // Polls the checker's thread for up to 20 s. False means the check was still running when
        // the time ran out.
        return waitUntil ([this] { return ! checker->isThreadRunning(); });
    }

    // How long dropping the reference took on the message thread.
    std::chrono::steady_clock::duration close()
    {
        // A second close returns a zero duration and touches nothing.
        if (checker == nullptr)
            return {};

        return onMessageThread ([this]
                                {
                                    // The listener is removed first, so nothing after close is
                                    // counted. The timing then covers only the reset, which
                                    // destroys the checker when this is the last reference.
                                    checker->removeChangeListener (this);
                                    const auto start = std::chrono::steady_clock::now();
                                    checker.reset();
                                    return std::chrono::steady_clock::now() - start;
                                });
    }

    const UpdateChecker* get() const { return checker.get(); }
    int changes() const { return changeCount.load(); }
    int changesOffTheMessageThread() const { return offMessageThread.load(); }

private:
    // Every notification is counted. Those arriving off the message thread are also counted
    // separately; the tests expect none.
    void changeListenerCallback (juce::ChangeBroadcaster*) override
    {
        ++changeCount;

        if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
            ++offMessageThread;
    }

    // Atomic, because the message thread writes these while the test thread reads them.
    std::atomic<int> changeCount { 0 };
    std::atomic<int> offMessageThread { 0 };
    // Every Editor gets the checker from getShared; the two-editor test expects the same instance.
    std::shared_ptr<UpdateChecker> checker;
};

const TestAuthority& trustedAuthority()
{
    // A function-local static, created on first use and reused by every test in the process.
    static const TestAuthority authority ("Update Test CA");
    return authority;
}

// A server signed by this authority is not covered by the CA file the checker trusts, so
// connecting to it must fail.
const TestAuthority& otherAuthority()
{
    static const TestAuthority authority ("Other Test CA");
    return authority;
}

// The values are pasted into the JSON unescaped, so they must not contain quotes. The default
// 1.0.3 is newer than the 1.0.2 the first test sees in the User-Agent.
std::string okReply (const std::string& version = "1.0.3", const std::string& url = "https://example.invalid/releases")
{
    return R"({"version": ")" + version + R"(", "url": ")" + url + R"("})";
}

// Each test has a settings home of its own (ctest runs tests as parallel processes) and an HTTPS
// server on 127.0.0.1 whose certificate the request trusts through the test CA file.
class UpdateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The folder is named after suite and test, for example
        // update/UpdateCheck.WithoutAnAddressNothingIsSent.
        const auto subfolder = "update/" + std::string (info->test_suite_name()) + "." + info->name();
        home = juce::File (OSTREVAN_TEST_HOME).getChildFile (subfolder);
        // Clears what an earlier run left, so the test starts with no settings file.
        ASSERT_TRUE (home.deleteRecursively());
        useTestHome (subfolder);
        // Dropping the instance makes the next getInstance read from the new home, not from one
        // built for an earlier test.
        AppSettingsTestAccess::dropInstance();

        const auto caFile = home.getChildFile ("ca.pem");
        ASSERT_TRUE (trustedAuthority().writeCaCertificate (caFile.getFullPathName().toStdString()));
        UpdateCheckerTestAccess::setCaFile (caFile);

        server = std::make_unique<TlsTestServer> (trustedAuthority());
        UpdateCheckerTestAccess::setUpdateUrl (server->url());
    }

    void TearDown() override
    {
        // The server goes first, then the overrides are cleared, so nothing after this test
        // reaches its port or CA file.
        server.reset();
        UpdateCheckerTestAccess::setUpdateUrl ({});
        UpdateCheckerTestAccess::setCaFile ({});
        AppSettingsTestAccess::dropInstance();
        useTestHome();
    }

    static AppSettings& settings() { return AppSettings::getInstance(); }

    // A user who has never been asked, as the next AppSettings reads the file again.
    static void freshSettings()
    {
        // The instance is dropped before the file is deleted, so the next getInstance finds no
        // file to load.
        AppSettingsTestAccess::dropInstance();
        AppSettings::getSettingsFile().deleteFile();
    }

    static bool openStoredReleasePage()
    {
        // Reads the stored URL and passes it to openReleasePage on the message thread; the result
        // says whether it was opened.
        return onMessageThread ([] { return UpdateChecker::openReleasePage (UpdateChecker::getLatestSeenUrl()); });
    }

    juce::File home;
    std::unique_ptr<TlsTestServer> server;
};

using UpdateCheck = UpdateTest;
using UpdateSpacing = UpdateTest;
using UpdateClosing = UpdateTest;
using UpdateUrlSafety = UpdateTest;
} // namespace

//==============================================================================
TEST_F (UpdateCheck, ASuccessRecordsTheReplyAndTellsTheListenersOnce)
{
    // Padded values and an extra "notes" member: the expectations below need trimmed values, with
    // the extra member ignored.
    const std::string body = R"({"version": " 1.0.3 ", "url": " https://example.invalid/releases/1.0.3 ", "notes": [1, 2]})";
    server->setReply ({ 200, body, {} });
    // The success stamp must fall between this reading and one taken after the check.
    const auto before = nowSeconds();

    Editor editor;
    editor.checkIfDue();
    ASSERT_TRUE (editor.waitForCheckToEnd());
    flushMessages();

    EXPECT_EQ (stored ("lastFetchStatus"), "ok 200");
    EXPECT_EQ (stored ("lastFetchBodySnippet"), body.substr (0, 200));
    EXPECT_EQ (settings().getLatestSeenVersion(), "1.0.3");
    EXPECT_EQ (UpdateChecker::getLatestSeenUrl(), "https://example.invalid/releases/1.0.3");
    EXPECT_GE (settings().getLastUpdateCheckUnix(), before);
    EXPECT_LE (settings().getLastUpdateCheckUnix(), nowSeconds());
    EXPECT_TRUE (UpdateChecker::isUpdateAvailable());
    EXPECT_EQ (editor.changes(), 1);
    EXPECT_EQ (editor.changesOffTheMessageThread(), 0);

    const auto requests = server->requests();
    ASSERT_EQ (requests.size(), 1u);
    // The request line runs up to the first CRLF; the checker asks for /version.json on the
    // server's address.
    EXPECT_EQ (requests[0].substr (0, requests[0].find ("\r\n")), "GET /version.json HTTP/1.1");
    // Comparing whole vectors also fails if the header was sent twice.
    EXPECT_EQ (headerLines (requests[0], "User-Agent"), std::vector<std::string> { "User-Agent: Tarrowin/1.0.2" });
    EXPECT_EQ (headerLines (requests[0], "Accept"), std::vector<std::string> { "Accept: application/json" });
}

TEST_F (UpdateCheck, FailuresRecordTheirStatusAndKeepTheLastSuccess)
{
    enum class Peer
    {
        testServer,
        serverOfAnotherCa,
        nobodyListening
    };

    struct Case
    {
        const char* name;
        Peer peer;
        TestReply reply;
        const char* status;
        std::optional<std::string> snippet; // none: not written
    };

    // 300 code points, most of them three bytes long: the snippet is cut by code points.
    auto japanese = juce::String();
    // juce::String::length counts code points. Appending until 300 and cutting there makes a body
    // whose expected 200-code-point snippet would be split mid-character if cut by bytes.
    while (japanese.length() < 300)
        japanese += utf8 ("サーバーは保守中です。Back soon. ");
    japanese = japanese.substring (0, 300);

    // Valid JSON with a version, but 70000 filler bytes push it over 65536 bytes. Its expected
    // status is parse-fail, so the size limit rejects it, not the parser.
    const auto oversized = R"({"version": "1.0.3", "padding": ")" + std::string (70000, 'x') + R"("})";
    const auto noVersion = std::string (R"({"url": "https://a"})");
    // A whitespace-only version counts as missing, like the padded version the first test sees
    // trimmed.
    const auto blankVersion = std::string (R"({"version": " \t ", "url": "https://a"})");

    // An empty snippet means one was written with no text, as for the redirect. nullopt, for
    // connection failures, means none was written.
    const Case cases[] = {
        { "503 with a long Japanese body", Peer::testServer, { 503, japanese.toStdString(), {} }, "http 503", japanese.substring (0, 200).toStdString() },
        { "a redirect is reported, not followed", Peer::testServer, { 302, "", "/moved/version.json" }, "http 302", "" },
        { "an empty 200", Peer::testServer, { 200, "", {} }, "empty", "" },
        { "a bare number", Peer::testServer, { 200, "42", {} }, "parse-fail", "42" },
        { "a bare string", Peer::testServer, { 200, "\"1.0.3\"", {} }, "parse-fail", "\"1.0.3\"" },
        { "no version member", Peer::testServer, { 200, noVersion, {} }, "no-version-field", noVersion },
        { "a blank version", Peer::testServer, { 200, blankVersion, {} }, "no-version-field", blankVersion },
        { "a body over 64 KiB", Peer::testServer, { 200, oversized, {} }, "parse-fail", oversized.substr (0, 200) },
        { "nothing listening", Peer::nobodyListening, {}, "connect-fail", std::nullopt },
        { "a certificate of another CA", Peer::serverOfAnotherCa, { 200, okReply(), {} }, "connect-fail", std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts with no settings file. A success two days ago makes a check due, and
        // the 1.0.1 entry is what every failure must leave untouched.
        freshSettings();
        const auto lastSuccess = nowSeconds() - 2 * day;
        settings().setLastUpdateCheckUnix (lastSuccess);
        settings().setLatestSeen ("1.0.1", "https://example.invalid/old");

        // These exist only for their own cases and are destroyed when the iteration ends.
        std::optional<TlsTestServer> strangeServer;
        std::optional<RefusingPort> refusingPort;

        if (c.peer == Peer::serverOfAnotherCa)
        {
            strangeServer.emplace (otherAuthority());
            // The same reply a success would send, so only the certificate decides the outcome.
            strangeServer->setReply (c.reply);
            UpdateCheckerTestAccess::setUpdateUrl (strangeServer->url());
        }
        else if (c.peer == Peer::nobodyListening)
        {
            refusingPort.emplace();
            UpdateCheckerTestAccess::setUpdateUrl (refusingPort->url());
        }
        else
        {
            server->setReply (c.reply);
            UpdateCheckerTestAccess::setUpdateUrl (server->url());
        }

        // The fixture's server collects requests across cases, so the count is taken as a
        // difference.
        const auto requestsBefore = server->requests().size();
        {
            // The editor is scoped so its reference is dropped before the next case clears the
            // settings.
            Editor editor;
            editor.checkIfDue();
            ASSERT_TRUE (editor.waitForCheckToEnd());
            flushMessages();
            EXPECT_EQ (editor.changes(), 0);
        }

        EXPECT_EQ (stored ("lastFetchStatus"), c.status);
        EXPECT_EQ (stored ("lastFetchBodySnippet"), c.snippet);
        EXPECT_TRUE (stored ("lastFetchAttemptUnix").has_value());
        // The success stamp stays at its seeded value; the attempt stamp is stored separately.
        EXPECT_EQ (settings().getLastUpdateCheckUnix(), lastSuccess);
        EXPECT_EQ (settings().getLatestSeenVersion(), "1.0.1");
        EXPECT_EQ (settings().getLatestSeenUrl(), "https://example.invalid/old");
        EXPECT_EQ (server->requests().size() - requestsBefore, c.peer == Peer::testServer ? 1u : 0u);
    }

    // The last case points the URL at a server destroyed with its iteration.
    UpdateCheckerTestAccess::setUpdateUrl (server->url());
}

TEST_F (UpdateCheck, WithoutAnAddressNothingIsSent)
{
    // An empty address still records an attempt, with status no-url, and opens no connection.
    UpdateCheckerTestAccess::setUpdateUrl ({});

    Editor editor;
    editor.checkIfDue();
    ASSERT_TRUE (editor.waitForCheckToEnd());

    EXPECT_EQ (stored ("lastFetchStatus"), "no-url");
    EXPECT_TRUE (stored ("lastFetchAttemptUnix").has_value());
    EXPECT_EQ (server->connectionCount(), 0);
}

//==============================================================================
TEST_F (UpdateSpacing, OnlyADayAfterTheLastSuccessIsACheckDue)
{
    struct Case
    {
        const char* name;
        // Offset in seconds from the current second; negative is in the past.
        std::optional<juce::int64> lastSuccessFromNow; // none: never checked
        bool checksEnabled;
        const char* knownVersion;
        bool sends;
        int changes;
    };

    // Traces: -day+1 is 86399 s, not due; -day is 86400 s, due. A stamp an hour in the future is
    // not due. When not due, a known 1.0.3 notifies without sending, and 1.0.2 does neither. With
    // checks off nothing is sent or notified, even when never checked and a newer version is
    // known.
    const Case cases[] = {
        { "a day less a second after a success", -day + 1, true, "", false, 0 },
        { "a full day after a success", -day, true, "", true, 1 },
        { "a success stamped in the future", 3600, true, "", false, 0 },
        { "not due, a newer version known", -60, true, "1.0.3", false, 1 },
        { "not due, nothing newer known", -60, true, "1.0.2", false, 0 },
        { "checks switched off, never checked, a newer version known", std::nullopt, false, "1.0.3", false, 0 },
    };

    server->setReply ({ 200, okReply(), {} });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        freshSettings();
        settings().setUpdateChecksEnabled (c.checksEnabled);
        settings().setLatestSeen (c.knownVersion, {});

        if (c.lastSuccessFromNow)
            settings().setLastUpdateCheckUnix (secondWithRoomToSpare() + *c.lastSuccessFromNow);

        const auto requestsBefore = server->requests().size();

        Editor editor;
        editor.checkIfDue();
        ASSERT_TRUE (editor.waitForCheckToEnd());
        flushMessages();

        EXPECT_EQ (server->requests().size() - requestsBefore, c.sends ? 1u : 0u);
        // Settings start fresh in each case, so an attempt stamp exists only if this check wrote
        // one.
        EXPECT_EQ (stored ("lastFetchAttemptUnix").has_value(), c.sends);
        EXPECT_EQ (editor.changes(), c.changes);
    }
}

TEST_F (UpdateSpacing, TwoEditorsTriggeringDuringASlowReplySendOneRequest)
{
    server->setReply ({ 200, okReply(), {} });
    // Holding replies keeps the first request in flight while the later triggers arrive.
    server->holdReplies();

    Editor first, second;
    EXPECT_EQ (first.get(), second.get());

    first.checkIfDue();
    // Waiting for the request to arrive ensures both later triggers land while it is pending.
    ASSERT_TRUE (server->waitForRequests (1, 20s));
    second.checkIfDue();
    first.checkIfDue();
    server->releaseReplies();

    ASSERT_TRUE (first.waitForCheckToEnd());
    flushMessages();

    // One connection for three triggers. The second editor is still notified because it listens to
    // the same checker.
    EXPECT_EQ (server->connectionCount(), 1);
    EXPECT_EQ (stored ("lastFetchStatus"), "ok 200");
    EXPECT_EQ (first.changes(), 1);
    EXPECT_EQ (second.changes(), 1);
}

//==============================================================================
TEST_F (UpdateClosing, ClosingTheLastEditorCancelsARequestThatGetsNoAnswer)
{
    // The server accepts the connection but never replies, so only cancellation can end the
    // request.
    server->neverAnswer();

    Editor editor;
    editor.checkIfDue();
    // Closing after the connection exists makes the close land while the request is waiting.
    ASSERT_TRUE (server->waitForConnections (1, 20s));

    const auto took = editor.close();

    // Dropping the last reference must return within 100 ms, without waiting for an answer that
    // never comes.
    EXPECT_LE (milliseconds (took), 100.0);
    EXPECT_TRUE (stored ("lastFetchAttemptUnix").has_value());
    // The attempt stamp is written before the request; a cancelled request writes no status,
    // snippet or version.
    EXPECT_EQ (stored ("lastFetchStatus"), std::nullopt);
    EXPECT_EQ (stored ("lastFetchBodySnippet"), std::nullopt);
    EXPECT_EQ (stored ("latestSeenVersion"), std::nullopt);
}

TEST_F (UpdateClosing, ClosingRightAfterTheTriggerNeverWaitsForTheRequest)
{
    server->neverAnswer();

    // The drop lands at moments spread over the thread's start, its settings write and the
    // request's set-up, all before the request is published for cancelling.
    for (int round = 0; round < 200; ++round)
    {
        const auto took = onMessageThread ([round]
                                           {
                                               auto checker = UpdateChecker::getShared();
                                               checker->checkIfDue();
                                               // Delays step by 25 µs, from 0 up to 4975 µs in
                                               // round 199.
                                               std::this_thread::sleep_for (std::chrono::microseconds (25 * round));
                                               const auto start = std::chrono::steady_clock::now();
                                               checker.reset();
                                               return std::chrono::steady_clock::now() - start;
                                           });
        ASSERT_LE (milliseconds (took), 100.0) << "round " << round;
    }

    // None of the 200 cancelled rounds got as far as recording a status.
    EXPECT_EQ (stored ("lastFetchStatus"), std::nullopt);
}

//==============================================================================
TEST_F (UpdateUrlSafety, AReplyUrlAShellWouldActOnIsNotKept)
{
    const auto marker = home.getChildFile ("p");
    // If any shell expanded this URL, the marker file would appear.
    const auto hostile = "https://a.invalid/$(touch " + marker.getFullPathName().toStdString() + ")";
    server->setReply ({ 200, okReply ("1.0.3", hostile), {} });

    Editor editor;
    editor.checkIfDue();
    ASSERT_TRUE (editor.waitForCheckToEnd());
    flushMessages();

    EXPECT_EQ (stored ("lastFetchStatus"), "ok 200");
    EXPECT_EQ (settings().getLatestSeenVersion(), "1.0.3");
    // The version is kept but the URL is not, so only the badge survives.
    EXPECT_EQ (settings().getLatestSeenUrl(), juce::String());
    EXPECT_TRUE (UpdateChecker::isUpdateAvailable()) << "the badge depends on the version alone";
    EXPECT_EQ (editor.changes(), 1);
    // Opening the empty stored URL fails.
    EXPECT_FALSE (openStoredReleasePage());
    EXPECT_FALSE (marker.exists());
}

TEST_F (UpdateUrlSafety, OnlyASafeStoredUrlIsOpenedAndItIsTheOpenersOnlyArgument)
{
    // An xdg-open first on PATH that writes its argument count and arguments, one per line, to a
    // file named after its process, which appears whole.
    const auto bin = home.getChildFile ("bin");
    const auto opened = home.getChildFile ("opened");
    ASSERT_TRUE (makeFolder (bin));
    ASSERT_TRUE (makeFolder (opened));
    const auto opener = bin.getChildFile ("xdg-open");
    // The record is written to a hidden file named after the process ID, then renamed. With
    // ignoreHiddenFiles below, a half-written record is never read.
    ASSERT_TRUE (opener.replaceWithText ("#!/bin/sh\n"
                                         "dir='" + opened.getFullPathName() + "'\n"
                                         "printf '%s\\n' \"$#\" \"$@\" > \"$dir/.$$\" && mv \"$dir/.$$\" \"$dir/$$\"\n",
                                         false, false, "\n"));
    ASSERT_TRUE (opener.setExecutePermission (true));
    // Putting bin first on PATH makes this script the xdg-open that gets found; the old PATH comes
    // back at scope exit.
    const ScopedEnvironmentVariable path ("PATH", bin.getFullPathName().toStdString() + ":" + std::getenv ("PATH"));

    const auto marker = home.getChildFile ("p").getFullPathName();
    const juce::String hostile[] = {
        "file:///bin/sh",
        "/usr/bin/xterm",
        "https://a/\"; touch " + marker + "; \"",
        "https://a b",
    };

    for (const auto& url : hostile)
    {
        SCOPED_TRACE (url);
        // Storing through the settings skips the reply check, so openReleasePage itself must
        // refuse each URL.
        settings().setLatestSeen ("1.0.3", url);
        EXPECT_FALSE (openStoredReleasePage());
    }

    // The query, & and # would mean something to a shell, yet the URL counts as safe and must
    // arrive as one argument.
    const juce::String safe ("https://example.invalid/releases/1.0.3?from=1.0.2&os=linux#notes");
    settings().setLatestSeen ("1.0.3", safe);
    EXPECT_TRUE (openStoredReleasePage());

    const auto records = [&] { return opened.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false); };
    // The opener runs as its own process, so the test waits for its record to appear.
    ASSERT_TRUE (waitUntil ([&] { return ! records().isEmpty(); }));

    const auto all = records();
    // A single record shows that none of the refused URLs started the opener.
    ASSERT_EQ (all.size(), 1);
    // trimEnd drops the final newline, leaving the argument count 1 and then the URL exactly as
    // stored.
    EXPECT_EQ (juce::StringArray::fromLines (all[0].loadFileAsString().trimEnd()), (juce::StringArray { "1", safe }));
    EXPECT_FALSE (juce::File (marker).exists());
}

TEST (UpdateUrlRules, OnlyPlainHttpsUrlsAreSafe)
{
    const auto longPath = [] (int totalLength) { return "https://a/" + juce::String::repeatedString ("x", totalLength - 10); };

    // Accepted: https with a host of letters, digits, dots and hyphens, an optional port up to
    // 65535, and a path, query or fragment. Rejected: other schemes, an empty host, userinfo,
    // underscores, bracketed addresses, empty or non-numeric ports, whitespace, control and
    // non-ASCII space characters, quotes, backticks, $, backslash and angle brackets.
    const std::pair<juce::String, bool> cases[] = {
        { "https://a", true },
        { "https://example.com/releases/1.0.3", true },
        { "https://re-lease.example.co.uk:8443/r/1.0.3?from=1.0.2&os=linux#notes", true },
        { "https://a?x=1", true },
        { longPath (2048), true },
        { longPath (2049), false },
        { "", false },
        { "http://example.com/", false },
        { "file:///bin/sh", false },
        { "/usr/bin/xterm", false },
        { "javascript:alert(1)", false },
        { " https://a", false },
        { "https://", false },
        { "https:///releases", false },
        { "https://user@a/", false },
        { "https://a_b/", false },
        { "https://[::1]/", false },
        { "https://a:", false },
        { "https://a:8x/", false },
        { "https://a:123456/", false },
        { "https://a:65536/", false },
        { "https://a/b c", false },
        { "https://a/b\tc", false },
        { "https://a/b\nc", false },
        { "https://a/b\x7f", false },
        { "https://a/" + juce::String::charToString (0xa0), false },
        { "https://a/" + juce::String::charToString (0x3000), false },
        { "https://a/b\"c", false },
        { "https://a/b'c", false },
        { "https://a/`id`", false },
        { "https://a/$(id)", false },
        { "https://a/b\\c", false },
        { "https://a/<b>", false },
    };

    for (const auto& [url, safe] : cases)
        EXPECT_EQ (UpdateChecker::isSafeReleaseUrl (url), safe) << url;
}

//==============================================================================
TEST (UpdateVersion, ComponentsCompareAsAtoiReadsThem)
{
    struct Case
    {
        const char* candidate;
        const char* current;
        bool newer;
    };

    // Components compare as numbers: 10 beats 2, a trailing .0 is not newer, and 1.1 or 2 beat
    // 1.0.2. An empty candidate is never newer, and any version is newer than an empty current.
    const Case cases[] = {
        { "1.0.10", "1.0.2", true },
        { "1.0.2.0", "1.0.2", false },
        { "1.1", "1.0.2", true },
        { "2", "1.0.2", true },
        { "1.0.2-beta", "1.0.2", false }, // '2-beta' reads 2
        { "beta.9", "1.0.2", false },     // 'beta' reads 0
        { "", "1.0.2", false },
        { "1.0", "", true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (UpdateChecker::isNewerVersion (c.candidate, c.current), c.newer) << c.candidate << " against " << c.current;
}
