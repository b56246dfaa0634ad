#include "cloud/auth/RemoteAuthServer.h"

#include "cloud/auth/AuthServer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <algorithm>
#include <chrono>
#include <future>

namespace mk::auth {

using json = nlohmann::json;

RemoteAuthServer::RemoteAuthServer(Options options) : m_options(std::move(options))
{
    m_thread.setObjectName(QStringLiteral("auth-client"));
    m_network = new QNetworkAccessManager();
    m_network->moveToThread(&m_thread);
    m_thread.start();
}

RemoteAuthServer::~RemoteAuthServer()
{
    QNetworkAccessManager* network = m_network;
    QMetaObject::invokeMethod(network, [network] { delete network; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

RemoteAuthServer::Answer RemoteAuthServer::send(const QString& path, const json& body, std::optional<int> timeout)
{
    QUrl url = m_options.baseUrl;
    url.setPath(path);
    auto promise = std::make_shared<std::promise<Answer>>();
    std::future<Answer> future = promise->get_future();
    const int timeoutMs = timeout.value_or(m_options.requestTimeoutMs);
    const std::optional<QSslConfiguration> tls = m_options.tls;
    const QByteArray payload = body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump());
    QNetworkAccessManager* network = m_network;
    QMetaObject::invokeMethod(network, [network, url, tls, timeoutMs, payload, get = body.is_null(), promise] {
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
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, promise] {
            Answer answer;
            answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            answer.body = json::parse(reply->readAll().toStdString(), nullptr, false);
            if (answer.body.is_discarded() || !answer.body.is_object())
                answer.body = json::object();
            promise->set_value(std::move(answer));
            reply->deleteLater();
        });
    });
    if (future.wait_for(std::chrono::milliseconds(timeoutMs + 1000)) != std::future_status::ready)
        return {};
    return future.get();
}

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

AuthResult<TokenVerifier> RemoteAuthServer::tokenVerifier(TokenKind kind, const Clock& clock)
{
    std::lock_guard lock(m_keyMutex);
    if (!m_key) {
        const Answer answer = send(QStringLiteral("/v1/auth/publicKey"), json());
        if (answer.status != 200)
            return refusal(answer);
        const auto point = QByteArray::fromBase64Encoding(QByteArray::fromStdString(answer.body.value("publicKey", "")),
                                                          QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
        const auto key = point ? P256PublicKey::fromRawPoint(*point) : std::nullopt;
        const QString projectId = QString::fromStdString(answer.body.value("projectId", ""));
        if (!key || projectId.isEmpty())
            return AuthError{AuthErrorCode::keyUnavailable, QStringLiteral("The server sent no usable signing key.")};
        m_key = *key;
        m_projectId = projectId;
    }
    return TokenVerifier(*m_key,
                         kind == TokenKind::custom ? AuthServer::customTokenIssuerOf(m_projectId)
                                                   : AuthServer::idTokenIssuerOf(m_projectId),
                         m_projectId, clock);
}

AuthResult<SignInGrant> RemoteAuthServer::exchangeCustomToken(QStringView customToken)
{
    const Answer answer = send(QStringLiteral("/v1/auth/signIn"), json{{"customToken", customToken.toString().toStdString()}});
    if (answer.status != 200)
        return refusal(answer);
    SignInGrant grant{QString::fromStdString(answer.body.value("idToken", "")),
                      QString::fromStdString(answer.body.value("refreshToken", ""))};
    if (grant.idToken.isEmpty() || grant.refreshToken.isEmpty())
        return AuthError{AuthErrorCode::internal, QStringLiteral("The server's sign-in answer has no tokens.")};
    return grant;
}

AuthResult<SignInGrant> RemoteAuthServer::refreshIdToken(QStringView refreshToken)
{
    const Answer answer = send(QStringLiteral("/v1/auth/refresh"), json{{"refreshToken", refreshToken.toString().toStdString()}});
    if (answer.status != 200)
        return refusal(answer);
    SignInGrant grant{QString::fromStdString(answer.body.value("idToken", "")),
                      QString::fromStdString(answer.body.value("refreshToken", ""))};
    if (grant.idToken.isEmpty())
        return AuthError{AuthErrorCode::internal, QStringLiteral("The server's refresh answer has no token.")};
    // A server that does not rotate refresh tokens keeps the one it has.
    if (grant.refreshToken.isEmpty())
        grant.refreshToken = refreshToken.toString();
    return grant;
}

void RemoteAuthServer::revokeRefreshToken(QStringView refreshToken)
{
    // Best effort and brief (it runs on sign-out and at quit): a session the
    // server cannot hear about ends with its refresh token's disuse.
    send(QStringLiteral("/v1/auth/signOut"), json{{"refreshToken", refreshToken.toString().toStdString()}},
         std::min(m_options.requestTimeoutMs, 3000));
}

} // namespace mk::auth
