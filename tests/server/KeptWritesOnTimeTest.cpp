// Kept writes reach the server soon after it can take them, whatever the
// path did meanwhile: a pause after an outage stays short and ends with the
// next edit; a connection that goes silent (a path dying without a reset, a
// server process that hangs) is given up, and the app's next connection goes
// to a process that serves. The timings are shortened or lengthened so that
// only the defence under test can get a write out.
#include "ServerFixture.h"

#include "cloud/docdb/Database.h"
#include "cloud/docdb/RemoteBackend.h"
#include "testkit/cloud/postgres/PostgresCluster.h"
#include "testkit/server/FaultyWireRelay.h"
#include "testkit/server/SilentPathRelay.h"

#include "support/ParamNames.h"
#include "support/WaitUntil.h"
#include <QCoro/QCoroTask>
#include <QTest>
#include <atomic>
#include <csignal>

using namespace mk::docdb;
using mk::server::test::ServerFixture;
using mk::server::testkit::FaultyWireRelay;
using mk::server::testkit::ServerProcess;
using mk::server::testkit::SilentPathRelay;

namespace {

// Long enough that a write held by it never arrives while the test waits.
constexpr int kNever = 3'600'000;
// How long the test waits for what the defence makes happen at once.
constexpr int kPatience = 60'000;

const QString kTasks = QStringLiteral("mk_users/alice/tasks");

class KeptWritesOnTimeTest : public ServerFixture {
protected:
    std::shared_ptr<RemoteBackend> appAt(const QUrl& url, RemoteTiming timing, int requestTimeoutMs = kNever)
    {
        auto backend = std::make_shared<RemoteBackend>(
            RemoteBackend::Options{url, std::nullopt, requestTimeoutMs, {}, timing});
        backend->setIdToken(signIn("alice"));
        return backend;
    }

    static std::unique_ptr<Database> clientOf(std::shared_ptr<RemoteBackend> backend)
    {
        auto db = std::make_unique<Database>(std::move(backend));
        db->setCaller(CallerIdentity{"alice", std::nullopt, std::nullopt});
        return db;
    }

    // What the server holds of task `id`: its "n", or -1 when it has none.
    static qint64 onServer(Database& reader, const QString& id)
    {
        const auto snap = QCoro::waitFor(reader.document(kTasks + "/" + id).get());
        if (!snap.ok() || !snap->exists() || !snap->value("n"))
            return -1;
        return snap->value("n")->asInt().value_or(-1);
    }
};

bool isCommit(const nlohmann::json& request)
{
    return request.value("op", std::string()) == "commit";
}

} // namespace

TEST_F(KeptWritesOnTimeTest, AnEditMadeWhileTheServerCannotTakeWritesEndsThePause)
{
    startServer();
    FaultyWireRelay relay(m_server->webSocketUrl());
    std::atomic<bool> away{true};
    relay.setPolicy([&](const nlohmann::json& request) {
        return away && isCommit(request) ? FaultyWireRelay::Fault::refuseUnavailable : FaultyWireRelay::Fault::none;
    });
    // A pause once begun would outlast the test: only the next edit ends it.
    RemoteTiming timing;
    timing.firstWritePauseMs = kNever;
    timing.longestWritePauseMs = kNever;
    auto backend = appAt(relay.url(), timing);
    ASSERT_TRUE(backend->waitConnected(kPatience));
    auto alice = clientOf(backend);
    std::vector<int> done;
    alice->document(kTasks + "/a").set({{"n", 1}}, [&](const Status& s) { done.push_back(s ? -1 : 1); });
    MK_TRY_VERIFY_WITH_TIMEOUT(relay.faults() >= 1, kPatience);

    // The database is back; the user edits again.
    away = false;
    alice->document(kTasks + "/b").set({{"n", 2}}, [&](const Status& s) { done.push_back(s ? -1 : 2); });
    MK_TRY_COMPARE_WITH_TIMEOUT(done.size(), size_t(2), kPatience);
    EXPECT_EQ(done, (std::vector<int>{1, 2})) << "both taken, the older first";
    EXPECT_EQ(backend->pendingWriteCount(), 0u);
}

