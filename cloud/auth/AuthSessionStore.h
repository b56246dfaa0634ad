#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <mutex>
#include <optional>

struct sqlite3;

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

// Sign-in sessions in an owner-only SQLite file, keyed by the SHA-256 of the
// refresh token, so they outlive the process and are shared by every server
// process pointed at the same key folder. Thread-safe.
class AuthSessionStore {
public:
    static inline const QString fileName = QStringLiteral("auth-sessions.sqlite");

    // nullptr (with the reason in *why) when the file cannot be used.
    static std::unique_ptr<AuthSessionStore> open(const QString& file, QString* why = nullptr);
    ~AuthSessionStore();
    AuthSessionStore(const AuthSessionStore&) = delete;
    AuthSessionStore& operator=(const AuthSessionStore&) = delete;

    bool put(const QByteArray& digest, const StoredAuthSession& session);
    std::optional<StoredAuthSession> find(const QByteArray& digest) const;
    void remove(const QByteArray& digest);
    // Removes the entries whose time to forget is before `now` (Unix seconds).
    void purgeForgettable(qint64 now);

private:
    explicit AuthSessionStore(sqlite3* db) : m_db(db) {}

    sqlite3* m_db;
    mutable std::mutex m_mutex;
};

} // namespace mk::auth
