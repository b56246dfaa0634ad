/*
 * Tests how sign-in return URLs, launch work and a second launch of the app are handled. The
 * delegate tests drive a real delegate whose outward actions are replaced by counters, with a
 * recording account session and a quiet log showing where each URL ended up. Launch and
 * notification work is queued, so those tests check a counter before and after settling the event
 * loop. The single-instance tests use real socket paths: one instance must listen before another
 * can hand its URLs over, and they arrive through a signal.
 */
#include "app/MarrowickMacAppDelegate.h"
#include "platform/SingleInstance.h"
#include "support/ShellFakes.h"
#include "support/TempDir.h"
#include "support/UiDriver.h"
#include "ui/shell/MacAppIcon.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using namespace mk;
using mk::test::UiDriver;

// Has to match the logged text character for character, including the dash, because warnings()
// counts occurrences of this string.
const QString kLost = QStringLiteral(
    "warn|auth|auth callback arrived but no in-flight session matched (resume=false) — "
    "sign-in flow lost mid-return");

class UrlRoutingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        log = test::quietLog(settings);
        MarrowickMacAppDelegate::Hooks hooks;
        hooks.activateForAuthReturn = [this] { ++activations; };
        hooks.activateApp = [this] { ++appActivations; };
        hooks.checkNotificationPermission = [this] { ++permissionChecks; };
        delegate = std::make_unique<MarrowickMacAppDelegate>(settings, *log, hooks);
    }
    int warnings() const { return test::logLines(*log).count(kLost); }

    // Members are destroyed in reverse order, so the delegate goes before the log and settings it
    // was built from.
    Settings settings;
    std::unique_ptr<DiagnosticLog> log;
    std::unique_ptr<MarrowickMacAppDelegate> delegate;
    test::RecordingAccountSession account;
    int activations = 0;
    int appActivations = 0;
    int permissionChecks = 0;
};

TEST_F(UrlRoutingTest, ForwardsOnlyCallbackHostsOfTheExactScheme)
{
    delegate->setCorvaneAccount(&account);
    account.takesReturn = true;
    struct Case {
        QString url;
        bool routed;
    };
    // The host matches in any case but the scheme does not, as the two upper-case rows show.
    // "marrowick:auth" fails because there "auth" is a path, not a host, and "authx" fails because
    // a prefix is not enough.
    const Case cases[] = {
        {"marrowick://auth?code=1", true},  {"marrowick://auth-callback?code=2&state=x", true},
        {"marrowick://signed-in", true},    {"marrowick://AUTH-CALLBACK?code=3", true},
        {"MARROWICK://auth?code=4", false}, {"marrowick://settings", false},
        {"marrowick:auth", false},          {"https://auth/callback", false},
        {"marrowick://authx", false},
    };
    for (const Case& c : cases) {
        // Reset for each row so the expected count is 1 or 0 rather than a running total.
        account.offeredUrls.clear();
        activations = 0;
        delegate->openUrls({c.url});
        EXPECT_EQ(account.offeredUrls.size(), c.routed ? 1 : 0) << c.url.toStdString();
        EXPECT_EQ(activations, c.routed ? 1 : 0) << c.url.toStdString();
        if (c.routed) {
            EXPECT_EQ(account.offeredUrls.first(), QUrl(c.url)); // query included
        }
    }
    // The log is not reset between rows, so zero covers them all: neither an accepted return nor
    // an ignored URL may warn.
    EXPECT_EQ(warnings(), 0);
}

TEST_F(UrlRoutingTest, ReturnsNobodyTakesActivateAndWarnEachOnTheirOwn)
{
    delegate->setCorvaneAccount(&account);
    account.takesReturn = false;
    // Both URLs go in one call, so totals of 2 prove that they are not merged into one activation
    // or warning.
    delegate->openUrls({"marrowick://auth?code=1", "marrowick://signed-in"});
    EXPECT_EQ(account.offeredUrls.size(), 2);
    EXPECT_EQ(activations, 2);
    EXPECT_EQ(warnings(), 2);
}

