// Query figures over a store holding 10,000 tasks: the Today list, the
// Upcoming list of 14 days and a text search, each computed afresh as a view
// update would.
#include "cloud/docdb/Database.h"
#include "cloud/docdb/WriteBatch.h"
#include "diagnostics/DiagnosticLog.h"
#include "platform/Clock.h"
#include "platform/FakeNotificationCenter.h"
#include "platform/Settings.h"
#include "store/AuthAccess.h"
#include "store/DataIdentity.h"
#include "store/FirestoreService.h"
#include "store/NotificationService.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace mk;

namespace {

constexpr int taskCount = 10'000;

class FixedAuth final : public AuthAccess {
public:
    std::optional<auth::User> currentUser() const override { return auth::User{QStringLiteral("bench"), {}, {}}; }
    QCoro::Task<auth::AuthResult<auth::IDTokenResult>> idTokenResult(bool) override
    {
        co_return auth::IDTokenResult{};
    }
};

// Due dates from ten days ago to thirty days ahead, a third of them timed,
// one in ten completed, a few without a date.
docdb::Map taskDocument(int i, Timestamp now)
{
    MKTask t;
    t.id = QStringLiteral("task-%1").arg(i, 5, 10, QLatin1Char('0'));
    t.title = QStringLiteral("Task number %1 about %2").arg(i).arg(i % 7 == 0 ? "invoices" : "groceries");
    t.notes = QStringLiteral("Some notes for the task");
    t.sortOrder = taskCount - i;
    t.createdAt = now;
    t.updatedAt = now;
    t.isCompleted = i % 10 == 0;
    if (i % 20 != 0)
        t.dueDate = now.addSeconds(qint64(86'400) * (i % 41 - 10) + (i % 24) * 3600);
    if (i % 3 == 0)
        t.dueTime = QStringLiteral("%1:%2").arg(i % 24, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0'));
    return t.toFirestoreData();
}

struct Fixture {
    std::shared_ptr<docdb::Engine> engine = docdb::Engine::inMemory();
    docdb::Database client{engine};
    FixedAuth auth;
    Settings settings;
    DiagnosticLog log{QStringLiteral("MarrowickBench"), QStringLiteral("bench"), DiagnosticLog::Services{nullptr, &settings, {}, false}};
    DataIdentity identity{&auth, &log};
    FakeNotificationCenter center;
    NotificationService notifications{center, settings, Clock::system()};
    std::unique_ptr<FirestoreService> store;

    Fixture()
    {
        client.setCaller(docdb::CallerIdentity{QStringLiteral("bench"), {}, {}});
        const Timestamp now = Clock::system().now();
        for (int start = 0; start < taskCount; start += 1000) {
            docdb::WriteBatch batch = client.batch();
            for (int i = start; i < start + 1000; ++i)
                batch.set(client.document(QStringLiteral("mk_users/bench/tasks/task-%1").arg(i, 5, 10, QLatin1Char('0'))),
                          taskDocument(i, now));
            QCoro::waitFor(batch.commit());
        }
        FirestoreService::Services services;
        services.db = &client;
        services.auth = &auth;
        services.identity = &identity;
        services.settings = &settings;
        services.log = &log;
        services.notifications = &notifications;
        store = std::make_unique<FirestoreService>(services);
        store->startListening();
        while (store->tasks().size() < taskCount)
            QCoreApplication::processEvents();
    }
    ~Fixture() { store->stopListening(); }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_TodayTasks(benchmark::State& state)
{
    Fixture& f = fixture();
    qsizetype n = 0;
    for (auto _ : state) {
        const QList<MKTask> list = f.store->todayTasks();
        n = list.size();
        benchmark::DoNotOptimize(list);
    }
    state.counters["results"] = double(n);
}

void BM_UpcomingTasks14Days(benchmark::State& state)
{
    Fixture& f = fixture();
    qsizetype n = 0;
    for (auto _ : state) {
        const QList<MKTask> list = f.store->upcomingTasks(14);
        n = list.size();
        benchmark::DoNotOptimize(list);
    }
    state.counters["results"] = double(n);
}

void BM_SearchTasks(benchmark::State& state)
{
    Fixture& f = fixture();
    qsizetype n = 0;
    for (auto _ : state) {
        const QList<MKTask> list = f.store->searchTasks(QStringLiteral("Invoices"));
        n = list.size();
        benchmark::DoNotOptimize(list);
    }
    state.counters["results"] = double(n);
}

} // namespace

BENCHMARK(BM_TodayTasks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpcomingTasks14Days)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchTasks)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", state.path().toUtf8());
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
