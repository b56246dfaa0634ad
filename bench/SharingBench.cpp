// Friendship at scale, on a file-backed engine with the access rules on and
// the sharing functions registered: user A has 500 friendships among 5,500
// and 200 requests are stored.
//
//   bench_sharing --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "access/AccessRules.h"
#include "cloud/docdb/Database.h"
#include "cloud/docdb/Engine.h"
#include "cloud/docdb/Query.h"
#include "cloud/docdb/WriteBatch.h"
#include "diagnostics/DiagnosticLog.h"
#include "models/Friend.h"
#include "platform/Settings.h"
#include "sharing/FriendRequestService.h"
#include "sharing/FriendshipService.h"
#include "sharing/ShareService.h"
#include "sharing/server/SharingFunctions.h"
#include "store/AuthAccess.h"
#include "store/DataIdentity.h"
#include "store/FirestoreService.h"
#include "store/NotificationService.h"
#include "testkit/cloud/TestCloud.h"
#include "testkit/platform/FakeNotificationCenter.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace mk;

namespace {

// Used both to seed A's friendships and as the count that ends the wait in
// BM_FriendsPublishedAfterAttach. That loop exits only once this many friends are published, so
// seeding and waiting must keep sharing this one value.
constexpr int kMyFriendships = 500;
constexpr int kOtherFriendships = 5'000;
constexpr int kRequests = 200;

// Pads the number to five digits, so userId("F", 7) gives "F00007". Longer numbers are not cut, so
// ids under one prefix stay distinct past 99999.
QString userId(const char* prefix, int i)
{
    return QString::fromLatin1(prefix) + QString::number(i).rightJustified(5, QLatin1Char('0'));
}

// The state all three benchmarks share: one seeded cloud, with user A signed in on one client.
// Members are destroyed in reverse order, so the services holding raw pointers go before the
// settings, log and cloud they point at, and the temporary directory goes after the cloud whose
// database file it holds. Keep that order when adding a member.
struct World {
    QTemporaryDir dir;
    std::unique_ptr<cloud::testkit::TestCloud> cloud;
    Settings settings;
    std::unique_ptr<DiagnosticLog> log;
    // Not owned here. It points at the object signIn returns by reference, and auth, share and
    // each new store are built on its parts.
    cloud::testkit::CloudClient* client = nullptr;
    std::unique_ptr<ClientAuthAccess> auth;
    std::unique_ptr<DataIdentity> identity;
    std::unique_ptr<ShareService> share;
    FakeNotificationCenter center;
    std::unique_ptr<NotificationService> notifications;
    // Lives here and not in the benchmark function because the library may call that function
    // several times. Sender ids therefore keep rising across runs and none is used twice.
    int nextSender = 0;

