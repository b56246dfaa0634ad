// What the day's copy of the task database costs the user, with the whole
// application over a database file of 10,000 and 100,000 tasks: launch to
// the first painted window on the first launch of a day (no copy of today
// yet) and on a later one, and the quit (until the window has gone, and
// until the application object is torn down). Wall clock, one launch per
// repetition; the copy a launch starts is waited for untimed.
#include "StoreBenchFixture.h"
#include "TodaysCopy.h"

#include "app/DatabaseBackups.h"
#include "app/LocalBackend.h"
#include "app/MarrowickMacApp.h"
#include "models/MKTask.h"
#include "ui/shell/MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QWindow>
#include <map>

using namespace mk;
using namespace mk::bench;

namespace {

docdb::Map taskDocument(int i, Timestamp now)
{
    MKTask t;
    t.id = taskId(i);
    t.title = QStringLiteral("Task number %1 about %2").arg(i).arg(i % 7 == 0 ? "invoices" : "groceries");
    // Notes of a few lines: 100,000 such tasks make a file of about 75 MB.
    t.notes =
        QStringLiteral("Some notes for the task, long enough to be like the notes people keep on a task. ").repeated(6);
    t.sortOrder = 1'000'000 - i;
    if (i % 5 == 0)
        t.projectId = QStringLiteral("project-%1").arg(i % 4);
    t.createdAt = now;
    t.updatedAt = now;
    t.isCompleted = i % 10 == 0;
    if (i % 20 != 0)
        t.dueDate = now.addSeconds(qint64(86'400) * (i % 41 - 10));
    return t.toFirestoreData();
}

// One data folder per task count, filled once.
QString dataFolder(int tasks)
{
    static QTemporaryDir root;
    static std::map<int, QString> made;
    if (auto it = made.find(tasks); it != made.end())
        return it->second;
    const QString folder = root.filePath(QStringLiteral("data-%1").arg(tasks));
    QDir().mkpath(folder);
    {
        StoreBenchFixture fill(taskDocument, tasks, QDir(folder).filePath(LocalBackend::databaseFileName));
    }
    made[tasks] = folder;
    return folder;
}

class PaintSpy final : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

// Builds and starts the application; returns the milliseconds until its
// window has first been painted.
double launch(std::unique_ptr<MarrowickMacApp>& app, const QString& folder)
{
    QElapsedTimer clock;
    clock.start();
    app = std::make_unique<MarrowickMacApp>(
        MarrowickMacApp::Options{QStringLiteral("1.1.0"), QStringLiteral("7"), folder, QUrl()});
    app->start();
    MainWindow* window = app->mainWindow();
    if (!window)
        return -1;
    PaintSpy spy;
    window->installEventFilter(&spy);
    while (!spy.painted)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    const double ms = clock.nsecsElapsed() / 1e6;
    window->removeEventFilter(&spy);
    return ms;
}

// Arg 0: the task count; arg 1: 1 for the first launch of the day.
void BM_LaunchToFirstPaint(benchmark::State& state)
{
    const QString folder = dataFolder(int(state.range(0)));
    const bool firstOfDay = state.range(1) == 1;
    if (!firstOfDay) {
        // A later launch finds today's copy made by an earlier one.
        std::unique_ptr<MarrowickMacApp> earlier;
        launch(earlier, folder);
        waitForTodaysCopy(folder);
    }
    for (auto _ : state) {
        if (firstOfDay)
            QDir(DatabaseBackups(folder).folder()).removeRecursively();
        std::unique_ptr<MarrowickMacApp> app;
        const double ms = launch(app, folder);
        if (ms < 0) {
            state.SkipWithError("no main window");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
        waitForTodaysCopy(folder);
        app.reset();
    }
}

// The quit of a launched application with today's copy made: manual time
// until the window is off the screen; "done_ms" until the application
// object has gone (the copy at quit included).
void BM_Quit(benchmark::State& state)
{
    const QString folder = dataFolder(int(state.range(0)));
    double doneTotal = 0;
    for (auto _ : state) {
        std::unique_ptr<MarrowickMacApp> app;
        if (launch(app, folder) < 0) {
            state.SkipWithError("no main window");
            return;
        }
        waitForTodaysCopy(folder);
        QElapsedTimer clock;
        double gone = -1;
        QWindow* handle = app->mainWindow()->windowHandle();
        QObject::connect(handle, &QWindow::visibleChanged, [&](bool visible) {
            if (!visible && gone < 0)
                gone = clock.nsecsElapsed() / 1e6;
        });
        QObject::connect(handle, &QObject::destroyed, [&] {
            if (gone < 0)
                gone = clock.nsecsElapsed() / 1e6;
        });
        clock.start();
        app.reset();
        const double done = clock.nsecsElapsed() / 1e6;
        state.SetIterationTime((gone < 0 ? done : gone) / 1000.0);
        doneTotal += done;
    }
    state.counters["done_ms"] = benchmark::Counter(doneTotal, benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_LaunchToFirstPaint)
    ->ArgNames({"tasks", "first_of_day"})
    ->Args({10'000, 1})
    ->Args({10'000, 0})
    ->Args({100'000, 1})
    ->Args({100'000, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5);
BENCHMARK(BM_Quit)
    ->ArgName("tasks")
    ->Arg(10'000)
    ->Arg(100'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5);

} // namespace

// The application reads and writes its settings, logs and secrets under
// the XDG folders: scratch ones keep the runs off the user's own.
int main(int argc, char** argv)
{
    QTemporaryDir home;
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString dir = home.filePath(QString::fromLatin1(name));
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(name, dir.toUtf8());
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
