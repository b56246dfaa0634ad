// The identity server's endpoints served by marrowick-server: a browser
// sign-in on the server's page ends in a database session for the account,
// and the accounts outlive a restart because they live in the key folder
// (on an SQLite file) or the database, which takes in a key folder's.
#include "ServerFixture.h"

#include "cloud/identity/SqliteAccountStore.h"
#include "cloud/postgres/PgConnection.h"
#include "platform/Crypto.h"
#include "support/BrowserStandIn.h"
#include "testkit/cloud/postgres/PostgresCluster.h"

#include <QFileInfo>
#include <QUrlQuery>

using mk::server::test::ServerFixture;
using nlohmann::json;

namespace {

class ServerIdentityTest : public ServerFixture {
protected:
    // The verifier stays with the test until the code is exchanged; only the challenge goes into
    // the browser's address.
    struct Pkce {
        QString verifier;
        QString challenge;
    };

    static Pkce newPkce()
    {
        const QString verifier = QString::fromLatin1(mk::Crypto::base64UrlEncode(*mk::Crypto::randomBytes(32)));
        // The hash is taken over the verifier's encoded text, not over the 32 random bytes,
        // because the exchange sends that text and the server hashes what it gets. Hashing the raw
        // bytes here would make the two disagree.
        return {verifier, QString::fromLatin1(mk::Crypto::base64UrlEncode(mk::Crypto::sha256(verifier.toLatin1())))};
    }

    QUrl authorizeUrl(const Pkce& pkce) const
    {
        QUrl url = m_server->baseUrl();
        url.setPath("/authorize");
        QUrlQuery query = authorizeQuery(pkce.challenge);
        query.addQueryItem("provider", "email");
        url.setQuery(query);
        return url;
    }

    // Page, code, app session, custom token, ID token: the app's whole way in.
    // The account id and an ID token for it.
    std::pair<QString, QString> signInThroughThePage(const QString& email, const QString& action)
    {
        // A fresh pair for each sign-in, so no code can be redeemed with the verifier of an
        // earlier one.
        const Pkce pkce = newPkce();
        mk::testkit::BrowserStandIn browser;
        // The passphrase is the same for every address and action, so an account made with
        // "create_account" can be entered later with "sign_in". The deletion test repeats it word
        // for word and must follow any change here.
        const auto page = browser.submitSignIn(authorizeUrl(pkce), email, "a long enough passphrase", action);
        // The redirect to the app's own scheme is the sign of success: a refused sign-in stays on
        // a web page. The checks in this helper are EXPECT because ASSERT returns no value and
        // cannot be used in a function that has one; callers therefore check the account id
        // themselves.
        EXPECT_EQ(page.location.scheme(), "marrowick") << page.status << " " << page.body.left(300).toStdString();
        const QString code = QUrlQuery(page.location).queryItemValue("code");
        // The code alone is not enough: the verifier must match the challenge given to the page,
        // and the slug and redirect address go along with it.
        auto [status, session] = post("/api/app-sessions/exchange", {{"app_slug", "marrowick"},
                                                                     {"code", code.toStdString()},
                                                                     {"code_verifier", pkce.verifier.toStdString()},
                                                                     {"redirect_uri", "marrowick://auth/callback"},
                                                                     {"client_version", "1.0.0"}});
        EXPECT_EQ(status, 200) << session.dump();
        const QByteArray cas = QByteArray::fromStdString(session.value("cas", ""));
        // The session's "cas" value authorises this call, which turns the app session into a
        // custom token.
        auto [mirrorStatus, mirror] = post("/api/account/firebase-mirror/marrowick", json::object(), cas);
        EXPECT_EQ(mirrorStatus, 200) << mirror.dump();
        // The custom token is traded for an ID token, the kind the WebSocket's "auth" takes.
        auto [signInStatus, grant] = post("/v1/auth/signIn", {{"customToken", mirror.value("custom_token", "")}});
        EXPECT_EQ(signInStatus, 200) << grant.dump();
        return {QString::fromStdString(session.value("corvane_account_id", "")),
                QString::fromStdString(grant.value("idToken", ""))};
    }
};

} // namespace

