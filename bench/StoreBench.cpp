// Document store figures: a tasks snapshot of 10,000 documents decoded,
// de-duplicated, split and published, end to end through a live listener,
// and the decode and de-duplication alone.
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
#include "store/TaskMerging.h"

#include <QCoreApplication>
#include <QElapsedTimer>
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

docdb::Map taskDocument(int i, Timestamp at)
{
    MKTask t;
    t.id = QStringLiteral("task-%1").arg(i, 5, 10, QLatin1Char('0'));
    t.title = QStringLiteral("Task number %1").arg(i);
    t.notes = QStringLiteral("Some notes for the task");
    t.priority = TaskPriority::medium;
    t.sortOrder = i;
    t.createdAt = at;
    t.updatedAt = at.addMicros(i);
    t.isDeleted = i % 50 == 0;
    if (i % 4 == 0)
        t.dueDate = at.addSeconds(86'400 * (i % 30));
    return t.toFirestoreData();
}

struct Fixture {
    std::shared_ptr<docdb::Engine> engine = docdb::Engine::inMemory();
    docdb::Database client{engine};
    FixedAuth auth;
    Settings settings;
    DiagnosticLog log{QStringLiteral("MarrowickBench"), QStringLiteral("bench"), DiagnosticLog::Services{nullptr, &settings, {}, false}};
    DataIdentity identity{&auth, &log};
    // The badge is set after every delivery; no desktop to show it here.
    FakeNotificationCenter center;
    NotificationService notifications{center, settings, Clock::system()};
    std::unique_ptr<FirestoreService> store;

    Fixture()
    {
        client.setCaller(docdb::CallerIdentity{QStringLiteral("bench"), {}, {}});
        const Timestamp at = Clock::system().now();
        for (int start = 0; start < taskCount; start += 1000) {
            docdb::WriteBatch batch = client.batch();
            for (int i = start; i < start + 1000; ++i)
                batch.set(client.document(QStringLiteral("mk_users/bench/tasks/task-%1").arg(i, 5, 10, QLatin1Char('0'))),
                          taskDocument(i, at));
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
    }
};

void BM_TasksSnapshotPublished(benchmark::State& state)
{
    Fixture f;
    bool published = false;
    QObject::connect(f.store.get(), &FirestoreService::tasksChanged, [&] { published = f.store->tasks().size() > 0; });
    f.store->startListening();
    while (!published)
        QCoreApplication::processEvents();
    int i = 0;
    for (auto _ : state) {
        // One changed document brings the whole 10,000-document snapshot.
        published = false;
        QElapsedTimer timer;
        timer.start();
        f.client.document(QStringLiteral("mk_users/bench/tasks/task-00001"))
            .set(taskDocument(1, Clock::system().now().addSeconds(++i)), docdb::WriteCallback{});
        while (!published)
            QCoreApplication::processEvents();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["tasks"] = double(f.store->tasks().size());
    f.store->stopListening();
}

void BM_TasksDecodeAndDeduplicate(benchmark::State& state)
{
    const Timestamp at = Clock::system().now();
    std::vector<docdb::Map> docs;
    for (int i = 0; i < taskCount; ++i)
        docs.push_back(taskDocument(i, at));
    for (auto _ : state) {
        QList<MKTask> decoded;
        decoded.reserve(taskCount);
        for (const docdb::Map& d : docs)
            if (auto t = MKTask::from(d))
                decoded.append(std::move(*t));
        benchmark::DoNotOptimize(TaskMerging::deduplicatedTasks(std::move(decoded)));
    }
}

} // namespace

BENCHMARK(BM_TasksSnapshotPublished)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_TasksDecodeAndDeduplicate)->Unit(benchmark::kMillisecond);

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
