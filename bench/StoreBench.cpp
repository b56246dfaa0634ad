// Document store figures: a tasks snapshot of 10,000 documents decoded,
// de-duplicated, split and published, end to end through a live listener,
// and the decode and de-duplication alone.
#include "StoreBenchFixture.h"
#include "store/TaskMerging.h"

#include <QCoreApplication>
#include <QElapsedTimer>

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

void BM_TasksSnapshotPublished(benchmark::State& state)
{
    StoreBenchFixture f{taskDocument};
    bool published = false;
    QObject::connect(f.store.get(), &FirestoreService::tasksChanged, [&] { published = f.store->tasks().size() > 0; });
    f.store->startListening();
    while (!published)
        QCoreApplication::processEvents();
    int i = 0;
    for (auto _ : state) {
        // One changed document brings the whole 10,000-document snapshot.
        published = false;
        QElapsedTimer timer;
        timer.start();
        f.client.document(QStringLiteral("mk_users/bench/tasks/task-00001"))
            .set(taskDocument(1, Clock::system().now().addSeconds(++i)), docdb::WriteCallback{});
        while (!published)
            QCoreApplication::processEvents();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["tasks"] = double(f.store->tasks().size());
    f.store->stopListening();
}

void BM_TasksDecodeAndDeduplicate(benchmark::State& state)
{
    const Timestamp at = Clock::system().now();
    std::vector<docdb::Map> docs;
    for (int i = 0; i < taskCount; ++i)
        docs.push_back(taskDocument(i, at));
    for (auto _ : state) {
        QList<MKTask> decoded;
        decoded.reserve(taskCount);
        for (const docdb::Map& d : docs)
            if (auto t = MKTask::from(d))
                decoded.append(std::move(*t));
        benchmark::DoNotOptimize(TaskMerging::deduplicatedTasks(std::move(decoded)));
    }
}

} // namespace

BENCHMARK(BM_TasksSnapshotPublished)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_TasksDecodeAndDeduplicate)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return mk::bench::runBenchmarks(argc, argv);
}
