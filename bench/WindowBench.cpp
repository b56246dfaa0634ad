// What a user pays in the signed-in main window (sidebar and Today, drawn
// offscreen) over a database file of 1,000, 10,000 and 100,000 tasks:
// completing one of today's tasks, another client's write to one of them,
// one keystroke in the input bar, and (over 10,000 tasks) opening the
// Statistics screen from the sidebar. Each is timed on the GUI thread until
// the write's delivery has arrived, the event loop has run dry and the
// window has painted; the CPU column is the GUI thread's own time, which a
// machine shared with other work disturbs far less than the wall clock.
#include "BenchWindow.h"
#include "WindowBenchAccess.h"

#include "app/FirestoreShellStore.h"
#include "session/AuthService.h"
#include "support/ShellFakes.h"
#include "ui/components/ThemedScrollBarStyle.h"
#include "ui/inputbar/TaskInputBar.h"
#include "ui/navigation/MacNavModel.h"
#include "ui/shell/MacRootView.h"
#include "ui/shell/MainWindow.h"
#include "ui/stats/StatsView.h"
#include "ui/today/TodayView.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

using namespace mk;
using namespace mk::bench;

namespace {

TodayView* todayOf(const BenchWindow& w)
{
    return w.window->findChild<TodayView*>();
}

// One window per size, kept for every benchmark of that size; it goes
// before the application does.
std::unique_ptr<BenchWindow> g_window;

BenchWindow& window(int tasks)
{
    if (!g_window || g_window->store.count != tasks) {
        g_window.reset();
        g_window = std::make_unique<BenchWindow>(tasks);
        if (!todayOf(*g_window))
            qFatal("the window shows no Today screen");
    }
    return *g_window;
}

// A checkbox's completion as the row asks for it once its pause is over,
// until the list has dropped the row, the write has come back and the
// window has painted. The task is reopened between rounds, untimed.
void BM_WindowCompleteTask(benchmark::State& state)
{
    BenchWindow& w = window(int(state.range(0)));
    const QStringList ids = w.todayIds();
    if (ids.isEmpty()) {
        state.SkipWithError("nothing is due today");
        return;
    }
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString id = ids[(round++ * 7) % ids.size()];
        Deliveries deliveries(w.store.client, windowTaskPath(id));
        const MKTask task = w.task(id);
        qint64 seen = deliveries.version();
        state.ResumeTiming();
        w.store.store->completeTaskWithUndo(task);
        deliveries.waitPast(seen);
        state.PauseTiming();
        seen = deliveries.version();
        w.store.store->uncompleteTask(w.task(id));
        deliveries.waitPast(seen);
        state.ResumeTiming();
    }
    state.counters["today rows"] = double(w.todayIds().size());
}

// Another client renames one of today's tasks: from its write until the
// window has the delivery and has painted the row.
void BM_WindowOtherClientWrite(benchmark::State& state)
{
    BenchWindow& w = window(int(state.range(0)));
    const QStringList ids = w.todayIds();
    if (ids.isEmpty()) {
        state.SkipWithError("nothing is due today");
        return;
    }
    docdb::Database other(w.store.engine);
    other.setCaller(docdb::CallerIdentity{QStringLiteral("bench"), {}, {}});
    // A title never written before, in every repetition: the same value
    // again would change nothing and publish nothing.
    static int written = 0;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString id = ids[(round++ * 7) % ids.size()];
        Deliveries deliveries(w.store.client, windowTaskPath(id));
        const qint64 seen = deliveries.version();
        state.ResumeTiming();
        other.document(windowTaskPath(id))
            .set({{"title", QStringLiteral("Renamed elsewhere %1").arg(++written)}}, docdb::SetOptions::merge(),
                 docdb::WriteCallback{});
        deliveries.waitPast(seen);
    }
}

// One key typed into Today's input bar, until the window has painted it.
// The field is emptied every few keys, untimed, so the text stays short.
void BM_WindowKeystroke(benchmark::State& state)
{
    BenchWindow& w = window(int(state.range(0)));
    QLineEdit* field = todayOf(w)->inputBar()->field();
    field->setFocus();
    drainEvents();
    const QString text = QStringLiteral("Buy milk tomorrow");
    int typed = 0;
    for (auto _ : state) {
        if (typed == text.size()) {
            state.PauseTiming();
            field->clear();
            drainEvents();
            typed = 0;
            state.ResumeTiming();
        }
        QTest::keyClick(field, text[typed++].toLatin1());
        drainEvents();
    }
    field->clear();
    drainEvents();
}

// Statistics chosen in the sidebar, until the screen is built and the window
// has painted it. Today is chosen again between rounds, untimed.
void BM_WindowOpenStatistics(benchmark::State& state)
{
    BenchWindow& w = window(int(state.range(0)));
    for (auto _ : state) {
        w.nav.setSelection(MacSidebarItem::stats);
        drainEvents();
        state.PauseTiming();
        if (!w.window->findChild<StatsView*>()) {
            state.SkipWithError("the window shows no Statistics screen");
            break;
        }
        w.nav.setSelection(MacSidebarItem::today);
        drainEvents();
        state.ResumeTiming();
    }
}

} // namespace

MainWindow& mk::bench::benchWindow(int tasks)
{
    return *window(tasks).window;
}

FirestoreService& mk::bench::benchStore(int tasks)
{
    return *window(tasks).store.store;
}

// Sizes in the outer order, so each window is built once.
#define MK_WINDOW_BENCH(name, n) BENCHMARK(name)->Arg(n)->Unit(benchmark::kMillisecond)
#define MK_WINDOW_SIZE(n)                                                                                              \
    MK_WINDOW_BENCH(BM_WindowCompleteTask, n)->Iterations(n < 100'000 ? 100 : 30);                                     \
    MK_WINDOW_BENCH(BM_WindowOtherClientWrite, n)->Iterations(n < 100'000 ? 100 : 30);                                 \
    MK_WINDOW_BENCH(BM_WindowKeystroke, n)->Iterations(200)
MK_WINDOW_SIZE(1'000);
MK_WINDOW_SIZE(10'000);
MK_WINDOW_BENCH(BM_WindowOpenStatistics, 10'000)->Iterations(30);
MK_WINDOW_SIZE(100'000);

int main(int argc, char** argv)
{
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", state.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The application's own style, as the app installs it: its thin scroll
    // bars draw differently from the platform's.
    QApplication::setStyle(new ThemedScrollBarStyle);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_window.reset();
    return 0;
}
