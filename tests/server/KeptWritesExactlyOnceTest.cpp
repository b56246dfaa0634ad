// The app's kept writes reach the server exactly once and in the order they
// were made, whatever the network does: an answer lost with the connection,
// a restart of the app before the answer came, a write refused once as
// unavailable with others behind it. A queue file that cannot be read is set
// aside and the user told, and nothing one user saw shows to another.
#include "ServerFixture.h"

#include "cloud/docdb/Database.h"
#include "cloud/docdb/PendingWrites.h"
#include "cloud/docdb/RemoteBackend.h"
#include "cloud/docdb/Wire.h"
#include "testkit/server/FaultyWireRelay.h"

#include "support/WaitUntil.h"
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>

using namespace mk::docdb;
using mk::server::test::ServerFixture;
using mk::server::testkit::FaultyWireRelay;

namespace {

class KeptWritesExactlyOnceTest : public ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        startServer();
    }

    std::shared_ptr<RemoteBackend> backendFor(const QString& idToken, const QString& file, const QUrl& url)
    {
        auto backend = std::make_shared<RemoteBackend>(RemoteBackend::Options{url, std::nullopt, 10'000, file});
        backend->setIdToken(idToken);
        return backend;
    }

    static std::unique_ptr<Database> clientOf(std::shared_ptr<RemoteBackend> backend, const QString& uid)
    {
        auto db = std::make_unique<Database>(std::move(backend));
        db->setCaller(CallerIdentity{uid, std::nullopt, std::nullopt});
        return db;
    }

    // The document as the server has it, read by a client of its own.
    Result<DocumentSnapshot> serverDocument(const QString& uid, const QString& path)
    {
        auto reader = clientOf(backendFor(signIn(uid), {}, m_server->webSocketUrl()), uid);
        return QCoro::waitFor(reader->document(path).get());
    }

    static bool isCommitTo(const nlohmann::json& request, const std::string& path)
    {
        if (request.value("op", std::string()) != "commit" || !request.contains("writes"))
            return false;
        for (const auto& w : request["writes"])
            if (w.value("path", std::string()) == path)
                return true;
        return false;
    }
};

} // namespace

