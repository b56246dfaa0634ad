// The Today screen in the signed-in main window, drawn offscreen, over a
// database file of 1,000, 10,000 and 100,000 tasks: completing one of
// today's tasks while Today shows, and (over 100,000 and 300,000) opening
// Today from the sidebar.
// Completing a repeating task is timed over ids shaped as the app's own, so
// the task it adds lands anywhere in the list, as for a real user.
// Each round is timed on the GUI thread until the write's delivery has
// arrived (for a completion), the event loop has run dry and the window has
// painted. The figures without a prefix are wall time, what a user waits
// for: p50, p90 and p99 of the rounds beside the mean (the p99 of a
// thousand rounds or more, else the worst round). For a completion the same
// are given of the CPU time of the whole process, every thread counted
// ("cpu all threads"), so a round that hands work to another thread does
// not look cheaper than it is.
#include "BenchWindow.h"

#include "app/FirestoreShellStore.h"
#include "session/AuthService.h"
#include "store/KeptTodayQuery.h"
#include "store/StoreParts.h"
#include "store/TaskLists.h"
#include "support/ShellFakes.h"
#include "ui/navigation/MacNavModel.h"
#include "ui/shell/MainWindow.h"
#include "ui/today/TodayView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <algorithm>
#include <ctime>

using namespace mk;
using namespace mk::bench;

namespace {

// The CPU time of every thread of the process: on a machine shared with
// other work a round's wall clock also holds the waits for a core, this
// does not; it is given beside the wall time, never instead of it.
double processCpuMilliseconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The window with Today selected. One per case: it goes before the case
// returns.
struct TodayWindow : BenchWindow {
    explicit TodayWindow(int tasks) : BenchWindow(tasks)
    {
        if (!window->findChild<TodayView*>())
            qFatal("the window shows no Today screen");
    }
};

// A checkbox's completion as the row asks for it once its pause is over,
// until the list has dropped the row, the write has come back and the
// window has painted. The task is reopened between rounds, untimed.
void BM_WindowTodayCompleteTask(benchmark::State& state)
{
    TodayWindow w(int(state.range(0)));
    const QStringList ids = w.todayIds();
    if (ids.isEmpty()) {
        state.SkipWithError("nothing is due today");
        return;
    }
    std::vector<double> rounds;
    std::vector<double> cpuRounds;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString id = ids[(round++ * 7) % ids.size()];
        Deliveries deliveries(w.store.client, windowTaskPath(id));
        const MKTask task = w.task(id);
        qint64 seen = deliveries.version();
        QElapsedTimer timer;
        state.ResumeTiming();
        const double cpuBefore = processCpuMilliseconds();
        timer.start();
        w.store.store->completeTaskWithUndo(task);
        deliveries.waitPast(seen);
        const qint64 ns = timer.nsecsElapsed();
        cpuRounds.push_back(processCpuMilliseconds() - cpuBefore);
        state.PauseTiming();
        rounds.push_back(double(ns) / 1e6);
        seen = deliveries.version();
        w.store.store->uncompleteTask(w.task(id));
        deliveries.waitPast(seen);
        state.ResumeTiming();
    }
    reportPercentiles(state, "", "_ms", rounds);
    reportPercentiles(state, "cpu all threads ", "_ms", cpuRounds);
    state.counters["today rows"] = double(ids.size());
}

// Every task repeats daily, under ids shaped as the app's.
docdb::Map repeatingTaskDocument(int i, Timestamp at)
{
    MKTask t = datedTask(i, at);
    t.id = uuidTaskId(i);
    t.recurringRule = RecurringRule{};
    return t.toFirestoreData();
}

void BM_WindowTodayCompleteRepeatingTask(benchmark::State& state)
{
    BenchWindow::Setup setup;
    setup.document = repeatingTaskDocument;
    setup.idOf = &uuidTaskId;
    BenchWindow w(int(state.range(0)), setup);
    if (!w.window->findChild<TodayView*>()) {
        state.SkipWithError("the window shows no Today screen");
        return;
    }
    const QStringList ids = w.todayIds();
    if (ids.isEmpty()) {
        state.SkipWithError("nothing is due today");
        return;
    }
    std::vector<double> rounds;
    std::vector<double> cpuRounds;
    int round = 0;
    int added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString id = ids[(round++ * 7) % ids.size()];
        Deliveries deliveries(w.store.client, windowTaskPath(id));
        const MKTask task = w.task(id);
        const qsizetype before = w.store.store->tasks().size();
        qint64 seen = deliveries.version();
        QElapsedTimer timer;
        state.ResumeTiming();
        const double cpuBefore = processCpuMilliseconds();
        timer.start();
        w.store.store->completeTaskWithUndo(task);
        deliveries.waitPast(seen);
        // The next occurrence is written beside the completion; its
        // delivery places it in the list.
        while (w.store.store->tasks().size() == before)
            QCoreApplication::processEvents();
        drainEvents();
        const qint64 ns = timer.nsecsElapsed();
        cpuRounds.push_back(processCpuMilliseconds() - cpuBefore);
        state.PauseTiming();
        rounds.push_back(double(ns) / 1e6);
        added += int(w.store.store->tasks().size() == before + 1);
        // Reopened, until the store has heard that the next occurrence is
        // deleted: the deleted list holds it.
        const qsizetype deletedBefore = w.store.store->deletedTasks().size();
        seen = deliveries.version();
        w.store.store->uncompleteTask(w.task(id));
        deliveries.waitPast(seen);
        while (w.store.store->deletedTasks().size() == deletedBefore || w.store.store->tasks().size() != before)
            QCoreApplication::processEvents();
        drainEvents();
        state.ResumeTiming();
    }
    reportPercentiles(state, "", "_ms", rounds);
    reportPercentiles(state, "cpu all threads ", "_ms", cpuRounds);
    state.counters["next occurrences"] = double(added);
    state.counters["today rows"] = double(ids.size());
}

// Today chosen in the sidebar, until the screen is built and the window has
// painted it. The Notes screen is chosen again between rounds, untimed.
void BM_WindowOpenToday(benchmark::State& state)
{
    TodayWindow w(int(state.range(0)));
    std::vector<double> rounds;
    const quint64 rebuildsBefore = w.store.store->todayQuery().rebuilds();
    for (auto _ : state) {
        state.PauseTiming();
        w.nav.setSelection(MacSidebarItem::notes);
        drainEvents();
        QElapsedTimer timer;
        state.ResumeTiming();
        timer.start();
        w.nav.setSelection(MacSidebarItem::today);
        drainEvents();
        const qint64 ns = timer.nsecsElapsed();
        state.PauseTiming();
        rounds.push_back(double(ns) / 1e6);
        if (!w.window->findChild<TodayView*>()) {
            state.SkipWithError("the window shows no Today screen");
            break;
        }
        state.ResumeTiming();
    }
    reportPercentiles(state, "", "_ms", rounds);
    // The store keeps Today's query current: opening the screen should take it as it stands.
    state.counters["query rebuilds"] = double(w.store.store->todayQuery().rebuilds() - rebuildsBefore);
}

} // namespace

// Enough rounds for a p99 at every size.
BENCHMARK(BM_WindowTodayCompleteTask)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Iterations(kSamplesForP99)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowTodayCompleteRepeatingTask)
    ->Arg(100'000)
    ->Arg(300'000)
    ->Iterations(kSamplesForP99)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowOpenToday)->Arg(100'000)->Arg(300'000)->Iterations(20)->Unit(benchmark::kMillisecond);