    // Rules and functions are installed first, then the data is seeded through the admin database,
    // and only then does A sign in and get services. A's client thus starts against a complete
    // data set.
    World()
    {
        cloud = std::make_unique<cloud::testkit::TestCloud>(dir.filePath(QStringLiteral("bench.sqlite")));
        cloud->engine()->setRules(AccessRules::all());
        SharingFunctions::registerOn(cloud->functionsServer());
        log = std::make_unique<DiagnosticLog>(QStringLiteral("MarrowickBench"), QStringLiteral("bench"),
                                              DiagnosticLog::Services{nullptr, &settings, {}, false});
        docdb::Database& admin = cloud->admin();
        const Timestamp at = cloud->clock().now();
        // The id field and the document path both come from pairId with the same arguments, so the
        // two agree. User ids double as display names.
        auto friendship = [&](const QString& a, const QString& b) {
            return docdb::Map{{"id", Friend::pairId(a, b)},
                              {"userIds", docdb::Array{a, b}},
                              {"user1Id", a},
                              {"user1Name", a},
                              {"user2Id", b},
                              {"user2Name", b},
                              {"requestId", "seed"},
                              {"createdAt", at}};
        };
        docdb::WriteBatch batch = admin.batch();
        int inBatch = 0;
        // Queues one write and commits at every 400th. The seeding makes 500 + 5,000 + 200 + 3 =
        // 5,703 writes, which is 14 full batches here and 103 writes left for the commit after the
        // last add.
        auto add = [&](const QString& path, const docdb::Map& data) {
            batch.set(admin.document(path), data);
            if (++inBatch == 400) {
                QCoro::waitFor(batch.commit());
                // A committed batch is replaced, not reused, and the counter restarts with it.
                batch = admin.batch();
                inBatch = 0;
            }
        };
        for (int i = 0; i < kMyFriendships; ++i)
            add(QStringLiteral("mk_friends/") + Friend::pairId(userId("F", i), "A"), friendship(userId("F", i), "A"));
        for (int i = 0; i < kOtherFriendships; ++i)
            add(QStringLiteral("mk_friends/") + Friend::pairId(userId("O", i), userId("P", i)),
                friendship(userId("O", i), userId("P", i)));
        // Even requests go from A and odd ones to A, 100 each way. The status changes every two,
        // so both directions get both values: 0 and 1 are declined, 2 and 3 cancelled. None is
        // pending.
        for (int i = 0; i < kRequests; ++i) {
            const bool mine = i % 2 == 0;
            const QString from = mine ? QStringLiteral("A") : userId("R", i);
            const QString to = mine ? userId("R", i) : QStringLiteral("A");
            const QString id = userId("req", i);
            add(QStringLiteral("mk_friend_requests/") + id, {{"id", id},
                                                             {"fromUserId", from},
                                                             {"fromDisplayName", from},
                                                             {"fromEmail", from.toLower() + "@example.com"},
                                                             {"toUserId", to},
                                                             {"status", i % 4 < 2 ? "declined" : "cancelled"},
                                                             {"createdAt", at}});
        }
        add("mk_users/A/profile/settings", {{"displayName", "Ada"}});
        add("mk_users/T/profile/settings", {{"displayName", "Tess"}});
        // The code that BM_SendFriendRequestByCode sends to. T has no seeded friendship or request
        // with A.
        add("mk_friend_codes/TTTTTTTT", {{"userId", "T"}});
        QCoro::waitFor(batch.commit());

        client = &cloud->signIn(QStringLiteral("A"), {{"email", "a@example.com"}});
        auth = std::make_unique<ClientAuthAccess>(*client->auth);
        identity = std::make_unique<DataIdentity>(auth.get(), log.get());
        // Waits for the identity to finish resolving before the share service or any store is
        // built on it.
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
    }

