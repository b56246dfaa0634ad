// The document storage's database sits behind a network hop that stops
// forwarding: the database never answers, nothing is refused or closed, so
// neither TCP nor the database's own statement limit is ever heard. Every
// call of the storage (the reads behind a signed-in get, a commit) answers
// "unavailable" within its bound instead of waiting, and the storage serves
// again once the hop forwards.
#include "cloud/docdb/PostgresStorage.h"
#include "testkit/cloud/postgres/PostgresCluster.h"
#include "testkit/server/StallingRelay.h"

#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <future>

namespace {

using namespace mk;
using docdb::ErrorCode;
using docdb::PostgresStorage;

constexpr int kAnswerWithinMs = 1'500;
// A call that fails at once: it may have waited a moment for a new
// connection, no more.
constexpr qint64 kAtOnceMs = PostgresStorage::kWaitForOpeningMs + 250;
// A call may also open a new connection, bounded by its connect timeout.
constexpr int kHeardWithinMs = kAnswerWithinMs + 5'000 + 1'500;

class DocumentStorageStallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString why;
        cloud::testkit::PostgresCluster* cluster = cloud::testkit::PostgresCluster::shared(&why);
        if (!cluster)
            GTEST_SKIP() << "no PostgreSQL: " << why.toStdString();
        auto relayed = server::testkit::relayedDatabase(*cluster, &why);
        ASSERT_TRUE(relayed.relay) << why.toStdString();
        m_relay = std::move(relayed.relay);
        auto opened = PostgresStorage::open(relayed.connection, kAnswerWithinMs);
        ASSERT_TRUE(opened.ok()) << opened.error().toString().toStdString();
        m_storage = std::move(*opened);
    }

    void TearDown() override
    {
        if (m_relay)
            m_relay->resume();
        m_storage.reset();
        m_relay.reset();
    }

    // Runs `call` on a thread of its own and returns its error, or
    // "answered late" when it did not return within the bound (the relay is
    // then resumed, so the call ends and the test can go on).
    docdb::Status within(const std::function<docdb::Status()>& call, qint64* took)
    {
        QElapsedTimer timer;
        timer.start();
        auto running = std::async(std::launch::async, call);
        if (running.wait_for(std::chrono::milliseconds(kHeardWithinMs)) != std::future_status::ready) {
            m_relay->resume();
            running.wait();
            *took = timer.elapsed();
            return docdb::Error::internal(QStringLiteral("answered late"));
        }
        *took = timer.elapsed();
        return running.get();
    }

    docdb::Status write(const QString& id)
    {
        if (auto err = m_storage->begin())
            return err;
        if (auto err = m_storage->put(u"c", id, "x", 1, 1, 1)) {
            m_storage->rollback();
            return err;
        }
        return m_storage->commit();
    }

    docdb::Status load(const QString& id)
    {
        auto r = m_storage->load(u"c", id);
        if (!r.ok())
            return r.error();
        if (!r->has_value())
            return docdb::Error::internal(QStringLiteral("not found"));
        return std::nullopt;
    }

    std::unique_ptr<server::testkit::StallingRelay> m_relay;
    std::unique_ptr<PostgresStorage> m_storage;
};

} // namespace

TEST_F(DocumentStorageStallTest, EveryCallAnswersUnavailableWithinItsBoundAndServesAgainOnceTheHopForwards)
{
    ASSERT_FALSE(write(QStringLiteral("before")));
    ASSERT_FALSE(load(QStringLiteral("before")));

    struct Case {
        const char* name;
        std::function<docdb::Status()> call;
        bool stallFirst; // else the call stalls the hop itself, halfway
        bool resumeAfter = true;
    };
    const Case cases[] = {
        {"a read", [this] { return load(QStringLiteral("before")); }, true, false},
        {"a read again while the hop still stalls, on a new connection",
         [this] { return load(QStringLiteral("before")); }, true},
        {"a transaction begun", [this] { return write(QStringLiteral("stalled-begin")); }, true},
        // The writes and the commit travel after the transaction began: the
        // answer to the commit is what never comes. It is never reported as
        // done.
        {"a commit",
         [this]() -> docdb::Status {
             if (auto err = m_storage->begin())
                 return docdb::Error::internal(QStringLiteral("begin failed: ") + err->message);
             if (auto err = m_storage->put(u"c", u"stalled-commit", "x", 2, 2, 2))
                 return err;
             m_relay->stall();
             return m_storage->commit();
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stallFirst)
            m_relay->stall();
        qint64 took = 0;
        const docdb::Status status = within(c.call, &took);
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(status->code, ErrorCode::unavailable) << status->toString().toStdString() << " after " << took;
        EXPECT_LT(took, kHeardWithinMs);

        if (!c.resumeAfter)
            continue;
        // Once the hop forwards, the storage serves on a fresh connection.
        m_relay->resume();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !load(QStringLiteral("before")); }, 15'000));
        EXPECT_FALSE(write(QStringLiteral("after")));
    }
}

