// What a user pays in the signed-in main window (sidebar and Today, drawn
// offscreen) over a database file of 1,000, 10,000 and 100,000 tasks:
// completing one of today's tasks, another client's write to one of them,
// one keystroke in the input bar, and (over 10,000 tasks) opening the
// Statistics screen from the sidebar. Each is timed on the GUI thread until
// the write's delivery has arrived, the event loop has run dry and the
// window has painted; the CPU column is the GUI thread's own time, which a
// machine shared with other work disturbs far less than the wall clock.
#include "StoreBenchFixture.h"
#include "WindowBenchAccess.h"

#include "app/FirestoreShellStore.h"
#include "session/AuthService.h"
#include "support/ShellFakes.h"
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

// Due dates from ten days ago to thirty days ahead, a third of them timed,
// a quarter with a priority, one in ten completed, a few without a date.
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

// Runs the event loop until nothing is left to do: posted events (queued
// deliveries, deferred layouts, update requests and the paints they ask
// for) are handled until a pass finds none.
void drain()
{
    for (int pass = 0; pass < 4; ++pass) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

// The window as the app shows it after a sign-in with the tasks loaded.
struct Window {
    QTemporaryDir dir;
    StoreBenchFixture store;
    FirestoreShellStore shellStore{*store.store};
    AuthService auth{AuthService::Services{}};
    mk::test::RecordingAccountSession account;
    MacNavModel nav;
    std::unique_ptr<MainWindow> window;

    explicit Window(int tasks) : store(taskDocument, tasks, dir.filePath(QStringLiteral("bench.db")))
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
        if (!today())
            qFatal("the window shows no Today screen");
    }
    ~Window()
    {
        window.reset();
        store.store->stopListening();
    }

    TodayView* today() const { return window->findChild<TodayView*>(); }

    MKTask task(const QString& id) const
    {
        for (const MKTask& t : store.store->tasks())
            if (t.id == id)
                return t;
        qFatal("a task went missing");
    }

    // Ids of the tasks the Today list shows, for the writes to pick from.
    QStringList todayIds() const
    {
        QStringList ids;
        for (const MKTask* t : store.store->todayTaskRefs())
            ids.append(t->id);
        return ids;
    }
};

// One window per size, kept for every benchmark of that size; it goes
// before the application does.
std::unique_ptr<Window> g_window;

Window& window(int tasks)
{
    if (!g_window || g_window->store.count != tasks) {
        g_window.reset();
        g_window = std::make_unique<Window>(tasks);
    }
    return *g_window;
}

// Counts the deliveries of one document to the window's own database, so a
// round ends only once the store has had the write's delivery too (it
// listens on the same database and heard of the write first).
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

// A checkbox's completion as the row asks for it once its pause is over,
// until the list has dropped the row, the write has come back and the
// window has painted. The task is reopened between rounds, untimed.
void BM_WindowCompleteTask(benchmark::State& state)
{
    Window& w = window(int(state.range(0)));
    const QStringList ids = w.todayIds();
    if (ids.isEmpty()) {
        state.SkipWithError("nothing is due today");
        return;
    }
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString id = ids[(round++ * 7) % ids.size()];
        Deliveries deliveries(w.store.client, taskPath(id));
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
    Window& w = window(int(state.range(0)));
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
        Deliveries deliveries(w.store.client, taskPath(id));
        const qint64 seen = deliveries.version();
        state.ResumeTiming();
        other.document(taskPath(id))
            .set({{"title", QStringLiteral("Renamed elsewhere %1").arg(++written)}}, docdb::SetOptions::merge(),
                 docdb::WriteCallback{});
        deliveries.waitPast(seen);
    }
}

// One key typed into Today's input bar, until the window has painted it.
// The field is emptied every few keys, untimed, so the text stays short.
void BM_WindowKeystroke(benchmark::State& state)
{
    Window& w = window(int(state.range(0)));
    QLineEdit* field = w.today()->inputBar()->field();
    field->setFocus();
    drain();
    const QString text = QStringLiteral("Buy milk tomorrow");
    int typed = 0;
    for (auto _ : state) {
        if (typed == text.size()) {
            state.PauseTiming();
            field->clear();
            drain();
            typed = 0;
            state.ResumeTiming();
        }
        QTest::keyClick(field, text[typed++].toLatin1());
        drain();
    }
    field->clear();
    drain();
}

// Statistics chosen in the sidebar, until the screen is built and the window
// has painted it. Today is chosen again between rounds, untimed.
void BM_WindowOpenStatistics(benchmark::State& state)
{
    Window& w = window(int(state.range(0)));
    for (auto _ : state) {
        w.nav.setSelection(MacSidebarItem::stats);
        drain();
        state.PauseTiming();
        if (!w.window->findChild<StatsView*>()) {
            state.SkipWithError("the window shows no Statistics screen");
            break;
        }
        w.nav.setSelection(MacSidebarItem::today);
        drain();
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

void mk::bench::drainEvents()
{
    drain();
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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_window.reset();
    return 0;
}
