// The server's PostgreSQL sits behind a network hop that stops forwarding
// (nothing refused, nothing closed: the database just never answers). The
// server goes on taking connections, its health check says within a bound
// that the database does not answer, and all is well again once the hop
// forwards again.
#include "ServerFixture.h"

#include "cloud/docdb/Error.h"
#include "testkit/cloud/postgres/PostgresCluster.h"
#include "testkit/server/StallingRelay.h"

#include <QElapsedTimer>
#include <QTest>

using mk::server::test::ServerFixture;
using nlohmann::json;

namespace {

using namespace mk;

// The health check's status (0 when no answer came within `timeoutMs`) and
// how long it took.
std::pair<int, qint64> healthWithin(const QUrl& base, int timeoutMs)
{
    QNetworkAccessManager manager;
    QUrl url = base;
    url.setPath(QStringLiteral("/v1/health"));
    QNetworkRequest r(url);
    r.setTransferTimeout(timeoutMs);
    QElapsedTimer took;
    took.start();
    QNetworkReply* reply = manager.get(r);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    return {status, took.elapsed()};
}

class DatabaseStallTest : public ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        QString why;
        m_cluster = cloud::testkit::PostgresCluster::startOwn(&why);
        if (!m_cluster)
            GTEST_SKIP() << "no PostgreSQL: " << why.toStdString();
        auto relayed = server::testkit::relayedDatabase(*m_cluster, &why);
        ASSERT_TRUE(relayed.relay) << why.toStdString();
        m_relay = std::move(relayed.relay);
        startServer(relayed.connection);
    }

    void TearDown() override
    {
        // The server goes first: nothing it waits on is held back any more.
        if (m_relay)
            m_relay->resume();
        m_server.reset();
        m_relay.reset();
    }

    std::unique_ptr<cloud::testkit::PostgresCluster> m_cluster;
    std::unique_ptr<server::testkit::StallingRelay> m_relay;
};

} // namespace

