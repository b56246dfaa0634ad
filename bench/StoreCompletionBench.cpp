// Completing one task in a store of 10,000 tasks: the time until the
// published lists show it completed on the GUI thread, before the listener
// delivers the stored change.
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

QString taskId(int i)
{
    return QStringLiteral("task-%1").arg(i, 5, 10, QLatin1Char('0'));
}

// Every other task repeats daily, so half the completions add a follow-up.
docdb::Map taskDocument(int i, Timestamp at)
{
    MKTask t;
    t.id = taskId(i);
    t.title = QStringLiteral("Task number %1").arg(i);
    t.notes = QStringLiteral("Some notes for the task");
    t.priority = TaskPriority::medium;
    t.sortOrder = i;
    t.createdAt = at;
    t.updatedAt = at;
    t.dueDate = at.addSeconds(3600);
    if (i % 2 == 0)
        t.recurringRule = RecurringRule{};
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
        const Timestamp at = Clock::system().now();
        for (int start = 0; start < taskCount; start += 1000) {
            docdb::WriteBatch batch = client.batch();
            for (int i = start; i < start + 1000; ++i)
                batch.set(client.document(QStringLiteral("mk_users/bench/tasks/") + taskId(i)), taskDocument(i, at));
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

    void settle()
    {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }
};

// Measures until the completed task is in the published list, which is
// what the screens show; the rest of the call (the write, the counters, a
// follow-up task) goes into the second figure.
void BM_CompleteOneTaskOfTenThousand(benchmark::State& state)
{
    Fixture f;
    QElapsedTimer timer;
    qint64 publishedAt = -1;
    QObject::connect(f.store.get(), &FirestoreService::tasksChanged, [&] {
        if (publishedAt < 0)
            publishedAt = timer.nsecsElapsed();
    });
    double wholeCall = 0;
    int next = 0;
    for (auto _ : state) {
        const QString id = taskId(next++ % taskCount);
        MKTask task;
        for (const MKTask& t : f.store->tasks())
            if (t.id == id)
                task = t;
        publishedAt = -1;
        timer.start();
        f.store->completeTask(task);
        wholeCall += double(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(double(publishedAt) / 1e9);
        // The stored change comes back through the listener outside the
        // measured time.
        f.settle();
    }
    state.counters["whole_call_ms"] = wholeCall / double(state.iterations());
    f.store->stopListening();
}

} // namespace

BENCHMARK(BM_CompleteOneTaskOfTenThousand)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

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
