// What a user with many tasks waits for when the app starts signed in: from
// the start of a fresh process until Today's list has drawn its first task
// rows, over a profile of 10,000 and 100,000 tasks (signed in through the
// app's own sign-in page, the tasks stored straight into its database file).
// Warm starts find the database in the page cache; cold ones find it dropped
// from there (the program's own files stay cached). Each repetition is one
// start of the program's own code in a process of its own, as the desktop
// starts it; the time is the wall clock from the process's start, and the
// counters say when the window was first painted, the process's CPU time and
// its resident memory, all at the moment the rows were drawn.
#include "StoreBenchFixture.h"
#include "TodaysCopy.h"

#include "access/AccessRules.h"
#include "app/LocalBackend.h"
#include "app/MarrowickMacApp.h"
#include "ui/components/TaskRow.h"
#include "ui/components/ThemedScrollBarStyle.h"
#include "ui/shell/MainWindow.h"
#include "ui/today/TodayView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <sys/resource.h>
#include <unistd.h>

using namespace mk;
using namespace mk::bench;

namespace {

constexpr auto kChildFlag = "--start-signed-in";
// The first start of a profile waits for the day's copy of the database
// before it quits, so the timed starts find it made.
constexpr auto kWaitForCopyFlag = "--wait-for-copy";

qint64 monotonicNanos()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

double cpuMilliseconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

void nameApplication()
{
    QApplication::setApplicationName(QStringLiteral("Marrowick"));
    QApplication::setOrganizationName(QStringLiteral("Marrowick"));
}

// ---- the started process ----

// Notes when the main window and the first task row of Today's list are
// painted, and ends the event loop at the rows.
class DrawnWatch final : public QObject {
public:
    qint64 windowAt = 0;
    qint64 rowsAt = 0;
    double cpuAtRows = 0;
    double residentAtRows = 0;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || rowsAt != 0)
            return false;
        if (windowAt == 0 && qobject_cast<MainWindow*>(receiver))
            windowAt = monotonicNanos();
        if (auto* row = qobject_cast<TaskRow*>(receiver); row && row->isVisible()) {
            for (QObject* up = row->parent(); up; up = up->parent())
                if (qobject_cast<TodayView*>(up)) {
                    rowsAt = monotonicNanos();
                    cpuAtRows = cpuMilliseconds();
                    residentAtRows = residentMegabytes();
                    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
                    break;
                }
        }
        return false;
    }
};

int runStart(int argc, char** argv, bool waitForCopy)
{
    QApplication app(argc, argv);
    nameApplication();
    QApplication::setStyle(new ThemedScrollBarStyle);
    DrawnWatch watch;
    app.installEventFilter(&watch);
    {
        MarrowickMacApp marrowick({QStringLiteral("1.1.0"), QStringLiteral("7"), {}, {}});
        marrowick.start();
        app.exec();
        app.removeEventFilter(&watch);
        std::printf("window=%lld rows=%lld cpu=%.3f rss=%.3f\n", static_cast<long long>(watch.windowAt),
                    static_cast<long long>(watch.rowsAt), watch.cpuAtRows, watch.residentAtRows);
        std::fflush(stdout);
        if (waitForCopy)
            waitForTodaysCopy(LocalBackend::defaultDataFolder());
    }
    return watch.rowsAt != 0 ? 0 : 1;
}

// ---- the benchmark's own process ----

// A profile signed in with `tasks` tasks, under XDG folders of its own; made
// once per count. The processes started over it inherit its environment.
struct Profile {
    QString home;
    QString dataFolder;
};

QTemporaryDir& scratch()
{
    static QTemporaryDir dir;
    return dir;
}

QProcessEnvironment environmentOf(const QString& home)
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // No session bus: the keyring is not asked, the session lives in files.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + home + "/no-bus");
    for (const auto& [name, dir] : {std::pair{"XDG_CONFIG_HOME", "config"}, std::pair{"XDG_DATA_HOME", "data"},
                                    std::pair{"XDG_STATE_HOME", "state"}, std::pair{"XDG_CACHE_HOME", "cache"},
                                    std::pair{"XDG_RUNTIME_DIR", "runtime"}})
        env.insert(QString::fromLatin1(name), home + QLatin1Char('/') + QString::fromLatin1(dir));
    return env;
}