TEST_F(DatabaseStallTest, AHangingDatabaseHoldsUpNeitherTheHealthCheckNorNewConnections)
{
    ASSERT_EQ(healthWithin(m_server->baseUrl(), 10'000).first, 200);
    const auto custom = m_mint->createCustomToken("ann");
    const auto [signInStatus, signedIn] = post("/v1/auth/signIn", {{"customToken", custom->toStdString()}});
    ASSERT_EQ(signInStatus, 200) << signedIn.dump();
    m_relay->stall();
    // A refresh waits on the database; nothing else waits for it.
    QNetworkAccessManager manager;
    QUrl refreshUrl = m_server->baseUrl();
    refreshUrl.setPath(QStringLiteral("/v1/auth/refresh"));
    QNetworkRequest refreshRequest(refreshUrl);
    refreshRequest.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    std::unique_ptr<QNetworkReply> refresh(manager.post(
        refreshRequest, QByteArray::fromStdString(json{{"refreshToken", signedIn.value("refreshToken", "")}}.dump())));
    QTest::qWait(200);
    // Asked again and again while the first question still waits: each is
    // told within the bound.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto [status, took] = healthWithin(m_server->baseUrl(), 5'000);
        EXPECT_EQ(status, 503) << "attempt " << attempt << " after " << took << " ms";
        EXPECT_LT(took, 2'500) << "attempt " << attempt;
    }
    // A WebSocket's handshake needs no database.
    server::testkit::WireClient client;
    QElapsedTimer took;
    took.start();
    EXPECT_TRUE(client.open(m_server->webSocketUrl(), 5'000));
    EXPECT_LT(took.elapsed(), 2'000);

    m_relay->resume();
    EXPECT_TRUE(QTest::qWaitFor([&] { return healthWithin(m_server->baseUrl(), 5'000).first == 200; }, 30'000));
    // The operator hears of each change once, not of every check.
    EXPECT_TRUE(serverSays(QStringLiteral("the database answers again"))) << m_heard.toStdString();
    EXPECT_EQ(m_heard.count(QLatin1String("the database does not answer within")), 1) << m_heard.toStdString();
}

// The database went away and came back behind a hop that forwards nothing:
// every connection the server opens anew (its change feed's among them)
// waits for its connect timeout, and none of that waiting is done where
// connections are taken.
TEST_F(DatabaseStallTest, ReopeningConnectionsBehindAStalledHopHoldsUpNoNewConnection)
{
    ASSERT_EQ(healthWithin(m_server->baseUrl(), 10'000).first, 200);
    m_relay->cut();
    m_relay->stall();
    // Past one connect timeout, so a reopening that waits where
    // connections are taken is caught whenever it starts.
    QElapsedTimer during;
    during.start();
    int attempts = 0;
    while (during.elapsed() < 7'000 && attempts < 200) {
        ++attempts;
        server::testkit::WireClient client;
        QElapsedTimer took;
        took.start();
        EXPECT_TRUE(client.open(m_server->webSocketUrl(), 5'000)) << "attempt " << attempts;
        EXPECT_LT(took.elapsed(), 2'000) << "attempt " << attempts << " at " << during.elapsed() << " ms";
        const auto [status, healthTook] = healthWithin(m_server->baseUrl(), 5'000);
        EXPECT_LT(healthTook, 2'500) << "attempt " << attempts << " status " << status;
    }
    m_relay->resume();
    EXPECT_TRUE(QTest::qWaitFor([&] { return healthWithin(m_server->baseUrl(), 5'000).first == 200; }, 30'000));
}

// Signed-in clients read while the hop stalls: each read is answered, as
// unavailable in plain words, well before a client gives up on its answer
// (10 s), however many clients ask at once, and the sessions stay: once the
// hop forwards again the same connections read as before.
TEST_F(DatabaseStallTest, SignedInReadsAreRefusedAsUnavailableWithinABoundWhileTheDatabaseHangs)
{
    constexpr int kClients = 4;
    // The read's own bound, or one new connection's, and a margin for a
    // busy machine.
    constexpr qint64 kAnsweredWithinMs = 8'000;
    std::vector<std::unique_ptr<server::testkit::WireClient>> clients;
    for (int i = 0; i < kClients; ++i) {
        const QString uid = QStringLiteral("reader%1").arg(i);
        clients.push_back(connectAs(uid));
        const auto written = clients.back()->call(
            {{"op", "commit"}, {"writes", json::array({setWrite("mk_users/" + uid + "/t/1", {{"n", {{"i", i}}}})})}});
        ASSERT_TRUE(written && written->value("ok", false)) << (written ? written->dump() : "no answer");
    }
    const auto get = [](int i) {
        return json{{"op", "get"}, {"path", QStringLiteral("mk_users/reader%1/t/1").arg(i).toStdString()}};
    };
    m_relay->stall();
    // Twice: first on the connection that stops answering, then on the
    // ones opened anew behind the stalled hop.
    for (int round = 0; round < 2; ++round) {
        QElapsedTimer took;
        took.start();
        std::vector<qint64> ids;
        for (int i = 0; i < kClients; ++i)
            ids.push_back(clients[size_t(i)]->send(get(i)));
        for (int i = 0; i < kClients; ++i) {
            const auto answer = clients[size_t(i)]->answer(ids[size_t(i)], 15'000);
            ASSERT_TRUE(answer) << "round " << round << " client " << i << " after " << took.elapsed() << " ms";
            EXPECT_LT(took.elapsed(), kAnsweredWithinMs) << "round " << round << " client " << i;
            const json error = answer->value("error", json::object());
            EXPECT_EQ(error.value("code", -1), int(docdb::ErrorCode::unavailable)) << answer->dump();
            // libpq's own words stay in the server's log.
            const std::string message = error.value("message", "");
            EXPECT_FALSE(message.empty()) << answer->dump();
            for (const char* library : {"FATAL", "PQ", "PostgreSQL", "socket"})
                EXPECT_EQ(message.find(library), std::string::npos) << message;
        }
    }
    m_relay->resume();
    for (int i = 0; i < kClients; ++i) {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const auto answer = clients[size_t(i)]->call(get(i), 10'000);
                return answer && answer->value("ok", false);
            },
            30'000))
            << "client " << i;
    }
}
