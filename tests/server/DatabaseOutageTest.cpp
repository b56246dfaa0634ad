// The server's PostgreSQL stops at once and starts again, as in an outage:
// sign-ins survive it. A refresh meanwhile is refused as retryable (503 with
// Retry-After, in the server's own words), the health check says the
// database does not answer, and the same refresh token works once it is
// back. The app keeps its session through it.
#include "ServerFixture.h"

#include "app/ServerBackend.h"
#include "cloud/auth/Auth.h"
#include "testkit/cloud/postgres/PostgresCluster.h"
#include "testkit/platform/MemorySecureStorage.h"

#include <QCoro/QCoroTask>
#include <QTest>

using mk::server::test::ServerFixture;
using nlohmann::json;

namespace {

using namespace mk;

// What is left of an HTTP exchange once its reply is gone. The status stays 0 when no HTTP
// response came at all, and `retryAfter` is empty when the header was absent.
struct Answer {
    int status = 0;
    json body;
    QByteArray retryAfter;
};

// Blocks the caller but keeps events running until the reply finishes. A body makes it a POST,
// even an empty JSON object; no body makes it a GET. Each call has its own manager, so no client
// connection is carried over from an earlier request.
Answer request(const QUrl& base, const QString& path, const std::optional<json>& body = std::nullopt)
{
    QNetworkAccessManager manager;
    QUrl url = base;
    url.setPath(path);
    QNetworkRequest r(url);
    r.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply* reply = body ? manager.post(r, QByteArray::fromStdString(body->dump())) : manager.get(r);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished will not emit the signal again, and the loop would then
    // never quit.
    if (!reply->isFinished())
        loop.exec();
    // With exceptions turned off, a body that is not JSON parses to a discarded value instead of
    // throwing. Everything is copied out here because the manager, which owns the reply, is
    // destroyed on return.
    Answer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                  json::parse(reply->readAll().toStdString(), nullptr, false), reply->rawHeader("Retry-After")};
    reply->deleteLater();
    return answer;
}

class DatabaseOutageTest : public ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        QString why;
        // A cluster of its own: the others' tests share theirs.
        m_cluster = cloud::testkit::PostgresCluster::startOwn(&why);
        // Skipping in SetUp also keeps the test body from running, so no test meets a null
        // m_cluster or a server that was not started.
        if (!m_cluster)
            GTEST_SKIP() << "no PostgreSQL: " << why.toStdString();
        const QString database = m_cluster->createDatabase(&why);
        ASSERT_FALSE(database.isEmpty()) << why.toStdString();
        startServer(database);
    }

    Answer health() { return request(m_server->baseUrl(), "/v1/health"); }
    Answer refresh(const QString& token)
    {
        return request(m_server->baseUrl(), "/v1/auth/refresh", json{{"refreshToken", token.toStdString()}});
    }

    // Waits until the server itself reports health again, since a running database does not yet
    // mean that the server has reached it. A test about the very first request after a restart
    // must call startAgain itself, because this polling would use that request up.
    void restartDatabase()
    {
        QString why;
        ASSERT_TRUE(m_cluster->startAgain(&why)) << why.toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return health().status == 200; }, 20'000));
    }

    // libpq's own words stay in the server's log.
    static void expectPlainSentence(const std::string& message)
    {
        // Checked first, because an empty message would pass every search below. Those searches
        // are case-sensitive and match inside longer words too.
        EXPECT_FALSE(message.empty());
        for (const char* library : {"server", "connection", "socket", "FATAL", "ERROR", "PQ", "PostgreSQL"})
            EXPECT_EQ(message.find(library), std::string::npos) << message;
    }

    static void expectRetryable(const Answer& answer)
    {
        EXPECT_EQ(answer.status, 503) << answer.body.dump();
        EXPECT_FALSE(answer.retryAfter.isEmpty()) << "a 503 says when to try again";
        // The defaults turn a missing error object or code into a failed expectation that prints
        // the body, instead of an exception.
        const json error = answer.body.value("error", json::object());
        EXPECT_EQ(error.value("code", -1), int(docdb::ErrorCode::unavailable)) << answer.body.dump();
        expectPlainSentence(error.value("message", ""));
    }

    std::unique_ptr<cloud::testkit::PostgresCluster> m_cluster;
};

} // namespace

TEST_F(DatabaseOutageTest, ARefreshWhileTheDatabaseIsDownIsRetryableAndTheSameTokenWorksOnceItIsBack)
{
    const auto custom = m_mint->createCustomToken("ann");
    const Answer signedIn = request(m_server->baseUrl(), "/v1/auth/signIn",
                                    json{{"customToken", custom->toStdString()}});
    ASSERT_EQ(signedIn.status, 200) << signedIn.body.dump();
    const QString token = QString::fromStdString(signedIn.body.value("refreshToken", ""));
    // Shows the health check passing beforehand, so the 503 further down can be put down to the
    // stopped database.
    const Answer up = health();
    EXPECT_EQ(up.status, 200);
    EXPECT_EQ(up.body.value("database", ""), "ok") << up.body.dump();

    m_cluster->stopImmediately();
    // Asked twice with the same token, so that one refused refresh is seen not to change the
    // answer to the next.
    for (int attempt = 0; attempt < 2; ++attempt)
        expectRetryable(refresh(token));
    const Answer down = health();
    EXPECT_EQ(down.status, 503) << down.body.dump();
    EXPECT_EQ(down.body.value("database", ""), "unavailable") << down.body.dump();

    restartDatabase();
    // This is the token from before the outage: the two refused refreshes must not have used it
    // up.
    const Answer refreshed = refresh(token);
    ASSERT_EQ(refreshed.status, 200) << refreshed.body.dump();
    // The token handed out after the outage has to work in its turn, so the chain of refreshes
    // goes on.
    EXPECT_EQ(refresh(QString::fromStdString(refreshed.body.value("refreshToken", ""))).status, 200);
}

