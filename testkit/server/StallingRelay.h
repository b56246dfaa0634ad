#pragma once

#include <QString>
#include <QThread>
#include <atomic>
#include <memory>

namespace mk::cloud::testkit {
class PostgresCluster;
}

namespace mk::server::testkit {

// A loopback TCP relay to a Unix socket (a PostgreSQL cluster's), on a thread
// of its own, that a test can make stall: while stalled it keeps every
// connection open and takes what either side sends, but passes nothing on,
// as a network hop that stops forwarding does; nothing is refused or closed.
// Once resumed it passes on what waited. It can also cut: drop every
// connection and take no new one, as a database that stops does.
class StallingRelay {
public:
    explicit StallingRelay(QString unixSocketPath);
    ~StallingRelay();

    quint16 port() const { return m_port; }
    // From any thread.
    void stall();
    // Stalls as soon as a client sends something that holds `text` (a
    // statement), before passing it on: the statement's answer never comes.
    void stallAtClientText(const QByteArray& text);
    void cut();
    void resume();

private:
    class Worker;

    QThread m_thread;
    Worker* m_worker = nullptr; // lives on m_thread
    quint16 m_port = 0;
};

// A new database of `cluster` reached over TCP through a relay of its own:
// the relay, the connection string that goes through it, and the one that
// goes straight to the database; no relay (the reason in *why) when the
// database could not be made.
struct RelayedDatabase {
    std::unique_ptr<StallingRelay> relay;
    QString connection;
    QString direct;
};
RelayedDatabase relayedDatabase(cloud::testkit::PostgresCluster& cluster, QString* why);

} // namespace mk::server::testkit
