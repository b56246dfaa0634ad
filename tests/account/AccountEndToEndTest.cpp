#include "AccountTestKit.h"
#include "support/BrowserStandIn.h"

#include "account/CorvaneAccountManager.h"
#include "account/KeychainStorage.h"
#include "cloud/identity/IdentityAccounts.h"
#include "cloud/identity/IdentityServer.h"
#include "platform/Clock.h"
#include "platform/QtHttpClient.h"
#include "testkit/platform/FakeClock.h"
#include "testkit/platform/RecordingDesktop.h"

#include "support/WaitUntil.h"
#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using mk::CorvaneAccountManager;
using mk::CorvaneError;
using mk::IdentityAccounts;
using mk::test::run;

namespace {

// Global because qInstallMessageHandler takes a plain function pointer, which cannot carry the
// fixture.
QStringList g_messages;

void recordMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_messages.append(message);
}

// The app and the identity stand-in on loopback, with a browser that fills
// in the stand-in's sign-in page.
class AccountEndToEndTest : public ::testing::Test {
protected:
    static inline const QString email = QStringLiteral("ada@example.com");
    static inline const QString password = QStringLiteral("correct horse battery");

    void SetUp() override
    {
        // The list outlives a single test, so messages of the previous one are dropped before the
        // handler starts to collect.
        g_messages.clear();
        m_previousHandler = qInstallMessageHandler(recordMessage);
        startServer();
        ASSERT_TRUE(server->accounts().createAccount(email, password).has_value());
    }
    // Runs before the fixture's members are destroyed, so messages from their destructors already
    // go to the previous handler.
    void TearDown() override { qInstallMessageHandler(m_previousHandler); }

    // Also used for a restart within a test: the store is reopened from the same directory, so
    // accounts and sessions carry over. Managers built earlier keep the old base address, so build
    // a new one after each start.
    void startServer()
    {
        server = std::make_unique<mk::IdentityServer>(mk::IdentityServer::RequestLog::recorded);
        mk::IdentityAccountSettings settings;
        settings.passwordCost = mk::ScryptCost::minimal();
        server->accounts().setSettings(settings);
        server->accounts().setClock(clock);
        ASSERT_TRUE(storeDir.isValid());
        ASSERT_TRUE(server->accounts().openStore(storeDir.path()));
        // The first call passes 0 and reads back the port that was bound; a later call asks for
        // that same port again.
        ASSERT_TRUE(server->listen(port));
        port = server->port();
        base = server->baseUrl();
    }

    // Each manager gets the same storage, desktop and clock, so a second one behaves like the app
    // launched again. The address is taken from base at this moment.
    std::unique_ptr<CorvaneAccountManager> newManager()
    {
        mk::CorvaneConfig config = mk::test::makeConfig(http, base, log.logger());
        config.scopes = {QStringLiteral("openid"), QStringLiteral("corvane.account")};
        return std::make_unique<CorvaneAccountManager>(config,
                                                       CorvaneAccountManager::Services{secrets, desktop, clock});
    }

    // Runs the browser half: opens the page the app asked for, signs in (or
    // presses another button) and hands the redirect back to the app.
    QUrl browse(const QString& action = QStringLiteral("sign_in"))
    {
        // Compares with the count already handled, not with zero: after one browse() opened is 1,
        // and the next call waits for a second URL instead of submitting the first again.
        EXPECT_TRUE(QTest::qWaitFor([&] { return desktop.openedUrls().size() > opened; }));
        opened = desktop.openedUrls().size();
        const auto answer = browser.submitSignIn(desktop.openedUrls().constLast(), email, password, action);
        // A sign-in answers with the page that leads into the app, a cancel
        // with a redirect.
        EXPECT_EQ(answer.status, action == QLatin1String("cancel") ? 302 : 200);
        return answer.location;
    }

    // The order matters: the task must be running before browse() can find its page, and waiting
    // makes sense only once resume() has delivered the redirect. The checks are EXPECT_ because
    // ASSERT_ cannot be used in a function that returns a value; a failure yields an empty
    // account.
    mk::CorvaneAccount signIn(CorvaneAccountManager& manager)
    {
        mk::test::Started<mk::CorvaneAccount> signing(manager.signIn(std::nullopt, std::nullopt, std::nullopt));
        const QUrl back = browse();
        EXPECT_EQ(back.scheme(), QStringLiteral("marrowick"));
        EXPECT_TRUE(manager.resume(back));
        signing.wait();
        EXPECT_FALSE(signing.error());
        return signing.value().value_or(mk::CorvaneAccount{});
    }

    // Reads the item straight from the shared storage, so it shows what was really saved and not
    // what a manager holds in memory. Empty when there is no session.
    std::optional<mk::StoredSession> stored()
    {
        return mk::KeychainStorage("marrowick", std::nullopt, secrets).getJSON<mk::StoredSession>("corvane_session");
    }

