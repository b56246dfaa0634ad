/*
 * Turns sign-in, refresh and sign-out calls into HTTP requests and hands the outcome to
 * completions. send() posts each request to the network manager's thread, where the reply is
 * parsed and the completion run. The public key and project id are fetched when first needed and
 * cached under a mutex, because callers and the network thread both use them. Destruction gives
 * pending sign-outs a short time to finish, then stops the thread and waits for it.
 */
#include "cloud/auth/RemoteAuthServer.h"

#include "cloud/auth/AuthServer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace mk::auth {

using json = nlohmann::json;

namespace {

// Marks the replies that are sign-outs: the only ones worth a wait at quit.
constexpr char kRevokeProperty[] = "mk.revoke";

// The tokens of a sign-in or refresh answer; `spent` stands in for a refresh
// token the server did not rotate.
AuthResult<SignInGrant> grantOf(const json& body, const QString& spent = {})
{
    SignInGrant grant{QString::fromStdString(body.value("idToken", "")),
                      QString::fromStdString(body.value("refreshToken", ""))};
    // Only a refresh passes `spent`. For a sign-in it is empty, so an answer without a refresh
    // token fails below.
    if (grant.refreshToken.isEmpty())
        grant.refreshToken = spent;
    if (grant.idToken.isEmpty() || grant.refreshToken.isEmpty())
        return AuthError{AuthErrorCode::internal, QStringLiteral("The server's answer has no tokens.")};
    return grant;
}

} // namespace

RemoteAuthServer::RemoteAuthServer(Options options) : m_options(std::move(options))
{
    m_thread.setObjectName(QStringLiteral("auth-client"));
    // Created without a parent, since Qt does not move an object that has one to another thread.
    m_network = new QNetworkAccessManager();
    m_network->moveToThread(&m_thread);
    m_thread.start();
}

RemoteAuthServer::~RemoteAuthServer()
{
    QNetworkAccessManager* network = m_network;
    // Runs on the manager's thread, behind the requests already posted to it, so those have become
    // replies by the time they are collected here.
    QMetaObject::invokeMethod(network, [network] {
        QThread* thread = network->thread();
        auto ended = std::make_shared<bool>(false);
        // Deferred: the last sign-out may end inside a reply's own signal.
        const auto end = [network, thread, ended] {
            // Both the last sign-out and the grace timer can get here; the flag lets only the
            // first one through.
            if (std::exchange(*ended, true))
                return;
            network->deleteLater();
            thread->quit();
        };
        auto left = std::make_shared<int>(0);
        // The manager is the parent of its replies, so its children are the requests still held.
        // Finished signals arrive on this same thread, so the count is complete before it starts
        // to fall: two pending sign-outs go 2, 1, 0, then end().
        for (QNetworkReply* reply : network->findChildren<QNetworkReply*>()) {
            if (!reply->property(kRevokeProperty).toBool() || reply->isFinished())
                continue;
            ++*left;
            QObject::connect(reply, &QNetworkReply::finished, network, [left, end] {
                if (--*left == 0)
                    end();
            });
        }
        if (*left == 0)
            return end();
        // Ends the wait after 2000 ms even if a sign-out is still unanswered.
        QTimer::singleShot(kRevokeGraceMs, network, end);
    });
    // Callbacks on the thread use this object's members, which must therefore outlive it.
    m_thread.wait();
}

void RemoteAuthServer::send(const QString& path, const json& body, int timeoutMs, bool revoke, Answered answered)
{
    QUrl url = m_options.baseUrl;
    url.setPath(path);
    const QByteArray payload = body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump());
    QNetworkAccessManager* network = m_network;
    // The manager may only be used on its own thread. The lambda carries copies of all it needs
    // and reads no member of this object.
    QMetaObject::invokeMethod(network, [network, url, tls = m_options.tls, timeoutMs, payload, get = body.is_null(),
                                        revoke, answered = std::move(answered)] {
        QNetworkRequest request(url);
        request.setTransferTimeout(timeoutMs);
        if (tls)
            request.setSslConfiguration(*tls);
        QNetworkReply* reply = nullptr;
        if (get) {
            reply = network->get(request);
        } else {
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
            reply = network->post(request, payload);
        }
        // The destructor reads this mark to pick the replies worth waiting for.
        reply->setProperty(kRevokeProperty, revoke);
        // The transfer timeout restarts with every byte; this bounds the whole.
        QTimer::singleShot(timeoutMs + 1000, reply, &QNetworkReply::abort);
        // abort() emits finished as well, so a request cut off by the timer still reaches its
        // completion. With a timeout of 30000 ms that happens after 31000 ms at the latest.
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, answered] {
            Answer answer;
            // Without an HTTP response the attribute is unset and converts to 0, which refusal()
            // reads as no answer.
            answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            answer.body = json::parse(reply->readAll().toStdString(), nullptr, false);
            // Text that is not JSON, such as a proxy's HTML page, becomes an empty object, so
            // later lookups by key fall back to their defaults.
            if (answer.body.is_discarded() || !answer.body.is_object())
                answer.body = json::object();
            // The reply is still emitting its signal here, so it must not be deleted directly.
            reply->deleteLater();
            answered(answer);
        });
    });
}

