#include "cloud/auth/Auth.h"

#include "cloud/docdb/CallbackAwaiter.h"

#include <QMetaObject>

namespace mk::auth {

namespace {

User userFrom(const VerifiedToken& token)
{
    return {token.uid, token.stringClaim(QStringLiteral("email")), token.stringClaim(QStringLiteral("name"))};
}

Timestamp secondsClaim(const docdb::Map& claims, const QString& name)
{
    const docdb::Value* value = claims.value(name);
    const auto seconds = value ? value->asInt() : std::nullopt;
    return seconds ? Timestamp::fromMicros(*seconds * 1'000'000) : Timestamp{};
}

} // namespace

Auth::Auth(std::shared_ptr<AuthBackend> server, const Clock& clock, QObject* parent)
    : QObject(parent), m_server(std::move(server)), m_clock(clock)
{
}

Auth::~Auth()
{
    if (m_session)
        m_server->revokeRefreshToken(m_session->refreshToken);
    std::lock_guard lock(m_identity->mutex);
    m_identity->caller.reset();
}

void Auth::post(std::function<void()> fn)
{
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

void Auth::signInWithCustomToken(const QString& customToken, SignInCallback done)
{
    post([this, customToken, done = std::move(done)] {
        auto result = signInNow(customToken);
        // Queued behind the listener calls the sign-in caused.
        post([result = std::move(result), done] {
            if (done)
                done(result);
        });
    });
}

QCoro::Task<AuthResult<User>> Auth::signInWithCustomToken(QString customToken)
{
    return docdb::awaitCallback<AuthResult<User>>([this, customToken](std::function<void(AuthResult<User>)> deliver) {
        signInWithCustomToken(customToken, [deliver](const AuthResult<User>& result) { deliver(result); });
    });
}

AuthResult<VerifiedToken> Auth::acceptIdToken(const QString& idToken) const
{
    auto verifier = m_server->tokenVerifier(TokenKind::id, m_clock);
    if (!verifier.ok())
        return verifier.error();
    return verifier->verify(idToken);
}

AuthResult<User> Auth::signInNow(const QString& customToken)
{
    // Checked here too, not only by the server: the client must not take a
    // user from a token its own trust anchor does not vouch for.
    auto verifier = m_server->tokenVerifier(TokenKind::custom, m_clock);
    if (!verifier.ok())
        return verifier.error();
    auto custom = verifier->verify(customToken);
    if (!custom.ok())
        return custom.error();
    auto grant = m_server->exchangeCustomToken(customToken);
    if (!grant.ok())
        return grant.error();
    auto verified = acceptIdToken(grant->idToken);
    if (verified.ok() && verified->uid != custom->uid)
        verified = AuthError{AuthErrorCode::internal, QStringLiteral("The server issued an ID token for another user.")};
    if (!verified.ok()) {
        m_server->revokeRefreshToken(grant->refreshToken);
        return verified.error();
    }
    if (m_session)
        m_server->revokeRefreshToken(m_session->refreshToken);
    const User user = userFrom(*verified);
    setSession(Session{user, grant->idToken, std::move(*verified), grant->refreshToken});
    return user;
}

std::optional<User> Auth::currentUser() const
{
    if (!m_session)
        return std::nullopt;
    return m_session->user;
}

void Auth::getIDTokenResult(bool forcingRefresh, TokenCallback done)
{
    post([this, forcingRefresh, done = std::move(done)] {
        const auto result = idTokenResultNow(forcingRefresh);
        if (done)
            done(result);
    });
}

QCoro::Task<AuthResult<IDTokenResult>> Auth::getIDTokenResult(bool forcingRefresh)
{
    return docdb::awaitCallback<AuthResult<IDTokenResult>>(
        [this, forcingRefresh](std::function<void(AuthResult<IDTokenResult>)> deliver) {
            getIDTokenResult(forcingRefresh, [deliver](const AuthResult<IDTokenResult>& result) { deliver(result); });
        });
}

AuthResult<IDTokenResult> Auth::idTokenResultNow(bool forcingRefresh)
{
    if (!m_session)
        return AuthError{AuthErrorCode::noCurrentUser, QStringLiteral("Nobody is signed in.")};
    const bool stale = m_clock.now() >= m_session->verified.expiresAt.addSeconds(-refreshMarginSeconds);
    if (forcingRefresh || stale) {
        auto fresh = m_server->refreshIdToken(m_session->refreshToken);
        if (!fresh.ok())
            return fresh.error();
        // The old refresh token is spent whatever follows: keep the new one.
        m_session->refreshToken = fresh->refreshToken;
        auto verified = acceptIdToken(fresh->idToken);
        if (!verified.ok())
            return verified.error();
        if (verified->uid != m_session->user.uid)
            return AuthError{AuthErrorCode::internal, QStringLiteral("The server refreshed the session for another user.")};
        Session refreshed{userFrom(*verified), fresh->idToken, std::move(*verified), fresh->refreshToken};
        m_session = std::move(refreshed);
        {
            std::lock_guard lock(m_identity->mutex);
            m_identity->caller = m_session->verified.callerIdentity();
        }
        emit idTokenChanged(m_session->idToken);
    }
    const VerifiedToken& token = m_session->verified;
    return IDTokenResult{m_session->idToken, token.claims, token.issuedAt, token.expiresAt,
                         secondsClaim(token.claims, QStringLiteral("auth_time"))};
}

void Auth::signOut()
{
    if (!m_session)
        return;
    m_server->revokeRefreshToken(m_session->refreshToken);
    setSession(std::nullopt);
}

void Auth::setSession(std::optional<Session> session)
{
    m_session = std::move(session);
    {
        std::lock_guard lock(m_identity->mutex);
        m_identity->caller = m_session ? std::optional(m_session->verified.callerIdentity()) : std::nullopt;
    }
    emit idTokenChanged(m_session ? m_session->idToken : QString());
    std::vector<quint64> ids;
    for (const auto& [id, listener] : m_listeners)
        ids.push_back(id);
    notifyListeners(std::move(ids));
}

void Auth::notifyListeners(std::vector<quint64> ids)
{
    // The state as of now travels with the call, so every listener sees each
    // change in order even if more happen before the calls run.
    post([this, ids = std::move(ids), state = currentUser()] {
        for (const quint64 id : ids) {
            const auto it = m_listeners.find(id);
            if (it == m_listeners.end())
                continue;
            // A copy: the listener may remove itself while it runs.
            const AuthStateListener listener = it->second;
            listener(state);
        }
    });
}

AuthStateListenerHandle Auth::addStateDidChangeListener(AuthStateListener listener)
{
    const quint64 id = m_nextListener++;
    m_listeners.emplace(id, std::move(listener));
    notifyListeners({id});
    return {id};
}

void Auth::removeStateDidChangeListener(AuthStateListenerHandle handle)
{
    m_listeners.erase(handle.id);
}

docdb::Database::IdentityProvider Auth::identityProvider() const
{
    return [cell = m_identity]() -> std::optional<docdb::CallerIdentity> {
        std::lock_guard lock(cell->mutex);
        return cell->caller;
    };
}

} // namespace mk::auth