TEST_F(ServerIdentityTest, BrowserSignInOnTheServerGivesADatabaseSessionAndAccountsSurviveARestart)
{
    startServer();
    QNetworkAccessManager manager;
    QUrl discovery = m_server->baseUrl();
    discovery.setPath("/.well-known/openid-configuration");
    QNetworkReply* reply = manager.get(QNetworkRequest(discovery));
    QEventLoop loop;
    // The reply finishes only while events are processed, so connecting after the request was sent
    // but before exec() cannot miss the signal.
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // With exceptions off, bad JSON gives a discarded value, which fails the is_object() check
    // below instead of throwing.
    const json config = json::parse(reply->readAll().toStdString(), nullptr, false);
    reply->deleteLater();
    ASSERT_TRUE(config.is_object());
    // OpenID Connect clients compare the issuer as an exact string, so a trailing slash would
    // count as a different one.
    EXPECT_EQ(config.value("issuer", ""), m_server->baseUrl().toString(QUrl::StripTrailingSlash).toStdString());

    const auto [accountId, idToken] = signInThroughThePage("ada@example.com", "create_account");
    ASSERT_TRUE(accountId.startsWith("ca_")) << accountId.toStdString();
    // The ID token opens the account's own tree, and only that.
    auto client = std::make_unique<mk::server::testkit::WireClient>();
    ASSERT_TRUE(client->open(m_server->webSocketUrl()));
    auto auth = client->call({{"op", "auth"}, {"idToken", idToken.toStdString()}});
    ASSERT_TRUE(auth && auth->value("uid", "") == accountId.toStdString()) << (auth ? auth->dump() : "no answer");

    // Accounts and sessions are files in the key folder, owner-only.
    const QFileInfo store(keyFolder() + "/identity.sqlite");
    ASSERT_TRUE(store.exists());
    // The mask keeps just the two read bits: mode 0600 leaves nothing, while 0640 would leave
    // ReadGroup and fail.
    EXPECT_EQ(store.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions{});

    // The first process must have ended before the second opens the same key folder; status 0 also
    // shows that it shut down in order.
    ASSERT_EQ(m_server->stop(), 0);
    startServer();
    // "sign_in", not "create_account": the account must be found in what the first run stored.
    const auto [again, _] = signInThroughThePage("ada@example.com", "sign_in");
    EXPECT_EQ(again, accountId);

    // Methods and sizes the loopback stand-in refuses are refused here too.
    auto [status, answer] = post("/api/app-sessions/exchange", {{"padding", std::string(64 * 1024, 'x')}});
    // The padding alone is 65536 bytes and the JSON around it adds some more, so the body is
    // refused for its size before its missing fields matter.
    EXPECT_EQ(status, 413) << answer.dump();
}

TEST_F(ServerIdentityTest, MovingFromTheKeyFolderToPostgresKeepsTheKeyAndTheAccounts)
{
    QString why;
    // Null means that no PostgreSQL can be used on this machine. The test is then skipped rather
    // than failed, with the reason in the message.
    auto* cluster = mk::cloud::testkit::PostgresCluster::shared(&why);
    if (!cluster)
        GTEST_SKIP() << "no PostgreSQL: " << why.toStdString();
    const QString database = cluster->createDatabase(&why);
    ASSERT_FALSE(database.isEmpty()) << why.toStdString();
    // The first run names no database, so the account and the signing key come to lie in the key
    // folder. The second run has the same folder and an empty database to take them into.
    startServer();
    const auto [accountId, idToken] = signInThroughThePage("ada@example.com", "create_account");
    ASSERT_EQ(m_server->stop(), 0);

    startServer(database);
    // A token the old server signed is still good, and the account signs in
    // with its password.
    auto client = std::make_unique<mk::server::testkit::WireClient>();
    ASSERT_TRUE(client->open(m_server->webSocketUrl()));
    auto auth = client->call({{"op", "auth"}, {"idToken", idToken.toStdString()}});
    // The uid comes back only if the signature still verifies, so this covers the key; the sign-in
    // after it covers the account and its password.
    EXPECT_TRUE(auth && auth->value("uid", "") == accountId.toStdString()) << (auth ? auth->dump() : "no answer");
    const auto [again, _] = signInThroughThePage("ada@example.com", "sign_in");
    EXPECT_EQ(again, accountId);
}