// The answer to a commit is lost with the connection after the server applied
// it; the write goes again, after a reconnect or after a restart of the app,
// and the server's increment still counts one.
TEST_F(KeptWritesExactlyOnceTest, AWriteWhoseAnswerWasLostIsAppliedOnce)
{
    struct Case {
        const char* name;
        bool restartApp;
    };
    for (const Case c : {Case{"reconnect", false}, Case{"restart of the app", true}}) {
        SCOPED_TRACE(c.name);
        const QString token = signIn("alice");
        const QString kept = m_dir.filePath(QStringLiteral("kept-%1.sqlite").arg(c.restartApp));
        const QString counter = QStringLiteral("mk_users/alice/stats/counter-%1").arg(c.restartApp);
        FaultyWireRelay relay(m_server->webSocketUrl());
        std::atomic<int> lost{0};
        relay.setPolicy([&, path = counter.toStdString()](const nlohmann::json& request) {
            return isCommitTo(request, path) && lost++ == 0 ? FaultyWireRelay::Fault::loseAnswerAndCut
                                                            : FaultyWireRelay::Fault::none;
        });
        auto backend = backendFor(token, kept, relay.url());
        ASSERT_TRUE(backend->waitConnected(10'000));
        auto alice = clientOf(backend, "alice");
        alice->document(counter).set({{"tasksCreated", FieldValue::increment(1)}}, SetOptions::merge(), {});
        MK_TRY_VERIFY_WITH_TIMEOUT(relay.faults() == 1, 10'000);
        if (c.restartApp) {
            // The app quits before it hears back; the next run sends the kept
            // write again, straight to the server.
            alice.reset();
            backend.reset();
            backend = backendFor(token, kept, m_server->webSocketUrl());
            EXPECT_EQ(backend->pendingWriteCount(), 1u);
        }
        MK_TRY_COMPARE_WITH_TIMEOUT(backend->pendingWriteCount(), size_t(0), 20'000);
        auto stored = serverDocument("alice", counter);
        ASSERT_TRUE(stored.ok()) << stored.error().toString().toStdString();
        EXPECT_EQ(*stored->value("tasksCreated"), Value(1)) << "the increment was applied twice";
    }
}

// The first of two edits of one field is refused once as unavailable while
// the second is already on its way: the server still ends with the second.
TEST_F(KeptWritesExactlyOnceTest, AWriteRefusedOnceIsNotOvertakenByTheOnesBehindIt)
{
    const auto doc = QStringLiteral("mk_users/alice/tasks/a");
    FaultyWireRelay relay(m_server->webSocketUrl());
    std::atomic<int> refused{0};
    relay.setPolicy([&](const nlohmann::json& request) {
        return isCommitTo(request, doc.toStdString()) && refused++ == 0 ? FaultyWireRelay::Fault::refuseUnavailable
                                                                        : FaultyWireRelay::Fault::none;
    });
    auto backend = backendFor(signIn("alice"), m_dir.filePath("kept.sqlite"), relay.url());
    auto alice = clientOf(backend, "alice");
    // Made before the server knows the user: both go out in one window.
    std::vector<Status> outcomes;
    for (int v : {1, 2})
        alice->document(doc).set({{"title", v}}, SetOptions::merge(), [&](const Status& s) { outcomes.push_back(s); });
    MK_TRY_COMPARE_WITH_TIMEOUT(outcomes.size(), size_t(2), 20'000);
    EXPECT_FALSE(outcomes[0]) << outcomes[0]->toString().toStdString();
    EXPECT_FALSE(outcomes[1]) << outcomes[1]->toString().toStdString();
    EXPECT_EQ(relay.faults(), 1);
    auto stored = serverDocument("alice", doc);
    ASSERT_TRUE(stored.ok()) << stored.error().toString().toStdString();
    EXPECT_EQ(*stored->value("title"), Value(2)) << "the older edit overtook the newer one";
}

// A kept write's id is the client's own to give, yet one user's ids never
// touch another's records, and a malformed one is refused, not guessed at.
TEST_F(KeptWritesExactlyOnceTest, TheServerKeysKeptWritesByUserAndDevice)
{
    auto alice = connectAs("alice");
    auto bob = connectAs("bob");
    const auto commit = [](const QString& path, int n, const json& writeId) {
        return json{
            {"op", "commit"}, {"writes", json::array({setWrite(path, {{"n", {{"i", n}}}})})}, {"writeId", writeId}};
    };
    const json id{{"device", "d1"}, {"sequence", 1}};
    auto first = alice->call(commit("mk_users/alice/tasks/x", 1, id));
    ASSERT_TRUE(first && !first->contains("error")) << (first ? first->dump() : "no answer");
    // The same id from another user is another user's write.
    auto other = bob->call(commit("mk_users/bob/tasks/x", 1, id));
    ASSERT_TRUE(other && !other->contains("error")) << (other ? other->dump() : "no answer");
    auto read = bob->call({{"op", "get"}, {"path", "mk_users/bob/tasks/x"}});
    ASSERT_TRUE(read && read->contains("doc")) << (read ? read->dump() : "no answer");
    EXPECT_TRUE((*read)["doc"].contains("data")) << read->dump();
    // A repeat of alice's write is answered as before and changes nothing.
    auto repeat = alice->call(commit("mk_users/alice/tasks/x", 2, id));
    ASSERT_TRUE(repeat && !repeat->contains("error")) << (repeat ? repeat->dump() : "no answer");
    auto stored = serverDocument("alice", "mk_users/alice/tasks/x");
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(*stored->value("n"), Value(1));
    // A write sent behind one the server never applied waits for it.
    auto early = alice->call(commit("mk_users/alice/tasks/y", 1, {{"device", "d1"}, {"sequence", 5}, {"after", 4}}));
    ASSERT_TRUE(early && early->contains("error")) << (early ? early->dump() : "no answer");
    EXPECT_EQ(wire::toError((*early)["error"]).code, ErrorCode::aborted);
    for (const json& bad : {json("d1"), json{{"device", ""}, {"sequence", 1}}, json{{"device", "d1"}, {"sequence", 0}},
                            json{{"device", "d1"}, {"sequence", 3}, {"after", 3}},
                            json{{"device", std::string(65, 'd')}, {"sequence", 1}}}) {
        auto answer = alice->call(commit("mk_users/alice/tasks/z", 1, bad));
        ASSERT_TRUE(answer && answer->contains("error")) << bad.dump();
        EXPECT_EQ(wire::toError((*answer)["error"]).code, ErrorCode::invalidArgument) << bad.dump();
    }
}

// A queue file that cannot be read is moved aside as it was, a new one
// started and kept on disk, and the user told once.
TEST_F(KeptWritesExactlyOnceTest, AnUnreadableQueueIsSetAsideAndTheUserToldOnce)
{
    const QString token = signIn("alice");
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath("app")));
    const QString kept = m_dir.filePath("app/server-writes.sqlite");
    const QByteArray damaged = QByteArray("not a database at all, just bytes ").repeated(200);
    {
        QFile f(kept);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(damaged);
    }
    m_server->stop();
    {
        auto backend = backendFor(token, kept, m_server->webSocketUrl());
        std::vector<RemoteBackend::KeptWritesLost> told;
        QObject context;
        backend->setKeptWritesLostHandler(&context, [&](const RemoteBackend::KeptWritesLost& l) { told.push_back(l); });
        backend->setKeptWritesLostHandler(&context, [&](const RemoteBackend::KeptWritesLost& l) { told.push_back(l); });
        MK_TRY_COMPARE(told.size(), size_t(1));
        EXPECT_FALSE(told[0].memoryOnly);
        QFile aside(told[0].setAside);
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly)) << told[0].setAside.toStdString();
        EXPECT_EQ(aside.readAll(), damaged) << "the unreadable file is kept as it was";
        // A write made now outlives the app.
        clientOf(backend, "alice")->document("mk_users/alice/tasks/offline").set({{"n", 1}}, {}, {});
        EXPECT_EQ(backend->pendingWriteCount(), 1u);
    }
    auto next = backendFor(token, kept, m_server->webSocketUrl());
    EXPECT_EQ(next->pendingWriteCount(), 1u) << "the write made after the queue was set aside was lost";
    int toldAgain = 0;
    QObject context;
    next->setKeptWritesLostHandler(&context, [&](const RemoteBackend::KeptWritesLost&) { ++toldAgain; });
    QCoreApplication::processEvents();
    EXPECT_EQ(toldAgain, 0);
}
