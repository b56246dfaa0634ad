#pragma once

// A store over an in-memory document database holding 10,000 tasks of one
// signed-in user, for the store's benchmark programs. Each program chooses
// what its tasks look like and whether the store is listening.
#include "cloud/docdb/Database.h"
#include "cloud/docdb/WriteBatch.h"
#include "diagnostics/DiagnosticLog.h"
#include "platform/Clock.h"
#include "testkit/platform/FakeNotificationCenter.h"
#include "platform/Settings.h"
#include "store/AuthAccess.h"
#include "store/DataIdentity.h"
#include "store/FirestoreService.h"
#include "store/NotificationService.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <functional>

namespace mk::bench {

constexpr int taskCount = 10'000;

inline QString taskId(int i)
{
    return QStringLiteral("task-%1").arg(i, 5, 10, QLatin1Char('0'));
}

class FixedAuth final : public AuthAccess {
public:
    std::optional<auth::User> currentUser() const override { return auth::User{QStringLiteral("bench"), {}, {}}; }
    QCoro::Task<auth::AuthResult<auth::IDTokenResult>> idTokenResult(bool) override
    {
        co_return auth::IDTokenResult{};
    }
};

struct StoreBenchFixture {
    using TaskDocument = std::function<docdb::Map(int index, Timestamp at)>;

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

    // Stores `taskCount` documents made by `taskDocument`, in batches of a
    // thousand, and builds a store that is not listening yet.
    explicit StoreBenchFixture(const TaskDocument& taskDocument)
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
    }

    // Starts listening and waits until every stored task is published.
    void listenUntilLoaded()
    {
        store->startListening();
        while (store->tasks().size() < taskCount)
            QCoreApplication::processEvents();
    }
};

// The diagnostic log writes under the state folder; a scratch one keeps the
// runs off the user's own.
inline int runBenchmarks(int argc, char** argv)
{
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", state.path().toUtf8());
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace mk::bench
