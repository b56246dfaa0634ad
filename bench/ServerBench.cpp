// marrowick-server figures on loopback with PostgreSQL: how soon another
// client's listener hears a write (on a 10,000-document collection, and
// across two server processes), and a 10,000-write batch through the server
// beside PostgreSQL's own multi-row INSERT of the same rows; and attacks
// (see namespace attack), each in several shapes.
#include "cloud/auth/AuthServer.h"
#include "cloud/auth/SigningKeyStore.h"
#include "cloud/docdb/ValueCodec.h"
#include "testkit/cloud/postgres/PostgresCluster.h"
#include "testkit/server/ServerProcess.h"
#include "testkit/server/StallingRelay.h"
#include "testkit/server/WireClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>
#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <functional>
#include <libpq-fe.h>
#include <map>
#include <set>
#include <sys/resource.h>
#include <thread>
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
            auto server = std::make_unique<ServerProcess>(
                qEnvironmentVariable("MK_SERVER_PROGRAM", QStringLiteral(MK_SERVER_PROGRAM)));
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
    state.counters["p90_ms"] = samples[samples.size() * 9 / 10];
    state.counters["p99_ms"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
    state.counters["max_ms"] = samples.back();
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
    state.counters["server_rss_mb"] = server.residentMiB();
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
    reportServer(state, *setup.servers[0]);
}
BENCHMARK(BM_TwoHundredClients)->Unit(benchmark::kSecond)->Iterations(1);

// Attacks by clients that never sign in (and a few that do), each for
// MK_ATTACK_SECONDS (10 by default) while a signed-in client reads a
// document every 20 ms: that client's round trips (p50/p99), the server's
// largest resident memory during the attack and its memory 8 s after the
// attackers went. MK_ATTACK_SCALE (percent, 100 by default) scales the
// attackers' numbers down, for a machine that cannot spare the memory an
// unprotected server takes. MK_SERVER_PROGRAM runs another server program.
namespace attack {

int seconds()
{
    return qEnvironmentVariableIsSet("MK_ATTACK_SECONDS") ? qEnvironmentVariableIntValue("MK_ATTACK_SECONDS") : 10;
}

int scaled(int n)
{
    const int percent = qEnvironmentVariableIsSet("MK_ATTACK_SCALE") ? qEnvironmentVariableIntValue("MK_ATTACK_SCALE")
                                                                     : 100;
    return std::max(1, n * percent / 100);
}

void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

std::unique_ptr<QTcpSocket> socketFrom(int address, quint16 port)
{
    auto s = std::make_unique<QTcpSocket>();
    s->bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(address)));
    s->connectToHost(QStringLiteral("127.0.0.1"), port);
    return s;
}

const QByteArray kUpgrade = "GET /v1/docdb HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";

QByteArray frameHead(qint64 size)
{
    QByteArray frame("\x81", 1);
    if (size < 126) {
        frame += char(0x80 | size);
    } else if (size < 65536) {
        frame += char(0x80 | 126);
        frame += char(size >> 8);
        frame += char(size & 0xff);
    } else {
        frame += char(0x80 | 127);
        for (int shift = 56; shift >= 0; shift -= 8)
            frame += char((quint64(size) >> shift) & 0xff);
    }
    return frame + QByteArray(4, '\0');
}

QByteArray textFrame(const QByteArray& payload)
{
    return frameHead(payload.size()) + payload;
}

// What a reader of one document sends at once: its sign-in with `idToken`,
// then `asks` gets of `path`, as masked text frames.
QByteArray signInThenGets(const QString& idToken, const QString& path, int asks)
{
    QByteArray frames = textFrame(
        QByteArray::fromStdString(json{{"op", "auth"}, {"id", 1}, {"idToken", idToken.toStdString()}}.dump()));
    for (int i = 0; i < asks; ++i)
        frames += textFrame(
            QByteArray::fromStdString(json{{"op", "get"}, {"id", 2 + i}, {"path", path.toStdString()}}.dump()));
    return frames;
}

