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
#include <QWebSocket>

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

// Clients that sign in and go at once, while the server is full and lets the
// signed-out ones go to make room: sessions end on the thread that serves
// them and on the one that takes connections at the same time, and the
// server goes on serving. A race between the two threads letting a socket go
// showed here about once in eighty runs (under the sanitizers, as a crash or
// a server that took no more connections).
TEST_F(SignedInSessionsTest, SessionsEndingFromBothSidesAtOnceLeaveTheServerServing)
{
    QString why;
    mk::cloud::testkit::PostgresCluster* cluster = mk::cloud::testkit::PostgresCluster::shared(&why);
    if (!cluster)
        GTEST_SKIP() << "no PostgreSQL: " << why.toStdString();
    const QString database = cluster->createDatabase(&why);
    ASSERT_FALSE(database.isEmpty()) << why.toStdString();
    startServer(database, 0, {"--max-connections", "24", "--max-connections-per-address", "24"});
    const std::string token = signIn("alice").toStdString();
    const QString signIn = QString::fromStdString(json{{"id", 1}, {"op", "auth"}, {"idToken", token}}.dump());
    const QString signOut = QString::fromStdString(json{{"id", 2}, {"op", "auth"}, {"idToken", "not a token"}}.dump());
    const QString commit = QString::fromStdString(
        json{{"id", 3}, {"op", "commit"}, {"writes", json::array({setWrite("mk_users/alice/t/1", {{"n", 1}})})}}
            .dump());

    // Each client signs in; then, by its number, it goes itself at once, goes
    // after a request, or signs out and waits to be let go for a newcomer.
    constexpr int kClients = 400;
    std::vector<std::unique_ptr<QWebSocket>> clients;
    int ended = 0;
    for (int i = 0; i < kClients; ++i) {
        auto* socket = clients.emplace_back(std::make_unique<QWebSocket>()).get();
        QObject::connect(socket, &QWebSocket::connected, socket, [=] { socket->sendTextMessage(signIn); });
        QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [=](const QString& text) {
            const json message = json::parse(text.toStdString(), nullptr, false);
            const int id = message.value("id", 0);
            if (id == 1 && i % 3 == 0)
                socket->abort();
            else if (id == 1 && i % 3 == 1)
                socket->sendTextMessage(commit);
            else if (id == 1)
                socket->sendTextMessage(signOut);
            else if (id == 3)
                socket->close();
        });
        QObject::connect(socket, &QWebSocket::disconnected, socket, [&ended] { ++ended; });
        socket->open(m_server->webSocketUrl());
        // A few at a time, so most get in and the full server makes room.
        if (i % 8 == 7)
            QTest::qWait(5);
    }
    // The last ones to sign out stay until the sign-in deadline; the rest
    // have ended by then.
    (void)QTest::qWaitFor([&] { return ended >= kClients * 2 / 3; }, 5'000);
    for (auto& socket : clients)
        if (socket->state() != QAbstractSocket::UnconnectedState && socket->state() != QAbstractSocket::ClosingState)
            socket->abort();
    clients.clear();

    ASSERT_EQ(m_server->process().state(), QProcess::Running) << m_server->output().toStdString();
    // Room again once the server has let the last of them go.
    mk::server::testkit::WireClient after;
    ASSERT_TRUE(QTest::qWaitFor([&] { return after.open(m_server->webSocketUrl(), 1'000); }, 10'000))
        << m_server->output().toStdString();
    const auto answer = after.call({{"op", "auth"}, {"idToken", token}});
    EXPECT_TRUE(answer && answer->value("ok", false)) << m_server->output().toStdString();
    EXPECT_EQ(m_server->stop(), 0) << m_server->output().toStdString();
}
