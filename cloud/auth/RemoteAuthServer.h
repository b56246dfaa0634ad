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
// loopback) is what vouches for it. Requests run on a thread of their own so
// a caller on the GUI thread simply waits for the answer, as it waits for a
// remote database. A server that does not answer fails with `unavailable`.
class RemoteAuthServer final : public AuthBackend {
public:
    struct Options {
        // http(s)://host:port of the server.
        QUrl baseUrl;
        // For https: whom to trust (the system's CAs by default).
        std::optional<QSslConfiguration> tls;
        int requestTimeoutMs = 30'000;
    };

    explicit RemoteAuthServer(Options options);
    ~RemoteAuthServer() override;

    AuthResult<TokenVerifier> tokenVerifier(TokenKind kind, const Clock& clock) override;
    AuthResult<SignInGrant> exchangeCustomToken(QStringView customToken) override;
    AuthResult<SignInGrant> refreshIdToken(QStringView refreshToken) override;
    void revokeRefreshToken(QStringView refreshToken) override;

private:
    struct Answer {
        int status = 0; // 0: no answer
        nlohmann::json body;
    };
    // GET when `body` is null, else a JSON POST.
    Answer send(const QString& path, const nlohmann::json& body, std::optional<int> timeoutMs = std::nullopt);
    static AuthError refusal(const Answer& answer);

    Options m_options;
    QThread m_thread;
    QNetworkAccessManager* m_network = nullptr; // lives on m_thread
    std::mutex m_keyMutex;
    std::optional<P256PublicKey> m_key;
    QString m_projectId;
};

} // namespace mk::auth