// However long the hop stalls, only the first call waits for the database:
// the ones after it, reads and transactions, answer unavailable at once
// while new connections are tried away from them, and the storage serves
// again soon after the hop forwards.
TEST_F(DocumentStorageStallTest, OnlyTheFirstCallWaitsHoweverLongTheHopStalls)
{
    ASSERT_FALSE(write(QStringLiteral("before")));
    m_relay->stall();
    qint64 took = 0;
    const docdb::Status first = within([this] { return load(QStringLiteral("before")); }, &took);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->code, ErrorCode::unavailable) << first->toString().toStdString() << " after " << took;

    // Long enough for new connections to be tried more than once.
    const std::function<docdb::Status()> calls[] = {
        [this] { return load(QStringLiteral("before")); },
        [this] { return write(QStringLiteral("stalled")); },
    };
    qint64 longest = 0;
    int made = 0;
    QElapsedTimer stalled;
    stalled.start();
    while (stalled.elapsed() < 3 * PostgresStorage::kRetryConnectAfterMs) {
        for (const auto& call : calls) {
            const docdb::Status status = within(call, &took);
            ASSERT_TRUE(status.has_value()) << "call " << made;
            EXPECT_EQ(status->code, ErrorCode::unavailable) << status->toString().toStdString();
            longest = std::max(longest, took);
            ++made;
        }
        QTest::qWait(100);
    }
    EXPECT_LT(longest, kAtOnceMs) << made << " calls while the hop stalled";

    m_relay->resume();
    QElapsedTimer back;
    back.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !load(QStringLiteral("before")); },
                                PostgresStorage::kRetryConnectAfterMs + kHeardWithinMs));
    EXPECT_FALSE(write(QStringLiteral("after")));
}

// A storage let go while a new connection is being tried behind the stalled
// hop ends within the connect timeout, the connection closed with it.
TEST_F(DocumentStorageStallTest, AStorageLetGoWhileAConnectionIsTriedEndsWithinTheConnectTimeout)
{
    ASSERT_FALSE(write(QStringLiteral("before")));
    m_relay->stall();
    qint64 took = 0;
    ASSERT_TRUE(within([this] { return load(QStringLiteral("before")); }, &took).has_value());
    // The first call after the pause starts a try, which waits on the hop.
    QTest::qWait(PostgresStorage::kRetryConnectAfterMs + 100);
    ASSERT_TRUE(within([this] { return load(QStringLiteral("before")); }, &took).has_value());
    EXPECT_LT(took, kAtOnceMs);
    const docdb::Status ended = within(
        [this]() -> docdb::Status {
            m_storage.reset();
            return std::nullopt;
        },
        &took);
    EXPECT_FALSE(ended.has_value()) << ended->toString().toStdString();
}

// A database that refused a connection and is back is used by the first call
// after the pause: the new connection is opened away from the calls, but one
// that opens at once serves the call that asked for it.
TEST_F(DocumentStorageStallTest, TheFirstCallAfterARefusedDatabaseIsBackIsServed)
{
    ASSERT_FALSE(write(QStringLiteral("before")));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        m_relay->cut();
        qint64 took = 0;
        const docdb::Status refused = within([this] { return load(QStringLiteral("before")); }, &took);
        ASSERT_TRUE(refused.has_value());
        EXPECT_EQ(refused->code, ErrorCode::unavailable) << refused->toString().toStdString();
        m_relay->resume();
        QTest::qWait(PostgresStorage::kRetryConnectAfterMs + 100);
        EXPECT_FALSE(load(QStringLiteral("before")));
    }
}
