// Figures of the calendar, history and trash screens over one user's 10,000
// tasks: about 2,000 due in the shown month, 5,000 completed over two years,
// 1,000 in the trash (with 50 deleted projects and 50 deleted templates).
// Each round does what a screen does after a store publication or a step.
#include "StoreBenchFixture.h"

#include "cloud/docdb/WriteBatch.h"
#include "platform/Calendar.h"
#include "store/TaskListsPublisher.h"
#include "ui/calendar/CalendarModel.h"
#include "ui/calendar/CalendarStore.h"
#include "ui/calendar/CalendarView.h"
#include "ui/calendar/CompletedHistoryView.h"
#include "ui/calendar/HistoryModel.h"
#include "ui/calendar/HistoryStore.h"
#include "ui/calendar/MonthGridView.h"
#include "ui/components/DeferredCompletion.h"
#include "ui/components/TaskListView.h"

#include <QScrollBar>
#include <algorithm>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>

using namespace mk;
using namespace mk::bench;

namespace {

// Seconds in a day, in 64 bits, so the offsets multiplied from it below are computed as qint64.
constexpr qint64 kDay = 86'400;

// 0-1,999: due this month; 2,000-6,999: completed over the last two years;
// 7,000-7,999: deleted; the rest due any day of the year around now, or not
// at all.
docdb::Map taskDocument(int i, Timestamp now)
{
    MKTask t;
    t.id = taskId(i);
    t.title = QStringLiteral("Task number %1").arg(i);
    t.sortOrder = i % 97;
    // One task in nine has a project, spread over project-0 to project-4: task 9 goes to project-4
    // (9 % 5), task 36 to project-1.
    if (i % 9 == 0)
        t.projectId = QStringLiteral("project-%1").arg(i % 5);
    // 800 days back lies before the oldest completion below, which is about 730 days old, so no
    // task is completed before it was created.
    t.createdAt = now.addSeconds(-kDay * 800);
    t.updatedAt = t.createdAt;
    if (i < 2000) {
        // Day offsets run from -14 to 14 around now, plus 0 to 23 hours: task 30 is due 13 days
        // ago (30 % 29 - 14) plus 6 hours. The dates follow the clock, so the shown month holds
        // tasks whenever the bench runs.
        t.dueDate = now.addSeconds(kDay * (i % 29 - 14) + (i % 24) * 3600);
        t.isCompleted = i % 4 == 0;
        if (i % 3 == 0)
            t.dueTime = QStringLiteral("%1:30").arg(i % 24, 2, 10, QLatin1Char('0'));
    } else if (i < 7000) {
        t.isCompleted = true;
        // The bracketed division comes first and truncates: 730 days over 5,000 tasks gives a step
        // of 12,614 seconds, about three and a half hours. Task 2000 is completed 8 hours ago
        // (2000 % 24), task 6999 a little over 730 days ago.
        t.completedAt = now.addSeconds(-qint64(i - 2000) * (kDay * 730 / 5000) - (i % 24) * 3600);
        t.dueDate = t.completedAt;
    } else if (i < 8000) {
        t.isDeleted = true;
        t.deletedAt = now.addSeconds(-kDay * (i % 7));
    } else if (i % 4 != 0) {
        // Of the last 2,000 tasks, 1,500 get a date from 182 days back to 182 days ahead; the
        // multiples of four stay without one.
        t.dueDate = now.addSeconds(kDay * (i % 365 - 182));
    }
    return t.toFirestoreData();
}

// Adds the deleted projects and templates to the tasks that the base fixture makes from
// taskDocument(), then loads the store once for all benchmarks.
struct Fixture : StoreBenchFixture {
    Fixture() : StoreBenchFixture(taskDocument)
    {
        docdb::WriteBatch batch = client.batch();
        const Timestamp at = Clock::system().now();
        for (int i = 0; i < 50; ++i) {
            Project p;
            p.id = QStringLiteral("gone-project-%1").arg(i);
            p.name = QStringLiteral("Old project %1").arg(i);
            p.createdAt = at;
            p.updatedAt = at;
            p.isDeleted = true;
            p.deletedAt = at;
            batch.set(client.document(QStringLiteral("mk_users/bench/projects/") + p.id), p.toFirestoreData());
            TaskTemplate t;
            t.id = QStringLiteral("gone-template-%1").arg(i);
            t.name = QStringLiteral("Old template %1").arg(i);
            t.createdAt = at;
            t.updatedAt = at;
            t.isDeleted = true;
            t.deletedAt = at;
            batch.set(client.document(QStringLiteral("mk_users/bench/templates/") + t.id), t.toFirestoreData());
        }
        // The batch is committed before listening starts, so the deleted entries are already in
        // the database when the store first reads it.
        QCoro::waitFor(batch.commit());
        listenUntilLoaded();
        // Pumps events until both deleted lists have arrived. The 50 here must match the loop
        // above: with fewer written, this wait would not end.
        while (store->deletedProjects().size() < 50 || store->deletedTemplates().size() < 50)
            QCoreApplication::processEvents();
    }
    // Runs before the base class destroys its members, so the store stops listening while it and
    // the client still exist.
    ~Fixture() { store->stopListening(); }
};

// Built on the first call, which each benchmark makes before its timed loop, so filling the
// database is not measured. All benchmarks share the one store, so none of them may change its
// tasks.
Fixture& fixture()
{
    static Fixture f;
    return f;
}

// Signals a change while the tasks stay the same, then reads the cells. Whether the model works on
// the signal or on the read, both fall inside the timed loop.
void CalendarRecomputeAfterStoreChange(benchmark::State& state)
{
    Fixture& f = fixture();
    FirestoreCalendarStore tasks(*f.store);
    CalendarModel model(tasks, f.settings, Clock::system(), Calendar());
    model.selectToday();
    for (auto _ : state) {
        emit f.store->parts().taskPublisher.tasksChanged();
        benchmark::DoNotOptimize(model.cells().size());
    }
}
BENCHMARK(CalendarRecomputeAfterStoreChange)->Unit(benchmark::kMillisecond);

void CalendarMonthStep(benchmark::State& state)
{
    Fixture& f = fixture();
    FirestoreCalendarStore tasks(*f.store);
    CalendarModel model(tasks, f.settings, Clock::system(), Calendar());
    model.selectToday();
    int step = 1;
    for (auto _ : state) {
        model.changeMonth(step);
        // Steps go forward and back in turn (1, -1, 1, ...), so the model stays between the
        // current month and the next, where the tasks are dense, however many rounds run.
        step = -step;
        benchmark::DoNotOptimize(model.cells().size());
    }
}
BENCHMARK(CalendarMonthStep)->Unit(benchmark::kMillisecond);

// The rule as literally stated: an ICU start of day for every task on every
// read; what the bucketing replaces.
void CalendarLiteralTasksByDay(benchmark::State& state)
{
    Fixture& f = fixture();
    FirestoreCalendarStore tasks(*f.store);
    CalendarModel model(tasks, f.settings, Clock::system(), Calendar());
    for (auto _ : state)
        benchmark::DoNotOptimize(model.tasksByDay().size());
}
BENCHMARK(CalendarLiteralTasksByDay)->Unit(benchmark::kMillisecond);

void CalendarStoreChangeToRepaintedGrid(benchmark::State& state)
{
    Fixture& f = fixture();
    FirestoreCalendarStore tasks(*f.store);
    CalendarModel model(tasks, f.settings, Clock::system(), Calendar());
    model.selectToday();
    MonthGridView grid(model);
    grid.resize(700, grid.sizeHint().height());
    // repaint() does nothing on a hidden widget, so the grid has to be shown before the loop.
    grid.show();
    for (auto _ : state) {
        emit f.store->parts().taskPublisher.tasksChanged();
        // Paints at once, where update() would only queue a paint for an event loop that does not
        // run here.
        grid.repaint();
    }
}
BENCHMARK(CalendarStoreChangeToRepaintedGrid)->Unit(benchmark::kMillisecond);

// The whole calendar screen: the grid and the selected day's list.
void CalendarScreenStoreChangeToRepaint(benchmark::State& state)
{
    Fixture& f = fixture();
    // The view works through pointers to this and to the row services' other parts, so they are
    // declared first and outlive it.
    DeferredCompletion completion;
    TaskRowServices rows;
    rows.store = f.store.get();
    rows.settings = &f.settings;
    rows.completion = &completion;
    CalendarView view(rows);
    view.resize(700, 900);
    view.show();
    // Lets the events queued by show() run now, so the first layout and paint are not charged to
    // the first round.
    QCoreApplication::processEvents();
    // Arg 0: the whole screen repainted; arg 1: what the event loop repaints
    // after the change (the parts that asked for it).
    const bool whole = state.range(0) == 0;
    for (auto _ : state) {
        emit f.store->parts().taskPublisher.tasksChanged();
        if (whole)
            view.repaint();
        else
            QCoreApplication::processEvents();
    }
}
BENCHMARK(CalendarScreenStoreChangeToRepaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Scrolls the completed history down a page per step and repaints; the
// slowest step is reported beside the average.
void HistoryScrollPage(benchmark::State& state)
{
    Fixture& f = fixture();
    DeferredCompletion completion;
    TaskRowServices rows;
    rows.store = f.store.get();
    rows.settings = &f.settings;
    rows.completion = &completion;
    CompletedHistoryView view({rows, nullptr, nullptr}, HistoryModel::kCompleted);
    view.resize(700, 900);
    view.show();
    QCoreApplication::processEvents();
    QScrollBar* bar = view.list()->verticalScrollBar();
    double slowest = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const int next = bar->value() + bar->pageStep();
        // Jumps back to the top once a full page would pass the end: with a maximum of 1,000 and a
        // page of 300, position 900 gives 1,200 and so 0. Every step thus moves the list, as long
        // as it is longer than a page.
        bar->setValue(next > bar->maximum() ? 0 : next);
        view.repaint();
        slowest = std::max(slowest, timer.nsecsElapsed() / 1e6);
    }
    state.counters["slowest_ms"] = slowest;
}
// The fixed count gives each run the same 200 steps, so the slowest one is always picked from
// equally many.
BENCHMARK(HistoryScrollPage)->Unit(benchmark::kMillisecond)->Iterations(200);

void HistoryGroupedByDate(benchmark::State& state)
{
    Fixture& f = fixture();
    FirestoreHistoryStore history(*f.store);
    HistoryModel model(history, Clock::system(), Calendar());
    qsizetype groups = 0;
    for (auto _ : state) {
        emit history.tasksChanged();
        groups = model.groupedByDate().size();
    }
    // Both counters are set after the loop, so reading the filtered tasks adds nothing to the
    // time.
    state.counters["tasks"] = double(model.filteredTasks().size());
    state.counters["groups"] = double(groups);
}
BENCHMARK(HistoryGroupedByDate)->Unit(benchmark::kMillisecond);

// Without a chip (arg 0) and with a project chip (arg 1), which copies the
// matching tasks.
void TrashModel(benchmark::State& state)
{
    Fixture& f = fixture();
    FirestoreHistoryStore history(*f.store);
    HistoryModel model(history, Clock::system(), Calendar(), HistoryModel::kDeleted);
    // The chip matches deleted tasks whose number divides by 9 and leaves 1 when divided by 5: 22
    // of the 1,000, from 7011 to 7956.
    if (state.range(0) == 1)
        model.setSelectedProjectId(QStringLiteral("project-1"));
    for (auto _ : state) {
        emit history.deletedTasksChanged();
        benchmark::DoNotOptimize(model.trashCount());
        benchmark::DoNotOptimize(model.content());
    }
    state.counters["items"] = double(model.trashCount());
}
BENCHMARK(TrashModel)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Set before the application exists, so that state files go to a directory that is removed at
    // the end and not to the user's own.
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", state.path().toUtf8());
    // QApplication picks its platform plugin when constructed, so the default must be in place by
    // then. Offscreen needs no display; a platform chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
