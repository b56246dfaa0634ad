#pragma once

#include "cloud/auth/AuthServer.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace mk::auth::testkit {

// The server in this process, with its answers to sign-ins and refreshes
// held back until the test lets each one through: the server has already
// acted on the request (a session opened, a refresh token rotated), only the
// answer is on its way, so a test can decide what the client does meanwhile.
// The key and sign-outs are answered at once.
class HeldAuthBackend final : public AuthBackend {
public:
    explicit HeldAuthBackend(std::shared_ptr<AuthServer> server) : m_server(std::move(server)) {}

    void tokenVerifiers(const Clock& clock, Done<TokenVerifiers> done) override;
    void exchangeCustomToken(QStringView customToken, Done<SignInGrant> done) override;
    void refreshIdToken(QStringView refreshToken, QStringView clientId, Done<SignInGrant> done) override;
    void revokeRefreshToken(QStringView refreshToken, std::function<void()> sent) override;

    // Answers waiting, oldest first.
    size_t held() const { return m_held.size(); }
    // Lets the answer at `index` through (from the test's thread).
    void release(size_t index = 0);
    // The refresh tokens of every answer that granted one, held or not: the
    // sessions the server has open for this client.
    const QStringList& grantedRefreshTokens() const { return m_granted; }

private:
    void hold(const AuthResult<SignInGrant>& result, Done<SignInGrant> done);

    std::shared_ptr<AuthServer> m_server;
    std::vector<std::function<void()>> m_held;
    QStringList m_granted;
};

} // namespace mk::auth::testkit
