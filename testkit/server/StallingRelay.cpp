/*
 * Joins each TCP client to a Unix socket through a pump, a function that moves whatever waits in
 * either direction unless the relay is stalled. Socket signals run the pumps, and resuming runs
 * them all once more by hand. The stalled and cut states cover the whole relay and are changed
 * only on the worker's thread, through calls that block until done. relayedDatabase() builds on
 * this: it makes a database, puts a relay before the cluster's socket and returns connection
 * strings for both ways in.
 */
#include "testkit/server/StallingRelay.h"
#include "testkit/cloud/postgres/PostgresCluster.h"

#include <QHostAddress>
#include <QLocalSocket>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

namespace mk::server::testkit {

class StallingRelay::Worker : public QTcpServer {
public:
    explicit Worker(QString path) : m_path(std::move(path))
    {
        connect(this, &QTcpServer::newConnection, this, &Worker::take);
    }

    void setStalled(bool stalled)
    {
        m_stalled = stalled;
        // Stalling and resuming both end a cut, so new connections are taken again; those that
        // were cut stay closed.
        m_cut = false;
        // Bytes that came during the stall have already given their signal, and no other may
        // follow, so each pump is run here. If one of them meets the stall text, the rest return
        // at once.
        if (!stalled)
            for (const auto& pump : m_pumps)
                pump();
    }

    void stallAt(const QByteArray& text) { m_stallAt = text; }

    void cut()
    {
        m_cut = true;
        m_pumps.clear();
        for (QObject* child : children())
            if (auto* socket = qobject_cast<QTcpSocket*>(child))
                socket->abort();
            else if (auto* local = qobject_cast<QLocalSocket*>(child))
                local->abort();
    }

private:
    void take()
    {
        while (QTcpSocket* client = nextPendingConnection()) {
            client->setParent(this);
            // The port keeps listening during a cut, so a new client is accepted and then dropped,
            // not refused.
            if (m_cut) {
                client->abort();
                client->deleteLater();
                continue;
            }
            auto* database = new QLocalSocket(this);
            const QPointer<QTcpSocket> c(client);
            const QPointer<QLocalSocket> d(database);
            // Holds guarded pointers because m_pumps keeps the function after its sockets may be
            // gone; it then does nothing.
            const auto pump = [this, c, d] {
                if (m_stalled || !c || !d)
                    return;
                // Peeking leaves the text in the buffer, so resuming passes it on. The text is
                // cleared first, so it stalls once and does not match again on resume. The stall
                // then holds for every connection, not only this one.
                if (!m_stallAt.isEmpty() && c->peek(c->bytesAvailable()).contains(m_stallAt)) {
                    m_stallAt.clear();
                    m_stalled = true;
                    return;
                }
                // Until the database side is connected the bytes stay in the client's buffer; its
                // connected signal runs the pump again.
                if (d->state() == QLocalSocket::ConnectedState && c->bytesAvailable() > 0)
                    d->write(c->readAll());
                if (c->state() == QAbstractSocket::ConnectedState && d->bytesAvailable() > 0)
                    c->write(d->readAll());
            };
            m_pumps.push_back(pump);
            connect(database, &QLocalSocket::connected, this, pump);
            connect(client, &QTcpSocket::readyRead, this, pump);
            connect(database, &QLocalSocket::readyRead, this, pump);
            // Closes do not go through the pump, so one is handed on even during a stall.
            connect(client, &QTcpSocket::disconnected, database, &QLocalSocket::disconnectFromServer);
            connect(database, &QLocalSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
            // A local socket may connect within this call, so the signals have to be connected
            // before it.
            database->connectToServer(m_path);
        }
    }

    QString m_path;
    bool m_stalled = false;
    bool m_cut = false;
    QByteArray m_stallAt;
    std::vector<std::function<void()>> m_pumps;
};

StallingRelay::StallingRelay(QString unixSocketPath)
{
    m_thread.setObjectName(QStringLiteral("stalling-relay"));
    m_worker = new Worker(std::move(unixSocketPath));
    m_worker->moveToThread(&m_thread);
    m_thread.start();
    QMetaObject::invokeMethod(
        m_worker,
        [this] {
            m_worker->listen(QHostAddress::LocalHost, 0);
            m_port = m_worker->serverPort();
        },
        Qt::BlockingQueuedConnection);
}

StallingRelay::~StallingRelay()
{
    // The worker's sockets belong to its thread, so it is deleted there. This has to come before
    // quit(), because the blocking call needs the thread's event loop to run it.
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker] { delete w; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void StallingRelay::stall()
{
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker] { w->setStalled(true); }, Qt::BlockingQueuedConnection);
}

void StallingRelay::stallAtClientText(const QByteArray& text)
{
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker, text] { w->stallAt(text); }, Qt::BlockingQueuedConnection);
}

void StallingRelay::cut()
{
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker] { w->cut(); }, Qt::BlockingQueuedConnection);
}

void StallingRelay::resume()
{
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker] { w->setStalled(false); }, Qt::BlockingQueuedConnection);
}

RelayedDatabase relayedDatabase(cloud::testkit::PostgresCluster& cluster, QString* why)
{
    const QString database = cluster.createDatabase(why);
    // Takes the name out of the connection string: "host=/tmp/pg dbname=t7" gives "t7". A string
    // without a dbname gives an empty name, which is handled as a failure below.
    const QString name = QRegularExpression(QStringLiteral("dbname=(\\S+)")).match(database).captured(1);
    if (name.isEmpty()) {
        // A reason that is already there is kept.
        if (why && why->isEmpty())
            *why = QStringLiteral("no database name in \"%1\"").arg(database);
        return {};
    }
    // PostgreSQL names its socket file after its port, so 5432 here is part of a file name. The
    // TCP port that clients use is the relay's own.
    auto relay = std::make_unique<StallingRelay>(cluster.socketDir() + QStringLiteral("/.s.PGSQL.5432"));
    const QString connection =
        QStringLiteral("host=127.0.0.1 port=%1 user=marrowick dbname=%2").arg(relay->port()).arg(name);
    // The relay is moved out only now, after its port was read. The caller owns it, and the first
    // string works only while it lives.
    return {std::move(relay), connection, database};
}

} // namespace mk::server::testkit
