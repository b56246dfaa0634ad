#pragma once

// The signed-in main window over a database file, as bench_window's cases
// use it: built the way the app shows it after a sign-in with the tasks
// loaded, drawn offscreen.
#include "StoreBenchFixture.h"

#include "app/FirestoreShellStore.h"
#include "session/AuthService.h"
#include "support/ShellFakes.h"
#include "ui/navigation/MacNavModel.h"

#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <vector>

namespace mk {
class MainWindow;
}

namespace mk::bench {

QString windowTaskPath(const QString& id);

// Runs the event loop until nothing is left to do: posted events (queued
// deliveries, deferred layouts, update requests and the paints they ask
// for) until a pass finds none, then what was handed to deleteLater, as the
// app's own loop would delete it (outside a running loop those deletions
// wait for ever, and a page popped would stay behind for later rounds).
void drainEvents();

// The `q` quantile (0..1) of the rounds' times.
double percentileOf(std::vector<double> values, double q);

// A p99 read from fewer samples than this is only the worst of them or
// near it: it is reported as the worst instead.
constexpr std::size_t kSamplesForP99 = 1000;

// The samples' p50 and p90 as "<prefix>p50<suffix>" and so on, their p99
// from kSamplesForP99 samples or more, else their worst, and their count.
void reportPercentiles(benchmark::State& state, const std::string& prefix, const std::string& suffix,
                       const std::vector<double>& ms);

struct BenchWindow {
    QTemporaryDir dir;
    StoreBenchFixture store;
    FirestoreShellStore shellStore{*store.store};
    AuthService auth{AuthService::Services{}};
    mk::test::RecordingAccountSession account;
    MacNavModel nav;
    std::unique_ptr<MainWindow> window;

    struct Setup {
        StoreBenchFixture::TaskDocument document = datedTaskDocument;
        StoreBenchFixture::TaskIdOf idOf = &taskId;
        // Writes what the case needs beside the tasks (a project, say) before
        // the store listens, so the window opens with it.
        std::function<void(StoreBenchFixture&)> beforeLoad;
        // What the store must have read before the window is built.
        std::function<bool(const FirestoreService&)> loaded;
    };

    explicit BenchWindow(int tasks);
    BenchWindow(int tasks, const Setup& setup);
    ~BenchWindow();

    MKTask task(const QString& id) const;
    // Ids of the tasks the Today list shows, for the writes to pick from.
    QStringList todayIds() const;
};

// Counts the deliveries of one document to the window's own database, so a
// round ends only once the store has had the write's delivery too (it
// listens on the same database and heard of the write first).
class Deliveries {
public:
    Deliveries(docdb::Database& db, const QString& path);
    ~Deliveries();

    qint64 version() const { return m_version; }
    void waitPast(qint64 version);

private:
    qint64 m_version = 0;
    docdb::ListenerRegistration m_registration;
};

} // namespace mk::bench
