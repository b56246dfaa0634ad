// What the store relies on from the document database, checked against each
// storage engine: the embedded SQLite file, PostgreSQL in process, and the
// remote client over loopback to a marrowick-server process on PostgreSQL.
// Every case runs through the client API with the access rules on, so an
// engine passes only when it behaves the same from the outside.
#include "DocdbTest.h"
#include "access/AccessRules.h"

#include "cloud/auth/AuthServer.h"
#include "cloud/auth/SigningKeyStore.h"
#include "cloud/docdb/PostgresStorage.h"
#include "cloud/docdb/RemoteBackend.h"
#include "cloud/docdb/Storage.h"
#include "support/ParamNames.h"
#include "testkit/cloud/postgres/PostgresCluster.h"
#include "testkit/server/ServerProcess.h"

#include "support/WaitUntil.h"
#include <QTemporaryDir>
#include <QTest>
#include <libpq-fe.h>

using namespace mk::docdb;
using mk::Timestamp;
using mk::cloud::testkit::PostgresCluster;
using mk::docdb::test::describe;
using mk::docdb::testkit::settle;
using mk::docdb::testkit::TestDatabase;

namespace {

// Opens the engine's storage; a second call opens the same data again.
struct EngineKind {
    // Labels the engine in printed parameters and, through paramName, in the names of the
    // generated tests.
    QString name;
    // Gives the storage as its base type, so the fixture handles each engine alike; a failed open
    // comes back as the error.
    std::function<Result<std::unique_ptr<DocumentStorage>>(const QString& where)> open;
    // A fresh place for the data: a file path, or a new database.
    std::function<QString(QTemporaryDir&, QString* skip)> place;
    // The users are remote clients of a server process on the data; the
    // administrator stays an engine in this process beside it.
    bool remote = false;
};

// A result holding a PostgresStorage pointer is not a result holding the base pointer, so the
// value is unwrapped and moved into a new one, and an error is passed on as it is.
Result<std::unique_ptr<DocumentStorage>> openPostgres(const QString& where)
{
    auto s = PostgresStorage::open(where);
    if (!s.ok())
        return s.error();
    return std::unique_ptr<DocumentStorage>(std::move(*s));
}

// A new database in the process's cluster; empty, with *skip saying why,
// where there is no PostgreSQL.
QString newPostgresDatabase(QString* skip)
{
    PostgresCluster* cluster = PostgresCluster::shared(skip);
    // The empty name returned here is what the fixtures take as the sign to skip rather than fail.
    if (!cluster)
        return {};
    return cluster->createDatabase(skip);
}

// The postgres and remote rows open the same kind of storage on the same kind of place. Only the
// last flag differs, and it makes reopen() put a server process between the users and the data.
const EngineKind kinds[] = {
    {QStringLiteral("sqlite"),
     [](const QString& where) -> Result<std::unique_ptr<DocumentStorage>> {
         auto s = Storage::open(where);
         if (!s.ok())
             return s.error();
         return std::unique_ptr<DocumentStorage>(std::move(*s));
     },
     [](QTemporaryDir& dir, QString*) { return dir.filePath(QStringLiteral("docs.db")); }},
    {QStringLiteral("postgres"), openPostgres, [](QTemporaryDir&, QString* skip) { return newPostgresDatabase(skip); }},
    {QStringLiteral("remote"), openPostgres, [](QTemporaryDir&, QString* skip) { return newPostgresDatabase(skip); },
     true},
};

MK_PRINT_ROW_AS(EngineKind, name)

class StorageContractTest : public ::testing::TestWithParam<EngineKind> {
protected:
    void SetUp() override
    {
        QString skip;
        // The place is chosen once per test and kept in m_place, so each later reopen() finds the
        // data written before it.
        m_place = GetParam().place(m_dir, &skip);
        if (m_place.isEmpty())
            GTEST_SKIP() << "no PostgreSQL for this case: " << skip.toStdString();
        reopen();
    }

