// The app's database client against marrowick-server processes on one
// PostgreSQL database, on loopback: how soon a write made through the app's
// client shows on another app's screen (its listener) when the two are served
// by different server processes, how long 1,000 writes kept while the
// server was away take to reach it once it is back, how soon the edits made
// during a database outage reach the server once it takes writes again, and
// how soon edits made on a path gone silent get through.
#include "cloud/auth/AuthServer.h"
#include "cloud/auth/SigningKeyStore.h"
#include "cloud/docdb/Database.h"
#include "cloud/docdb/RemoteBackend.h"
#include "testkit/cloud/postgres/PostgresCluster.h"
#include "testkit/server/ServerProcess.h"
#include "testkit/server/SilentPathRelay.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>

using namespace mk::docdb;
using mk::cloud::testkit::PostgresCluster;
using mk::server::testkit::ServerProcess;
using mk::server::testkit::SilentPathRelay;

namespace {

// Turns the event loop until `done` or the deadline; whether it came true.
template <typename F>
bool waitFor(F done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

struct Setup {
    QTemporaryDir dir;
    QString database;
    std::shared_ptr<mk::auth::AuthServer> mint;
    std::vector<std::unique_ptr<ServerProcess>> servers;
    QString failure;

    Setup()
    {
        PostgresCluster* cluster = PostgresCluster::shared(&failure);
        if (!cluster)
            return;
        database = cluster->createDatabase(&failure);
        auto key = mk::auth::SigningKeyStore::loadOrCreate(dir.filePath("keys"));
        mint = std::make_shared<mk::auth::AuthServer>(std::move(*key), mk::auth::AuthServer::defaultProjectId);
    }
    bool ok() const { return failure.isEmpty(); }

    ServerProcess* start(quint16 port = 0)
    {
        auto server = std::make_unique<ServerProcess>(QStringLiteral(MK_SERVER_PROGRAM));
        if (!server->start({"--database", database, "--key-folder", dir.filePath("keys"), "--listen",
                            QStringLiteral("127.0.0.1:%1").arg(port)})) {
            failure = server->output();
            return nullptr;
        }
        servers.push_back(std::move(server));
        return servers.back().get();
    }

    QString token(const QString& uid) { return mint->exchangeCustomToken(*mint->createCustomToken(uid))->idToken; }
};

// One app's database client.
struct App {
    std::shared_ptr<RemoteBackend> backend;
    std::unique_ptr<Database> db;

    App(const QUrl& url, const QString& idToken, const QString& uid, const QString& keptFile = {})
        : backend(std::make_shared<RemoteBackend>(RemoteBackend::Options{url, std::nullopt, 30'000, keptFile}))
    {
        backend->setIdToken(idToken);
        db = std::make_unique<Database>(backend);
        db->setCaller(CallerIdentity{uid, std::nullopt, std::nullopt});
    }
};

void report(benchmark::State& state, std::vector<double> samples, const char* prefix)
{
    if (samples.empty())
        return;
    std::sort(samples.begin(), samples.end());
    state.counters[std::string(prefix) + "p50_ms"] = samples[samples.size() / 2];
    state.counters[std::string(prefix) + "p99_ms"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
}

// A write on one app until the other app's listener delivers it, the two
// apps on different server processes; the writer's own listener is timed too.
void BM_WriteToOtherAppsScreen(benchmark::State& state)
{
    Setup setup;
    ServerProcess* first = setup.ok() ? setup.start() : nullptr;
    ServerProcess* second = first ? setup.start() : nullptr;
    if (!second) {
        state.SkipWithError(setup.failure.toStdString().c_str());
        return;
    }
    App writer(first->webSocketUrl(), setup.token("bench"), "bench");
    App reader(second->webSocketUrl(), setup.token("bench"), "bench");
    const QString collection = QStringLiteral("mk_users/bench/tasks");
    qint64 heardByReader = -1;
    qint64 heardByWriter = -1;
    auto onReader = reader.db->collection(collection).addSnapshotListener([&](const Result<QuerySnapshot>& r) {
        if (r.ok())
            for (const DocumentChange& c : r->documentChanges())
                heardByReader = std::max(heardByReader, c.document.value("n") ? *c.document.value("n")->asInt() : -1);
    });
    auto onWriter = writer.db->collection(collection).addSnapshotListener([&](const Result<QuerySnapshot>& r) {
        if (r.ok())
            for (const DocumentChange& c : r->documentChanges())
                heardByWriter = std::max(heardByWriter, c.document.value("n") ? *c.document.value("n")->asInt() : -1);
    });
    if (!waitFor([&] { return writer.backend->isConnected() && reader.backend->isConnected(); }, 30'000)) {
        state.SkipWithError("the apps did not connect");
        return;
    }
    std::vector<double> other;
    std::vector<double> own;
    qint64 n = 0;
    for (auto _ : state) {
        ++n;
        QElapsedTimer timer;
        timer.start();
        writer.db->document(collection + QStringLiteral("/d%1").arg(n % 100))
            .set({{"n", n}, {"title", "Task"}}, WriteCallback());
        if (!waitFor([&] { return heardByWriter >= n; }, 30'000)) {
            state.SkipWithError("the writer's screen never showed the write");
            return;
        }
        own.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (!waitFor([&] { return heardByReader >= n; }, 30'000)) {
            state.SkipWithError("the other app never heard of the write");
            return;
        }
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        other.push_back(ms);
        state.SetIterationTime(ms / 1000);
        // The writer's answer comes before the next write.
        waitFor([&] { return writer.backend->pendingWriteCount() == 0; }, 30'000);
    }
    report(state, std::move(other), "");
    report(state, std::move(own), "own_screen_");
}
BENCHMARK(BM_WriteToOtherAppsScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(500);

// 1,000 writes kept while the server was away (the app restarted in
// between, as after a long time offline) until the server took the last:
// from the moment the connection is open again, and until another app's
// listener showed the last one.
void BM_CatchUpAfterThousandKeptWrites(benchmark::State& state)
{
    constexpr int kWrites = 1000;
    for (auto _ : state) {
        Setup setup;
        ServerProcess* server = setup.ok() ? setup.start() : nullptr;
        if (!server) {
            state.SkipWithError(setup.failure.toStdString().c_str());
            return;
        }
        const quint16 port = quint16(server->baseUrl().port());
        const QUrl url = server->webSocketUrl();
        const QString token = setup.token("bench");
        const QString kept = setup.dir.filePath("kept.sqlite");
        const QString collection = QStringLiteral("mk_users/bench/tasks");
        server->stop();
        setup.servers.clear();
        {
            App offline(url, token, "bench", kept);
            for (int i = 0; i < kWrites; ++i)
                offline.db->document(collection + QStringLiteral("/d%1").arg(i % 200))
                    .set({{"n", i}, {"title", "Task"}}, WriteCallback());
        }
        App app(url, token, "bench", kept);
        if (app.backend->pendingWriteCount() != size_t(kWrites)) {
            state.SkipWithError("the kept writes were not all there after the restart");
            return;
        }
        if (!setup.start(port)) {
            state.SkipWithError(setup.failure.toStdString().c_str());
            return;
        }
        App other(setup.servers.back()->webSocketUrl(), token, "bench");
        qint64 newest = -1;
        auto reg = other.db->collection(collection).addSnapshotListener([&](const Result<QuerySnapshot>& r) {
            if (r.ok())
                for (const DocumentChange& c : r->documentChanges())
                    newest = std::max(newest, c.document.value("n") ? *c.document.value("n")->asInt() : -1);
        });
        if (!waitFor([&] { return app.backend->isConnected(); }, 60'000)) {
            state.SkipWithError("the app did not reconnect");
            return;
        }
        QElapsedTimer timer;
        timer.start();
        if (!waitFor([&] { return app.backend->pendingWriteCount() == 0; }, 120'000)) {
            state.SkipWithError("the kept writes did not all go out");
            return;
        }
        const double taken = double(timer.nsecsElapsed()) / 1e6;
        waitFor([&] { return newest >= kWrites - 1; }, 60'000);
        state.counters["other_app_ms"] = double(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(taken / 1000);
        state.counters["writes"] = kWrites;
    }
}
BENCHMARK(BM_CatchUpAfterThousandKeptWrites)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// PostgreSQL stops for the given seconds while an app is connected and its
// user keeps editing; then it starts again. From the moment a fresh client's
// first write is taken (the server takes writes again) until every edit
// waiting in the app is out ("behind_fresh_ms"; the aim is under 2 s), and
// from the database's start ("after_start_ms").
void BM_CatchUpAfterDatabaseOutage(benchmark::State& state)
{
    const int outageSeconds = int(state.range(0));
    for (auto _ : state) {
        QString why;
        auto cluster = PostgresCluster::startOwn(&why);
        if (!cluster) {
            state.SkipWithError(why.toStdString().c_str());
            return;
        }
        Setup setup;
        setup.database = cluster->createDatabase(&setup.failure);
        ServerProcess* server = setup.failure.isEmpty() ? setup.start() : nullptr;
        if (!server) {
            state.SkipWithError(setup.failure.toStdString().c_str());
            return;
        }
        const QString token = setup.token("bench");
        const QString collection = QStringLiteral("mk_users/bench/tasks");
        App app(server->webSocketUrl(), token, "bench");
        if (!waitFor([&] { return app.backend->isConnected(); }, 30'000)) {
            state.SkipWithError("the app did not connect");
            return;
        }
        cluster->stopImmediately();
        // Edits through the outage, one a second.
        QElapsedTimer outage;
        outage.start();
        int made = 0;
        while (outage.elapsed() < outageSeconds * 1000) {
            app.db->document(collection + QStringLiteral("/d%1").arg(made)).set({{"n", made}}, WriteCallback());
            ++made;
            waitFor([] { return false; }, 1000);
        }
        if (!cluster->startAgain(&why)) {
            state.SkipWithError(why.toStdString().c_str());
            return;
        }
        QElapsedTimer sinceStart;
        sinceStart.start();
        // A fresh client, on a connection of its own, says when writes are
        // taken again.
        App fresh(server->webSocketUrl(), token, "bench");
        qint64 freshAt = -1;
        qint64 allOutAt = -1;
        while (freshAt < 0 && sinceStart.elapsed() < 120'000) {
            std::optional<Status> taken;
            fresh.db->document(collection + QStringLiteral("/probe")).set({{"n", -1}}, [&](const Status& s) {
                taken = s;
            });
            waitFor([&] { return taken.has_value(); }, 30'000);
            if (taken && !*taken)
                freshAt = sinceStart.elapsed();
            if (app.backend->pendingWriteCount() == 0 && allOutAt < 0)
                allOutAt = sinceStart.elapsed();
        }
        if (!waitFor([&] { return app.backend->pendingWriteCount() == 0; }, 120'000)) {
            state.SkipWithError("the waiting edits did not all go out");
            return;
        }
        if (allOutAt < 0)
            allOutAt = sinceStart.elapsed();
        const double behind = double(std::max<qint64>(0, allOutAt - freshAt));
        state.SetIterationTime(behind / 1000);
        state.counters["behind_fresh_ms"] = behind;
        state.counters["after_start_ms"] = double(allOutAt);
        state.counters["fresh_taken_ms"] = double(freshAt);
        state.counters["edits"] = made;
    }
}
BENCHMARK(BM_CatchUpAfterDatabaseOutage)
    ->Arg(10)
    ->Arg(30)
    ->Arg(60)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The path between an app and its server goes silent (no reset, nothing
// answered): from then until an edit made at that moment is on the server,
// through a new connection (the aim is under 15 s), with the app's own
// timings.
void BM_EditThroughASilentPath(benchmark::State& state)
{
    for (auto _ : state) {
        Setup setup;
        ServerProcess* server = setup.ok() ? setup.start() : nullptr;
        if (!server) {
            state.SkipWithError(setup.failure.toStdString().c_str());
            return;
        }
        SilentPathRelay path(quint16(server->baseUrl().port()));
        App app(path.webSocketUrl(), setup.token("bench"), "bench");
        if (!waitFor([&] { return app.backend->isConnected(); }, 30'000)) {
            state.SkipWithError("the app did not connect");
            return;
        }
        path.silenceOpenConnections();
        QElapsedTimer timer;
        timer.start();
        std::optional<Status> taken;
        app.db->document(QStringLiteral("mk_users/bench/tasks/silent")).set({{"n", 1}}, [&](const Status& s) {
            taken = s;
        });
        if (!waitFor([&] { return taken.has_value(); }, 120'000) || *taken) {
            state.SkipWithError("the edit did not get through");
            return;
        }
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000);
        state.counters["through_ms"] = ms;
    }
}
BENCHMARK(BM_EditThroughASilentPath)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
