#pragma once

// A store over a document database holding the tasks of one signed-in user
// (10,000 unless a program asks for another count), for the store's
// benchmark programs. Each program chooses what its tasks look like and
// whether the store is listening.
#include "access/AccessRules.h"
#include "cloud/docdb/Database.h"
#include "cloud/docdb/Engine.h"
#include "cloud/docdb/WriteBatch.h"
#include "diagnostics/DiagnosticLog.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "store/AuthAccess.h"
#include "store/DataIdentity.h"
#include "store/FirestoreService.h"
#include "store/NotificationService.h"
#include "testkit/platform/FakeNotificationCenter.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <QFile>
#include <QUuid>
#include <functional>

namespace mk::bench {

constexpr int taskCount = 10'000;

inline QString taskId(int i)
{
    return QStringLiteral("task-%1").arg(i, 6, 10, QLatin1Char('0'));
}

// Ids shaped as the app makes them (upper-case UUIDs), fixed by the index:
// a task the app adds lands anywhere among these in id order, as it does
// among a real user's, not before every "task-" id.
inline QString uuidTaskId(int i)
{
    static const QUuid space = QUuid::fromString(QStringLiteral("6c1e37f2-3f7e-4b61-9a4e-2d0b1f9c5a10"));
    return QUuid::createUuidV5(space, QString::number(i)).toString(QUuid::WithoutBraces).toUpper();
}

// Due dates from ten days ago to thirty days ahead, a third of them timed,
// a quarter with a priority, one in ten completed, a few without a date:
// the tasks the Today and window benchmarks run over.
inline MKTask datedTask(int i, Timestamp now)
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
    return t;
}

inline docdb::Map datedTaskDocument(int i, Timestamp now)
{
    return datedTask(i, now).toFirestoreData();
}

// The resident size of this process in megabytes.
inline double residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

class FixedAuth final : public AuthAccess {
public:
    std::optional<auth::User> currentUser() const override { return auth::User{QStringLiteral("bench"), {}, {}}; }
    QCoro::Task<auth::AuthResult<auth::IDTokenResult>> idTokenResult(bool) override { co_return auth::IDTokenResult{}; }
};

struct StoreBenchFixture {
    using TaskDocument = std::function<docdb::Map(int index, Timestamp at)>;
    // The id of the document of each index; the document's own id field
    // must say the same.
    using TaskIdOf = QString (*)(int index);

    std::shared_ptr<docdb::Engine> engine;
    docdb::Database client;
    int count = taskCount;
    FixedAuth auth;
    Settings settings;
    DiagnosticLog log{QStringLiteral("MarrowickBench"), QStringLiteral("bench"),
                      DiagnosticLog::Services{nullptr, &settings, {}, false}};
    DataIdentity identity{&auth, &log};
    // The badge is set after every delivery; no desktop to show it here.
    FakeNotificationCenter center;
    NotificationService notifications{center, settings, Clock::system()};
    std::unique_ptr<FirestoreService> store;

    // Stores `taskCount` documents made by `taskDocument`, in batches of a
    // thousand, and builds a store that is not listening yet.
    // With a database file the documents live there; the engine keeps no
    // documents in memory, so the store's first load reads them from it.
    // The file is opened as the app opens its own.
    explicit StoreBenchFixture(const TaskDocument& taskDocument, int taskTotal = taskCount, const QString& file = {},
                               TaskIdOf idOf = &taskId)
        : engine(file.isEmpty() ? docdb::Engine::inMemory()
                                : *docdb::Engine::open(file, Clock::system(), docdb::OpenCheck::whenChanged)),
          client(engine),
          count(taskTotal)
    {
        // An engine given no rules refuses every client call: the app's own.
        engine->setRules(AccessRules::all());
        client.setCaller(docdb::CallerIdentity{QStringLiteral("bench"), {}, {}});
        const Timestamp at = Clock::system().now();
        for (int start = 0; start < count; start += 1000) {
            docdb::WriteBatch batch = client.batch();
            for (int i = start; i < std::min(start + 1000, count); ++i)
                batch.set(client.document(QStringLiteral("mk_users/bench/tasks/") + idOf(i)), taskDocument(i, at));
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
        while (store->tasks().size() + store->deletedTasks().size() < count)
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
