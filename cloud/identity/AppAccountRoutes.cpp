/*
 * Answers a few app-facing HTTP paths: static HTML pages, a custom token for a signed-in account,
 * and the recording of consents and marketing captures. answer() settles method and body size,
 * then hands over to one handler by path. The token and consent handlers authenticate through
 * BearerSession before they look at anything else, while captures need no credentials. Each
 * handler returns at its first failed check, so no record is written until the whole request has
 * passed. A record goes to the account store first and joins the list in memory only once the
 * store has taken it.
 */
#include "cloud/identity/AppAccountRoutes.h"

#include "cloud/auth/AuthServer.h"
#include "cloud/identity/AccountStore.h"
#include "cloud/identity/BearerSession.h"
#include "cloud/identity/IdentityAccounts.h"
#include "cloud/identity/IdentityHttp.h"
#include "platform/IdentityEndpoint.h"

#include <QDateTime>
#include <QHttpServerResponse>

namespace mk {

namespace {

using nlohmann::json;

// Compared in answer() before a body is parsed; exactly 16384 bytes still pass.
constexpr qsizetype maxBodyBytes = 16 * 1024;
// Counts UTF-16 units of the decoded string, not bytes of the body.
constexpr qsizetype maxFieldChars = 1024;

// Missing, non-string, blank and overlong values all become nullopt, so the handlers answer 400
// without telling them apart. The value comes back untrimmed: " terms" passes here but then fails
// the comparison with "terms" in consent().
std::optional<QString> textField(const json& body, const char* key)
{
    const auto it = body.find(key);
    if (it == body.end() || !it->is_string())
        return std::nullopt;
    const QString value = QString::fromStdString(it->get<std::string>());
    if (value.trimmed().isEmpty() || value.size() > maxFieldChars)
        return std::nullopt;
    return value;
}

// Qt::UTC makes the text end in "Z": 0 gives 1970-01-01T00:00:00.000Z.
QString rfc3339(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

// Both arguments enter the markup unescaped, so they must be fixed text such as page() passes, not
// data from a request.
QHttpServerResponse htmlPage(const QString& title, const QString& paragraph)
{
    const QString html = QStringLiteral("<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
                                        "<meta name=\"viewport\" content=\"width=device-width\"><title>") +
                         title + QStringLiteral("</title></head><body><h1>") + title + QStringLiteral("</h1><p>") +
                         paragraph + QStringLiteral("</p></body></html>");
    QHttpServerResponse answer(QByteArrayLiteral("text/html; charset=utf-8"), html.toUtf8());
    // The markup refers to no script, style or image, so the policy can forbid all loading. Adding
    // any of these to the page means widening it.
    answer.setHeader("Content-Security-Policy", "default-src 'none'");
    answer.setHeader("X-Frame-Options", "DENY");
    return answer;
}

} // namespace

QStringList AppAccountRoutes::pagePaths()
{
    return {QStringLiteral("/privacy"), QStringLiteral("/privacy/marrowick"), QStringLiteral("/terms")};
}

QStringList AppAccountRoutes::fixedPaths()
{
    return pagePaths() + QStringList{consentsPath, capturePath};
}

// The mirror path ends in an app slug and so cannot be in the fixed list; it is matched by its
// prefix instead.
bool AppAccountRoutes::handles(const QString& path)
{
    return fixedPaths().contains(path) || path.startsWith(mirrorPathPrefix);
}

AppAccountRoutes::AppAccountRoutes(IdentityAccounts& accounts) : m_accounts(accounts) {}

AppAccountRoutes::~AppAccountRoutes() = default;

QHttpServerResponse AppAccountRoutes::answer(const IdentityAccountRequest& request, const QString& path,
                                             const QUrl& baseUrl)
{
    // Pages come first because they are read with GET or HEAD, while everything below insists on
    // POST.
    if (pagePaths().contains(path)) {
        if (request.method != "GET" && request.method != "HEAD")
            return IdentityHttp::error(405, "method_not_allowed");
        return page(path);
    }
    if (request.method != "POST")
        return IdentityHttp::error(405, "method_not_allowed");
    if (request.body.size() > maxBodyBytes)
        return IdentityHttp::error(413, "payload_too_large");
    // Under the base's own path, as the client addressed it.
    const QUrl ownUrl = identityEndpoint(baseUrl, path);
    if (path.startsWith(mirrorPathPrefix))
        return mirror(request, path.mid(mirrorPathPrefix.size()), ownUrl);
    if (path == consentsPath)
        return consent(request, ownUrl);
    // Whatever is left is taken for a capture, so a caller has to ask handles() first: a POST to
    // an unknown path would end up here.
    return capture(request);
}

QHttpServerResponse AppAccountRoutes::mirror(const IdentityAccountRequest& request, const QString& slug,
                                             const QUrl& ownUrl)
{
    // Without a proof the token alone decides, and ownUrl plays no part in the check.
    auto authenticated = BearerSession::authenticate(m_accounts, request, ownUrl, false, "invalid_session");
    if (auto* refusal = std::get_if<QHttpServerResponse>(&authenticated))
        return std::move(*refusal);
    // Refers into `authenticated`, which must stay alive and unchanged while the session is used.
    const SessionRecord& session = std::get<SessionRecord>(authenticated);
    // A live session of another app gets the same 401 as a dead one, so each app can only mirror
    // through its own slug.
    if (slug != session.appSlug)
        return IdentityHttp::error(401, "invalid_session");
    if (!m_authServer)
        return IdentityHttp::error(503, "mirror_unavailable");
    const auto found = m_accounts.store().account(session.accountId);
    // A store that cannot answer says nothing about the account, hence 503; only a successful read
    // that finds no account leads to the 401 below.
    if (!found.ok())
        return IdentityHttp::error(503, "temporarily_unavailable");
    const std::optional<AccountRecord>& account = *found;
    if (!account)
        return IdentityHttp::error(401, "invalid_session");

    docdb::Map claims{{QStringLiteral("email"), docdb::Value(account->email)}};
    // The iterator is used again for the response body, so m_legacyUids must not change in
    // between. An account without an entry gets neither the claim nor the body member.
    const auto legacy = m_legacyUids.constFind(account->id);
    if (legacy != m_legacyUids.constEnd())
        claims.insert({QStringLiteral("legacy_uid"), docdb::Value(*legacy)});
    const auto token = m_authServer->createCustomToken(account->id, claims);
    if (!token)
        return IdentityHttp::error(500, "server_error");
    // Worked out here from the accounts' clock rather than read from the token. The lifetime is in
    // seconds and the clock in milliseconds: 60 seconds would add 60000.
    const qint64 expires = m_accounts.nowMs() + auth::AuthServer::customTokenLifetimeSeconds * 1000;
    json body{{"ok", true},
              {"custom_token", token->toStdString()},
              {"expires_at", rfc3339(expires).toStdString()},
              {"project_id", m_authServer->projectId().toStdString()},
              {"ca_id", account->id.toStdString()}};
    if (legacy != m_legacyUids.constEnd())
        body["legacy_uid"] = legacy->toStdString();
    return IdentityHttp::json(200, body);
}

QHttpServerResponse AppAccountRoutes::consent(const IdentityAccountRequest& request, const QUrl& ownUrl)
{
    // Authentication comes before the body checks and uses up the proof, so a request refused
    // further down needs a fresh proof when it is sent again.
    auto authenticated = BearerSession::authenticate(m_accounts, request, ownUrl, true, "invalid_token");
    if (auto* refusal = std::get_if<QHttpServerResponse>(&authenticated))
        return std::move(*refusal);
    if (!request.isJson())
        return IdentityHttp::error(415, "unsupported_media_type");
    const auto body = IdentityHttp::jsonObject(request.body);
    if (!body)
        return IdentityHttp::error(400, "invalid_request");
    const auto kind = textField(*body, "kind");
    const auto version = textField(*body, "version");
    const auto surface = textField(*body, "surface");
    const auto verbatim = textField(*body, "verbatim_text");
    // The kind must match exactly, including case; the other three fields only have to be present
    // and within the limits of textField().
    if (!kind || (*kind != QLatin1String("terms") && *kind != QLatin1String("privacy")) || !version || !surface ||
        !verbatim)
        return IdentityHttp::error(400, "invalid_request");
    // The account comes from the session, not from the body, so a client can only record consent
    // for the account it is signed in to.
    const ConsentRecord record{std::get<SessionRecord>(authenticated).accountId, *kind, *version, *surface, *verbatim};
    // Stored before it is kept in memory: a failed write answers 500 and leaves m_consents as it
    // was.
    if (!m_accounts.store().recordConsent(record, m_accounts.nowMs()))
        return IdentityHttp::error(500, "server_error");
    // Making room before the append keeps the list within its limit: with 1000 records held, the
    // oldest goes and the new one makes 1000 again.
    if (m_consents.size() >= kMaxKeptRecords)
        m_consents.removeFirst();
    m_consents.append(record);
    return IdentityHttp::json(200, json{{"ok", true}});
}

QHttpServerResponse AppAccountRoutes::capture(const IdentityAccountRequest& request)
{
    if (!request.isJson())
        return IdentityHttp::error(415, "unsupported_media_type");
    const auto body = IdentityHttp::jsonObject(request.body);
    if (!body)
        return IdentityHttp::error(400, "invalid_request");
    const auto email = textField(*body, "email");
    const auto method = textField(*body, "consent_method");
    const auto accountId = textField(*body, "corvane_account_id");
    // These five are only checked for presence; their values reach the store as part of the whole
    // body.
    for (const char* key : {"list_slug", "app_slug", "source_type", "consent_text", "consent_version"})
        if (!textField(*body, key))
            return IdentityHttp::error(400, "invalid_request");
    // The account id must have the form newAccountId() produces, "ca_" and lower case throughout;
    // "ca_0A" is refused because lowering it changes it.
    if (!email || !IdentityAccounts::isPlausibleEmail(*email) || !method ||
        (*method != QLatin1String("default_checked") && *method != QLatin1String("explicit_checkbox")) || !accountId ||
        !accountId->startsWith(QLatin1String("ca_")) || *accountId != accountId->toLower())
        return IdentityHttp::error(400, "invalid_request");
    // The whole parsed object is written, including members that were not checked above.
    if (!m_accounts.store().recordCapture(QByteArray::fromStdString(body->dump()), m_accounts.nowMs()))
        return IdentityHttp::error(500, "server_error");
    if (m_captures.size() >= kMaxKeptRecords)
        m_captures.removeFirst();
    m_captures.append(*body);
    return IdentityHttp::json(200, json{{"ok", true}});
}

QHttpServerResponse AppAccountRoutes::page(const QString& path) const
{
    if (path == QLatin1String("/terms"))
        return htmlPage(QStringLiteral("Terms of Service"),
                        QStringLiteral("This is the local stand-in of the identity service. Accounts made here live "
                                       "only on this computer and are used to try Marrowick."));
    if (path == QLatin1String("/privacy/marrowick"))
        return htmlPage(QStringLiteral("Marrowick Privacy Policy"),
                        QStringLiteral("In local mode Marrowick keeps your tasks and your account on this computer. "
                                       "Nothing is sent elsewhere."));
    // Among the paths answer() lets through, only "/privacy" gets this far.
    return htmlPage(QStringLiteral("Privacy Policy"),
                    QStringLiteral("The local identity stand-in stores e-mail addresses and password hashes on this "
                                   "computer only."));
}

} // namespace mk
