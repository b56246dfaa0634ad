#include "cloud/docdb/RemoteBackend.h"

#include "cloud/docdb/RemoteConnection.h"
#include "cloud/docdb/TokenRefreshHandoff.h"
#include "cloud/docdb/Wire.h"

#include <QDeadlineTimer>
#include <algorithm>

namespace mk::docdb {

using json = nlohmann::json;

namespace {

std::atomic<quint64> nextTarget{1};

Error lost()
{
    return Error::unavailable(
        QStringLiteral("The connection to the server was lost; the request may or may not have been carried out."));
}

} // namespace

RemoteBackend::RemoteBackend(Options options)
    : m_options(std::move(options)), m_refresh(std::make_shared<TokenRefreshHandoff>())
{
    m_thread.setObjectName(QStringLiteral("docdb-remote"));
    m_connection = new RemoteConnection(m_options.url, m_options.tls);
    m_connection->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_connection, &QObject::deleteLater);
    m_thread.start();
    QMetaObject::invokeMethod(m_connection, [c = m_connection] { c->start(); });
}

RemoteBackend::~RemoteBackend()
{
    m_thread.quit();
    m_thread.wait();
}

void RemoteBackend::setIdToken(const QString& idToken)
{
    QMetaObject::invokeMethod(m_connection, [c = m_connection, idToken] { c->setIdToken(idToken); });
}

void RemoteBackend::setTokenRefresher(QObject* context, std::function<void()> refresh)
{
    RemoteConnection::TokenRefresher ask;
    if (context && refresh)
        ask = [handoff = m_refresh](std::function<void()> done) { handoff->request(std::move(done)); };
    m_refresh->set(context, std::move(refresh));
    QMetaObject::invokeMethod(m_connection, [c = m_connection, ask = std::move(ask)]() mutable {
        c->setTokenRefresher(std::move(ask));
    });
}

bool RemoteBackend::isConnected() const
{
    return m_connection->connected;
}

bool RemoteBackend::waitConnected(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!m_connection->connected && !deadline.hasExpired()) {
        m_refresh->serveHere();
        QThread::msleep(5);
    }
    return m_connection->connected;
}

namespace {

// Waits for the connection's answer. A token refresh the connection needs
// from this very thread runs here meanwhile: until it is done the answer
// cannot come, and this thread's event loop is not turning.
bool awaitAnswer(std::future<RemoteConnection::Answer>& future, int timeoutMs, TokenRefreshHandoff& refresh)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        refresh.serveHere();
        const qint64 slice = std::clamp<qint64>(deadline.remainingTime(), 0, 10);
        if (future.wait_for(std::chrono::milliseconds(slice)) == std::future_status::ready)
            return true;
        if (deadline.hasExpired())
            return false;
    }
}

// Sends on the connection's thread and waits for the answer.
Result<json> roundTrip(RemoteConnection* connection, TokenRefreshHandoff& refresh, json message, int timeoutMs)
{
    auto promise = std::make_shared<std::promise<RemoteConnection::Answer>>();
    auto future = promise->get_future();
    QMetaObject::invokeMethod(connection, [connection, message = std::move(message), promise]() mutable {
        connection->request(std::move(message), std::move(promise));
    });
    if (!awaitAnswer(future, timeoutMs, refresh))
        return Error{ErrorCode::deadlineExceeded,
                     QStringLiteral("The server did not answer in time; the request may or may not have been carried out.")};
    auto answer = future.get();
    if (!answer)
        return lost();
    if (answer->contains("error"))
        return wire::toError((*answer)["error"]);
    return std::move(*answer);
}

} // namespace

Result<DocumentSnapshot> RemoteBackend::get(const Access&, const ResourcePath& path)
{
    if (!path.isValid())
        return *path.error();
    auto answer = roundTrip(m_connection, *m_refresh, {{"op", "get"}, {"path", path.toString().toStdString()}}, m_options.requestTimeoutMs);
    if (!answer.ok())
        return answer.error();
    return wire::toSnapshot(answer->value("doc", json()));
}

