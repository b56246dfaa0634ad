// The Today screen in the signed-in main window, drawn offscreen, over a
// database file of 1,000, 10,000 and 100,000 tasks: completing one of
// today's tasks while Today shows, and opening Today from the sidebar.
// Each round is timed on the GUI thread until the write's delivery has
// arrived (for a completion), the event loop has run dry and the window has
// painted; p50, p90 and p99 of the rounds are reported beside the mean.
#include "StoreBenchFixture.h"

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

// Due dates from ten days ago to thirty days ahead, a third of them timed,
// a quarter with a priority, one in ten completed, a few without a date:
// the tasks of the window's other cases.
docdb::Map taskDocument(int i, Timestamp now)
{
    MKTask t;
    t.id = taskId(i);
    t.title = QStringLiteral("Task number %1 about %2").arg(i).arg(i % 7 == 0 ? "invoices" : "groceries");
    t.notes = QStringLiteral("Some notes for the task");
    t.sortOrder = 1'000'000 - i;
    if (i % 5 == 0)
        t.projectId = QStringLiteral("project-%1").arg(i % 4);
    if (i % 4 == 0)
        t.priority = TaskPriority(i % 3);
    t.createdAt = now;
    t.updatedAt = now;
    t.isCompleted = i % 10 == 0;
    if (i % 20 != 0)
        t.dueDate = now.addSeconds(qint64(86'400) * (i % 41 - 10) + (i % 24) * 3600);
    if (i % 3 == 0)
        t.dueTime = QStringLiteral("%1:%2").arg(i % 24, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0'));
    return t.toFirestoreData();
}

QString taskPath(const QString& id)
{
    return QStringLiteral("mk_users/bench/tasks/") + id;
}

// Posted events (queued deliveries, deferred layouts, update requests and
// the paints they ask for) handled until a pass finds none.
void drain()
{
    for (int pass = 0; pass < 4; ++pass) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

// The window as the app shows it after a sign-in with the tasks loaded,
// Today selected. One per case: it goes before the case returns.
struct TodayWindow {
    QTemporaryDir dir;
    StoreBenchFixture store;
    FirestoreShellStore shellStore{*store.store};
    AuthService auth{AuthService::Services{}};
    mk::test::RecordingAccountSession account;
    MacNavModel nav;
    std::unique_ptr<MainWindow> window;

    explicit TodayWindow(int tasks) : store(taskDocument, tasks, dir.filePath(QStringLiteral("today.db")))
    {
        store.listenUntilLoaded();
        auth.setAuthState(AuthState::signedIn({QStringLiteral("bench"), {}, {}}));
        ShellServices services{&auth, &account, &shellStore, &nav, &store.settings, &store.log};
        services.firestore = store.store.get();
        window = std::make_unique<MainWindow>(services);
        window->resize(1200, 800);
        window->show();
        if (!QTest::qWaitForWindowActive(window.get()))
            qFatal("the main window never became active");
        drain();
        if (!window->findChild<TodayView*>())
            qFatal("the window shows no Today screen");
    }
    ~TodayWindow()
    {
        window.reset();
        store.store->stopListening();
    }

    MKTask task(const QString& id) const
    {
        const qsizetype at = store.store->ownTaskIndex(id);
        if (at < 0)
            qFatal("a task went missing");
        return store.store->tasks().at(at);
    }

    QStringList todayIds() const
    {
        QStringList ids;
        for (const MKTask* t : store.store->todayTaskRefs())
            ids.append(t->id);
        return ids;
    }
};

// Counts the deliveries of one document to the window's own database, so a
// round ends only once the store has had the write's delivery too.
class Deliveries {
public:
    Deliveries(docdb::Database& db, const QString& path)
        : m_registration(db.document(path).addSnapshotListener([this](const docdb::Result<docdb::DocumentSnapshot>& r) {
              if (r)
                  m_version = r->version();
          }))
    {
        while (m_version == 0)
            QCoreApplication::processEvents();
    }
    ~Deliveries() { m_registration.remove(); }

    qint64 version() const { return m_version; }
    void waitPast(qint64 version)
    {
        while (m_version <= version)
            QCoreApplication::processEvents();
        drain();
    }

private:
    qint64 m_version = 0;
    docdb::ListenerRegistration m_registration;
};

// The rounds' times in milliseconds as the case's percentiles.
void reportPercentiles(benchmark::State& state, std::vector<double> ms)
{
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) { return ms[std::min(ms.size() - 1, size_t(q * double(ms.size())))]; };
    state.counters["p50_ms"] = at(0.50);
    state.counters["p90_ms"] = at(0.90);
    state.counters["p99_ms"] = at(0.99);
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
        Deliveries deliveries(w.store.client, taskPath(id));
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
        drain();
        QElapsedTimer timer;
        state.ResumeTiming();
        timer.start();
        w.nav.setSelection(MacSidebarItem::today);
        drain();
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
