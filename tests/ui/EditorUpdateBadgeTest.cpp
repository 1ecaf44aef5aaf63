/*
 * Checks the editor's update badge against a local TLS server signed by the test's own certificate
 * authority. SetUp gives each test its own settings, writes the CA certificate beside them, points
 * the update checker at the server and turns checks on; TearDown closes the windows before
 * dropping the server. record writes a last-seen version and a check time, which decides whether a
 * check is due: an hour-old check makes no request, while a two-day-old one does.
 */
#include "ui/EditorFixture.h"

#include "helpers/MakeFolder.h"
#include "settings/AppSettings.h"
#include "update/TlsTestServer.h"
#include "update/UpdateCheckerTestAccess.h"

#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

// The update badge of open windows against an update server of the test's own on 127.0.0.1: what
// the settings file recorded shows at once, a reply reaches every open window, and a structural
// relayout asks for a check again.
using namespace editortest;

namespace
{
constexpr juce::int64 hour = 3600;
constexpr juce::int64 day = 86400;
constexpr juce::uint32 badgeOrange = 0xffe0922f;

// Unix time in whole seconds, the unit record passes to setLastUpdateCheckUnix.
juce::int64 nowSeconds()
{
    return juce::Time::currentTimeMillis() / 1000;
}

// Built on first use and shared by every test, so the authority is made once per run.
const TestAuthority& authority()
{
    static const TestAuthority made ("Badge Test CA");
    return made;
}

// Pumps the message loop until the condition holds: the checker's news travel through it.
bool pumpUntil (const std::function<bool()>& condition, int milliseconds = 20000)
{
    // Checks the condition between 10 ms pumps and returns false once the deadline passes, 20
    // seconds by default.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        pumpMessages (10);
    }

    return true;
}
} // namespace

class EditorUpdateBadge : public EditorTest
{
protected:
    void SetUp() override
    {
        // The server may write to a connection the checker has already dropped.
        std::signal (SIGPIPE, SIG_IGN);

        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Made first and named per test, so each test reads and writes its own settings and the CA
        // file lands beside them.
        settings = std::make_unique<PrivateSettings> (std::string ("ui-badge-") + info->name());

        const auto caFile = AppSettings::getSettingsFile().getSiblingFile ("badge-ca.pem");
        ASSERT_TRUE (makeFolder (caFile.getParentDirectory()));
        ASSERT_TRUE (authority().writeCaCertificate (caFile.getFullPathName().toStdString()));
        UpdateCheckerTestAccess::setCaFile (caFile);

        server = std::make_unique<TlsTestServer> (authority());
        // Every request gets status 200 with version 1.0.3, so a recorded 1.0.2 turns into a shown
        // badge once a check runs.
        server->setReply ({ 200, R"({"version": "1.0.3", "url": "https://example.invalid/releases/1.0.3"})", {} });
        UpdateCheckerTestAccess::setUpdateUrl (server->url());
        AppSettings::getInstance().setUpdateChecksEnabled (true);
    }

    void TearDown() override
    {
        EditorTest::TearDown();
        // The checker goes with the last window; any request has ended by then.
        pumpMessages (20);
        // The server goes only after that pump; the checker's overrides are then cleared and the
        // settings released last.
        server.reset();
        UpdateCheckerTestAccess::setUpdateUrl ({});
        UpdateCheckerTestAccess::setCaFile ({});
        settings.reset();
    }

    // Stores both the version and the time of the last check, which decide what a window shows at
    // once and whether it asks again.
    static void record (const char* version, juce::int64 checkedAt)
    {
        AppSettings::getInstance().setLatestSeen (version, "https://example.invalid/releases");
        AppSettings::getInstance().setLastUpdateCheckUnix (checkedAt);
    }

    std::unique_ptr<PrivateSettings> settings;
    std::unique_ptr<TlsTestServer> server;
};

//==================================================================================================
TEST_F (EditorUpdateBadge, ARecordedVersionShowsOrHidesItAtOnceWithoutARequest)
{
    struct Case
    {
        const char* recorded;
        bool checksOn;
        bool shown;
    };

    // Only a recorded 1.0.3 shows the badge, while 1.0.2, 1.0.1 and an empty record hide it.
    const std::vector<Case> cases {
        { "1.0.3", true, true },
        { "1.0.3", false, true }, // checks off keep what an earlier check found
        { "1.0.2", true, false },
        { "1.0.1", true, false },
        { "", true, false },
    };

    auto& vocal = addView (scene, View::vocal);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "recorded \"" << c.recorded << "\", checks " << (c.checksOn ? "on" : "off"));
        // An hour-old check is not yet due, so what shows comes from the record alone.
        record (c.recorded, nowSeconds() - hour);
        AppSettings::getInstance().setUpdateChecksEnabled (c.checksOn);

        OpenEditor window (vocal);
        auto& editor = *window;
        const auto w = editor.getWidth();
        const auto h = editor.getHeight();

        EXPECT_EQ (editor.updateButton.isVisible(), c.shown);

        if (c.shown)
        {
            // The badge is 236 by 26 at the bottom, with its right edge 18 from the window's (w -
            // 254 + 236 = w - 18); the connection label's right edge moves left by 242, the badge
            // width plus 6.
            EXPECT_EQ (editor.updateButton.getBounds(), juce::Rectangle<int> (w - 254, h - 26, 236, 26));
            EXPECT_EQ (editor.updateButton.getButtonText(), juce::String::fromUTF8 ("● Update available"));
            EXPECT_EQ (editor.connectionLabel.getRight(), w - 18 - 242);

            const auto picture = render (editor);
            EXPECT_GT (countPixels (picture, editor.updateButton.getBounds(), juce::Colour (badgeOrange), 8), 10)
                << "the badge's text is drawn in orange";
            writePng (picture.getClippedImage ({ w - 400, h - 40, 400, 40 }), juce::File (OSTREVAN_UI_OUTPUT_DIR),
                      "editor-update-badge.png");
        }
        else
        {
            EXPECT_EQ (editor.connectionLabel.getRight(), w - 18);
        }

        pumpMessages (100);
        EXPECT_EQ (server->connectionCount(), 0) << "the last success is an hour old";
        EXPECT_EQ (editor.updateButton.isVisible(), c.shown) << "after the checker's message";
    }
}

