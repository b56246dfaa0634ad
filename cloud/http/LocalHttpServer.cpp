/*
 * Serves HTTP/1.1 on the event loop, one request at a time per connection. An accepted socket gets
 * a Connection in m_connections; readFrom gathers a head and then its body, parseHead decides from
 * the head alone whether to go on, dispatch hands the request to a route, and answered writes the
 * reply and readies the connection for the next request. A refusal or a last answer sets
 * `closing`, after which input is only discarded until drop frees the connection. Socket signals
 * and late replies look their connection up in the map, since it may be gone by then.
 */
#include "cloud/http/LocalHttpServer.h"

#include "cloud/http/HttpRequestHead.h"
#include "platform/Crypto.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace mk {

namespace {

// A status not listed still goes out with its right number; only the phrase falls back to a
// generic word.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 302: return "Found";
    case 303: return "See Other";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// `error` is put into the JSON unescaped, so it must hold no quote, backslash or control
// character.
QHttpServerResponse jsonError(int status, const char* error)
{
    return QHttpServerResponse(QByteArrayLiteral("application/json"), QByteArray("{\"error\":\"") + error + "\"}",
                               static_cast<QHttpServerResponse::StatusCode>(status));
}

// Wraps a handler that answers at once as one that may answer later, so routes are stored and
// called in one form only.
LocalHttpServer::LaterHandler answerNow(LocalHttpServer::Handler handler)
{
    return [handler = std::move(handler)](const LocalHttpRequest& request, const LocalHttpServer::Reply& reply) {
        reply(handler(request));
    };
}

} // namespace

QByteArray LocalHttpRequest::header(const QByteArray& name) const
{
    // With a repeated header the first one sent wins.
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

// A connection alternates between reading a head (`inBody` false) and its body (`inBody` true),
// then waits on the handler (`awaiting`). `closing` ends that cycle for good. `deadline` times the
// arrival of a request and, after the last answer, the lingering.
struct LocalHttpServer::Connection {
    QTcpSocket* socket = nullptr;
    QTimer deadline;
    QByteArray buffer;
    bool inBody = false;
    qsizetype bodyBytes = 0;
    bool keepAlive = true;
    // Answered for the last time: what still comes in is read and dropped
    // (up to a budget) so the client sees the answer instead of a reset.
    bool closing = false;
    qsizetype discarded = 0;
    LocalHttpRequest request;
    quint64 serial = 0;
    // A request went to its handler and its answer is not written yet.
    bool awaiting = false;
    // Inside the handler's call: an answer given at once leaves the reading
    // to the loop that called it.
    bool dispatching = false;
};

LocalHttpServer::LocalHttpServer(QObject* parent) : QObject(parent)
{
    connect(&m_listener, &ListeningSocket::accepted, this, &LocalHttpServer::accept);
}

LocalHttpServer::~LocalHttpServer()
{
    m_listener.close();
    for (auto& [socket, connection] : m_connections) {
        // Silenced before abort(), whose disconnected signal would otherwise run drop and erase
        // from the map while this loop walks it.
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
    m_connections.clear();
}

void LocalHttpServer::route(const QString& path, QList<QByteArray> methods, qsizetype maxBodyBytes, Handler handler)
{
    routeLater(path, std::move(methods), maxBodyBytes, answerNow(std::move(handler)));
}

void LocalHttpServer::routeUnder(const QString& prefix, QList<QByteArray> methods, qsizetype maxBodyBytes,
                                 Handler handler)
{
    routeUnderLater(prefix, std::move(methods), maxBodyBytes, answerNow(std::move(handler)));
}

void LocalHttpServer::routeLater(const QString& path, QList<QByteArray> methods, qsizetype maxBodyBytes,
                                 LaterHandler handler)
{
    // One path holds one route: registering it again replaces its methods, limit and handler
    // together.
    m_routes[path] = Route{std::move(methods), maxBodyBytes, std::move(handler)};
}

void LocalHttpServer::routeUnderLater(const QString& prefix, QList<QByteArray> methods, qsizetype maxBodyBytes,
                                      LaterHandler handler)
{
    m_prefixRoutes[prefix] = Route{std::move(methods), maxBodyBytes, std::move(handler)};
}

quint16 LocalHttpServer::listen(quint16 port)
{
    return m_listener.listenTcp(port) ? m_listener.port() : 0;
}

void LocalHttpServer::accept(qintptr descriptor)
{
    if (int(m_connections.size()) >= m_limits.maxConnections) {
        // Told without reading anything; the answer fits in the socket's
        // buffer, and what the client sent is dropped with the descriptor.
        static const char busy[] = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        // The flags keep a slow client from blocking the event loop and a vanished one from
        // raising SIGPIPE; the size leaves out the literal's closing NUL.
        [[maybe_unused]] const auto sent = ::send(int(descriptor), busy, sizeof busy - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        ::close(int(descriptor));
        return;
    }
    auto* socket = new QTcpSocket(this);
    // Until this succeeds the descriptor is not the socket's, so the failure path closes it by
    // hand.
    if (!socket->setSocketDescriptor(descriptor)) {
        ::close(int(descriptor));
        delete socket;
        return;
    }
    auto connection = std::make_unique<Connection>();
    connection->socket = socket;
    connection->serial = ++m_nextSerial;
    // Refers to the heap object, so it stays valid when the owning pointer moves into the map.
    Connection& c = *connection;
    m_connections.emplace(socket, std::move(connection));
    c.deadline.setSingleShot(true);
    connect(&c.deadline, &QTimer::timeout, socket, [this, socket] { drop(socket); });
    c.deadline.start(m_limits.requestTimeoutMs);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        if (auto it = m_connections.find(socket); it != m_connections.end())
            readFrom(*it->second);
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { drop(socket); });
    // Once the last answer has left, only the sending half is shut: the client sees the end of the
    // stream while readFrom goes on discarding what it still sends.
    connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] {
        auto it = m_connections.find(socket);
        if (it != m_connections.end() && it->second->closing && socket->bytesToWrite() == 0)
            ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
    });
    if (socket->bytesAvailable() > 0)
        readFrom(c);
}

