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
        QStringLiteral("acr"),       QStringLiteral("amr"),    QStringLiteral("at_hash"),  QStringLiteral("aud"),
        QStringLiteral("auth_time"), QStringLiteral("azp"),    QStringLiteral("cnf"),      QStringLiteral("c_hash"),
        QStringLiteral("exp"),       QStringLiteral("firebase"), QStringLiteral("iat"),    QStringLiteral("iss"),
        QStringLiteral("jti"),       QStringLiteral("nbf"),    QStringLiteral("nonce"),    QStringLiteral("sub"),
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

} // namespace

AuthResult<std::shared_ptr<AuthServer>> AuthServer::open(const QString& dataFolder, const QString& projectId,
                                                         const Clock& clock)
{
    if (projectId.isEmpty())
        return AuthError{AuthErrorCode::invalidArgument, QStringLiteral("The authentication server needs a project id.")};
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

AuthResult<SignInGrant> AuthServer::exchangeCustomToken(QStringView customToken)
{
    auto verified = customTokenVerifier(m_clock).verify(customToken);
    if (!verified.ok())
        return verified.error();
    const Session session{verified->uid, customClaimsOf(verified->claims), nowSeconds()};
    auto idToken = issueIdToken(session);
    if (!idToken.ok())
        return idToken.error();
    const auto secret = Crypto::randomBytes(refreshTokenBytes);
    if (!secret)
        return AuthError{AuthErrorCode::internal, QStringLiteral("No randomness is available for a session.")};
    const QString refreshToken = QString::fromLatin1(Crypto::base64UrlEncode(*secret));
    {
        std::lock_guard lock(m_mutex);
        if (m_store) {
            auto claims = claimsToJson(session.customClaims);
            if (!claims.ok())
                return claims.error();
            if (!m_store->put(sessionKey(refreshToken),
                              {session.uid, QByteArray::fromStdString(claims->dump()), session.authTime}))
                return AuthError{AuthErrorCode::internal, QStringLiteral("The sign-in session could not be kept.")};
        } else {
            m_sessions.insert_or_assign(sessionKey(refreshToken), session);
        }
    }
    return SignInGrant{std::move(*idToken), refreshToken};
}

AuthResult<QString> AuthServer::refreshIdToken(QStringView refreshToken)
{
    Session session;
    {
        std::lock_guard lock(m_mutex);
        const auto ended = [] {
            return AuthError{AuthErrorCode::sessionRevoked, QStringLiteral("The sign-in session has ended; sign in again.")};
        };
        if (m_store) {
            const auto stored = m_store->find(sessionKey(refreshToken));
            if (!stored)
                return ended();
            auto claims = claimsFromJson(json::parse(stored->claimsJson.toStdString(), nullptr, false));
            if (!claims)
                return ended();
            session = Session{stored->uid, std::move(*claims), stored->authTime};
        } else {
            const auto it = m_sessions.find(sessionKey(refreshToken));
            if (it == m_sessions.end())
                return ended();
            session = it->second;
        }
    }
    return issueIdToken(session);
}

void AuthServer::revokeRefreshToken(QStringView refreshToken)
{
    std::lock_guard lock(m_mutex);
    if (m_store)
        m_store->remove(sessionKey(refreshToken));
    else
        m_sessions.erase(sessionKey(refreshToken));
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
