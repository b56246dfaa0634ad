// Document database figures: batched write throughput against raw SQLite,
// write-to-listener latency on a large collection, and an equality query on a
// large top-level collection.
#include "cloud/docdb/Database.h"
#include "cloud/docdb/Engine.h"
#include "cloud/docdb/ValueCodec.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace mk::docdb;

namespace {

// Documents per batch. LargeTaskDatabase fills its 100,000 tasks in steps of this size, so it must
// divide 100,000 evenly; a step of 30,000 would write 120,000.
constexpr int batchSize = 10'000;

// Three small fields that depend only on i, so the client and raw SQLite runs write equal
// documents: 7 gives "Task number 7", not done, priority 2.
Map smallDocument(int i)
{
    return Map{{"title", QStringLiteral("Task number %1").arg(i)}, {"done", i % 3 == 0}, {"priority", i % 5}};
}

// Turns the asynchronous calls into waits: the flag is read again after each pass of events, and a
// callback sets it. Clear the flag before starting the call it belongs to; one that is already
// true returns at once. The loop spins without sleeping, so no sleep interval is added to the
// measured times.
void pump(const bool& done)
{
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// The engine refuses every client call until it is given rules. The engine's
// own cost is measured here, so the client gets one rule of the app's shape: a
// user reads and writes its own tree.
void allowOwnTree(Engine& engine)
{
    Rules rules;
    // For mk_users/bench/tasks the pattern binds uid to "bench", and the rule passes only if the
    // caller has that same id. The check reads just the caller and the binding, as the last
    // argument declares. Paths outside mk_users are not covered.
    rules.add(
        QStringLiteral("mk_users/{uid}/**"),
        [](const RuleContext& c) { return c.callerIs(c.bound(QStringLiteral("uid"))); }, RuleInput::callerAndBindings);
    engine.setRules(std::move(rules));
}

// A new database file per benchmark run, with its rules and a signed-in client. The members are
// destroyed in reverse order, so the client and this reference to the engine go before the
// directory is removed.
struct FileDatabase {
    QTemporaryDir dir;
    std::shared_ptr<Engine> engine;
    std::unique_ptr<Database> client;

    FileDatabase()
    {
        engine = *Engine::open(dir.filePath("bench.db"));
        allowOwnTree(*engine);
        client = std::make_unique<Database>(engine);
        // The id must equal the user part of the mk_users/bench paths used below, or the rule
        // refuses the writes.
        client->setCaller(CallerIdentity{"bench", {}, {}});
    }
};

// 10,000 small documents in one batch, through the client with rules on.
void BM_BatchWrite(benchmark::State& state)
{
    FileDatabase db;
    // The documents exist before the clock starts, as the raw run's bytes do.
    std::vector<Map> documents;
    QStringList ids;
    for (int i = 0; i < batchSize; ++i) {
        documents.push_back(smallDocument(i));
        ids << QString::number(i);
    }
    // Each round writes to a new collection (tasks0, tasks1, ...), so every write is an insert and
    // never an overwrite. The time covers filling the batch, the commit and the wait for its
    // callback.
    int round = 0;
    for (auto _ : state) {
        auto tasks = db.client->collection(QStringLiteral("mk_users/bench/tasks%1").arg(round++));
        WriteBatch batch = db.client->batch();
        for (int i = 0; i < batchSize; ++i)
            batch.set(tasks.document(ids[i]), documents[size_t(i)]);
        bool done = false;
        batch.commit([&](const Status& s) {
            if (s)
                state.SkipWithError(qPrintable(s->message));
            // Set on failure too, otherwise pump() would wait forever after a refused commit.
            done = true;
        });
        pump(done);
    }
    // Counts documents and not batches, so the rate reads as documents per second and compares
    // directly with the raw SQLite runs.
    state.SetItemsProcessed(state.iterations() * batchSize);
}

// The same documents' bytes inserted straight into SQLite in one transaction,
// with the same journal settings.
void BM_RawSqliteWrite(benchmark::State& state)
{
    QTemporaryDir dir;
    sqlite3* db = nullptr;
    sqlite3_open(dir.filePath("raw.db").toUtf8().constData(), &db);
    // In WAL mode with synchronous NORMAL a commit does not wait for a disk sync; syncs come at
    // checkpoints. WITHOUT ROWID keeps the rows in the primary key's own tree, so each insert
    // updates one tree.
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                 "CREATE TABLE docs(collection TEXT, id TEXT, data BLOB, PRIMARY KEY(collection, id)) WITHOUT ROWID",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO docs VALUES (?1, ?2, ?3)", -1, &insert, nullptr);
    std::vector<QByteArray> encoded;
    // Encoded before the clock starts, so the raw figure is SQLite's work alone, without the
    // encoding.
    for (int i = 0; i < batchSize; ++i)
        encoded.push_back(codec::encodeDocument(smallDocument(i)));
    int round = 0;
    for (auto _ : state) {
        const QByteArray collection = QStringLiteral("mk_users/bench/tasks%1").arg(round++).toUtf8();
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (int i = 0; i < batchSize; ++i) {
            const QByteArray id = QByteArray::number(i);
            // SQLITE_STATIC makes SQLite keep the pointer without copying, so collection, id and
            // the encoded bytes must stay alive and unchanged until the step is done. Each is
            // bound again before the next step.
            sqlite3_bind_text(insert, 1, collection.constData(), int(collection.size()), SQLITE_STATIC);
            sqlite3_bind_text(insert, 2, id.constData(), int(id.size()), SQLITE_STATIC);
            sqlite3_bind_blob(insert, 3, encoded[size_t(i)].constData(), int(encoded[size_t(i)].size()), SQLITE_STATIC);
            sqlite3_step(insert);
            // A statement that has been stepped must be reset before it takes new bindings.
            sqlite3_reset(insert);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    // The statement goes first, since sqlite3_close() refuses to close a connection that still has
    // one.
    sqlite3_finalize(insert);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * batchSize);
}

// 10,000 documents overwritten in one batch in a collection that already
// holds them; with a collection listener attached when the argument is 1, the
// time includes its delivery.
void BM_BatchOverwrite(benchmark::State& state)
{
    const bool listening = state.range(0) != 0;
    FileDatabase db;
    auto tasks = db.client->collection(QStringLiteral("mk_users/bench/tasks"));
    std::vector<Map> documents;
    QStringList ids;
    for (int i = 0; i < batchSize; ++i) {
        documents.push_back(smallDocument(i));
        ids << QString::number(i);
    }
    {
        // Fills the collection outside the timed loop, so that each timed batch meets existing
        // documents.
        WriteBatch fill = db.client->batch();
        for (int i = 0; i < batchSize; ++i)
            fill.set(tasks.document(ids[i]), documents[size_t(i)]);
        bool filled = false;
        fill.commit([&](const Status&) { filled = true; });
        pump(filled);
    }
    // Starts true and stays true without a listener, so the pump(delivered) in the loop then
    // returns at once.
    bool delivered = true;
    ListenerRegistration reg;
    if (listening) {
        delivered = false;
        // A new listener first receives the collection as it stands. That delivery is waited for
        // here, so the first round does not count it or take it for its own.
        reg = tasks.addSnapshotListener([&](const Result<QuerySnapshot>&) { delivered = true; });
        pump(delivered);
    }
    int round = 1;
    for (auto _ : state) {
        // Cleared before the commit, so only a snapshot that arrives after this point can end the
        // round.
        delivered = !listening;
        WriteBatch batch = db.client->batch();
        for (int i = 0; i < batchSize; ++i) {
            // Gives every document the round's number, so the content changes from round to round.
            // In round 1 the documents that already had priority 1, such as number 1, stay equal;
            // from round 2 on all differ from what is stored.
            documents[size_t(i)]["priority"] = Value(qint64(round));
            batch.set(tasks.document(ids[i]), documents[size_t(i)]);
        }
        ++round;
        bool done = false;
        batch.commit([&](const Status& s) {
            if (s)
                state.SkipWithError(qPrintable(s->message));
            done = true;
        });
        // Waits for both the commit's callback and the snapshot, in whichever order they come.
        pump(done);
        pump(delivered);
    }
    // The listener writes to a local flag, so it is removed before the function returns.
    if (listening)
        reg.remove();
    state.SetItemsProcessed(state.iterations() * batchSize);
}

// The same bytes written over existing rows straight into SQLite with
// INSERT OR REPLACE in one transaction, with the same journal settings.
void BM_RawSqliteOverwrite(benchmark::State& state)
{
    QTemporaryDir dir;
    sqlite3* db = nullptr;
    sqlite3_open(dir.filePath("raw.db").toUtf8().constData(), &db);
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                 "CREATE TABLE docs(collection TEXT, id TEXT, data BLOB, PRIMARY KEY(collection, id)) WITHOUT ROWID",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    // OR REPLACE deletes the row with the same key and inserts the new one, where a plain INSERT
    // would fail on the primary key.
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO docs VALUES (?1, ?2, ?3)", -1, &insert, nullptr);
    std::vector<QByteArray> encoded;
    for (int i = 0; i < batchSize; ++i)
        encoded.push_back(codec::encodeDocument(smallDocument(i)));
    const QByteArray collection = QByteArrayLiteral("mk_users/bench/tasks");
    const auto writeAll = [&] {
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (int i = 0; i < batchSize; ++i) {
            const QByteArray id = QByteArray::number(i);
            sqlite3_bind_text(insert, 1, collection.constData(), int(collection.size()), SQLITE_STATIC);
            sqlite3_bind_text(insert, 2, id.constData(), int(id.size()), SQLITE_STATIC);
            sqlite3_bind_blob(insert, 3, encoded[size_t(i)].constData(), int(encoded[size_t(i)].size()), SQLITE_STATIC);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    };
    // The first pass inserts the rows untimed; each later pass finds all 10,000 keys present and
    // replaces them.
    writeAll();
    for (auto _ : state)
        writeAll();
    sqlite3_finalize(insert);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * batchSize);
}

// From one write's call to the delivery of its collection listener's
// snapshot, on a collection of 10,000 documents.
void BM_WriteToListenerLatency(benchmark::State& state)
{
    FileDatabase db;
    auto tasks = db.client->collection(QStringLiteral("mk_users/bench/tasks"));
    WriteBatch fill = db.client->batch();
    // Ids are padded to five digits, 42 becoming "00042", which covers 0 to 9,999 and sorts in
    // number order. The timed updates must build their ids in the same way to hit these documents.
    for (int i = 0; i < batchSize; ++i)
        fill.set(tasks.document(QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0'))), smallDocument(i));
    bool filled = false;
    fill.commit([&](const Status&) { filled = true; });
    pump(filled);

    bool delivered = false;
    size_t seen = 0;
    // Keeps the size of the latest snapshot only; an error counts as 0, which the check after the
    // loop then reports.
    auto reg = tasks.addSnapshotListener([&](const Result<QuerySnapshot>& r) {
        seen = r.ok() ? r->size() : 0;
        delivered = true;
    });
    pump(delivered);

    std::vector<double> latencies;
    int i = 0;
    for (auto _ : state) {
        // Cleared before the update is sent, so the wait ends on a snapshot delivered after it.
        delivered = false;
        QElapsedTimer timer;
        timer.start();
        // Moves on to another document each round and wraps at 10,000; the 2,000 rounds registered
        // below touch "00000" to "01999" once each. The write's own status is ignored, as the
        // clock stops at the snapshot and not at the write's callback.
        tasks.document(QStringLiteral("%1").arg(i++ % batchSize, 5, 10, QLatin1Char('0')))
            .update({{"priority", FieldValue::increment(1)}}, [](const Status&) {});
        pump(delivered);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        // The benchmark is registered with manual time, so this value is what gets reported, and
        // the bookkeeping after it is left out.
        state.SetIterationTime(seconds);
        latencies.push_back(seconds * 1e6);
    }
    reg.remove();
    if (seen != size_t(batchSize))
        state.SkipWithError("the listener saw the wrong result");
    // The percentiles are read by position, so the samples must be sorted: of 2,000, the median is
    // entry 1,000 and p90 entry 1,800.
    std::sort(latencies.begin(), latencies.end());
    if (!latencies.empty()) {
        state.counters["median_us"] = latencies[latencies.size() / 2];
        state.counters["p90_us"] = latencies[latencies.size() * 9 / 10];
    }
}

// An equality query with 10 matches on a top-level collection of 100,000.
void BM_EqualityQuery(benchmark::State& state)
{
    FileDatabase db;
    // The items collection lies outside mk_users, where the one rule does not reach, so the client
    // works as administrator here.
    db.client->setAdministrator(true);
    auto items = db.client->collection(QStringLiteral("items"));
    WriteBatch fill = db.client->batch();
    // The groups repeat every 10,000 documents, so each has exactly 10 members: group 7 holds 7,
    // 10007, and so on up to 90007. The check in the loop relies on that.
    for (int i = 0; i < 100'000; ++i)
        fill.set(items.document(QString::number(i)),
                 {{"group", i % 10'000}, {"title", QStringLiteral("Item %1").arg(i)}});
    bool filled = false;
    fill.commit([&](const Status&) { filled = true; });
    pump(filled);
    // The first query on a field builds its index once.
    bool ready = false;
    // Run once untimed, so that the timed queries find the index already there.
    items.whereEqualTo("group", 0).get([&](const Result<QuerySnapshot>&) { ready = true; });
    pump(ready);

    int group = 0;
    for (auto _ : state) {
        bool done = false;
        // Asks for a different group each round, so no query repeats the one before it.
        items.whereEqualTo("group", group++ % 10'000).get([&](const Result<QuerySnapshot>& r) {
            if (!r.ok() || r->size() != 10)
                state.SkipWithError("wrong result");
            done = true;
        });
        pump(done);
    }
}

} // namespace

// A database of 100,000 tasks shaped like the app's (about twenty fields,
// two queried fields indexed), made once for the open-time figures below.
struct LargeTaskDatabase {
    // Declared before file, whose path is built from it; members are initialised in this order.
    QTemporaryDir dir;
    QString file;

    LargeTaskDatabase() : file(dir.filePath("tasks.db"))
    {
        // The engine and client are local to the constructor, so only the finished file is left
        // for the benchmarks, which open it themselves.
        auto engine = *Engine::open(file);
        allowOwnTree(*engine);
        Database client(engine);
        client.setCaller(CallerIdentity{"bench", {}, {}});
        auto tasks = client.collection(QStringLiteral("mk_users/bench/tasks"));
        for (int start = 0; start < 100'000; start += batchSize) {
            WriteBatch batch = client.batch();
            for (int i = start; i < start + batchSize; ++i) {
                // Makes ids with the length and shape of a UUID, the number in hex at the front
                // and in decimal at the end: 255 gives "000000ff-4a1b-4c2d-9e3f-000000000255".
                // Both parts hold the number, so no two ids are equal.
                const QString id = QStringLiteral("%1-4a1b-4c2d-9e3f-%2")
                                       .arg(i, 8, 16, QLatin1Char('0'))
                                       .arg(i, 12, 10, QLatin1Char('0'));
                batch.set(tasks.document(id),
                          Map{{"id", id},
                              {"title", QStringLiteral("Call the plumber about the kitchen sink, take %1").arg(i)},
                              {"notes", QStringLiteral("Ask about the price first")},
                              {"isCompleted", i % 3 == 0},
                              {"priority", i % 4},
                              {"projectId", QStringLiteral("project-%1").arg(i % 40)},
                              {"sortOrder", i},
                              {"createdAt", mk::Timestamp::fromMicros(1'700'000'000'000'000LL + i)},
                              {"updatedAt", mk::Timestamp::fromMicros(1'700'000'000'000'000LL + i)},
                              {"dueDate", mk::Timestamp::fromMicros(1'700'000'000'000'000LL + i * 1000LL)},
                              {"dueTime", QStringLiteral("09:30")},
                              {"kanbanColumn", QStringLiteral("todo")},
                              {"isDeleted", false},
                              {"tags", Array{QStringLiteral("home"), QStringLiteral("errand")}},
                              {"subtasks", Array{Map{{"id", QStringLiteral("s1")},
                                                     {"title", QStringLiteral("Phone")},
                                                     {"isCompleted", false}}}}});
            }
            bool done = false;
            batch.commit([&](const Status&) { done = true; });
            pump(done);
        }
        // The results are dropped; the queries run because the first one on a field builds its
        // index.
        for (const char* field : {"projectId", "isCompleted"}) {
            bool done = false;
            tasks.whereEqualTo(QString::fromLatin1(field), QStringLiteral("project-1"))
                .get([&](const Result<QuerySnapshot>&) { done = true; });
            pump(done);
        }
    }
};

// Built on the first call and shared by the benchmarks below, which call it ahead of their timed
// loops. The directory lives until the program exits.
LargeTaskDatabase& largeTasks()
{
    static LargeTaskDatabase db;
    return db;
}

// Opening the 100,000-task database, with the full integrity check that
// runs before anything is written.
void BM_OpenLargeWithIntegrityCheck(benchmark::State& state)
{
    const QString file = largeTasks().file;
    // The opened engine goes out of scope at the end of each round, inside the timed part, so the
    // figure includes letting go of it as well as opening.
    for (auto _ : state) {
        auto engine = Engine::open(file);
        if (!engine.ok())
            state.SkipWithError(qPrintable(engine.error().message));
        benchmark::DoNotOptimize(engine);
    }
    state.counters["bytes"] = double(QFileInfo(file).size());
}

// The two checks alone on the same file, straight through SQLite: what the
// full check costs over the quick one.
void BM_LargeCheck(benchmark::State& state)
{
    // Argument 1 runs the full check, 0 the quick one, which skips comparing the indexes with
    // their tables. The (1) stops either at the first problem.
    const char* pragma = state.range(0) ? "PRAGMA integrity_check(1)" : "PRAGMA quick_check(1)";
    sqlite3* db = nullptr;
    // Opened read-only, so the checks cannot alter the file the other benchmarks use.
    sqlite3_open_v2(largeTasks().file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, pragma, -1, &st, nullptr);
        // A sound database answers with a single row, "ok". The text belongs to the statement, so
        // it is compared before the finalize below.
        if (sqlite3_step(st) != SQLITE_ROW ||
            QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) != "ok")
            state.SkipWithError("check failed");
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
}

// The day's copy of the 100,000-task database through the online backup,
// with the read-back check of the copy.
void BM_BackupLarge(benchmark::State& state)
{
    // The source is opened before the loop, so its own integrity check is not part of the backup's
    // time.
    auto engine = *Engine::open(largeTasks().file);
    // Each repetition calls this function again with the same target, so after the first
    // successful backup a copy is already there.
    const QString copy = largeTasks().dir.filePath("copy.db");
    for (auto _ : state)
        if (auto failed = engine->backupTo(copy))
            state.SkipWithError(qPrintable(failed->message));
}

BENCHMARK(BM_BatchWrite)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RawSqliteWrite)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BatchOverwrite)->ArgName("listener")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RawSqliteOverwrite)->Unit(benchmark::kMillisecond)->MinTime(2.0);
// Manual time takes the seconds given to SetIterationTime(). The fixed 2,000 rounds give the
// percentiles the same number of samples on every run.
BENCHMARK(BM_WriteToListenerLatency)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_EqualityQuery)->Unit(benchmark::kMicrosecond);
// One open per repetition: nine separate samples, from which the library reports mean, median and
// deviation, in place of one average over many opens.
BENCHMARK(BM_OpenLargeWithIntegrityCheck)->Unit(benchmark::kMillisecond)->Repetitions(9)->Iterations(1);
BENCHMARK(BM_LargeCheck)->ArgName("full")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(9)->Iterations(1);
BENCHMARK(BM_BackupLarge)->Unit(benchmark::kMillisecond)->Repetitions(9)->Iterations(1);

int main(int argc, char** argv)
{
    // Must exist before any benchmark runs, as pump() depends on its event processing to deliver
    // the callbacks.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
