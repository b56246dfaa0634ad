#include "cloud/auth/AuthServer.h"

#include "cloud/auth/ClaimCodec.h"
#include "cloud/auth/Jwt.h"
#include "cloud/auth/SigningKeyStore.h"
#include "platform/Crypto.h"

#include <QDir>
#include <QSet>

namespace mk::auth {

namespace {

using json = nlohmann::json;

constexpr qsizetype refreshTokenBytes = 32;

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

std::optional<AuthServer::Session> AuthServer::findLocked(const QByteArray& key) const
{
    if (!m_store) {
        const auto it = m_sessions.find(key);
        return it == m_sessions.end() ? std::nullopt : std::optional<Session>(it->second);
    }
    const auto stored = m_store->find(key);
    if (!stored)
        return std::nullopt;
    auto claims = claimsFromJson(json::parse(stored->claimsJson.toStdString(), nullptr, false));
    if (!claims)
        return std::nullopt;
    return Session{stored->uid, std::move(*claims), stored->authTime, stored->rotatedTo, stored->forgetAfter};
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
    if (!m_store->put(key, {session.uid, QByteArray::fromStdString(claims->dump()), session.authTime, session.rotatedTo,
                            session.forgetAfter}))
        return AuthError{AuthErrorCode::internal, QStringLiteral("The sign-in session could not be kept.")};
    return true;
}

AuthResult<bool> AuthServer::insertNewLocked(const QByteArray& key, const Session& session)
{
    if (!m_store)
        return m_sessions.try_emplace(key, session).second;
    auto claims = claimsToJson(session.customClaims);
    if (!claims.ok())
        return claims.error();
    const auto added = m_store->insertNew(key, {session.uid, QByteArray::fromStdString(claims->dump()),
                                                session.authTime, session.rotatedTo, session.forgetAfter});
    if (!added)
        return AuthError{AuthErrorCode::internal, QStringLiteral("The sign-in session could not be kept.")};
    return *added;
}

bool AuthServer::markRotatedLocked(const QByteArray& key, const QByteArray& nextKey, qint64 forgetAfter)
{
    if (m_store)
        return m_store->markRotated(key, nextKey, forgetAfter);
    const auto it = m_sessions.find(key);
    if (it == m_sessions.end() || !it->second.rotatedTo.isEmpty())
        return false;
    it->second.rotatedTo = nextKey;
    it->second.forgetAfter = forgetAfter;
    return true;
}

void AuthServer::removeLocked(const QByteArray& key)
{
    if (m_store)
        m_store->remove(key);
    else
        m_sessions.erase(key);
}

void AuthServer::purgeLocked(qint64 now)
{
    if (now - m_lastPurge < 60)
        return;
    m_lastPurge = now;
    if (m_store) {
        m_store->purgeForgettable(now);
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
    const Session session{verified->uid, customClaimsOf(verified->claims), nowSeconds(), {}, 0};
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
        // Added only where absent, so two processes given the same token
        // cannot both take it.
        const QByteArray spentKey = spentCustomTokenKey(customToken);
        const qint64 expires = verified->expiresAt.micros / 1'000'000 + 1;
        auto taken = insertNewLocked(spentKey, Session{verified->uid, {}, 0, QByteArrayLiteral("spent"), expires});
        if (!taken.ok())
            return taken.error();
        if (!*taken)
            return AuthError{AuthErrorCode::invalidClaims, QStringLiteral("This sign-in token was used already.")};
        if (auto kept = putLocked(sessionKey(refreshToken), session); !kept.ok())
            return kept.error();
    }
    return SignInGrant{std::move(*idToken), refreshToken};
}

AuthResult<SignInGrant> AuthServer::refreshIdToken(QStringView refreshToken)
{
    const auto ended = [] {
        return AuthError{AuthErrorCode::sessionRevoked,
                         QStringLiteral("The sign-in session has ended; sign in again.")};
    };
    const auto secret = Crypto::randomBytes(refreshTokenBytes);
    if (!secret)
        return AuthError{AuthErrorCode::internal, QStringLiteral("No randomness is available for a session.")};
    const QString next = QString::fromLatin1(Crypto::base64UrlEncode(*secret));
    Session session;
    {
        std::lock_guard lock(m_mutex);
        const qint64 now = nowSeconds();
        purgeLocked(now);
        const QByteArray key = sessionKey(refreshToken);
        auto found = findLocked(key);
        if (!found)
            return ended();
        session = *found;
        const QByteArray nextKey = sessionKey(next);
        // The old token is kept for a while, marked as replaced, so its
        // reuse is noticed. Marking it is what claims it: of two refreshes
        // with one token, in this process or another, only one gets here.
        if (!found->rotatedTo.isEmpty() || !markRotatedLocked(key, nextKey, now + kRetiredTokenKeepSeconds)) {
            // A refresh token is good once. Its second use means two
            // parties hold it, and which one is the user cannot be told:
            // the session ends for both, down to its newest token.
            QByteArray at = key;
            for (int i = 0; i < kMaxRotationChain && !at.isEmpty(); ++i) {
                const auto link = findLocked(at);
                removeLocked(at);
                at = link ? link->rotatedTo : QByteArray();
            }
            return AuthError{AuthErrorCode::sessionRevoked,
                             QStringLiteral("The sign-in session was ended because its refresh token was used twice; "
                                            "sign in again.")};
        }
        if (auto kept = putLocked(nextKey, session); !kept.ok())
            return kept.error();
    }
    auto idToken = issueIdToken(session);
    if (!idToken.ok())
        return idToken.error();
    return SignInGrant{std::move(*idToken), next};
}

void AuthServer::revokeRefreshToken(QStringView refreshToken)
{
    std::lock_guard lock(m_mutex);
    const QByteArray key = sessionKey(refreshToken);
    // Only a session's current token ends it; a replaced one is left to be
    // caught if it is used.
    const auto found = findLocked(key);
    if (found && found->rotatedTo.isEmpty())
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

void AuthServer::refreshIdToken(QStringView refreshToken, Done<SignInGrant> done)
{
    done(refreshIdToken(refreshToken));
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
