#include "support/BrowserStandIn.h"

#include "account/CorvaneAccountLibrary.h"
#include "account/CorvaneAccountManager.h"
#include "cloud/identity/IdentityAccounts.h"
#include "cloud/identity/IdentityServer.h"
#include "platform/Clock.h"
#include "platform/QtHttpClient.h"
#include "platform/SingleInstance.h"
#include "testkit/platform/MemorySecureStorage.h"
#include "testkit/platform/RecordingDesktop.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

namespace {

// done is kept apart from account so that a failed sign-in ends the wait at once, with account
// empty, instead of running into the timeout.
struct Outcome {
    bool done = false;
    std::optional<mk::CorvaneAccount> account;
};

// Any exception ends as done without an account. The shared pointer is taken by value, so the
// coroutine keeps the outcome alive even if the test returns early on a failed assertion.
QCoro::Task<void> drive(QCoro::Task<mk::CorvaneAccount> task, std::shared_ptr<Outcome> out)
{
    try {
        out->account = co_await task;
    } catch (...) {
    }
    out->done = true;
}

// The browser hands the sign-in back by launching "marrowick <url>"; that
// second launch passes the URL to the running app over its socket, and the
// account manager finishes the sign-in with it.
TEST(AuthReturnHandOff, ALaunchWithTheCallbackUrlFinishesTheSignIn)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    // The file name must be the one the launched app looks for under XDG_RUNTIME_DIR, or the two
    // never meet.
    mk::SingleInstance running(runtime.filePath(QStringLiteral("marrowick.socket")));
    ASSERT_TRUE(running.listen());

    mk::IdentityServer server;
    mk::IdentityAccountSettings settings;
    settings.passwordCost = mk::ScryptCost::minimal();
    server.accounts().setSettings(settings);
    ASSERT_TRUE(server.listen());
    ASSERT_TRUE(server.accounts().createAccount(QStringLiteral("ada@example.com"), QStringLiteral("correct horse")));

    mk::QtHttpClient http;
    mk::MemorySecureStorage secrets;
    mk::RecordingDesktop desktop;
    const mk::CorvaneConfig config{server.baseUrl(),
                                   server.baseUrl(),
                                   QStringLiteral("marrowick"),
                                   QStringLiteral("marrowick"),
                                   QStringLiteral("1.0"),
                                   mk::CorvaneAccountLibrary::libVersion,
                                   QUrl(QStringLiteral("marrowick://auth/callback")),
                                   mk::AuthScheme::SystemBrowser,
                                   std::nullopt,
                                   {QStringLiteral("openid")},
                                   http,
                                   {},
                                   QStringLiteral("install")};
    mk::CorvaneAccountManager manager(config, {secrets, desktop, mk::Clock::system()});
    QObject::connect(&running, &mk::SingleInstance::messageReceived, &manager, [&](const QStringList& urls) {
        for (const QString& url : urls)
            manager.resume(QUrl(url));
    });

    auto outcome = std::make_shared<Outcome>();
    // The returned task is dropped: a QCoro task starts at once and carries on without its handle.
    drive(manager.signIn(std::nullopt, std::nullopt, std::nullopt), outcome);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop.openedUrls().isEmpty(); }));
    mk::testkit::BrowserStandIn browser;
    const auto answer = browser.submitSignIn(desktop.openedUrls().constLast(), QStringLiteral("ada@example.com"),
                                             QStringLiteral("correct horse"));
    ASSERT_EQ(answer.status, 200);

    QProcess launch;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Leads the child to this test's socket instead of that of an app the user has running.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    launch.setProcessEnvironment(env);
    launch.start(QStringLiteral(MARROWICK_APP_PATH), {answer.location.toString(QUrl::FullyEncoded)});
    // Waits on the outcome, not with waitForFinished, which would block the loop that has to
    // receive the child's message.
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome->done; }, 20'000));
    ASSERT_TRUE(outcome->account.has_value());
    EXPECT_EQ(outcome->account->emailPrimary, QStringLiteral("ada@example.com"));
    EXPECT_TRUE(manager.state().isSignedIn());
    // The child must hand over the URL and quit, not stay open as a second app.
    ASSERT_TRUE(QTest::qWaitFor([&] { return launch.state() == QProcess::NotRunning; }, 10'000));
    EXPECT_EQ(launch.exitCode(), 0);
}

} // namespace