// One HTTP/1.1 request on a connection of its own, waited for in a local
// loop so the rest of the benchmark goes on meanwhile.
struct HttpAnswer {
    int status = 0;
    QByteArray body;
};
HttpAnswer http(quint16 port, int address, const QByteArray& method, const QByteArray& target,
                const QByteArray& body = {})
{
    auto s = socketFrom(address, port);
    QByteArray request = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (!body.isEmpty())
        request += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                   QByteArray::number(body.size()) + "\r\n";
    request += "\r\n" + body;
    QByteArray got;
    QEventLoop loop;
    QObject::connect(s.get(), &QTcpSocket::connected, [&] { s->write(request); });
    // Done once the body its head declares came; the server keeps the
    // connection open for the next request.
    QObject::connect(s.get(), &QTcpSocket::readyRead, [&] {
        got += s->readAll();
        const qsizetype end = got.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const qsizetype at = got.toLower().indexOf("content-length:");
        const qsizetype length = at < 0 || at > end
                                     ? 0
                                     : got.mid(at + 15, got.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
        if (got.size() >= end + 4 + length)
            loop.quit();
    });
    QObject::connect(s.get(), &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    QObject::connect(s.get(), &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(30'000, &loop, &QEventLoop::quit);
    loop.exec();
    got += s->readAll();
    const qsizetype end = got.indexOf("\r\n\r\n");
    return {got.startsWith("HTTP/1.1 ") ? got.mid(9, 3).toInt() : 0, end < 0 ? QByteArray() : got.mid(end + 4)};
}

QByteArray authorizeTarget()
{
    QUrlQuery query;
    for (const auto& [name, value] : std::initializer_list<std::pair<const char*, const char*>>{
             {"response_type", "code"},
             {"client_id", "marrowick"},
             {"redirect_uri", "marrowick://auth/callback"},
             {"scope", "corvane.account"},
             {"state", "s"},
             {"nonce", "n"},
             {"code_challenge", "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"},
             {"code_challenge_method", "S256"},
             {"corvane_app_slug", "marrowick"},
             {"corvane_client_version", "1.0"},
             {"corvane_lib_version", "0.9.2"}})
        query.addQueryItem(QLatin1String(name), QLatin1String(value));
    return "/authorize?" + query.toString(QUrl::FullyEncoded).toLatin1();
}

QByteArray formId(const QByteArray& html)
{
    static const QByteArray marker = R"(name="form_id" value=")";
    const qsizetype start = html.indexOf(marker);
    if (start < 0)
        return {};
    const qsizetype from = start + marker.size();
    return html.mid(from, html.indexOf('"', from) - from);
}

QByteArray formBody(const QByteArray& id, const QByteArray& email, const QByteArray& password, const char* action)
{
    return "form_id=" + QUrl::toPercentEncoding(QString::fromLatin1(id)) +
           "&email=" + QUrl::toPercentEncoding(QString::fromLatin1(email)) +
           "&password=" + QUrl::toPercentEncoding(QString::fromLatin1(password)) + "&action=" + action;
}

const QByteArray kEmail = "owner@example.com";
const QByteArray kPassword = "correct horse battery";

// Opens a page from `address`, waits `typingMs` as a user typing would,
// and submits it; the time from the page's request to the answer, and
// whether the user got in.
std::pair<double, bool> signInThroughPage(quint16 port, int address, int typingMs, const char* action = "sign_in")
{
    QElapsedTimer timer;
    timer.start();
    const HttpAnswer page = http(port, address, "GET", authorizeTarget());
    if (page.status != 200)
        return {double(timer.elapsed()), false};
    wait(typingMs);
    const HttpAnswer done = http(port, address, "POST", "/authorize",
                                 formBody(formId(page.body), kEmail, kPassword, action));
    return {double(timer.elapsed()), done.body.contains("You're signed in")};
}

// The same on a thread of its own, while this one goes on running the
// attack: the attackers' requests wait for their answers in event loops
// nested in this thread's, so here the user's answer would count only once
// every attacker's request started after it had been answered too.
std::pair<double, bool> signInApart(quint16 port, int address, int typingMs)
{
    std::pair<double, bool> result{0, false};
    std::unique_ptr<QThread> thread(
        QThread::create([&result, port, address, typingMs] { result = signInThroughPage(port, address, typingMs); }));
    QEventLoop loop;
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec();
    thread->wait();
    return result;
}

// Two sign-ins through the page from an address of their own while an
// attack runs, each timed whole, and how they went.
struct TimedSignIns {
    std::vector<double> times;
    int succeeded = 0;

    void take(quint16 port, int typingMs)
    {
        for (int i = 0; i < 2; ++i) {
            const auto [ms, ok] = signInApart(port, 1, typingMs);
            times.push_back(ms);
            succeeded += ok ? 1 : 0;
        }
    }
    void report(benchmark::State& state) const
    {
        state.counters["sign_ins"] = double(times.size());
        state.counters["sign_ins_ok"] = succeeded;
        state.counters["sign_in_max_ms"] = times.empty() ? 0 : *std::max_element(times.begin(), times.end());
    }
};

// Health checks from an address of their own, one every 250 ms on a thread
// of its own while an attack runs, each timed whole, and how they went.
struct TimedHealth {
    std::atomic<bool> stop{false};
    std::vector<double> times;
    int notOk = 0;
    std::unique_ptr<QThread> thread;

    void start(quint16 port)
    {
        thread.reset(QThread::create([this, port] {
            while (!stop) {
                QElapsedTimer t;
                t.start();
                const HttpAnswer answer = http(port, 1, "GET", "/v1/health");
                times.push_back(double(t.elapsed()));
                notOk += answer.status == 200 ? 0 : 1;
                QThread::msleep(250);
            }
        }));
        thread->start();
    }
    void finish()
    {
        stop = true;
        if (thread)
            thread->wait();
    }
    void report(benchmark::State& state) const
    {
        state.counters["health_checks"] = double(times.size());
        state.counters["health_not_ok"] = notOk;
        state.counters["health_max_ms"] = times.empty() ? 0 : *std::max_element(times.begin(), times.end());
    }
};

// The signed-in client, on a thread of its own so the attackers' work in
// this process does not count in its round trips: it reads a document,
// waits 20 ms, and reads again.
struct GoodReader {
    std::atomic<bool> stop{false};
    std::atomic<bool> ready{false};
    std::vector<double> trips;
    std::unique_ptr<QThread> thread;

    void start(const QUrl& url, const QString& idToken)
    {
        thread.reset(QThread::create([this, url, idToken] {
            WireClient c;
            c.open(url);
            c.call({{"op", "auth"}, {"idToken", idToken.toStdString()}});
            c.call({{"op", "commit"}, {"writes", json::array({setWrite("mk_users/good/t/1", 1)})}});
            ready = true;
            while (!stop) {
                QElapsedTimer t;
                t.start();
                const auto answer = c.call({{"op", "get"}, {"path", "mk_users/good/t/1"}}, 10'000);
                trips.push_back(answer ? double(t.nsecsElapsed()) / 1e6 : 10'000.0);
                QThread::msleep(20);
            }
        }));
        thread->start();
        while (!ready)
            QThread::msleep(10);
    }
    void finish()
    {
        stop = true;
        thread->wait();
    }
};

// The measured run: `start` begins the attack, `stop` ends it (closing
// whatever it holds), `during` runs after the start (a timed sign-in);
// the signed-in client reads meanwhile.
void run(benchmark::State& state, Setup& setup, const std::function<void()>& start, const std::function<void()>& stop,
         const std::function<void()>& during = {})
{
    GoodReader good;
    auto grant = setup.mint->exchangeCustomToken(*setup.mint->createCustomToken("good"));
    good.start(setup.servers[0]->webSocketUrl(), grant->idToken);
    const ServerProcess& server = *setup.servers[0];
    double peak = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [&] { peak = std::max(peak, server.residentMiB()); });
        sampler.start(250);
        start();
        if (during)
            during();
        const qint64 until = qint64(seconds()) * 1000;
        while (clock.elapsed() < until)
            wait(int(std::min<qint64>(200, until - clock.elapsed() + 1)));
        peak = std::max(peak, server.residentMiB());
        stop();
        good.finish();
        // Time to let go, and for the server's next look at its memory.
        wait(8'000);
    }
    state.counters["rss_max_mb"] = peak;
    state.counters["rss_after_mb"] = server.residentMiB();
    state.counters["reads"] = double(good.trips.size());
    report(state, std::move(good.trips));
}

// Connections kept at `count`, opened from `addresses` loopback addresses
// (127.0.0.2 on), each sent `first` on connecting and `more` whenever it
// has sent what it had.
struct Crowd {
    int count = 0;
    int addresses = 1;
    QByteArray first;
    std::function<QByteArray(QTcpSocket&)> more;
    quint16 port = 0;
    // Whether the attackers read what the server sends them.
    bool reads = true;
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    QTimer refill;
    qint64 opened = 0;
    qint64 refused = 0;

    void start()
    {
        QObject::connect(&refill, &QTimer::timeout, [this] { top(); });
        refill.start(50);
        top();
    }
    void top()
    {
        for (auto& s : sockets)
            if (s->state() == QAbstractSocket::UnconnectedState) {
                if (s->readAll().startsWith("HTTP/1.1 503"))
                    ++refused;
                s.reset();
            }
        std::erase(sockets, nullptr);
        // A few hundred a turn, so the loop keeps turning.
        for (int i = 0; i < 200 && int(sockets.size()) < count; ++i, ++opened) {
            auto s = socketFrom(2 + int(opened % addresses), port);
            QTcpSocket* raw = s.get();
            QObject::connect(raw, &QTcpSocket::connected, raw, [this, raw] {
                raw->write(first);
                if (more)
                    raw->write(more(*raw));
            });
            if (more)
                QObject::connect(raw, &QTcpSocket::bytesWritten, raw, [this, raw] {
                    if (raw->bytesToWrite() < 64 * 1024)
                        raw->write(more(*raw));
                });
            if (!reads)
                raw->setReadBufferSize(4096);
            QObject::connect(raw, &QTcpSocket::readyRead, raw, [this, raw] {
                if (!reads || raw->peek(12).startsWith("HTTP/1.1 503"))
                    return;
                raw->readAll();
            });
            sockets.push_back(std::move(s));
        }
    }
    void stop()
    {
        refill.stop();
        for (auto& s : sockets)
            if (s->peek(12).startsWith("HTTP/1.1 503"))
                ++refused;
        sockets.clear();
    }
};

// Sends `total` bytes in pieces as the socket takes them, the last byte
// held back.
std::function<QByteArray(QTcpSocket&)> trickle(qint64 total)
{
    auto sent = std::make_shared<std::map<QTcpSocket*, qint64>>();
    return [sent, total](QTcpSocket& s) {
        qint64& done = (*sent)[&s];
        const qint64 n = std::min<qint64>(256 * 1024, total - 1 - done);
        done += n;
        return n > 0 ? QByteArray(n, ' ') : QByteArray();
    };
}

void heldBodies(benchmark::State& state, int count, int addresses)
{
    Setup setup(1);
    if (!setup.ok())
        return state.SkipWithError(setup.failure.toStdString().c_str());
    Crowd crowd;
    crowd.count = scaled(count);
    crowd.addresses = addresses;
    crowd.port = quint16(setup.servers[0]->baseUrl().port());
    constexpr qint64 body = 1024 * 1024;
    crowd.first = "POST /v1/functions/addMember HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                  "Content-Length: " +
                  QByteArray::number(body) + "\r\n\r\n";
    crowd.more = trickle(body);
    run(
        state, setup, [&] { crowd.start(); }, [&] { crowd.stop(); });
    state.counters["attackers"] = crowd.count;
    state.counters["refused"] = double(crowd.refused);
}

void BM_AttackHeldBodiesFromOneAddress(benchmark::State& state)
{
    heldBodies(state, 256, 1);
}
BENCHMARK(BM_AttackHeldBodiesFromOneAddress)->Unit(benchmark::kSecond)->Iterations(1);

void BM_AttackHeldBodiesFromFortyAddresses(benchmark::State& state)
{
    heldBodies(state, 1000, 40);
}
BENCHMARK(BM_AttackHeldBodiesFromFortyAddresses)->Unit(benchmark::kSecond)->Iterations(1);

void BM_AttackMessagesBeforeSignIn(benchmark::State& state)
{
    Setup setup(1);
    if (!setup.ok())
        return state.SkipWithError(setup.failure.toStdString().c_str());
    Crowd crowd;
    crowd.count = scaled(250);
    crowd.addresses = 1;
    crowd.port = quint16(setup.servers[0]->baseUrl().port());
    constexpr qint64 message = 4 * 1024 * 1024 - 16;
    crowd.first = kUpgrade + frameHead(message);
    crowd.more = trickle(message);
    run(
        state, setup, [&] { crowd.start(); }, [&] { crowd.stop(); });
    state.counters["attackers"] = crowd.count;
}
BENCHMARK(BM_AttackMessagesBeforeSignIn)->Unit(benchmark::kSecond)->Iterations(1);

// WebSockets that never sign in and never read, sending whole messages
// under the sign-in message limit as fast as they can: the same flood cut
// into messages of different sizes, from one address or several.
void wholeMessages(benchmark::State& state, int count, int addresses, qint64 message)
{
    Setup setup(1);
    if (!setup.ok())
        return state.SkipWithError(setup.failure.toStdString().c_str());
    Crowd crowd;
    crowd.count = scaled(count);
    crowd.addresses = addresses;
    crowd.reads = false;
    crowd.port = quint16(setup.servers[0]->baseUrl().port());
    crowd.first = kUpgrade;
    const QByteArray frame = textFrame(QByteArray(message, ' '));
    crowd.more = [frame](QTcpSocket&) {
        QByteArray batch;
        while (batch.size() < 256 * 1024)
            batch += frame;
        return batch;
    };
    run(
        state, setup, [&] { crowd.start(); }, [&] { crowd.stop(); });
    state.counters["attackers"] = crowd.count;
    state.counters["opened"] = double(crowd.opened);
}

void BM_AttackWholeMessagesFromOneAddress(benchmark::State& state)
{
    wholeMessages(state, 20, 1, 15 * 1024);
}
BENCHMARK(BM_AttackWholeMessagesFromOneAddress)->Unit(benchmark::kSecond)->Iterations(1);

void BM_AttackWholeMessagesFromTenAddresses(benchmark::State& state)
{
    wholeMessages(state, 200, 10, 15 * 1024);
}
BENCHMARK(BM_AttackWholeMessagesFromTenAddresses)->Unit(benchmark::kSecond)->Iterations(1);

void BM_AttackSmallWholeMessagesFromTenAddresses(benchmark::State& state)
{
    wholeMessages(state, 200, 10, 1024);
}
BENCHMARK(BM_AttackSmallWholeMessagesFromTenAddresses)->Unit(benchmark::kSecond)->Iterations(1);

void BM_AttackTinyWholeMessagesFromFortyAddresses(benchmark::State& state)
{
    wholeMessages(state, 400, 40, 16);
}
BENCHMARK(BM_AttackTinyWholeMessagesFromFortyAddresses)->Unit(benchmark::kSecond)->Iterations(1);

// The server's PostgreSQL behind a hop that hangs (takes everything, passes
// nothing on) or cuts (drops every connection and takes no new one) for the
// attack's time: how long health checks, new WebSocket handshakes and a
// signed-in client's gets take meanwhile, and how soon the server is well
// again once the hop forwards.
// With `cutFirst` the database first goes away, so every connection is
// opened anew behind the hop that hangs.
void databaseTrouble(benchmark::State& state, bool hangs, bool cutFirst = false)
{
    QString failure;
    PostgresCluster* cluster = PostgresCluster::shared(&failure);
    if (!cluster)
        return state.SkipWithError(failure.toStdString().c_str());
    auto relayed = mk::server::testkit::relayedDatabase(*cluster, &failure);
    if (!relayed.relay)
        return state.SkipWithError(failure.toStdString().c_str());
    mk::server::testkit::StallingRelay& relay = *relayed.relay;
    QTemporaryDir dir;
    auto key = mk::auth::SigningKeyStore::loadOrCreate(dir.filePath("keys"));
    auto mint = std::make_shared<mk::auth::AuthServer>(std::move(*key), mk::auth::AuthServer::defaultProjectId);
    ServerProcess server(qEnvironmentVariable("MK_SERVER_PROGRAM", QStringLiteral(MK_SERVER_PROGRAM)));
    if (!server.start({"--database", relayed.connection, "--key-folder", dir.filePath("keys")}))
        return state.SkipWithError(server.output().toStdString().c_str());
    GoodReader good;
    auto grant = mint->exchangeCustomToken(*mint->createCustomToken("good"));
    good.start(server.webSocketUrl(), grant->idToken);
    const quint16 port = quint16(server.baseUrl().port());
    std::vector<double> health;
    std::vector<double> handshakes;
    int unhealthy = 0;
    double recoveredMs = -1;
    for (auto _ : state) {
        if (cutFirst) {
            relay.cut();
            wait(300);
        }
        if (hangs)
            relay.stall();
        else
            relay.cut();
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < qint64(seconds()) * 1000) {
            QElapsedTimer t;
            t.start();
            const HttpAnswer answer = http(port, 1, "GET", "/v1/health");
            health.push_back(double(t.elapsed()));
            unhealthy += answer.status == 200 ? 0 : 1;
            t.restart();
            WireClient c;
            c.open(server.webSocketUrl(), 10'000);
            handshakes.push_back(double(t.elapsed()));
            wait(300);
        }
        relay.resume();
        QElapsedTimer back;
        back.start();
        while (back.elapsed() < 60'000 && http(port, 1, "GET", "/v1/health").status != 200)
            wait(100);
        recoveredMs = double(back.elapsed());
        good.finish();
    }
    state.counters["health_max_ms"] = health.empty() ? 0 : *std::max_element(health.begin(), health.end());
    state.counters["health_not_ok"] = unhealthy;
    state.counters["handshake_max_ms"] = handshakes.empty() ? 0
                                                            : *std::max_element(handshakes.begin(), handshakes.end());
    state.counters["recovered_ms"] = recoveredMs;
    report(state, std::move(good.trips));
}

void BM_AttackDatabaseHangs(benchmark::State& state)
{
    databaseTrouble(state, true);
}
BENCHMARK(BM_AttackDatabaseHangs)->Unit(benchmark::kSecond)->Iterations(1);

void BM_AttackDatabaseGoneThenHangs(benchmark::State& state)
{
    databaseTrouble(state, true, true);
}
BENCHMARK(BM_AttackDatabaseGoneThenHangs)->Unit(benchmark::kSecond)->Iterations(1);

void BM_AttackDatabaseCut(benchmark::State& state)
{
    databaseTrouble(state, false);
}
BENCHMARK(BM_AttackDatabaseCut)->Unit(benchmark::kSecond)->Iterations(1);

void BM_AttackIdleWebSockets(benchmark::State& state)
{
    Setup setup(1);
    if (!setup.ok())
        return state.SkipWithError(setup.failure.toStdString().c_str());
    Crowd crowd;
    crowd.count = scaled(10'000);
    crowd.addresses = 40;
    crowd.port = quint16(setup.servers[0]->baseUrl().port());
    crowd.first = kUpgrade;
    run(
        state, setup, [&] { crowd.start(); }, [&] { crowd.stop(); });
    state.counters["attackers"] = crowd.count;
    state.counters["opened"] = double(crowd.opened);
}
BENCHMARK(BM_AttackIdleWebSockets)->Unit(benchmark::kSecond)->Iterations(1);

// Signed-in readers of a collection that gets 200 KB documents ten times
// a second, and that stop reading.
// Signed-in readers that never read: each asks for the WebSocket, then
// sends `hello` (its frames) once answered, from `addresses` loopback
// addresses (127.0.0.2 on).
struct SlowReaders {
    std::vector<std::unique_ptr<QTcpSocket>> sockets;

    void open(int count, int addresses, quint16 port, const QByteArray& hello)
    {
        for (int i = 0; i < count; ++i) {
            auto s = socketFrom(2 + i % addresses, port);
            QTcpSocket* raw = s.get();
            raw->setReadBufferSize(4096);
            QObject::connect(raw, &QTcpSocket::connected, raw, [raw] {
                raw->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 64 * 1024);
                raw->write(kUpgrade);
            });
            // Frames sent before the handshake is answered close the
            // connection: the requests go once it is.
            auto sent = std::make_shared<bool>(false);
            QObject::connect(raw, &QTcpSocket::readyRead, raw, [raw, hello, sent] {
                if (*sent || !raw->peek(4096).contains("\r\n\r\n"))
                    return;
                *sent = true;
                raw->write(hello);
            });
            sockets.push_back(std::move(s));
            if (i % 100 == 99)
                wait(10);
        }
    }

    // How many the server let go.
    int close()
    {
        int dropped = 0;
        for (auto& r : sockets)
            dropped += r->state() == QAbstractSocket::UnconnectedState ? 1 : 0;
        sockets.clear();
        return dropped;
    }
};

void slowReaders(benchmark::State& state, int count)
{
    Setup setup(1, {"--max-connections-per-address", "5000"});
    if (!setup.ok())
        return state.SkipWithError(setup.failure.toStdString().c_str());
    const quint16 port = quint16(setup.servers[0]->baseUrl().port());
    const QString collection = QStringLiteral("mk_users/bench/big");
    auto grant = setup.mint->exchangeCustomToken(*setup.mint->createCustomToken("bench"));
    const QByteArray hello =
        textFrame(QByteArray::fromStdString(
            json{{"op", "auth"}, {"id", 1}, {"idToken", grant->idToken.toStdString()}}.dump())) +
        textFrame(QByteArray::fromStdString(
            json{{"op", "listen"}, {"id", 2}, {"target", 1}, {"query", {{"collection", collection.toStdString()}}}}
                .dump()));
    SlowReaders readers;
    auto writer = setup.client(0, "bench");
    QTimer writes;
    int n = 0;
    const std::string text(200 * 1024, 'x');
    QObject::connect(&writes, &QTimer::timeout, [&] {
        writer->send({
            {"op", "commit"},
            {"writes", json::array({setWrite(collection + QStringLiteral("/d%1").arg(n++ % 5), 0)})},
        });
        writer->send({{"op", "commit"},
                      {"writes", json::array({{{"kind", "set"},
                                               {"path", (collection + QStringLiteral("/d%1").arg(n % 5)).toStdString()},
                                               {"data", {{"text", text}}}}})}});
    });
    int dropped = 0;
    run(
        state, setup,
        [&] {
            readers.open(count, 40, port, hello);
            writes.start(100);
        },
        [&] {
            writes.stop();
            dropped = readers.close();
        });
    state.counters["readers"] = count;
    state.counters["readers_let_go"] = dropped;
}

void BM_AttackSixtyFourSlowReaders(benchmark::State& state)
{
    slowReaders(state, 64);
}
BENCHMARK(BM_AttackSixtyFourSlowReaders)->Unit(benchmark::kSecond)->Iterations(1);

void BM_AttackThousandSlowReaders(benchmark::State& state)
{
    slowReaders(state, scaled(1000));
}
BENCHMARK(BM_AttackThousandSlowReaders)->Unit(benchmark::kSecond)->Iterations(1);

// Signed-in readers that each ask `asks` times for a document of `bytes`
// and never read, from `addresses` loopback addresses: the same total cut
// into many small answers or few large ones.
void slowGetReaders(benchmark::State& state, int count, int asks, int bytes, int addresses)
{
    Setup setup(1, {"--max-connections-per-address", "5000"});
    if (!setup.ok())
        return state.SkipWithError(setup.failure.toStdString().c_str());
    const quint16 port = quint16(setup.servers[0]->baseUrl().port());
    const QString path = QStringLiteral("mk_users/bench/big/d");
    auto writer = setup.client(0, "bench");
    const auto filled = writer->call(
        {{"op", "commit"},
         {"writes", json::array({{{"kind", "set"},
                                  {"path", path.toStdString()},
                                  {"data", {{"text", std::string(size_t(bytes), 'x')}}}}})}},
        60'000);
    if (!filled || !filled->value("ok", false))
        return state.SkipWithError("the document was not written");
    auto grant = setup.mint->exchangeCustomToken(*setup.mint->createCustomToken("bench"));
    const QByteArray hello = signInThenGets(grant->idToken, path, asks);
    SlowReaders readers;
    int dropped = 0;
    // A user signing in through the page and health checks, from an
    // address of their own, while the crowd reads.
    signInThroughPage(port, 1, 0, "create_account");
    TimedSignIns signIns;
    TimedHealth health;
    run(
        state, setup, [&] { readers.open(count, addresses, port, hello); },
        [&] {
            health.finish();
            dropped = readers.close();
        },
        [&] {
            health.start(port);
            signIns.take(port, 1000);
        });
    state.counters["readers"] = count;
    state.counters["readers_let_go"] = dropped;
    signIns.report(state);
    health.report(state);
}

// The shape that was reported: 1,000 readers asking 20 times for 0.9 MB.
void BM_AttackThousandReadersOfALargeDocument(benchmark::State& state)
{
    slowGetReaders(state, scaled(1000), 20, 900 * 1024, 40);
}
BENCHMARK(BM_AttackThousandReadersOfALargeDocument)->Unit(benchmark::kSecond)->Iterations(1);

// The same total in many small answers.
void BM_AttackThousandReadersOfASmallDocument(benchmark::State& state)
{
    slowGetReaders(state, scaled(1000), 200, 90 * 1024, 40);
}
BENCHMARK(BM_AttackThousandReadersOfASmallDocument)->Unit(benchmark::kSecond)->Iterations(1);

// Few readers from one address, each asking for much.
void BM_AttackFiftyReadersFromOneAddress(benchmark::State& state)
{
    slowGetReaders(state, scaled(50), 200, 900 * 1024, 1);
}
BENCHMARK(BM_AttackFiftyReadersFromOneAddress)->Unit(benchmark::kSecond)->Iterations(1);

// About the reported total of 0.9 MB answers, cut among more or fewer
// readers (readers, asks each, addresses).
void BM_AttackReadersOfALargeDocumentCut(benchmark::State& state)
{
    slowGetReaders(state, scaled(int(state.range(0))), int(state.range(1)), 900 * 1024, int(state.range(2)));
}
BENCHMARK(BM_AttackReadersOfALargeDocumentCut)
    ->ArgNames({"readers", "asks", "addresses"})
    ->Args({1000, 20, 1})
    ->Args({100, 200, 40})
    ->Args({100, 200, 1})
    ->Args({5000, 4, 40})
    ->Args({5000, 4, 1})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

// One address loading the sign-in page 200 times a second while a user
// who takes 3.5 s to type signs in through one.
void pageFlood(benchmark::State& state, int addresses)
{
    Setup setup(1);
    if (!setup.ok())
        return state.SkipWithError(setup.failure.toStdString().c_str());
    const quint16 port = quint16(setup.servers[0]->baseUrl().port());
    signInThroughPage(port, 1, 0, "create_account");
    QTimer flood;
    std::vector<std::unique_ptr<QTcpSocket>> pages;
    const QByteArray request = "GET " + authorizeTarget() + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    qint64 asked = 0;
    QObject::connect(&flood, &QTimer::timeout, [&] {
        std::erase_if(pages, [](const auto& s) { return s->state() == QAbstractSocket::UnconnectedState; });
        auto s = socketFrom(50 + int(asked++ % addresses), port);
        QTcpSocket* raw = s.get();
        QObject::connect(raw, &QTcpSocket::connected, raw, [raw, request] { raw->write(request); });
        QObject::connect(raw, &QTcpSocket::readyRead, raw, [raw] {
            if (raw->readAll().contains("</html>"))
                raw->disconnectFromHost();
        });
        pages.push_back(std::move(s));
    });
    TimedSignIns signIns;
    run(
        state, setup, [&] { flood.start(5); },
        [&] {
            flood.stop();
            pages.clear();
        },
        [&] { signIns.take(port, 3500); });
    signIns.report(state);
}

void BM_AttackSignInPageFlood(benchmark::State& state)
{
    pageFlood(state, 1);
}
BENCHMARK(BM_AttackSignInPageFlood)->Unit(benchmark::kSecond)->Iterations(1);

// The same pages asked for from 200 addresses in turn.
void BM_AttackSignInPageFloodFromManyAddresses(benchmark::State& state)
{
    pageFlood(state, 200);
}
BENCHMARK(BM_AttackSignInPageFloodFromManyAddresses)->Unit(benchmark::kSecond)->Iterations(1);

// One address keeping 200 sign-in pages asked for at once, each connection
// asking again as soon as it is answered, while a user who takes 1 s to
// type signs in from another.
void BM_AttackSignInPageBurst(benchmark::State& state)
{
    Setup setup(1);
    if (!setup.ok())
        return state.SkipWithError(setup.failure.toStdString().c_str());
    const quint16 port = quint16(setup.servers[0]->baseUrl().port());
    signInThroughPage(port, 1, 0, "create_account");
    const QByteArray request = "GET " + authorizeTarget() + " HTTP/1.1\r\nHost: x\r\n\r\n";
    std::vector<std::unique_ptr<QTcpSocket>> pages;
    bool asking = false;
    int answered = 0;
    TimedSignIns signIns;
    run(
        state, setup,
        [&] {
            asking = true;
            for (int i = 0; i < 200; ++i) {
                auto s = socketFrom(50, port);
                QTcpSocket* raw = s.get();
                QObject::connect(raw, &QTcpSocket::connected, raw, [raw, request] { raw->write(request); });
                QObject::connect(raw, &QTcpSocket::readyRead, raw, [raw, request, &asking, &answered] {
                    if (!raw->peek(raw->bytesAvailable()).contains("</html>"))
                        return;
                    raw->readAll();
                    ++answered;
                    if (asking)
                        raw->write(request);
                });
                pages.push_back(std::move(s));
            }
        },
        [&] {
            asking = false;
            pages.clear();
        },
        [&] {
            wait(3000);
            signIns.take(port, 1000);
        });
    state.counters["pages"] = answered;
    signIns.report(state);
}
BENCHMARK(BM_AttackSignInPageBurst)->Unit(benchmark::kSecond)->Iterations(1);

// Wrong passwords at one account from one address, eight at a time, while
// the account's owner signs in from its own.
void BM_AttackGuessFlood(benchmark::State& state)
{
    Setup setup(1);
    if (!setup.ok())
        return state.SkipWithError(setup.failure.toStdString().c_str());
    const quint16 port = quint16(setup.servers[0]->baseUrl().port());
    signInThroughPage(port, 1, 0, "create_account");
    bool guessing = false;
    int guesses = 0;
    std::function<void()> guess = [&] {
        if (!guessing)
            return;
        const HttpAnswer page = http(port, 60, "GET", authorizeTarget());
        http(port, 60, "POST", "/authorize", formBody(formId(page.body), kEmail, "wrong guess", "sign_in"));
        ++guesses;
        QTimer::singleShot(0, guess);
    };
    TimedSignIns signIns;
    run(
        state, setup,
        [&] {
            guessing = true;
            for (int i = 0; i < 8; ++i)
                QTimer::singleShot(0, guess);
        },
        [&] { guessing = false; },
        [&] {
            wait(3000);
            signIns.take(port, 1000);
        });
    state.counters["guesses"] = guesses;
    signIns.report(state);
}
BENCHMARK(BM_AttackGuessFlood)->Unit(benchmark::kSecond)->Iterations(1);

// 20 signed-in clients each querying 500 documents, the next as soon as
// the last was answered.
void BM_AttackQueryFlooders(benchmark::State& state)
{
    Setup setup(1);
    if (!setup.ok())
        return state.SkipWithError(setup.failure.toStdString().c_str());
    const QString collection = QStringLiteral("mk_users/flood/docs");
    auto filler = setup.client(0, "flood");
    fill(*filler, collection, 500);
    std::vector<std::unique_ptr<WireClient>> flooders;
    for (int i = 0; i < 20; ++i)
        flooders.push_back(setup.client(0, "flood"));
    bool on = false;
    qint64 queries = 0;
    const json query = {{"op", "query"}, {"query", {{"collection", collection.toStdString()}}}};
    for (auto& f : flooders)
        QObject::connect(f.get(), &WireClient::messageArrived, f.get(), [&, c = f.get()] {
            if (on && c->received().back().contains("id")) {
                ++queries;
                c->send(query);
            }
        });
    run(
        state, setup,
        [&] {
            on = true;
            for (auto& f : flooders)
                f->send(query);
        },
        [&] { on = false; });
    state.counters["queries"] = double(queries);
}
BENCHMARK(BM_AttackQueryFlooders)->Unit(benchmark::kSecond)->Iterations(1);

// The machine's load over the last minute, as the kernel counts it: the
// figures above mean little without it.
double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return file.readAll().split(' ').value(0).toDouble();
}

// One costly answer alone on the quiet server: the quickest of three gets
// of `path`, in milliseconds.
double quickestGet(auto& client, const QString& path)
{
    double quickest = 1e9;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        client.call({{"op", "get"}, {"path", path.toStdString()}}, 60'000);
        quickest = std::min(quickest, double(t.nsecsElapsed()) / 1e6);
    }
    return quickest;
}

// A crowd of `readers` signed in as one account from `addresses` loopback
// addresses, each asking four times for a 0.9 MB document and never reading
// what it is sent, joining all at once or over `joinOverMs`. Meanwhile, on a
// thread of its own, a new client opens a WebSocket, signs in and reads its
// first document, one after another, each step timed, with a health check
// before each: the wall time of each (p50/p90/p99), beside one costly answer
// alone on the quiet server and the machine's load. The aim: a sign-in and
// a first read take a few costly answers' time at most, a health check well
// under a second, however the crowd is made up.
void BM_SignInUnderCrowd(benchmark::State& state)
{
    const int readers = scaled(int(state.range(0)));
    const int addresses = int(state.range(1));
    const int joinOverMs = int(state.range(2));
    Setup setup(1, {"--max-connections-per-address", "5000"});
    if (!setup.ok())
        return state.SkipWithError(setup.failure.toStdString().c_str());
    const quint16 port = quint16(setup.servers[0]->baseUrl().port());
    const QUrl url = setup.servers[0]->webSocketUrl();
    const QString path = QStringLiteral("mk_users/bench/big/d");
    auto writer = setup.client(0, "bench");
    const auto filled = writer->call({{"op", "commit"},
                                      {"writes", json::array({{{"kind", "set"},
                                                               {"path", path.toStdString()},
                                                               {"data", {{"text", std::string(900 * 1024, 'x')}}}}})}},
                                     60'000);
    if (!filled || !filled->value("ok", false))
        return state.SkipWithError("the document was not written");
    const double alone = quickestGet(*writer, path);
    auto grant = setup.mint->exchangeCustomToken(*setup.mint->createCustomToken("bench"));
    const QByteArray hello = signInThenGets(grant->idToken, path, 4);
    const QString visitorToken = setup.mint->exchangeCustomToken(*setup.mint->createCustomToken("visitor"))->idToken;
    const double loadBefore = loadAverage();

    std::vector<double> health, signIns, firstReads;
    int failed = 0;
    std::vector<std::unique_ptr<QTcpSocket>> crowd;
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::unique_ptr<QThread> visitor(QThread::create([&] {
            while (!stop) {
                QElapsedTimer t;
                t.start();
                health.push_back(http(port, 1, "GET", "/v1/health").status == 200 ? double(t.elapsed()) : 60'000.0);
                WireClient c;
                c.open(url);
                t.start();
                const auto in = c.call({{"op", "auth"}, {"idToken", visitorToken.toStdString()}}, 60'000);
                signIns.push_back(double(t.nsecsElapsed()) / 1e6);
                t.start();
                const auto read = c.call({{"op", "get"}, {"path", "mk_users/visitor/small/d"}}, 60'000);
                firstReads.push_back(double(t.nsecsElapsed()) / 1e6);
                failed += (in && in->value("ok", false) && read && read->value("ok", false)) ? 0 : 1;
            }
        }));
        visitor->start();
        const auto join = [&](int count) {
            for (int i = 0; i < count && int(crowd.size()) < readers; ++i) {
                auto s = socketFrom(2 + int(crowd.size()) % addresses, port);
                QTcpSocket* raw = s.get();
                QObject::connect(raw, &QTcpSocket::connected, raw, [raw] { raw->write(kUpgrade); });
                auto sent = std::make_shared<bool>(false);
                QObject::connect(raw, &QTcpSocket::readyRead, raw, [raw, sent, &hello] {
                    if (*sent || !raw->peek(4096).contains("\r\n\r\n"))
                        return;
                    *sent = true;
                    raw->write(hello);
                    // From here on it takes in nothing: the rest waits.
                    raw->setReadBufferSize(4 * 1024);
                });
                crowd.push_back(std::move(s));
            }
        };
        constexpr int kStepMs = 20;
        const int batch = joinOverMs > 0 ? std::max(1, readers * kStepMs / joinOverMs) : readers;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < joinOverMs + 1'500) {
            join(batch);
            wait(kStepMs);
        }
        stop = true;
        while (!visitor->isFinished())
            wait(20);
        crowd.clear();
    }
    state.counters["readers"] = readers;
    state.counters["costly_answer_alone_ms"] = alone;
    state.counters["load_before"] = loadBefore;
    state.counters["load_after"] = loadAverage();
    state.counters["visits_failed"] = failed;
    state.counters["visits"] = double(signIns.size());
    const auto percentiles = [&](const char* name, std::vector<double> samples) {
        if (samples.empty())
            return;
        std::sort(samples.begin(), samples.end());
        const std::string n(name);
        state.counters[n + "_p50_ms"] = samples[samples.size() / 2];
        state.counters[n + "_p90_ms"] = samples[samples.size() * 9 / 10];
        state.counters[n + "_p99_ms"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
    };
    percentiles("health", health);
    percentiles("sign_in", signIns);
    percentiles("first_read", firstReads);
}
// (readers, addresses, join over ms): the crowd test's shapes.
BENCHMARK(BM_SignInUnderCrowd)
    ->Args({600, 40, 0})
    ->Args({600, 1, 0})
    ->Args({600, 40, 2'000})
    ->Args({60, 4, 0})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

// 128 signed-in readers each ask 20 times for a 0.9 MB document and never
// read; another signed-in client's cheap get, one after another: its wall
// time (p50/p90/p99) beside one costly answer alone and the machine's load.
// The aim: about one costly answer's time, whatever the number of readers.
void BM_CheapGetBesideReadersThatNeverRead(benchmark::State& state)
{
    const int readers = scaled(int(state.range(0)));
    Setup setup(1, {"--max-connections-per-address", "5000"});
    if (!setup.ok())
        return state.SkipWithError(setup.failure.toStdString().c_str());
    const quint16 port = quint16(setup.servers[0]->baseUrl().port());
    const QString path = QStringLiteral("mk_users/bench/big/d");
    auto writer = setup.client(0, "bench");
    writer->call({{"op", "commit"},
                  {"writes", json::array({{{"kind", "set"},
                                           {"path", path.toStdString()},
                                           {"data", {{"text", std::string(900 * 1024, 'x')}}}}})}},
                 60'000);
    const double alone = quickestGet(*writer, path);
    auto grant = setup.mint->exchangeCustomToken(*setup.mint->createCustomToken("bench"));
    const QByteArray hello = signInThenGets(grant->idToken, path, 20);
    const double loadBefore = loadAverage();
    std::vector<double> waits;
    for (auto _ : state) {
        std::vector<std::unique_ptr<QTcpSocket>> crowd;
        for (int i = 0; i < readers; ++i) {
            auto s = socketFrom(2 + i % 40, port);
            QTcpSocket* raw = s.get();
            QObject::connect(raw, &QTcpSocket::connected, raw, [raw] { raw->write(kUpgrade); });
            auto sent = std::make_shared<bool>(false);
            QObject::connect(raw, &QTcpSocket::readyRead, raw, [raw, sent, &hello] {
                if (*sent || !raw->peek(4096).contains("\r\n\r\n"))
                    return;
                *sent = true;
                raw->write(hello);
                raw->setReadBufferSize(4 * 1024);
            });
            crowd.push_back(std::move(s));
        }
        wait(1'000);
        // The cheap client on a thread of its own, so the crowd's sockets
        // in this one cost its round trips nothing.
        const QString carolToken = setup.mint->exchangeCustomToken(*setup.mint->createCustomToken("carol"))->idToken;
        const QUrl url = setup.servers[0]->webSocketUrl();
        std::unique_ptr<QThread> cheap(QThread::create([&] {
            WireClient client;
            client.open(url);
            client.call({{"op", "auth"}, {"idToken", carolToken.toStdString()}}, 60'000);
            for (int i = 0; i < 40; ++i) {
                QElapsedTimer t;
                t.start();
                client.call({{"op", "get"}, {"path", "mk_users/carol/t/1"}}, 60'000);
                waits.push_back(double(t.nsecsElapsed()) / 1e6);
            }
        }));
        cheap->start();
        while (!cheap->isFinished())
            wait(20);
    }
    state.counters["readers"] = readers;
    state.counters["costly_answer_alone_ms"] = alone;
    state.counters["load_before"] = loadBefore;
    state.counters["load_after"] = loadAverage();
    report(state, std::move(waits));
}
BENCHMARK(BM_CheapGetBesideReadersThatNeverRead)->Arg(128)->Unit(benchmark::kSecond)->Iterations(1);
// Signed-in WebSockets of one account that, once their sign-in is
// answered, send `frames` as fast as the server takes them and read
// nothing more, from `addresses` loopback addresses (127.0.0.2 on).
struct SignedInFlood {
    std::vector<std::unique_ptr<QTcpSocket>> sockets;

    void open(int count, int addresses, quint16 port, const QByteArray& hello,
              const std::function<QByteArray(QTcpSocket&)>& frames)
    {
        for (int i = 0; i < count; ++i) {
            auto s = socketFrom(2 + i % addresses, port);
            QTcpSocket* raw = s.get();
            raw->setReadBufferSize(4096);
            QObject::connect(raw, &QTcpSocket::connected, raw, [raw] { raw->write(kUpgrade); });
            auto stage = std::make_shared<int>(0);
            QObject::connect(raw, &QTcpSocket::readyRead, raw, [raw, hello, stage, frames] {
                if (*stage == 0 && raw->peek(4096).contains("\r\n\r\n")) {
                    *stage = 1;
                    raw->write(hello);
                }
                if (*stage == 1 && raw->peek(4096).contains("\"id\":1")) {
                    *stage = 2;
                    raw->write(frames(*raw));
                }
            });
            QObject::connect(raw, &QTcpSocket::bytesWritten, raw, [raw, stage, frames] {
                if (*stage == 2 && raw->bytesToWrite() < 64 * 1024)
                    raw->write(frames(*raw));
            });
            sockets.push_back(std::move(s));
            if (i % 100 == 99)
                wait(10);
        }
    }

    int close()
    {
        int dropped = 0;
        for (auto& r : sockets)
            dropped += r->state() == QAbstractSocket::UnconnectedState ? 1 : 0;
        sockets.clear();
        return dropped;
    }
};

void signedInFlood(benchmark::State& state, int count, int addresses,
                   const std::function<QByteArray(QTcpSocket&)>& frames, const QStringList& extra = {})
{
    Setup setup(1, QStringList{"--max-connections-per-address", "5000"} + extra);
    if (!setup.ok())
        return state.SkipWithError(setup.failure.toStdString().c_str());
    const quint16 port = quint16(setup.servers[0]->baseUrl().port());
    auto grant = setup.mint->exchangeCustomToken(*setup.mint->createCustomToken("bench"));
    const QByteArray hello = textFrame(
        QByteArray::fromStdString(json{{"op", "auth"}, {"id", 1}, {"idToken", grant->idToken.toStdString()}}.dump()));
    SignedInFlood flood;
    TimedHealth health;
    int dropped = 0;
    run(
        state, setup, [&] { flood.open(count, addresses, port, hello, frames); },
        [&] {
            health.finish();
            dropped = flood.close();
        },
        [&] { health.start(port); });
    state.counters["attackers"] = count;
    state.counters["attackers_let_go"] = dropped;
    health.report(state);
}

// Pings of the largest size, their pongs never read.
std::function<QByteArray(QTcpSocket&)> pings()
{
    QByteArray ping("\x89\xfd", 2);
    ping += QByteArray(4, '\0') + QByteArray(125, 'p');
    QByteArray batch;
    while (batch.size() < 256 * 1024)
        batch += ping;
    return [batch](QTcpSocket&) { return batch; };
}

void BM_AttackSignedInPingsOneSocket(benchmark::State& state)
{
    signedInFlood(state, 1, 1, pings());
}
BENCHMARK(BM_AttackSignedInPingsOneSocket)->Unit(benchmark::kSecond)->Iterations(1);

void BM_AttackSignedInPingsHundredSockets(benchmark::State& state)
{
    signedInFlood(state, scaled(100), 10, pings());
}
BENCHMARK(BM_AttackSignedInPingsHundredSockets)->Unit(benchmark::kSecond)->Iterations(1);

// The reported shape: 500 sockets of one account, each holding a 4 MiB
// message short of its end.
void BM_AttackSignedInUnfinishedMessages(benchmark::State& state)
{
    constexpr qint64 message = 4 * 1024 * 1024 - 16;
    auto rest = trickle(message);
    auto started = std::make_shared<std::set<QTcpSocket*>>();
    signedInFlood(state, scaled(500), 1, [rest, started](QTcpSocket& s) {
        return started->insert(&s).second ? frameHead(message) + rest(s) : rest(s);
    });
}
BENCHMARK(BM_AttackSignedInUnfinishedMessages)->Unit(benchmark::kSecond)->Iterations(1);

// The same in fragments of 256 KiB, never the last.
void BM_AttackSignedInUnfinishedFragments(benchmark::State& state)
{
    constexpr qint64 fragment = 256 * 1024;
    auto sent = std::make_shared<std::map<QTcpSocket*, qint64>>();
    signedInFlood(state, scaled(500), 10, [sent](QTcpSocket& s) {
        qint64& done = (*sent)[&s];
        if (done >= 4 * 1024 * 1024 - fragment)
            return QByteArray();
        QByteArray frame = frameHead(fragment);
        frame[0] = char(done == 0 ? 0x01 : 0x00);
        done += fragment;
        return frame + QByteArray(fragment, ' ');
    });
}
BENCHMARK(BM_AttackSignedInUnfinishedFragments)->Unit(benchmark::kSecond)->Iterations(1);

// A process serving while others hold every connection its PostgreSQL
// database has left: health checks for the attack's time, how many were
// not 200 and the slowest, while a signed-in client reads and writes.
void BM_HealthAtTheDatabasesConnectionLimit(benchmark::State& state)
{
    QString failure;
    PostgresCluster* cluster = PostgresCluster::shared(&failure);
    if (!cluster)
        return state.SkipWithError(failure.toStdString().c_str());
    const QString database = cluster->createDatabase(&failure);
    const QString name = database.section(QStringLiteral("dbname="), 1).section(QLatin1Char(' '), 0, 0);
    const QString role = name + QStringLiteral("_server");
    constexpr int kLimit = 8;
    {
        PGconn* admin = PQconnectdb(database.toUtf8().constData());
        for (const QString& sql : {QStringLiteral("CREATE ROLE %1 LOGIN").arg(role),
                                   QStringLiteral("ALTER DATABASE %1 OWNER TO %2").arg(name, role),
                                   QStringLiteral("ALTER DATABASE %1 CONNECTION LIMIT %2").arg(name).arg(kLimit)})
            PQclear(PQexec(admin, sql.toUtf8().constData()));
        PQfinish(admin);
    }
    const QString asRole = database + QStringLiteral(" user=") + role;
    QTemporaryDir dir;
    auto key = mk::auth::SigningKeyStore::loadOrCreate(dir.filePath("keys"));
    auto mint = std::make_shared<mk::auth::AuthServer>(std::move(*key), mk::auth::AuthServer::defaultProjectId);
    ServerProcess server(qEnvironmentVariable("MK_SERVER_PROGRAM", QStringLiteral(MK_SERVER_PROGRAM)));
    if (!server.start({"--database", asRole, "--key-folder", dir.filePath("keys"), "--listen", "127.0.0.1:0"}))
        return state.SkipWithError(server.output().toStdString().c_str());
    WireClient client;
    client.open(server.webSocketUrl());
    auto grant = mint->exchangeCustomToken(*mint->createCustomToken("good"));
    client.call({{"op", "auth"}, {"idToken", grant->idToken.toStdString()}});
    std::vector<PGconn*> others;
    for (;;) {
        PGconn* other = PQconnectdb(asRole.toUtf8().constData());
        if (PQstatus(other) != CONNECTION_OK) {
            PQfinish(other);
            break;
        }
        others.push_back(other);
    }
    const quint16 port = quint16(server.baseUrl().port());
    TimedHealth health;
    int written = 0;
    for (auto _ : state) {
        health.start(port);
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; clock.elapsed() < qint64(seconds()) * 1000; ++i) {
            const auto answer = client.call(
                {{"op", "commit"},
                 {"writes", json::array({setWrite(QStringLiteral("mk_users/good/t/%1").arg(i), i)})}});
            written += answer && answer->value("ok", false) ? 1 : 0;
            wait(100);
        }
        health.finish();
    }
    for (PGconn* other : others)
        PQfinish(other);
    state.counters["connections_left_to_others"] = double(others.size());
    state.counters["commits_ok"] = written;
    health.report(state);
}
BENCHMARK(BM_HealthAtTheDatabasesConnectionLimit)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace attack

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
    if (QFile load(QStringLiteral("/proc/loadavg")); load.open(QIODevice::ReadOnly))
        benchmark::AddCustomContext("load_average", load.readAll().trimmed().toStdString());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