    // Each call gives a new store over the same client and identity. The caller owns it and must
    // destroy it before the World, whose members it points at.
    std::unique_ptr<FirestoreService> newStore()
    {
        FirestoreService::Services services;
        services.db = client->database.get();
        services.auth = auth.get();
        services.identity = identity.get();
        services.settings = &settings;
        services.clock = &cloud->clock();
        services.log = log.get();
        services.notifications = notifications.get();
        return std::make_unique<FirestoreService>(services);
    }
};

// Made on first use and destroyed before the application object.
std::unique_ptr<World> g_world;

// The benchmarks call this before their timed loop, so the seeding never counts. The same World
// then serves later runs, which is why each benchmark has to undo its own writes.
World& world()
{
    if (!g_world)
        g_world = std::make_unique<World>();
    return *g_world;
}

// Times from startListening until the whole friend list is published, with a new store each round
// so nothing is already loaded.
void BM_FriendsPublishedAfterAttach(benchmark::State& state)
{
    World& w = world();
    for (auto _ : state) {
        state.PauseTiming();
        auto store = w.newStore();
        state.ResumeTiming();
        store->startListening();
        // Results are delivered through the event loop, so the wait has to keep pumping it.
        while (store->friends().size() < kMyFriendships)
            QCoreApplication::processEvents();
        state.PauseTiming();
        store->stopListening();
        store.reset();
        // Drains events left by the old store while the clock is stopped, so they don't fall into
        // the next round.
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
// Real time counts the waiting as well as this thread's CPU work.
BENCHMARK(BM_FriendsPublishedAfterAttach)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SendFriendRequestByCode(benchmark::State& state)
{
    World& w = world();
    for (auto _ : state) {
        const bool sent = QCoro::waitFor(w.share->parts().requests.sendFriendRequestByCode(QStringLiteral("TTTTTTTT")));
        state.PauseTiming();
        // SkipWithError does not leave the loop body, so the cleanup below still runs.
        if (!sent)
            state.SkipWithError("the request was refused");
        // Nothing else in this program addresses a request to T, so this finds just what the round
        // sent. Deleting it lets the next round send again.
        const auto mine = QCoro::waitFor(
            w.cloud->admin().collection("mk_friend_requests").whereEqualTo("toUserId", docdb::Value("T")).get());
        for (const auto& doc : *mine)
            QCoro::waitFor(w.cloud->admin().document(doc.path().toString()).deleteDocument());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SendFriendRequestByCode)->Unit(benchmark::kMillisecond)->UseRealTime();

// Only the acceptance is timed. Storing the pending request, checking the outcome and deleting the
// results happen with the clock stopped.
void BM_AcceptFriendRequest(benchmark::State& state)
{
    World& w = world();
    for (auto _ : state) {
        state.PauseTiming();
        const QString sender = userId("S", w.nextSender++);
        const QString id = QStringLiteral("accept-") + sender;
        QCoro::waitFor(w.cloud->admin()
                           .document(QStringLiteral("mk_friend_requests/") + id)
                           .set({{"id", id},
                                 {"fromUserId", sender},
                                 {"fromDisplayName", sender},
                                 {"fromEmail", sender.toLower() + "@example.com"},
                                 {"toUserId", "A"},
                                 {"status", "pending"},
                                 {"createdAt", w.cloud->clock().now()}}));
        // Repeats the identity fields of the request just stored, as the service takes the request
        // object and not only its id.
        FriendRequest request;
        request.id = id;
        request.fromUserId = sender;
        request.fromDisplayName = sender;
        request.fromEmail = sender.toLower() + "@example.com";
        request.toUserId = QStringLiteral("A");
        state.ResumeTiming();
        const bool accepted = QCoro::waitFor(w.share->parts().friendships.acceptFriendRequest(request));
        state.PauseTiming();
        // A true result is not enough: the shared inbox's info document must exist too. After a
        // refusal the read is skipped.
        if (!accepted ||
            !QCoro::waitFor(w.cloud->admin()
                                .document(QStringLiteral("mk_shared_projects/") +
                                          Friend::sharedInboxId(Friend::pairId(sender, "A")) + "/meta/info")
                                .get())
                 ->exists())
            state.SkipWithError("the acceptance did not finish");
        // Back to 500 friendships for the next round.
        const QString pair = Friend::pairId(sender, "A");
        const QString inbox = Friend::sharedInboxId(pair);
        // Removes seven documents in one commit: the friendship, the request, the inbox info, its
        // two member entries and one project entry per user.
        docdb::WriteBatch cleanup = w.cloud->admin().batch();
        for (const QString& path : {QStringLiteral("mk_friends/") + pair, QStringLiteral("mk_friend_requests/") + id,
                                    QStringLiteral("mk_shared_projects/") + inbox + "/meta/info",
                                    QStringLiteral("mk_shared_projects/") + inbox + "/members/A",
                                    QStringLiteral("mk_shared_projects/") + inbox + "/members/" + sender,
                                    QStringLiteral("mk_users/A/projects/") + inbox,
                                    QStringLiteral("mk_users/") + sender + "/projects/" + inbox})
            cleanup.deleteDocument(w.cloud->admin().document(path));
        QCoro::waitFor(cleanup.commit());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AcceptFriendRequest)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize has already taken out the flags it knows, so anything left is a mistake and ends
    // the run before the World is built.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A global would otherwise outlive app, which is destroyed when main returns.
    g_world.reset();
    return 0;
}
