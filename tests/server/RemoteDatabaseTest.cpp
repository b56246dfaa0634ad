// The app's database client pointed at a server: the same API the store
// uses, with the rules judged on the server, and what happens when the
// connection goes away.
#include "ServerFixture.h"

#include "cloud/docdb/Database.h"
#include "cloud/docdb/RemoteBackend.h"

#include "support/WaitUntil.h"
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QTest>
#include <csignal>
#include <optional>

using namespace mk::docdb;
using mk::server::test::ServerFixture;

namespace {

class RemoteDatabaseTest : public ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        startServer();
    }

    // A client as the app builds one: a remote backend signed in as `uid`.
    std::unique_ptr<Database> clientFor(const QString& uid)
    {
        auto backend = std::make_shared<RemoteBackend>(
            RemoteBackend::Options{m_server->webSocketUrl(), std::nullopt, 10'000});
        backend->setIdToken(signIn(uid));
        EXPECT_TRUE(backend->waitConnected(10'000));
        auto db = std::make_unique<Database>(backend);
        db->setCaller(CallerIdentity{uid, std::nullopt, std::nullopt});
        return db;
    }

    template <typename T>
    static auto wait(QCoro::Task<T>&& task)
    {
        return QCoro::waitFor(std::move(task));
    }
};

} // namespace

TEST_F(RemoteDatabaseTest, ReadsWritesQueriesAndTransactionsBehaveAsInProcess)
{
    auto alice = clientFor("alice");
    const auto tasks = alice->collection("mk_users/alice/tasks");
    WriteBatch batch = alice->batch();
    batch.set(tasks.document("a"), {{"rank", 2}, {"tags", Array{"x"}}});
    batch.set(tasks.document("b"), {{"rank", 1}, {"tags", Array{}}});
    ASSERT_FALSE(wait(batch.commit()));
    ASSERT_FALSE(
        wait(tasks.document("a").update({{"rank", FieldValue::increment(3)}, {"at", FieldValue::serverTimestamp()}})));

    auto a = wait(tasks.document("a").get());
    ASSERT_TRUE(a.ok()) << a.error().toString().toStdString();
    EXPECT_EQ(*a->value("rank"), Value(5));
    EXPECT_TRUE(a->value("at")->asTimestamp());

    auto ordered = wait(tasks.orderBy("rank", Direction::descending).get());
    ASSERT_TRUE(ordered.ok());
    EXPECT_EQ(ordered->ids(), (QStringList{"a", "b"}));
    EXPECT_EQ(wait(tasks.whereArrayContains("tags", "x").get())->ids(), QStringList{"a"});

    int runs = 0;
    const Status tx = wait(alice->runTransaction([&](Transaction& t) -> Status {
        ++runs;
        auto b = t.get(tasks.document("b"));
        if (!b.ok())
            return b.error();
        t.set(tasks.document("b"), {{"rank", *b->value("rank")->asInt() + 10}});
        return std::nullopt;
    }));
    ASSERT_FALSE(tx) << tx->toString().toStdString();
    // Once to learn what it reads (nothing waits for the server), once with
    // the reads; no conflict, so no more.
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(*wait(tasks.document("b").get())->value("rank"), Value(11));

    // The server's rules hold for a remote client that skips the app's checks.
    auto bob = clientFor("bob");
    const Status refused = wait(bob->document("mk_users/alice/tasks/a").set({{"rank", 0}}));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, ErrorCode::permissionDenied);
    EXPECT_EQ(wait(bob->collection("mk_users/alice/tasks").get()).error().code, ErrorCode::permissionDenied);
}

TEST_F(RemoteDatabaseTest, ListenersSeeOtherClientsWritesBeforeTheWriterHearsItIsDone)
{
    auto alice = clientFor("alice");
    auto aliceOnOtherMachine = clientFor("alice");
    std::vector<QuerySnapshot> seen;
    auto reg = alice->collection("mk_users/alice/tasks").addSnapshotListener([&](const Result<QuerySnapshot>& r) {
        ASSERT_TRUE(r.ok()) << r.error().toString().toStdString();
        seen.push_back(*r);
    });
    MK_TRY_COMPARE_WITH_TIMEOUT(seen.size(), size_t(1), 10'000);

    bool written = false;
    size_t seenWhenWritten = 0;
    alice->document("mk_users/alice/tasks/own").set({{"n", 1}}, [&](const Status& s) {
        EXPECT_FALSE(s);
        written = true;
        seenWhenWritten = seen.size();
    });
    MK_TRY_VERIFY_WITH_TIMEOUT(written, 10'000);
    EXPECT_EQ(seenWhenWritten, 2u);

    ASSERT_FALSE(wait(aliceOnOtherMachine->document("mk_users/alice/tasks/other").set({{"n", 2}})));
    MK_TRY_VERIFY_WITH_TIMEOUT(seen.back().ids() == (QStringList{"other", "own"}), 10'000);
    ASSERT_EQ(seen.back().documentChanges().size(), 1u);
    EXPECT_EQ(seen.back().documentChanges()[0].type, DocumentChange::Type::added);
    EXPECT_EQ(seen.back().documentChanges()[0].newIndex, 0);
    reg.remove();
}

TEST_F(RemoteDatabaseTest, AServerGoneMidWayKeepsWritesAndListenersCatchUpAfterwards)
{
    auto alice = clientFor("alice");
    ASSERT_FALSE(wait(alice->document("mk_users/alice/tasks/keep").set({{"n", 1}})));
    ASSERT_FALSE(wait(alice->document("mk_users/alice/tasks/drop").set({{"n", 1}})));
    std::vector<QuerySnapshot> seen;
    QString listenerError;
    auto reg = alice->collection("mk_users/alice/tasks").addSnapshotListener([&](const Result<QuerySnapshot>& r) {
        if (r.ok())
            seen.push_back(*r);
        else
            listenerError = r.error().message;
    });
    MK_TRY_COMPARE_WITH_TIMEOUT(seen.size(), size_t(1), 10'000);

    const quint16 port = quint16(m_server->baseUrl().port());
    m_server->kill();
    // A write with nobody to take it shows at once and is kept; it is never
    // reported done before the server took it.
    std::optional<Status> kept;
    alice->document("mk_users/alice/tasks/new").set({{"n", 1}}, [&](const Status& s) { kept = s; });
    MK_TRY_VERIFY_WITH_TIMEOUT(seen.back().ids() == (QStringList{"drop", "keep", "new"}), 10'000);
    EXPECT_FALSE(kept);

    // Meanwhile another client changes things through a new server process
    // on the same data and address.
    startServer({}, port);
    auto other = clientFor("alice");
    WriteBatch b = other->batch();
    b.deleteDocument(other->document("mk_users/alice/tasks/drop"));
    b.set(other->document("mk_users/alice/tasks/add"), {{"n", 2}});
    b.update(other->document("mk_users/alice/tasks/keep"), {{"n", 3}});
    ASSERT_FALSE(wait(b.commit()));

    // The listener was told of the loss (the store logs it as its
    // listener's error), came back by itself and was told exactly what
    // changed; the kept write arrived.
    MK_TRY_VERIFY_WITH_TIMEOUT(kept.has_value(), 15'000);
    EXPECT_FALSE(*kept);
    MK_TRY_VERIFY_WITH_TIMEOUT(seen.back().ids() == (QStringList{"add", "keep", "new"}), 15'000);
    EXPECT_TRUE(listenerError.contains("connection to the server was lost")) << listenerError.toStdString();
    // Applied one delivery after the other, the changes give each new list.
    for (size_t i = 1; i < seen.size(); ++i) {
        QStringList ids = seen[i - 1].ids();
        for (const DocumentChange& c : seen[i].documentChanges()) {
            if (c.type != DocumentChange::Type::added)
                ids.removeAt(c.oldIndex);
            if (c.type != DocumentChange::Type::removed)
                ids.insert(c.newIndex, c.document.id());
        }
        EXPECT_EQ(ids, seen[i].ids()) << "delivery " << i;
    }
    const QuerySnapshot& last = seen.back();
    EXPECT_EQ(*last.documents()[1].value("n"), Value(3));
    EXPECT_TRUE(wait(other->document("mk_users/alice/tasks/new").get())->exists());
    reg.remove();
}

TEST_F(RemoteDatabaseTest, AReconnectGetsACurrentTokenBeforeTheListenersAttachAgain)
{
    auto backend = std::make_shared<RemoteBackend>(
        RemoteBackend::Options{m_server->webSocketUrl(), std::nullopt, 10'000});
    backend->setIdToken(signIn("alice"));
    ASSERT_TRUE(backend->waitConnected(10'000));
    // The refresh lasts, as a slow token server's would, while another client
    // writes; then it hands over a fresh token.
    int refreshes = 0;
    bool connectedDuringRefresh = true;
    std::unique_ptr<Database> other;
    backend->setTokenRefresher(qApp, [&](std::function<void()> done) {
        ++refreshes;
        other = clientFor("alice");
        ASSERT_FALSE(wait(other->document("mk_users/alice/tasks/b").set({{"n", 2}})));
        connectedDuringRefresh = backend->isConnected();
        backend->setIdToken(signIn("alice"));
        done();
    });
    Database alice(backend);
    alice.setCaller(CallerIdentity{"alice", std::nullopt, std::nullopt});
    ASSERT_FALSE(wait(alice.document("mk_users/alice/tasks/a").set({{"n", 1}})));
    std::vector<QuerySnapshot> seen;
    std::vector<Error> errors;
    auto reg = alice.collection("mk_users/alice/tasks").addSnapshotListener([&](const Result<QuerySnapshot>& r) {
        if (r.ok())
            seen.push_back(*r);
        else
            errors.push_back(r.error());
    });
    QTRY_COMPARE_WITH_TIMEOUT(seen.size(), size_t(1), 10'000);
    EXPECT_EQ(refreshes, 0) << "no refresh while the connection stays up";

    // Asleep long enough for the held token to run out: the server would refuse it.
    const quint16 port = quint16(m_server->baseUrl().port());
    m_server->kill();
    QTRY_COMPARE_WITH_TIMEOUT(errors.size(), size_t(1), 10'000);
    backend->setIdToken(QStringLiteral("expired"));
    startServer({}, port);
    QTRY_COMPARE_WITH_TIMEOUT(refreshes, 1, 15'000);
    EXPECT_FALSE(connectedDuringRefresh) << "nothing goes out before the token is current";
    QTRY_VERIFY_WITH_TIMEOUT(seen.size() >= 2, 15'000);
    EXPECT_EQ(seen.back().ids(), (QStringList{"a", "b"}));
    EXPECT_EQ(errors.size(), size_t(1)) << "only the loss itself was reported: "
                                        << errors.back().toString().toStdString();
    reg.remove();
}

// A read the server never answers still finishes, as unavailable, when its
// client goes away: the caller (a coroutine, usually) is not left waiting
// for ever with its frame never freed.
TEST_F(RemoteDatabaseTest, ReadsStillUnansweredWhenTheirClientGoesFinishAsUnavailable)
{
    auto alice = clientFor("alice");
    const pid_t server = pid_t(m_server->process().processId());
    ASSERT_EQ(::kill(server, SIGSTOP), 0);
    std::optional<Result<QuerySnapshot>> queried;
    std::optional<Result<DocumentSnapshot>> got;
    alice->collection("mk_users/alice/tasks").get([&](const Result<QuerySnapshot>& r) { queried = r; });
    alice->document("mk_users/alice/tasks/a").get([&](const Result<DocumentSnapshot>& r) { got = r; });
    QCoreApplication::processEvents();
    EXPECT_FALSE(queried || got) << "the stopped server answered";
    alice.reset();
    ::kill(server, SIGCONT);
    ASSERT_TRUE(queried && got);
    ASSERT_FALSE(queried->ok());
    EXPECT_EQ(queried->error().code, ErrorCode::unavailable);
    ASSERT_FALSE(got->ok());
    EXPECT_EQ(got->error().code, ErrorCode::unavailable);
}