// A refresh whose answer never arrived is sent again: the same next token
// comes back, over HTTP as in the token server.
TEST_F(DatabaseOutageTest, ARefreshSentAgainIsAnsweredWithTheSameNextToken)
{
    const auto custom = m_mint->createCustomToken("ann");
    const Answer signedIn = request(m_server->baseUrl(), "/v1/auth/signIn",
                                    json{{"customToken", custom->toStdString()}});
    ASSERT_EQ(signedIn.status, 200) << signedIn.body.dump();
    const QString token = QString::fromStdString(signedIn.body.value("refreshToken", ""));
    // This answer does arrive, but the test acts like a client that never saw it and sends the old
    // token once more.
    const Answer lost = refresh(token);
    ASSERT_EQ(lost.status, 200) << lost.body.dump();
    const Answer again = refresh(token);
    ASSERT_EQ(again.status, 200) << again.body.dump();
    EXPECT_EQ(again.body.value("refreshToken", ""), lost.body.value("refreshToken", ""));
    // Equal tokens alone would not show that the repeated one is usable, so it is spent here.
    EXPECT_EQ(refresh(QString::fromStdString(again.body.value("refreshToken", ""))).status, 200);
}

TEST_F(DatabaseOutageTest, TheAppKeepsItsSessionWhileTheDatabaseIsDown)
{
    ServerConnection connection;
    connection.baseUrl = m_server->baseUrl();
    MemorySecureStorage secrets;
    // Derived from the same connection settings as the backend's, so it names the entry under
    // which that backend keeps its session.
    const QString item = ServerBackend::sessionAccount(connection);
    // The backend is given a pointer to `secrets`, which is therefore declared first and destroyed
    // last.
    ServerBackend backend(connection, {}, &secrets);
    auto user = QCoro::waitFor(backend.auth().signInWithCustomToken(*m_mint->createCustomToken("ann")));
    ASSERT_TRUE(user.ok()) << user.error().toString().toStdString();

    m_cluster->stopImmediately();
    // Passing true asks for a new token instead of the one in hand, so the call depends on the
    // server and meets the outage.
    const auto refused = QCoro::waitFor(backend.auth().getIDTokenResult(true));
    ASSERT_FALSE(refused.ok());
    // The code has to be unavailable, which says nothing against the session itself. The checks
    // below then look for the user both in memory and in the secure storage.
    EXPECT_EQ(refused.error().code, auth::AuthErrorCode::unavailable) << refused.error().toString().toStdString();
    ASSERT_TRUE(backend.auth().currentUser());
    EXPECT_EQ(backend.auth().currentUser()->uid, "ann");
    EXPECT_TRUE(secrets.get(ServerBackend::kSessionService, item).isOk()) << "the kept session stays";

    restartDatabase();
    const auto refreshed = QCoro::waitFor(backend.auth().getIDTokenResult(true));
    ASSERT_TRUE(refreshed.ok()) << refreshed.error().toString().toStdString();
    EXPECT_EQ(m_mint->verifyIdToken(refreshed->token)->uid, "ann");
}

TEST_F(DatabaseOutageTest, AWriteWhileTheDatabaseIsDownIsRefusedAsUnavailableInPlainWords)
{
    auto client = connectAs("ann");
    // A commit that succeeds first shows that the client and this kind of write work, so the
    // refusal below comes from the outage.
    const auto before = client->call({{"op", "commit"}, {"writes", json::array({setWrite("mk_users/ann/t/1", {})})}});
    ASSERT_TRUE(before && before->value("ok", false)) << (before ? before->dump() : "no answer");

    m_cluster->stopImmediately();
    const auto refused = client->call({{"op", "commit"}, {"writes", json::array({setWrite("mk_users/ann/t/2", {})})}});
    // The client's own connection outlives the database: the refusal must arrive as an answer, not
    // as silence.
    ASSERT_TRUE(refused);
    const json error = refused->value("error", json::object());
    EXPECT_EQ(error.value("code", -1), int(docdb::ErrorCode::unavailable)) << refused->dump();
    expectPlainSentence(error.value("message", ""));
}

// A process that sat idle through a restart of its database finds its broken
// connections before it answers with them: the first health check and the
// first refresh after the restart are answered as usual.
TEST_F(DatabaseOutageTest, TheFirstRequestsAfterARestartAreAnsweredOnFreshConnections)
{
    const auto custom = m_mint->createCustomToken("ann");
    const Answer signedIn = request(m_server->baseUrl(), "/v1/auth/signIn",
                                    json{{"customToken", custom->toStdString()}});
    ASSERT_EQ(signedIn.status, 200) << signedIn.body.dump();
    ASSERT_EQ(health().status, 200);
    for (int restart = 0; restart < 2; ++restart) {
        SCOPED_TRACE(testing::Message() << "restart " << restart);
        m_cluster->stopImmediately();
        // Starts the database without restartDatabase, whose repeated health checks could hide a
        // first request failing on a broken connection.
        QString why;
        ASSERT_TRUE(m_cluster->startAgain(&why)) << why.toStdString();
        const Answer up = health();
        EXPECT_EQ(up.status, 200) << up.body.dump();
        // Both rounds send the token from the original sign-in. In the second round it has already
        // been refreshed once, and is answered again as a repeated refresh.
        const Answer refreshed = refresh(QString::fromStdString(signedIn.body.value("refreshToken", "")));
        EXPECT_EQ(refreshed.status, 200) << refreshed.body.dump();
    }
}