    mk::FakeClock clock{mk::Timestamp::fromSeconds(QDateTime::currentSecsSinceEpoch())};
    // Declared before the server and so destroyed after it, which keeps the directory in place
    // while the server shuts down.
    QTemporaryDir storeDir;
    quint16 port = 0;
    // The last server's address; each start draws a new access key.
    QUrl base;
    std::unique_ptr<mk::IdentityServer> server;
    mk::QtHttpClient http;
    mk::RecordingDesktop desktop;
    mk::MemorySecureStorage secrets;
    mk::testkit::BrowserStandIn browser;
    mk::test::RecordingLogger log;
    qsizetype opened = 0;
    QtMessageHandler m_previousHandler = nullptr;
};

TEST_F(AccountEndToEndTest, SignsInThroughThePageRestoresOfflineAfterARestartAndSignsOut)
{
    QString cas;
    {
        auto manager = newManager();
        const mk::CorvaneAccount account = signIn(*manager);
        EXPECT_TRUE(account.corvaneAccountId.isWellFormed());
        EXPECT_EQ(account.emailPrimary, email);
        EXPECT_EQ(manager->state(), mk::CorvaneAccountState::signedIn(account));
        ASSERT_TRUE(stored());
        cas = stored()->cas;
        EXPECT_TRUE(cas.startsWith(QLatin1String("cas_")));
        // A bearer request with a proof bound to the device key.
        EXPECT_FALSE(run(manager->getAppDataToken()).error());
    }

    // A restart without the server: the stored session is still good.
    server.reset();
    {
        auto manager = newManager();
        const auto restored = run(manager->restore(true));
        // The outer optional is empty when the task failed, the inner one when there was no
        // session to restore, so both are checked before the account is read.
        ASSERT_TRUE(restored.value() && restored.value()->has_value());
        EXPECT_EQ(restored.value()->value().emailPrimary, email);
        EXPECT_TRUE(manager->state().isSignedIn());
        // The unexpired session is accepted without a refresh, so the absent server does not count
        // as being offline.
        EXPECT_FALSE(manager->isOffline());
    }

    // Back online after the session ran out: restore refreshes it.
    startServer();
    // 31 days are 2,678,400 seconds, which takes the stored session past its expiry on the shared
    // clock.
    clock.advanceSeconds(31 * 86'400);
    auto manager = newManager();
    const auto refreshed = run(manager->restore(true));
    ASSERT_TRUE(refreshed.value() && refreshed.value()->has_value());
    EXPECT_FALSE(manager->isOffline());
    const QString renewed = stored()->cas;
    // A different token shows that the session was really renewed and saved, not merely kept as it
    // is after a failed refresh.
    EXPECT_NE(renewed, cas);
    EXPECT_TRUE(server->accounts().isLiveSessionToken(renewed));

    run(manager->signOut());
    EXPECT_TRUE(manager->state().isSignedOut());
    EXPECT_FALSE(stored().has_value());
    EXPECT_FALSE(server->accounts().isLiveSessionToken(renewed));
    // The log belongs to the second server alone, so this counts just the revocation made by the
    // sign-out above.
    EXPECT_EQ(server->requestsTo(IdentityAccounts::revokePath).size(), 1);
}

TEST_F(AccountEndToEndTest, NoSecretReachesAnyLogSink)
{
    auto manager = newManager();
    // Spelled out instead of using signIn(), because the test needs the opened page's state and
    // the redirect's code.
    mk::test::Started<mk::CorvaneAccount> signing(manager->signIn(std::nullopt, std::nullopt, std::nullopt));
    const QUrl back = browse();
    const QString state = QUrlQuery(desktop.openedUrls().constLast()).queryItemValue("state");
    const QString code = QUrlQuery(back).queryItemValue("code");
    ASSERT_TRUE(manager->resume(back));
    signing.wait();
    // Both tokens are copied now because the refresh further down replaces them in storage.
    const QString firstCas = stored()->cas;
    const QString firstRefresh = *stored()->refreshToken;
    clock.advanceSeconds(29 * 86'400); // within two days of expiry: the next request refreshes first
    EXPECT_FALSE(run(manager->getAppDataToken()).error());
    // A failing refresh and a failing request, to exercise the error paths.
    run(manager->authClient().refresh(firstRefresh));
    run(manager->signOut());
    // Without a stored session this takes the other path through sign-out, whose messages are
    // checked too.
    run(manager->signOut());

    QStringList loggedSecrets{password, code, state, firstCas, firstRefresh};
    for (const mk::IdentityRequest& r : server->requests()) {
        // The last part after a space is the secret: "Bearer abc" gives "abc", while a DPoP proof
        // has no space and is taken whole.
        for (const auto& [name, value] : r.headers)
            if (name.compare("DPoP", Qt::CaseInsensitive) == 0 ||
                name.compare("Authorization", Qt::CaseInsensitive) == 0)
                loggedSecrets.append(QString::fromLatin1(value).section(' ', -1));
        if (r.path == IdentityAccounts::exchangePath)
            loggedSecrets.append(QString::fromStdString(nlohmann::json::parse(r.body.toStdString())["code_verifier"]));
    }
    // Five values are listed up front, so at least three must come from the recorded requests.
    // This catches a loop that silently matches nothing.
    ASSERT_GE(loggedSecrets.size(), 8);
    const QString everything = log.everything() + g_messages.join(QLatin1Char('\n'));
    for (const QString& secret : loggedSecrets) {
        // Every string contains the empty string, so an empty entry would look like a leak.
        ASSERT_FALSE(secret.isEmpty());
        // Reports just the length, so that a failure does not print the secret itself.
        EXPECT_FALSE(everything.contains(secret)) << "leaked a secret of " << secret.size() << " characters";
    }
}

TEST_F(AccountEndToEndTest, AWrongStateNeverReachesTheExchange)
{
    auto manager = newManager();
    mk::test::Started<mk::CorvaneAccount> signing(manager->signIn(std::nullopt, std::nullopt, std::nullopt));
    const QUrl back = browse();
    // Changes nothing but the state. The code stays good, so the refusal can come from the state
    // alone.
    QUrl forged = back;
    QUrlQuery query(back);
    query.removeAllQueryItems("state");
    query.addQueryItem("state", "attacker");
    forged.setQuery(query);
    EXPECT_FALSE(manager->resume(forged));
    EXPECT_TRUE(server->requestsTo(IdentityAccounts::exchangePath).isEmpty());
    // The refused redirect left the sign-in pending, so there is still something to cancel.
    EXPECT_TRUE(manager->cancelSignIn());
    EXPECT_EQ(signing.wait().corvaneError(), CorvaneError::authorizationCancelled());
}

TEST_F(AccountEndToEndTest, CancelOnThePageIsACancelledSignIn)
{
    auto manager = newManager();
    mk::test::Started<mk::CorvaneAccount> signing(manager->signIn(std::nullopt, std::nullopt, std::nullopt));
    const QUrl back = browse(QStringLiteral("cancel"));
    EXPECT_EQ(QUrlQuery(back).queryItemValue("error"), QStringLiteral("access_denied"));
    // True means that the redirect belonged to the pending sign-in, even though it ends it with an
    // error.
    EXPECT_TRUE(manager->resume(back));
    EXPECT_EQ(signing.wait().corvaneError(), CorvaneError::authorizationCancelled());
    EXPECT_EQ(manager->state(), mk::CorvaneAccountState::failed(CorvaneError::authorizationCancelled()));
}

TEST_F(AccountEndToEndTest, ARefusedRefreshEndsTheSessionAndAReusedCodeIsRefused)
{
    auto manager = newManager();
    signIn(*manager);
    const mk::StoredSession first = *stored();
    // Spend the refresh token elsewhere: the stand-in ends the session.
    ASSERT_FALSE(run(manager->authClient().refresh(*first.refreshToken)).error());
    EXPECT_EQ(run(manager->authClient().refresh(*first.refreshToken)).corvaneError(),
              CorvaneError::serverError(400, "invalid_grant"));
    // Puts the original session back, so that recovery works with the refresh token that was just
    // refused.
    mk::KeychainStorage("marrowick", std::nullopt, secrets).setJSON(first, "corvane_session");
    // The fallback of true makes a missing result fail the check as well.
    EXPECT_FALSE(run(manager->recoverRejectedSession()).value().value_or(true));
    EXPECT_TRUE(manager->state().isSignedOut());
    EXPECT_FALSE(stored().has_value());
}

// The stand-in's answer to a refresh spends the old refresh token even when
// it also demands a newer client: the rotated session must survive, so the
// next restore can still renew it.
TEST_F(AccountEndToEndTest, AnUpgradeDemandOnARefreshKeepsTheRotatedSession)
{
    auto manager = newManager();
    signIn(*manager);
    const mk::StoredSession before = *stored();
    server->accounts().setDeprecationHeader("client; min-version=9.0.0; reason=old");
    // The call reports the upgrade demand as an error, yet the new tokens from the same answer
    // must already be in storage.
    EXPECT_EQ(run(manager->authClient().refreshSerialized(*before.refreshToken)).corvaneError(),
              CorvaneError::requiresUpgrade("9.0.0"));
    ASSERT_TRUE(stored());
    EXPECT_NE(stored()->refreshToken, before.refreshToken);
    EXPECT_TRUE(server->accounts().isLiveSessionToken(stored()->cas));
    MK_TRY_VERIFY(manager->lastDeprecationNotice().has_value());
    EXPECT_EQ(manager->libVersionPolicy()->minVersion, QStringLiteral("9.0.0"));

    server->accounts().setDeprecationHeader({});
    mk::StoredSession expired = *stored();
    // Only the client's copy is marked as expired, by one second, so restore has to refresh with
    // the rotated token while the clock stays put.
    expired.expiresAt = clock.now().addSeconds(-1);
    mk::KeychainStorage("marrowick", std::nullopt, secrets).setJSON(expired, "corvane_session");
    const auto restored = run(manager->restore(true));
    ASSERT_TRUE(restored.value() && restored.value()->has_value());
    // Signed in alone would not prove the renewal, since a failed refresh can also keep the
    // account; not being offline does.
    EXPECT_FALSE(manager->isOffline());

    server->accounts().setMinimumClientVersion(QStringLiteral("9.0"));
    EXPECT_EQ(run(manager->getAppDataToken()).corvaneError(), CorvaneError::clientKilled());
}

} // namespace
