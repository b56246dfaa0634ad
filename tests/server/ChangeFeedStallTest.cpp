// The change feed's database sits behind a network hop that stops
// forwarding just as the feed asks to LISTEN: the answer never comes, and
// nothing is refused or closed. The feed gives up within its bound, and
// listens again once the hop forwards.
#include "cloud/docdb/PostgresChangeFeed.h"
#include "cloud/docdb/PostgresStorage.h"
#include "testkit/cloud/postgres/PostgresCluster.h"
#include "testkit/server/StallingRelay.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <future>

namespace {

using namespace mk;

constexpr int kAnswerWithinMs = 1'500;
// The connection itself opens through the hop before it stalls.
constexpr int kHeardWithinMs = kAnswerWithinMs + 5'000;

TEST(ChangeFeedStallTest, AListenWhoseAnswerNeverComesIsGivenUpWithinItsBoundAndTriedAgain)
{
    QString why;
    cloud::testkit::PostgresCluster* cluster = cloud::testkit::PostgresCluster::shared(&why);
    if (!cluster)
        GTEST_SKIP() << "no PostgreSQL: " << why.toStdString();
    auto relayed = server::testkit::relayedDatabase(*cluster, &why);
    ASSERT_TRUE(relayed.relay) << why.toStdString();
    server::testkit::StallingRelay& relay = *relayed.relay;

    // Twice: the first time and again once the first connection was given
    // up, on a connection of its own.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        relay.stallAtClientText("LISTEN");
        docdb::PostgresChangeFeed feed(relayed.connection, kAnswerWithinMs);
        // Should the feed wait for ever, the hop forwards again after the
        // bound, so the test fails instead of hanging.
        std::promise<void> answered;
        bool late = false;
        auto watchdog = std::async(std::launch::async, [&relay, &late, heard = answered.get_future()] {
            if (heard.wait_for(std::chrono::milliseconds(kHeardWithinMs)) != std::future_status::ready) {
                late = true;
                relay.resume();
            }
        });
        QElapsedTimer took;
        took.start();
        const docdb::Status started = feed.start();
        const qint64 tookMs = took.elapsed();
        answered.set_value();
        watchdog.wait();
        EXPECT_FALSE(late) << "the feed waited " << tookMs << " ms for its LISTEN";
        ASSERT_TRUE(started.has_value()) << "listening after " << tookMs << " ms";
        EXPECT_EQ(started->code, docdb::ErrorCode::unavailable) << started->toString().toStdString();
        EXPECT_FALSE(feed.isListening());

        // It tries again by itself, and hears commits once the hop forwards.
        relay.resume();
        ASSERT_TRUE(QTest::qWaitFor([&] { return feed.isListening(); }, 15'000));
        QSignalSpy committed(&feed, &docdb::PostgresChangeFeed::committed);
        PGconn* other = PQconnectdb(relayed.direct.toUtf8().constData());
        ASSERT_EQ(PQstatus(other), CONNECTION_OK) << PQerrorMessage(other);
        const QByteArray notify = QByteArray("NOTIFY ") + docdb::PostgresStorage::kChannel + ", '" +
                                  QByteArray::number(4200 + round) + "'";
        PQclear(PQexec(other, notify.constData()));
        PQfinish(other);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                for (const QList<QVariant>& args : committed)
                    if (args.at(0).toLongLong() == 4200 + round)
                        return true;
                return false;
            },
            10'000));
    }
}

} // namespace