TEST_F(UrlRoutingTest, BeforeTheLaunchTaskTheSessionIsNotReached)
{
    // No account has been set on the delegate here, yet the return must still bring the app
    // forward and log the loss.
    delegate->openUrls({"marrowick://auth?code=1"});
    EXPECT_TRUE(account.offeredUrls.isEmpty());
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(warnings(), 1);
}

TEST_F(UrlRoutingTest, LaunchFinishedRegistersDefaultsAppliesIconAndChecksPermissionLater)
{
    delegate->applicationDidFinishLaunching();
    EXPECT_EQ(settings.stringValue("macAppIconTheme"), "stellar");
    // The fallback is the opposite of the expected value, so false can only come from a registered
    // default. The -1 fallback for the minutes serves the same purpose.
    EXPECT_FALSE(settings.boolValue("macAppIconLight", true));
    for (const auto& [n, hour] : {std::pair{1, 8}, {2, 12}, {3, 17}}) {
        EXPECT_TRUE(settings.boolValue(QStringLiteral("dailyDigest%1Enabled").arg(n)));
        EXPECT_EQ(settings.intValue(QStringLiteral("dailyDigest%1Hour").arg(n)), hour);
        EXPECT_EQ(settings.intValue(QStringLiteral("dailyDigest%1Minute").arg(n), -1), 0);
    }
    EXPECT_TRUE(MacAppIcon::showsBundledIcon());
    EXPECT_EQ(permissionChecks, 0); // started, not awaited
    UiDriver::settle();
    EXPECT_EQ(permissionChecks, 1);

    using O = MarrowickMacAppDelegate::PresentationOption;
    EXPECT_EQ(MarrowickMacAppDelegate::foregroundPresentationOptions(), O::badge | O::sound | O::list | O::banner);
    // Answering a notification also only queues its activation, hence 0 before settling and 1
    // after.
    delegate->notificationAnswered();
    EXPECT_EQ(appActivations, 0);
    UiDriver::settle();
    EXPECT_EQ(appActivations, 1);
}

class SingleInstanceTest : public test::TempDirTest {};

TEST_F(SingleInstanceTest, ALaterLaunchHandsItsUrlsToTheRunningOne)
{
    const QString socket = path("marrowick.socket");
    SingleInstance first(socket);
    EXPECT_FALSE(first.handOff({"marrowick://auth"}, 200)); // nobody runs yet
    ASSERT_TRUE(first.listen());
    // The spy records only signals emitted after it is created, so it must exist before the second
    // instance sends anything.
    QSignalSpy received(&first, &SingleInstance::messageReceived);

    SingleInstance second(socket);
    EXPECT_TRUE(second.handOff({"marrowick://auth-callback?code=1", "marrowick://signed-in"}));
    ASSERT_TRUE(received.wait(2000));
    EXPECT_EQ(received.first().first().toStringList(),
              (QStringList{"marrowick://auth-callback?code=1", "marrowick://signed-in"}));

    // Without URLs it asks for the main window.
    EXPECT_TRUE(second.handOff({}));
    ASSERT_TRUE(received.wait(2000));
    // The spy still holds the first delivery, so the newest one is read with last().
    EXPECT_TRUE(received.last().first().toStringList().isEmpty());
}

TEST_F(SingleInstanceTest, ALeftoverSocketFileIsReplaced)
{
    const QString socket = path("marrowick.socket");
    {
        // The scope closes the file, leaving a plain file at the socket path with nobody
        // listening. Handing off must fail, while listening must succeed despite the occupied
        // path.
        QFile stale(socket);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    SingleInstance instance(socket);
    EXPECT_FALSE(instance.handOff({}, 200));
    EXPECT_TRUE(instance.listen());
}

TEST(SingleInstanceArguments, KeepsOnlyArgumentsWithAScheme)
{
    // The program name, the option and the bare word are all dropped, leaving one URL with its
    // query intact.
    EXPECT_EQ(SingleInstance::urlArguments({"marrowick", "marrowick://auth?x=1", "--verbose", "plain"}),
              QStringList{"marrowick://auth?x=1"});
    EXPECT_TRUE(SingleInstance::urlArguments({"marrowick"}).isEmpty());
}

} // namespace
