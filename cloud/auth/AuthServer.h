#pragma once

#include "cloud/auth/AuthBackend.h"
#include "cloud/auth/AuthError.h"
#include "cloud/auth/AuthSessionStore.h"
#include "cloud/auth/TokenVerifier.h"
#include "cloud/auth/VerifiedToken.h"
#include "cloud/docdb/Value.h"
#include "platform/Clock.h"
#include "platform/P256PrivateKey.h"
#include "platform/SecurityLog.h"

#include <QByteArray>
#include <QString>
#include <map>
#include <memory>
#include <mutex>

namespace mk::auth {

// The server half of the authentication stand-in: mints custom tokens for the
// identity server, turns them into ID tokens, refreshes and checks those. All
// tokens are ES256 JWTs signed with one key; custom and ID tokens carry
// different issuers so neither passes for the other. Thread-safe.
class AuthServer final : public AuthBackend {
public:
    static constexpr qint64 customTokenLifetimeSeconds = 3600;
    static constexpr qint64 idTokenLifetimeSeconds = 3600;
    // For this long after it was replaced (seconds), the same refresh again
    // from the client that made the rotation is answered with the same next
    // token instead of ending the session: its answer may have been lost, or
    // one app sent it twice at once.
    //
    // Invariant: the successor goes only to whoever presents both the old
    // token and the client id that rotated it, and only while the server's
    // clock reads between the rotation and the grace's end, so a clock set
    // back or forward can only shorten the grace; any other use of a
    // replaced token ends the session.
    static constexpr qint64 kRotationGraceSeconds = 60;
    // The project the hosted original defaults to.
    static inline const QString defaultProjectId = QStringLiteral("marrowick");

    // With the key kept in `<dataFolder>/auth` (see SigningKeyStore).
    static AuthResult<std::shared_ptr<AuthServer>>
    open(const QString& dataFolder, const QString& projectId = defaultProjectId, const Clock& clock = Clock::system());

    // With a given key, stored nowhere (tests, and a server built from a key
    // kept elsewhere). The clock must outlive the server.
    AuthServer(P256PrivateKey key, QString projectId, const Clock& clock = Clock::system());

    const QString& projectId() const { return m_projectId; }
    P256PublicKey publicKey() const { return m_key.publicKey(); }
    const Clock& clock() const { return m_clock; }
    QString customTokenIssuer() const { return customTokenIssuerOf(m_projectId); }
    QString idTokenIssuer() const { return idTokenIssuerOf(m_projectId); }
    static QString customTokenIssuerOf(const QString& projectId);
    static QString idTokenIssuerOf(const QString& projectId);

    // A custom token for `uid`, valid for an hour. `claims` become top-level
    // claims of the token and, after sign-in, of every ID token of the
    // session (e.g. "email", "legacy_uid", "name"). Fails with invalidArgument
    // for an empty or overlong uid, a registered claim name, or a value JSON
    // cannot carry.
    AuthResult<QString> createCustomToken(const QString& uid, const docdb::Map& claims = {}) const;

    // Checks a custom token and opens a session for its user; a custom
    // token opens one session only.
    AuthResult<SignInGrant> exchangeCustomToken(QStringView customToken);
    // A new ID token for the session, with the claims it started with, and
    // the session's next refresh token: the one given is good once. Using a
    // replaced one again ends the session, unless it is the same client
    // (`clientId`, the app's own id for the session) within the grace.
    AuthResult<SignInGrant> refreshIdToken(QStringView refreshToken, QStringView clientId = {});
    // Ends the session; unknown tokens are ignored.
    void revokeRefreshToken(QStringView refreshToken);

    // The same for a client in this process, answered within the call.
    void tokenVerifiers(const Clock& clock, Done<TokenVerifiers> done) override;
    void exchangeCustomToken(QStringView customToken, Done<SignInGrant> done) override;
    void refreshIdToken(QStringView refreshToken, QStringView clientId, Done<SignInGrant> done) override;
    void revokeRefreshToken(QStringView refreshToken, std::function<void()> sent) override;

    // Keeps sign-in sessions in `store` from now on instead of in memory, so
    // they outlive the process and are shared by the processes using the
    // same store.
    void keepSessionsIn(std::unique_ptr<AuthSessionStore> store);

    // Server-side check of an ID token (callable functions use it).
    AuthResult<VerifiedToken> verifyIdToken(QStringView idToken) const;

    // Checkers a client uses to verify the tokens it receives.
    TokenVerifier customTokenVerifier(const Clock& clock) const;
    TokenVerifier idTokenVerifier(const Clock& clock) const;

private:
    // A replaced refresh token is remembered this long (seconds), so its
    // reuse ends the session.
    static constexpr qint64 kRetiredTokenKeepSeconds = 30 * 24 * 3600;
    // Replacements followed when a session ends for a reused token.
    static constexpr int kMaxRotationChain = 100'000;

    struct Session {
        QString uid;
        docdb::Map customClaims;
        qint64 authTime = 0;
        // Set once the token was replaced: the digest of its successor.
        QByteArray rotatedTo;
        // Unix seconds after which the entry may go; 0 while in use.
        qint64 forgetAfter = 0;
        // When it was replaced, and the successor token sealed under this one.
        qint64 rotatedAt = 0;
        QByteArray sealedSuccessor;
    };
    using StoredSession = StoredAuthSession;

    AuthResult<QString> issueIdToken(const Session& session) const;
    AuthResult<SignInGrant> grantFor(const Session& session, const QString& refreshToken) const;
    // A store that could not be asked answers `unavailable`, never "no
    // such session": a database away for a moment ends no sign-in.
    static AuthError storeFailed(const AuthStoreFailure& failure);
    static StoredSession toStored(const Session& session, const QByteArray& claimsJson);
    AuthResult<std::optional<Session>> findLocked(const QByteArray& key) const;
    AuthResult<bool> putLocked(const QByteArray& key, const Session& session);
    // False when `key` was there already.
    AuthResult<bool> insertNewLocked(const QByteArray& key, const Session& session);
    // False when the token is gone or was replaced already.
    AuthResult<bool> markRotatedLocked(const QByteArray& key, const AuthRotation& rotation);
    AuthResult<bool> removeLocked(const QByteArray& key);
    void purgeLocked(qint64 now);
    qint64 nowSeconds() const;

    P256PrivateKey m_key;
    QString m_projectId;
    const Clock& m_clock;
    std::mutex m_mutex;
    // By SHA-256 of the refresh token, so the table holds no usable secret.
    std::map<QByteArray, Session> m_sessions;
    std::unique_ptr<AuthSessionStore> m_store;
    qint64 m_lastPurge = 0;
    SecurityLog m_securityLog;
};

} // namespace mk::auth
