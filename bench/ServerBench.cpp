// marrowick-server figures on loopback with PostgreSQL: how soon another
// client's listener hears a write (on a 10,000-document collection, and
// across two server processes), and a 10,000-write batch through the server
// beside PostgreSQL's own multi-row INSERT of the same rows.
#include "cloud/auth/AuthServer.h"
#include "cloud/auth/SigningKeyStore.h"
#include "cloud/docdb/ValueCodec.h"
#include "testkit/cloud/postgres/PostgresCluster.h"
#include "testkit/server/ServerProcess.h"
#include "testkit/server/WireClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <map>
#include <sys/resource.h>
#include <tuple>
#include <unistd.h>

using json = nlohmann::json;
using mk::cloud::testkit::PostgresCluster;
using mk::server::testkit::ServerProcess;
using mk::server::testkit::WireClient;

namespace {

constexpr int kCollection = 10'000;

// One database, its servers, and signed-in clients.
struct Setup {
    QTemporaryDir dir;
    QString database;
    std::shared_ptr<mk::auth::AuthServer> mint;
    std::vector<std::unique_ptr<ServerProcess>> servers;
    QString failure;

    explicit Setup(int serverCount, const QStringList& extra = {})
    {
        PostgresCluster* cluster = PostgresCluster::shared(&failure);
        if (!cluster)
            return;
        database = cluster->createDatabase(&failure);
        auto key = mk::auth::SigningKeyStore::loadOrCreate(dir.filePath("keys"));
        mint = std::make_shared<mk::auth::AuthServer>(std::move(*key), mk::auth::AuthServer::defaultProjectId);
        for (int i = 0; i < serverCount; ++i) {
            auto server = std::make_unique<ServerProcess>(QStringLiteral(MK_SERVER_PROGRAM));
            // The first takes the minting key into the database; the others
            // share no folder and read it from there.
            const QStringList keys = i == 0 ? QStringList{"--key-folder", dir.filePath("keys")} : QStringList{};
            if (!server->start(QStringList{"--database", database} + keys + extra)) {
                failure = server->output();
                return;
            }
            servers.push_back(std::move(server));
        }
    }
    bool ok() const { return failure.isEmpty(); }

