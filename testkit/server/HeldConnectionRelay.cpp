/*
 * Joins each accepted client socket to a second socket that connects to the server's port on
 * localhost, and copies bytes between the two from their signals. The constructor moves a worker
 * to its own thread, starts it and waits until it listens. From then on the sockets and the held
 * state are touched only on that thread, where release() is posted as a call. The accepted count
 * is shared with the caller's thread, so it is atomic.
 */
#include "testkit/server/HeldConnectionRelay.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace mk::server::testkit {

class HeldConnectionRelay::Worker : public QTcpServer {
public:
    Worker(quint16 serverPort, std::atomic<int>& accepted) : m_serverPort(serverPort), m_accepted(accepted)
    {
        connect(this, &QTcpServer::newConnection, this, &Worker::take);
    }

    void release()
    {
        m_released = true;
        if (m_held)
            pipe(m_held);
        m_held = nullptr;
    }

private:
    void take()
    {
        while (QTcpSocket* client = nextPendingConnection()) {
            client->setParent(this);
            // The increment runs whatever the rest of the condition says, so every connection is
            // counted. It yields the old value: the first connection sees 0 and is held, the
            // second sees 1 and is piped. After an early release() even the first is piped.
            if (m_accepted++ == 0 && !m_released)
                m_held = client; // whatever it sends waits in its buffer
            else
                pipe(client);
        }
    }

    void pipe(QTcpSocket* client)
    {
        auto* server = new QTcpSocket(this);
        const QPointer<QTcpSocket> peer(client);
        auto forward = [](QTcpSocket* from, QTcpSocket* to) {
            if (to->state() == QAbstractSocket::ConnectedState)
                to->write(from->readAll());
        };
        // A held client's readyRead came before these connections existed, so the server's
        // connected signal has to flush what already waits in the client's buffer.
        connect(server, &QTcpSocket::connected, client, [forward, client, server] { forward(client, server); });
        connect(client, &QTcpSocket::readyRead, server, [forward, client, server] { forward(client, server); });
        connect(server, &QTcpSocket::readyRead, client, [forward, client, server] { forward(server, client); });
        connect(client, &QTcpSocket::disconnected, server, &QTcpSocket::disconnectFromHost);
        connect(server, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
        connect(server, &QTcpSocket::errorOccurred, client, [peer] {
            if (peer)
                peer->disconnectFromHost();
        });
        server->connectToHost(QHostAddress::LocalHost, m_serverPort);
        // The disconnected signal of a client that left earlier will not come again, so its state
        // is checked by hand.
        if (client->state() != QAbstractSocket::ConnectedState)
            server->disconnectFromHost(); // the client left while it was held
    }

    quint16 m_serverPort;
    std::atomic<int>& m_accepted;
    QTcpSocket* m_held = nullptr;
    bool m_released = false;
};

HeldConnectionRelay::HeldConnectionRelay(quint16 serverPort)
{
    m_thread.setObjectName(QStringLiteral("held-relay"));
    m_worker = new Worker(serverPort, m_accepted);
    m_worker->moveToThread(&m_thread);
    // A deferred delete posted on finished still runs on the ending thread, so the worker and its
    // child sockets are gone before wait() returns in the destructor.
    QObject::connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
    // Blocks until the port is stored, so baseUrl() can read m_port without a lock.
    QMetaObject::invokeMethod(
        m_worker,
        [this] {
            m_worker->listen(QHostAddress::LocalHost, 0);
            m_port = m_worker->serverPort();
        },
        Qt::BlockingQueuedConnection);
}

HeldConnectionRelay::~HeldConnectionRelay()
{
    m_thread.quit();
    m_thread.wait();
}

QUrl HeldConnectionRelay::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

void HeldConnectionRelay::release()
{
    // Called from another thread this is only queued, so it may return before the held client is
    // piped.
    QMetaObject::invokeMethod(m_worker, [w = m_worker] { w->release(); });
}

} // namespace mk::server::testkit