TEST_F (EditorUpdateBadge, OneReplyShowsItInEveryOpenWindow)
{
    // An empty record two days old: a check is due at once, and nothing shows until the reply
    // comes.
    record ("", nowSeconds() - 2 * day);
    // The reply waits until both windows are open, so the second one cannot find it recorded.
    server->holdReplies();
    auto& vocal = addView (scene, View::vocal);
    auto& inst = scene[0];
    auto& first = *open (vocal);
    auto& second = *open (inst);

    EXPECT_FALSE (first.updateButton.isVisible());
    EXPECT_FALSE (second.updateButton.isVisible());
    // Waits for the one request to arrive before letting the held reply go.
    ASSERT_TRUE (server->waitForRequests (1, std::chrono::milliseconds (20000)));
    server->releaseReplies();

    EXPECT_TRUE (pumpUntil ([&] { return first.updateButton.isVisible() && second.updateButton.isVisible(); }))
        << "recorded: " << AppSettings::getInstance().getLatestSeenVersion();
    // One request for two windows shows that the checker is shared.
    EXPECT_EQ (server->requests().size(), 1u) << "both windows share one checker and its one request";
    EXPECT_EQ (AppSettings::getInstance().getLatestSeenVersion(), "1.0.3");
}

// A check that is due again runs at the next structural relayout, not only when a window opens.
TEST_F (EditorUpdateBadge, AStructuralRelayoutAsksForACheck)
{
    // An hour-old record opens the window with no request, so each step below starts from zero
    // connections.
    record ("1.0.2", nowSeconds() - hour);
    auto& vocal = addView (scene, View::vocal);
    auto& window = open (vocal);
    auto& editor = *window;
    pumpMessages (50);
    ASSERT_EQ (server->connectionCount(), 0);

    struct Step
    {
        const char* name;
        std::function<void()> relayout;
    };

    const std::vector<Step> steps {
        { "the sidebar toggled",
          [&]
          {
              // Flips the toggle without a notification and calls toggleSidebar itself, as the
              // button's handler would.
              editor.sidebarToggle->setToggleState (! editor.sidebarToggle->getToggleState(), juce::dontSendNotification);
              editor.toggleSidebar();
          } },
        { "Loudness Keep mode", [&] { enterView (window, View::vocalKeep); } },
        { "the section count", [&]
          {
              // Alternates between 4 and 5 sections, so the step always changes the count.
              vocal.numSections = vocal.numSections.load() == 4 ? 5 : 4;
              window.tick();
          } },
    };

    auto requests = 0;

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        // Each step re-records a two-day-old 1.0.2, so a check is due again, and showUpdateBadge
        // reapplies that record, which hides the badge.
        record ("1.0.2", nowSeconds() - 2 * day);
        editor.showUpdateBadge();
        ASSERT_FALSE (editor.updateButton.isVisible());

        step.relayout();
        ++requests;

        EXPECT_TRUE (pumpUntil ([&] { return editor.updateButton.isVisible(); }));
        // Exactly one new connection per relayout.
        EXPECT_EQ (server->connectionCount(), requests);
    }
}