void LocalHttpServer::drop(QTcpSocket* socket)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    // The entry leaves the map first, and the socket is silenced before abort(), so its
    // disconnected signal cannot lead back here. The socket goes by deleteLater because drop can
    // run inside one of its own signals.
    std::unique_ptr<Connection> connection = std::move(it->second);
    m_connections.erase(it);
    connection->deadline.stop();
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void LocalHttpServer::readFrom(Connection& c)
{
    // The next request waits in the socket until this one is answered.
    if (c.awaiting)
        return;
    if (c.closing) {
        c.discarded += c.socket->skip(c.socket->bytesAvailable());
        // drop frees the connection, so `c` must not be touched after it.
        if (c.discarded > kMaxDiscardedBytes)
            drop(c.socket);
        return;
    }
    while (!c.closing) {
        if (!c.inBody) {
            // Read no further than the head may reach, so a flood of header
            // bytes never sits in memory.
            const qsizetype room = m_limits.maxHeadBytes + 4 - c.buffer.size();
            // The 4 is the closing blank line: with the default limit, a head of 16384 bytes plus
            // its terminator just fits in 16388. A full buffer without a terminator is answered
            // 431.
            if (room > 0)
                c.buffer += c.socket->read(room);
            const qsizetype end = c.buffer.indexOf("\r\n\r\n");
            if (end < 0) {
                if (c.buffer.size() >= m_limits.maxHeadBytes + 4)
                    refuse(c, 431, "request head too large");
                return;
            }
            const QByteArray rest = c.buffer.mid(end + 4);
            // When this is false parseHead has already written a closing answer, so there is
            // nothing left to do but wait for the lingering to end.
            if (!parseHead(c, end))
                return;
            c.buffer.clear();
            c.request.body = rest.left(c.bodyBytes);
            c.inBody = true;
            // With a 10-byte body and 30 bytes after the head, 10 become the body and 20 stay as
            // the start of the next head.
            if (rest.size() > c.bodyBytes) {
                // A pipelined request: handled once this one is answered.
                c.buffer = rest.mid(c.bodyBytes);
            }
        }
        if (c.request.body.size() < c.bodyBytes) {
            // Asks only for what the body lacks, so bytes of a following request stay in the
            // socket.
            c.request.body += c.socket->read(c.bodyBytes - c.request.body.size());
            if (c.request.body.size() < c.bodyBytes)
                return;
        }
        dispatch(c);
        if (c.closing || c.awaiting)
            return;
        // Goes round again while input is left over, because readyRead announces new data and
        // would not fire for bytes already here.
        if (c.buffer.isEmpty() && c.socket->bytesAvailable() == 0)
            return;
    }
}