Result<QuerySnapshot> RemoteBackend::runQuery(const Access&, const QueryDefinition& query)
{
    if (query.error)
        return *query.error;
    auto answer = roundTrip(m_connection, *m_refresh, {{"op", "query"}, {"query", wire::fromQuery(query)}}, m_options.requestTimeoutMs);
    if (!answer.ok())
        return answer.error();
    return wire::toQuerySnapshot(answer->value("snapshot", json()));
}

Status RemoteBackend::commit(const Access&, std::vector<Mutation> mutations, const std::vector<Engine::ReadVersion>& reads,
                             bool* conflict)
{
    for (const Mutation& m : mutations)
        if (auto err = validateMutation(m))
            return err;
    json writes = json::array();
    for (const Mutation& m : mutations)
        writes.push_back(wire::fromMutation(m));
    json message{{"op", "commit"}, {"writes", std::move(writes)}};
    if (conflict) {
        json r = json::array();
        for (const auto& read : reads)
            r.push_back({{"path", read.path.toString().toStdString()}, {"version", read.version}});
        message["reads"] = std::move(r);
    }
    auto promise = std::make_shared<std::promise<RemoteConnection::Answer>>();
    auto future = promise->get_future();
    QMetaObject::invokeMethod(m_connection, [c = m_connection, message = std::move(message), promise]() mutable {
        c->request(std::move(message), std::move(promise));
    });
    if (!awaitAnswer(future, m_options.requestTimeoutMs, *m_refresh))
        return Error{ErrorCode::deadlineExceeded,
                     QStringLiteral("The server did not answer in time; the write may or may not have happened.")};
    auto answer = future.get();
    if (!answer)
        return lost();
    if (answer->contains("error")) {
        if (conflict)
            *conflict = answer->value("conflict", false);
        return wire::toError((*answer)["error"]);
    }
    return std::nullopt;
}

quint64 RemoteBackend::listenDocument(std::shared_ptr<const ClientLink> client, const ResourcePath& path,
                                      std::shared_ptr<ListenerFlag> flag, DocumentCallback callback)
{
    const quint64 target = nextTarget++;
    RemoteConnection::Listener listener{std::move(client), std::move(flag),
                                        json{{"op", "listen"}, {"path", path.toString().toStdString()}},
                                        std::move(callback), {}, std::nullopt, false};
    QMetaObject::invokeMethod(m_connection, [c = m_connection, target, listener = std::move(listener)]() mutable {
        c->addListener(qint64(target), std::move(listener));
    });
    return target;
}

quint64 RemoteBackend::listenQuery(std::shared_ptr<const ClientLink> client, const QueryDefinition& query,
                                   std::shared_ptr<ListenerFlag> flag, QueryCallback callback)
{
    const quint64 target = nextTarget++;
    if (query.error) {
        const Error error = *query.error;
        if (QObject* context = client->context.data())
            QMetaObject::invokeMethod(context, [flag, callback, error] {
                if (flag->active.exchange(false))
                    callback(error);
            }, Qt::QueuedConnection);
        return target;
    }
    RemoteConnection::Listener listener{std::move(client), std::move(flag),
                                        json{{"op", "listen"}, {"query", wire::fromQuery(query)}}, {}, std::move(callback),
                                        std::nullopt, false};
    QMetaObject::invokeMethod(m_connection, [c = m_connection, target, listener = std::move(listener)]() mutable {
        c->addListener(qint64(target), std::move(listener));
    });
    return target;
}

void RemoteBackend::removeListener(quint64 id)
{
    QMetaObject::invokeMethod(m_connection, [c = m_connection, id] { c->removeListener(qint64(id)); });
}

void RemoteBackend::detachClient(const ClientLink* client)
{
    QMetaObject::invokeMethod(m_connection, [c = m_connection, client] { c->detachClient(client); });
}

} // namespace mk::docdb
