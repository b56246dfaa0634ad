// A signed-in client is served apart from the connections that come and go
// without signing in: what holds up the thread that takes new connections
// (floods of them, a database that keeps it waiting) does not hold up the
// signed-in client's answers, and the limits still reach a session that is
// served apart.
#include "ServerFixture.h"
#include "cloud/postgres/PgConnection.h"
#include "testkit/cloud/postgres/PostgresCluster.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

using mk::server::test::ServerFixture;
using json = nlohmann::json;

namespace {

class SignedInSessionsTest : public ServerFixture {};

} // namespace

TEST_F(SignedInSessionsTest, ASignedInClientIsAnsweredWhileTheThreadTakingConnectionsWaits)
{
    QString why;
    mk::cloud::testkit::PostgresCluster* cluster = mk::cloud::testkit::PostgresCluster::shared(&why);
    if (!cluster)
        GTEST_SKIP() << "no PostgreSQL: " << why.toStdString();
    const QString database = cluster->createDatabase(&why);
    ASSERT_FALSE(database.isEmpty()) << why.toStdString();
    startServer(database);
    auto client = connectAs("alice");
    ASSERT_TRUE(client->call({{"op", "get"}, {"path", "mk_users/alice/t/1"}}));

    // A token refresh is answered on the thread that takes connections; with
    // the sessions' table locked it waits there until the lock goes.
    auto locker = mk::pg::Connection::open(database, &why);
    ASSERT_TRUE(locker) << why.toStdString();
    ASSERT_TRUE(locker->exec("BEGIN"));
    ASSERT_TRUE(locker->exec("LOCK TABLE mk_auth_sessions IN ACCESS EXCLUSIVE MODE"));
    QNetworkAccessManager manager;
    QUrl url = m_server->baseUrl();
    url.setPath(QStringLiteral("/v1/auth/refresh"));
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply* refresh = manager.post(request, QByteArrayLiteral(R"({"refreshToken": "not a token"})"));
    // Sent and taken in before the client asks.
    QTest::qWait(500);
    ASSERT_FALSE(refresh->isFinished()) << "the refresh did not wait for the lock";

    const auto answer = client->call({{"op", "get"}, {"path", "mk_users/alice/t/1"}}, 5'000);
    EXPECT_TRUE(answer && answer->value("ok", false)) << "the signed-in client waited for a stranger's refresh";

    ASSERT_TRUE(locker->exec("ROLLBACK"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return refresh->isFinished(); }, 10'000));
    EXPECT_EQ(refresh->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 401);
    refresh->deleteLater();
}

TEST_F(SignedInSessionsTest, ASessionServedApartThatSignsOutMustSignInAgainInTime)
{
    startServer({}, 0, {"--sign-in-timeout", "1"});
    auto client = connectAs("alice");
    // Well past the deadline, still open: it is signed in.
    QTest::qWait(1'500);
    ASSERT_TRUE(client->call({{"op", "get"}, {"path", "mk_users/alice/t/1"}}));

    const auto refused = client->call({{"op", "auth"}, {"idToken", "not a token"}});
    ASSERT_TRUE(refused && refused->contains("error")) << (refused ? refused->dump() : "no answer");
    EXPECT_TRUE(client->waitClosed(10'000)) << "a session that signed out stayed open past the sign-in deadline";
}