bool LocalHttpServer::parseHead(Connection& c, qsizetype headEnd)
{
    using Fault = HttpRequestHead::Fault;
    const HttpRequestHead head = HttpRequestHead::read(c.buffer.left(headEnd));
    // Handled ahead of the other faults, since without a request line there is no target to check
    // access on.
    if (head.fault == Fault::requestLine) {
        refuse(c, 400, "bad request line");
        return false;
    }
    LocalHttpRequest& r = c.request;
    r = {};
    r.method = head.method;
    r.peer = c.socket->peerAddress().toString().toLatin1();
    r.url = QUrl::fromEncoded(head.target);
    if (!r.url.isValid() || !head.target.startsWith('/')) {
        refuse(c, 400, "bad request target");
        return false;
    }
    // Comes before the key check because an entry's path carries no key.
    if (!m_accessKey.isEmpty() && r.url.path().startsWith(QLatin1String("/enter/"))) {
        // Answered from its head alone, like a refusal: a browser sends no body.
        if (auto entered = enter(r.url.path())) {
            write(c, *entered, true);
            return false;
        }
        refuse(c, 404, "not_found");
        return false;
    }
    // Strips the key from r.url, so from here on the path is the one routes are registered under.
    const bool keyed = takeAccessKey(r.url);
    if (!keyed && !(m_browserPaths.contains(r.url.path()) && browserAdmitted(head.headers))) {
        refuse(c, 404, "not_found");
        return false;
    }
    // Header faults are reported only after the access check, so a request without access gets the
    // same 404 whatever its headers look like.
    switch (head.fault) {
    case Fault::none:
    case Fault::requestLine: break;
    case Fault::header: refuse(c, 400, "bad header"); return false;
    case Fault::contentLength: refuse(c, 400, "bad content length"); return false;
    case Fault::transferEncoding: refuse(c, 411, "length required"); return false;
    }
    r.headers = head.headers;
    const QByteArray connection = r.header("connection").toLower();
    // HTTP/1.1 stays open unless told to close; an older version closes unless it asks to stay
    // open.
    c.keepAlive = head.version == "HTTP/1.1" ? !connection.contains("close") : connection.contains("keep-alive");
    const Route* route = routeFor(r);
    // A known path with the wrong method counts as unrouted too. With the default limit of 0, any
    // declared body there is answered 413, while a request without one goes on to the missing
    // handler.
    const qsizetype limit = route ? route->maxBodyBytes : m_limits.maxUnroutedBodyBytes;
    if (head.contentLength.value_or(0) > limit) {
        refuse(c, 413, "payload too large");
        return false;
    }
    c.bodyBytes = qsizetype(head.contentLength.value_or(0));
    return true;
}

qint64 LocalHttpServer::steadyNowMs() const
{
    if (m_steadyMs)
        return m_steadyMs();
    // One timer for all servers in the process, started at first use; only differences between its
    // readings matter.
    static QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started.elapsed();
}

QString LocalHttpServer::admitBrowser(const QString& target)
{
    const auto code = Crypto::randomBytes(32);
    if (!code)
        return {};
    const QByteArray text = code->toHex();
    const qint64 now = steadyNowMs();
    std::erase_if(m_browserEntries, [now](const BrowserEntry& e) { return e.expiresAtMs <= now; });
    // Entries are appended, so the first is the oldest. At 8 one goes and the new one makes 8
    // again.
    if (int(m_browserEntries.size()) >= kMaxBrowserEntries)
        m_browserEntries.erase(m_browserEntries.begin());
    // Only the code's digest is kept; the code itself exists nowhere but in the returned path.
    m_browserEntries.push_back({Crypto::sha256(text), target, now + kBrowserEntryMs});
    return QStringLiteral("/enter/") + QString::fromLatin1(text);
}

