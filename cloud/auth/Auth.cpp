#include "cloud/auth/Auth.h"

#include "cloud/auth/ClaimCodec.h"
#include "cloud/docdb/CallbackAwaiter.h"
#include "platform/Crypto.h"

#include <QMetaObject>
#include <nlohmann/json.hpp>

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
    m_inbox->target = this;
}

Auth::~Auth()
{
    {
        std::lock_guard lock(m_inbox->mutex);
        m_inbox->target = nullptr;
    }
    // A kept session is the next run's: it must stay open on the server.
    if (m_session && !m_kept)
        revoke(m_session->refreshToken);
    std::lock_guard lock(m_identity->mutex);
    m_identity->caller.reset();
}

template <typename T>
AuthBackend::Done<T> Auth::onThisThread(std::function<void(const AuthResult<T>&)> handle)
{
    return [inbox = m_inbox, handle = std::move(handle)](AuthResult<T> result) {
        // Posted under the lock: the destructor cannot slip in between.
        std::lock_guard lock(inbox->mutex);
        if (inbox->target)
            QMetaObject::invokeMethod(
                inbox->target, [handle, result = std::move(result)] { handle(result); }, Qt::QueuedConnection);
    };
}

void Auth::post(std::function<void()> fn)
{
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

void Auth::revoke(const QString& refreshToken)
{
    m_server->revokeRefreshToken(refreshToken, {});
}

void Auth::signInWithCustomToken(const QString& customToken, SignInCallback done)
{
    auto attempt = std::make_shared<SignInAttempt>(
        SignInAttempt{customToken, {}, ++m_signInsStarted, m_signOuts, std::move(done)});
    m_server->tokenVerifiers(m_clock,
                             onThisThread<TokenVerifiers>([this, attempt](const AuthResult<TokenVerifiers>& verifiers) {
                                 exchange(attempt, verifiers);
                             }));
}

QCoro::Task<AuthResult<User>> Auth::signInWithCustomToken(QString customToken)
{
    return docdb::awaitCallback<AuthResult<User>>([this, customToken](std::function<void(AuthResult<User>)> deliver) {
        signInWithCustomToken(customToken, [deliver](const AuthResult<User>& result) { deliver(result); });
    });
}

bool Auth::overtaken(const SignInAttempt& attempt) const
{
    return attempt.signOuts != m_signOuts || attempt.ticket < m_signInTaken;
}

void Auth::exchange(const std::shared_ptr<SignInAttempt>& attempt, const AuthResult<TokenVerifiers>& verifiers)
{
    if (!verifiers.ok())
        return complete(attempt, verifiers.error());
    if (!m_verifiers)
        m_verifiers.emplace(*verifiers);
    // Checked here too, not only by the server: the client must not take a
    // user from a token its own trust anchor does not vouch for.
    auto custom = verifiers->custom.verify(attempt->customToken);
    if (!custom.ok())
        return complete(attempt, custom.error());
    if (overtaken(*attempt))
        return complete(attempt, AuthError{AuthErrorCode::cancelled, QStringLiteral("A sign-out came first.")});
    attempt->uid = custom->uid;
    m_server->exchangeCustomToken(attempt->customToken,
                                  onThisThread<SignInGrant>([this, attempt](const AuthResult<SignInGrant>& grant) {
                                      finishSignIn(attempt, grant);
                                  }));
}

namespace {

// Random, so no other client can claim it; empty only without randomness,
// when the server's grace simply never applies.
QString newClientId()
{
    const auto bytes = Crypto::randomBytes(16);
    return bytes ? QString::fromLatin1(Crypto::base64UrlEncode(*bytes)) : QString();
}

} // namespace

void Auth::finishSignIn(const std::shared_ptr<SignInAttempt>& attempt, const AuthResult<SignInGrant>& grant)
{
    if (!grant.ok())
        return complete(attempt, grant.error());
    auto verified = m_verifiers->id.verify(grant->idToken);
    if (verified.ok() && verified->uid != attempt->uid)
        verified = AuthError{AuthErrorCode::internal,
                             QStringLiteral("The server issued an ID token for another user.")};
    if (verified.ok() && overtaken(*attempt))
        verified = AuthError{AuthErrorCode::cancelled, QStringLiteral("A sign-out or a later sign-in came first.")};
    if (!verified.ok()) {
        // The session the server opened is of no use: it must not stay open.
        revoke(grant->refreshToken);
        return complete(attempt, verified.error());
    }
    m_signInTaken = attempt->ticket;
    if (m_session)
        revoke(m_session->refreshToken);
    const User user = userFrom(*verified);
    setSession(Session{user, grant->idToken, std::move(*verified), grant->refreshToken, newClientId()});
    storeSession();
    complete(attempt, user);
}

void Auth::complete(const std::shared_ptr<SignInAttempt>& attempt, const AuthResult<User>& result)
{
    // Queued behind the listener calls the sign-in caused.
    post([result, done = std::move(attempt->done)] {
        if (done)
            done(result);
    });
}

std::optional<User> Auth::currentUser() const
{
    if (!m_session)
        return std::nullopt;
    return m_session->user;
}

void Auth::getIDTokenResult(bool forcingRefresh, TokenCallback done)
{
    // Decided in turn, after what was asked before it.
    post([this, forcingRefresh, done = std::move(done)]() mutable { answerToken(forcingRefresh, std::move(done)); });
}

QCoro::Task<AuthResult<IDTokenResult>> Auth::getIDTokenResult(bool forcingRefresh)
{
    return docdb::awaitCallback<AuthResult<IDTokenResult>>(
        [this, forcingRefresh](std::function<void(AuthResult<IDTokenResult>)> deliver) {
            getIDTokenResult(forcingRefresh, [deliver](const AuthResult<IDTokenResult>& result) { deliver(result); });
        });
}

void Auth::answerToken(bool forcingRefresh, TokenCallback done)
{
    const bool stale = m_session && m_clock.now() >= m_session->verified.expiresAt.addSeconds(-refreshMarginSeconds);
    if (!m_session || !(forcingRefresh || stale)) {
        if (done)
            done(currentToken());
        return;
    }
    m_refreshWaiters.push_back(std::move(done));
    if (m_refreshing)
        return;
    m_refreshing = true;
    startRefresh();
}

void Auth::startRefresh()
{
    if (!m_verifiers) {
        // A session kept by an earlier run: the server's checkers come first.
        m_server->tokenVerifiers(
            m_clock, onThisThread<TokenVerifiers>([this, epoch = m_epoch](const AuthResult<TokenVerifiers>& verifiers) {
                if (epoch != m_epoch)
                    return; // the session ended meanwhile; its waiters were answered
                if (!verifiers.ok())
                    return refreshed(epoch, verifiers.error());
                if (!m_verifiers)
                    m_verifiers.emplace(*verifiers);
                startRefresh();
            }));
        return;
    }
    m_server->refreshIdToken(m_session->refreshToken, m_session->clientId,
                             onThisThread<SignInGrant>([this, epoch = m_epoch](const AuthResult<SignInGrant>& fresh) {
                                 refreshed(epoch, fresh);
                             }));
}

void Auth::refreshed(quint64 epoch, const AuthResult<SignInGrant>& fresh)
{
    if (epoch != m_epoch) {
        // The session it was for ended on its way (sign-out, or another
        // sign-in): the session the server moved on to must end as well.
        if (fresh.ok())
            revoke(fresh->refreshToken);
        return;
    }
    m_refreshing = false;
    const auto waiters = std::exchange(m_refreshWaiters, {});
    const AuthResult<IDTokenResult> result = takeRefresh(fresh);
    for (const TokenCallback& waiter : waiters)
        if (waiter)
            waiter(result);
}

AuthResult<IDTokenResult> Auth::takeRefresh(const AuthResult<SignInGrant>& fresh)
{
    if (!fresh.ok()) {
        // The server ended the session: the next launch must not take it up.
        if (fresh.error().code == AuthErrorCode::sessionRevoked && m_kept)
            m_kept->storage->remove(m_kept->service, m_kept->account);
        return fresh.error();
    }
    // The old refresh token is spent whatever follows: keep the new one.
    m_session->refreshToken = fresh->refreshToken;
    storeSession();
    auto verified = m_verifiers->id.verify(fresh->idToken);
    if (!verified.ok())
        return verified.error();
    if (verified->uid != m_session->user.uid)
        return AuthError{AuthErrorCode::internal, QStringLiteral("The server refreshed the session for another user.")};
    Session refreshed{userFrom(*verified), fresh->idToken, std::move(*verified), fresh->refreshToken,
                      m_session->clientId};
    m_session = std::move(refreshed);
    storeSession();
    publishCaller();
    emit idTokenChanged(m_session->idToken);
    return currentToken();
}

AuthResult<IDTokenResult> Auth::currentToken() const
{
    if (!m_session)
        return AuthError{AuthErrorCode::noCurrentUser, QStringLiteral("Nobody is signed in.")};
    const VerifiedToken& token = m_session->verified;
    return IDTokenResult{m_session->idToken, token.claims, token.issuedAt, token.expiresAt,
                         secondsClaim(token.claims, QStringLiteral("auth_time"))};
}

void Auth::signOut()
{
    ++m_signOuts;
    if (!m_session)
        return;
    revoke(m_session->refreshToken);
    setSession(std::nullopt);
    storeSession();
}

void Auth::keepSessionIn(SecureStorage& storage, QString service, QString account)
{
    m_kept = KeptItem{&storage, std::move(service), std::move(account)};
    if (m_session) {
        storeSession();
        return;
    }
    if (auto kept = storedSession())
        setSession(std::move(kept));
}

void Auth::storeSession()
{
    if (!m_kept)
        return;
    if (!m_session) {
        m_kept->storage->remove(m_kept->service, m_kept->account);
        return;
    }
    auto claims = claimsToJson(m_session->verified.claims);
    if (!claims.ok())
        return; // claims the server signed always convert back
    const nlohmann::json item{{"uid", m_session->user.uid.toStdString()},
                              {"idToken", m_session->idToken.toStdString()},
                              {"refreshToken", m_session->refreshToken.toStdString()},
                              {"clientId", m_session->clientId.toStdString()},
                              {"claims", std::move(*claims)}};
    m_kept->storage->set(m_kept->service, m_kept->account, QByteArray::fromStdString(item.dump()));
}

std::optional<Auth::Session> Auth::storedSession() const
{
    const SecretResult read = m_kept->storage->get(m_kept->service, m_kept->account);
    if (!read.isOk())
        return std::nullopt;
    const auto item = nlohmann::json::parse(read.value.toStdString(), nullptr, false);
    const auto text = [&item](const char* name) {
        const auto it = item.is_object() ? item.find(name) : item.end();
        return it != item.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
    };
    const QString uid = text("uid");
    const QString idToken = text("idToken");
    const QString refreshToken = text("refreshToken");
    const auto claims = item.is_object() && item.contains("claims") ? claimsFromJson(item["claims"]) : std::nullopt;
    if (uid.isEmpty() || idToken.isEmpty() || refreshToken.isEmpty() || !claims)
        return std::nullopt;
    // The claims were checked when the token came from the server, and the
    // item lives where only this user can read it: taken as they are, since
    // the server's key may be out of reach now.
    VerifiedToken verified{uid, *claims, secondsClaim(*claims, QStringLiteral("iat")),
                           secondsClaim(*claims, QStringLiteral("exp"))};
    User user = userFrom(verified);
    // A session kept before clients had ids gets one now; its first refresh
    // rotates the token and so needs none.
    QString clientId = text("clientId");
    if (clientId.isEmpty())
        clientId = newClientId();
    return Session{std::move(user), idToken, std::move(verified), refreshToken, std::move(clientId)};
}

// Database clients on other threads read the caller through the cell.
void Auth::publishCaller()
{
    std::lock_guard lock(m_identity->mutex);
    m_identity->caller = m_session ? std::optional(m_session->verified.callerIdentity()) : std::nullopt;
}

void Auth::setSession(std::optional<Session> session)
{
    ++m_epoch;
    m_refreshing = false;
    m_session = std::move(session);
    publishCaller();
    emit idTokenChanged(m_session ? m_session->idToken : QString());
    std::vector<quint64> ids;
    for (const auto& [id, listener] : m_listeners)
        ids.push_back(id);
    notifyListeners(std::move(ids));
    // Callers waiting for a refresh of the session that ended get what holds
    // once the listeners heard of the change.
    if (auto waiters = std::exchange(m_refreshWaiters, {}); !waiters.empty())
        post([this, waiters = std::move(waiters)] {
            const auto result = currentToken();
            for (const TokenCallback& waiter : waiters)
                if (waiter)
                    waiter(result);
        });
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