TEST_F(KeptWritesOnTimeTest, AWriteRefusedThroughALongOutageIsTriedAgainWithinTheLongestPause)
{
    startServer();
    FaultyWireRelay relay(m_server->webSocketUrl());
    // The outage lasts for this many tries of the first write: twice as many
    // as a doubling pause needs to reach any cap it has.
    constexpr int kRefusals = 24;
    std::atomic<int> refused{0};
    relay.setPolicy([&](const nlohmann::json& request) {
        if (isCommit(request) && refused < kRefusals) {
            ++refused;
            return FaultyWireRelay::Fault::refuseUnavailable;
        }
        return FaultyWireRelay::Fault::none;
    });
    RemoteTiming timing;
    timing.firstWritePauseMs = 1;
    timing.longestWritePauseMs = 5;
    auto backend = appAt(relay.url(), timing);
    ASSERT_TRUE(backend->waitConnected(kPatience));
    auto alice = clientOf(backend);
    // One write, so that each refusal is one more try of it.
    std::optional<Status> taken;
    alice->document(kTasks + "/only").set({{"n", 7}}, [&](const Status& s) { taken = s; });
    MK_TRY_VERIFY_WITH_TIMEOUT(taken.has_value(), kPatience);
    EXPECT_FALSE(*taken);
    EXPECT_EQ(refused.load(), kRefusals);
    auto reader = clientOf(appAt(m_server->webSocketUrl(), {}));
    EXPECT_EQ(onServer(*reader, "only"), 7);
}

namespace {

// How a connection is made to go silent, and which watch must notice.
struct SilentCase {
    const char* name;
    bool hangProcess; // SIGSTOP the process (else: the path drops everything)
    bool byPing; // the ping notices (else: the deadline of a request)
};
MK_PRINT_ROW_AS(SilentCase, name)

class SilentConnectionTest : public KeptWritesOnTimeTest, public ::testing::WithParamInterface<SilentCase> {
protected:
    void SetUp() override
    {
        KeptWritesOnTimeTest::SetUp();
        QString why;
        auto* cluster = mk::cloud::testkit::PostgresCluster::shared(&why);
        if (!cluster)
            GTEST_SKIP() << "no PostgreSQL: " << why.toStdString();
        const QString database = cluster->createDatabase(&why);
        ASSERT_FALSE(database.isEmpty()) << why.toStdString();
        startServer(database);
        m_second = std::make_unique<ServerProcess>(QStringLiteral(MK_SERVER_PROGRAM));
        ASSERT_TRUE(m_second->start({"--database", database})) << m_second->output().toStdString();
    }

    void TearDown() override
    {
        if (m_stopped)
            ::kill(m_stopped, SIGCONT);
        KeptWritesOnTimeTest::TearDown();
    }

    std::unique_ptr<ServerProcess> m_second;
    pid_t m_stopped = 0;
};

} // namespace

TEST_P(SilentConnectionTest, WritesGoThroughAProcessThatServesOnceTheConnectionIsSilent)
{
    const SilentCase c = GetParam();
    // Two processes on one database behind one address; the address sends
    // new connections to the first until it is seen to fail.
    SilentPathRelay balancer(quint16(m_server->baseUrl().port()));
    RemoteTiming timing;
    timing.pingEveryMs = c.byPing ? 50 : kNever;
    timing.silentAfterMs = c.byPing ? 500 : kNever;
    auto backend = appAt(balancer.webSocketUrl(), timing, c.byPing ? kNever : 1000);
    ASSERT_TRUE(backend->waitConnected(kPatience));
    auto alice = clientOf(backend);
    ASSERT_FALSE(QCoro::waitFor(alice->document(kTasks + "/before").set({{"n", 0}})));
    const int connections = balancer.accepted();
    // Signed in before the first process hangs: it is where sign-ins go.
    auto reader = clientOf(appAt(m_second->webSocketUrl(), {}));

    if (c.hangProcess) {
        m_stopped = pid_t(m_server->process().processId());
        ASSERT_EQ(::kill(m_stopped, SIGSTOP), 0);
    } else {
        balancer.silenceOpenConnections();
    }
    balancer.pointAt(quint16(m_second->baseUrl().port()));
    int taken = 0;
    for (int i = 0; i < 5; ++i)
        alice->document(kTasks + "/during").set({{"n", i}}, [&](const Status& s) { taken += s ? 0 : 1; });
    MK_TRY_COMPARE_WITH_TIMEOUT(taken, 5, kPatience);
    EXPECT_GT(balancer.accepted(), connections) << "a new connection was made";
    EXPECT_EQ(onServer(*reader, "during"), 4);
    EXPECT_EQ(onServer(*reader, "before"), 0);
}

INSTANTIATE_TEST_SUITE_P(Paths, SilentConnectionTest,
                         ::testing::Values(SilentCase{"HungProcessNoticedByPing", true, true},
                                           SilentCase{"SilentPathNoticedByPing", false, true},
                                           SilentCase{"HungProcessNoticedByRequestDeadline", true, false},
                                           SilentCase{"SilentPathNoticedByRequestDeadline", false, false}),
                         [](const auto& row) { return std::string(row.param.name); });
