#pragma once

#include "platform/ListeningSocket.h"

#include <QByteArray>
#include <QHttpServerResponse>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QTcpSocket;

namespace mk {

// One HTTP request as it came in.
struct LocalHttpRequest {
    QByteArray method;
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // The client's address as text.
    QByteArray peer;

    // Case-insensitive; empty when absent.
    QByteArray header(const QByteArray& name) const;
};

// A small HTTP/1.1 server on 127.0.0.1 for the app's local services. Anything
// on the machine can connect, so it guards itself: a request's head has a size
// limit, a body is refused from its declared length before any of it is read,
// a request must arrive whole within a few seconds, and only so many
// connections are open at once.
class LocalHttpServer : public QObject {
    Q_OBJECT
public:
    struct Limits {
        // The request line and headers together.
        qsizetype maxHeadBytes = 16 * 1024;
        // For paths without a route.
        qsizetype maxUnroutedBodyBytes = 0;
        // A request must arrive whole within this time of the connection
        // opening or of the previous answer; otherwise the connection closes.
        int requestTimeoutMs = 5000;
        int maxConnections = 32;
    };
    using Handler = std::function<QHttpServerResponse(const LocalHttpRequest&)>;
    // A handler that may answer later: it calls the reply once, at once or
    // from a later turn of the event loop. Meanwhile the connection reads no
    // further request and its request deadline does not run.
    using Reply = std::function<void(QHttpServerResponse&&)>;
    using LaterHandler = std::function<void(const LocalHttpRequest&, const Reply&)>;
    // After a last answer, how long and how much of what the client still
    // sends is read and dropped before the connection closes.
    static constexpr int kLingerMs = 1000;
    static constexpr qsizetype kMaxDiscardedBytes = 8 * 1024 * 1024;

    explicit LocalHttpServer(QObject* parent = nullptr);
    ~LocalHttpServer() override;

    void setLimits(const Limits& limits) { m_limits = limits; }

    // Every other user of the machine can reach 127.0.0.1 too. With a key
    // set, only requests whose path starts with "/<key>" are served, as if
    // that first segment were not there; every other request is answered 404
    // from its head alone, before any handler or body, and its connection
    // closes. The key is URL-safe text (no "/" and nothing to encode).
    void setAccessKey(QByteArray key) { m_accessKey = std::move(key); }

    // A browser is not handed the key: another user of the machine reads a
    // browser's command line. It gets an entry instead, "/enter/<code>",
    // good once and for kBrowserEntryMs: the entry answers with a redirect
    // to its target and a cookie, scoped to this server, that lets that
    // browser (and only it) reach the paths set by setBrowserPaths, for
    // kBrowserSessionMs. An entry used, expired or made up is answered 404
    // like any other request without the key.
    //
    // Invariant: a request without the key is served only on a browser path
    // and only with the cookie of an entry used once within its lifetime.
    static constexpr qint64 kBrowserEntryMs = 60'000;
    static constexpr qint64 kBrowserSessionMs = 30 * 60'000;
    // Pending entries and live browser sessions; past these the oldest go.
    static constexpr int kMaxBrowserEntries = 8;
    static constexpr int kMaxBrowserSessions = 8;
    static inline const QByteArray kBrowserCookie = "mk_signin";
    void setBrowserPaths(QStringList paths) { m_browserPaths = std::move(paths); }
    // The entry's path (below no key) for `target`, a path and query below
    // the key; empty without randomness.
    QString admitBrowser(const QString& target);
    // Monotonic milliseconds, for entry and session lifetimes (tests).
    void setSteadyClock(std::function<qint64()> nowMs) { m_steadyMs = std::move(nowMs); }
    const Limits& limits() const { return m_limits; }

    // Requests for `path` with one of `methods` (e.g. "GET", "HEAD") go to
    // `handler`; a declared body over `maxBodyBytes` is answered 413 unread.
    void route(const QString& path, QList<QByteArray> methods, qsizetype maxBodyBytes, Handler handler);
    // The same for every path that starts with `prefix` and has one more,
    // non-empty segment after it (a path parameter such as an app slug).
    void routeUnder(const QString& prefix, QList<QByteArray> methods, qsizetype maxBodyBytes, Handler handler);
    void routeLater(const QString& path, QList<QByteArray> methods, qsizetype maxBodyBytes, LaterHandler handler);
    void routeUnderLater(const QString& prefix, QList<QByteArray> methods, qsizetype maxBodyBytes,
                         LaterHandler handler);
    // Everything no route takes; a plain 404 without one.
    void setMissingHandler(Handler handler) { m_missing = std::move(handler); }

    // Listens on 127.0.0.1 (port 0: any free one); 0 on failure.
    quint16 listen(quint16 port = 0);
    quint16 port() const { return m_listener.port(); }
    int openConnections() const { return int(m_connections.size()); }

private:
    struct Route {
        QList<QByteArray> methods;
        qsizetype maxBodyBytes = 0;
        LaterHandler handler;
    };
    struct Connection;

    void accept(qintptr descriptor);
    void readFrom(Connection& connection);
    bool parseHead(Connection& connection, qsizetype headEnd);
    void dispatch(Connection& connection);
    void answered(Connection& connection, const QHttpServerResponse& response);
    void refuse(Connection& connection, int status, const char* error);
    void write(Connection& connection, const QHttpServerResponse& response, bool close);
    void drop(QTcpSocket* socket);
    const Route* routeFor(const LocalHttpRequest& request) const;
    bool takeAccessKey(QUrl& url) const;
    // Whether the head carries a live browser session's cookie.
    bool browserAdmitted(const QList<QPair<QByteArray, QByteArray>>& headers);
    // The answer to "/enter/<code>": a redirect with a session cookie, or
    // none when the code is not a live entry.
    std::optional<QHttpServerResponse> enter(const QString& path);
    qint64 steadyNowMs() const;

    ListeningSocket m_listener;
    Limits m_limits;
    QByteArray m_accessKey;
    struct BrowserEntry {
        QByteArray digest; // of the code
        QString target;
        qint64 expiresAtMs = 0;
    };
    struct BrowserSession {
        QByteArray digest; // of the cookie's value
        qint64 expiresAtMs = 0;
    };
    QStringList m_browserPaths;
    std::vector<BrowserEntry> m_browserEntries;
    std::vector<BrowserSession> m_browserSessions;
    std::function<qint64()> m_steadyMs;
    std::map<QString, Route> m_routes;
    std::map<QString, Route> m_prefixRoutes;
    Handler m_missing;
    std::map<QTcpSocket*, std::unique_ptr<Connection>> m_connections;
    // Tells a late answer's connection from a new one on a reused socket address.
    quint64 m_nextSerial = 0;
};

} // namespace mk
