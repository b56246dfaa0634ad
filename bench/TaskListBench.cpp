// The shared task list at scale, drawn offscreen: scrolling a page per step
// through 100 and 10,000 rows (with the rows kept alive in each case), and
// one task edited in a 10,000-task store until the list's viewport has
// repainted with it.
#include "StoreBenchFixture.h"
#include "ui/components/DeferredCompletion.h"
#include "ui/components/TaskListView.h"
#include "ui/components/TaskRow.h"

#include <QApplication>
#include <QScrollBar>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>

using namespace mk;
using namespace mk::bench;

namespace {

docdb::Map taskDocument(int i, Timestamp now)
{
    MKTask t;
    t.id = taskId(i);
    t.title = QStringLiteral("Task number %1 about %2").arg(i).arg(i % 7 == 0 ? "invoices https://example.com/x" : "groceries");
    t.sortOrder = 1'000'000 - i;
    t.createdAt = now;
    t.updatedAt = now;
    if (i % 4 == 0)
        t.priority = TaskPriority::medium;
    if (i % 20 != 0)
        t.dueDate = now.addSeconds(qint64(86'400) * (i % 41 - 10));
    if (i % 3 == 0)
        t.dueTime = QStringLiteral("09:30");
    return t.toFirestoreData();
}

QList<TaskListEntry> entriesOf(const QList<MKTask>& tasks)
{
    QList<TaskListEntry> entries;
    entries.reserve(tasks.size() + 1);
    for (const MKTask& t : tasks)
        if (!t.isCompleted && !t.isDeleted)
            entries.append(TaskListEntry::row(t, true));
    entries.append(TaskListEntry::spacer(QStringLiteral("bottom"), 60));
    return entries;
}

QList<MKTask> plainTasks(int n)
{
    QList<MKTask> tasks;
    const Timestamp now = Clock::system().now();
    for (int i = 0; i < n; ++i)
        tasks.append(*MKTask::from(taskDocument(i, now)));
    return tasks;
}

struct ListWindow {
    DeferredCompletion completion;
    TaskRowServices services;
    std::unique_ptr<TaskListView> view;

    explicit ListWindow(FirestoreService* store)
    {
        services.store = store;
        services.completion = &completion;
        view = std::make_unique<TaskListView>(services);
        view->resize(900, 760);
        view->show();
        QCoreApplication::processEvents();
    }
};

void BM_ScrollAPagePerStep(benchmark::State& state)
{
    ListWindow window(nullptr);
    window.view->setEntries(entriesOf(plainTasks(int(state.range(0)))));
    QScrollBar* bar = window.view->verticalScrollBar();
    double worst = 0;
    int mostLive = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int next = bar->value() + bar->pageStep();
        bar->setValue(next > bar->maximum() ? 0 : next);
        window.view->viewport()->repaint();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        worst = std::max(worst, ms);
        mostLive = std::max(mostLive, window.view->liveRowCount());
    }
    state.counters["worst_ms"] = worst;
    state.counters["live_rows"] = mostLive;
}
BENCHMARK(BM_ScrollAPagePerStep)->Arg(100)->Arg(10'000)->Unit(benchmark::kMillisecond)->Iterations(300)->Repetitions(5)->ReportAggregatesOnly();

void BM_TasksChangedToViewportRepainted(benchmark::State& state)
{
    StoreBenchFixture fixture(taskDocument);
    fixture.listenUntilLoaded();
    ListWindow window(fixture.store.get());
    FirestoreService* store = fixture.store.get();
    QObject::connect(store, &FirestoreService::tasksChanged, window.view.get(), [&] {
        window.view->setEntries(entriesOf(store->tasks()));
        window.view->viewport()->repaint();
    });
    window.view->setEntries(entriesOf(store->tasks()));
    // Edit a task on screen, as a row's own control would.
    const QString id = window.view->entries().at(2).key;
    int round = 0;
    for (auto _ : state) {
        MKTask t;
        for (const MKTask& held : store->tasks())
            if (held.id == id)
                t = held;
        t.title = QStringLiteral("Edited %1").arg(++round);
        store->updateTask(t, false);
    }
    fixture.store->stopListening();
}
BENCHMARK(BM_TasksChangedToViewportRepainted)->Unit(benchmark::kMillisecond)->Iterations(200)->Repetitions(5)->ReportAggregatesOnly();

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", state.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
