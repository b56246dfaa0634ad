// Two server processes on one PostgreSQL database and no shared folder (one
// has a key folder of its own, the other none), as behind a load balancer:
// every step of a sign-in may land on either, and so may every refresh.
#include "ServerFixture.h"

#include "cloud/postgres/PgConnection.h"
#include "platform/Crypto.h"
#include "support/BrowserStandIn.h"
#include "support/DPoPProofMaker.h"
#include "testkit/cloud/postgres/PostgresCluster.h"

#include <QDateTime>
#include <QDir>
#include <QUrlQuery>

using mk::server::test::ServerFixture;
using mk::server::testkit::ServerProcess;
using mk::server::testkit::WireClient;
using nlohmann::json;

namespace {

class SharedStateServersTest : public ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        QString why;
        auto* cluster = mk::cloud::testkit::PostgresCluster::shared(&why);
        if (!cluster)
            GTEST_SKIP() << "no PostgreSQL: " << why.toStdString();
        m_database = cluster->createDatabase(&why);
        ASSERT_FALSE(m_database.isEmpty()) << why.toStdString();
        // A key folder of its own, which must stay empty.
        ASSERT_TRUE(QDir().mkpath(m_dir.filePath("own-keys")));
        for (const QStringList& own : {QStringList{}, QStringList{"--key-folder", m_dir.filePath("own-keys")}}) {
            auto server = std::make_unique<ServerProcess>(QStringLiteral(MK_SERVER_PROGRAM));
            // One address for both, as behind a load balancer: a proof
            // names it, whichever process checks it.
            ASSERT_TRUE(server->start(QStringList{"--database", m_database, "--public-url", publicUrl} + own))
                << server->output().toStdString();
            m_servers.push_back(std::move(server));
        }
    }

    ServerProcess& at(int i) { return *m_servers[size_t(i)]; }

    std::pair<int, json> postTo(int i, const QString& path, const json& body, const QByteArray& bearer = {},
                                const QByteArray& dpop = {})
    {
        return ServerFixture::postTo(at(i), path, body, bearer, dpop);
    }

    QUrl urlAt(int i, const QString& path, const QUrlQuery& query = {})
    {
        QUrl url = at(i).baseUrl();
        url.setPath(path);
        url.setQuery(query);
        return url;
    }

    static inline const QString publicUrl = QStringLiteral("http://localhost:8443");
    QString m_database;
    std::vector<std::unique_ptr<ServerProcess>> m_servers;
};

} // namespace

