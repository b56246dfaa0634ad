#pragma once

#include "server/HeldBudget.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QTcpSocket;

namespace mk::server {

// Every TCP connection of the server passes here before the HTTP server or a
// WebSocket sees it, so no one client can take what the others need:
// - connections are capped in total and per address; a part of the total is
//   kept for signed-in clients, and when the rest is taken by connections
//   that are not signed in, the oldest of those makes room for a new one;
// - an HTTP request's head and body must arrive within a deadline, a body
//   is refused from its declared length before any of it is read (a limit
//   per route), and a connection with nothing asked is closed after a while;
// - the bodies of requests being read and answered, and the messages
//   WebSockets send (before they sign in here, after it in their sessions,
//   see heldBudget()), are bounded together in all and per address, besides
//   each route's own limit, and a socket's buffer holds no more than the
//   body it is reading (or 64 KiB);
// - a WebSocket must sign in within a deadline; once it has, its socket is
//   served elsewhere (see handOver).
// The deadlines of all connections share one timer: each timer of this
// thread makes every object moved off it cost another look (Qt looks
// through all of a thread's timers for each object it moves), so a timer
// per connection made handing a signed-in socket over cost milliseconds
// once thousands of others waited, on the thread that answers every
// handshake and health check.
//
// Invariant: the timers on the gate's thread do not grow with the number of
// connections it watches.
//
// Invariant: a request whose body is within its route's limit and the
// held-bytes budget is read whole and answered, however its bytes are cut
// up on the way in, and the next request on the connection after it too.
class ConnectionGate : public QObject {
    Q_OBJECT
public:
    // What every 503 of the server asks a client to wait before it tries
    // again (seconds), a refused WebSocket upgrade's included.
    static constexpr int kRetryAfterSeconds = 2;

    struct Limits {
        int maxConnections = 10'000;
        int maxPerAddress = 256;
        // Of maxConnections, kept for signed-in WebSocket clients.
        int reservedForSignedIn = 2'500;
        qsizetype maxHeadBytes = 16 * 1024;
        // A request's head and body arrive within this time of its first byte
        // (or of the connection opening).
        int requestTimeoutMs = 10'000;
        // A connection with nothing to read and nothing asked is closed.
        int idleTimeoutMs = 30'000;
        // The server's answer to a request that arrived whole.
        int answerTimeoutMs = 120'000;
        // A WebSocket that has not signed in by then is closed.
        int signInTimeoutMs = 10'000;
        // Request bodies held at once (from the head that declares one until
        // its answer is sent), in all and per address: a request past
        // either is refused from its head, so slow uploads cannot take the
        // memory however many connections they hold.
        qint64 maxHeldBytes = 64 * 1024 * 1024;
        qint64 maxHeldPerAddress = 8 * 1024 * 1024;
    };
    // The largest body the route for `method` and `path` takes.
    using BodyLimit = std::function<qsizetype(const QByteArray& method, const QString& path)>;

    ConnectionGate(Limits limits, BodyLimit bodyLimit, QObject* parent = nullptr);
    ~ConnectionGate() override;

    // A new connection's descriptor: true when it may be served; otherwise
    // it is answered "busy" (on plain HTTP) and closed.
    bool admit(qintptr descriptor, bool plainHttp);
    // The socket made of an admitted descriptor: from here on its requests
    // are watched.
    void attach(QTcpSocket* socket);
    // The WebSocket from that peer signed in (or signed out again).
    void setSignedIn(const QHostAddress& address, quint16 port, bool signedIn);
    // The WebSocket from that peer, not signed in yet, holds `bytes` of a
    // message it is sending: counted in the same budget as request bodies.
    // False, and nothing more counted, when that is past the budget of its
    // address or of all; the caller then closes it.
    bool holdForWebSocket(const QHostAddress& address, quint16 port, qint64 bytes);
    // The WebSocket from that peer is served on another thread from now on:
    // its socket is no longer touched here, and when the gate lets it go
    // (it signed out and did not sign in again in time) it asks `close`,
    // on this thread, to end it there.
    void handOver(const QHostAddress& address, quint16 port, std::function<void()> close);

    // The socket under the WebSocket from that peer, and whether the client
    // sent anything after its upgrade request before it was answered.
    struct WebSocketTransport {
        QTcpSocket* socket = nullptr;
        bool sentEarly = false;
    };
    WebSocketTransport webSocketTransport(const QHostAddress& address, quint16 port) const;

    int connectionCount() const { return int(m_entries.size()); }
    qint64 heldBytes() const { return m_held->held(); }
    // The held-bytes budget, for the sessions served elsewhere once signed
    // in: what their clients send counts in it as well.
    const std::shared_ptr<HeldBudget>& heldBudget() const { return m_held; }
    const Limits& limits() const { return m_limits; }

private:
    struct Entry;
    using Key = std::pair<QByteArray, quint16>;
    static Key keyOf(const QHostAddress& address, quint16 port);

    void forget(const Key& key);
    // Forgets the connection and closes its socket.
    void drop(Entry& entry);
    bool evictOldestUnsignedIn();
    void onReadyRead(Entry& entry);
    bool readHead(Entry& entry, const QByteArray& head);
    void refuse(Entry& entry, int status, const char* reason);
    // Gives back what the entry's request body held.
    void release(Entry& entry);
    // The entry is dropped once `ms` have passed from now, unless its
    // deadline is set again or cleared first.
    void setDeadline(Entry& entry, int ms);
    void clearDeadline(Entry& entry);
    // Drops the entries whose deadlines passed, and sets the timer for the
    // next.
    void dropPastDeadlines();

    Limits m_limits;
    BodyLimit m_bodyLimit;
    std::map<Key, std::unique_ptr<Entry>> m_entries;
    // The connections that are not signed in, oldest first: the one to let
    // go when room is needed is found without looking at all the others.
    std::map<quint64, Entry*> m_notSignedIn;
    // Every deadline, soonest first (ms on m_clock), and the one timer that
    // wakes for the soonest.
    std::multimap<qint64, Entry*> m_deadlines;
    QElapsedTimer m_clock;
    QTimer m_deadlineTimer;
    // Entries forgotten during this turn, freed on the next.
    std::vector<std::unique_ptr<Entry>> m_forgotten;
    std::map<QByteArray, int> m_perAddress;
    std::shared_ptr<HeldBudget> m_held;
    int m_signedIn = 0;
    quint64 m_arrivals = 0;
};

} // namespace mk::server
