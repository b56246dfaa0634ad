// The browser sign-in while the accounts' database fails: the user is told
// that sign-in is unavailable, never that the password is wrong or that the
// page expired, and the page they have signs them in once it answers again.
#include "ServerFixture.h"

#include "cloud/postgres/PgConnection.h"
#include "platform/Crypto.h"
#include "support/BrowserStandIn.h"
#include "testkit/cloud/postgres/PostgresCluster.h"

#include <QTest>
#include <QUrlQuery>

using mk::server::test::ServerFixture;
using mk::testkit::BrowserStandIn;

namespace {

using namespace mk;

const QString kEmail = QStringLiteral("ada@example.com");
const QString kPassword = QStringLiteral("a long enough passphrase");

class SignInOutageTest : public ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        QString why;
        // A cluster of its own: it is stopped.
        m_cluster = cloud::testkit::PostgresCluster::startOwn(&why);
        if (!m_cluster)
            GTEST_SKIP() << "no PostgreSQL: " << why.toStdString();
        m_database = m_cluster->createDatabase(&why);
        ASSERT_FALSE(m_database.isEmpty()) << why.toStdString();
        startServer(m_database);
    }

    static QString newVerifier() { return QString::fromLatin1(Crypto::base64UrlEncode(*Crypto::randomBytes(32))); }

    // The sign-in page for an app that proves it asked with `verifier`.
    QUrl authorizeUrl(const QString& verifier = newVerifier()) const
    {
        const QString challenge = QString::fromLatin1(Crypto::base64UrlEncode(Crypto::sha256(verifier.toLatin1())));
        QUrl url = m_server->baseUrl();
        url.setPath("/authorize");
        url.setQuery(authorizeQuery(challenge));
        return url;
    }

    // Runs `sql` on a connection of the test's own.
    void run(const char* sql)
    {
        QString why;
        auto db = pg::Connection::open(m_database, &why);
        ASSERT_TRUE(db) << why.toStdString();
        ASSERT_TRUE(db->exec(sql)) << db->lastError().toStdString();
    }

    bool healthy()
    {
        QUrl url = m_server->baseUrl();
        url.setPath("/v1/health");
        return m_browser.get(url).status == 200;
    }

    std::unique_ptr<cloud::testkit::PostgresCluster> m_cluster;
    QString m_database;
    BrowserStandIn m_browser;
};

struct Outage {
    const char* name;
    // Makes the database fail the sign-in's statements, and mends it.
    std::function<void()> begin;
    std::function<void()> end;
};

} // namespace

TEST_F(SignInOutageTest, AFailingDatabaseIsToldAsUnavailableAndThePageWorksOnceItAnswers)
{
    const auto created = m_browser.submitSignIn(authorizeUrl(), kEmail, kPassword, "create_account");
    ASSERT_EQ(created.location.scheme(), "marrowick") << created.status << " " << created.body.toStdString();

    const auto restart = [this] {
        QString why;
        ASSERT_TRUE(m_cluster->startAgain(&why)) << why.toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return healthy(); }, 20'000));
    };
    const std::vector<Outage> outages{
        // The forms answer, the accounts do not: the password is never
        // checked, so it must not be called wrong.
        {"the accounts cannot be read", [this] { run("ALTER TABLE mk_id_accounts RENAME TO mk_id_accounts_away"); },
         [this] { run("ALTER TABLE mk_id_accounts_away RENAME TO mk_id_accounts"); }},
        // The accounts answer, the guesses do not: a guess that cannot be
        // counted is not checked, or guesses would go past every limit.
        {"the guesses cannot be read", [this] { run("ALTER TABLE mk_id_guesses RENAME TO mk_id_guesses_away"); },
         [this] { run("ALTER TABLE mk_id_guesses_away RENAME TO mk_id_guesses"); }},
        // Nothing answers: the page did not expire, it could not be read.
        {"the database is down", [this] { m_cluster->stopImmediately(); }, restart},
    };
    for (const Outage& outage : outages) {
        SCOPED_TRACE(outage.name);
        const auto page = m_browser.get(authorizeUrl());
        ASSERT_EQ(page.status, 200);
        outage.begin();

        const auto refused = m_browser.submitPage(authorizeUrl(), page.body, kEmail, kPassword);
        EXPECT_FALSE(refused.location.isValid()) << refused.location.toString().toStdString();
        EXPECT_TRUE(refused.body.contains("Sign-in is unavailable right now.")) << refused.body.toStdString();
        for (const char* misleading : {"Wrong e-mail or password.", "This sign-in page has expired."})
            EXPECT_FALSE(refused.body.contains(misleading)) << misleading;

        outage.end();
        // The page in the browser now: the one shown again with a fresh
        // form, or else the one the user goes back to.
        const QByteArray open = BrowserStandIn::formId(refused.body).isEmpty() ? page.body : refused.body;
        const auto signedIn = m_browser.submitPage(authorizeUrl(), open, kEmail, kPassword);
        EXPECT_EQ(signedIn.location.scheme(), "marrowick")
            << signedIn.status << " " << signedIn.body.left(300).toStdString();
    }
}

