#include "testkit/server/FaultInjectionRun.h"

#include "cloud/auth/AuthServer.h"
#include "cloud/auth/SigningKeyStore.h"
#include "cloud/docdb/Database.h"
#include "cloud/docdb/RemoteBackend.h"
#include "cloud/docdb/WriteBatch.h"
#include "testkit/cloud/docdb/FullDiskVfs.h"
#include "testkit/cloud/postgres/PostgresCluster.h"
#include "testkit/server/FaultyWireRelay.h"
#include "testkit/server/ServerProcess.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTimer>
#include <map>
#include <random>
#include <sqlite3.h>

namespace mk::server::testkit {

using namespace mk::docdb;
using json = nlohmann::json;

namespace {

const QString kUser = QStringLiteral("alice");
constexpr int kDocsPerTree = 6;

// What a device meant a document to be: its fields, or none (deleted).
using Meant = std::optional<std::map<QString, qint64>>;

// One running app: its queue file, its connection and what it meant.
struct Device {
    QString name;
    QString file;
    // A copy of the queue taken at an earlier quit, to be put back.
    QString olderCopy;
    // Another app uses the same file: it is never replaced under them.
    bool shared = false;
    // Makes no edits for now (while it drains before a quit).
    bool paused = false;
    std::unique_ptr<FaultyWireRelay> relay;
    std::shared_ptr<RemoteBackend> backend;
    std::unique_ptr<Database> db;
    std::map<QString, Meant> meant;
    qint64 counted = 0;
    qint64 made = 0;
    qint64 answered = 0;
    qint64 acknowledged = 0;
    qint64 refused = 0;
    std::atomic<int> loseNext{0};
    std::atomic<int> refuseNext{0};
};

void turn(int ms)
{
    QDeadlineTimer until(ms);
    while (!until.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

QString signIn(ServerProcess& server, const auth::AuthServer& mint)
{
    auto custom = mint.createCustomToken(kUser);
    if (!custom.ok())
        return {};
    QNetworkAccessManager manager;
    QUrl url = server.baseUrl();
    url.setPath(QStringLiteral("/v1/auth/signIn"));
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply* reply = manager.post(request,
                                        QByteArray::fromStdString(json{{"customToken", custom->toStdString()}}.dump()));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    const json answer = json::parse(reply->readAll().toStdString(), nullptr, false);
    reply->deleteLater();
    return answer.is_object() ? QString::fromStdString(answer.value("idToken", std::string())) : QString();
}

QString docPath(const Device& d, const char* tree, int k)
{
    return QStringLiteral("mk_users/%1/%2/%3-%4").arg(kUser, QLatin1String(tree), d.name).arg(k);
}

QString journalPath(const Device& d)
{
    return QStringLiteral("mk_users/%1/stats/journal-%2").arg(kUser, d.name);
}

QString counterPath(const Device& d)
{
    return QStringLiteral("mk_users/%1/stats/counter-%2").arg(kUser, d.name);
}

// One edit of the stream, with what it means kept beside the device.
void edit(Device& d, std::mt19937& random, FaultRunFigures& figures)
{
    const qint64 n = ++d.made;
    ++figures.writesMade;
    WriteBatch batch = d.db->batch();
    const int op = int(random() % 6);
    const char* tree = random() % 2 ? "tasks" : "notes";
    const int k = int(random() % kDocsPerTree);
    const QString path = docPath(d, tree, k);
    switch (op) {
    case 0:
        batch.set(d.db->document(path), {{"v", n}});
        d.meant[path] = std::map<QString, qint64>{{QStringLiteral("v"), n}};
        break;
    case 1: {
        batch.set(d.db->document(path), {{"m", n}}, SetOptions::merge());
        Meant& m = d.meant[path];
        if (!m)
            m = std::map<QString, qint64>();
        (*m)[QStringLiteral("m")] = n;
        break;
    }
    case 2:
        batch.set(d.db->document(counterPath(d)), {{"count", FieldValue::increment(1)}}, SetOptions::merge());
        ++d.counted;
        break;
    case 3:
        batch.deleteDocument(d.db->document(path));
        d.meant[path] = std::nullopt;
        break;
    case 4: {
        // A document made once, under a name never used before.
        const QString fresh = QStringLiteral("mk_users/%1/tasks/%2-new%3").arg(kUser, d.name).arg(n);
        batch.set(d.db->document(fresh), {{"v", n}});
        d.meant[fresh] = std::map<QString, qint64>{{QStringLiteral("v"), n}};
        break;
    }
    default: {
        // A move between trees: gone from one, whole in the other.
        const QString to = docPath(d, tree == QLatin1String("tasks") ? "notes" : "tasks", k);
        batch.deleteDocument(d.db->document(path));
        batch.set(d.db->document(to), {{"v", n}, {"moved", 1}});
        d.meant[path] = std::nullopt;
        d.meant[to] = std::map<QString, qint64>{{QStringLiteral("v"), n}, {QStringLiteral("moved"), 1}};
        break;
    }
    }
    batch.set(d.db->document(journalPath(d)), {{"writes", FieldValue::increment(1)}}, SetOptions::merge());
    batch.commit([&d, &figures](const Status& status) {
        ++d.answered;
        if (!status) {
            ++d.acknowledged;
            ++figures.writesAcknowledged;
        } else if (status->code == ErrorCode::unauthenticated || status->code == ErrorCode::permissionDenied) {
            ++d.refused;
            ++figures.signOuts;
            figures.details << QStringLiteral("%1: refused as signed out: %2").arg(d.name, status->toString());
        } else {
            ++d.refused;
            ++figures.refused;
            figures.details << QStringLiteral("%1: refused: %2").arg(d.name, status->toString());
        }
    });
}

// A consistent copy of a queue file, taken through SQLite even while an app
// writes to it (as a backup program or a copied profile would have it).
bool copyQueue(const QString& from, const QString& to)
{
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(to + QLatin1String(suffix));
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(from).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* st = nullptr;
    bool copied = sqlite3_prepare_v2(db, "VACUUM INTO ?", -1, &st, nullptr) == SQLITE_OK;
    const QByteArray name = QFile::encodeName(to);
    copied = copied && sqlite3_bind_text(st, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT) == SQLITE_OK &&
             sqlite3_step(st) == SQLITE_DONE;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return copied;
}

qint64 intAt(const DocumentSnapshot& doc, const QString& field)
{
    const auto v = doc.value(field);
    return v ? v->asInt().value_or(0) : 0;
}

} // namespace

FaultRunFigures runFaultInjection(const FaultRunOptions& options)
{
    FaultRunFigures figures;
    QElapsedTimer clock;
    clock.start();
    QString why;
    auto* cluster = cloud::testkit::PostgresCluster::shared(&why);
    if (!cluster) {
        figures.failure = QStringLiteral("no PostgreSQL: ") + why;
        return figures;
    }
    const QString database = cluster->createDatabase(&why);
    if (database.isEmpty() || !cluster->makeDurable(database, &why)) {
        figures.failure = QStringLiteral("no database: ") + why;
        return figures;
    }
    QTemporaryDir dir;
    const QString keys = dir.filePath(QStringLiteral("keys"));
    auto key = auth::SigningKeyStore::loadOrCreate(keys);
    if (!key.ok()) {
        figures.failure = QStringLiteral("no signing key");
        return figures;
    }
    const auth::AuthServer mint(std::move(*key), auth::AuthServer::defaultProjectId);

    std::vector<std::unique_ptr<ServerProcess>> servers;
    std::vector<quint16> ports;
    const auto startServer = [&](size_t i) {
        auto server = std::make_unique<ServerProcess>(options.serverProgram);
        const QString listen = QStringLiteral("127.0.0.1:%1").arg(i < ports.size() ? ports[i] : 0);
        if (!server->start({"--database", database, "--key-folder", keys, "--listen", listen})) {
            figures.failure = QStringLiteral("the server did not start: ") + server->output();
            return false;
        }
        if (i < servers.size()) {
            servers[i] = std::move(server);
        } else {
            ports.push_back(quint16(server->baseUrl().port()));
            servers.push_back(std::move(server));
        }
        return true;
    };
    if (!startServer(0) || !startServer(1))
        return figures;
    const QString token = signIn(*servers[0], mint);
    if (token.isEmpty()) {
        figures.failure = QStringLiteral("no sign-in");
        return figures;
    }

    std::mt19937 random(options.seed);
    std::vector<std::unique_ptr<Device>> devices;
    const auto launch = [&](Device& d) {
        d.backend = std::make_shared<RemoteBackend>(
            RemoteBackend::Options{d.relay->url(), std::nullopt, 10'000, d.file});
        d.backend->setIdToken(token);
        d.db = std::make_unique<Database>(d.backend);
        d.db->setCaller(CallerIdentity{kUser, std::nullopt, std::nullopt});
    };
    const auto addDevice = [&](const QString& name, const QString& file, size_t server) -> Device& {
        auto d = std::make_unique<Device>();
        d->name = name;
        d->file = file;
        d->relay = std::make_unique<FaultyWireRelay>(servers[server % servers.size()]->webSocketUrl());
        Device* raw = d.get();
        d->relay->setPolicy([raw](const json& request) {
            if (request.value("op", std::string()) != "commit")
                return FaultyWireRelay::Fault::none;
            if (raw->loseNext.exchange(0))
                return FaultyWireRelay::Fault::loseAnswerAndCut;
            if (raw->refuseNext.exchange(0))
                return FaultyWireRelay::Fault::refuseUnavailable;
            return FaultyWireRelay::Fault::none;
        });
        launch(*d);
        devices.push_back(std::move(d));
        return *devices.back();
    };
    // The app quits: writes not answered yet stay in its queue for the next run.
    const auto quit = [&](Device& d) {
        d.db.reset();
        d.backend.reset();
        figures.carriedOver += d.made - d.answered;
        d.answered = d.made;
    };
    // Waits, without new edits from the app, until its queue is empty.
    const auto drainBeforeQuit = [&](Device& d) {
        d.paused = true;
        QDeadlineTimer until(options.drainTimeoutMs);
        while ((d.answered < d.made || d.backend->pendingWriteCount() > 0) && !until.hasExpired())
            turn(20);
        d.paused = false;
        if (d.answered < d.made || d.backend->pendingWriteCount() > 0) {
            figures.failure = QStringLiteral("%1 did not drain before it quit").arg(d.name);
            return false;
        }
        return true;
    };
    for (int i = 0; i < 2; ++i) {
        Device& d = addDevice(QStringLiteral("d%1").arg(i), dir.filePath(QStringLiteral("d%1-writes.sqlite").arg(i)),
                              size_t(i));
        // The copy a later fault puts back: the queue as it was at the start.
        d.olderCopy = d.file + QStringLiteral(".older");
        if (!copyQueue(d.file, d.olderCopy)) {
            figures.failure = QStringLiteral("cannot copy a queue");
            return figures;
        }
    }

    QTimer edits;
    QObject::connect(&edits, &QTimer::timeout, [&] {
        for (auto& d : devices)
            if (d->db && !d->paused)
                edit(*d, random, figures);
    });
    edits.start(options.editIntervalMs);
    while (figures.faults < options.faults) {
        turn(options.faultIntervalMs / 2 + int(random() % unsigned(options.faultIntervalMs)));
        // Every tenth fault changes an app's history, the six kinds in
        // turn, for an app it can happen to (a file another app has open is
        // never replaced, and only a device's first app has an older copy);
        // the others are the network's, the servers' and the database's.
        const int history = figures.faults % 10 == 9 ? (figures.faults / 10) % 6 : -1;
        std::vector<Device*> candidates;
        for (auto& each : devices)
            if (history < 0 || history == 4 ||
                (!each->shared && (!each->olderCopy.isEmpty() || history == 0 || history == 2 || history == 5)))
                candidates.push_back(each.get());
        if (candidates.empty())
            candidates.push_back(devices.front().get());
        Device& d = *candidates[random() % candidates.size()];
        const unsigned roll = random() % 100;
        ++figures.faults;
        const bool own = !d.olderCopy.isEmpty();
        if (history == 0 && !d.shared) {
            // Quits with writes waiting; the queue is copied away and back
            // (a backup restored) before the app starts again.
            quit(d);
            const QString away = d.file + QStringLiteral(".away");
            if (!copyQueue(d.file, away) || !copyQueue(away, d.file)) {
                figures.failure = QStringLiteral("cannot copy a queue");
                return figures;
            }
            launch(d);
            ++figures.restartsCopiedBack;
        } else if (history == 1 && !d.shared && own) {
            // The queue goes back to the copy taken when the app first
            // started: its counter goes back, and the next writes take
            // sequences the server has seen.
            if (!drainBeforeQuit(d))
                return figures;
            quit(d);
            if (!copyQueue(d.olderCopy, d.file)) {
                figures.failure = QStringLiteral("cannot copy a queue");
                return figures;
            }
            launch(d);
            ++figures.olderCopiesPutBack;
        } else if (history == 2 && !d.shared) {
            // The app starts while the disk is full: no edits meanwhile (they
            // would fail as on any full disk), the waiting ones go out.
            edits.stop();
            quit(d);
            {
                docdb::testkit::FullDiskVfs disk;
                disk.setMode(docdb::testkit::FullDiskVfs::Mode::full);
                launch(d);
                turn(300);
                disk.setMode(docdb::testkit::FullDiskVfs::Mode::working);
            }
            edits.start(options.editIntervalMs);
            ++figures.fullDiskOpens;
        } else if (history == 5 && !d.shared) {
            // The app starts while its queue cannot be opened at all (no room
            // even to open it): the queue is left as it is, and the next start
            // that can open it sends what waited there. No edits meanwhile:
            // they would be kept in memory only, as the user is told.
            edits.stop();
            quit(d);
            {
                docdb::testkit::FullDiskVfs disk;
                disk.setMode(docdb::testkit::FullDiskVfs::Mode::cannotOpen);
                launch(d);
                turn(300);
                quit(d);
                disk.setMode(docdb::testkit::FullDiskVfs::Mode::working);
            }
            launch(d);
            edits.start(options.editIntervalMs);
            ++figures.queuesOutOfReach;
        } else if (history == 3 && figures.secondApps < 1 && !d.shared && own) {
            // A second app on the same profile: its own connection and edits
            // (one such profile, so the other's file can still be replaced).
            Device& second = addDevice(d.name + QStringLiteral("s"), d.file, random());
            second.shared = true;
            d.shared = true;
            ++figures.secondApps;
        } else if (history == 4 && figures.profileCopies < 2) {
            // The profile is copied while the app runs, and a new app starts
            // on the copy.
            const QString name = d.name + QStringLiteral("c%1").arg(figures.profileCopies);
            const QString copy = dir.filePath(name + QStringLiteral("-writes.sqlite"));
            if (!copyQueue(d.file, copy)) {
                figures.failure = QStringLiteral("cannot copy a queue");
                return figures;
            }
            addDevice(name, copy, random());
            ++figures.profileCopies;
        } else if (roll < 50) {
            d.relay->cutAll();
            ++figures.cuts;
        } else if (roll < 75) {
            d.loseNext = 1;
            ++figures.lostAnswers;
        } else if (roll < 88) {
            d.refuseNext = 1;
            ++figures.refusedOnce;
        } else if (roll < 95) {
            const size_t i = random() % servers.size();
            servers[i]->kill();
            turn(100);
            if (!startServer(i))
                return figures;
            ++figures.serverKills;
        } else {
            cluster->stopImmediately();
            turn(300);
            if (!cluster->startAgain(&why)) {
                figures.failure = QStringLiteral("PostgreSQL did not start again: ") + why;
                return figures;
            }
            ++figures.databaseRestarts;
        }
    }
    edits.stop();
    for (auto& d : devices)
        d->relay->setPolicy({});

    // Every write goes out and is answered once the faults stop.
    QDeadlineTimer drain(options.drainTimeoutMs);
    const auto drained = [&] {
        for (auto& d : devices)
            if (d->answered < d->made || d->backend->pendingWriteCount() > 0)
                return false;
        return true;
    };
    while (!drained() && !drain.hasExpired())
        turn(20);
    if (!drained()) {
        for (auto& d : devices)
            figures.details << QStringLiteral("%1: %2 of %3 answered, %4 kept")
                                   .arg(d->name)
                                   .arg(d->answered)
                                   .arg(d->made)
                                   .arg(d->backend->pendingWriteCount());
        figures.failure = QStringLiteral("the queues did not drain");
    }

    // The server's state, read straight from one server.
    auto reader = std::make_shared<RemoteBackend>(
        RemoteBackend::Options{servers[0]->webSocketUrl(), std::nullopt, 10'000, QString()});
    reader->setIdToken(token);
    Database db(reader);
    db.setCaller(CallerIdentity{kUser, std::nullopt, std::nullopt});
    if (!reader->waitConnected(10'000)) {
        figures.failure = QStringLiteral("cannot read the result");
        return figures;
    }
    std::map<QString, DocumentSnapshot> stored;
    for (const char* tree : {"tasks", "notes", "stats"}) {
        auto all = QCoro::waitFor(
            db.collection(QStringLiteral("mk_users/%1/%2").arg(kUser, QLatin1String(tree))).get());
        if (!all.ok()) {
            figures.failure = QStringLiteral("cannot read the result: ") + all.error().toString();
            return figures;
        }
        for (const DocumentSnapshot& doc : all->documents())
            stored.emplace(doc.path().toString(), doc);
    }
    for (auto& d : devices) {
        const auto journal = stored.find(journalPath(*d));
        const qint64 applied = journal == stored.end() ? 0 : intAt(journal->second, QStringLiteral("writes"));
        // Every write not refused goes through, acknowledged or carried over
        // to the app's next run.
        if (applied < d->made - d->refused)
            figures.lost += d->made - d->refused - applied;
        if (applied > d->made)
            figures.duplicated += applied - d->made;
        const auto counter = stored.find(counterPath(*d));
        const qint64 counted = counter == stored.end() ? 0 : intAt(counter->second, QStringLiteral("count"));
        if (counted != d->counted) {
            figures.details << QStringLiteral("%1: counter %2, counted %3").arg(d->name).arg(counted).arg(d->counted);
            (counted > d->counted ? figures.duplicated : figures.lost) += std::abs(counted - d->counted);
        }
        for (const auto& [path, meant] : d->meant) {
            const auto it = stored.find(path);
            const bool exists = it != stored.end();
            if (meant && !exists) {
                ++figures.lost;
                figures.details << QStringLiteral("%1 missing").arg(path);
                continue;
            }
            bool same = exists == bool(meant);
            if (same && meant) {
                same = it->second.data().size() == meant->size();
                for (const auto& [field, value] : *meant)
                    same = same && intAt(it->second, field) == value;
            }
            if (!same) {
                ++figures.reordered;
                figures.details << QStringLiteral("%1 not as last written").arg(path);
            }
        }
    }
    for (auto& d : devices) {
        d->db.reset();
        d->backend.reset();
        d->relay.reset();
    }
    for (auto& s : servers)
        s->stop();
    figures.elapsedMs = clock.elapsed();
    return figures;
}

} // namespace mk::server::testkit
