/*
 * Relays WebSocket text messages between clients and one server, and spoils chosen requests on the
 * way. The outer class is a thin handle: its worker lives on a thread of its own, where sockets
 * are accepted, paired with an upstream socket and cut. A client's message goes through the
 * policy, which decides whether it is forwarded, answered here or marked so that its answer is
 * lost. Calls that touch sockets or the server address are posted to that thread, while the policy
 * is shared under a mutex.
 */
#include "testkit/server/FaultyWireRelay.h"

#include "cloud/docdb/Wire.h"

#include <QHostAddress>
#include <QPointer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <mutex>
#include <set>

namespace mk::server::testkit {

using json = nlohmann::json;

class FaultyWireRelay::Worker : public QWebSocketServer {
public:
    Worker(QUrl server, std::atomic<int>& faults)
        : QWebSocketServer(QStringLiteral("relay"), QWebSocketServer::NonSecureMode),
          m_server(std::move(server)),
          m_faults(faults)
    {
        connect(this, &QWebSocketServer::newConnection, this, &Worker::take);
    }

    void setPolicy(Policy policy)
    {
        std::lock_guard lock(m_mutex);
        m_policy = std::move(policy);
    }
    void setServer(QUrl server) { m_server = std::move(server); }

    void cutAll()
    {
        // Walks a copy, since cut() erases from m_pairs and would invalidate the iterator in use.
        const auto pairs = m_pairs;
        for (const auto& pair : pairs)
            cut(pair.first, pair.second);
    }

private:
    void take()
    {
        while (QWebSocket* client = nextPendingConnection()) {
            client->setParent(this);
            auto* upstream = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
            upstream->setMaxAllowedIncomingMessageSize(512 * 1024 * 1024);
            client->setMaxAllowedIncomingMessageSize(512 * 1024 * 1024);
            m_pairs.emplace(client, upstream);
            // What the client sends before the server's side is open waits.
            auto waiting = std::make_shared<QStringList>();
            // Ids whose answer is to be lost.
            auto losing = std::make_shared<std::set<qint64>>();
            // Guarded pointers turn null once a socket is deleted, so a late message handler
            // returns early.
            const QPointer<QWebSocket> c(client);
            const QPointer<QWebSocket> u(upstream);
            connect(upstream, &QWebSocket::connected, this, [u, waiting] {
                for (const QString& text : *waiting)
                    u->sendTextMessage(text);
                waiting->clear();
            });
            connect(client, &QWebSocket::textMessageReceived, this, [this, c, u, waiting, losing](const QString& text) {
                if (!c || !u)
                    return;
                const json request = json::parse(text.toStdString(), nullptr, false);
                Fault fault = Fault::none;
                {
                    // The lock is held while the policy runs, so a policy must not call
                    // setPolicy() itself.
                    std::lock_guard lock(m_mutex);
                    if (m_policy && request.is_object())
                        fault = m_policy(request);
                }
                if (fault == Fault::refuseUnavailable && request.contains("id")) {
                    ++m_faults;
                    c->sendTextMessage(QString::fromStdString(
                        json{{"id", request["id"]},
                             {"error", docdb::wire::fromError(docdb::Error::unavailable(
                                           QStringLiteral("The server cannot take writes right now.")))}}
                            .dump()));
                    return;
                }
                // Noted before the request is forwarded. With id 7, the server still gets the
                // request, earlier answers still pass, and the answer carrying 7 triggers the cut.
                // A request without an integer id is forwarded with its answer intact.
                if (fault == Fault::loseAnswerAndCut && request.contains("id") && request["id"].is_number_integer())
                    losing->insert(request["id"].get<qint64>());
                if (u->state() == QAbstractSocket::ConnectedState)
                    u->sendTextMessage(text);
                else
                    waiting->push_back(text);
            });
            connect(upstream, &QWebSocket::textMessageReceived, this, [this, c, u, losing](const QString& text) {
                if (!c || !u)
                    return;
                // Answers are parsed only while an id is waiting to be lost; otherwise text passes
                // through untouched.
                if (!losing->empty()) {
                    const json answer = json::parse(text.toStdString(), nullptr, false);
                    if (answer.is_object() && answer.contains("id") && answer["id"].is_number_integer() &&
                        losing->count(answer["id"].get<qint64>())) {
                        ++m_faults;
                        cut(c, u);
                        return;
                    }
                }
                c->sendTextMessage(text);
            });
            connect(client, &QWebSocket::disconnected, this, [this, c, u] { cut(c, u); });
            connect(upstream, &QWebSocket::disconnected, this, [this, c, u] { cut(c, u); });
            upstream->open(m_server);
        }
    }

    void cut(QWebSocket* client, QWebSocket* upstream)
    {
        // Both ends and cutAll() can ask for the same pair; after the first call it is no longer
        // found and the rest do nothing.
        const auto it = m_pairs.find(client);
        if (it == m_pairs.end())
            return;
        m_pairs.erase(it);
        // Handlers go first, so that aborting does not re-enter here through disconnected.
        // Deletion is deferred because this may run inside a signal of one of these sockets.
        client->disconnect(this);
        upstream->disconnect(this);
        client->abort();
        upstream->abort();
        client->deleteLater();
        upstream->deleteLater();
    }

    QUrl m_server;
    // Counts refusals sent and answers dropped, not plain cutAll() calls.
    std::atomic<int>& m_faults;
    std::mutex m_mutex;
    Policy m_policy;
    std::map<QWebSocket*, QWebSocket*> m_pairs;
};

FaultyWireRelay::FaultyWireRelay(QUrl server)
{
    m_thread.setObjectName(QStringLiteral("faulty-relay"));
    m_worker = new Worker(std::move(server), m_faults);
    m_worker->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
    // Blocks until the port is known, so url() can read m_port without a lock.
    QMetaObject::invokeMethod(
        m_worker,
        [this] {
            m_worker->listen(QHostAddress::LocalHost, 0);
            m_port = m_worker->serverPort();
        },
        Qt::BlockingQueuedConnection);
}

FaultyWireRelay::~FaultyWireRelay()
{
    // Sockets must be closed on their own thread, while its event loop still runs; hence this
    // comes before quit().
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker] { w->cutAll(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

QUrl FaultyWireRelay::url() const
{
    return QUrl(QStringLiteral("ws://127.0.0.1:%1/v1/docdb").arg(m_port));
}

void FaultyWireRelay::setPolicy(Policy policy)
{
    // Called directly under the worker's mutex, so the new policy holds for the next message once
    // this returns.
    m_worker->setPolicy(std::move(policy));
}

void FaultyWireRelay::setServer(QUrl server)
{
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker, server = std::move(server)]() mutable { w->setServer(std::move(server)); },
        Qt::BlockingQueuedConnection);
}

void FaultyWireRelay::cutAll()
{
    // Queued, so this returns before the connections are cut.
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker] { w->cutAll(); }, Qt::QueuedConnection);
}

} // namespace mk::server::testkit
