/*
 * Copies bytes between each accepted client and a socket of its own to the current server port,
 * with one shared flag for each pair that turns copying into discarding. The handlers of a pair
 * hold the same flag, so setting it changes both directions and the passing on of closes at once.
 * All this state belongs to the worker's thread. The public calls run there and block until done,
 * so a test can rely on their effect in its next step.
 */
#include "testkit/server/SilentPathRelay.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>
#include <vector>

namespace mk::server::testkit {

class SilentPathRelay::Worker : public QTcpServer {
public:
    Worker(quint16 serverPort, std::atomic<int>& accepted) : m_serverPort(serverPort), m_accepted(accepted)
    {
        connect(this, &QTcpServer::newConnection, this, &Worker::take);
    }

    void silence()
    {
        // Each flag is shared with the handlers of its connection, so they see the change at their
        // next signal.
        for (const auto& flag : m_open)
            *flag = true;
        // Drops only this list's references, as the handlers keep theirs. Connections taken later
        // get a new flag and pass bytes until the next silence().
        m_open.clear();
    }
    // Read only when a connection is taken: one opened to port 5001 stays there after
    // pointAt(5002), and the next goes to 5002.
    void pointAt(quint16 port) { m_serverPort = port; }

private:
    void take()
    {
        while (QTcpSocket* client = nextPendingConnection()) {
            ++m_accepted;
            client->setParent(this);
            auto* server = new QTcpSocket(this);
            auto silent = std::make_shared<bool>(false);
            m_open.push_back(silent);
            // What comes before the other side is open waits in its buffer;
            // on a silent path it is taken and dropped.
            auto forward = [silent](QTcpSocket* from, QTcpSocket* to) {
                // The bytes are read, not left waiting, so the sender's data keeps being taken and
                // it notices no stall.
                if (*silent)
                    from->readAll();
                else if (to->state() == QAbstractSocket::ConnectedState)
                    to->write(from->readAll());
            };
            connect(server, &QTcpSocket::connected, client, [forward, client, server] { forward(client, server); });
            connect(client, &QTcpSocket::readyRead, server, [forward, client, server] { forward(client, server); });
            connect(server, &QTcpSocket::readyRead, client, [forward, client, server] { forward(server, client); });
            // A silent path says nothing of a close either.
            connect(client, &QTcpSocket::disconnected, server, [silent, server] {
                // Once silent, the other socket stays open after this one closes, until its own
                // far end closes or the worker is destroyed.
                if (!*silent)
                    server->disconnectFromHost();
            });
            connect(server, &QTcpSocket::disconnected, client, [silent, client] {
                if (!*silent)
                    client->disconnectFromHost();
            });
            const QPointer<QTcpSocket> peer(client);
            connect(server, &QTcpSocket::errorOccurred, client, [peer, silent] {
                if (peer && !*silent)
                    peer->disconnectFromHost();
            });
            // Comes after the handlers are connected, so no signal of the attempt is missed.
            server->connectToHost(QHostAddress::LocalHost, m_serverPort);
        }
    }

    quint16 m_serverPort;
    std::atomic<int>& m_accepted;
    // Flags of the connections taken since the last silence(), closed ones included; setting one
    // of those changes nothing but the flag.
    std::vector<std::shared_ptr<bool>> m_open;
};

SilentPathRelay::SilentPathRelay(quint16 serverPort)
{
    m_thread.setObjectName(QStringLiteral("silent-relay"));
    m_worker = new Worker(serverPort, m_accepted);
    m_worker->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
    // The port is known only after listen() on the worker's thread, so the constructor waits for
    // it before webSocketUrl() can be called.
    QMetaObject::invokeMethod(
        m_worker,
        [this] {
            m_worker->listen(QHostAddress::LocalHost, 0);
            m_port = m_worker->serverPort();
        },
        Qt::BlockingQueuedConnection);
}

SilentPathRelay::~SilentPathRelay()
{
    m_thread.quit();
    m_thread.wait();
}

QUrl SilentPathRelay::webSocketUrl() const
{
    return QUrl(QStringLiteral("ws://127.0.0.1:%1/v1/docdb").arg(m_port));
}

void SilentPathRelay::silenceOpenConnections()
{
    // Waits for the worker, so a byte sent after the return meets the flag already set. A blocking
    // call like this would deadlock on the worker's own thread.
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker] { w->silence(); }, Qt::BlockingQueuedConnection);
}

void SilentPathRelay::pointAt(quint16 serverPort)
{
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker, serverPort] { w->pointAt(serverPort); }, Qt::BlockingQueuedConnection);
}

} // namespace mk::server::testkit
