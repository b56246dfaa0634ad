// The app's database client while the server is away or slow: every write
// shows at once, is kept on disk, outlives a restart of the app and reaches
// the server in order once it is back; a write the server refuses falls back
// to the server's state and is reported; no call waits on the network.
#include "ServerFixture.h"

#include "cloud/docdb/Database.h"
#include "cloud/docdb/Engine.h"
#include "cloud/docdb/RemoteBackend.h"
#include "cloud/docdb/RemoteConnection.h"
#include "testkit/server/HeldConnectionRelay.h"

#include "support/WaitUntil.h"
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTest>
#include <csignal>

using namespace mk::docdb;
using mk::server::test::ServerFixture;

namespace {

class OfflineWritesTest : public ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        startServer();
        m_port = quint16(m_server->baseUrl().port());
        m_url = m_server->webSocketUrl();
    }

    // The app's client: a remote backend keeping its writes in `file`.
    std::shared_ptr<RemoteBackend> backendFor(const QString& idToken, const QString& file, int timeoutMs = 10'000,
                                              std::optional<QUrl> url = std::nullopt)
    {
        auto backend = std::make_shared<RemoteBackend>(
            RemoteBackend::Options{url.value_or(m_url), std::nullopt, timeoutMs, file});
        backend->setIdToken(idToken);
        return backend;
    }

    static std::unique_ptr<Database> clientOf(std::shared_ptr<RemoteBackend> backend, const QString& uid)
    {
        auto db = std::make_unique<Database>(std::move(backend));
        db->setCaller(CallerIdentity{uid, std::nullopt, std::nullopt});
        return db;
    }

    template <typename T>
    static auto wait(QCoro::Task<T>&& task)
    {
        return QCoro::waitFor(std::move(task));
    }

    // The server's stored state of a document, read as an administrator
    // straight from its file while the server is stopped.
    Result<std::shared_ptr<Engine>> openServerFile() { return Engine::open(m_dir.filePath("docs.db")); }

    quint16 m_port = 0;
    QUrl m_url;
};

} // namespace

