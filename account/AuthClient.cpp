/*
 * Turns account operations into JSON requests to the identity server, and the answers into typed
 * values or a CorvaneError. An operation builds its body, then goes either through
 * performWithAuthRecovery, which may refresh the session and replay once, or straight to
 * sendThrottled; both end in perform, which adds the headers and does the exchange. An answer
 * passes handleDeprecationHeaders, then mapStatusError, then decode, so a body is read as a
 * success only after the first two have not thrown. Refreshes made on a request's behalf share
 * m_tokenRefresher, and the owner's callbacks supply and store the session.
 */
#include "account/AuthClient.h"

#include "account/AuthClientBodies.h"
#include "account/CorvaneAccountLibrary.h"
#include "account/CorvaneDeprecationParser.h"
#include "account/CorvaneError.h"
#include "account/CorvaneRedaction.h"
#include "account/DPoPSigner.h"
#include "account/Semver.h"
#include "account/TaskCancelled.h"
#include "platform/Clock.h"
#include "platform/HttpClient.h"
#include "platform/IdentityEndpoint.h"

namespace mk {

namespace {

// These paths also serve as the endpoint label passed along for log entries and decode failures.
const QString kRefreshPath = QStringLiteral("/api/app-sessions/refresh");
const QString kRevokePath = QStringLiteral("/api/sessions/revoke");
const QString kApplePath = QStringLiteral("/api/integrations/apple/authcode");
const QString kAppDataTokenPath = QStringLiteral("/api/app-data-token");

bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

// One request's arguments held together, so that the send step can share them through a single
// pointer.
struct Outgoing {
    QUrl url;
    QByteArray method;
    std::optional<QByteArray> body;
    std::optional<QString> cas;
    QString endpoint;
};

} // namespace

AuthClient::AuthClient(CorvaneConfig config, DPoPSigner* dpopSigner, std::unique_ptr<IdentityThrottle> throttle,
                       Clock& clock)
    : m_config(std::move(config)), m_dpopSigner(dpopSigner), m_clock(clock), m_throttle(std::move(throttle))
{
    // Reads m_config, not the config parameter, which has already been moved from.
    if (!m_throttle)
        m_throttle = std::make_unique<IdentityThrottle>(IdentityThrottleOptions{}, m_config.logger, m_clock);
}

AuthClient::~AuthClient()
{
    *m_alive = false;
}

void AuthClient::log(CorvaneLogLevel level, const QString& message, const CorvaneLogFields& fields) const
{
    if (m_config.logger)
        m_config.logger(level, message, fields);
}

void AuthClient::logDecodeFailure(const QString& endpoint, const QString& field) const
{
    log(CorvaneLogLevel::Error, QStringLiteral("request_decode_failed"),
        CorvaneRedaction::decodeFailure(endpoint, field));
}

// Gives nullopt when the path or the configured identity address is invalid, or when the result
// has no host; callers turn that into malformedResponse("url") before anything is sent.
std::optional<QUrl> AuthClient::resolve(const QString& path) const
{
    const QUrl relative(path, QUrl::StrictMode);
    if (!relative.isValid() || !m_config.identityURL.isValid())
        return std::nullopt;
    // Below the identity address's own path (the local server's access key
    // lives there), not in place of it.
    QUrl url = identityEndpoint(m_config.identityURL, relative.path());
    // Only the path part went into identityEndpoint, so a query has to be carried over here. It is
    // taken and set in encoded form, which keeps escapes such as %26 from turning into separators.
    if (relative.hasQuery())
        url.setQuery(relative.query(QUrl::FullyEncoded), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

// Does a single HTTP exchange with no retry. An answer with any status from 100 to 599 is
// returned, including 401 and 500; only a transport failure or an impossible status throws.
QCoro::Task<HttpResponse> AuthClient::perform(QUrl url, QByteArray method, std::optional<QByteArray> body,
                                              std::optional<QString> cas, QString endpoint)
{
    HttpRequest request;
    request.method = method;
    request.url = url;
    request.timeoutMs = 60'000;
    request.headers = {
        {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")},
        {QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json")},
        {QByteArrayLiteral("User-Agent"), CorvaneAccountLibrary::versionLine(m_config.clientVersion).toUtf8()},
        {QByteArrayLiteral("Corvane-Lib-Version"), m_config.libVersion.toUtf8()},
        {QByteArrayLiteral("Corvane-Client-Version"), m_config.clientVersion.toUtf8()},
    };
    // Without a bearer token the request carries neither Authorization nor DPoP, as with a
    // refresh, whose credential is in the body.
    if (cas) {
        request.headers.append({QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + cas->toUtf8()});
        if (m_dpopSigner) {
            try {
                // The proof is made from this URL, method and token on each run, so a replay with
                // a refreshed token gets a proof of its own.
                const QString proof = m_dpopSigner->generateProof(url, QString::fromLatin1(method), *cas);
                request.headers.append({QByteArrayLiteral("DPoP"), proof.toLatin1()});
            } catch (const std::exception&) {
                // The request still goes; the server decides what a proof-less
                // request is worth.
            }
        }
    }
    if (body)
        request.body = *body;

    QCoro::Task<HttpResponse> sending = m_config.urlSession.get().send(std::move(request));
    const HttpResponse response = co_await std::move(sending);
    // A transport error is checked before the status, because a request that got no answer has no
    // status worth judging.
    if (response.error) {
        log(CorvaneLogLevel::Warning, QStringLiteral("request_transport_failed"),
            CorvaneRedaction::transportFailure(endpoint, *response.error));
        throw CorvaneError::transportFailure(response.error->kind, url);
    }
    // Rejects values that are not HTTP statuses, such as 0 or 600, so the later status mapping
    // only sees real ones.
    if (response.statusCode < 100 || response.statusCode > 599) {
        logDecodeFailure(endpoint, QStringLiteral("response"));
        throw CorvaneError::malformedResponse(QStringLiteral("response"));
    }
    co_return response;
}

// Runs perform under the throttle, which decides when the send step is called. The URL and method
// are also given to the throttle itself; exemptFromFloor is set only for the replay after a 401.
QCoro::Task<HttpResponse> AuthClient::sendThrottled(QUrl url, QByteArray method, std::optional<QByteArray> body,
                                                    std::optional<QString> cas, QString endpoint, std::stop_token stop,
                                                    bool exemptFromFloor)
{
    // The send step gets its own copies: it may run again after this frame's
    // locals have moved on.
    const auto outgoing = std::make_shared<const Outgoing>(Outgoing{url, method, body, cas, endpoint});
    IdentityThrottle::Send send = [this, outgoing]() {
        return perform(outgoing->url, outgoing->method, outgoing->body, outgoing->cas, outgoing->endpoint);
    };
    try {
        QCoro::Task<HttpResponse> running = m_throttle->run(url, method, exemptFromFloor, std::move(send), stop);
        co_return co_await std::move(running);
    } catch (const TaskCancelled&) {
        // Callers handle CorvaneError, so a cancelled wait reaches them as networkUnavailable and
        // not as TaskCancelled.
        throw CorvaneError::networkUnavailable();
    }
}

// Sends with up to two refresh attempts around the request: one before it when the stored session
// is near expiry, one after a 401. The request is replayed at most once, so a second 401 is
// returned to the caller, where mapStatusError makes it sessionExpired.
QCoro::Task<HttpResponse> AuthClient::performWithAuthRecovery(QString path, QByteArray method,
                                                              std::optional<QByteArray> body,
                                                              std::optional<QString> cas, bool allowAuthRecovery,
                                                              std::stop_token stop)
{
    const std::optional<QUrl> url = resolve(path);
    if (!url)
        throw CorvaneError::malformedResponse(QStringLiteral("url"));

    std::optional<QString> token = cas;
    // Needs a bearer token to replace; a call without one, such as the Apple exchange, skips both
    // refreshes.
    if (allowAuthRecovery && cas && currentSessionProvider) {
        const std::optional<StoredSession> stored = currentSessionProvider();
        // The limit is 172,800 seconds, or 48 hours, scaled to microseconds. A session with 47
        // hours left is refreshed, one with exactly 48 is not, and one already expired gives a
        // negative difference and is refreshed too.
        if (stored && stored->refreshToken &&
            stored->expiresAt.micros - m_clock.now().micros < kProactiveRefreshSeconds * 1'000'000) {
            try {
                const CasResponse refreshed = co_await refreshSerialized(*stored->refreshToken);
                token = refreshed.cas;
            } catch (const std::exception&) {
                // The old token may still be good; the server will say.
            }
        }
    }

    const HttpResponse first = co_await sendThrottled(*url, method, body, token, path, stop);
    // May throw, in which case a 401 is not recovered: a client told to upgrade does not refresh
    // and replay.
    handleDeprecationHeaders(first, path);
    if (first.statusCode != 401 || !allowAuthRecovery || !token || !currentSessionProvider)
        co_return first;

    // Asked for again because the refresh above may have rotated the session; the copy read
    // earlier could hold a spent refresh token.
    const std::optional<StoredSession> stored = currentSessionProvider();
    if (!stored || !stored->refreshToken)
        co_return first;
    // Holds the result outside the try block, so a failed refresh falls through to returning the
    // original 401 instead of raising the refresh error.
    std::optional<CasResponse> refreshed;
    try {
        refreshed = co_await refreshSerialized(*stored->refreshToken);
    } catch (const std::exception&) {
    }
    if (!refreshed)
        co_return first;

    // The replay of a request the throttle already let through.
    const HttpResponse second = co_await sendThrottled(*url, method, body, refreshed->cas, path, stop, true);
    handleDeprecationHeaders(second, path);
    co_return second;
}

// Works for any status, so a successful answer can still end in requiresUpgrade. An answer without
// the header gives an empty list and passes, unless its status is 426.
void AuthClient::handleDeprecationHeaders(const HttpResponse& response, const QString& endpoint) const
{
    const std::optional<QByteArray> header = response.header("Corvane-Deprecation");
    const QList<CorvaneDeprecationNotice> notices = header ? CorvaneDeprecationParser::parse(QByteArrayView(*header))
                                                           : QList<CorvaneDeprecationNotice>{};
    // Comes before the checks below, since either of them may throw and the owner would then never
    // see the notices.
    if (!notices.isEmpty() && onDeprecationNotice)
        onDeprecationNotice(notices);

    const QString ep = CorvaneRedaction::endpoint(endpoint);
    if (response.statusCode == 426) {
        std::optional<QUrl> replacement;
        // Takes the replacement address from the first notice that is not about the client and
        // names one; with none, clientKilled is raised without an address.
        for (const CorvaneDeprecationNotice& n : notices) {
            if (!n.isClient() && n.replacement) {
                replacement = n.replacement;
                break;
            }
        }
        log(CorvaneLogLevel::Error, QStringLiteral("client_killed"),
            {{QStringLiteral("endpoint"), ep},
             {QStringLiteral("status"), QStringLiteral("426")},
             {QStringLiteral("class"), QStringLiteral("clientKilled")}});
        throw CorvaneError::clientKilled(replacement);
    }
    for (const CorvaneDeprecationNotice& n : notices) {
        // Compares versions, not text. A client equal to minVersion passes; the first notice in
        // list order that is above it raises the error.
        if (n.isClient() && Semver::compare(m_config.clientVersion, n.minVersion) < 0) {
            log(CorvaneLogLevel::Warning, QStringLiteral("requires_upgrade"),
                {{QStringLiteral("endpoint"), ep},
                 {QStringLiteral("status"), QString::number(response.statusCode)},
                 {QStringLiteral("class"), QStringLiteral("requiresUpgrade")}});
            throw CorvaneError::requiresUpgrade(n.minVersion);
        }
    }
}

// Returns quietly for 200-299 and otherwise always throws: 426 as clientKilled, 401 as
// sessionExpired, the rest, redirects included, as serverError with the status and any code from
// the body.
void AuthClient::mapStatusError(const HttpResponse& http, const QString& endpoint) const
{
    const int status = http.statusCode;
    if (isSuccess(status))
        return;
    // A body that is not JSON, or has no usable error field, gives no code, so an HTML error page
    // still maps by its status.
    const std::optional<QString> code = ErrorPayload::fromBody(http.body).error;
    CorvaneLogFields fields{{QStringLiteral("endpoint"), CorvaneRedaction::endpoint(endpoint)},
                            {QStringLiteral("status"), QString::number(status)}};
    if (code && !code->isEmpty())
        fields.insert(QStringLiteral("code"), *code);
    if (status == 426) {
        fields.insert(QStringLiteral("class"), QStringLiteral("clientKilled"));
        log(CorvaneLogLevel::Error, QStringLiteral("client_killed"), fields);
        // Carries no replacement address, unlike the same error from handleDeprecationHeaders,
        // which has the notices at hand.
        throw CorvaneError::clientKilled();
    }
    if (status == 401) {
        fields.insert(QStringLiteral("class"), QStringLiteral("auth"));
        log(CorvaneLogLevel::Warning, QStringLiteral("request_auth_failed"), fields);
        throw CorvaneError::sessionExpired();
    }
    fields.insert(QStringLiteral("class"), QStringLiteral("server"));
    log(CorvaneLogLevel::Error, QStringLiteral("request_server_failed"), fields);
    throw CorvaneError::serverError(status, code);
}

QCoro::Task<CasResponse> AuthClient::refresh(QString refreshToken)
{
    const QByteArray body = CorvaneJSON::serialize(
        RefreshBody{m_config.appSlug, refreshToken, m_config.clientVersion}.toJson());
    const std::optional<QUrl> url = resolve(kRefreshPath);
    if (!url)
        throw CorvaneError::malformedResponse(QStringLiteral("url"));
    // The empty stop token can never be triggered, so a caller cannot cancel a refresh that may
    // already have spent the token at the server.
    QCoro::Task<HttpResponse> sending = sendThrottled(*url, "POST", body, std::nullopt, kRefreshPath, {});
    const HttpResponse response = co_await std::move(sending);
    try {
        handleDeprecationHeaders(response, kRefreshPath);
    } catch (const CorvaneError& e) {
        // The status check matters because only a success body holds a rotated session; an error
        // answer can demand an upgrade too.
        if (e.kind() == CorvaneError::Kind::RequiresUpgrade && isSuccess(response.statusCode) && onSessionRefreshed) {
            try {
                const CasResponse rotated = CasResponse::fromJson(CorvaneJSON::parse(response.body));
                onSessionRefreshed(refreshToken, rotated);
            } catch (const std::exception&) {
                // Nothing readable to keep.
            }
        }
        // Rethrows the upgrade error whether or not a session was saved, so the caller never
        // receives the new session as a normal result.
        throw;
    }
    mapStatusError(response, kRefreshPath);
    co_return decode<CasResponse>(response, kRefreshPath, QStringLiteral("CasResponse"));
}

QCoro::Task<CasResponse> AuthClient::refreshSerialized(QString refreshToken)
{
    // A weak reference, so that holding it does not keep the flag alive; it expires once the
    // client's own pointer is destroyed, and a refresh started after that fails before touching
    // the client.
    std::weak_ptr<bool> alive = m_alive;
    auto perform = [this, alive](QString token) -> QCoro::Task<CasResponse> {
        if (alive.expired())
            throw CorvaneError::networkUnavailable();
        co_return co_await refresh(token);
    };
    co_return co_await m_tokenRefresher.refresh(refreshToken, perform, onSessionRefreshed);
}

QCoro::Task<AppleAuthcodeResponse> AuthClient::exchangeAppleAuthCode(QString authorizationCode,
                                                                     std::optional<QString> identityToken,
                                                                     std::optional<QString> installID)
{
    // An install id given by the caller wins over the configured one; if both are absent the key
    // is left out of the body.
    const AppleAuthcodeBody bodyRecord{m_config.appSlug, authorizationCode, identityToken,
                                       installID ? installID : m_config.installID};
    const QByteArray body = CorvaneJSON::serialize(bodyRecord.toJson());
    const HttpResponse response = co_await performWithAuthRecovery(kApplePath, "POST", body, std::nullopt, true);
    mapStatusError(response, kApplePath);
    co_return decode<AppleAuthcodeResponse>(response, kApplePath, QStringLiteral("AppleAuthcodeResponse"));
}

// Goes straight to sendThrottled, so a 401 is not answered by refreshing the very session being
// ended; it surfaces as sessionExpired.
QCoro::Task<void> AuthClient::revokeSession(QString cas)
{
    const std::optional<QUrl> url = resolve(kRevokePath);
    if (!url)
        throw CorvaneError::malformedResponse(QStringLiteral("url"));
    const HttpResponse response = co_await sendThrottled(*url, "POST", std::nullopt, cas, kRevokePath, {});
    handleDeprecationHeaders(response, kRevokePath);
    mapStatusError(response, kRevokePath);
    // The value is dropped, but decoding still checks the answer: a 2xx with an unreadable body
    // raises malformedResponse.
    decode<EmptyResponse>(response, kRevokePath, QStringLiteral("EmptyResponse"));
}

// Returns the token alone. The answer's expiry is not passed on, yet it must be present and
// readable or decoding fails.
QCoro::Task<QString> AuthClient::getAppDataToken(QString cas)
{
    const QByteArray body = CorvaneJSON::serialize(AppDataTokenBody{m_config.appSlug}.toJson());
    const HttpResponse response = co_await performWithAuthRecovery(kAppDataTokenPath, "POST", body, cas, true);
    mapStatusError(response, kAppDataTokenPath);
    co_return decode<AppDataTokenResponse>(response, kAppDataTokenPath, QStringLiteral("AppDataTokenResponse"))
        .appDataToken;
}

} // namespace mk
