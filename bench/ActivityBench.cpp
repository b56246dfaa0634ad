// Activity feeds on a file-backed engine with the access rules on and the
// commit trigger registered: how long a member's completion takes to reach
// the owner's feed in one process, and how long the sheet takes to regroup
// a full feed by day.
//
//   bench_activity --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "access/AccessRules.h"
#include "cloud/docdb/Database.h"
#include "cloud/docdb/DocumentReference.h"
#include "cloud/docdb/Engine.h"
#include "models/SharingPermissions.h"
#include "platform/Calendar.h"
#include "sharing/ActivityService.h"
#include "sharing/server/SharingFunctions.h"
#include "testkit/cloud/TestCloud.h"
#include "ui/sharing/ActivityFeedModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace mk;

namespace {

// Builds one element of the project's members array; the id doubles as the display name.
docdb::Map memberEntry(const QString& id, bool owner)
{
    return {{"userId", id},
            {"displayName", id},
            {"permissions", SharingPermissions::all().toFirestoreData()},
            {"isOwner", owner}};
}

void BM_CompletionReachesOwnersFeed(benchmark::State& state)
{
    // Declared before the cloud, so the directory is removed only after the database in it has
    // been closed.
    QTemporaryDir dir;
    cloud::testkit::TestCloud cloud(dir.filePath(QStringLiteral("bench.sqlite")));
    cloud.engine()->setRules(AccessRules::all());
    SharingFunctions::registerOn(cloud.functionsServer());
    docdb::Database& admin = cloud.admin();
    // Each of these writes is waited for, so the project, the profile and the task exist before
    // anyone signs in or listens.
    QCoro::waitFor(admin.document(QStringLiteral("mk_shared_projects/p/meta/info"))
                       .set({{"id", "p"},
                             {"name", "Garden"},
                             {"ownerId", "A"},
                             {"memberIds", docdb::Array{"A", "B"}},
                             {"members", docdb::Array{memberEntry("A", true), memberEntry("B", false)}}}));
    QCoro::waitFor(admin.document(QStringLiteral("mk_users/B/profile/settings")).set({{"displayName", "Bea"}}));
    QCoro::waitFor(admin.document(QStringLiteral("mk_shared_projects/p/tasks/t"))
                       .set({{"id", "t"}, {"title", "Water"}, {"isCompleted", false}}));
    // A, the owner, only listens; B, the other member, makes the writes.
    auto& a = cloud.signIn(QStringLiteral("A"));
    auto& b = cloud.signIn(QStringLiteral("B"));
    ActivityService feed({a.database.get(), nullptr, &cloud.clock()});
    feed.startListening(QStringLiteral("p"));
    QElapsedTimer timer;
    timer.start();
    // Waits for the project's key and not for a first event, so a loaded but empty feed is enough.
    // Without this, the first round could also time the initial load.
    while (!feed.activityEvents().contains(QStringLiteral("p")) && timer.elapsed() < 10'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

    bool completed = false;
    const docdb::DocumentReference task = b.database->document(QStringLiteral("mk_shared_projects/p/tasks/t"));
    for (auto _ : state) {
        // Flipping the value makes every write a real change: true in the first round, false in
        // the second, and so on.
        completed = !completed;
        // The test clock moves only by hand; a second per round gives each event a later time than
        // the last, so the new one belongs at the front.
        cloud.clock().advanceSeconds(1);
        // An empty feed yields an empty id, from which the first event's id will differ.
        const QString before = feed.events(QStringLiteral("p")).isEmpty() ? QString()
                                                                          : feed.events(QStringLiteral("p")).front().id;
        // The merge leaves the task's id and title alone. The callback is empty because the round
        // ends on the event's arrival, not on the write's acknowledgement.
        task.set({{"isCompleted", completed}}, docdb::SetOptions::merge(), docdb::WriteCallback{});
        timer.restart();
        while (timer.elapsed() < 10'000) {
            const QList<ActivityEvent> now = feed.events(QStringLiteral("p"));
            if (!now.isEmpty() && now.front().id != before)
                break;
            // Runs whatever is ready and returns, so the feed is checked again without a sleep
            // that would blur the figure.
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        if (timer.elapsed() >= 10'000)
            state.SkipWithError("no event arrived");
    }
}
// Wall time is reported because time spent waiting counts towards the delay, and CPU time would
// leave it out.
BENCHMARK(BM_CompletionReachesOwnersFeed)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(100);

void BM_RegroupFiftyEvents(benchmark::State& state)
{
    const Calendar calendar(QStringLiteral("Europe/Berlin"));
    QList<ActivityEvent> events;
    // A fixed instant, so the day boundaries fall between the same events on every run.
    const Timestamp now = Timestamp::fromSeconds(1'773'101'100);
    for (int i = 0; i < 50; ++i) {
        ActivityEvent e;
        e.id = QString::number(i);
        e.actorName = QStringLiteral("Bea");
        // Newest first, five hours apart: the last event, i = 49, lies 245 hours back, which puts
        // four or five events in a day.
        e.createdAt = now.addSeconds(-i * 5 * 3600); // about ten days
        events.append(e);
    }
    for (auto _ : state) {
        // The result is also destroyed inside the loop, so freeing the groups is part of the
        // figure.
        auto groups = ActivityFeedModel::groupedByDate(events, calendar);
        benchmark::DoNotOptimize(groups);
    }
}
BENCHMARK(BM_RegroupFiftyEvents)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize() removes the flags it knows; anything left over, such as a mistyped flag, stops
    // the program before a benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