std::optional<QHttpServerResponse> LocalHttpServer::enter(const QString& path)
{
    const QByteArray digest = Crypto::sha256(path.mid(int(qstrlen("/enter/"))).toLatin1());
    const qint64 now = steadyNowMs();
    const auto it = std::find_if(m_browserEntries.begin(), m_browserEntries.end(),
                                 [&](const BrowserEntry& e) { return Crypto::equalInConstantTime(e.digest, digest); });
    if (it == m_browserEntries.end())
        return std::nullopt;
    // Good once: gone whether it was still good or not.
    const BrowserEntry entry = *it;
    m_browserEntries.erase(it);
    const auto secret = Crypto::randomBytes(32);
    // Checked after the erase, so an expired entry or a failure to get randomness spends the code
    // as well. An entry made at 1000 ms works up to 60999 and is refused from 61000.
    if (entry.expiresAtMs <= now || !secret)
        return std::nullopt;
    const QByteArray cookie = secret->toHex();
    std::erase_if(m_browserSessions, [now](const BrowserSession& s) { return s.expiresAtMs <= now; });
    if (int(m_browserSessions.size()) >= kMaxBrowserSessions)
        m_browserSessions.erase(m_browserSessions.begin());
    m_browserSessions.push_back({Crypto::sha256(cookie), now + kBrowserSessionMs});
    QHttpServerResponse answer(QHttpServerResponse::StatusCode::SeeOther);
    answer.setHeader("Location", entry.target.toUtf8());
    answer.setHeader("Cache-Control", "no-store");
    // Max-Age is in seconds, 1800 here, to match the session's own expiry. The server's copy
    // decides, as browserAdmitted drops expired sessions whatever the browser still sends.
    answer.setHeader("Set-Cookie", kBrowserCookie + '=' + cookie + "; Path=/; Max-Age=" +
                                       QByteArray::number(kBrowserSessionMs / 1000) + "; HttpOnly; SameSite=Strict");
    return answer;
}

bool LocalHttpServer::browserAdmitted(const QList<QPair<QByteArray, QByteArray>>& headers)
{
    const qint64 now = steadyNowMs();
    // Run before any comparison, so a match below is a live session. Use does not extend a
    // session.
    std::erase_if(m_browserSessions, [now](const BrowserSession& s) { return s.expiresAtMs <= now; });
    for (const auto& [name, value] : headers) {
        if (name.compare("cookie", Qt::CaseInsensitive) != 0)
            continue;
        // One Cookie header can carry several pairs, as in "a=1; mk_signin=...", so each is
        // trimmed and tried.
        for (const QByteArray& part : value.split(';')) {
            const QByteArray pair = part.trimmed();
            if (!pair.startsWith(kBrowserCookie + '='))
                continue;
            const QByteArray digest = Crypto::sha256(pair.mid(kBrowserCookie.size() + 1));
            for (const BrowserSession& s : m_browserSessions)
                if (Crypto::equalInConstantTime(s.digest, digest))
                    return true;
        }
    }
    return false;
}

bool LocalHttpServer::takeAccessKey(QUrl& url) const
{
    if (m_accessKey.isEmpty())
        return true;
    const QByteArray path = url.path(QUrl::FullyEncoded).toLatin1();
    // For the key "k3y", "/k3y/list" gives end 4: "k3y" is compared and "/list" stays. "/k3y"
    // alone has no second slash and becomes "/". The query is left as it was.
    qsizetype end = path.indexOf('/', 1);
    if (end < 0)
        end = path.size();
    // Compared whole and in constant time, so the answer's timing tells
    // nothing of how much of a guess was right.
    if (!Crypto::equalInConstantTime(QByteArrayView(path).sliced(1, end - 1), m_accessKey))
        return false;
    const QByteArray rest = path.mid(end);
    url.setPath(rest.isEmpty() ? QStringLiteral("/") : QString::fromLatin1(rest), QUrl::StrictMode);
    return url.isValid();
}

