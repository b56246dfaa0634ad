#pragma once

#include "cloud/identity/AccountStore.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <nlohmann/json.hpp>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QThread;

class QHttpServerResponse;

namespace mk {

class AppAccountRoutes;
class IdentityAccounts;
class LocalHttpServer;
struct LocalHttpRequest;

// One request as the server received it.
struct IdentityRequest {
    QByteArray method;
    QString path;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // Case-insensitive; empty when absent.
    QByteArray header(const QByteArray& name) const;
};

// One path the identity server answers: the exact path (or, with
// `underPrefix`, every path one segment below it), the methods it takes and
// the largest body it reads.
struct IdentityRoute {
    QString path;
    bool underPrefix = false;
    QList<QByteArray> methods;
    qsizetype maxBodyBytes = 0;
};

// A diagnostic report the server accepted.
struct DiagnosticUpload {
    QString sessionToken;
    nlohmann::json metadata;
    QString filename;
    QString entryName;
    nlohmann::json diagnostic;
    QString shortCode;
};

// The identity server's stand-in: on loopback for the app's local mode and
// the tests, who talk to it over real HTTP, or behind marrowick-server's
// listener (routes() and answer()), which serves it to remote clients. It checks what it receives (content
// types, sizes, the bearer session token where one is due), answers as the
// hosted server does and keeps the latest of what it accepted (a bounded
// number). Only tests record the requests themselves.
//
// Accounts, the browser sign-in page (/authorize), OIDC discovery and the
// app-session JSON API (exchange, refresh, revoke, app-data token, Apple
// code) live in IdentityAccounts (accounts()); its header lists every route,
// form field, wire format and test hook.
class IdentityServer : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kMaxDiagnosticArchiveBytes = 5 * 1024 * 1024;
    static constexpr qsizetype kMaxErrorBatchBytes = 262'144;
    static constexpr qsizetype kMaxAppEventBytes = 65'536;
    // Room for the multipart framing and metadata around an archive.
    static constexpr qsizetype kMaxDiagnosticRequestBytes = kMaxDiagnosticArchiveBytes + 65'536;
    // How many accepted uploads, events and batches (and, when recording,
    // requests) are kept; older ones are let go.
    static constexpr qsizetype kMaxKept = 200;

    enum class RequestLog { off, recorded };

    explicit IdentityServer(QObject* parent = nullptr);
    // Tests record every request (the latest kMaxKept) to look at them.
    explicit IdentityServer(RequestLog log, QObject* parent = nullptr);
    ~IdentityServer() override;

    // Every path the server answers; another HTTP front end serves these
    // with answer(), after refusing other methods and larger bodies.
    static QList<IdentityRoute> routes();
    // The answer to a request for one of routes(), as the server at
    // `baseUrl` (the issuer, in the sign-in flow), handed to `reply` once:
    // at once, or when a submitted sign-in's password work is done (never
    // after this object is gone).
    using Reply = std::function<void(QHttpServerResponse&&)>;
    void answer(const LocalHttpRequest& request, const QUrl& baseUrl, const Reply& reply);
    // From here on answer() is called on `thread` only, and what finishes a
    // submitted sign-in later runs there too: a front end whose own thread
    // takes every connection keeps the accounts' database work off it.
    // Called on the thread this object lives on, before serving.
    void serveOn(QThread* thread);

    // Listens on 127.0.0.1 at the given port (0: any free one); false on
    // failure. Any user of the machine can reach that port, so each listen
    // draws a new random access key that every request's path must start
    // with; requests without it are refused before any work is done.
    bool listen(quint16 port = 0);
    // Listens on `preferred` while it is free (0: none preferred), else on
    // any free port. A port held by another program is never shared: the
    // bind fails and a fresh one is taken.
    bool listenPreferring(quint16 preferred);
    quint16 port() const { return m_port; }
    // http://127.0.0.1:<port>/<access key>: the one address to hand out, in
    // process, to the app's clients. Never logged, and never given to a
    // browser, whose command line other users read: see browserEntryFor().
    QUrl baseUrl() const;
    // One of its paths (with any query, "/authorize?x=1") below baseUrl().
    QUrl urlOf(const QString& pathAndQuery) const;
    // What a browser is given in place of `url` (an address below
    // baseUrl()): a one-time entry that leads it there with a cookie of its
    // own (see LocalHttpServer::admitBrowser). Any other address is given
    // back as it is.
    QUrl browserEntryFor(const QUrl& url);
    LocalHttpServer& httpServer() { return *m_server; }

    // Session tokens the server honours as bearer credentials.
    void addSessionToken(const QString& token) { m_sessionTokens.insert(token); }
    void setGeoIsEU(bool isEU) { m_geoIsEU = isEU; }
    IdentityAccounts& accounts() { return *m_accounts; }
    // Custom-token mint, consent records, marketing opt-in, legal pages.
    AppAccountRoutes& appRoutes() { return *m_appRoutes; }

    // The next request to `path` gets this answer instead of the normal one
    // (after being recorded); several calls queue several answers.
    void respondNext(const QString& path, int status, QByteArray body = {});

    const QList<IdentityRequest>& requests() const { return m_requests; }
    QList<IdentityRequest> requestsTo(const QString& path) const;
    const QList<DiagnosticUpload>& diagnosticUploads() const { return m_diagnostics; }
    const QList<nlohmann::json>& appEvents() const { return m_appEvents; }
    const QList<nlohmann::json>& errorBatches() const { return m_errorBatches; }

private:
    std::optional<QHttpServerResponse> cannedAnswer(const QString& path);
    QHttpServerResponse health();
    QHttpServerResponse diagnostics(const IdentityRequest& request);
    QHttpServerResponse appEvents(const IdentityRequest& request);
    QHttpServerResponse errorEvents(const IdentityRequest& request);
    QHttpServerResponse geo();
    // The request's live session token; none for a missing or dead one, an
    // error when the store could not tell.
    AccountStoreResult<std::optional<QString>> bearerToken(const IdentityRequest& request) const;
    QString newShortCode() const;

    std::unique_ptr<LocalHttpServer> m_server;
    quint16 m_port = 0;
    QByteArray m_accessKey;
    bool m_recording = false;
    QSet<QString> m_sessionTokens;
    bool m_geoIsEU = false;
    QHash<QString, std::deque<std::pair<int, QByteArray>>> m_canned;

    QList<IdentityRequest> m_requests;
    QList<DiagnosticUpload> m_diagnostics;
    QList<nlohmann::json> m_appEvents;
    QList<nlohmann::json> m_errorBatches;
    std::unique_ptr<IdentityAccounts> m_accounts;
    std::unique_ptr<AppAccountRoutes> m_appRoutes;
};

} // namespace mk
