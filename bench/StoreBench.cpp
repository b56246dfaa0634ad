// Document store figures at 1,000, 10,000 and 100,000 tasks: one task
// written by another client until the store publishes it, a task and a
// project written in one batch until it completes, the first load
// from a database file to published lists (in a fresh process, with the
// resident size at the end, the memory each task takes, and how far it is
// above the floor of reading and decoding the same rows with SQLite alone),
// and the decode and de-duplication of every task alone.
#include "StoreBenchFixture.h"
#include "cloud/docdb/ValueCodec.h"
#include "store/TaskMerging.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sqlite3.h>

using namespace mk;
using namespace mk::bench;

namespace {

docdb::Map taskDocument(int i, Timestamp at)
{
    MKTask t;
    t.id = taskId(i);
    t.title = QStringLiteral("Task number %1").arg(i);
    t.notes = QStringLiteral("Some notes for the task");
    t.priority = TaskPriority::medium;
    t.sortOrder = i;
    t.createdAt = at;
    t.updatedAt = at.addMicros(i);
    t.isDeleted = i % 50 == 0;
    if (i % 4 == 0)
        t.dueDate = at.addSeconds(86'400 * (i % 30));
    return t.toFirestoreData();
}

// From the other client's write until the store's list shows it: the
// write, its delivery and the store's handling of it, all on this thread.
void BM_OtherClientWritePublished(benchmark::State& state)
{
    StoreBenchFixture f{taskDocument, int(state.range(0))};
    f.listenUntilLoaded();
    docdb::Database other(f.engine);
    other.setCaller(docdb::CallerIdentity{QStringLiteral("bench"), {}, {}});
    bool published = false;
    QObject::connect(f.store.get(), &FirestoreService::tasksChanged, [&] { published = true; });
    int i = 0;
    for (auto _ : state) {
        const int index = 1 + (i * 7919) % (f.count - 1);
        published = false;
        QElapsedTimer timer;
        timer.start();
        other.document(QStringLiteral("mk_users/bench/tasks/") + taskId(index))
            .set(taskDocument(index, Clock::system().now().addSeconds(++i)), docdb::WriteCallback{});
        while (!published)
            QCoreApplication::processEvents();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["tasks"] = double(f.store->tasks().size());
    f.store->stopListening();
}

// A task and a document elsewhere in the user's tree written in one batch
// (as deleting a project with its tasks does) while the store listens to
// every task: the rules may read other documents of the tree, so the tasks
// listener is judged again before the batch completes.
void BM_TaskAndProjectWrittenInOneBatch(benchmark::State& state)
{
    StoreBenchFixture f{taskDocument, int(state.range(0))};
    f.listenUntilLoaded();
    auto project = f.client.document(QStringLiteral("mk_users/bench/projects/bench-project"));
    int i = 0;
    for (auto _ : state) {
        const int index = 1 + (i * 7919) % (f.count - 1);
        docdb::WriteBatch batch = f.client.batch();
        batch.set(f.client.document(QStringLiteral("mk_users/bench/tasks/") + taskId(index)),
                  taskDocument(index, Clock::system().now().addSeconds(++i)));
        batch.set(project, {{QStringLiteral("name"), QStringLiteral("Project %1").arg(i)}});
        QElapsedTimer timer;
        timer.start();
        if (QCoro::waitFor(batch.commit())) {
            state.SkipWithError("the batch failed");
            break;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        QCoreApplication::processEvents();
    }
    state.counters["tasks"] = double(f.store->tasks().size());
    f.store->stopListening();
}

// The first load as a launch pays it: a fresh process (no page of the
// database or of the tasks touched yet) opens the database file, builds the
// store and waits until every task is published. The child reports its wall
// and CPU time from before the open, its resident size at the end and how
// much that size grew while loading.
constexpr char kLoadChild[] = "--load-child";

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

[[noreturn]] void loadInChild(const QString& file, int count, QTemporaryDir& state)
{
    const double residentBefore = residentMegabytes();
    QElapsedTimer timer;
    timer.start();
    const double cpu = processCpuSeconds();
    StoreBenchFixture f{taskDocument, 0, file};
    f.count = count;
    f.listenUntilLoaded();
    const double wall = double(timer.nsecsElapsed()) / 1e9;
    const double resident = residentMegabytes();
    std::printf("%.9f %.9f %.1f %.4f\n", wall, processCpuSeconds() - cpu, resident, resident - residentBefore);
    std::fflush(stdout);
    // Tearing a hundred thousand tasks down is no part of a launch and
    // would only lengthen every iteration: the process ends here, once its
    // scratch folder is gone.
    state.remove();
    std::_Exit(0);
}

// The floor under a first load: the same rows read with SQLite alone and
// decoded into tasks, in a fresh process as well, keeping nothing but the
// tasks. Whatever the load costs above it is the engine's and the store's.
constexpr char kRawChild[] = "--raw-read-child";

[[noreturn]] void rawReadInChild(const QString& file, int count)
{
    const double residentBefore = residentMegabytes();
    QElapsedTimer timer;
    timer.start();
    const double cpu = processCpuSeconds();
    sqlite3* db = nullptr;
    sqlite3_stmt* rows = nullptr;
    const QByteArray collection = QByteArrayLiteral("mk_users/bench/tasks");
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
            SQLITE_OK ||
        sqlite3_prepare_v2(db, "SELECT id, data FROM documents WHERE collection = ?1 ORDER BY id", -1, &rows,
                           nullptr) != SQLITE_OK)
        std::_Exit(1);
    sqlite3_bind_text(rows, 1, collection.constData(), int(collection.size()), SQLITE_STATIC);
    QList<MKTask> tasks;
    tasks.reserve(count);
    while (sqlite3_step(rows) == SQLITE_ROW) {
        const QString id = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(rows, 0)),
                                             sqlite3_column_bytes(rows, 0));
        auto data = docdb::codec::decodeDocument(
            QByteArrayView(static_cast<const char*>(sqlite3_column_blob(rows, 1)), sqlite3_column_bytes(rows, 1)), id);
        if (!data.ok())
            std::_Exit(1);
        if (auto task = MKTask::from(*data, id))
            tasks.append(std::move(*task));
    }
    sqlite3_finalize(rows);
    sqlite3_close(db);
    if (tasks.size() != count)
        std::_Exit(1);
    const double wall = double(timer.nsecsElapsed()) / 1e9;
    std::printf("%.9f %.9f %.4f\n", wall, processCpuSeconds() - cpu, residentMegabytes() - residentBefore);
    std::fflush(stdout);
    std::_Exit(0);
}

// The same load through a listener that keeps no document of the
// collection: each row is decoded into a task as it is read, the decoded
// fields dropped right after, as a store holding each task once would load.
constexpr char kRowsChild[] = "--rows-child";

[[noreturn]] void rowsInChild(const QString& file, int count)
{
    const double residentBefore = residentMegabytes();
    QElapsedTimer timer;
    timer.start();
    const double cpu = processCpuSeconds();
    auto engine = docdb::Engine::open(file, Clock::system(), docdb::OpenCheck::whenChanged);
    if (!engine.ok())
        std::_Exit(1);
    (*engine)->setRules(AccessRules::all());
    QObject context;
    auto link = std::make_shared<docdb::ClientLink>(
        docdb::ClientLink{&context, [] {
                              return docdb::Access{docdb::CallerIdentity{QStringLiteral("bench"), {}, {}}, false};
                          }});
    QList<MKTask> tasks;
    tasks.reserve(count);
    bool delivered = false;
    (*engine)->listenRows(
        link, docdb::ResourcePath::parse(QStringLiteral("mk_users/bench/tasks")),
        std::make_shared<docdb::ListenerFlag>(),
        [&](const docdb::DocumentRecord& row) {
            if (auto task = MKTask::from(row.data, row.path.lastSegment()))
                tasks.append(std::move(*task));
        },
        [&](const docdb::Result<docdb::RowDelivery>& r) {
            if (!r.ok())
                std::_Exit(1);
            delivered = true;
        });
    while (!delivered)
        QCoreApplication::processEvents();
    if (tasks.size() != count)
        std::_Exit(1);
    const double wall = double(timer.nsecsElapsed()) / 1e9;
    std::printf("%.9f %.9f %.4f\n", wall, processCpuSeconds() - cpu, residentMegabytes() - residentBefore);
    std::fflush(stdout);
    std::_Exit(0);
}

// One run of this program in a fresh process with these arguments: the
// figures it printed, or none when it failed.
std::optional<QList<QByteArray>> runChild(const QStringList& arguments, qsizetype figureCount)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        return std::nullopt;
    QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
    if (figures.size() != figureCount)
        return std::nullopt;
    return figures;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Each launch follows a session that quit cleanly, as the app's quit does,
// unless `afterUncleanEnd`: then the one before ended without closing the
// database (killed, or a crash), and the launch checks the file whole.
void firstLoadFromFile(benchmark::State& state, bool afterUncleanEnd)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bench.db"));
    const int count = int(state.range(0));
    {
        StoreBenchFixture f{taskDocument, count, file};
    }
    double cpu = 0;
    double resident = 0;
    double grown = 0;
    double floorGrown = 0;
    std::vector<double> loads;
    std::vector<double> floors;
    std::vector<double> loadCpu;
    std::vector<double> floorCpu;
    std::vector<double> rowLoads;
    std::vector<double> rowCpu;
    double rowsGrown = 0;
    const QStringList childArguments{file, QString::number(count)};
    for (auto _ : state) {
        // The child ends without closing (see loadInChild), which leaves
        // what its launch wrote in the log: the next launch would take that
        // for an unclean end. A quit closes the database; so does this.
        if (!afterUncleanEnd)
            (void)docdb::Engine::open(file, Clock::system(), docdb::OpenCheck::whenChanged);
        const auto figures = runChild(QStringList{QString::fromLatin1(kLoadChild)} + childArguments, 4);
        if (!figures) {
            state.SkipWithError("the loading process failed");
            return;
        }
        // The floor is read right after each load, so both see the same
        // machine and the same page cache.
        const auto raw = runChild(QStringList{QString::fromLatin1(kRawChild)} + childArguments, 3);
        if (!raw) {
            state.SkipWithError("the raw reading process failed");
            return;
        }
        // A launch after a clean quit only: the row listener's engine
        // opens the file as the store's does.
        if (!afterUncleanEnd) {
            (void)docdb::Engine::open(file, Clock::system(), docdb::OpenCheck::whenChanged);
            const auto rows = runChild(QStringList{QString::fromLatin1(kRowsChild)} + childArguments, 3);
            if (!rows) {
                state.SkipWithError("the row listener's process failed");
                return;
            }
            rowLoads.push_back((*rows)[0].toDouble());
            rowCpu.push_back((*rows)[1].toDouble());
            rowsGrown = (*rows)[2].toDouble();
        }
        loads.push_back((*figures)[0].toDouble());
        floors.push_back((*raw)[0].toDouble());
        loadCpu.push_back((*figures)[1].toDouble());
        floorCpu.push_back((*raw)[1].toDouble());
        state.SetIterationTime(loads.back());
        cpu += (*figures)[1].toDouble();
        resident = (*figures)[2].toDouble();
        grown = (*figures)[3].toDouble();
        floorGrown = (*raw)[2].toDouble();
    }
    state.counters["cpu_ms"] = benchmark::Counter(cpu * 1000, benchmark::Counter::kAvgIterations);
    state.counters["load_median_ms"] = median(loads) * 1000;
    state.counters["raw_floor_median_ms"] = median(floors) * 1000;
    state.counters["over_floor"] = median(floors) > 0 ? median(loads) / median(floors) : 0;
    // The same in CPU time, which a loaded machine disturbs far less.
    state.counters["raw_floor_cpu_ms"] = median(floorCpu) * 1000;
    state.counters["over_floor_cpu"] = median(floorCpu) > 0 ? median(loadCpu) / median(floorCpu) : 0;
    state.counters["resident_mb"] = resident;
    // What each loaded task costs in memory: everything the load made
    // resident (database pages, engine records, the store's lists) over the
    // number of tasks.
    state.counters["bytes_per_task"] = grown * 1024 * 1024 / count;
    // The same for the floor: the tasks alone and SQLite's pages.
    state.counters["raw_floor_bytes_per_task"] = floorGrown * 1024 * 1024 / count;
    // The load through a row listener, each task held once.
    if (!rowLoads.empty()) {
        state.counters["rows_over_floor"] = median(floors) > 0 ? median(rowLoads) / median(floors) : 0;
        state.counters["rows_over_floor_cpu"] = median(floorCpu) > 0 ? median(rowCpu) / median(floorCpu) : 0;
        state.counters["rows_bytes_per_task"] = rowsGrown * 1024 * 1024 / count;
    }
}

