#pragma once

#include "cloud/auth/AuthSessionStore.h"

#include <QString>
#include <memory>
#include <mutex>

struct sqlite3;

namespace mk::auth {

// Sign-in sessions in an owner-only SQLite file (the local backend's, and a
// single-process server's key folder), so they outlive the process.
class SqliteAuthSessionStore final : public AuthSessionStore {
public:
    static inline const QString fileName = QStringLiteral("auth-sessions.sqlite");

    // nullptr (with the reason in *why) when the file cannot be used.
    static std::unique_ptr<SqliteAuthSessionStore> open(const QString& file, QString* why = nullptr);
    ~SqliteAuthSessionStore() override;
    SqliteAuthSessionStore(const SqliteAuthSessionStore&) = delete;
    SqliteAuthSessionStore& operator=(const SqliteAuthSessionStore&) = delete;

    AuthStoreStatus put(const QByteArray& digest, const StoredAuthSession& session) override;
    AuthStoreResult<bool> insertNew(const QByteArray& digest, const StoredAuthSession& session) override;
    AuthStoreResult<bool> markRotated(const QByteArray& digest, const AuthRotation& rotation) override;
    AuthStoreResult<std::optional<StoredAuthSession>> find(const QByteArray& digest) const override;
    AuthStoreStatus remove(const QByteArray& digest) override;
    AuthStoreStatus purgeForgettable(qint64 now) override;

private:
    explicit SqliteAuthSessionStore(sqlite3* db) : m_db(db) {}
    AuthStoreStatus write(const char* sql, const QByteArray& digest, const StoredAuthSession& session);
    AuthStoreFailure failure() const;

    sqlite3* m_db;
    mutable std::mutex m_mutex;
};

} // namespace mk::auth
