#pragma once

#include "cloud/auth/AuthBackend.h"
#include "platform/P256PublicKey.h"

#include <QSslConfiguration>
#include <QThread>
#include <QUrl>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

class QNetworkAccessManager;

namespace mk::auth {

// The sign-in endpoints of a marrowick-server (/v1/auth/...), for the app's
// authentication client. The key the server signs with is fetched from it
// once and then trusted: the connection to the configured server (TLS off
// loopback) is what vouches for it. Requests run on a thread of their own and
// answer their completions from there; no call waits for the network. A
// server that does not answer fails with `unavailable` once the request's
// time is up.
class RemoteAuthServer final : public AuthBackend {
public:
    struct Options {
        // http(s)://host:port of the server.
        QUrl baseUrl;
        // For https: whom to trust (the system's CAs by default).
        std::optional<QSslConfiguration> tls;
        int requestTimeoutMs = 30'000;
    };

    // A sign-out is brief, and best effort: a session the server cannot hear
    // about ends with its refresh token's disuse.
    static constexpr int kRevokeTimeoutMs = 3000;
    // How long sign-outs still on their way may take to go out when this
    // object goes (at quit, the window gone); other requests are dropped.
    static constexpr int kRevokeGraceMs = 2000;

    explicit RemoteAuthServer(Options options);
    ~RemoteAuthServer() override;

    void tokenVerifiers(const Clock& clock, Done<TokenVerifiers> done) override;
    void exchangeCustomToken(QStringView customToken, Done<SignInGrant> done) override;
    void refreshIdToken(QStringView refreshToken, QStringView clientId, Done<SignInGrant> done) override;
    void revokeRefreshToken(QStringView refreshToken, std::function<void()> sent) override;

private:
    struct Answer {
        int status = 0; // 0: no answer
        nlohmann::json body;
    };
    using Answered = std::function<void(const Answer&)>;
    // GET when `body` is null, else a JSON POST; `answered` runs on the
    // requests' thread.
    void send(const QString& path, const nlohmann::json& body, int timeoutMs, bool revoke, Answered answered);
    static AuthError refusal(const Answer& answer);
    TokenVerifiers verifiersLocked(const Clock& clock) const;

    Options m_options;
    QThread m_thread;
    QNetworkAccessManager* m_network = nullptr; // lives on m_thread
    mutable std::mutex m_keyMutex;
    std::optional<P256PublicKey> m_key;
    QString m_projectId;
};

} // namespace mk::auth