void BM_FirstLoadFromFile(benchmark::State& state)
{
    firstLoadFromFile(state, false);
}

void BM_FirstLoadAfterAnUncleanEnd(benchmark::State& state)
{
    firstLoadFromFile(state, true);
}

void BM_TasksDecodeAndDeduplicate(benchmark::State& state)
{
    const Timestamp at = Clock::system().now();
    std::vector<docdb::Map> docs;
    for (int i = 0; i < int(state.range(0)); ++i)
        docs.push_back(taskDocument(i, at));
    for (auto _ : state) {
        QList<MKTask> decoded;
        decoded.reserve(qsizetype(docs.size()));
        for (const docdb::Map& d : docs)
            if (auto t = MKTask::from(d))
                decoded.append(std::move(*t));
        benchmark::DoNotOptimize(TaskMerging::deduplicatedTasks(std::move(decoded)));
    }
}

} // namespace

BENCHMARK(BM_OtherClientWritePublished)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);
BENCHMARK(BM_TaskAndProjectWrittenInOneBatch)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);
BENCHMARK(BM_FirstLoadFromFile)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_FirstLoadAfterAnUncleanEnd)
    ->Arg(10'000)
    ->Arg(100'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_TasksDecodeAndDeduplicate)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (argc == 4 && qstrcmp(argv[1], kLoadChild) == 0) {
        QTemporaryDir state;
        qputenv("XDG_STATE_HOME", state.path().toUtf8());
        QCoreApplication app(argc, argv);
        loadInChild(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt(), state);
    }
    if (argc == 4 && qstrcmp(argv[1], kRowsChild) == 0) {
        QCoreApplication app(argc, argv);
        rowsInChild(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
    }
    if (argc == 4 && qstrcmp(argv[1], kRawChild) == 0)
        rawReadInChild(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
    return mk::bench::runBenchmarks(argc, argv);
}
