// Completing one task in a store of 1,000, 10,000 and 100,000 tasks: the
// whole GUI-thread cost, from the call until the listener deliveries the
// write caused have been handled, and, beside it, the time until the
// published list first shows the task completed. Applying a template of
// fifty lines is timed the same way.
#include "StoreBenchFixture.h"

#include "models/TaskTemplate.h"
#include "store/StoreParts.h"
#include "store/TaskCompletion.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>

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

void BM_CompleteOneTask(benchmark::State& state)
{
    StoreBenchFixture f(taskDocument, int(state.range(0)));
    f.listenUntilLoaded();
    QElapsedTimer timer;
    qint64 publishedAt = -1;
    int deliveries = 0;
    QObject::connect(f.store.get(), &FirestoreService::tasksChanged, [&] {
        if (publishedAt < 0)
            publishedAt = timer.nsecsElapsed();
    });
    // A listener attached after the store's gets its deliveries after the
    // store's: when it hears of the write, the store has handled it.
    auto echo = f.client.collection(QStringLiteral("mk_users/bench/tasks"))
                    .addSnapshotListener([&](const docdb::Result<docdb::QuerySnapshot>&) { ++deliveries; });
    while (deliveries == 0)
        QCoreApplication::processEvents();
    double firstPatch = 0;
    int next = 0;
    for (auto _ : state) {
        const QString id = taskId((next++ * 7919) % f.count);
        MKTask task;
        for (const MKTask& t : f.store->tasks())
            if (t.id == id)
                task = t;
        publishedAt = -1;
        deliveries = 0;
        timer.start();
        f.store->parts().completion.completeTask(task);
        // The write's deliveries are queued before its completion; once the
        // tasks delivery ran, one more pass handles whatever else it queued.
        while (deliveries == 0)
            QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        firstPatch += double(publishedAt) / 1e6;
    }
    state.counters["first_publish_ms"] = firstPatch / double(state.iterations());
    echo.remove();
    f.store->stopListening();
}

void BM_ApplyTemplateOfFiftyLines(benchmark::State& state)
{
    StoreBenchFixture f(taskDocument, int(state.range(0)));
    f.listenUntilLoaded();
    int deliveries = 0;
    auto echo = f.client.collection(QStringLiteral("mk_users/bench/tasks"))
                    .addSnapshotListener([&](const docdb::Result<docdb::QuerySnapshot>&) { ++deliveries; });
    while (deliveries == 0)
        QCoreApplication::processEvents();
    TaskTemplate shape;
    shape.id = QStringLiteral("template");
    shape.name = QStringLiteral("Moving house");
    for (int i = 0; i < 50; ++i)
        shape.items.append(TemplateItem{QStringLiteral("item-%1").arg(i), QStringLiteral("Line %1").arg(i), i});
    for (auto _ : state) {
        deliveries = 0;
        QElapsedTimer timer;
        timer.start();
        f.store->applyTemplate(shape, std::nullopt);
        while (deliveries == 0)
            QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["tasks"] = double(f.store->tasks().size());
    echo.remove();
    f.store->stopListening();
}

// Completing fifty tasks as a selection does, until the deliveries are
// handled: one by one (0) or as one bulk action (1).
void BM_CompleteFiftyTasks(benchmark::State& state)
{
    const bool bulk = state.range(1) != 0;
    StoreBenchFixture f(taskDocument, int(state.range(0)));
    f.listenUntilLoaded();
    int deliveries = 0;
    auto echo = f.client.collection(QStringLiteral("mk_users/bench/tasks"))
                    .addSnapshotListener([&](const docdb::Result<docdb::QuerySnapshot>&) { ++deliveries; });
    while (deliveries == 0)
        QCoreApplication::processEvents();
    int next = 0;
    for (auto _ : state) {
        QSet<QString> ids;
        while (ids.size() < 50)
            ids.insert(taskId((next++ * 7919) % f.count));
        QList<MKTask> selection;
        for (const MKTask& t : f.store->tasks())
            if (ids.contains(t.id) && !t.isCompleted)
                selection.append(t);
        deliveries = 0;
        QElapsedTimer timer;
        timer.start();
        if (bulk) {
            f.store->completeTasks(selection);
        } else {
            for (const MKTask& t : selection)
                f.store->parts().completion.completeTask(t);
        }
        while (deliveries == 0)
            QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    echo.remove();
    f.store->stopListening();
}

} // namespace

BENCHMARK(BM_CompleteFiftyTasks)
    ->ArgNames({"tasks", "bulk"})
    ->Args({10'000, 0})
    ->Args({10'000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(BM_ApplyTemplateOfFiftyLines)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(BM_CompleteOneTask)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(100);

int main(int argc, char** argv)
{
    return mk::bench::runBenchmarks(argc, argv);
}
