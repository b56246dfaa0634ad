// Shared projects at scale, on a file-backed engine with the access rules on
// and the sharing functions registered: A shares a project of 1,000 tasks and
// 100 notes, adds friends, and stops sharing it with 500 events and 3
// members in the tree. Each measured project is taken away again before the
// next, so repetitions do not grow the world they run in.
//
//   bench_project_sharing --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "access/AccessRules.h"
#include "cloud/docdb/Database.h"
#include "cloud/docdb/Engine.h"
#include "cloud/docdb/Query.h"
#include "cloud/docdb/WriteBatch.h"
#include "cloud/functions/Functions.h"
#include "cloud/functions/HTTPSCallable.h"
#include "diagnostics/DiagnosticLog.h"
#include "models/Friend.h"
#include "platform/Settings.h"
#include "sharing/MembershipService.h"
#include "sharing/ProjectSharingService.h"
#include "sharing/ShareService.h"
#include "sharing/UnshareService.h"
#include "sharing/server/SharingFunctions.h"
#include "store/AuthAccess.h"
#include "store/DataIdentity.h"
#include "store/FirestoreService.h"
#include "store/NotificationService.h"
#include "testkit/cloud/TestCloud.h"
#include "testkit/platform/FakeNotificationCenter.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace mk;

namespace {

constexpr int kTasks = 1'000;
constexpr int kNotes = 100;
constexpr int kEvents = 500;
// The World constructor makes each of these a friend of A, fillSharedTree() adds them to a project
// and discard() removes their project entries, so a change here reaches all three.
const QStringList kMembers{QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")};

// The services hold plain pointers to one another, so member order matters: members are destroyed
// in reverse, the store first, then the services it uses, then the cloud, and last the directory
// with the database file.
struct World {
    QTemporaryDir dir;
    std::unique_ptr<cloud::testkit::TestCloud> cloud;
    Settings settings;
    std::unique_ptr<DiagnosticLog> log;
    // Points at the client that signIn() returned; World does not delete it.
    cloud::testkit::CloudClient* client = nullptr;
    std::unique_ptr<ClientAuthAccess> auth;
    std::unique_ptr<DataIdentity> identity;
    std::unique_ptr<ShareService> share;
    FakeNotificationCenter center;
    std::unique_ptr<NotificationService> notifications;
    std::unique_ptr<FirestoreService> store;
    int round = 0;

    World()
    {
        cloud = std::make_unique<cloud::testkit::TestCloud>(dir.filePath(QStringLiteral("bench.sqlite")));
        cloud->engine()->setRules(AccessRules::all());
        SharingFunctions::registerOn(cloud->functionsServer());
        log = std::make_unique<DiagnosticLog>(QStringLiteral("MarrowickBench"), QStringLiteral("bench"),
                                              DiagnosticLog::Services{nullptr, &settings, {}, false});
        // Writes 403 friend pairs for A in one commit: F0 to F399 for the add-member benchmark,
        // and B, C and D for the unshare benchmark. The count of 400 must cover the friend ids
        // used there.
        docdb::WriteBatch batch = cloud->admin().batch();
        for (int i = 0; i < 400; ++i) {
            const QString f = QStringLiteral("F%1").arg(i);
            batch.set(cloud->admin().document(QStringLiteral("mk_friends/") + Friend::pairId(QStringLiteral("A"), f)),
                      {{"userIds", docdb::Array{QStringLiteral("A"), f}}});
        }
        for (const QString& m : kMembers)
            batch.set(cloud->admin().document(QStringLiteral("mk_friends/") + Friend::pairId(QStringLiteral("A"), m)),
                      {{"userIds", docdb::Array{QStringLiteral("A"), m}}});
        QCoro::waitFor(batch.commit());
        client = &cloud->signIn(QStringLiteral("A"), {{"email", "a@example.com"}});
        auth = std::make_unique<ClientAuthAccess>(*client->auth);
        identity = std::make_unique<DataIdentity>(auth.get(), log.get());
        // The identity is resolved to the end before the services that depend on it are built and
        // the store starts to listen.
        QCoro::waitFor(identity->resolve(false));
        ShareService::Services s;
        s.db = client->database.get();
        s.functions = client->functions.get();
        s.auth = auth.get();
        s.identity = identity.get();
        s.log = log.get();
        s.clock = &cloud->clock();
        share = std::make_unique<ShareService>(s);
        notifications = std::make_unique<NotificationService>(center, settings, cloud->clock());
        FirestoreService::Services services;
        services.db = client->database.get();
        services.auth = auth.get();
        services.identity = identity.get();
        services.settings = &settings;
        services.clock = &cloud->clock();
        services.log = log.get();
        services.notifications = notifications.get();
        store = std::make_unique<FirestoreService>(services);
        store->startListening();
    }

    // Runs the event loop until done() holds, for at most 30 seconds. It returns nothing, so a
    // timeout looks like success to the caller. done() is called on every pass and should stay
    // cheap.
    template <typename Done>
    void spin(Done done)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 30'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    // A fresh personal project with its tasks and notes, seen by the store.
    Project personalProject()
    {
        // The counter never goes back, so an id is not used twice within a run, and late
        // deliveries for an old project cannot be taken for the new one.
        const QString id = QStringLiteral("p%1").arg(++round);
        docdb::Database& admin = cloud->admin();
        const Timestamp now = cloud->clock().now();
        Project p;
        p.id = id;
        p.name = QStringLiteral("Bench");
        p.createdAt = now;
        p.updatedAt = now;
        docdb::WriteBatch batch = admin.batch();
        int in = 0;
        // Collects writes and commits after every 400, then starts a new batch. One project, 1,000
        // tasks and 100 notes make 1,101 writes: two commits of 400 happen here, and the remaining
        // 301 go out with the commit after the loops.
        auto add = [&](const QString& path, const docdb::Map& data) {
            batch.set(admin.document(path), data);
            if (++in == 400) {
                QCoro::waitFor(batch.commit());
                batch = admin.batch();
                in = 0;
            }
        };
        add(QStringLiteral("mk_users/A/projects/") + id, p.toFirestoreData());
        for (int i = 0; i < kTasks; ++i) {
            MKTask t;
            // Task and note ids begin with the project id (p3t0, p3n0), which is what discard()
            // searches for.
            t.id = id + QStringLiteral("t%1").arg(i);
            t.title = QStringLiteral("Task");
            t.projectId = id;
            t.createdAt = now;
            t.updatedAt = now;
            add(QStringLiteral("mk_users/A/tasks/") + t.id, t.toFirestoreData());
        }
        for (int i = 0; i < kNotes; ++i) {
            MKNote n;
            n.id = id + QStringLiteral("n%1").arg(i);
            n.title = QStringLiteral("Note");
            n.projectId = id;
            n.createdAt = now;
            n.updatedAt = now;
            add(QStringLiteral("mk_users/A/notes/") + n.id, n.toFirestoreData());
        }
        QCoro::waitFor(batch.commit());
        // The documents were written past the store through the admin access, so this waits until
        // its listeners have brought them all in. Otherwise sharing could start from a store that
        // knows only part of the project.
        spin(
            [&] { return store->tasksForProject(id).size() == kTasks && store->notesForProject(id).size() == kNotes; });
        return p;
    }

    // Waits until the store lists the project with the wanted shared flag and returns the store's
    // copy. If that does not happen within the time limit of spin(), the result is an empty
    // Project.
    Project publishedProject(const QString& id, bool shared)
    {
        std::optional<Project> found;
        spin([&] {
            for (const Project& p : store->projects())
                if (p.id == id && p.isShared == shared)
                    found = p;
            return found.has_value();
        });
        return found.value_or(Project{});
    }

    // Takes a measured project away again (tasks, notes, the project and its
    // shared tree), so every iteration starts from a world of the same size.
    void discard(const QString& id)
    {
        docdb::Database& admin = cloud->admin();
        QStringList paths{QStringLiteral("mk_users/A/projects/") + id};
        // Reads A's whole task and note collections and picks documents by id prefix. As p1 is
        // also a prefix of p10t0, this relies on one measured project existing at a time.
        for (const QString& collection : {QStringLiteral("mk_users/A/tasks"), QStringLiteral("mk_users/A/notes")}) {
            const auto docs = QCoro::waitFor(admin.collection(collection).get());
            for (const docdb::DocumentSnapshot& doc : *docs)
                if (doc.id().startsWith(id))
                    paths << doc.path().toString();
        }
        // Each subcollection is read and listed by itself. A new one in the shared tree has to be
        // added here, or its documents would pile up from round to round.
        for (const QString& collection : {QStringLiteral("meta"), QStringLiteral("members"), QStringLiteral("tasks"),
                                          QStringLiteral("notes"), QStringLiteral("activity")}) {
            const auto docs = QCoro::waitFor(
                admin.collection(QStringLiteral("mk_shared_projects/%1/%2").arg(id, collection)).get());
            for (const docdb::DocumentSnapshot& doc : *docs)
                paths << doc.path().toString();
        }
        // Added without looking whether the member has such an entry; the share benchmark adds no
        // members at all.
        for (const QString& m : kMembers)
            paths << QStringLiteral("mk_users/%1/projects/%2").arg(m, id);
        // Deletes in slices of 400, the last one shorter: 1,104 paths would make commits of 400,
        // 400 and 304.
        for (qsizetype start = 0; start < paths.size(); start += 400) {
            docdb::WriteBatch batch = admin.batch();
            for (qsizetype i = start; i < std::min<qsizetype>(paths.size(), start + 400); ++i)
                batch.deleteDocument(admin.document(paths[i]));
            QCoro::waitFor(batch.commit());
        }
        // Waits for the store to drop the project and its tasks, so the next round does not begin
        // while these removals are still coming in.
        spin([&] {
            for (const Project& p : store->projects())
                if (p.id == id)
                    return false;
            return store->tasksForProject(id).isEmpty();
        });
    }

    // Brings a shared project to full size: the three members join one after another through the
    // callable function, as A, and the 500 events are written directly with admin access in one
    // commit.
    void fillSharedTree(const QString& id)
    {
        for (const QString& m : kMembers)
            QCoro::waitFor(client->functions->httpsCallable(QStringLiteral("addMember"))
                               .call({{"projectId", id}, {"memberId", m}, {"displayName", m}}));
        docdb::WriteBatch batch = cloud->admin().batch();
        for (int i = 0; i < kEvents; ++i)
            batch.set(cloud->admin().document(QStringLiteral("mk_shared_projects/%1/activity/e%2").arg(id).arg(i)),
                      {{"type", "taskAdded"}});
        QCoro::waitFor(batch.commit());
    }
};

// A pointer rather than a static object, so that main() can destroy the world at a chosen moment.
std::unique_ptr<World> g_world;

// Builds the world when the first benchmark asks for it, which is after main() has created the
// application object. All benchmarks then share it.
World& world()
{
    if (!g_world)
        g_world = std::make_unique<World>();
    return *g_world;
}

void BM_ShareProject(benchmark::State& state)
{
    World& w = world();
    for (auto _ : state) {
        // Creating the project and waiting for the store take place off the clock, and so does
        // discard() below; only shareProject() is measured.
        state.PauseTiming();
        const Project p = w.personalProject();
        state.ResumeTiming();
        if (!QCoro::waitFor(w.share->parts().projects.shareProject(p, *w.store)))
            state.SkipWithError("shareProject failed");
        state.PauseTiming();
        w.discard(p.id);
        state.ResumeTiming();
    }
}
// Real time also counts the periods spent waiting for the engine, which CPU time would miss. The
// fixed five iterations keep the library from repeating the long untimed setup until enough
// measured time has gathered.
BENCHMARK(BM_ShareProject)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_UnshareProject(benchmark::State& state)
{
    World& w = world();
    for (auto _ : state) {
        state.PauseTiming();
        const Project p = w.personalProject();
        // The setup order matters: the project is shared first, then filled with members and
        // events, and then awaited in the store.
        QCoro::waitFor(w.share->parts().projects.shareProject(p, *w.store));
        w.fillSharedTree(p.id);
        // p is still the personal copy from before sharing. Unsharing gets the record the store
        // now lists, with its shared flag set.
        const Project shared = w.publishedProject(p.id, true);
        state.ResumeTiming();
        if (!QCoro::waitFor(w.share->parts().unshare.unshareProject(shared, *w.store)))
            state.SkipWithError("unshareProject failed");
        state.PauseTiming();
        w.discard(p.id);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UnshareProject)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_AddMemberThroughFunction(benchmark::State& state)
{
    World& w = world();
    Project p;
    p.id = QStringLiteral("members");
    p.name = QStringLiteral("Members");
    // One project without tasks serves all iterations and is shared before the loop, so the loop
    // measures adding members and nothing else.
    QCoro::waitFor(w.share->parts().projects.shareProject(p, *w.store));
    // Raises the limit above the number of friends, since 300 members join the same project. It is
    // written with admin access, before the first member is added.
    QCoro::waitFor(w.cloud->admin()
                       .document(QStringLiteral("mk_shared_projects/members/meta/info"))
                       .update({{"memberLimit", qint64(1'000)}}));
    int next = 0;
    for (auto _ : state) {
        // The 300 iterations use F0 to F299, each once in a run and all among the 400 prepared
        // friends, so the remainder does not wrap at this count.
        const QString friendId = QStringLiteral("F%1").arg(next++ % 400);
        if (!QCoro::waitFor(w.share->parts().membership.addMemberToProject(p.id, friendId, friendId, std::nullopt,
                                                                           SharingPermissions::all())))
            state.SkipWithError("addMemberToProject failed");
    }
}
BENCHMARK(BM_AddMemberThroughFunction)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(300);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Arguments that the library does not know end the program with code 1 before any world is
    // built.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Destroys the services and the cloud while the application object still exists; left to
    // static destruction, they would go only after main() had returned.
    g_world.reset();
    return 0;
}
