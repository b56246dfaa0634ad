#pragma once

#include "cloud/auth/AuthSessionStore.h"

#include <memory>

namespace mk::pg {
class Connection;
}

namespace mk::auth {

// Sign-in sessions in the server's PostgreSQL database (mk_auth_sessions),
// so every server process on it refreshes and ends any session. The tables
// come from ServerStateSchema.
class PostgresAuthSessionStore final : public AuthSessionStore {
public:
    explicit PostgresAuthSessionStore(std::shared_ptr<pg::Connection> connection) : m_db(std::move(connection)) {}

    AuthStoreStatus put(const QByteArray& digest, const StoredAuthSession& session) override;
    AuthStoreResult<bool> insertNew(const QByteArray& digest, const StoredAuthSession& session) override;
    AuthStoreResult<bool> markRotated(const QByteArray& digest, const AuthRotation& rotation) override;
    AuthStoreResult<std::optional<StoredAuthSession>> find(const QByteArray& digest) const override;
    AuthStoreStatus remove(const QByteArray& digest) override;
    AuthStoreStatus purgeForgettable(qint64 now) override;

private:
    AuthStoreStatus failure() const;

    std::shared_ptr<pg::Connection> m_db;
};

} // namespace mk::auth