// Called for any status but 200. No answer and 5xx become unavailable, 401 means the session is
// over, and everything else, such as 400 or 404, becomes invalidArgument. The server's own message
// is used when it is a string.
AuthError RemoteAuthServer::refusal(const Answer& answer)
{
    if (answer.status == 0)
        return {AuthErrorCode::unavailable, QStringLiteral("The server did not answer.")};
    const json error = answer.body.value("error", json::object());
    const QString message = error.is_object() && error.contains("message") && error["message"].is_string()
                                ? QString::fromStdString(error["message"].get<std::string>())
                                : QStringLiteral("The server refused with HTTP %1.").arg(answer.status);
    if (answer.status == 401)
        return {AuthErrorCode::sessionRevoked, message};
    if (answer.status >= 500)
        return {AuthErrorCode::unavailable, message};
    return {AuthErrorCode::invalidArgument, message};
}

// The caller must hold m_keyMutex, with m_key already set. The two verifiers differ only in the
// issuer they are given.
TokenVerifiers RemoteAuthServer::verifiersLocked(const Clock& clock) const
{
    return {TokenVerifier(*m_key, AuthServer::customTokenIssuerOf(m_projectId), m_projectId, clock),
            TokenVerifier(*m_key, AuthServer::idTokenIssuerOf(m_projectId), m_projectId, clock)};
}

// With a cached key, `done` runs on the caller's thread before this returns; otherwise it runs
// later on the network thread. `clock` is held by address during the fetch and must outlive the
// answer.
void RemoteAuthServer::tokenVerifiers(const Clock& clock, Done<TokenVerifiers> done)
{
    {
        std::unique_lock lock(m_keyMutex);
        if (m_key) {
            TokenVerifiers verifiers = verifiersLocked(clock);
            // Unlocked before `done`, which may call back into this object; std::mutex cannot be
            // locked twice by one thread.
            lock.unlock();
            return done(std::move(verifiers));
        }
    }
    // Two fetches at once both ask; the server has one key, so either answer does.
    send(QStringLiteral("/v1/auth/publicKey"), json(), m_options.requestTimeoutMs, false,
         [this, clock = &clock, done = std::move(done)](const Answer& answer) {
             if (answer.status != 200)
                 return done(refusal(answer));
             // Strict decoding: a stray character fails the whole key instead of being skipped.
             const auto point = QByteArray::fromBase64Encoding(
                 QByteArray::fromStdString(answer.body.value("publicKey", "")),
                 QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
             const auto key = point ? P256PublicKey::fromRawPoint(*point) : std::nullopt;
             const QString projectId = QString::fromStdString(answer.body.value("projectId", ""));
             // Nothing has been cached at this point, so after an unusable answer the next call
             // fetches again.
             if (!key || projectId.isEmpty())
                 return done(AuthError{AuthErrorCode::keyUnavailable,
                                       QStringLiteral("The server sent no usable signing key.")});
             std::unique_lock lock(m_keyMutex);
             // Key and project id are set under one lock, so no reader sees one without the other.
             m_key = *key;
             m_projectId = projectId;
             TokenVerifiers verifiers = verifiersLocked(*clock);
             lock.unlock();
             done(std::move(verifiers));
         });
}

void RemoteAuthServer::exchangeCustomToken(QStringView customToken, Done<SignInGrant> done)
{
    send(QStringLiteral("/v1/auth/signIn"), json{{"customToken", customToken.toString().toStdString()}},
         m_options.requestTimeoutMs, false, [done = std::move(done)](const Answer& answer) {
             if (answer.status != 200)
                 return done(refusal(answer));
             done(grantOf(answer.body));
         });
}

void RemoteAuthServer::refreshIdToken(QStringView refreshToken, QStringView clientId, Done<SignInGrant> done)
{
    // The token is copied into the completion because the caller's view may be gone when the
    // answer comes.
    send(QStringLiteral("/v1/auth/refresh"),
         json{{"refreshToken", refreshToken.toString().toStdString()}, {"clientId", clientId.toString().toStdString()}},
         m_options.requestTimeoutMs, false,
         [spent = refreshToken.toString(), done = std::move(done)](const Answer& answer) {
             if (answer.status != 200)
                 return done(refusal(answer));
             // A server that does not rotate refresh tokens keeps the one it has.
             done(grantOf(answer.body, spent));
         });
}

void RemoteAuthServer::revokeRefreshToken(QStringView refreshToken, std::function<void()> sent)
{
    // The shorter time applies: 30000 ms configured gives 3000, while 1000 stays 1000. `true`
    // marks the request as a sign-out for the destructor.
    send(QStringLiteral("/v1/auth/signOut"), json{{"refreshToken", refreshToken.toString().toStdString()}},
         std::min(m_options.requestTimeoutMs, kRevokeTimeoutMs), true, [sent = std::move(sent)](const Answer&) {
             // The answer is ignored, so `sent` also runs after a refusal or a timeout; it may be
             // empty.
             if (sent)
                 sent();
         });
}

} // namespace mk::auth