std::optional<QString> makeSignedInProfile(const QString& home)
{
    for (const char* dir : {"config", "data", "state", "cache", "runtime"})
        QDir().mkpath(home + QLatin1Char('/') + QString::fromLatin1(dir));
    QFile::setPermissions(home + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcess maker;
    maker.setProcessEnvironment(environmentOf(home));
    maker.start(QStringLiteral(MK_LAUNCH_PROFILE_PROGRAM), {QStringLiteral("1")});
    if (!maker.waitForFinished(120'000) || maker.exitCode() != 0) {
        std::fprintf(stderr, "%s", maker.readAllStandardError().constData());
        return std::nullopt;
    }
    const QByteArray out = maker.readAllStandardOutput();
    const qsizetype at = out.lastIndexOf(" as ");
    if (at < 0)
        return std::nullopt;
    return QString::fromUtf8(out.mid(at + 4).trimmed());
}

const Profile* profileOf(int tasks)
{
    static std::map<int, Profile> made;
    if (auto it = made.find(tasks); it != made.end())
        return &it->second;
    const QString home = scratch().filePath(QStringLiteral("home-%1").arg(tasks));
    const auto uid = makeSignedInProfile(home);
    if (!uid)
        return nullptr;
    const QProcessEnvironment env = environmentOf(home);
    const QString dataFolder = env.value(QStringLiteral("XDG_DATA_HOME")) + QStringLiteral("/Marrowick");
    {
        auto engine = docdb::Engine::open(QDir(dataFolder).filePath(LocalBackend::databaseFileName), Clock::system(),
                                          docdb::OpenCheck::whenChanged);
        if (!engine)
            return nullptr;
        // The engine refuses every client call until it is given rules: the
        // app's own, so the tasks are stored as the signed-in user.
        (*engine)->setRules(AccessRules::all());
        docdb::Database client(*engine);
        client.setCaller(docdb::CallerIdentity{*uid, {}, {}});
        const Timestamp at = Clock::system().now();
        const QString tasksPath = QStringLiteral("mk_users/%1/tasks/").arg(*uid);
        for (int start = 0; start < tasks; start += 1000) {
            docdb::WriteBatch batch = client.batch();
            for (int i = start; i < std::min(start + 1000, tasks); ++i)
                batch.set(client.document(tasksPath + taskId(i)), datedTaskDocument(i, at));
            if (const docdb::Status failed = QCoro::waitFor(batch.commit())) {
                std::fprintf(stderr, "the tasks were not stored: %s\n", qPrintable(failed->message));
                return nullptr;
            }
        }
    }
    return &made.emplace(tasks, Profile{home, dataFolder}).first->second;
}

// Drops the database's files from the page cache (written back first).
void dropFromPageCache(const QString& dataFolder)
{
    for (const QFileInfo& file : QDir(dataFolder).entryInfoList(QDir::Files)) {
        const int fd = ::open(QFile::encodeName(file.absoluteFilePath()).constData(), O_RDONLY);
        if (fd < 0)
            continue;
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

struct Start {
    double rowsMs = -1;
    double windowMs = -1;
    double cpuMs = 0;
    double residentMb = 0;
};

std::optional<Start> startOnce(const Profile& profile, bool waitForCopy)
{
    QProcess child;
    child.setProcessEnvironment(environmentOf(profile.home));
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args{QString::fromLatin1(kChildFlag)};
    if (waitForCopy)
        args << QString::fromLatin1(kWaitForCopyFlag);
    const qint64 startedAt = monotonicNanos();
    child.start(QCoreApplication::applicationFilePath(), args);
    if (!child.waitForFinished(120'000) || child.exitCode() != 0)
        return std::nullopt;
    long long window = 0;
    long long rows = 0;
    Start start;
    if (std::sscanf(child.readAllStandardOutput().constData(), "window=%lld rows=%lld cpu=%lf rss=%lf", &window, &rows,
                    &start.cpuMs, &start.residentMb) != 4 ||
        rows == 0)
        return std::nullopt;
    start.rowsMs = double(rows - startedAt) / 1e6;
    start.windowMs = window ? double(window - startedAt) / 1e6 : -1;
    return start;
}

// Arg 0: the task count; arg 1: 1 for a cold start.
void BM_StartSignedInUntilTodayDrawn(benchmark::State& state)
{
    const Profile* profile = profileOf(int(state.range(0)));
    if (!profile) {
        state.SkipWithError("the profile could not be made");
        return;
    }
    static std::map<int, bool> warmedUp;
    if (!std::exchange(warmedUp[int(state.range(0))], true) && !startOnce(*profile, true)) {
        state.SkipWithError("the first start did not draw Today's list");
        return;
    }
    const bool cold = state.range(1) == 1;
    for (auto _ : state) {
        if (cold)
            dropFromPageCache(profile->dataFolder);
        const auto start = startOnce(*profile, false);
        if (!start) {
            state.SkipWithError("the start did not draw Today's list");
            return;
        }
        state.SetIterationTime(start->rowsMs / 1000.0);
        state.counters["window_ms"] = start->windowMs;
        state.counters["cpu_ms"] = start->cpuMs;
        state.counters["rss_mb"] = start->residentMb;
    }
}

BENCHMARK(BM_StartSignedInUntilTodayDrawn)
    ->ArgNames({"tasks", "cold"})
    ->Args({10'000, 0})
    ->Args({10'000, 1})
    ->Args({100'000, 0})
    ->Args({100'000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5);

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], kChildFlag) == 0) {
            bool waitForCopy = false;
            for (int j = 1; j < argc; ++j)
                waitForCopy = waitForCopy || qstrcmp(argv[j], kWaitForCopyFlag) == 0;
            return runStart(argc, argv, waitForCopy);
        }
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
