/*
 * Ties a table of routes to one dispatcher, answer(), which is reached through the server's own
 * listener or called directly by another front end. A request is recorded if that is on, then met
 * by a queued canned answer if its path has one, and otherwise goes to a handler here or to the
 * account and app routes. The upload handlers stop at the first failed check and keep only what
 * passes them all. These lists and queues have no lock, so whatever touches them must stay on one
 * thread. baseUrl() and the addresses built on it are usable only after a successful listen().
 */
#include "cloud/identity/IdentityServer.h"

#include "cloud/http/LocalHttpServer.h"
#include "cloud/identity/AppAccountRoutes.h"
#include "cloud/identity/BearerSession.h"
#include "cloud/identity/IdentityAccounts.h"

#include "cloud/identity/IdentityPayloadChecks.h"
#include "cloud/identity/MultipartForm.h"
#include "cloud/identity/ZipEntryReader.h"
#include "platform/Crypto.h"
#include "platform/IdentityEndpoint.h"

#include <QHttpServerResponse>
#include <QRandomGenerator>

namespace mk {

namespace {

using Status = QHttpServerResponse::StatusCode;
using nlohmann::json;

// 256 bits: no guess at it is worth making.
constexpr qsizetype kAccessKeyBytes = 32;

QHttpServerResponse jsonAnswer(int status, const json& body)
{
    return QHttpServerResponse(QByteArrayLiteral("application/json"), QByteArray::fromStdString(body.dump()),
                               static_cast<Status>(status));
}

QHttpServerResponse errorAnswer(int status, const char* message)
{
    return jsonAnswer(status, json{{"error", message}});
}

bool contentTypeIs(const IdentityRequest& request, const QByteArray& type)
{
    // Parameters after the semicolon are ignored, so "Application/JSON; charset=utf-8" matches
    // "application/json". The type passed in must be lowercase, since only the header's side is
    // folded.
    return request.header("content-type").split(';').first().trimmed().toLower() == type;
}

std::optional<json> parseJson(const QByteArray& bytes)
{
    json parsed = json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (parsed.is_discarded())
        return std::nullopt;
    return parsed;
}

// Makes room before appending, so the list never grows past the limit: with 200 items held, the
// next one pushes out the oldest.
template <typename T>
void keepLatest(QList<T>& list, T item)
{
    if (list.size() >= IdentityServer::kMaxKept)
        list.removeFirst();
    list.append(std::move(item));
}

} // namespace

QByteArray IdentityRequest::header(const QByteArray& name) const
{
    // When a header is repeated, the first one received wins.
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

IdentityServer::IdentityServer(QObject* parent) : IdentityServer(RequestLog::off, parent) {}

IdentityServer::IdentityServer(RequestLog log, QObject* parent)
    : QObject(parent),
      m_server(std::make_unique<LocalHttpServer>()),
      m_recording(log == RequestLog::recorded),
      m_accounts(std::make_unique<IdentityAccounts>())
{
    // Built from the accounts, so they must exist first; the member order in the class also
    // destroys the routes before the accounts.
    m_appRoutes = std::make_unique<AppAccountRoutes>(*m_accounts);
    for (const IdentityRoute& route : routes()) {
        // baseUrl() is asked per request because the port and the key are not known until listen()
        // has run, after this constructor.
        const auto handler = [this](const LocalHttpRequest& r, const LocalHttpServer::Reply& reply) {
            answer(r, baseUrl(), reply);
        };
        if (route.underPrefix)
            m_server->routeUnderLater(route.path, route.methods, route.maxBodyBytes, handler);
        else
            m_server->routeLater(route.path, route.methods, route.maxBodyBytes, handler);
    }
    // Paths outside the table are still recorded, but canned answers are not looked up for them,
    // so respondNext() has an effect only on paths in routes().
    m_server->setMissingHandler([this](const LocalHttpRequest& r) {
        if (m_recording)
            keepLatest(m_requests, IdentityRequest{r.method, r.url.path(), r.headers, r.body});
        return errorAnswer(404, "not_found");
    });
}

IdentityServer::~IdentityServer() = default;

void IdentityServer::serveOn(QThread* thread)
{
    m_accounts->finishWorkOn(thread);
    // Qt lets an object be pushed only from the thread it lives on, and not while it has a parent,
    // so a server meant for another thread must be constructed without one.
    moveToThread(thread);
}

QList<IdentityRoute> IdentityServer::routes()
{
    QList<IdentityRoute> out;
    for (const QString& path : IdentityAccounts::paths())
        out.append({path, false, {"GET", "POST"}, IdentityAccounts::maxBodyBytes});
    for (const QString& path : AppAccountRoutes::fixedPaths())
        out.append({path, false, {"GET", "HEAD", "POST"}, IdentityAccounts::maxBodyBytes});
    out.append({AppAccountRoutes::mirrorPathPrefix, true, {"POST"}, IdentityAccounts::maxBodyBytes});
    out.append({QStringLiteral("/health"), false, {"HEAD", "GET"}, 0});
    out.append({QStringLiteral("/diagnostics"), false, {"POST"}, kMaxDiagnosticRequestBytes});
    out.append({QStringLiteral("/api/app-events"), false, {"POST"}, kMaxAppEventBytes});
    out.append({QStringLiteral("/api/error-events"), false, {"POST"}, kMaxErrorBatchBytes});
    out.append({QStringLiteral("/api/geo"), false, {"GET"}, 0});
    return out;
}

bool IdentityServer::listen(quint16 port)
{
    // Without random bytes there is no key, so listening fails before any port is opened.
    const std::optional<QByteArray> key = Crypto::randomBytes(kAccessKeyBytes);
    if (!key)
        return false;
    // Hex: one unbroken word of 64 characters, which the log's redaction
    // hides whole wherever an address is written.
    m_accessKey = key->toHex();
    // The key and the browser paths are set before the port opens, so no request can arrive while
    // they are missing.
    m_server->setAccessKey(m_accessKey);
    // The sign-in pages are what a browser opens; it comes in through an
    // entry, never with the key.
    m_server->setBrowserPaths({IdentityAccounts::authorizePath});
    // A failed bind leaves the port at 0, which is also what port() then reports.
    m_port = m_server->listen(port);
    return m_port != 0;
}

bool IdentityServer::listenPreferring(quint16 preferred)
{
    // Each attempt goes through listen() and draws its own key, so an address taken from baseUrl()
    // before this returns is worthless afterwards.
    if (preferred != 0 && listen(preferred))
        return true;
    return listen(0);
}

QUrl IdentityServer::baseUrl() const
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(m_port);
    url.setPath(QLatin1Char('/') + QString::fromLatin1(m_accessKey));
    return url;
}

QUrl IdentityServer::browserEntryFor(const QUrl& url)
{
    const QUrl base = baseUrl();
    // The closing slash makes the key match as a whole path segment and not merely as the start of
    // a longer one.
    const QString prefix = base.path() + QLatin1Char('/');
    if (url.scheme() != base.scheme() || url.host() != base.host() || url.port() != base.port() ||
        !url.path().startsWith(prefix))
        return url;
    // Stepping back by one keeps the slash: with a key of "ab" the prefix "/ab/" has 4 characters,
    // and "/ab/authorize" cut at 3 gives "/authorize". The key is plain hex, so encoding the path
    // does not shift that position.
    QString target = url.path(QUrl::FullyEncoded).mid(prefix.size() - 1);
    if (url.hasQuery())
        target += QLatin1Char('?') + url.query(QUrl::FullyEncoded);
    const QString entry = m_server->admitBrowser(target);
    if (entry.isEmpty())
        return url;
    QUrl out = base;
    out.setPath(entry);
    return out;
}

QUrl IdentityServer::urlOf(const QString& pathAndQuery) const
{
    // Parsed as a relative URL to split path from query; the query is then carried over still
    // encoded, so escapes such as %26 do not turn into separators.
    const QUrl relative(pathAndQuery);
    QUrl url = identityEndpoint(baseUrl(), relative.path());
    if (relative.hasQuery())
        url.setQuery(relative.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

void IdentityServer::respondNext(const QString& path, int status, QByteArray body)
{
    // Queued by path alone, whatever the method, and used up first in, first out.
    m_canned[path].emplace_back(status, std::move(body));
}

QList<IdentityRequest> IdentityServer::requestsTo(const QString& path) const
{
    QList<IdentityRequest> out;
    for (const IdentityRequest& r : m_requests)
        if (r.path == path)
            out.append(r);
    return out;
}

std::optional<QHttpServerResponse> IdentityServer::cannedAnswer(const QString& path)
{
    auto it = m_canned.find(path);
    if (it == m_canned.end() || it->empty())
        return std::nullopt;
    // The pair is moved into locals before pop_front() destroys the element it came from.
    auto [status, body] = std::move(it->front());
    it->pop_front();
    return QHttpServerResponse(QByteArrayLiteral("application/json"), std::move(body), static_cast<Status>(status));
}

// The order matters: recording comes first so that canned requests are seen too, and a canned
// answer skips the handlers with all their checks and side effects. The paths named here are
// compared whole, without any access key in front.
void IdentityServer::answer(const LocalHttpRequest& r, const QUrl& baseUrl, const Reply& reply)
{
    const QString path = r.url.path();
    IdentityRequest request{r.method, path, r.headers, r.body};
    if (m_recording)
        keepLatest(m_requests, request);
    if (auto canned = cannedAnswer(path))
        return reply(std::move(*canned));
    if (path == QLatin1String("/health"))
        return reply(health());
    if (path == QLatin1String("/diagnostics"))
        return reply(diagnostics(request));
    if (path == QLatin1String("/api/app-events"))
        return reply(appEvents(request));
    if (path == QLatin1String("/api/error-events"))
        return reply(errorEvents(request));
    // The accounts receive the reply callback itself, since a sign-in may be answered later; the
    // other branches reply before this function returns.
    if (IdentityAccounts::handles(path))
        return m_accounts->answer({r.method, r.url, r.headers, r.body, r.peer}, path, baseUrl, reply);
    if (AppAccountRoutes::handles(path))
        return reply(m_appRoutes->answer({r.method, r.url, r.headers, r.body, r.peer}, path, baseUrl));
    // The remaining path in routes() is /api/geo. There is no 404 here, so callers must pass only
    // paths from that table.
    reply(geo());
}

AccountStoreResult<std::optional<QString>> IdentityServer::bearerToken(const IdentityRequest& request) const
{
    // The scheme's name is case-insensitive ("bearer" too).
    const QByteArray auth = request.header("authorization").trimmed();
    // "Bearer abc" splits at index 6 into scheme and token. A header without a space, or with
    // another scheme, counts as no token and not as an error.
    const qsizetype space = auth.indexOf(' ');
    if (space < 0 || auth.left(space).compare("Bearer", Qt::CaseInsensitive) != 0)
        return std::optional<QString>();
    const QString token = QString::fromUtf8(auth.mid(space + 1).trimmed());
    // Tokens registered by addSessionToken() are honoured without asking the account store.
    if (m_sessionTokens.contains(token))
        return std::optional<QString>(token);
    // A store failure is passed on as an error, apart from a dead token, so callers can answer
    // "unavailable" and not a misleading 401.
    const auto live = m_accounts->liveSessionToken(token);
    if (!live.ok())
        return live.error();
    return *live ? std::optional<QString>(token) : std::nullopt;
}

QString IdentityServer::newShortCode() const
{
    // No 0/O or 1/I: people read these out to support.
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString code;
    // sizeof counts the terminating zero, so 33 - 1 = 32 is the bound; bounded() excludes it,
    // which gives indexes 0 to 31.
    for (int i = 0; i < 8; ++i)
        code.append(QLatin1Char(alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet) - 1)]));
    return code;
}