TEST_F(SharedStateServersTest, ASignInAndItsRefreshesWorkWhicheverProcessTakesEachStep)
{
    // The page from one process, the form posted to the other.
    const QString verifier = QString::fromLatin1(mk::Crypto::base64UrlEncode(*mk::Crypto::randomBytes(32)));
    const QString challenge = QString::fromLatin1(mk::Crypto::base64UrlEncode(mk::Crypto::sha256(verifier.toLatin1())));
    mk::testkit::BrowserStandIn browser;
    const auto page = browser.get(urlAt(0, "/authorize", authorizeQuery(challenge)));
    ASSERT_EQ(page.status, 200);
    const auto done = browser.submitPage(urlAt(1, "/authorize"), page.body, "ada@example.com",
                                         "a long enough passphrase", "create_account");
    ASSERT_EQ(done.location.scheme(), "marrowick") << done.status << " " << done.body.left(300).toStdString();

    // The code spent on the first, the app session used on the second.
    auto [exchanged, session] = postTo(0, "/api/app-sessions/exchange",
                                       {{"app_slug", "marrowick"},
                                        {"code", QUrlQuery(done.location).queryItemValue("code").toStdString()},
                                        {"code_verifier", verifier.toStdString()},
                                        {"redirect_uri", "marrowick://auth/callback"},
                                        {"client_version", "1.0.0"}});
    ASSERT_EQ(exchanged, 200) << session.dump();
    const std::string accountId = session.value("corvane_account_id", "");
    auto [mirrored, mirror] = postTo(1, "/api/account/firebase-mirror/marrowick", json::object(),
                                     QByteArray::fromStdString(session.value("cas", "")));
    ASSERT_EQ(mirrored, 200) << mirror.dump();
    // The app session's own refresh, on the other process.
    auto [renewed, renewal] = postTo(1, "/api/app-sessions/refresh",
                                     {{"app_slug", "marrowick"},
                                      {"refresh_token", session.value("refresh_token", "")},
                                      {"client_version", "1.0.0"}});
    ASSERT_EQ(renewed, 200) << renewal.dump();

    // Signed in through the first, served by the second.
    auto [signedIn, grant] = postTo(0, "/v1/auth/signIn", {{"customToken", mirror.value("custom_token", "")}});
    ASSERT_EQ(signedIn, 200) << grant.dump();
    WireClient client;
    ASSERT_TRUE(client.open(at(1).webSocketUrl()));
    const auto auth = client.call({{"op", "auth"}, {"idToken", grant.value("idToken", "")}});
    ASSERT_TRUE(auth && auth->value("uid", "") == accountId) << (auth ? auth->dump() : "no answer");

    // Refreshes alternate between the processes; each token is good once,
    // wherever it is spent.
    std::string refresh = grant.value("refreshToken", "");
    const std::string first = refresh;
    for (int i : {1, 0, 1}) {
        auto [status, next] = postTo(i, "/v1/auth/refresh", {{"refreshToken", refresh}});
        ASSERT_EQ(status, 200) << i << " " << next.dump();
        refresh = next.value("refreshToken", "");
    }
    auto [replayed, refusal] = postTo(0, "/v1/auth/refresh", {{"refreshToken", first}});
    EXPECT_EQ(replayed, 401) << refusal.dump();
    // The replay ended the session for the newest token too, on both.
    auto [after, ended] = postTo(1, "/v1/auth/refresh", {{"refreshToken", refresh}});
    EXPECT_EQ(after, 401) << ended.dump();

    // The account is there for the other process's page too.
    const auto again = browser.submitSignIn(urlAt(1, "/authorize", authorizeQuery(challenge)), "ada@example.com",
                                            "a long enough passphrase");
    EXPECT_EQ(again.location.scheme(), "marrowick") << again.status << " " << again.body.left(300).toStdString();

    // A consent with a proof on one process; the same proof replayed on the
    // other is refused. An opt-in on the other.
    const QString cas = QString::fromStdString(renewal.value("cas", ""));
    const mk::testkit::DPoPProofMaker proofs;
    const QByteArray proof = proofs.make("POST", QUrl(publicUrl + "/api/account/consents"), cas,
                                         QDateTime::currentSecsSinceEpoch());
    const json consent{{"kind", "terms"}, {"version", "1"}, {"surface", "signin"}, {"verbatim_text", "I agree"}};
    EXPECT_EQ(postTo(0, "/api/account/consents", consent, cas.toUtf8(), proof).first, 200);
    EXPECT_EQ(postTo(1, "/api/account/consents", consent, cas.toUtf8(), proof).first, 401);
    EXPECT_EQ(postTo(1, "/api/v1/contacts/capture",
                     {{"email", "ada@example.com"},
                      {"list_slug", "news"},
                      {"app_slug", "marrowick"},
                      {"source_type", "signin"},
                      {"consent_method", "explicit_checkbox"},
                      {"consent_text", "Yes"},
                      {"consent_version", "1"},
                      {"corvane_account_id", accountId}})
                  .first,
              200);

    // Everything is in the database, and no secret is there in the clear.
    auto db = mk::pg::Connection::open(m_database);
    ASSERT_TRUE(db);
    for (const auto& [table, rows] : std::vector<std::pair<const char*, int>>{
             {"mk_id_accounts", 1}, {"mk_id_consents", 1}, {"mk_id_captures", 1}, {"mk_signing_key", 1}}) {
        const auto counted = db->exec((std::string("SELECT count(*) FROM ") + table).c_str());
        ASSERT_TRUE(counted);
        EXPECT_EQ(counted->int64(0, 0), rows) << table;
    }
    const std::vector<std::string> secrets{"a long enough passphrase",
                                           session.value("cas", ""),
                                           session.value("refresh_token", ""),
                                           renewal.value("refresh_token", ""),
                                           first,
                                           refresh};
    for (const char* table : {"mk_id_accounts", "mk_id_sessions", "mk_id_codes", "mk_id_spent_refresh_tokens",
                              "mk_auth_sessions", "mk_id_forms"}) {
        const auto all = db->exec((std::string("SELECT t::text FROM ") + table + " t").c_str());
        ASSERT_TRUE(all) << table;
        for (int r = 0; r < all->count(); ++r)
            for (const std::string& secret : secrets)
                EXPECT_FALSE(all->text(r, 0).contains(QString::fromStdString(secret))) << table;
    }

    // Nothing of it went into a folder.
    EXPECT_TRUE(QDir(m_dir.filePath("own-keys")).entryList(QDir::Files | QDir::Hidden).isEmpty());
}