// "Delete account" takes the sign-in account with the data, on either engine:
// the password no longer signs in, no row of the identity tables names the
// account, and the change log keeps none of what its documents held. The
// other user's account and data stay.
TEST_F(ServerIdentityTest, DeletingTheAccountRemovesItsSignInAndWhatTheChangeLogHeldOfIt)
{
    // SQLite goes first, so that its half has run before a machine without PostgreSQL skips the
    // rest.
    for (const bool postgres : {false, true}) {
        SCOPED_TRACE(postgres ? "postgres" : "sqlite");
        QString database;
        if (postgres) {
            QString why;
            auto* cluster = mk::cloud::testkit::PostgresCluster::shared(&why);
            if (!cluster)
                GTEST_SKIP() << "no PostgreSQL: " << why.toStdString();
            database = cluster->createDatabase(&why);
            ASSERT_FALSE(database.isEmpty()) << why.toStdString();
        }
        startServer(database);
        const auto [accountId, idToken] = signInThroughThePage("ada@example.com", "create_account");
        const auto [otherId, otherToken] = signInThroughThePage("grace@example.com", "create_account");
        ASSERT_FALSE(accountId.isEmpty());
        for (const auto& [id, token] : {std::pair{accountId, idToken}, std::pair{otherId, otherToken}}) {
            auto client = std::make_unique<mk::server::testkit::WireClient>();
            ASSERT_TRUE(client->open(m_server->webSocketUrl()));
            // This checks just that an answer came. A refused sign-in would show at the commit
            // below, which the rules deny to anyone but the owner.
            ASSERT_TRUE(client->call({{"op", "auth"}, {"idToken", token.toStdString()}}));
            // The account id is part of the path, which is what the search of the change log
            // further down relies on.
            const QString task = "mk_users/" + id + "/tasks/t1";
            const auto written = client->call(
                {{"op", "commit"}, {"writes", json::array({setWrite(task, {{"title", "Call the notary"}})})}});
            ASSERT_TRUE(written && written->value("ok", false)) << (written ? written->dump() : "no answer");
        }

        // The body names no account: whose account goes is decided by the ID token alone.
        const auto [status, answer] = post("/v1/functions/deleteCurrentUserAccount", {{"data", json::object()}},
                                           idToken.toUtf8());
        ASSERT_EQ(status, 200) << answer.dump();

        const Pkce pkce = newPkce();
        // The address and passphrase are those the account was made with, so a wrong password
        // cannot be the cause of the refusal.
        const auto refused = mk::testkit::BrowserStandIn().submitSignIn(authorizeUrl(pkce), "ada@example.com",
                                                                        "a long enough passphrase", "sign_in");
        EXPECT_NE(refused.location.scheme(), "marrowick");
        EXPECT_TRUE(refused.body.contains("Wrong e-mail or password.")) << refused.body.left(300).toStdString();
        const auto [again, _] = signInThroughThePage("grace@example.com", "sign_in");
        EXPECT_EQ(again, otherId);

        if (postgres) {
            QString why;
            auto db = mk::pg::Connection::open(database, &why);
            ASSERT_TRUE(db) << why.toStdString();
            // A failed query counts as -1, which satisfies neither "equals 0" nor "greater than
            // 0", so a misspelt table cannot pass for an empty one.
            const auto count = [&](const char* sql, const QString& id) {
                const auto rows = db->exec(sql, {mk::pg::Param::text(id)});
                return rows ? rows->int64(0, 0) : -1;
            };
            for (const char* sql : {"SELECT count(*) FROM mk_id_accounts WHERE id = $1",
                                    "SELECT count(*) FROM mk_id_sessions WHERE account_id = $1",
                                    "SELECT count(*) FROM mk_id_codes WHERE account_id = $1",
                                    "SELECT count(*) FROM mk_id_consents WHERE account_id = $1",
                                    "SELECT count(*) FROM mk_id_captures WHERE body LIKE '%' || $1 || '%'"}) {
                SCOPED_TRACE(sql);
                EXPECT_EQ(count(sql, accountId), 0);
            }
            // Rows of the log may stay as long as their data is NULL. An underscore in the id is a
            // wildcard to LIKE, which can only widen the match, so a count of zero still means
            // that nothing is held.
            const char* held = "SELECT count(*) FROM mk_changes WHERE data IS NOT NULL AND (collection LIKE '%' || $1 "
                               "|| '%' OR id LIKE '%' || $1 || '%')";
            EXPECT_EQ(count(held, accountId), 0);
            // The counter-check: the same query finds the other user's rows, so the zero above
            // does not come from a pattern that matches nothing.
            EXPECT_GT(count(held, otherId), 0);
            EXPECT_EQ(count("SELECT count(*) FROM mk_id_accounts WHERE id = $1", otherId), 1);
        } else {
            QString why;
            auto store = mk::SqliteAccountStore::open(keyFolder() + "/identity.sqlite", &why);
            ASSERT_TRUE(store) << why.toStdString();
            const auto gone = store->account(accountId);
            // Two separate questions: ok() says that the lookup worked, has_value() whether there
            // is such an account. A deleted account is a successful lookup without a value.
            ASSERT_TRUE(gone.ok());
            EXPECT_FALSE(gone->has_value());
            const auto kept = store->account(otherId);
            ASSERT_TRUE(kept.ok());
            EXPECT_TRUE(kept->has_value());
        }
        ASSERT_EQ(m_server->stop(), 0);
    }
}
