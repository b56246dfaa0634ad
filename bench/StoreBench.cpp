// Document store figures at 1,000, 10,000 and 100,000 tasks: one task
// written by another client until the store publishes it, the first load
// from a database file to published lists (with the resident size at the
// end), and the decode and de-duplication of every task alone.
#include "StoreBenchFixture.h"
#include "store/TaskMerging.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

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

void BM_FirstLoadFromFile(benchmark::State& state)
{
    QTemporaryDir dir;
    StoreBenchFixture f{taskDocument, int(state.range(0)), dir.filePath(QStringLiteral("bench.db"))};
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        f.listenUntilLoaded();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        state.counters["resident_mb"] = residentMegabytes();
        f.store->stopListening();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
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
BENCHMARK(BM_FirstLoadFromFile)->Arg(1'000)->Arg(10'000)->Arg(100'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TasksDecodeAndDeduplicate)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return mk::bench::runBenchmarks(argc, argv);
}