    std::unique_ptr<WireClient> client(int server, const QString& uid)
    {
        auto c = std::make_unique<WireClient>();
        c->open(servers[size_t(server)]->webSocketUrl());
        auto grant = mint->exchangeCustomToken(*mint->createCustomToken(uid));
        c->call({{"op", "auth"}, {"idToken", grant->idToken.toStdString()}});
        return c;
    }
};

json setWrite(const QString& path, int n)
{
    return {
        {"kind", "set"},
        {"path", path.toStdString()},
        {"data", {{"title", QStringLiteral("Task %1").arg(n).toStdString()}, {"n", {{"i", n}}}, {"done", n % 3 == 0}}}};
}

void fill(WireClient& writer, const QString& collection, int count)
{
    json writes = json::array();
    for (int i = 0; i < count; ++i)
        writes.push_back(setWrite(collection + QStringLiteral("/d%1").arg(i, 5, 10, QLatin1Char('0')), i));
    writer.call({{"op", "commit"}, {"writes", writes}}, 120'000);
}

void report(benchmark::State& state, std::vector<double> samples)
{
    if (samples.empty())
        return;
    std::sort(samples.begin(), samples.end());
    state.counters["p50_ms"] = samples[samples.size() / 2];
    state.counters["p99_ms"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
}

// Write on `writer`, wait for `listener` to hear it; per iteration.
void measureDelivery(benchmark::State& state, int listenerServer, int writerServer, int collectionSize)
{
    Setup setup(std::max(listenerServer, writerServer) + 1);
    if (!setup.ok()) {
        state.SkipWithError(setup.failure.toStdString().c_str());
        return;
    }
    auto writer = setup.client(writerServer, "bench");
    auto listener = setup.client(listenerServer, "bench");
    const QString collection = QStringLiteral("mk_users/bench/tasks");
    fill(*writer, collection, collectionSize);
    listener->call({{"op", "listen"}, {"target", 1}, {"query", {{"collection", collection.toStdString()}}}});
    std::vector<double> samples;
    int n = 0;
    for (auto _ : state) {
        const size_t before = listener->received().size();
        QElapsedTimer timer;
        timer.start();
        writer->send({{"op", "commit"},
                      {"writes", json::array({setWrite(collection + QStringLiteral("/d%1").arg(n % collectionSize, 5,
                                                                                               10, QLatin1Char('0')),
                                                       n + 1'000'000)})}});
        while (true) {
            bool heard = false;
            for (size_t i = before; i < listener->received().size(); ++i)
                heard = heard || listener->received()[i].value("op", "") == "snapshot";
            if (heard)
                break;
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        }
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        samples.push_back(ms);
        state.SetIterationTime(ms / 1000);
        ++n;
        // Let the writer's answer arrive before the next write.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    report(state, std::move(samples));
}

void BM_DeliveryThroughServer(benchmark::State& state)
{
    measureDelivery(state, 0, 0, kCollection);
}
BENCHMARK(BM_DeliveryThroughServer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(500);

void BM_DeliveryAcrossServerProcesses(benchmark::State& state)
{
    measureDelivery(state, 0, 1, 1000);
}
BENCHMARK(BM_DeliveryAcrossServerProcesses)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(500);

void BM_BatchThroughServer(benchmark::State& state)
{
    Setup setup(1);
    if (!setup.ok()) {
        state.SkipWithError(setup.failure.toStdString().c_str());
        return;
    }
    auto writer = setup.client(0, "bench");
    int round = 0;
    for (auto _ : state) {
        json writes = json::array();
        const QString collection = QStringLiteral("mk_users/bench/batch%1").arg(round++);
        for (int i = 0; i < kCollection; ++i)
            writes.push_back(setWrite(collection + QStringLiteral("/d%1").arg(i), i));
        QElapsedTimer timer;
        timer.start();
        const auto answer = writer->call({{"op", "commit"}, {"writes", writes}}, 120'000);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (!answer || !answer->value("ok", false))
            state.SkipWithError("the batch failed");
    }
    state.SetItemsProcessed(state.iterations() * kCollection);
}
BENCHMARK(BM_BatchThroughServer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The floor: PostgreSQL's own multi-row INSERT of the same rows (encoded
// the way the server stores them) in one transaction.
void BM_PostgresMultiRowInsert(benchmark::State& state)
{
    QString failure;
    PostgresCluster* cluster = PostgresCluster::shared(&failure);
    if (!cluster) {
        state.SkipWithError(failure.toStdString().c_str());
        return;
    }
    const QString database = cluster->createDatabase(&failure);
    PGconn* conn = PQconnectdb(database.toUtf8().constData());
    PQclear(PQexec(
        conn, "CREATE TABLE rows(collection text COLLATE \"C\", id text COLLATE \"C\", data bytea, version bigint, "
              "create_time bigint, update_time bigint, PRIMARY KEY (collection, id))"));
    std::vector<QByteArray> data;
    for (int i = 0; i < kCollection; ++i)
        data.push_back(mk::docdb::codec::encodeDocument(
            {{"title", QStringLiteral("Task %1").arg(i)}, {"n", i}, {"done", i % 3 == 0}}));
    QByteArray sql = "INSERT INTO rows VALUES ";
    for (int i = 0; i < kCollection; ++i) {
        const int p = i * 3;
        sql += (i ? ",($" : "($") + QByteArray::number(p + 1) + ",$" + QByteArray::number(p + 2) + ",$" +
               QByteArray::number(p + 3) + ",1,0,0)";
    }
    int round = 0;
    for (auto _ : state) {
        const QByteArray collection = "mk_users/bench/raw" + QByteArray::number(round++);
        std::vector<QByteArray> ids;
        std::vector<const char*> values;
        std::vector<int> lengths, formats;
        for (int i = 0; i < kCollection; ++i)
            ids.push_back("d" + QByteArray::number(i));
        for (int i = 0; i < kCollection; ++i) {
            values.insert(values.end(),
                          {collection.constData(), ids[size_t(i)].constData(), data[size_t(i)].constData()});
            lengths.insert(lengths.end(),
                           {int(collection.size()), int(ids[size_t(i)].size()), int(data[size_t(i)].size())});
            formats.insert(formats.end(), {0, 0, 1});
        }
        QElapsedTimer timer;
        timer.start();
        PQclear(PQexec(conn, "BEGIN"));
        PGresult* r = PQexecParams(conn, sql.constData(), int(values.size()), nullptr, values.data(), lengths.data(),
                                   formats.data(), 0);
        if (PQresultStatus(r) != PGRES_COMMAND_OK)
            state.SkipWithError(PQresultErrorMessage(r));
        PQclear(r);
        PQclear(PQexec(conn, "COMMIT"));
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    PQfinish(conn);
    state.SetItemsProcessed(state.iterations() * kCollection);
}
BENCHMARK(BM_PostgresMultiRowInsert)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The server's CPU time (seconds) and resident memory (MiB).
void reportServer(benchmark::State& state, const ServerProcess& server)
{
    const qint64 pid = const_cast<ServerProcess&>(server).process().processId();
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> fields = stat.readAll().split(' ');
        if (fields.size() > 15)
            state.counters["server_cpu_s"] = double(fields[13].toLongLong() + fields[14].toLongLong()) /
                                             double(sysconf(_SC_CLK_TCK));
    }
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                state.counters["server_rss_mb"] = line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
}

// 1,000 clients, each listening to its own collection and a friend's and
// writing to its own once a second, for MK_LOAD_SECONDS (30 by default),
// while an attacker floods: a signed-in client sending reads of documents
// that are not its own as fast as the socket takes them, and 300 connections
// that open and never send a whole request (MK_LOAD_FLOOD=0 leaves the
// attacker out, for comparison). Writes per second, delivery times to the
// friends (from the write's send) and the server's memory.
void BM_ThousandClientsUnderFlood(benchmark::State& state)
{
    Setup setup(1, {"--max-connections-per-address", "5000"});
    if (!setup.ok()) {
        state.SkipWithError(setup.failure.toStdString().c_str());
        return;
    }
    constexpr int clients = 1000;
    const int seconds = qEnvironmentVariableIsSet("MK_LOAD_SECONDS") ? qEnvironmentVariableIntValue("MK_LOAD_SECONDS")
                                                                     : 30;
    std::vector<std::unique_ptr<WireClient>> all;
    for (int i = 0; i < clients; ++i)
        all.push_back(setup.client(0, "bench"));
    const auto collection = [](int i) { return QStringLiteral("mk_users/bench/flood%1").arg(i % clients); };
    std::vector<std::pair<int, qint64>> attaching;
    for (int i = 0; i < clients; ++i)
        for (int k = 0; k < 2; ++k)
            attaching.emplace_back(
                i,
                all[size_t(i)]->send(
                    {{"op", "listen"}, {"target", k}, {"query", {{"collection", collection(i + k).toStdString()}}}}));
    for (const auto& [i, id] : attaching)
        if (!all[size_t(i)]->answer(id, 120'000)) {
            state.SkipWithError("a listener was not attached");
            return;
        }

    QElapsedTimer clock;
    clock.start();
    // Deliveries to the friend (target 1) only: the writer's own listener
    // is not what a friend waits for.
    std::vector<double> latencies;
    std::vector<size_t> read(clients, 0);
    for (int c = 0; c < clients; ++c)
        QObject::connect(all[size_t(c)].get(), &WireClient::messageArrived, all[size_t(c)].get(), [&, c] {
            const qint64 now = clock.nsecsElapsed();
            const auto& received = all[size_t(c)]->received();
            for (; read[size_t(c)] < received.size(); ++read[size_t(c)]) {
                const json& m = received[read[size_t(c)]];
                if (m.value("op", "") != "snapshot" || m["target"] != 1)
                    continue;
                for (const json& change : m["snapshot"].value("changes", json::array())) {
                    const json& data = change["doc"].value("data", json::object());
                    if (data.contains("sent"))
                        latencies.push_back(double(now - data["sent"]["i"].get<qint64>()) / 1e6);
                }
            }
        });

    // The attacker.
    auto mallory = setup.client(0, "mallory");
    std::vector<std::unique_ptr<QTcpSocket>> hanging;
    const QUrl base = setup.servers[0]->baseUrl();
    qint64 floodSent = 0;

    qint64 writes = 0;
    qint64 nextWriteAt = 0;
    const qint64 stepNs = 1'000'000'000 / clients; // once a second per client, spread evenly
    int turn = 0;
    for (auto _ : state) {
        QEventLoop loop;
        QTimer writer;
        writer.setTimerType(Qt::PreciseTimer);
        writer.setInterval(1);
        QObject::connect(&writer, &QTimer::timeout, [&] {
            while (clock.nsecsElapsed() >= nextWriteAt) {
                const int w = turn++ % clients;
                ++writes;
                all[size_t(w)]->send(
                    {{"op", "commit"},
                     {"writes",
                      json::array({{{"kind", "set"},
                                    {"path", (collection(w) + "/doc").toStdString()},
                                    {"data", {{"v", {{"i", writes}}}, {"sent", {{"i", clock.nsecsElapsed()}}}}}}})}});
                nextWriteAt += stepNs;
            }
        });
        QTimer attacker;
        attacker.setInterval(2);
        const bool flooding = qEnvironmentVariable("MK_LOAD_FLOOD", QStringLiteral("1")) != QLatin1String("0");
        QObject::connect(&attacker, &QTimer::timeout, [&] {
            // Only as much as the socket takes: a client cannot make the
            // server read faster than it does.
            if (mallory->socket().bytesToWrite() < 256 * 1024)
                for (int i = 0; i < 200; ++i, ++floodSent)
                    mallory->send(
                        {{"op", "get"}, {"path", QStringLiteral("mk_users/bench/flood%1/doc").arg(i).toStdString()}});
            std::erase_if(hanging, [](const auto& s) { return s->state() == QAbstractSocket::UnconnectedState; });
            while (hanging.size() < 300) {
                auto s = std::make_unique<QTcpSocket>();
                s->connectToHost(QStringLiteral("127.0.0.1"), quint16(base.port()));
                s->write("POST /v1/auth/signIn HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n{");
                hanging.push_back(std::move(s));
            }
        });
        QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
        writer.start();
        if (flooding)
            attacker.start();
        loop.exec();
    }
    for (auto& c : all)
        QObject::disconnect(c.get(), &WireClient::messageArrived, nullptr, nullptr);
    state.counters["writes_per_s"] = double(writes) / seconds;
    state.counters["flood_requests"] = double(floodSent);
    state.counters["deliveries"] = double(latencies.size());
    report(state, std::move(latencies));
    reportServer(state, *setup.servers[0]);
}
BENCHMARK(BM_ThousandClientsUnderFlood)->Unit(benchmark::kSecond)->Iterations(1);

// 200 clients, each listening to 3 collections and writing 5 times a
// second to its own, for MK_LOAD_SECONDS (60 by default): every listener must
// see each written document's values only grow and end at the last one
// written; delivery times from the write's send, and the server's CPU time
// and resident memory at the end.
void BM_TwoHundredClients(benchmark::State& state)
{
    Setup setup(1);
    if (!setup.ok()) {
        state.SkipWithError(setup.failure.toStdString().c_str());
        return;
    }
    constexpr int clients = 200;
    const int seconds = qEnvironmentVariableIsSet("MK_LOAD_SECONDS") ? qEnvironmentVariableIntValue("MK_LOAD_SECONDS")
                                                                     : 60;
    std::vector<std::unique_ptr<WireClient>> all;
    for (int i = 0; i < clients; ++i)
        all.push_back(setup.client(0, "bench"));
    const auto collection = [](int i) { return QStringLiteral("mk_users/bench/load%1").arg(i % clients); };
    // The load starts once every listener is attached.
    std::vector<std::pair<int, qint64>> attaching;
    for (int i = 0; i < clients; ++i)
        for (int k = 0; k < 3; ++k)
            attaching.emplace_back(
                i,
                all[size_t(i)]->send(
                    {{"op", "listen"}, {"target", k}, {"query", {{"collection", collection(i + k).toStdString()}}}}));
    for (const auto& [i, id] : attaching)
        if (!all[size_t(i)]->answer(id, 60'000)) {
            state.SkipWithError("a listener was not attached");
            return;
        }

    QElapsedTimer clock;
    clock.start();
    std::vector<double> latencies;
    // Per listener (client, target) and written document: the newest value seen.
    std::map<std::tuple<int, int, std::string>, qint64> newest;
    std::vector<size_t> read(clients, 0);
    int reordered = 0;
    // Each delivery is timed as it arrives, not when the loop next looks.
    for (int c = 0; c < clients; ++c)
        QObject::connect(all[size_t(c)].get(), &WireClient::messageArrived, all[size_t(c)].get(), [&, c] {
            const qint64 now = clock.nsecsElapsed();
            const auto& received = all[size_t(c)]->received();
            for (; read[size_t(c)] < received.size(); ++read[size_t(c)]) {
                const json& m = received[read[size_t(c)]];
                if (m.value("op", "") != "snapshot")
                    continue;
                const int target = m["target"].get<int>();
                for (const json& change : m["snapshot"].value("changes", json::array())) {
                    const json& data = change["doc"].value("data", json::object());
                    if (!data.contains("v"))
                        continue;
                    const qint64 v = data["v"]["i"].get<qint64>();
                    auto& seen = newest[{c, target, change["doc"]["path"].get<std::string>()}];
                    if (v <= seen)
                        ++reordered;
                    seen = v;
                    latencies.push_back(double(now - data["sent"]["i"].get<qint64>()) / 1e6);
                }
            }
        });
    std::vector<qint64> written(clients, 0);
    qint64 nextWriteAt = 0;
    const qint64 stepNs = 1'000'000'000 / (5 * clients); // 5 writes/s per client, spread evenly
    int turn = 0;
    for (auto _ : state) {
        QEventLoop loop;
        QTimer writes;
        writes.setTimerType(Qt::PreciseTimer);
        writes.setInterval(std::max<qint64>(stepNs / 1'000'000, 1));
        QObject::connect(&writes, &QTimer::timeout, [&] {
            while (clock.nsecsElapsed() >= nextWriteAt) {
                const int w = turn++ % clients;
                const qint64 value = ++written[size_t(w)];
                all[size_t(w)]->send(
                    {{"op", "commit"},
                     {"writes",
                      json::array({{{"kind", "set"},
                                    {"path", (collection(w) + "/doc").toStdString()},
                                    {"data", {{"v", {{"i", value}}}, {"sent", {{"i", clock.nsecsElapsed()}}}}}}})}});
                nextWriteAt += stepNs;
            }
        });
        QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
        writes.start();
        loop.exec();
    }
    // Settle, then every listener must hold the last value of its collections.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    int lost = 0;
    for (int c = 0; c < clients; ++c)
        for (int k = 0; k < 3; ++k) {
            const int w = (c + k) % clients;
            if (written[size_t(w)] == 0)
                continue;
            qint64 last = 0;
            for (const json& m : all[size_t(c)]->deliveries(k))
                for (const json& change : m["snapshot"].value("changes", json::array()))
                    if (change["doc"].contains("data") && change["doc"]["data"].contains("v"))
                        last = std::max(last, change["doc"]["data"]["v"]["i"].get<qint64>());
            lost += last != written[size_t(w)];
        }
    // The clients outlive what the timing handlers use.
    for (auto& c : all)
        QObject::disconnect(c.get(), &WireClient::messageArrived, nullptr, nullptr);
    state.counters["lost"] = lost;
    state.counters["reordered"] = reordered;
    qint64 writes = 0;
    for (qint64 w : written)
        writes += w;
    state.counters["writes"] = double(writes);
    report(state, std::move(latencies));
    // The server's CPU time and resident memory.
    const qint64 pid = setup.servers[0]->process().processId();
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> fields = stat.readAll().split(' ');
        if (fields.size() > 15)
            state.counters["server_cpu_s"] = double(fields[13].toLongLong() + fields[14].toLongLong()) /
                                             double(sysconf(_SC_CLK_TCK));
    }
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                state.counters["server_rss_mb"] = line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
}
BENCHMARK(BM_TwoHundredClients)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // A thousand clients take a thousand descriptors.
    if (rlimit files{}; ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