TEST_F(OfflineWritesTest, HundredEditsMadeOfflineAcrossARestartAllArriveInOrder)
{
    const QString token = signIn("alice");
    const QString kept = m_dir.filePath("app/server-writes.sqlite");
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath("app")));
    const auto tasks = QStringLiteral("mk_users/alice/tasks");

    // First run: online, then the server goes away mid-session.
    {
        auto backend = backendFor(token, kept);
        ASSERT_TRUE(backend->waitConnected(10'000));
        auto alice = clientOf(backend, "alice");
        ASSERT_FALSE(wait(alice->document(tasks + "/first").set({{"n", -1}})));
        std::vector<QuerySnapshot> seen;
        auto reg = alice->collection(tasks).addSnapshotListener([&](const Result<QuerySnapshot>& r) {
            if (r.ok())
                seen.push_back(*r);
        });
        MK_TRY_COMPARE_WITH_TIMEOUT(seen.size(), size_t(1), 10'000);

        ASSERT_EQ(m_server->stop(), 0);
        MK_TRY_VERIFY_WITH_TIMEOUT(!backend->isConnected(), 10'000);
        int completions = 0;
        for (int i = 0; i < 50; ++i) {
            // Each edit also moves one shared counter: only the order of
            // arrival decides its last value.
            WriteBatch b = alice->batch();
            b.set(alice->document(QStringLiteral("%1/t%2").arg(tasks).arg(i, 3, 10, QChar('0'))), {{"n", i}});
            b.set(alice->document(tasks + "/last"), {{"n", i}});
            b.commit([&](const Status&) { ++completions; });
        }
        // Shown at once, as the engine in this process would show them.
        MK_TRY_COMPARE_WITH_TIMEOUT(seen.back().size(), size_t(52), 10'000);
        EXPECT_EQ(*seen.back().documents().back().value("n"), Value(49)) << "the last write wins on the screen too";
        EXPECT_EQ(completions, 0) << "nothing is reported done before the server took it";
        EXPECT_EQ(backend->pendingWriteCount(), 50u);
        reg.remove();
    }

    // Second run, still without the server: the kept writes are there, and
    // more are made.
    auto backend = backendFor(token, kept);
    EXPECT_EQ(backend->pendingWriteCount(), 50u);
    auto alice = clientOf(backend, "alice");
    // The screen shows what the server last said with the kept writes on it,
    // before the server is back.
    std::vector<QuerySnapshot> shown;
    auto reg = alice->collection(tasks).addSnapshotListener([&](const Result<QuerySnapshot>& r) {
        if (r.ok())
            shown.push_back(*r);
    });
    MK_TRY_VERIFY_WITH_TIMEOUT(!shown.empty() && shown.back().size() == 52, 10'000);
    EXPECT_EQ(shown.back().ids().first(), "first");
    for (int i = 50; i < 100; ++i) {
        WriteBatch b = alice->batch();
        b.set(alice->document(QStringLiteral("%1/t%2").arg(tasks).arg(i, 3, 10, QChar('0'))), {{"n", i}});
        b.set(alice->document(tasks + "/last"), {{"n", i}});
        b.commit({});
    }
    EXPECT_EQ(backend->pendingWriteCount(), 100u);
    MK_TRY_COMPARE_WITH_TIMEOUT(shown.back().size(), size_t(102), 10'000);

    // The server comes back on its address: everything goes out by itself.
    startServer({}, m_port);
    MK_TRY_COMPARE_WITH_TIMEOUT(backend->pendingWriteCount(), size_t(0), 30'000);

    auto reader = clientOf(backendFor(signIn("alice"), {}), "alice");
    auto all = wait(reader->collection(tasks).get());
    ASSERT_TRUE(all.ok()) << all.error().toString().toStdString();
    ASSERT_EQ(all->size(), size_t(102));
    // In order: each edit's document was committed after the one before.
    qint64 previous = 0;
    for (const DocumentSnapshot& d : all->documents()) {
        if (!d.id().startsWith('t'))
            continue;
        EXPECT_GT(d.version(), previous) << d.id().toStdString();
        previous = d.version();
    }
    EXPECT_EQ(*wait(reader->document(tasks + "/last").get())->value("n"), Value(99));
    reg.remove();
}

TEST_F(OfflineWritesTest, ARefusedKeptWriteFallsBackToTheServersStateAndIsReported)
{
    const QString token = signIn("alice");
    const QString kept = m_dir.filePath("kept.sqlite");
    const auto doc = QStringLiteral("mk_users/alice/tasks/a");
    auto backend = backendFor(token, kept);
    ASSERT_TRUE(backend->waitConnected(10'000));
    auto alice = clientOf(backend, "alice");
    ASSERT_FALSE(wait(alice->document(doc).set({{"n", 1}})));
    std::vector<DocumentSnapshot> seen;
    auto reg = alice->document(doc).addSnapshotListener([&](const Result<DocumentSnapshot>& r) {
        if (r.ok())
            seen.push_back(*r);
    });
    MK_TRY_COMPARE_WITH_TIMEOUT(seen.size(), size_t(1), 10'000);

    ASSERT_EQ(m_server->stop(), 0);
    MK_TRY_VERIFY_WITH_TIMEOUT(!backend->isConnected(), 10'000);
    std::optional<Status> outcome;
    alice->document(doc).update({{"n", 2}}, [&](const Status& s) { outcome = s; });
    MK_TRY_VERIFY_WITH_TIMEOUT(seen.back().exists() && *seen.back().value("n") == Value(2), 10'000);
    // A second write, kept across a restart of the app, that the server will
    // refuse as well.
    alice->document(doc).update({{"n", 3}}, {});

    // Meanwhile the document goes on the server's side: the kept updates
    // have nothing to change.
    {
        auto engine = openServerFile();
        ASSERT_TRUE(engine.ok()) << engine.error().toString().toStdString();
        ASSERT_FALSE((*engine)->commit(Access{std::nullopt, true},
                                       {Mutation{Mutation::Kind::remove, ResourcePath::parse(doc), {}, false}}));
    }
    reg.remove();
    alice.reset();
    backend.reset();

    // The next run reports the refusals of writes the earlier one made.
    auto next = backendFor(token, kept);
    std::vector<Error> refused;
    QObject context;
    next->setRefusedWriteHandler(&context, [&](const Error& e, const std::vector<Mutation>& writes) {
        refused.push_back(e);
        EXPECT_EQ(writes.size(), 1u);
    });
    EXPECT_EQ(next->pendingWriteCount(), 2u);
    auto again = clientOf(next, "alice");
    std::vector<DocumentSnapshot> after;
    auto reg2 = again->document(doc).addSnapshotListener([&](const Result<DocumentSnapshot>& r) {
        if (r.ok())
            after.push_back(*r);
    });
    startServer({}, m_port);
    MK_TRY_COMPARE_WITH_TIMEOUT(refused.size(), size_t(2), 30'000);
    EXPECT_EQ(refused[0].code, ErrorCode::notFound) << refused[0].toString().toStdString();
    EXPECT_EQ(next->pendingWriteCount(), 0u);
    MK_TRY_VERIFY_WITH_TIMEOUT(!after.empty() && !after.back().exists(), 10'000);
    reg2.remove();
    EXPECT_FALSE(outcome) << "the run that made the write is gone";
}

TEST_F(OfflineWritesTest, ARefusedWriteReachesItsCompletionAndTheListenerFallsBack)
{
    const auto doc = QStringLiteral("mk_users/alice/tasks/a");
    auto backend = backendFor(signIn("alice"), {});
    ASSERT_TRUE(backend->waitConnected(10'000));
    auto alice = clientOf(backend, "alice");
    ASSERT_FALSE(wait(alice->document(doc).set({{"n", 1}})));
    std::vector<DocumentSnapshot> seen;
    auto reg = alice->document(doc).addSnapshotListener([&](const Result<DocumentSnapshot>& r) {
        if (r.ok())
            seen.push_back(*r);
    });
    MK_TRY_COMPARE_WITH_TIMEOUT(seen.size(), size_t(1), 10'000);

    ASSERT_EQ(m_server->stop(), 0);
    MK_TRY_VERIFY_WITH_TIMEOUT(!backend->isConnected(), 10'000);
    std::optional<Status> outcome;
    alice->document(doc).update({{"n", 2}}, [&](const Status& s) { outcome = s; });
    MK_TRY_VERIFY_WITH_TIMEOUT(seen.back().exists() && *seen.back().value("n") == Value(2), 10'000);
    {
        // Changed on the server's side while this client was away.
        auto engine = openServerFile();
        ASSERT_TRUE(engine.ok());
        ASSERT_FALSE((*engine)->commit(Access{std::nullopt, true},
                                       {Mutation{Mutation::Kind::remove, ResourcePath::parse(doc), {}, false}}));
    }
    startServer({}, m_port);
    MK_TRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 30'000);
    ASSERT_TRUE(*outcome) << "a refused write is never reported done";
    EXPECT_EQ((*outcome)->code, ErrorCode::notFound);
    // The listener shows the server's state, not the refused write.
    EXPECT_FALSE(seen.back().exists());
    reg.remove();
}

TEST_F(OfflineWritesTest, NoCallWaitsOnAServerThatDoesNotAnswer)
{
    const auto tasks = QStringLiteral("mk_users/alice/tasks");
    auto backend = backendFor(signIn("alice"), {}, 500);
    ASSERT_TRUE(backend->waitConnected(10'000));
    auto alice = clientOf(backend, "alice");
    ASSERT_FALSE(wait(alice->document(tasks + "/a").set({{"n", 1}})));
    std::vector<QuerySnapshot> seen;
    auto reg = alice->collection(tasks).addSnapshotListener([&](const Result<QuerySnapshot>& r) {
        if (r.ok())
            seen.push_back(*r);
    });
    MK_TRY_COMPARE_WITH_TIMEOUT(seen.size(), size_t(1), 10'000);

    // The server hangs with the connection open: nothing it is asked is
    // answered until it goes on.
    const auto pid = pid_t(m_server->process().processId());
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    QElapsedTimer calls;
    calls.start();
    std::optional<Result<DocumentSnapshot>> got;
    std::optional<Result<QuerySnapshot>> queried;
    std::optional<Status> written;
    alice->document(tasks + "/a").get([&](const Result<DocumentSnapshot>& r) { got = r; });
    alice->collection(tasks).get([&](const Result<QuerySnapshot>& r) { queried = r; });
    alice->document(tasks + "/b").set({{"n", 2}}, [&](const Status& s) { written = s; });
    // Each call only started its work (the timeout is 500 ms).
    EXPECT_LT(calls.elapsed(), 400);
    EXPECT_FALSE(got || queried || written);
    // The write shows at once; the reads answer from what is known here once
    // the server has been too slow.
    MK_TRY_VERIFY_WITH_TIMEOUT(seen.back().ids() == (QStringList{"a", "b"}), 10'000);
    MK_TRY_VERIFY_WITH_TIMEOUT(got && queried, 10'000);
    ASSERT_TRUE(got->ok()) << got->error().toString().toStdString();
    EXPECT_EQ(*(*got)->value("n"), Value(1));
    ASSERT_TRUE(queried->ok());
    EXPECT_EQ((*queried)->ids(), (QStringList{"a", "b"}));
    EXPECT_FALSE(written);

    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    MK_TRY_VERIFY_WITH_TIMEOUT(written.has_value(), 10'000);
    EXPECT_FALSE(*written);
    reg.remove();
}

TEST_F(OfflineWritesTest, ALaunchWhileTheServerDoesNotAnswerReadsWhatIsKeptPromptly)
{
    const QString token = signIn("alice");
    const QString kept = m_dir.filePath("kept.sqlite");
    const auto tasks = QStringLiteral("mk_users/alice/tasks");
    const auto projects = QStringLiteral("mk_users/alice/projects");
    // A first run leaves the server's answers to its listeners on disk.
    {
        auto backend = backendFor(token, kept);
        ASSERT_TRUE(backend->waitConnected(10'000));
        auto alice = clientOf(backend, "alice");
        ASSERT_FALSE(wait(alice->document(tasks + "/a").set({{"n", 1}})));
        ASSERT_FALSE(wait(alice->document(projects + "/p").set({{"n", 2}})));
        size_t heard = 0;
        const auto count = [&](const Result<QuerySnapshot>& r) { heard += r.ok() && r->size() == 1; };
        auto taskList = alice->collection(tasks).addSnapshotListener(count);
        auto projectList = alice->collection(projects).addSnapshotListener(count);
        MK_TRY_COMPARE_WITH_TIMEOUT(heard, size_t(2), 10'000);
        taskList.remove();
        projectList.remove();
    }

    // The next launch reaches a server that takes the connection and never
    // answers; the screen listens to the tasks only.
    mk::server::testkit::HeldConnectionRelay relay(m_port);
    QUrl url = m_url;
    url.setPort(relay.baseUrl().port());
    auto backend = backendFor(token, kept, 10'000, url);
    auto alice = clientOf(backend, "alice");
    auto taskList = alice->collection(tasks).addSnapshotListener([](const Result<QuerySnapshot>&) {});
    QElapsedTimer launch;
    launch.start();
    std::optional<Result<DocumentSnapshot>> got;
    std::optional<Result<QuerySnapshot>> queried;
    alice->document(tasks + "/a").get([&](const Result<DocumentSnapshot>& r) { got = r; });
    alice->collection(projects).get([&](const Result<QuerySnapshot>& r) { queried = r; });
    MK_TRY_VERIFY_WITH_TIMEOUT(got && queried, 10'000);
    EXPECT_LT(launch.elapsed(), RemoteConnection::kFirstConnectionWaitMs + 2000) << "the reads waited for the server";
    ASSERT_TRUE(got->ok()) << got->error().toString().toStdString();
    EXPECT_EQ(*(*got)->value("n"), Value(1));
    ASSERT_TRUE(queried->ok()) << queried->error().toString().toStdString();
    EXPECT_EQ((*queried)->ids(), QStringList{"p"}) << "a query listened to in an earlier run only";
    taskList.remove();
}
