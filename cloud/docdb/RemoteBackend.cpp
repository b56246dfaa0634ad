#include "cloud/docdb/RemoteBackend.h"

#include "cloud/docdb/RemoteConnection.h"
#include "cloud/docdb/Wire.h"

#include <QDeadlineTimer>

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

RemoteBackend::RemoteBackend(Options options) : m_options(std::move(options))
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

void RemoteBackend::setTokenRefresher(std::function<void(std::function<void()> done)> refresher)
{
    QMetaObject::invokeMethod(m_connection, [c = m_connection, refresher = std::move(refresher)]() mutable {
        c->setTokenRefresher(std::move(refresher));
    });
}

bool RemoteBackend::isConnected() const
{
    return m_connection->connected;
}

bool RemoteBackend::waitConnected(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!m_connection->connected && !deadline.hasExpired())
        QThread::msleep(5);
    return m_connection->connected;
}

namespace {

// Sends on the connection's thread and waits for the answer.
Result<json> roundTrip(RemoteConnection* connection, json message, int timeoutMs)
{
    auto promise = std::make_shared<std::promise<RemoteConnection::Answer>>();
    auto future = promise->get_future();
    QMetaObject::invokeMethod(connection, [connection, message = std::move(message), promise]() mutable {
        connection->request(std::move(message), std::move(promise));
    });
    if (future.wait_for(std::chrono::milliseconds(timeoutMs)) != std::future_status::ready)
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
    auto answer = roundTrip(m_connection, {{"op", "get"}, {"path", path.toString().toStdString()}}, m_options.requestTimeoutMs);
    if (!answer.ok())
        return answer.error();
    return wire::toSnapshot(answer->value("doc", json()));
}

Result<QuerySnapshot> RemoteBackend::runQuery(const Access&, const QueryDefinition& query)
{
    if (query.error)
        return *query.error;
    auto answer = roundTrip(m_connection, {{"op", "query"}, {"query", wire::fromQuery(query)}}, m_options.requestTimeoutMs);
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
    if (future.wait_for(std::chrono::milliseconds(m_options.requestTimeoutMs)) != std::future_status::ready)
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
