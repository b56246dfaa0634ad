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
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>

using namespace mk;
using namespace mk::bench;

namespace {

// Builds the document for task i purely from i, so a given index yields the same mix of link,
// priority, date and time on each run. Tasks with i % 7 == 0 carry a link in the title, which
// gives the rows two kinds of text to draw.
docdb::Map taskDocument(int i, Timestamp now)
{
    MKTask t;
    t.id = taskId(i);
    t.title = QStringLiteral("Task number %1 about %2")
                  .arg(i)
                  .arg(i % 7 == 0 ? "invoices https://example.com/x" : "groceries");
    // The order falls as i rises, so sorting by it in ascending order puts the highest index
    // first.
    t.sortOrder = 1'000'000 - i;
    t.createdAt = now;
    t.updatedAt = now;
    if (i % 4 == 0)
        t.priority = TaskPriority::medium;
    // i % 41 - 10 runs from -10 to 30, which spreads the dates from ten days ago to thirty days
    // ahead. Task 45 gets 4 - 10 = -6, six days overdue; every twentieth task has no date.
    if (i % 20 != 0)
        t.dueDate = now.addSeconds(qint64(86'400) * (i % 41 - 10));
    if (i % 3 == 0)
        t.dueTime = QStringLiteral("09:30");
    return t.toFirestoreData();
}

// Keeps the order of the given tasks and drops completed and deleted ones. The spacer is appended
// even for an empty list, so the result has at least one entry.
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

// Sends each task through its document form, as a loaded task would come. The parse result is
// dereferenced unchecked, so taskDocument must keep producing documents that MKTask::from accepts.
QList<MKTask> plainTasks(int n)
{
    QList<MKTask> tasks;
    const Timestamp now = Clock::system().now();
    for (int i = 0; i < n; ++i)
        tasks.append(*MKTask::from(taskDocument(i, now)));
    return tasks;
}

// The view is declared last and so destroyed first, while the completion its services point to
// still exists. The services hold the address of a member, so a ListWindow has to stay where it
// was built.
struct ListWindow {
    DeferredCompletion completion;
    TaskRowServices services;
    std::unique_ptr<TaskListView> view;

    // The store may be null: the scrolling benchmark shows rows without one.
    explicit ListWindow(FirestoreService* store)
    {
        services.store = store;
        services.completion = &completion;
        view = std::make_unique<TaskListView>(services);
        view->resize(900, 760);
        view->show();
        // Handles the events that showing the view queued, so they do not fall into the first
        // timed round.
        QCoreApplication::processEvents();
    }
};

// Measures moving the scroll bar and painting in one step, and keeps the share spent before
// painting apart as placing_ms.
void BM_ScrollAPagePerStep(benchmark::State& state)
{
    ListWindow window(nullptr);
    window.view->setEntries(entriesOf(plainTasks(int(state.range(0)))));
    QScrollBar* bar = window.view->verticalScrollBar();
    double worst = 0;
    double placing = 0;
    int mostLive = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int next = bar->value() + bar->pageStep();
        // Going past the end returns to the top instead of stopping at the last partial page. With
        // a maximum of 1000 and a page of 300 the positions are 0, 300, 600, 900 and 0 again; the
        // jump back is timed too.
        bar->setValue(next > bar->maximum() ? 0 : next);
        placing += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        // repaint() paints before it returns; update() would only schedule the paint and leave it
        // out of the figure.
        window.view->viewport()->repaint();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        worst = std::max(worst, ms);
        mostLive = std::max(mostLive, window.view->liveRowCount());
    }
    // This is the slowest step of one repetition, so the reported mean is a mean of five worst
    // steps.
    state.counters["worst_ms"] = worst;
    state.counters["placing_ms"] = placing / double(state.iterations());
    state.counters["live_rows"] = mostLive;
}
BENCHMARK(BM_ScrollAPagePerStep)
    ->Arg(100)
    ->Arg(10'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(300)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

// Each round edits one title through the store, and the tasksChanged handler brings the view up to
// date and paints it. The timed loop does not process events itself, so a round covers what
// happens within updateTask.
void BM_TasksChangedToViewportRepainted(benchmark::State& state)
{
    StoreBenchFixture fixture(taskDocument);
    fixture.listenUntilLoaded();
    ListWindow window(fixture.store.get());
    FirestoreService* store = fixture.store.get();
    int deliveries = 0;
    int patched = 0;
    double building = 0;
    double reconciling = 0;
    double painting = 0;
    // Argument 0: a host that patches the tasks the store says changed, as a
    // screen model publishing a diff does. Argument 1: a host that rebuilds
    // its whole list on every change.
    QSet<QString> listed;
    for (const MKTask& t : store->tasks())
        listed.insert(t.id);
    // Connected after loading, so the initial deliveries are not counted. The view is the context
    // object and is destroyed before the fixture, which ends the connection while the store still
    // exists.
    QObject::connect(store, &FirestoreService::tasksChanged, window.view.get(), [&] {
        using Clock = std::chrono::steady_clock;
        // Within this handler Clock is the steady clock and hides the Clock of mk used elsewhere.
        const auto t0 = Clock::now();
        ++deliveries;
        if (state.range(0) == 1) {
            // A host that rebuilds its whole entry list and lets the view diff it.
            QList<TaskListEntry> all = entriesOf(store->tasks());
            const auto t1 = Clock::now();
            window.view->setEntries(std::move(all));
            const auto t2 = Clock::now();
            window.view->viewport()->repaint();
            building += std::chrono::duration<double, std::milli>(t1 - t0).count();
            reconciling += std::chrono::duration<double, std::milli>(t2 - t1).count();
            painting += std::chrono::duration<double, std::milli>(Clock::now() - t2).count();
            return;
        }
        const ListChange& change = store->tasksChange();
        QList<TaskListEntry> changed;
        // The listed ids are gathered once before the loop, so a task added later is skipped
        // rather than passed to replaceEntries without a row to replace.
        for (const QString& id : change.changed) {
            if (!listed.contains(id))
                continue;
            // A linear search over the published tasks for each changed id; its cost is part of
            // entries_ms.
            for (const MKTask& held : store->tasks())
                if (held.id == id) {
                    changed.append(TaskListEntry::row(held, true));
                    break;
                }
        }
        // Counts only deliveries that touched a listed task. It stays 0 for argument 1, which
        // returns earlier.
        if (!changed.isEmpty())
            ++patched;
        const auto t1 = Clock::now();
        window.view->replaceEntries(changed);
        const auto t2 = Clock::now();
        window.view->viewport()->repaint();
        const auto t3 = Clock::now();
        building += std::chrono::duration<double, std::milli>(t1 - t0).count();
        reconciling += std::chrono::duration<double, std::milli>(t2 - t1).count();
        painting += std::chrono::duration<double, std::milli>(t3 - t2).count();
    });
    window.view->setEntries(entriesOf(store->tasks()));
    // Edit a task on screen, as a row's own control would.
    const QString id = window.view->entries().at(2).key;
    int round = 0;
    for (auto _ : state) {
        MKTask t;
        // This scan and copy are timed with the round but belong to none of the three partial
        // figures.
        for (const MKTask& held : store->tasks())
            if (held.id == id)
                t = held;
        // The round number makes every title new, so each update is a real change.
        t.title = QStringLiteral("Edited %1").arg(++round);
        store->updateTask(t, false);
    }
    // Where the time goes, per round: the host's entry list, the view's
    // reconcile, the repaint; the rest is the store's own update.
    state.counters["entries_ms"] = building / double(state.iterations());
    state.counters["reconcile_ms"] = reconciling / double(state.iterations());
    state.counters["repaint_ms"] = painting / double(state.iterations());
    state.counters["deliveries"] = double(deliveries) / double(state.iterations());
    state.counters["patched"] = double(patched) / double(state.iterations());
    fixture.store->stopListening();
}
// Each repetition builds its own store and window, so edits from one do not carry over to the
// next.
BENCHMARK(BM_TasksChangedToViewportRepainted)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

} // namespace

int main(int argc, char** argv)
{
    // The environment is set before QApplication is constructed, because the platform plugin is
    // chosen there. The temporary directory keeps state files out of the user's own and is removed
    // when main returns.
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", state.path().toUtf8());
    // A platform already set in the environment wins, so the same benchmarks can be run on a real
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
