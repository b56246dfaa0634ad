// An edit the app was told is saved is on the server exactly once, whatever
// its queue file went through: put back from an older copy, copied to a
// second computer, used by two running apps at once, or opened on a full or
// read-only disk. Each history runs against the real server on its embedded
// database and on PostgreSQL.
#include "ServerFixture.h"

#include "cloud/docdb/Database.h"
#include "cloud/docdb/RemoteBackend.h"
#include "cloud/docdb/WriteBatch.h"
#include "testkit/cloud/docdb/FullDiskVfs.h"
#include "testkit/cloud/postgres/PostgresCluster.h"
#include "testkit/server/FaultyWireRelay.h"

#include "support/WaitUntil.h"
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QTest>
#include <libpq-fe.h>
#include <sqlite3.h>

using namespace mk::docdb;
using mk::cloud::testkit::PostgresCluster;
using mk::docdb::testkit::FullDiskVfs;
using mk::server::test::ServerFixture;
using mk::server::testkit::FaultyWireRelay;

namespace {

// Nothing listens there: an app pointed at it is offline.
const QUrl kOffline(QStringLiteral("ws://127.0.0.1:1/v1/docdb"));

class KeptWriteHistoriesTest : public ServerFixture, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        QString database;
        if (QLatin1String(GetParam()) == QLatin1String("postgres")) {
            QString why;
            PostgresCluster* cluster = PostgresCluster::shared(&why);
            if (!cluster)
                GTEST_SKIP() << "no PostgreSQL: " << why.toStdString();
            database = cluster->createDatabase(&why);
            ASSERT_FALSE(database.isEmpty()) << why.toStdString();
        }
        m_database = database;
        startServer(database);
        m_token = signIn("alice");
    }

    // One running app on the queue file.
    struct App {
        std::shared_ptr<RemoteBackend> backend;
        std::unique_ptr<Database> db;
        // Edits answered as saved.
        int saved = 0;
    };

    std::unique_ptr<App> launch(const QString& file, const QUrl& url = {})
    {
        auto app = std::make_unique<App>();
        app->backend = std::make_shared<RemoteBackend>(
            RemoteBackend::Options{url.isEmpty() ? m_server->webSocketUrl() : url, std::nullopt, 10'000, file});
        app->backend->setIdToken(m_token);
        app->db = std::make_unique<Database>(app->backend);
        app->db->setCaller(CallerIdentity{"alice", std::nullopt, std::nullopt});
        return app;
    }

    // A new task, counted once in the history's counter.
    void edit(App& app, const QString& history, const QString& name)
    {
        WriteBatch batch = app.db->batch();
        batch.set(app.db->document("mk_users/alice/tasks/" + history + "-" + name), {{"title", name}});
        batch.set(app.db->document("mk_users/alice/stats/" + history), {{"count", FieldValue::increment(1)}},
                  SetOptions::merge());
        batch.commit([&app](const Status& status) {
            EXPECT_FALSE(status) << status->toString().toStdString();
            if (!status)
                ++app.saved;
        });
    }

    // Tasks prefix<from>…prefix<to>, their names added to `names`.
    void editRun(App& app, const QString& history, const QString& prefix, int from, int to, QStringList& names)
    {
        for (int i = from; i <= to; ++i) {
            edit(app, history, prefix + QString::number(i));
            names << prefix + QString::number(i);
        }
    }

    // A run of the app on `file` that makes one edit and quits once it is saved.
    void oneSavedEdit(const QString& file, const QString& history, const QString& name, QStringList& names)
    {
        auto app = launch(file);
        edit(*app, history, name);
        names << name;
        settle(*app, 1);
    }

    static void settle(App& app, int saved)
    {
        MK_TRY_COMPARE_WITH_TIMEOUT(app.saved, saved, 20'000);
        MK_TRY_COMPARE_WITH_TIMEOUT(app.backend->pendingWriteCount(), size_t(0), 20'000);
    }

    // The history's tasks and counter as the server has them.
    void expectOnServer(const QString& history, const QStringList& names)
    {
        auto reader = launch({});
        auto tasks = QCoro::waitFor(reader->db->collection("mk_users/alice/tasks").get());
        ASSERT_TRUE(tasks.ok()) << tasks.error().toString().toStdString();
        QStringList found;
        for (const DocumentSnapshot& doc : tasks->documents())
            if (doc.id().startsWith(history + "-"))
                found << doc.id().mid(history.size() + 1);
        found.sort();
        QStringList meant = names;
        meant.sort();
        EXPECT_EQ(found.join(' ').toStdString(), meant.join(' ').toStdString())
            << "edits answered as saved are missing";
        auto counter = QCoro::waitFor(reader->db->document("mk_users/alice/stats/" + history).get());
        ASSERT_TRUE(counter.ok()) << counter.error().toString().toStdString();
        const Value* count = counter->value("count");
        EXPECT_EQ(count ? *count : Value(0), Value(qint64(names.size())))
            << "an edit was applied more or less than once";
    }

    // A queue file in a folder of its own, left by an offline run with one
    // edit waiting; empty when the folder cannot be made.
    QString queueWithAWaitingEdit(const QString& history, const QString& name)
    {
        const QString folder = m_dir.filePath(history);
        if (!QDir().mkpath(folder))
            return {};
        const QString file = folder + "/server-writes.sqlite";
        auto app = launch(file, kOffline);
        edit(*app, history, name);
        return file;
    }

    static void copyQueue(const QString& from, const QString& to)
    {
        for (const char* suffix : {"", "-wal", "-shm"}) {
            QFile::remove(to + QLatin1String(suffix));
            if (QFile::exists(from + QLatin1String(suffix))) {
                ASSERT_TRUE(QFile::copy(from + QLatin1String(suffix), to + QLatin1String(suffix)));
            }
        }
    }

    // Runs SQL on the server's database while the server is stopped.
    void onDatabase(const char* sql)
    {
        if (m_database.isEmpty()) {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(QFile::encodeName(m_dir.filePath("docs.db")).constData(), &db), SQLITE_OK);
            EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
            sqlite3_close(db);
            return;
        }
        PGconn* conn = PQconnectdb(m_database.toUtf8().constData());
        ASSERT_EQ(PQstatus(conn), CONNECTION_OK) << PQerrorMessage(conn);
        PGresult* r = PQexec(conn, sql);
        EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(conn);
        PQclear(r);
        PQfinish(conn);
    }

    // One increment of a counter sent under a write id, and what the counter
    // should then read.
    struct Step {
        const char* what;
        json writeId;
        int counted;
    };
    static void countStep(mk::server::testkit::WireClient& client, const QString& counter, const Step& step)
    {
        const json increment{{"$", "increment"}, {"v", json::array({{{"i", 1}}})}};
        auto answer = client.call(
            {{"op", "commit"},
             {"writes",
              json::array(
                  {{{"kind", "set"}, {"path", counter.toStdString()}, {"data", {{"n", increment}}}, {"merge", true}}})},
             {"writeId", step.writeId}});
        EXPECT_TRUE(answer && !answer->contains("error")) << (answer ? answer->dump() : "no answer");
        auto stored = client.call({{"op", "get"}, {"path", counter.toStdString()}});
        ASSERT_TRUE(stored && stored->contains("doc")) << (stored ? stored->dump() : "no answer");
        EXPECT_EQ((*stored)["doc"]["data"]["n"], json({{"i", step.counted}})) << stored->dump();
    }

    QString m_token;
    QString m_database;
};

} // namespace

// After one edit the queue is copied; five more are made; the copy is put
// back (a restored backup) and three more made: all nine are on the server
// once. A copy taken with an edit still waiting sends that edit again, and it
// is still applied once.
TEST_P(KeptWriteHistoriesTest, AQueuePutBackFromAnOlderCopyLosesNoEdit)
{
    for (const bool waiting : {false, true}) {
        const QString history = waiting ? "restored-waiting" : "restored";
        SCOPED_TRACE(history.toStdString());
        const QString file = m_dir.filePath(history + ".sqlite");
        QStringList names;
        oneSavedEdit(file, history, "e1", names);
        if (waiting) {
            auto app = launch(file, kOffline);
            edit(*app, history, "w");
            names << "w";
        }
        copyQueue(file, file + ".copy");
        {
            auto app = launch(file);
            editRun(*app, history, "e", 2, 6, names);
            settle(*app, 5);
        }
        copyQueue(file + ".copy", file);
        {
            auto app = launch(file);
            editRun(*app, history, "e", 7, 9, names);
            settle(*app, 3);
        }
        expectOnServer(history, names);
    }
}

// A profile copied to a second computer: both queues have the same device id
// and counter, and each computer's edits are on the server once, whether the
// two write at once or by turns.
TEST_P(KeptWriteHistoriesTest, AQueueCopiedToASecondComputerLosesNoEdit)
{
    for (const bool byTurns : {false, true}) {
        const QString history = byTurns ? "copied-turns" : "copied";
        SCOPED_TRACE(history.toStdString());
        const QString file = m_dir.filePath(history + "-first.sqlite");
        const QString second = m_dir.filePath(history + "-second.sqlite");
        QStringList names;
        oneSavedEdit(file, history, "before", names);
        copyQueue(file, second);
        auto first = launch(file);
        auto other = launch(second);
        // By turns each waits for its answer; otherwise both go at once.
        for (int i = 1; i <= 3; ++i) {
            editRun(*first, history, "a", i, i, names);
            if (byTurns)
                settle(*first, i);
            editRun(*other, history, "b", i, i, names);
            if (byTurns)
                settle(*other, i);
        }
        settle(*first, 3);
        settle(*other, 3);
        expectOnServer(history, names);
    }
}

// Two running apps on one queue file: one app's edit waits (the server turns
// it away for now) while the other's go through; neither drops the other's.
TEST_P(KeptWriteHistoriesTest, TwoAppsOnOneQueueNeverDropEachOthersEdits)
{
    for (const int others : {1, 3}) {
        const QString history = QStringLiteral("shared-%1").arg(others);
        SCOPED_TRACE(history.toStdString());
        const QString file = m_dir.filePath(history + ".sqlite");
        FaultyWireRelay relay(m_server->webSocketUrl());
        std::atomic<bool> hold{true};
        relay.setPolicy([&](const nlohmann::json& request) {
            return request.value("op", std::string()) == "commit" && hold ? FaultyWireRelay::Fault::refuseUnavailable
                                                                          : FaultyWireRelay::Fault::none;
        });
        // What the other app says it has settled, while the first one's edit
        // (the file's first) still waits.
        FaultyWireRelay watch(m_server->webSocketUrl());
        std::atomic<qint64> claimed{-1};
        watch.setPolicy([&](const nlohmann::json& request) {
            if (request.contains("writeId") && hold)
                claimed = std::max(claimed.load(), request["writeId"].value("acknowledged", qint64(0)));
            return FaultyWireRelay::Fault::none;
        });
        auto waiting = launch(file, relay.url());
        auto going = launch(file, watch.url());
        ASSERT_TRUE(waiting->backend->waitConnected(10'000));
        edit(*waiting, history, "held");
        MK_TRY_VERIFY_WITH_TIMEOUT(relay.faults() > 0, 10'000);
        QStringList names{"held"};
        editRun(*going, history, "g", 1, others, names);
        settle(*going, others);
        EXPECT_EQ(claimed.load(), 0) << "the other app claimed the answer to a write still waiting in the file";
        hold = false;
        settle(*waiting, 1);
        expectOnServer(history, names);
    }
}

// A queue of an earlier version (no device id, no tokens yet) with an edit
// waiting, opened for the first time on a full or read-only disk: it is not
// set aside, its edit reaches the server once, and once the disk works again
// the file is set up and keeps new edits.
TEST_P(KeptWriteHistoriesTest, AQueueOpenedOnAFullDiskIsKeptAndItsEditsSent)
{
    for (const auto mode : {FullDiskVfs::Mode::full, FullDiskVfs::Mode::readOnly}) {
        const QString history = mode == FullDiskVfs::Mode::full ? "fulldisk" : "readonly";
        SCOPED_TRACE(history.toStdString());
        const QString folder = m_dir.filePath(history);
        const QString file = queueWithAWaitingEdit(history, "old");
        ASSERT_FALSE(file.isEmpty());
        // What an earlier version left: the same writes, without the id and tokens.
        {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(db,
                                   "PRAGMA journal_mode=DELETE; DROP TABLE meta; "
                                   "ALTER TABLE pending_writes DROP COLUMN token",
                                   nullptr, nullptr, nullptr),
                      SQLITE_OK)
                << sqlite3_errmsg(db);
            sqlite3_close(db);
        }
        std::vector<RemoteBackend::KeptWritesLost> told;
        QObject context;
        {
            FullDiskVfs disk;
            disk.setMode(mode);
            auto app = launch(file);
            app->backend->setKeptWritesLostHandler(&context,
                                                   [&](const RemoteBackend::KeptWritesLost& l) { told.push_back(l); });
            EXPECT_EQ(app->backend->pendingWriteCount(), 1u);
            MK_TRY_COMPARE_WITH_TIMEOUT(app->backend->pendingWriteCount(), size_t(0), 20'000);
            QCoreApplication::processEvents();
            EXPECT_TRUE(told.empty()) << "the user was told edits may be missing";
            disk.setMode(FullDiskVfs::Mode::working);
        }
        EXPECT_EQ(QDir(folder).entryList(QDir::Files).filter("unreadable").size(), 0) << "the queue was set aside";
        // The next start may send the edit again (the full disk may have kept
        // it from being let go): it is still the same edit.
        auto app = launch(file);
        edit(*app, history, "new");
        settle(*app, 1);
        expectOnServer(history, {"old", "new"});
    }
}

// A queue that cannot be opened at all for now (no room even to open it) is
// left where it is with its waiting edit, the user is told the edits are
// waiting, not missing, and this run's edits still reach the server; at the
// first start that can open it (after more than one that could not) the
// waiting edit goes out, once.
TEST_P(KeptWriteHistoriesTest, AQueueThatCannotBeOpenedNowIsLeftWithItsEditsForALaterStart)
{
    for (const auto mode : {FullDiskVfs::Mode::cannotOpen, FullDiskVfs::Mode::fullAtOpen}) {
        const QString history = mode == FullDiskVfs::Mode::cannotOpen ? "cantopen" : "fullatopen";
        SCOPED_TRACE(history.toStdString());
        const QString folder = m_dir.filePath(history);
        const QString file = queueWithAWaitingEdit(history, "waiting");
        ASSERT_FALSE(file.isEmpty());
        QStringList names{"waiting"};
        {
            FullDiskVfs disk;
            disk.setMode(mode);
            for (int start = 1; start <= 2; ++start) {
                std::vector<RemoteBackend::KeptWritesLost> told;
                QObject context;
                auto app = launch(file);
                app->backend->setKeptWritesLostHandler(
                    &context, [&](const RemoteBackend::KeptWritesLost& l) { told.push_back(l); });
                EXPECT_TRUE(QTest::qWaitFor([&] { return !told.empty(); }, 5000));
                ASSERT_EQ(told.size(), 1u) << "the user was not told once";
                EXPECT_EQ(told[0].heldBack.toStdString(), file.toStdString());
                EXPECT_TRUE(told[0].setAside.isEmpty()) << told[0].setAside.toStdString();
                EXPECT_TRUE(told[0].memoryOnly);
                const QString name = "meanwhile" + QString::number(start);
                edit(*app, history, name);
                names << name;
                settle(*app, 1);
            }
        }
        EXPECT_TRUE(QFile::exists(file)) << "the queue was moved";
        EXPECT_EQ(QDir(folder).entryList(QDir::Files).filter("unreadable").size(), 0) << "the queue was set aside";
        auto app = launch(file);
        EXPECT_EQ(app->backend->pendingWriteCount(), 1u) << "the waiting edit is not in the queue";
        settle(*app, 0);
        expectOnServer(history, names);
    }
}

// The known limit of a run that could not open its queue: its edits go out
// at once, from memory, while the edits still waiting in the file go out only
// at the first later start that can open it. Every edit is applied once and
// nothing is dropped, but an older waiting edit of a field lands after the
// newer one made meanwhile and stays. Pinned here as it is, so a change to it
// is made knowingly.
TEST_P(KeptWriteHistoriesTest, AWaitingEditOfAFieldLandsAfterTheNewerOneOfARunThatCouldNotOpenItsQueue)
{
    const QString history = "overtaken";
    const QString file = queueWithAWaitingEdit(history, "waiting");
    ASSERT_FALSE(file.isEmpty());
    const QString task = "mk_users/alice/tasks/" + history + "-waiting";
    {
        FullDiskVfs disk;
        disk.setMode(FullDiskVfs::Mode::cannotOpen);
        std::vector<RemoteBackend::KeptWritesLost> told;
        QObject context;
        auto app = launch(file);
        app->backend->setKeptWritesLostHandler(&context,
                                               [&](const RemoteBackend::KeptWritesLost& l) { told.push_back(l); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return !told.empty(); }, 5000));
        EXPECT_EQ(told[0].heldBack.toStdString(), file.toStdString()) << "the user is told the edits are waiting";
        // The same task's title, edited again in this run.
        app->db->document(task).set({{"title", "newer"}}, SetOptions::merge(), [&app](const Status& status) {
            EXPECT_FALSE(status) << status->toString().toStdString();
            if (!status)
                ++app->saved;
        });
        settle(*app, 1);
    }
    const auto title = [&] {
        auto reader = launch({});
        auto doc = QCoro::waitFor(reader->db->document(task).get());
        const Value* value = doc.ok() ? doc->value("title") : nullptr;
        return value && value->asString() ? *value->asString() : QStringLiteral("(none)");
    };
    EXPECT_EQ(title().toStdString(), "newer") << "the newer edit reached the server first";

    auto app = launch(file);
    EXPECT_EQ(app->backend->pendingWriteCount(), 1u) << "the waiting edit is not in the queue";
    settle(*app, 0);
    expectOnServer(history, {"waiting"});
    EXPECT_EQ(title().toStdString(), "waiting") << "the waiting edit, older, now lands last";
}

// The server takes a kept write's id as a repeat only with the same digest;
// an id recorded by an earlier version (without digests) still counts as
// applied when the upgraded app sends its write again after a lost answer;
// and a client that sends no digest keeps the rule it was built for. A
// database of the earlier schema is upgraded in place when the server starts.
TEST_P(KeptWriteHistoriesTest, AnIdIsARepeatOnlyWithTheSameDigest)
{
    m_server->stop();
    onDatabase(m_database.isEmpty() ? "DROP TABLE IF EXISTS kept_write_digests"
                                    : "DROP TABLE IF EXISTS mk_kept_write_digests");
    startServer(m_database);
    auto alice = connectAs("alice");
    const QString counter = "mk_users/alice/stats/ids";
    alice->call({{"op", "commit"}, {"writes", json::array({setWrite(counter, {{"n", {{"i", 0}}}})})}});
    for (const Step& step : {
             Step{"a write of an earlier version", {{"device", "q"}, {"sequence", 1}}, 1},
             Step{"the same after the upgrade", {{"device", "q"}, {"sequence", 1}, {"digest", "aa"}}, 1},
             Step{"a new write", {{"device", "q"}, {"sequence", 2}, {"digest", "bb"}, {"acknowledged", 1}}, 2},
             Step{"its repeat", {{"device", "q"}, {"sequence", 2}, {"digest", "bb"}, {"acknowledged", 1}}, 2},
             Step{"another write under its id", {{"device", "q"}, {"sequence", 2}, {"digest", "cc"}}, 3},
             Step{"that one's repeat", {{"device", "q"}, {"sequence", 2}, {"digest", "cc"}}, 3},
             Step{"the first one's repeat, late", {{"device", "q"}, {"sequence", 2}, {"digest", "bb"}}, 3},
             Step{"an earlier version's write", {{"device", "old"}, {"sequence", 5}, {"acknowledged", 4}}, 4},
             Step{"an earlier version's below its mark", {{"device", "old"}, {"sequence", 3}}, 4},
             Step{"behind a write of its own",
                  {{"device", "q"}, {"sequence", 3}, {"digest", "dd"}, {"after", 2}, {"afterDigest", "cc"}},
                  5},
         }) {
        SCOPED_TRACE(step.what);
        ASSERT_NO_FATAL_FAILURE(countStep(*alice, counter, step));
    }
    // Sent behind a write with another digest than the one applied, a write waits.
    auto early = alice->call(
        {{"op", "commit"},
         {"writes", json::array({setWrite("mk_users/alice/tasks/early", {{"n", {{"i", 1}}}})})},
         {"writeId", {{"device", "q"}, {"sequence", 4}, {"digest", "ee"}, {"after", 3}, {"afterDigest", "zz"}}}});
    ASSERT_TRUE(early && early->contains("error")) << (early ? early->dump() : "no answer");
    for (const json& bad :
         {json{{"device", "q"}, {"sequence", 5}, {"digest", ""}}, json{{"device", "q"}, {"sequence", 5}, {"digest", 7}},
          json{{"device", "q"}, {"sequence", 5}, {"digest", std::string(65, 'a')}},
          json{{"device", "q"}, {"sequence", 5}, {"after", 4}, {"afterDigest", json::array()}}}) {
        auto answer = alice->call({{"op", "commit"},
                                   {"writes", json::array({setWrite("mk_users/alice/tasks/bad", json::object())})},
                                   {"writeId", bad}});
        ASSERT_TRUE(answer && answer->contains("error")) << bad.dump();
    }
    // The server's log says which ids came with other content.
    m_server->stop();
    EXPECT_TRUE(m_server->output().contains("taken as a new write")) << m_server->output().toStdString();
}

// The server remembers a device's writes for kKeptWriteHistory sequences
// below the newest mark any copy of its queue sent: a repeat that far back
// (a copy put back, or a copy lagging its twin, by that many writes) is
// still the same write; one further back than that is no longer known and
// is taken as new. The bound is what keeps the records finite per device.
TEST_P(KeptWriteHistoriesTest, ARepeatIsKnownForAsManyWritesAsTheHistoryKeeps)
{
    auto alice = connectAs("alice");
    const QString counter = "mk_users/alice/stats/edge";
    alice->call({{"op", "commit"}, {"writes", json::array({setWrite(counter, {{"n", {{"i", 0}}}})})}});
    const qint64 h = kKeptWriteHistory;
    const auto id = [](qint64 sequence, const char* digest, qint64 acknowledged) {
        return json{{"device", "edge"}, {"sequence", sequence}, {"digest", digest}, {"acknowledged", acknowledged}};
    };
    for (const Step& step : {
             Step{"the first write", id(1, "a1", 0), 1},
             Step{"a twin's write, its mark a history past it", id(h + 1, "b1", h), 2},
             Step{"the first write again, at the edge", id(1, "a1", 0), 2},
             Step{"the twin's next write, its mark one further", id(h + 2, "b2", h + 1), 3},
             Step{"the first write again, past the edge", id(1, "a1", 0), 4},
         }) {
        SCOPED_TRACE(step.what);
        ASSERT_NO_FATAL_FAILURE(countStep(*alice, counter, step));
    }
}

INSTANTIATE_TEST_SUITE_P(Storages, KeptWriteHistoriesTest, ::testing::Values("sqlite", "postgres"),
                         [](const ::testing::TestParamInfo<const char*>& param) { return std::string(param.param); });