    // A new engine on the same data, as after a restart (for remote users,
    // a new server process too).
    void reopen()
    {
        // The order matters: the remote users are clients of the server process, so they go first,
        // then the server, then the engine in this process. Only when all have let go of the data
        // is it opened again.
        m_remoteUsers.clear();
        m_server.reset();
        m_db.reset();
        auto storage = GetParam().open(m_place);
        ASSERT_TRUE(storage.ok()) << storage.error().toString().toStdString();
        m_db = std::make_unique<TestDatabase>(std::move(*storage));
        // The rules are set on the engine object, which is new after each reopen, so they have to
        // be given again each time.
        Rules rules = mk::AccessRules::ownTrees();
        m_db->engine()->setRules(std::move(rules));
        if (!GetParam().remote) {
            // signIn returns a reference to a database that m_db keeps, so these pointers hold
            // only until the next reopen().
            alice = &m_db->signIn(QStringLiteral("alice"));
            bob = &m_db->signIn(QStringLiteral("bob"));
            return;
        }
        // The folder lies in the test's own directory and outlives a restart: the first call
        // creates the key and later ones load the same one. The server process gets the same
        // folder, so it accepts the tokens minted here.
        const QString keys = m_dir.filePath(QStringLiteral("keys"));
        auto key = mk::auth::SigningKeyStore::loadOrCreate(keys);
        ASSERT_TRUE(key.ok());
        mk::auth::AuthServer mint(std::move(*key), mk::auth::AuthServer::defaultProjectId);
        m_server = std::make_unique<mk::server::testkit::ServerProcess>(QStringLiteral(MK_SERVER_PROGRAM));
        ASSERT_TRUE(m_server->start({"--database", m_place, "--key-folder", keys})) << m_server->output().toStdString();
        // Signs one user in over the network: a custom token for the uid is exchanged for an ID
        // token, the backend connects with it, and a client database is put on top. The caller set
        // on that database carries the same uid as the token.
        const auto remoteUser = [&](const QString& uid) {
            auto backend = std::make_shared<RemoteBackend>(
                RemoteBackend::Options{m_server->webSocketUrl(), std::nullopt, 10'000});
            backend->setIdToken(mint.exchangeCustomToken(*mint.createCustomToken(uid))->idToken);
            EXPECT_TRUE(backend->waitConnected(10'000));
            // The vector may move its unique_ptrs when the second user is added, but the databases
            // they point to stay where they are, so the returned raw pointer remains valid.
            auto& db = m_remoteUsers.emplace_back(std::make_unique<Database>(backend));
            db->setCaller(CallerIdentity{uid, std::nullopt, std::nullopt});
            return db.get();
        };
        alice = remoteUser(QStringLiteral("alice"));
        bob = remoteUser(QStringLiteral("bob"));
    }

    // Pins the clock that stamps writes; false where it is not the test's
    // (a server process keeps its own).
    bool pinClock(qint64 micros)
    {
        // Callers keep the result and, where it is false, check a range of times instead of an
        // exact one.
        if (GetParam().remote)
            return false;
        m_db->clock().set(Timestamp::fromMicros(micros));
        return true;
    }

    // Blocks the test until the task is done while the event loop keeps running, so replies and
    // listener calls can still arrive.
    template <typename T>
    static auto wait(QCoro::Task<T>&& task)
    {
        return QCoro::waitFor(std::move(task));
    }

    // Goes through alice's client, so the access rules apply to what the tests write and read with
    // it.
    DocumentReference doc(const QString& path) { return alice->document(path); }
    // A failed read is recorded and gives a map with an "<error>" field, which matches no expected
    // document; the caller's comparison then fails without touching a missing snapshot.
    Map stored(const QString& path)
    {
        auto snap = wait(doc(path).get());
        EXPECT_TRUE(snap.ok()) << (snap.ok() ? "" : snap.error().toString().toStdString());
        return snap.ok() ? snap->data() : Map{{"<error>", true}};
    }

    QTemporaryDir m_dir;
    QString m_place;
    // In the remote case too this engine stays open on the same database, and its admin() serves
    // as the second writer beside the server.
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<mk::server::testkit::ServerProcess> m_server;
    std::vector<std::unique_ptr<Database>> m_remoteUsers;
    // Not owned: points into m_db or m_remoteUsers. reopen() replaces both users, so references,
    // collections and queries obtained earlier must be obtained again afterwards.
    Database* alice = nullptr;
    Database* bob = nullptr;
};

// Lies in alice's own tree, where the rules let her read and write and refuse bob.
const QString tasks = QStringLiteral("mk_users/alice/tasks");

} // namespace

TEST_P(StorageContractTest, ValuesKeepTheirTypesAcrossARestart)
{
    // Values a store could easily bend: 2^53 is where a double stops holding every whole number,
    // 1.0 could return as an integer, the time has a part below the millisecond, and the text has
    // a character outside the basic plane.
    const Map data{{"int", qint64(1) << 53},
                   {"double", 1.0},
                   {"text", QStringLiteral("zwölf 🎉")},
                   {"when", Timestamp::fromMicros(1'700'000'000'123'456)},
                   {"none", nullptr},
                   {"flag", true},
                   {"list", Array{1, "two", Array{3.5}}},
                   {"nested", Map{{"deep", Map{{"x", -1}}}}}};
    const bool pinned = pinClock(5'000'000);
    // A Status holds an error or nothing, so a false one means the write succeeded; this reading
    // applies throughout the file.
    ASSERT_FALSE(wait(doc(tasks + "/t1").set(data)));
    const Timestamp created = wait(doc(tasks + "/t1").get())->createTime();
    pinClock(9'000'000);
    // The merge names a single new field: the others must stay, and the creation time must not
    // move although the clock has.
    ASSERT_FALSE(wait(doc(tasks + "/t1").set({{"n", 2}}, SetOptions::merge())));

    reopen();
    auto snap = wait(doc(tasks + "/t1").get());
    ASSERT_TRUE(snap.ok());
    Map expected = data;
    expected.insert_or_assign("n", 2);
    EXPECT_EQ(snap->data(), expected);
    // The type is checked on its own, so that a 1.0 turned into an integer 1 cannot slip through.
    EXPECT_EQ(snap->data().value("double")->type(), ValueType::doubleValue);
    // With a pinned clock the times are exact, 5 s for the creation and 9 s for the merge. Without
    // one, the creation time must equal the one read before the restart and the update must be
    // later.
    EXPECT_EQ(snap->createTime(), pinned ? Timestamp::fromMicros(5'000'000) : created);
    if (pinned)
        EXPECT_EQ(snap->updateTime(), Timestamp::fromMicros(9'000'000));
    else
        EXPECT_GT(snap->updateTime(), created);
}

// After a restart every commit, whatever comes first (a read, a listener,
// a deletion), takes a sequence past every one stored before, so a
// transaction that read a document before a later write never sees the
// same version again.
TEST_P(StorageContractTest, CommitsAfterARestartTakeSequencesPastEveryStoredOne)
{
    // The function is the very first operation the reopened engine gets; its argument is a path
    // not written before in the first case, and the deletion case ignores it.
    struct Case {
        const char* name;
        std::function<Status(const QString&)> first;
    };
    const Case cases[] = {
        {"a write",
         [&](const QString& p) {
             return wait(doc(p).set({{"n", 9}}));
         }},
        {"a read, then a write",
         [&](const QString& p) {
             // The read comes before any commit, so an engine that sets up its sequence on first
             // use does so here from a read.
             EXPECT_TRUE(wait(doc(tasks + "/v1").get())->exists());
             return wait(doc(p).set({{"n", 9}}));
         }},
        {"a deletion of the newest", [&](const QString&) { return wait(doc(tasks + "/v3").deleteDocument()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Ends up as the highest version handed out before the restart, the mark that later
        // commits must pass.
        qint64 newest = 0;
        for (const char* id : {"/v1", "/v2", "/v3"}) {
            ASSERT_FALSE(wait(doc(tasks + id).set({{"n", 1}})));
            newest = std::max(newest, wait(doc(tasks + id).get())->version());
        }
        reopen();
        ASSERT_FALSE(c.first(tasks + "/after"));
        // None of the first operations touches v2, so its new version comes from a later commit
        // and has to exceed the old maximum.
        ASSERT_FALSE(wait(doc(tasks + "/v2").set({{"n", 2}})));
        EXPECT_GT(wait(doc(tasks + "/v2").get())->version(), newest);
        // In the deletion case this creates v3 anew; its version must still lie above the one v2
        // has just received.
        ASSERT_FALSE(wait(doc(tasks + "/v3").set({{"n", 3}})));
        EXPECT_GT(wait(doc(tasks + "/v3").get())->version(), wait(doc(tasks + "/v2").get())->version());
    }
}

TEST_P(StorageContractTest, SentinelsApplyOnTheStoredState)
{
    const QString path = tasks + "/s";
    ASSERT_FALSE(wait(doc(path).set({{"n", 1}, {"tags", Array{"a", "b"}}, {"gone", 1}})));
    const bool pinned = pinClock(42'000'000);
    // Taken before the update, so it is a lower bound for a server timestamp that the test cannot
    // pin.
    const Timestamp before = mk::Clock::system().now();
    // Traced on the stored state: n goes from 1 to 3; tags [a, b] gain only c, since a is already
    // there, giving [a, b, c]; gone disappears; at takes the time of the write. The next update
    // removes b, which leaves [a, c].
    const Status s = wait(doc(path).update({{"n", FieldValue::increment(2)},
                                            {"tags", FieldValue::arrayUnion({"c", "a"})},
                                            {"gone", FieldValue::deleteField()},
                                            {"at", FieldValue::serverTimestamp()}}));
    ASSERT_FALSE(s) << describe(s);
    ASSERT_FALSE(wait(doc(path).update({{"tags", FieldValue::arrayRemove({"b"})}})));
    reopen();
    Map now = stored(path);
    if (!pinned) {
        // The server's clock stamped it while the update ran.
        const auto at = now.contains("at") ? now.at("at").asTimestamp() : std::nullopt;
        ASSERT_TRUE(at);
        EXPECT_GE(*at, before);
        EXPECT_LE(*at, mk::Clock::system().now());
        // After its range check the real time is swapped for the pinned value, so one comparison
        // of the whole document serves all engines.
        now.insert_or_assign("at", Timestamp::fromMicros(42'000'000));
    }
    EXPECT_EQ(now, (Map{{"n", 3}, {"tags", Array{"a", "c"}}, {"at", Timestamp::fromMicros(42'000'000)}}));
}

TEST_P(StorageContractTest, ABatchLandsWholeOrNotAtAll)
{
    // The third write is refused by the rules: nothing of the batch may stay.
    WriteBatch refused = alice->batch();
    refused.set(doc(tasks + "/a"), {{"n", 1}});
    refused.set(doc(tasks + "/b"), {{"n", 2}});
    // This path is in bob's tree. The two writes before it would be allowed on their own, so their
    // absence shows that the refusal covers the whole batch.
    refused.set(alice->document("mk_users/bob/tasks/c"), {{"n", 3}});
    const Status denied = wait(refused.commit());
    ASSERT_TRUE(denied);
    EXPECT_EQ(denied->code, ErrorCode::permissionDenied);

    WriteBatch big = alice->batch();
    // The number is padded to four digits, as in d0007, so that the order of the ids as text is
    // also their numeric order.
    for (int i = 0; i < 600; ++i)
        big.set(doc(tasks + QStringLiteral("/d%1").arg(i, 4, 10, QLatin1Char('0'))), {{"i", i}});
    // Deletes a document set earlier in the same batch. The later write must win, so 600 sets
    // leave 599 documents.
    big.deleteDocument(doc(tasks + "/d0000"));
    ASSERT_FALSE(wait(big.commit()));

    reopen();
    auto all = wait(alice->collection(tasks).get());
    ASSERT_TRUE(all.ok());
    // Counts the refused batch too: a leftover a or b would raise the number, and would also sort
    // before d0001.
    EXPECT_EQ(all->size(), 599);
    EXPECT_EQ(all->ids().first(), QStringLiteral("d0001"));
    EXPECT_FALSE(wait(doc(tasks + "/a").get())->exists());
}

TEST_P(StorageContractTest, TransactionsRunAgainWhenWhatTheyReadChanged)
{
    const auto counter = doc(tasks + "/counter");
    ASSERT_FALSE(wait(counter.set({{"n", 1}})));
    const auto fresh = doc(tasks + "/fresh");
    // Attempts that got their reads: a remote client's body first runs once
    // only to learn what it reads.
    int runs = 0;
    const Status s = wait(alice->runTransaction([&](Transaction& tx) -> Status {
        auto c = tx.get(counter);
        auto f = tx.get(fresh);
        // A run whose reads are not available yet ends here, before the counter, and so does not
        // count as an attempt.
        if (!c.ok() || !f.ok())
            return Error::internal(QStringLiteral("read failed"));
        // The interference happens in the first counted attempt only; repeated in each one, it
        // would make every attempt stale again.
        if (++runs == 1) {
            // Another client writes both: a changed and a newly created one.
            m_db->admin().document(counter.path().toString()).set({{"n", 10}}, [](const Status&) {});
            m_db->admin().document(fresh.path().toString()).set({{"n", 0}}, [](const Status&) {});
        }
        // Uses what this attempt read. The first one read n = 1 and no fresh document, so
        // committing it would store 2 and false; the second reads 10 and an existing document, and
        // stores 11 and true.
        tx.set(counter, {{"n", *c->value("n")->asInt() + 1}});
        tx.set(fresh, {{"seen", f->exists()}});
        return std::nullopt;
    }));
    ASSERT_FALSE(s) << describe(s);
    // Exactly two: the first attempt must be thrown away, and the second must go through with
    // nothing changed under it.
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(stored(counter.path().toString()), (Map{{"n", 11}}));
    EXPECT_EQ(stored(fresh.path().toString()), (Map{{"seen", true}}));
}

TEST_P(StorageContractTest, QueriesFilterOrderAndLimitAndFollowLaterWrites)
{
    WriteBatch b = alice->batch();
    b.set(doc(tasks + "/a"), {{"p", "x"}, {"tags", Array{"red"}}, {"rank", 3}});
    b.set(doc(tasks + "/b"), {{"p", "x"}, {"tags", Array{"red", "blue"}}, {"rank", 1}});
    b.set(doc(tasks + "/c"), {{"p", "y"}, {"tags", Array{}}, {"rank", 2}});
    ASSERT_FALSE(wait(b.commit()));

    const CollectionReference col = alice->collection(tasks);
    // A failed query gives a list with the error text as its only entry, so the comparison fails
    // and shows the reason.
    const auto ids = [&](const Query& q) {
        auto r = wait(q.get());
        return r.ok() ? r->ids() : QStringList{r.error().toString()};
    };
    // By rank the order is b (1), c (2), a (3), so descending with a limit of 2 gives a, c. With p
    // equal to x only a and b remain, and b has the lower rank. Where no order is given, the ids
    // decide.
    const std::pair<Query, QStringList> cases[] = {
        {col.whereEqualTo("p", "x"), {"a", "b"}},
        {col.whereArrayContains("tags", "red"), {"a", "b"}},
        {col.whereArrayContains("tags", "blue").whereEqualTo("p", "x"), {"b"}},
        {col.orderBy("rank"), {"b", "c", "a"}},
        {col.orderBy("rank", Direction::descending).limit(2), {"a", "c"}},
        {col.whereEqualTo("p", "x").orderBy("rank").limit(1), {"b"}},
        {col.whereEqualTo("p", "none"), {}},
    };
    for (const auto& [q, expected] : cases)
        EXPECT_EQ(ids(q), expected);

    // The index entries the first queries built follow updates and deletes.
    ASSERT_FALSE(wait(doc(tasks + "/a").update({{"p", "y"}, {"tags", FieldValue::arrayRemove({"red"})}})));
    ASSERT_FALSE(wait(doc(tasks + "/b").deleteDocument()));
    ASSERT_FALSE(wait(doc(tasks + "/c").update({{"tags", FieldValue::arrayUnion({"red"})}})));
    reopen();
    // The collection above belongs to the client that reopen() has destroyed, so a new one is
    // taken from the new alice.
    const CollectionReference again = alice->collection(tasks);
    EXPECT_EQ(ids(again.whereEqualTo("p", "x")), QStringList{});
    EXPECT_EQ(ids(again.whereEqualTo("p", "y")), (QStringList{"a", "c"}));
    EXPECT_EQ(ids(again.whereArrayContains("tags", "red")), QStringList{"c"});
}

TEST_P(StorageContractTest, ListenersGetChangeSetsAndRefusalsStayRefused)
{
    std::vector<QuerySnapshot> seen;
    auto reg = alice->collection(tasks).orderBy("rank").addSnapshotListener([&](const Result<QuerySnapshot>& r) {
        if (r.ok())
            seen.push_back(*r);
    });
    // Waits for the first, still empty snapshot, so that the write below arrives as a change of
    // its own.
    MK_TRY_COMPARE_WITH_TIMEOUT(seen.size(), size_t(1), 5000);
    ASSERT_FALSE(wait(doc(tasks + "/a").set({{"rank", 2}})));
    MK_TRY_COMPARE_WITH_TIMEOUT(seen.size(), size_t(2), 5000);
    ASSERT_FALSE(wait(doc(tasks + "/b").set({{"rank", 1}})));
    ASSERT_FALSE(wait(doc(tasks + "/a").deleteDocument()));
    // Waits for the final contents instead of a number of snapshots, which stays correct whether
    // the last two writes arrive together or one by one.
    MK_TRY_VERIFY_WITH_TIMEOUT(!seen.empty() && seen.back().ids() == QStringList{"b"}, 5000);
    const auto& last = seen.back().documentChanges();
    // The removal must say where a stood: index 1 behind b if b was reported first, or index 0 if
    // both changes came in one snapshot. Hence the check is only for an index that is not
    // negative.
    EXPECT_TRUE(std::any_of(last.begin(), last.end(), [](const DocumentChange& c) {
        return c.type == DocumentChange::Type::removed && c.document.id() == QStringLiteral("a") && c.oldIndex >= 0;
    }));

    // Bob may neither read nor write Alice's tree, whatever the engine.
    EXPECT_EQ(wait(bob->collection(tasks).get()).error().code, ErrorCode::permissionDenied);
    const Status write = wait(bob->document(tasks + "/x").set({{"n", 1}}));
    ASSERT_TRUE(write);
    EXPECT_EQ(write->code, ErrorCode::permissionDenied);
    reg.remove();
    settle();
}

// Runs each TEST_P above once for every entry in kinds; an engine added to that array gets the
// whole contract without further changes.
INSTANTIATE_TEST_SUITE_P(Engines, StorageContractTest, ::testing::ValuesIn(kinds),
                         [](const ::testing::TestParamInfo<EngineKind>& param) {
                             return mk::test::paramName(param.index, param.param.name);
                         });

TEST(PostgresStorage, ADroppedConnectionIsReopenedAndNothingHalfWrittenStays)
{
    QString why;
    PostgresCluster* cluster = PostgresCluster::shared(&why);
    if (!cluster)
        GTEST_SKIP() << "no PostgreSQL: " << why.toStdString();
    const QString database = cluster->createDatabase(&why);
    ASSERT_FALSE(database.isEmpty()) << why.toStdString();
    auto storage = PostgresStorage::open(database);
    ASSERT_TRUE(storage.ok());
    TestDatabase db{std::unique_ptr<DocumentStorage>(std::move(*storage))};
    Database& alice = db.signIn("alice");
    // This write shows the storage's connection working before it is cut, so the later successes
    // are due to reopening.
    ASSERT_FALSE(QCoro::waitFor(alice.document("mk_users/alice/tasks/a").set({{"n", 1}})));

    // An administrator ends every other session on the database.
    const auto terminateOthers = [&] {
        // Uses a libpq session of its own. The query spares that session's pid, or it could not
        // return its result, and names the current database, so other databases in the shared
        // cluster keep their sessions.
        PGconn* admin = PQconnectdb(database.toUtf8().constData());
        PGresult* r = PQexec(admin, "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                    "WHERE datname = current_database() AND pid <> pg_backend_pid()");
        EXPECT_EQ(PQresultStatus(r), PGRES_TUPLES_OK);
        // libpq leaves both the result and the connection to the caller, so each has to be
        // released here.
        PQclear(r);
        PQfinish(admin);
    };

    // A read, then a write: each finds its connection gone and opens another.
    terminateOthers();
    auto a = QCoro::waitFor(alice.document("mk_users/alice/tasks/a").get());
    ASSERT_TRUE(a.ok()) << a.error().toString().toStdString();
    // The read has just opened a new connection, so the sessions are ended again to make the write
    // meet a dead one as well.
    terminateOthers();
    const Status s = QCoro::waitFor(alice.document("mk_users/alice/tasks/b").set({{"n", 2}}));
    ASSERT_FALSE(s) << describe(s);
    auto all = QCoro::waitFor(alice.collection("mk_users/alice/tasks").get());
    ASSERT_TRUE(all.ok()) << all.error().toString().toStdString();
    // Each document is there once: the one from before the cuts, and the one whose write had to
    // reconnect.
    EXPECT_EQ(all->ids(), (QStringList{"a", "b"}));
}

namespace {

// Two engines on one PostgreSQL database, as two server processes have.
class TwoEnginesOnOneDatabase : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString why;
        m_database = newPostgresDatabase(&why);
        if (m_database.isEmpty())
            GTEST_SKIP() << "no PostgreSQL: " << why.toStdString();
        // Both storages open the same database one after the other, so the second meets the tables
        // the first has set up.
        auto first = PostgresStorage::open(m_database);
        auto second = PostgresStorage::open(m_database);
        ASSERT_TRUE(first.ok() && second.ok());
        m_here = std::make_unique<TestDatabase>(std::unique_ptr<DocumentStorage>(std::move(*first)));
        m_there = std::make_unique<TestDatabase>(std::unique_ptr<DocumentStorage>(std::move(*second)));
    }

    // Runs one statement on the database behind both engines' backs.
    void execute(const char* sql)
    {
        // Goes over a separate connection, so neither engine takes part in the change.
        PGconn* connection = PQconnectdb(m_database.toUtf8().constData());
        PGresult* r = PQexec(connection, sql);
        // Expects a command that returns no rows; a SELECT would fail here. Given several
        // statements, PQexec runs them in one transaction and returns the result of the last one
        // only.
        EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(connection);
        PQclear(r);
        PQfinish(connection);
    }

    QString m_database;
    std::unique_ptr<TestDatabase> m_here;
    std::unique_ptr<TestDatabase> m_there;
};

} // namespace

TEST_F(TwoEnginesOnOneDatabase, AnotherEnginesWriteThatCannotBeReadIsLeftOutAndEveryLaterOneHeard)
{
    TestDatabase& here = *m_here;
    TestDatabase& there = *m_there;
    // Documents a and b exist before the listener starts, so b is later one that has to leave the
    // listener's result, while x never gets into it.
    ASSERT_FALSE(QCoro::waitFor(there.admin().document("c/a").set({{"n", 0}})));
    ASSERT_FALSE(QCoro::waitFor(there.admin().document("c/b").set({{"n", 0}})));
    std::vector<QuerySnapshot> seen;
    auto reg = here.admin().collection("c").addSnapshotListener([&](const Result<QuerySnapshot>& r) {
        ASSERT_TRUE(r.ok());
        seen.push_back(*r);
    });
    MK_TRY_COMPARE_WITH_TIMEOUT(seen.size(), size_t(1), 5000);

    // Written by the other engine, unreadable here (another build's format,
    // or the disk): one commit of its own, then one beside a good write.
    ASSERT_FALSE(QCoro::waitFor(there.admin().document("c/b").set({{"n", 1}})));
    // Puts x and y into one commit. Only x is spoiled below, so y shows whether the good part of a
    // damaged commit still arrives.
    WriteBatch batch = there.admin().batch();
    batch.set(there.admin().document("c/x"), {{"n", 1}});
    batch.set(there.admin().document("c/y"), {{"n", 1}});
    ASSERT_FALSE(QCoro::waitFor(batch.commit()));
    // Both the change log and the document rows are overwritten, so no readable copy of b or x is
    // left in either; a and y stay as they were.
    execute("UPDATE mk_changes SET data = '\\xdeadbeef'::bytea WHERE collection = 'c' AND id IN ('b', 'x');"
            "UPDATE mk_documents SET data = '\\xdeadbeef'::bytea WHERE collection = 'c' AND id IN ('b', 'x');");
    ASSERT_FALSE(QCoro::waitFor(there.admin().document("c/z").set({{"n", 1}})));

    // Catching up must report success even though some of the entries cannot be read; an error
    // here would hold back the later commit of z too.
    const Status caughtUp = here.engine()->catchUp();
    EXPECT_FALSE(caughtUp) << describe(caughtUp);
    // Of the two documents first listed a stays and b drops out, y and z are added, and x is left
    // out.
    MK_TRY_VERIFY_WITH_TIMEOUT(seen.back().ids() == (QStringList{"a", "y", "z"}), 5000);
    // Its own writes still go in, and so do the other engine's after them.
    const Status own = QCoro::waitFor(here.admin().document("c/w").set({{"n", 1}}));
    EXPECT_FALSE(own) << describe(own);
    ASSERT_FALSE(QCoro::waitFor(there.admin().document("c/a").set({{"n", 2}})));
    EXPECT_FALSE(here.engine()->catchUp());
    // The ids come in order, so documents()[0] is a. Its value 2 shows that the newest commit of
    // the other engine was heard, beyond the list of ids being right.
    MK_TRY_VERIFY_WITH_TIMEOUT(seen.back().ids() == (QStringList{"a", "w", "y", "z"}) &&
                                   *seen.back().documents()[0].value("n") == Value(2),
                               5000);
    reg.remove();
}

TEST_F(TwoEnginesOnOneDatabase, AnEngineLeftBehindByATrimmedChangeLogReadsItsListenersAfresh)
{
    TestDatabase& here = *m_here;
    TestDatabase& there = *m_there;
    ASSERT_FALSE(QCoro::waitFor(there.admin().document("c/gone").set({{"n", 0}})));
    ASSERT_FALSE(QCoro::waitFor(there.admin().document("c/kept").set({{"n", 0}})));

    std::vector<QuerySnapshot> seen;
    // The ASSERT inside the callback leaves only the callback; the test itself goes on, and the
    // waits below then run into their timeouts.
    auto reg = here.admin().collection("c").addSnapshotListener([&](const Result<QuerySnapshot>& r) {
        ASSERT_TRUE(r.ok());
        seen.push_back(*r);
    });
    MK_TRY_COMPARE_WITH_TIMEOUT(seen.size(), size_t(1), 5000);
    EXPECT_EQ(seen.back().ids(), (QStringList{"gone", "kept"}));

    // The other engine commits a good deal and trims the log to its last
    // two commits before this one hears of any.
    for (int i = 1; i <= 10; ++i)
        ASSERT_FALSE(QCoro::waitFor(there.admin().document("c/kept").set({{"n", i}})));
    ASSERT_FALSE(QCoro::waitFor(there.admin().document("c/gone").deleteDocument()));
    ASSERT_FALSE(QCoro::waitFor(there.admin().document("c/new").set({{"n", 1}})));
    // Twelve commits were made since the snapshot: ten updates of kept, the deletion of gone and
    // the creation of new. The last two remain in the log, so the updates can no longer be learned
    // from it.
    ASSERT_FALSE(there.engine()->pruneChangeLog(2));

    ASSERT_FALSE(here.engine()->catchUp());
    MK_TRY_VERIFY_WITH_TIMEOUT(seen.back().ids() == (QStringList{"kept", "new"}), 5000);
    // Still 0 if the listener had relied on the trimmed log alone; 10 shows that the documents
    // were read again.
    EXPECT_EQ(*seen.back().documents()[0].value("n"), Value(10));
    // Replays the reported changes on the first list of ids: a change that is not an addition
    // takes out its old index, and one that is not a removal puts in its new one. From [gone,
    // kept], removing index 0 leaves [kept]; adding new at 1 gives [kept, new].
    QStringList ids = seen.front().ids();
    for (size_t d = 1; d < seen.size(); ++d)
        for (const DocumentChange& c : seen[d].documentChanges()) {
            if (c.type != DocumentChange::Type::added)
                ids.removeAt(c.oldIndex);
            if (c.type != DocumentChange::Type::removed)
                ids.insert(c.newIndex, c.document.id());
        }
    // The changes must lead to the same list as the snapshot itself, or a view that applies only
    // the changes would drift from the data after the fresh read.
    EXPECT_EQ(ids, seen.back().ids());
    reg.remove();
}

TEST_F(TwoEnginesOnOneDatabase, AnEngineWhoseCommitWroteNothingStillHearsTheNextCommitOfAnother)
{
    TestDatabase& here = *m_here;
    TestDatabase& there = *m_there;
    std::vector<QuerySnapshot> seen;
    auto reg = here.admin().collection("c").addSnapshotListener([&](const Result<QuerySnapshot>& r) {
        ASSERT_TRUE(r.ok());
        seen.push_back(*r);
    });
    // The collection is empty at this point, so the first snapshot has no documents, and a can
    // only come from the other engine's commit.
    MK_TRY_COMPARE_WITH_TIMEOUT(seen.size(), size_t(1), 5000);

    // Deleting a missing document writes nothing and leaves no sequence in
    // the change log; the other engine's next commit may take the number.
    ASSERT_FALSE(QCoro::waitFor(here.admin().document("c/none").deleteDocument()));
    ASSERT_FALSE(QCoro::waitFor(there.admin().document("c/a").set({{"n", 1}})));
    ASSERT_FALSE(here.engine()->catchUp());
    // If this engine had counted the number of its empty commit as already heard, it would pass
    // over the commit of a, and this wait would time out.
    MK_TRY_VERIFY_WITH_TIMEOUT(seen.back().ids() == QStringList{"a"}, 5000);
    reg.remove();
}
