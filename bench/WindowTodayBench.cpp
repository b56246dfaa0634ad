// The Today screen in the signed-in main window, drawn offscreen, over a
// database file of 1,000, 10,000 and 100,000 tasks: completing one of
// today's tasks while Today shows, and opening Today from the sidebar.
// Each round is timed on the GUI thread until the write's delivery has
// arrived (for a completion), the event loop has run dry and the window has
// painted; p50, p90 and p99 of the rounds are reported beside the mean.
#include "BenchWindow.h"

#include "app/FirestoreShellStore.h"
#include "session/AuthService.h"
#include "support/ShellFakes.h"
#include "ui/navigation/MacNavModel.h"
#include "ui/shell/MainWindow.h"
#include "ui/today/TodayView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <algorithm>

using namespace mk;
using namespace mk::bench;

namespace {

// The window with Today selected. One per case: it goes before the case
// returns.
struct TodayWindow : BenchWindow {
    explicit TodayWindow(int tasks) : BenchWindow(tasks)
    {
        if (!window->findChild<TodayView*>())
            qFatal("the window shows no Today screen");
    }
};

// The rounds' times in milliseconds as the case's percentiles.
void reportPercentiles(benchmark::State& state, std::vector<double> ms)
{
    if (ms.empty())
        return;
    state.counters["p50_ms"] = percentileOf(ms, 0.50);
    state.counters["p90_ms"] = percentileOf(ms, 0.90);
    state.counters["p99_ms"] = percentileOf(ms, 0.99);
}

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
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString id = ids[(round++ * 7) % ids.size()];
        Deliveries deliveries(w.store.client, windowTaskPath(id));
        const MKTask task = w.task(id);
        qint64 seen = deliveries.version();
        QElapsedTimer timer;
        state.ResumeTiming();
        timer.start();
        w.store.store->completeTaskWithUndo(task);
        deliveries.waitPast(seen);
        const qint64 ns = timer.nsecsElapsed();
        state.PauseTiming();
        rounds.push_back(double(ns) / 1e6);
        seen = deliveries.version();
        w.store.store->uncompleteTask(w.task(id));
        deliveries.waitPast(seen);
        state.ResumeTiming();
    }
    reportPercentiles(state, std::move(rounds));
    state.counters["today rows"] = double(ids.size());
}

// Today chosen in the sidebar, until the screen is built and the window has
// painted it. The Notes screen is chosen again between rounds, untimed.
void BM_WindowOpenToday(benchmark::State& state)
{
    TodayWindow w(int(state.range(0)));
    std::vector<double> rounds;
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
    reportPercentiles(state, std::move(rounds));
}

} // namespace

BENCHMARK(BM_WindowTodayCompleteTask)->Arg(1'000)->Arg(10'000)->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowTodayCompleteTask)->Arg(100'000)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowOpenToday)->Arg(100'000)->Iterations(20)->Unit(benchmark::kMillisecond);
