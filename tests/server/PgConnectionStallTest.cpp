// The server's small-state connection (accounts, sessions) reaches its
// database through a network hop that stops forwarding: nothing is refused
// or closed. Only the call that found the database unheard waits its bounds;
// the calls queued behind it, on other threads, fail at once, and the
// connection serves again soon after the hop forwards.
#include "cloud/postgres/PgConnection.h"
#include "testkit/cloud/postgres/PostgresCluster.h"
#include "testkit/server/StallingRelay.h"

#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

#include <future>
#include <vector>

namespace {

using namespace mk;

constexpr int kConnectSeconds = 2;
constexpr int kAnswerWithinMs = 1'500;

TEST(PgConnectionStallTest, OnlyTheCallThatFoundTheDatabaseUnheardWaitsItsBounds)
{
    QString why;
    cloud::testkit::PostgresCluster* cluster = cloud::testkit::PostgresCluster::shared(&why);
    if (!cluster)
        GTEST_SKIP() << "no PostgreSQL: " << why.toStdString();
    auto relayed = server::testkit::relayedDatabase(*cluster, &why);
    ASSERT_TRUE(relayed.relay) << why.toStdString();
    server::testkit::StallingRelay& relay = *relayed.relay;
    auto connection = pg::Connection::open(relayed.connection, &why);
    ASSERT_TRUE(connection) << why.toStdString();
    connection->setBounds(kConnectSeconds, kAnswerWithinMs);
    ASSERT_TRUE(connection->exec("SELECT 1"));

    // Each shape of a database gone unheard: the hop stalls under an open
    // connection (the statement is not answered), or the connection is
    // opened anew behind a stalled hop (the connect is not answered).
    for (const bool dropFirst : {false, true}) {
        SCOPED_TRACE(dropFirst ? "opened anew behind the hop" : "the hop stalls under the connection");
        if (dropFirst) {
            // The database ends the idle connection; the next call opens one.
            relay.cut();
            QTest::qWait(200);
            relay.resume();
        }
        relay.stall();
        QElapsedTimer first;
        first.start();
        EXPECT_FALSE(connection->exec("SELECT 1"));
        EXPECT_LT(first.elapsed(), kConnectSeconds * 1000 + kAnswerWithinMs + 1'000);

        // Callers from several threads at once: each fails at once.
        std::vector<std::future<qint64>> callers;
        for (int i = 0; i < 6; ++i)
            callers.push_back(std::async(std::launch::async, [&] {
                QElapsedTimer timer;
                timer.start();
                EXPECT_FALSE(connection->exec("SELECT 1"));
                return timer.elapsed();
            }));
        for (auto& caller : callers)
            EXPECT_LT(caller.get(), 250);

        relay.resume();
        EXPECT_TRUE(QTest::qWaitFor([&] { return connection->exec("SELECT 1").has_value(); },
                                    pg::Connection::kQuietAfterUnheardMs + kConnectSeconds * 1000 + kAnswerWithinMs));
    }
}

} // namespace
