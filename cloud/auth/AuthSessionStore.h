#pragma once

#include "platform/Expected.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace mk::auth {

// A sign-in session as the token server keeps it: whose it is, the claims
// it started with (JSON) and when it began.
// A replaced refresh token stays, with the digest of its successor, so that
// its reuse is noticed; entries with a time to forget go after it.
struct StoredAuthSession {
    QString uid;
    QByteArray claimsJson;
    qint64 authTime = 0;
    QByteArray rotatedTo;
    // Unix seconds; 0: kept until removed.
    qint64 forgetAfter = 0;
    // When the token was replaced (Unix seconds), and its successor sealed
    // under a key only the replaced token itself gives (SealedBox): what a
    // refresh repeated shortly after is answered with again.
    qint64 rotatedAt = 0;
    QByteArray sealedSuccessor;
};

// How a current entry is marked as replaced.
struct AuthRotation {
    QByteArray rotatedTo;
    QByteArray sealedSuccessor;
    qint64 rotatedAt = 0;
    qint64 forgetAfter = 0;
};

// The store could not be asked (the database is away, the disk failed): not
// an answer about any session. `detail` is the library's own text, for the
// server's log only.
struct AuthStoreFailure {
    QString detail;
    static AuthStoreFailure noResult() { return {QStringLiteral("no result")}; }
};
template <typename T>
using AuthStoreResult = Expected<T, AuthStoreFailure>;
// Nothing when the change was made.
using AuthStoreStatus = std::optional<AuthStoreFailure>;

// Where the token server keeps its sign-in sessions when they must outlive
// the process: keyed by the SHA-256 of the refresh token, so the store holds
// no usable secret. A file of the local backend (SqliteAuthSessionStore) or
// the server's PostgreSQL database (PostgresAuthSessionStore), which every
// server process shares. Implementations are thread-safe. Every call tells
// "no such entry" from "could not ask".
class AuthSessionStore {
public:
    virtual ~AuthSessionStore() = default;

    virtual AuthStoreStatus put(const QByteArray& digest, const StoredAuthSession& session) = 0;
    // True when the entry was added; false when one with that digest exists
    // already.
    virtual AuthStoreResult<bool> insertNew(const QByteArray& digest, const StoredAuthSession& session) = 0;
    // Marks a current entry as replaced. False when it is gone or was
    // replaced already: of two refreshes with one token, wherever they run,
    // one wins.
    virtual AuthStoreResult<bool> markRotated(const QByteArray& digest, const AuthRotation& rotation) = 0;
    virtual AuthStoreResult<std::optional<StoredAuthSession>> find(const QByteArray& digest) const = 0;
    virtual AuthStoreStatus remove(const QByteArray& digest) = 0;
    // Removes the entries whose time to forget is before `now` (Unix seconds).
    virtual AuthStoreStatus purgeForgettable(qint64 now) = 0;
};

} // namespace mk::auth
