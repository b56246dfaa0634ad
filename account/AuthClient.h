#pragma once

#include "account/AuthClientResponses.h"
#include "account/CasResponse.h"
#include "account/CorvaneConfig.h"
#include "account/CorvaneDeprecationNotice.h"
#include "account/CorvaneError.h"
#include "account/CorvaneJSON.h"
#include "account/IdentityThrottle.h"
#include "account/StoredSession.h"
#include "account/TokenRefresher.h"
#include "platform/HttpResponse.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace mk {

class Clock;
class DPoPSigner;

// The account client's JSON client of the identity server: the request
// envelope, the bearer token with a DPoP proof, the throttle, deprecation
// headers, one refresh-and-retry and the status mapping. Lives on the GUI
// thread; its operations are QCoro tasks that raise CorvaneError.
class AuthClient {
public:
    using DeprecationHandler = std::function<void(const QList<CorvaneDeprecationNotice>&)>;
    using SessionProvider = std::function<std::optional<StoredSession>()>;
    using SessionPersister = std::function<void(const QString& spentRefreshToken, const CasResponse&)>;

    // Sessions closer than this to their expiry are refreshed before use.
    static constexpr qint64 kProactiveRefreshSeconds = 172'800;

    // `dpopSigner` may be null (no proofs) and must outlive the client. With
    // no throttle a default one is made.
    AuthClient(CorvaneConfig config, DPoPSigner* dpopSigner, std::unique_ptr<IdentityThrottle> throttle, Clock& clock);
    ~AuthClient();

    const CorvaneConfig& config() const { return m_config; }
    IdentityThrottle& throttle() { return *m_throttle; }

    // Installed once by the owner, before the first request.
    DeprecationHandler onDeprecationNotice;
    SessionProvider currentSessionProvider;
    SessionPersister onSessionRefreshed;

    QCoro::Task<AppleAuthcodeResponse> exchangeAppleAuthCode(QString authorizationCode,
                                                             std::optional<QString> identityToken,
                                                             std::optional<QString> installID);
    QCoro::Task<void> revokeSession(QString cas);
    QCoro::Task<QString> getAppDataToken(QString cas);
    // One plain refresh call. A 2xx answer whose header demands a newer
    // client still carries the rotated session, and the spent token is gone
    // at the server: the session is handed to onSessionRefreshed before
    // requiresUpgrade is raised.
    QCoro::Task<CasResponse> refresh(QString refreshToken);
    // The refresh every part of the client uses: one at a time, joined by
    // concurrent callers, rotation persisted through onSessionRefreshed.
    QCoro::Task<CasResponse> refreshSerialized(QString refreshToken);

    // The request layer. Returns the answer whatever its status.
    QCoro::Task<HttpResponse> performWithAuthRecovery(QString path, QByteArray method, std::optional<QByteArray> body,
                                                      std::optional<QString> cas, bool allowAuthRecovery,
                                                      std::stop_token stop = {});
    // Raises the mapped error for a status outside 200-299.
    void mapStatusError(const HttpResponse& http, const QString& endpoint) const;
    // Hands the notices on, then raises clientKilled for 426 and
    // requiresUpgrade for a client notice above the running version.
    void handleDeprecationHeaders(const HttpResponse& response, const QString& endpoint) const;

    // Decodes a success body as T, logging and raising malformedResponse
    // with `typeName` when it does not decode.
    template <typename T>
    T decode(const HttpResponse& response, const QString& endpoint, const QString& typeName) const;

private:
    std::optional<QUrl> resolve(const QString& path) const;
    QCoro::Task<HttpResponse> perform(QUrl url, QByteArray method, std::optional<QByteArray> body,
                                      std::optional<QString> cas, QString endpoint);
    QCoro::Task<HttpResponse> sendThrottled(QUrl url, QByteArray method, std::optional<QByteArray> body,
                                            std::optional<QString> cas, QString endpoint, std::stop_token stop,
                                            bool exemptFromFloor = false);
    void log(CorvaneLogLevel level, const QString& message, const CorvaneLogFields& fields) const;
    void logDecodeFailure(const QString& endpoint, const QString& field) const;

    CorvaneConfig m_config;
    DPoPSigner* m_dpopSigner;
    Clock& m_clock;
    std::unique_ptr<IdentityThrottle> m_throttle;
    TokenRefresher m_tokenRefresher;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

template <typename T>
T AuthClient::decode(const HttpResponse& response, const QString& endpoint, const QString& typeName) const
{
    try {
        return T::fromJson(CorvaneJSON::parse(response.body));
    } catch (const std::exception&) {
        logDecodeFailure(endpoint, typeName);
        throw CorvaneError::malformedResponse(typeName);
    }
}

} // namespace mk
