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

    bool put(const QByteArray& digest, const StoredAuthSession& session) override;
    std::optional<bool> insertNew(const QByteArray& digest, const StoredAuthSession& session) override;
    bool markRotated(const QByteArray& digest, const QByteArray& rotatedTo, qint64 forgetAfter) override;
    std::optional<StoredAuthSession> find(const QByteArray& digest) const override;
    void remove(const QByteArray& digest) override;
    void purgeForgettable(qint64 now) override;

private:
    std::shared_ptr<pg::Connection> m_db;
};

} // namespace mk::auth