QHttpServerResponse IdentityServer::health()
{
    return QHttpServerResponse(Status::Ok);
}

QHttpServerResponse IdentityServer::diagnostics(const IdentityRequest& request)
{
    // The session is checked before the body is looked at, so a request without a live one costs
    // no multipart or archive parsing.
    const auto bearer = bearerToken(request);
    if (!bearer.ok())
        return BearerSession::unavailable("cannot read the session", bearer.error());
    const std::optional<QString>& token = *bearer;
    if (!token)
        return errorAnswer(401, "unauthorized");
    const auto boundary = MultipartForm::boundary(request.header("content-type"));
    if (!boundary)
        return errorAnswer(415, "expected multipart/form-data");
    const auto parts = MultipartForm::parse(request.body, *boundary);
    // Exactly two parts in this order are accepted; swapping them is refused as well.
    if (!parts || parts->size() != 2 || parts->at(0).name != QLatin1String("metadata") ||
        parts->at(1).name != QLatin1String("blob"))
        return errorAnswer(400, "expected the parts metadata and blob");
    const MultipartPart& metadataPart = parts->at(0);
    const MultipartPart& blobPart = parts->at(1);
    // The metadata type may carry a charset, the archive type must match exactly. The filename is
    // optional in the parsed part, so it is tested before it is read.
    if (!metadataPart.contentType.startsWith("text/plain") || blobPart.contentType != "application/zip" ||
        !blobPart.filename || !blobPart.filename->endsWith(QLatin1String(".zip")))
        return errorAnswer(400, "unexpected part types");
    const auto metadata = parseJson(metadataPart.body);
    if (!metadata || !IdentityPayloadChecks::isDiagnosticMetadata(*metadata))
        return errorAnswer(400, "bad metadata");
    // The route's limit leaves 65,536 bytes for framing, so an archive slightly over 5 MiB can
    // still get this far and needs its own check.
    if (blobPart.body.size() > kMaxDiagnosticArchiveBytes)
        return errorAnswer(413, "archive too large");
    const auto entry = ZipEntryReader::readSingleStoredEntry(blobPart.body);
    if (!entry || entry->name != QLatin1String("diagnostic.json"))
        return errorAnswer(400, "bad archive");
    const auto blob = parseJson(entry->content);
    if (!blob || !IdentityPayloadChecks::isDiagnosticBlob(*blob))
        return errorAnswer(400, "bad diagnostic.json");

    const QString code = newShortCode();
    // Reached only when every check has passed, so the optionals read here all hold a value.
    keepLatest(m_diagnostics, DiagnosticUpload{*token, *metadata, *blobPart.filename, entry->name, *blob, code});
    return jsonAnswer(200, json{{"short_code", code.toStdString()}});
}