const LocalHttpServer::Route* LocalHttpServer::routeFor(const LocalHttpRequest& request) const
{
    const QString path = request.url.path();
    // An exact path settles the matter: with the wrong method the result is null, and no prefix
    // route is tried.
    if (const auto it = m_routes.find(path); it != m_routes.end())
        return it->second.methods.contains(request.method) ? &it->second : nullptr;
    for (const auto& [prefix, route] : m_prefixRoutes) {
        if (!path.startsWith(prefix) || !route.methods.contains(request.method))
            continue;
        // Under the prefix "/apps/", "/apps/notes" matches, but "/apps/" and "/apps/notes/x" do
        // not.
        const QStringView rest = QStringView(path).mid(prefix.size());
        if (!rest.isEmpty() && !rest.contains(u'/'))
            return &route;
    }
    return nullptr;
}

void LocalHttpServer::dispatch(Connection& c)
{
    const Route* route = routeFor(c.request);
    // Set before the handler runs, since a reply may come during the call and is ignored unless
    // one is awaited. The deadline stops so that a slow handler is not cut off.
    c.awaiting = true;
    c.deadline.stop();
    if (!route) {
        answered(c, m_missing ? m_missing(c.request) : jsonError(404, "not_found"));
        return;
    }
    // The reply captures these instead of `c`, which may be freed before a late answer comes.
    const QPointer<LocalHttpServer> self(this);
    QTcpSocket* const socket = c.socket;
    const quint64 serial = c.serial;
    c.dispatching = true;
    route->handler(c.request, [self, socket, serial](QHttpServerResponse&& response) {
        // The connection may have closed, or the server gone, meanwhile.
        if (!self)
            return;
        const auto it = self->m_connections.find(socket);
        if (it == self->m_connections.end() || it->second->serial != serial || !it->second->awaiting)
            return;
        Connection& connection = *it->second;
        self->answered(connection, response);
        // A reply given during the handler's call returns to the loop in readFrom. A later one has
        // no loop waiting, so reading resumes here, starting with any pipelined bytes.
        if (!connection.dispatching && !connection.closing)
            self->readFrom(connection);
    });
    // The handler may have stopped the server's owner from caring; the
    // connection is still ours, if the client has not gone.
    if (const auto it = m_connections.find(socket); it != m_connections.end() && it->second->serial == serial)
        it->second->dispatching = false;
}

void LocalHttpServer::answered(Connection& c, const QHttpServerResponse& response)
{
    c.awaiting = false;
    write(c, response, !c.keepAlive);
    // write has just started the linger deadline, which the reset below would overwrite.
    if (c.closing)
        return;
    // `buffer` is not cleared with the rest, as it may already hold the next request.
    c.inBody = false;
    c.request = {};
    c.bodyBytes = 0;
    c.deadline.start(m_limits.requestTimeoutMs);
}

void LocalHttpServer::refuse(Connection& c, int status, const char* error)
{
    // Closes each time, because the refused request's body may be unread and its bytes would be
    // taken for the next head.
    write(c, jsonError(status, error), true);
}

void LocalHttpServer::write(Connection& c, const QHttpServerResponse& response, bool close)
{
    const int status = int(response.statusCode());
    // HEAD gets no body, yet Content-Length below still gives the size that the body would have
    // had.
    const QByteArray body = c.request.method == "HEAD" ? QByteArray() : response.data();
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    if (!response.mimeType().isEmpty() && !response.data().isEmpty())
        out += "Content-Type: " + response.mimeType() + "\r\n";
    out += "Content-Length: " + QByteArray::number(response.data().size()) + "\r\n";
    // Qt 6.4's response cannot list its headers, only answer by name: these
    // are the ones our handlers set.
    static const QByteArray kForwarded[] = {
        "Location",        "Cache-Control",    "Content-Security-Policy", "X-Frame-Options", "X-Content-Type-Options",
        "Referrer-Policy", "WWW-Authenticate", "Corvane-Deprecation",     "Set-Cookie",
    };
    // A header set by a handler but not listed above does not reach the client. Repeated values go
    // out as separate lines.
    for (const QByteArray& name : kForwarded)
        for (const QByteArray& value : response.headers(name))
            if (!value.contains('\r') && !value.contains('\n')) // never split the head
                out += name + ": " + value + "\r\n";
    out += close ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
    out += body;
    c.socket->write(out);
    if (close) {
        // Switches readFrom to discarding and reuses the request deadline as the linger limit,
        // after which drop ends the connection.
        c.closing = true;
        c.deadline.start(kLingerMs);
    }
}

} // namespace mk