TEST_F(SignInOutageTest, ACodeOrSessionThatCannotBeReadIsNotCalledInvalidAndWorksOnceItCanBe)
{
    const QString verifier = newVerifier();
    const auto created = m_browser.submitSignIn(authorizeUrl(verifier), kEmail, kPassword, "create_account");
    ASSERT_EQ(created.location.scheme(), "marrowick") << created.status << " " << created.body.toStdString();
    const json exchange{{"app_slug", "marrowick"},
                        {"code", QUrlQuery(created.location).queryItemValue("code").toStdString()},
                        {"code_verifier", verifier.toStdString()},
                        {"redirect_uri", "marrowick://auth/callback"},
                        {"client_version", "1.0.0"}};

    run("ALTER TABLE mk_id_codes RENAME TO mk_id_codes_away");
    const auto [refused, why] = post("/api/app-sessions/exchange", exchange);
    EXPECT_EQ(refused, 503) << why.dump();
    EXPECT_EQ(why.value("error", ""), "temporarily_unavailable");

    run("ALTER TABLE mk_id_codes_away RENAME TO mk_id_codes");
    const auto [status, session] = post("/api/app-sessions/exchange", exchange);
    ASSERT_EQ(status, 200) << session.dump();
    EXPECT_FALSE(session.value("cas", "").empty());

    // Nor is a session that cannot be read ended: its refresh token is still
    // good once the store answers.
    const json refresh{{"app_slug", "marrowick"}, {"refresh_token", session.value("refresh_token", "")}};
    run("ALTER TABLE mk_id_sessions RENAME TO mk_id_sessions_away");
    const auto [notNow, notNowWhy] = post("/api/app-sessions/refresh", refresh);
    EXPECT_EQ(notNow, 503) << notNowWhy.dump();
    EXPECT_EQ(notNowWhy.value("error", ""), "temporarily_unavailable");
    // Nor is a request the session signs told its session is bad (the app
    // would sign its user out): the mirror answers once the store does.
    const QByteArray cas = QByteArray::fromStdString(session.value("cas", ""));
    const QString mirror = QStringLiteral("/api/account/firebase-mirror/marrowick");
    const auto [mirrorNotNow, mirrorWhy] = post(mirror, json::object(), cas);
    EXPECT_EQ(mirrorNotNow, 503) << mirrorWhy.dump();
    EXPECT_EQ(mirrorWhy.value("error", ""), "temporarily_unavailable");
    run("ALTER TABLE mk_id_sessions_away RENAME TO mk_id_sessions");
    const auto [mirrored, custom] = post(mirror, json::object(), cas);
    EXPECT_EQ(mirrored, 200) << custom.dump();
    const auto [refreshed, tokens] = post("/api/app-sessions/refresh", refresh);
    EXPECT_EQ(refreshed, 200) << tokens.dump();
}
