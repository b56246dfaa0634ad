// Several server processes on one PostgreSQL database: each client hears
// every commit, whichever process took it, once and in order.
#include "ServerFixture.h"

#include "testkit/cloud/postgres/PostgresCluster.h"

#include <QTest>

using mk::cloud::testkit::PostgresCluster;
using mk::server::test::ServerFixture;
using mk::server::testkit::ServerProcess;
using mk::server::testkit::WireClient;
using json = nlohmann::json;

namespace {

// Gives each test two server processes on one newly created database: m_server from the fixture
// and m_second started here. Nothing but the database is passed to both, so a test can commit
// through one and observe through the other.
class MultiServerTest : public ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        QString why;
        PostgresCluster* cluster = PostgresCluster::shared(&why);
        // The skip returns from SetUp and gtest then leaves the test body out, so m_second may
        // still be null at teardown.
        if (!cluster)
            GTEST_SKIP() << "no PostgreSQL: " << why.toStdString();
        m_database = cluster->createDatabase(&why);
        ASSERT_FALSE(m_database.isEmpty()) << why.toStdString();
        startServer(m_database);
        m_second = std::make_unique<ServerProcess>(QStringLiteral(MK_SERVER_PROGRAM));
        // No folder shared: the first process took the fixture's key into
        // the database, where the second finds it.
        ASSERT_TRUE(m_second->start({"--database", m_database})) << m_second->output().toStdString();
    }

    // Opens a socket to the chosen process and signs it in with a token from the fixture's signIn,
    // whichever process that is. The checks are EXPECT because ASSERT cannot be used in a function
    // that returns a value.
    std::unique_ptr<WireClient> connectTo(ServerProcess& server, const QString& uid)
    {
        auto client = std::make_unique<WireClient>();
        EXPECT_TRUE(client->open(server.webSocketUrl()));
        const auto answer = client->call({{"op", "auth"}, {"idToken", signIn(uid).toStdString()}});
        EXPECT_TRUE(answer && answer->value("ok", false));
        return client;
    }

    QString m_database;
    std::unique_ptr<ServerProcess> m_second;
};

// Every document version a listener was told about, in delivery order.
std::vector<std::pair<std::string, qint64>> versionsSeen(const WireClient& client, qint64 target)
{
    std::vector<std::pair<std::string, qint64>> out;
    // A change without a version is recorded as 0, which fails the caller's check that versions
    // grow from 0.
    for (const json& d : client.deliveries(target))
        for (const json& c : d["snapshot"].value("changes", json::array()))
            out.emplace_back(c["doc"]["path"].get<std::string>(), c["doc"].value("version", qint64(0)));
    return out;
}

} // namespace

TEST_F(MultiServerTest, ListenersHearCommitsMadeThroughTheOtherProcessOnceAndInOrder)
{
    auto listener = connectTo(*m_server, "alice");
    auto writer = connectTo(*m_second, "alice");
    // The listener's answer is awaited before the first write, so the commits below happen while
    // it is attached. Target 7 is the key its deliveries are looked up by.
    const auto attached = listener->call(
        {{"op", "listen"}, {"target", 7}, {"query", {{"collection", "mk_users/alice/tasks"}}}});
    ASSERT_TRUE(attached && attached->value("ok", false));

    // Must stay even: i % 2 sends write 29, the last, to t1, and the wait below looks for n = 29
    // there.
    constexpr int writes = 30;
    for (int i = 0; i < writes; ++i) {
        // The same two documents over and over: order matters.
        const QString path = QStringLiteral("mk_users/alice/tasks/t%1").arg(i % 2);
        // Each commit is answered before the next is sent, which fixes the order the listener is
        // held to.
        const auto ok = writer->call(
            {{"op", "commit"}, {"writes", json::array({setWrite(path, {{"n", {{"i", i}}}})})}});
        ASSERT_TRUE(ok && ok->value("ok", false)) << (ok ? ok->dump() : "no answer");
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto d = listener->deliveries(7);
            if (d.empty())
                return false;
            for (const json& c : d.back()["snapshot"].value("changes", json::array()))
                if (c["doc"]["path"] == "mk_users/alice/tasks/t1" && c["doc"]["data"]["n"] == json{{"i", writes - 1}})
                    return true;
            return false;
        },
        15'000));

    // Each document's versions arrive strictly increasing: nothing twice,
    // nothing out of order.
    std::map<std::string, qint64> newest;
    // A path seen for the first time starts at 0 in the map, so its first version must be above 0.
    // Gaps are allowed; a repeat or a step back fails.
    for (const auto& [path, version] : versionsSeen(*listener, 7)) {
        EXPECT_GT(version, newest[path]) << path;
        newest[path] = version;
    }
    EXPECT_EQ(newest.size(), 2u);
}

TEST_F(MultiServerTest, AProcessKilledMidBatchLeavesAllOrNothing)
{
    auto writer = connectTo(*m_second, "alice");
    json writes = json::array();
    for (int i = 0; i < 3000; ++i)
        writes.push_back(setWrite(QStringLiteral("mk_users/alice/bulk/d%1").arg(i), {{"i", {{"i", i}}}}));
    // Sent without waiting for the answer, so the kill may land before, during or after the
    // commit. Waiting would leave only the finished case to test.
    writer->send({{"op", "commit"}, {"writes", writes}});
    m_second->kill();

    // Read through the first process, which is still running.
    auto reader = connectTo(*m_server, "alice");
    const auto all = reader->call({{"op", "query"}, {"query", {{"collection", "mk_users/alice/bulk"}}}});
    ASSERT_TRUE(all && all->value("ok", false)) << (all ? all->dump() : "no answer");
    const size_t count = (*all)["snapshot"]["docs"].size();
    EXPECT_TRUE(count == 0 || count == 3000) << count;
}
