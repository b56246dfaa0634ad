#pragma once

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
};

// Where the token server keeps its sign-in sessions when they must outlive
// the process: keyed by the SHA-256 of the refresh token, so the store holds
// no usable secret. A file of the local backend (SqliteAuthSessionStore) or
// the server's PostgreSQL database (PostgresAuthSessionStore), which every
// server process shares. Implementations are thread-safe.
class AuthSessionStore {
public:
    virtual ~AuthSessionStore() = default;

    virtual bool put(const QByteArray& digest, const StoredAuthSession& session) = 0;
    // True when the entry was added; false when one with that digest exists
    // already; nullopt when the store failed.
    virtual std::optional<bool> insertNew(const QByteArray& digest, const StoredAuthSession& session) = 0;
    // Marks a current entry as replaced by `rotatedTo`, to be forgotten after
    // `forgetAfter`. False when it is gone or was replaced already: of two
    // refreshes with one token, wherever they run, one wins.
    virtual bool markRotated(const QByteArray& digest, const QByteArray& rotatedTo, qint64 forgetAfter) = 0;
    virtual std::optional<StoredAuthSession> find(const QByteArray& digest) const = 0;
    virtual void remove(const QByteArray& digest) = 0;
    // Removes the entries whose time to forget is before `now` (Unix seconds).
    virtual void purgeForgettable(qint64 now) = 0;
};

} // namespace mk::auth