QHttpServerResponse IdentityServer::appEvents(const IdentityRequest& request)
{
    if (!contentTypeIs(request, "application/json"))
        return errorAnswer(415, "expected application/json");
    const QByteArray auth = request.header("authorization");
    const QByteArray session = request.header("x-corvane-app-session");
    // Events may be sent without a session, but only if both headers are absent or empty. Once
    // either is present, the bearer token must be live and equal to the session header, so sending
    // just one of them ends in 401.
    if (!auth.isEmpty() || !session.isEmpty()) {
        const auto bearer = bearerToken(request);
        if (!bearer.ok())
            return BearerSession::unavailable("cannot read the session", bearer.error());
        const std::optional<QString>& token = *bearer;
        if (!token || token->toUtf8() != session)
            return errorAnswer(401, "unauthorized");
    }
    const auto event = parseJson(request.body);
    if (!event || !IdentityPayloadChecks::isAppEvent(*event))
        return errorAnswer(400, "bad event");
    keepLatest(m_appEvents, *event);
    return jsonAnswer(202, json{{"ok", true}});
}

QHttpServerResponse IdentityServer::errorEvents(const IdentityRequest& request)
{
    if (!contentTypeIs(request, "application/json"))
        return errorAnswer(415, "expected application/json");
    // The route table gives the same limit; checking here also covers a direct answer() call. A
    // body of exactly 262,144 bytes passes.
    if (request.body.size() > kMaxErrorBatchBytes)
        return errorAnswer(413, "batch too large");
    const auto batch = parseJson(request.body);
    if (!batch || !IdentityPayloadChecks::isErrorBatch(*batch))
        return errorAnswer(400, "bad batch");
    keepLatest(m_errorBatches, *batch);
    // The batch check guarantees an events array, so the count reported is between 1 and 50.
    return jsonAnswer(202, json{{"accepted", (*batch)["events"].size()}});
}

QHttpServerResponse IdentityServer::geo()
{
    // The value comes from setGeoIsEU(), false by default, and not from the caller's address.
    return jsonAnswer(200, json{{"eu", m_geoIsEU}});
}

} // namespace mk
