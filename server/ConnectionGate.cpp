#include "server/ConnectionGate.h"

#include "cloud/http/AddressGroup.h"
#include "cloud/http/HttpRequestHead.h"

#include <QLoggingCategory>
#include <QSslSocket>
#include <QTcpSocket>
#include <QUrl>

#include <optional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mk::server {

namespace {

Q_LOGGING_CATEGORY(lcGate, "mk.server")

// After a refusal, what the client still sends is read and dropped for a
// moment (up to a budget) so it sees the answer instead of a reset.
constexpr int kLingerMs = 1000;
// What a connection's socket takes off the network at a time while it
// speaks HTTP: what a client sends faster than it is read waits in the
// kernel's buffers, which slow the client down, not in this process.
constexpr qint64 kHttpReadBufferBytes = 64 * 1024;
constexpr qsizetype kMaxDiscardedBytes = 1024 * 1024;

QByteArray statusLine(int status, const char* reason)
{
    // A busy server says when to come back, so a client waits that long
    // instead of trying again at once.
    const QByteArray retryAfter = status == 503
                                      ? "\r\nRetry-After: " + QByteArray::number(ConnectionGate::kRetryAfterSeconds)
                                      : QByteArray();
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + retryAfter +
           "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

} // namespace

struct ConnectionGate::Entry {
    enum class Phase { Head, Body, Answering, Idle, WebSocket, Closing };
    Key key;
    QByteArray group;
    quint64 arrival = 0;
    bool signedIn = false;
    QPointer<QTcpSocket> socket;
    // A child of the socket: its end is the socket's.
    QPointer<QObject> tracker;
    // In the gate's m_deadlines while it has one.
    std::optional<std::multimap<qint64, Entry*>::iterator> deadline;
    Phase phase = Phase::Head;
    QByteArray head;
    qint64 bodyLeft = 0;
    // Of the held-bytes budget, for the request being read or answered, or
    // for a WebSocket's message before it signed in (of which messageHeld).
    qint64 held = 0;
    qint64 messageHeld = 0;
    qsizetype discarded = 0;
    // Bytes came behind a WebSocket upgrade request, before its answer.
    bool sentEarly = false;
    // Set once the WebSocket is served on another thread: how to end it.
    std::function<void()> closeElsewhere;
};

ConnectionGate::ConnectionGate(Limits limits, BodyLimit bodyLimit, QObject* parent)
    : QObject(parent),
      m_limits(limits),
      m_bodyLimit(std::move(bodyLimit)),
      m_held(std::make_shared<HeldBudget>(limits.maxHeldBytes, limits.maxHeldPerAddress))
{
    m_clock.start();
    m_deadlineTimer.setSingleShot(true);
    connect(&m_deadlineTimer, &QTimer::timeout, this, &ConnectionGate::dropPastDeadlines);
}

void ConnectionGate::setDeadline(Entry& entry, int ms)
{
    clearDeadline(entry);
    const qint64 at = m_clock.elapsed() + ms;
    const bool soonest = m_deadlines.empty() || at < m_deadlines.begin()->first;
    entry.deadline = m_deadlines.emplace(at, &entry);
    if (soonest || !m_deadlineTimer.isActive())
        m_deadlineTimer.start(ms);
}

void ConnectionGate::clearDeadline(Entry& entry)
{
    // The timer stays set for a deadline that went: it wakes for nothing
    // once, and sets itself for the next then.
    if (entry.deadline)
        m_deadlines.erase(*std::exchange(entry.deadline, std::nullopt));
}

void ConnectionGate::dropPastDeadlines()
{
    const qint64 now = m_clock.elapsed();
    while (!m_deadlines.empty() && m_deadlines.begin()->first <= now) {
        Entry* entry = m_deadlines.begin()->second;
        clearDeadline(*entry);
        drop(*entry);
    }
    if (!m_deadlines.empty())
        m_deadlineTimer.start(int(std::max<qint64>(m_deadlines.begin()->first - now, 0)));
}

ConnectionGate::~ConnectionGate()
{
    for (auto& [key, entry] : m_entries)
        if (entry->socket)
            entry->socket->disconnect(this);
}

ConnectionGate::Key ConnectionGate::keyOf(const QHostAddress& address, quint16 port)
{
    // IPv4 and IPv4-mapped IPv6 addresses alike as the mapped form.
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    if (ok) {
        const char bytes[] = {
            0,       0, 0, 0, 0, 0, 0, 0, 0, 0, char(0xff), char(0xff), char(v4 >> 24), char(v4 >> 16), char(v4 >> 8),
            char(v4)};
        return {QByteArray(bytes, 16), port};
    }
    const Q_IPV6ADDR v6 = address.toIPv6Address();
    return {QByteArray(reinterpret_cast<const char*>(v6.c), 16), port};
}

bool ConnectionGate::admit(qintptr descriptor, bool plainHttp)
{
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    const int fd = int(descriptor);
    const auto refuseNow = [&] {
        if (plainHttp) {
            // Told without reading anything; the answer fits in the socket's
            // buffer, and what the client sent is dropped with the descriptor.
            const QByteArray busy = statusLine(503, "Service Unavailable");
            [[maybe_unused]] const auto sent = ::send(fd, busy.constData(), size_t(busy.size()),
                                                      MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        ::close(fd);
        return false;
    };
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
        return refuseNow();
    const QHostAddress address(reinterpret_cast<const sockaddr*>(&peer));
    quint16 port = 0;
    if (peer.ss_family == AF_INET)
        port = ntohs(reinterpret_cast<const sockaddr_in*>(&peer)->sin_port);
    else if (peer.ss_family == AF_INET6)
        port = ntohs(reinterpret_cast<const sockaddr_in6*>(&peer)->sin6_port);
    const Key key = keyOf(address, port);
    const QByteArray group = addressGroup(key.first);

    if (const auto count = m_perAddress.find(group);
        count != m_perAddress.end() && count->second >= m_limits.maxPerAddress) {
        qCWarning(lcGate) << "refused a connection: its address has the most connections open it may";
        return refuseNow();
    }
    const int total = int(m_entries.size());
    const int notSignedIn = total - m_signedIn;
    if (total >= m_limits.maxConnections || notSignedIn >= m_limits.maxConnections - m_limits.reservedForSignedIn) {
        // Connections that never sign in must not keep out one that will:
        // the one that has waited longest makes room.
        if (!evictOldestUnsignedIn())
            return refuseNow();
    }
    if (m_entries.contains(key))
        forget(key);

    auto entry = std::make_unique<Entry>();
    entry->key = key;
    entry->group = group;
    entry->arrival = ++m_arrivals;
    Entry* e = entry.get();
    setDeadline(*e, m_limits.requestTimeoutMs);
    m_notSignedIn.emplace(e->arrival, e);
    m_entries.emplace(key, std::move(entry));
    ++m_perAddress[group];
    return true;
}

bool ConnectionGate::evictOldestUnsignedIn()
{
    if (m_notSignedIn.empty())
        return false;
    drop(*m_notSignedIn.begin()->second);
    return true;
}

void ConnectionGate::drop(Entry& e)
{
    QPointer<QTcpSocket> socket = e.socket;
    const bool http = e.phase != Entry::Phase::WebSocket;
    std::function<void()> closeElsewhere = std::move(e.closeElsewhere);
    // Also when the socket never came (a TLS handshake that failed).
    forget(e.key);
    if (closeElsewhere)
        return closeElsewhere();
    if (!socket)
        return;
    socket->abort();
    // A WebSocket's session lets go of its socket itself; an HTTP socket the
    // HTTP server gave up on (a request it could not parse) would stay.
    if (http)
        socket->deleteLater();
}

void ConnectionGate::forget(const Key& key)
{
    auto it = m_entries.find(key);
    if (it == m_entries.end())
        return;
    std::unique_ptr<Entry> entry = std::move(it->second);
    m_entries.erase(it);
    if (entry->socket)
        entry->socket->disconnect(this);
    if (entry->tracker)
        entry->tracker->disconnect(this);
    release(*entry);
    if (entry->signedIn)
        --m_signedIn;
    else
        m_notSignedIn.erase(entry->arrival);
    auto count = m_perAddress.find(entry->group);
    if (count != m_perAddress.end() && --count->second <= 0)
        m_perAddress.erase(count);
    clearDeadline(*entry);
    // Kept by the gate, not by the queued call: a call still queued when the
    // gate goes at shutdown is dropped, and the entry with it.
    if (m_forgotten.empty())
        QMetaObject::invokeMethod(
            this, [this] { m_forgotten.clear(); }, Qt::QueuedConnection);
    m_forgotten.push_back(std::move(entry));
}

void ConnectionGate::attach(QTcpSocket* socket)
{
    const Key key = keyOf(socket->peerAddress(), socket->peerPort());
    auto it = m_entries.find(key);
    if (it == m_entries.end()) {
        // Admitted and then evicted before the socket came.
        socket->abort();
        return;
    }
    Entry& e = *it->second;
    if (e.socket == socket)
        return;
    e.socket = socket;
    // The HTTP server drops every connection of the socket's signals when it
    // hands it to the WebSocket server; a child object still goes with it.
    socket->setReadBufferSize(kHttpReadBufferBytes);
    e.tracker = new QObject(socket);
    // Queued when the socket went on another thread: by then the same peer
    // may have connected again, and that connection is not this one.
    connect(e.tracker, &QObject::destroyed, this, [this, key, arrival = e.arrival] {
        if (auto found = m_entries.find(key); found != m_entries.end() && found->second->arrival == arrival)
            forget(key);
    });
    // Before the HTTP server's own handler, which reads what came.
    connect(socket, &QIODevice::readyRead, this, [this, key] {
        if (auto found = m_entries.find(key); found != m_entries.end())
            onReadyRead(*found->second);
    });
    connect(socket, &QIODevice::bytesWritten, this, [this, key] {
        auto found = m_entries.find(key);
        if (found == m_entries.end() || !found->second->socket)
            return;
        Entry& entry = *found->second;
        if (entry.socket->bytesToWrite() > 0)
            return;
        if (entry.phase == Entry::Phase::Answering) {
            release(entry);
            entry.phase = Entry::Phase::Idle;
            setDeadline(entry, m_limits.idleTimeoutMs);
        } else if (entry.phase == Entry::Phase::Closing && !qobject_cast<QSslSocket*>(entry.socket)) {
            ::shutdown(int(entry.socket->socketDescriptor()), SHUT_WR);
        }
    });
    if (socket->bytesAvailable() > 0)
        onReadyRead(e);
}

ConnectionGate::WebSocketTransport ConnectionGate::webSocketTransport(const QHostAddress& address, quint16 port) const
{
    const auto it = m_entries.find(keyOf(address, port));
    if (it == m_entries.end() || it->second->phase != Entry::Phase::WebSocket)
        return {};
    return {it->second->socket, it->second->sentEarly};
}

void ConnectionGate::setSignedIn(const QHostAddress& address, quint16 port, bool signedIn)
{
    auto it = m_entries.find(keyOf(address, port));
    if (it == m_entries.end() || it->second->signedIn == signedIn)
        return;
    Entry& e = *it->second;
    e.signedIn = signedIn;
    m_signedIn += signedIn ? 1 : -1;
    if (signedIn)
        m_notSignedIn.erase(e.arrival);
    else
        m_notSignedIn.emplace(e.arrival, &e);
    if (e.phase != Entry::Phase::WebSocket)
        return;
    if (signedIn)
        clearDeadline(e);
    else
        setDeadline(e, m_limits.signInTimeoutMs);
}

bool ConnectionGate::holdForWebSocket(const QHostAddress& address, quint16 port, qint64 bytes)
{
    auto it = m_entries.find(keyOf(address, port));
    if (it == m_entries.end())
        return bytes == 0;
    Entry& e = *it->second;
    const qint64 more = bytes - e.messageHeld;
    if (const HeldBudget::Refusal refusal = m_held->take(e.group, more); refusal != HeldBudget::Refusal::none) {
        // Told a few times a minute at most (see the server's log handler).
        qCWarning(lcGate) << "let go a WebSocket that had not signed in: what it held passed the held-bytes budget"
                          << (refusal == HeldBudget::Refusal::ofGroup ? "of its address" : "of all");
        return false;
    }
    e.messageHeld = bytes;
    e.held += more;
    return true;
}

void ConnectionGate::handOver(const QHostAddress& address, quint16 port, std::function<void()> close)
{
    auto it = m_entries.find(keyOf(address, port));
    if (it == m_entries.end())
        return;
    Entry& e = *it->second;
    // The tracker, a child of the socket, goes with it and still tells this
    // gate when the connection ends; neither is looked at from here again.
    if (e.socket)
        e.socket->disconnect(this);
    e.socket = nullptr;
    e.tracker = nullptr;
    e.closeElsewhere = std::move(close);
}

void ConnectionGate::onReadyRead(Entry& e)
{
    QTcpSocket* socket = e.socket;
    if (!socket)
        return;
    if (e.phase == Entry::Phase::WebSocket)
        return;
    if (e.phase == Entry::Phase::Closing) {
        e.discarded += socket->skip(socket->bytesAvailable());
        if (e.discarded > kMaxDiscardedBytes)
            drop(e);
        return;
    }
    // The HTTP server reads all that came once this returns; here it is
    // only looked at. Most of a large body comes while the body is being
    // read: counted, not copied.
    if (e.phase == Entry::Phase::Body && socket->bytesAvailable() < e.bodyLeft) {
        e.bodyLeft -= socket->bytesAvailable();
        return;
    }
    const QByteArray data = socket->peek(socket->bytesAvailable());
    qsizetype at = 0;
    while (at < data.size()) {
        if (e.phase == Entry::Phase::Answering || e.phase == Entry::Phase::Idle) {
            e.phase = Entry::Phase::Head;
            socket->setReadBufferSize(kHttpReadBufferBytes);
            setDeadline(e, m_limits.requestTimeoutMs);
        }
        if (e.phase == Entry::Phase::Head) {
            const qsizetype before = e.head.size();
            const qsizetype room = m_limits.maxHeadBytes + 4 - before;
            e.head += data.mid(at, room);
            const qsizetype end = e.head.indexOf("\r\n\r\n", std::max<qsizetype>(0, before - 3));
            if (end < 0) {
                if (e.head.size() >= m_limits.maxHeadBytes + 4)
                    return refuse(e, 431, "Request Header Fields Too Large");
                return;
            }
            at += end + 4 - before;
            e.head.truncate(end);
            const QByteArray head = std::exchange(e.head, QByteArray());
            if (!readHead(e, head))
                return;
            if (e.phase == Entry::Phase::WebSocket) {
                // The HTTP server hands the socket over in this same turn,
                // so whatever follows here was sent ahead of the answer.
                e.sentEarly = at < data.size();
                return;
            }
        }
        if (e.phase == Entry::Phase::Body) {
            const qint64 n = std::min<qint64>(e.bodyLeft, data.size() - at);
            at += n;
            e.bodyLeft -= n;
        }
        if (e.phase == Entry::Phase::Body && e.bodyLeft == 0) {
            e.phase = Entry::Phase::Answering;
            setDeadline(e, m_limits.answerTimeoutMs);
        }
    }
}

bool ConnectionGate::readHead(Entry& e, const QByteArray& head)
{
    using Fault = HttpRequestHead::Fault;
    const HttpRequestHead request = HttpRequestHead::read(head);
    switch (request.fault) {
    case Fault::none: break;
    case Fault::requestLine:
    case Fault::header:
    case Fault::contentLength: refuse(e, 400, "Bad Request"); return false;
    case Fault::transferEncoding: refuse(e, 411, "Length Required"); return false;
    }
    bool upgrade = false;
    for (const auto& [name, value] : request.headers)
        if (name.compare("upgrade", Qt::CaseInsensitive) == 0)
            upgrade = value.compare("websocket", Qt::CaseInsensitive) == 0;
    const std::optional<qint64>& length = request.contentLength;
    const QString path = QUrl::fromEncoded(request.target).path();
    if (length.value_or(0) > m_bodyLimit(request.method, path)) {
        refuse(e, 413, "Payload Too Large");
        return false;
    }
    if (upgrade && length.value_or(0) == 0) {
        // From here on the WebSocket session reads; it has to sign in soon.
        // Until then its messages are small, and the read buffer stays.
        e.phase = Entry::Phase::WebSocket;
        if (!e.signedIn)
            setDeadline(e, m_limits.signInTimeoutMs);
        return true;
    }
    e.bodyLeft = length.value_or(0);
    if (e.bodyLeft > 0) {
        if (const HeldBudget::Refusal refusal = m_held->take(e.group, e.bodyLeft);
            refusal != HeldBudget::Refusal::none) {
            qCWarning(lcGate) << "refused a request body past the held-bytes budget"
                              << (refusal == HeldBudget::Refusal::ofGroup ? "of its address" : "of all");
            refuse(e, 503, "Service Unavailable");
            return false;
        }
        // Added to what a request still being answered holds: a pipelined
        // one holds its body beside the other's.
        e.held += e.bodyLeft;
        // Room in the socket's buffer for all of the body, counted above,
        // until the next request's head: a body larger than the buffer
        // stalled there, and the HTTP server never answered it.
        e.socket->setReadBufferSize(kHttpReadBufferBytes + e.bodyLeft);
    }
    e.phase = Entry::Phase::Body;
    return true;
}

void ConnectionGate::release(Entry& e)
{
    if (e.held == 0)
        return;
    m_held->giveBack(e.group, e.held);
    e.held = 0;
    e.messageHeld = 0;
}

void ConnectionGate::refuse(Entry& e, int status, const char* reason)
{
    QTcpSocket* socket = e.socket;
    // Dropped before the HTTP server sees any of it.
    socket->skip(socket->bytesAvailable());
    e.phase = Entry::Phase::Closing;
    e.head.clear();
    socket->write(statusLine(status, reason));
    socket->flush();
    if (qobject_cast<QSslSocket*>(socket))
        socket->disconnectFromHost();
    else if (socket->bytesToWrite() == 0)
        ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
    setDeadline(e, kLingerMs);
}

} // namespace mk::server
