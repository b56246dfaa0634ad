/*
 * Passes every request to the real server at once, but queues the answers to token exchanges and
 * refreshes as closures until release runs them. Key requests and revocations skip the queue.
 */
#include "testkit/cloud/auth/HeldAuthBackend.h"

namespace mk::auth::testkit {

void HeldAuthBackend::tokenVerifiers(const Clock& clock, Done<TokenVerifiers> done)
{
    m_server->tokenVerifiers(clock, std::move(done));
}

void HeldAuthBackend::exchangeCustomToken(QStringView customToken, Done<SignInGrant> done)
{
    hold(m_server->exchangeCustomToken(customToken), std::move(done));
}

void HeldAuthBackend::refreshIdToken(QStringView refreshToken, QStringView clientId, Done<SignInGrant> done)
{
    hold(m_server->refreshIdToken(refreshToken, clientId), std::move(done));
}

void HeldAuthBackend::revokeRefreshToken(QStringView refreshToken, std::function<void()> sent)
{
    m_server->revokeRefreshToken(refreshToken, std::move(sent));
}

void HeldAuthBackend::hold(const AuthResult<SignInGrant>& result, Done<SignInGrant> done)
{
    // A refused request is held like any other but adds no token to the list.
    if (result.ok())
        m_granted.append(result->refreshToken);
    m_held.push_back([result, done = std::move(done)] { done(result); });
}

void HeldAuthBackend::release(size_t index)
{
    if (index >= m_held.size())
        return;
    // Taken out before it runs, because the answer may trigger a new request that grows m_held.
    // Later answers move down one: with three held, calling release(1) twice lets the second and
    // then the third through.
    const std::function<void()> answer = std::move(m_held[index]);
    m_held.erase(m_held.begin() + std::ptrdiff_t(index));
    answer();
}

} // namespace mk::auth::testkit
