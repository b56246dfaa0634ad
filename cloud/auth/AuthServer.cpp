#include "cloud/auth/AuthServer.h"

#include "cloud/auth/ClaimCodec.h"
#include "cloud/auth/Jwt.h"
#include "cloud/auth/SigningKeyStore.h"
#include "platform/Crypto.h"
#include "platform/SealedBox.h"

#include <QDir>
#include <QLoggingCategory>
#include <QSet>
#include <vector>

namespace mk::auth {

Q_LOGGING_CATEGORY(lcAuthServer, "mk.auth.server")

namespace {

using json = nlohmann::json;

constexpr qsizetype refreshTokenBytes = 32;
// What a replaced refresh token's key seals, apart from any other use of it.
constexpr QByteArrayView kSuccessorPurpose = "marrowick refresh token successor v1";

// Claims the tokens themselves define; a caller may neither set nor override
// them.
const QSet<QString>& registeredClaims()
{
    static const QSet<QString> names = {
        QStringLiteral("acr"),       QStringLiteral("amr"),      QStringLiteral("at_hash"), QStringLiteral("aud"),
        QStringLiteral("auth_time"), QStringLiteral("azp"),      QStringLiteral("cnf"),     QStringLiteral("c_hash"),
        QStringLiteral("exp"),       QStringLiteral("firebase"), QStringLiteral("iat"),     QStringLiteral("iss"),
        QStringLiteral("jti"),       QStringLiteral("nbf"),      QStringLiteral("nonce"),   QStringLiteral("sub"),
        QStringLiteral("uid"),       QStringLiteral("user_id"),
    };
    return names;
}

docdb::Map customClaimsOf(const docdb::Map& claims)
{
    docdb::Map out;
    for (const auto& [name, value] : claims)
        if (!registeredClaims().contains(name))
            out.emplace(name, value);
    return out;
}

QByteArray sessionKey(QStringView refreshToken)
{
    return Crypto::sha256(refreshToken.toUtf8());
}

// Beside the sessions, under a key no refresh token can have.
QByteArray spentCustomTokenKey(QStringView customToken)
{
    return Crypto::sha256("spent custom token\n" + customToken.toUtf8());
}

} // namespace

AuthResult<std::shared_ptr<AuthServer>> AuthServer::open(const QString& dataFolder, const QString& projectId,
                                                         const Clock& clock)
{
    if (projectId.isEmpty())
        return AuthError{AuthErrorCode::invalidArgument,
                         QStringLiteral("The authentication server needs a project id.")};
    auto key = SigningKeyStore::loadOrCreate(QDir(dataFolder).filePath(QStringLiteral("auth")));
    if (!key.ok())
        return key.error();
    return std::make_shared<AuthServer>(std::move(*key), projectId, clock);
}

AuthServer::AuthServer(P256PrivateKey key, QString projectId, const Clock& clock)
    : m_key(std::move(key)), m_projectId(std::move(projectId)), m_clock(clock)
{
}

QString AuthServer::customTokenIssuerOf(const QString& projectId)
{
    return QStringLiteral("auth-server@") + projectId;
}

QString AuthServer::idTokenIssuerOf(const QString& projectId)
{
    return QStringLiteral("securetoken/") + projectId;
}

qint64 AuthServer::nowSeconds() const
{
    const qint64 micros = m_clock.now().micros;
    return micros >= 0 ? micros / 1'000'000 : -((-micros + 999'999) / 1'000'000);
}

TokenVerifier AuthServer::customTokenVerifier(const Clock& clock) const
{
    return TokenVerifier(publicKey(), customTokenIssuer(), m_projectId, clock);
}

TokenVerifier AuthServer::idTokenVerifier(const Clock& clock) const
{
    return TokenVerifier(publicKey(), idTokenIssuer(), m_projectId, clock);
}

AuthResult<QString> AuthServer::createCustomToken(const QString& uid, const docdb::Map& claims) const
{
    if (uid.isEmpty() || uid.size() > TokenVerifier::maxUidLength)
        return AuthError{AuthErrorCode::invalidArgument,
                         QStringLiteral("A uid must be 1 to %1 characters long.").arg(TokenVerifier::maxUidLength)};
    for (const auto& [name, value] : claims)
        if (registeredClaims().contains(name))
            return AuthError{AuthErrorCode::invalidArgument,
                             QStringLiteral("The claim \"%1\" is reserved for the token itself.").arg(name)};
    auto payload = claimsToJson(claims);
    if (!payload.ok())
        return payload.error();
    const qint64 now = nowSeconds();
    (*payload)["iss"] = customTokenIssuer().toStdString();
    (*payload)["sub"] = uid.toStdString();
    (*payload)["uid"] = uid.toStdString();
    (*payload)["aud"] = m_projectId.toStdString();
    (*payload)["iat"] = now;
    (*payload)["exp"] = now + customTokenLifetimeSeconds;
    return Jwt::sign(*payload, m_key);
}

AuthResult<QString> AuthServer::issueIdToken(const Session& session) const
{
    auto payload = claimsToJson(session.customClaims);
    if (!payload.ok())
        return payload.error();
    const qint64 now = nowSeconds();
    (*payload)["iss"] = idTokenIssuer().toStdString();
    (*payload)["aud"] = m_projectId.toStdString();
    (*payload)["sub"] = session.uid.toStdString();
    (*payload)["auth_time"] = session.authTime;
    (*payload)["iat"] = now;
    (*payload)["exp"] = now + idTokenLifetimeSeconds;
    return Jwt::sign(*payload, m_key);
}

AuthError AuthServer::storeFailed(const AuthStoreFailure& failure)
{
    // The library's text is for the operator; the client hears only that
    // it may try again.
    qCWarning(lcAuthServer).noquote() << "the sign-in session store failed:" << failure.detail;
    return AuthError{AuthErrorCode::unavailable,
                     QStringLiteral("Sign-in sessions cannot be reached at the moment; try again shortly.")};
}

AuthServer::StoredSession AuthServer::toStored(const Session& session, const QByteArray& claimsJson)
{
    return {session.uid,         claimsJson,        session.authTime,       session.rotatedTo,
            session.forgetAfter, session.rotatedAt, session.sealedSuccessor};
}

AuthResult<std::optional<AuthServer::Session>> AuthServer::findLocked(const QByteArray& key) const
{
    if (!m_store) {
        const auto it = m_sessions.find(key);
        return it == m_sessions.end() ? std::optional<Session>() : std::optional<Session>(it->second);
    }
    const auto stored = m_store->find(key);
    if (!stored.ok())
        return storeFailed(stored.error());
    if (!*stored)
        return std::optional<Session>();
    const StoredAuthSession& entry = **stored;
    auto claims = claimsFromJson(json::parse(entry.claimsJson.toStdString(), nullptr, false));
    if (!claims)
        return std::optional<Session>();
    return std::optional<Session>(Session{entry.uid, std::move(*claims), entry.authTime, entry.rotatedTo,
                                          entry.forgetAfter, entry.rotatedAt, entry.sealedSuccessor});
}

AuthResult<bool> AuthServer::putLocked(const QByteArray& key, const Session& session)
{
    if (!m_store) {
        m_sessions.insert_or_assign(key, session);
        return true;
    }
    auto claims = claimsToJson(session.customClaims);
    if (!claims.ok())
        return claims.error();
    if (auto failed = m_store->put(key, toStored(session, QByteArray::fromStdString(claims->dump()))))
        return storeFailed(*failed);
    return true;
}

AuthResult<bool> AuthServer::insertNewLocked(const QByteArray& key, const Session& session)
{
    if (!m_store)
        return m_sessions.try_emplace(key, session).second;
    auto claims = claimsToJson(session.customClaims);
    if (!claims.ok())
        return claims.error();
    const auto added = m_store->insertNew(key, toStored(session, QByteArray::fromStdString(claims->dump())));
    if (!added.ok())
        return storeFailed(added.error());
    return *added;
}

AuthResult<bool> AuthServer::markRotatedLocked(const QByteArray& key, const AuthRotation& rotation)
{
    if (m_store) {
        const auto marked = m_store->markRotated(key, rotation);
        if (!marked.ok())
            return storeFailed(marked.error());
        return *marked;
    }
    const auto it = m_sessions.find(key);
    if (it == m_sessions.end() || !it->second.rotatedTo.isEmpty())
        return false;
    it->second.rotatedTo = rotation.rotatedTo;
    it->second.sealedSuccessor = rotation.sealedSuccessor;
    it->second.rotatedAt = rotation.rotatedAt;
    it->second.forgetAfter = rotation.forgetAfter;
    return true;
}

AuthResult<bool> AuthServer::removeLocked(const QByteArray& key)
{
    if (!m_store)
        return m_sessions.erase(key) > 0;
    if (auto failed = m_store->remove(key))
        return storeFailed(*failed);
    return true;
}

void AuthServer::purgeLocked(qint64 now)
{
    if (now - m_lastPurge < 60)
        return;
    m_lastPurge = now;
    if (m_store) {
        // Tried again a minute later; nothing waits for it.
        if (auto failed = m_store->purgeForgettable(now))
            storeFailed(*failed);
        return;
    }
    std::erase_if(m_sessions,
                  [now](const auto& entry) { return entry.second.forgetAfter > 0 && entry.second.forgetAfter < now; });
}

AuthResult<SignInGrant> AuthServer::exchangeCustomToken(QStringView customToken)
{
    auto verified = customTokenVerifier(m_clock).verify(customToken);
    if (!verified.ok())
        return verified.error();
    const Session session{verified->uid, customClaimsOf(verified->claims), nowSeconds(), {}, 0, 0, {}};
    auto idToken = issueIdToken(session);
    if (!idToken.ok())
        return idToken.error();
    const auto secret = Crypto::randomBytes(refreshTokenBytes);
    if (!secret)
        return AuthError{AuthErrorCode::internal, QStringLiteral("No randomness is available for a session.")};
    const QString refreshToken = QString::fromLatin1(Crypto::base64UrlEncode(*secret));
    {
        std::lock_guard lock(m_mutex);
        // A custom token opens one session: one seen on its way, or sent
        // twice, cannot open another. It is remembered until it expires.
        purgeLocked(nowSeconds());
        // The session is kept first: should the store fail after it, the
        // custom token is still unspent and the sign-in can be tried again.
        const QByteArray key = sessionKey(refreshToken);
        if (auto kept = putLocked(key, session); !kept.ok())
            return kept.error();
        // Added only where absent, so two processes given the same token
        // cannot both take it.
        const QByteArray spentKey = spentCustomTokenKey(customToken);
        const qint64 expires = verified->expiresAt.micros / 1'000'000 + 1;
        auto taken = insertNewLocked(spentKey,
                                     Session{verified->uid, {}, 0, QByteArrayLiteral("spent"), expires, 0, {}});
        if (!taken.ok() || !*taken)
            removeLocked(key);
        if (!taken.ok())
            return taken.error();
        if (!*taken)
            return AuthError{AuthErrorCode::invalidClaims, QStringLiteral("This sign-in token was used already.")};
    }
    return SignInGrant{std::move(*idToken), refreshToken};
}

AuthResult<SignInGrant> AuthServer::grantFor(const Session& session, const QString& refreshToken) const
{
    auto idToken = issueIdToken(session);
    if (!idToken.ok())
        return idToken.error();
    return SignInGrant{std::move(*idToken), refreshToken};
}

AuthResult<SignInGrant> AuthServer::refreshIdToken(QStringView refreshToken, QStringView clientId)
{
    const auto ended = [] {
        return AuthError{AuthErrorCode::sessionRevoked,
                         QStringLiteral("The sign-in session has ended; sign in again.")};
    };
    const QByteArray presented = refreshToken.toUtf8();
    // The successor is sealed for the token and the client together: the
    // token alone, copied by someone else, does not open it.
    const QByteArray sealingSecret = presented + '\0' + clientId.toUtf8();
    std::lock_guard lock(m_mutex);
    const qint64 now = nowSeconds();
    purgeLocked(now);
    const QByteArray key = sessionKey(refreshToken);
    auto found = findLocked(key);
    if (!found.ok())
        return found.error();
    if (!*found)
        return ended();
    Session session = **found;
    if (session.rotatedTo.isEmpty()) {
        const auto secret = Crypto::randomBytes(refreshTokenBytes);
        if (!secret)
            return AuthError{AuthErrorCode::internal, QStringLiteral("No randomness is available for a session.")};
        const QString next = QString::fromLatin1(Crypto::base64UrlEncode(*secret));
        // Only the token it replaces opens it: the store keeps no usable
        // secret, yet a repeat of this refresh can be answered with it.
        const auto sealed = SealedBox::seal(sealingSecret, kSuccessorPurpose, next.toUtf8());
        if (!sealed)
            return AuthError{AuthErrorCode::internal, QStringLiteral("The next sign-in token could not be sealed.")};
        const QByteArray nextKey = sessionKey(next);
        const Session successor{session.uid, session.customClaims, session.authTime, {}, 0, 0, {}};
        // The successor is kept before the old token points to it, so a
        // rotation cut short never leaves a pointer to nothing.
        if (auto kept = insertNewLocked(nextKey, successor); !kept.ok())
            return kept.error();
        // Marking the old token is what claims it: of two refreshes with
        // one token, in this process or another, only one gets true here.
        // A failure says nothing about the session: the client tries again
        // (and, should the mark have been made after all, is answered from
        // it), and the successor stays for that.
        auto marked = markRotatedLocked(key, AuthRotation{nextKey, *sealed, now, now + kRetiredTokenKeepSeconds});
        if (!marked.ok())
            return marked.error();
        if (*marked)
            return grantFor(successor, next);
        // Another refresh with this token won meanwhile: this one is
        // answered as that one was.
        removeLocked(nextKey);
        found = findLocked(key);
        if (!found.ok())
            return found.error();
        if (!*found)
            return ended();
        session = **found;
    }
    // Replaced already. Shortly after, the same refresh again from the same
    // client (its answer was lost, or the app sent it twice at once) gets the
    // same successor, while that one is still unused. A clock now before
    // the rotation is outside the grace, not inside it.
    const qint64 sinceRotation = now - session.rotatedAt;
    if (sinceRotation >= 0 && sinceRotation <= kRotationGraceSeconds && !session.sealedSuccessor.isEmpty()) {
        if (const auto next = SealedBox::open(sealingSecret, kSuccessorPurpose, session.sealedSuccessor)) {
            const auto successor = findLocked(session.rotatedTo);
            if (!successor.ok())
                return successor.error();
            if (*successor && (*successor)->rotatedTo.isEmpty())
                return grantFor(**successor, QString::fromUtf8(*next));
        }
    }
    // Otherwise a refresh token is good once. Its second use means two
    // parties hold it, and which one is the user cannot be told: the
    // session ends for both, down to its newest token. Newest first, so a
    // store failing halfway leaves the path to the rest for the next try.
    std::vector<QByteArray> chain;
    for (QByteArray at = key; int(chain.size()) < kMaxRotationChain && !at.isEmpty();) {
        const auto link = findLocked(at);
        if (!link.ok())
            return link.error();
        if (!*link)
            break;
        chain.push_back(at);
        at = (*link)->rotatedTo;
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        if (auto removed = removeLocked(*it); !removed.ok())
            return removed.error();
    m_securityLog.note(QStringLiteral("refresh token used twice"), now * 1000,
                       QStringLiteral("a replaced refresh token of user %1 was used again; the session is ended as "
                                      "stolen")
                           .arg(session.uid));
    return AuthError{AuthErrorCode::sessionRevoked,
                     QStringLiteral("The sign-in session was ended because its refresh token was used twice; "
                                    "sign in again.")};
}

void AuthServer::revokeRefreshToken(QStringView refreshToken)
{
    std::lock_guard lock(m_mutex);
    const QByteArray key = sessionKey(refreshToken);
    // Only a session's current token ends it; a replaced one is left to be
    // caught if it is used.
    const auto found = findLocked(key);
    if (found.ok() && *found && (*found)->rotatedTo.isEmpty())
        removeLocked(key);
}

void AuthServer::tokenVerifiers(const Clock& clock, Done<TokenVerifiers> done)
{
    done(TokenVerifiers{customTokenVerifier(clock), idTokenVerifier(clock)});
}

void AuthServer::exchangeCustomToken(QStringView customToken, Done<SignInGrant> done)
{
    done(exchangeCustomToken(customToken));
}

void AuthServer::refreshIdToken(QStringView refreshToken, QStringView clientId, Done<SignInGrant> done)
{
    done(refreshIdToken(refreshToken, clientId));
}

void AuthServer::revokeRefreshToken(QStringView refreshToken, std::function<void()> sent)
{
    revokeRefreshToken(refreshToken);
    if (sent)
        sent();
}

void AuthServer::keepSessionsIn(std::unique_ptr<AuthSessionStore> store)
{
    std::lock_guard lock(m_mutex);
    m_store = std::move(store);
}

AuthResult<VerifiedToken> AuthServer::verifyIdToken(QStringView idToken) const
{
    return idTokenVerifier(m_clock).verify(idToken);
}

} // namespace mk::auth
