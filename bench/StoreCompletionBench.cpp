// Completing one task in a store of 10,000 tasks: the time until the
// published lists show it completed on the GUI thread, before the listener
// delivers the stored change.
#include "StoreBenchFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>

using namespace mk;
using namespace mk::bench;

namespace {

// Every other task repeats daily, so half the completions add a follow-up.
docdb::Map taskDocument(int i, Timestamp at)
{
    MKTask t;
    t.id = taskId(i);
    t.title = QStringLiteral("Task number %1").arg(i);
    t.notes = QStringLiteral("Some notes for the task");
    t.priority = TaskPriority::medium;
    t.sortOrder = i;
    t.createdAt = at;
    t.updatedAt = at;
    t.dueDate = at.addSeconds(3600);
    if (i % 2 == 0)
        t.recurringRule = RecurringRule{};
    return t.toFirestoreData();
}

struct Fixture : StoreBenchFixture {
    Fixture() : StoreBenchFixture(taskDocument) { listenUntilLoaded(); }

    void settle()
    {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }
};

// Measures until the completed task is in the published list, which is
// what the screens show; the rest of the call (the write, the counters, a
// follow-up task) goes into the second figure.
void BM_CompleteOneTaskOfTenThousand(benchmark::State& state)
{
    Fixture f;
    QElapsedTimer timer;
    qint64 publishedAt = -1;
    QObject::connect(f.store.get(), &FirestoreService::tasksChanged, [&] {
        if (publishedAt < 0)
            publishedAt = timer.nsecsElapsed();
    });
    double wholeCall = 0;
    int next = 0;
    for (auto _ : state) {
        const QString id = taskId(next++ % taskCount);
        MKTask task;
        for (const MKTask& t : f.store->tasks())
            if (t.id == id)
                task = t;
        publishedAt = -1;
        timer.start();
        f.store->completeTask(task);
        wholeCall += double(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(double(publishedAt) / 1e9);
        // The stored change comes back through the listener outside the
        // measured time.
        f.settle();
    }
    state.counters["whole_call_ms"] = wholeCall / double(state.iterations());
    f.store->stopListening();
}

} // namespace

BENCHMARK(BM_CompleteOneTaskOfTenThousand)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

int main(int argc, char** argv)
{
    return mk::bench::runBenchmarks(argc, argv);
}
