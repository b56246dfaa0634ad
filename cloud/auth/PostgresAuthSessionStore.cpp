#include "cloud/auth/PostgresAuthSessionStore.h"

#include "cloud/postgres/PgConnection.h"

namespace mk::auth {

namespace {

using pg::Param;

std::vector<Param> rowOf(const QByteArray& digest, const StoredAuthSession& s)
{
    return {Param::bytes(digest),
            Param::text(s.uid),
            Param::text(QString::fromUtf8(s.claimsJson)),
            Param::int64(s.authTime),
            s.rotatedTo.isEmpty() ? Param::nullBytes() : Param::bytes(s.rotatedTo),
            Param::int64(s.forgetAfter)};
}

} // namespace

bool PostgresAuthSessionStore::put(const QByteArray& digest, const StoredAuthSession& session)
{
    return bool(m_db->exec("INSERT INTO mk_auth_sessions(digest, uid, claims, auth_time, rotated_to, forget_after)"
                           " VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT (digest) DO UPDATE SET uid = EXCLUDED.uid,"
                           " claims = EXCLUDED.claims, auth_time = EXCLUDED.auth_time,"
                           " rotated_to = EXCLUDED.rotated_to, forget_after = EXCLUDED.forget_after",
                           rowOf(digest, session)));
}

std::optional<bool> PostgresAuthSessionStore::insertNew(const QByteArray& digest, const StoredAuthSession& session)
{
    const auto done = m_db->exec(
        "INSERT INTO mk_auth_sessions(digest, uid, claims, auth_time, rotated_to, forget_after)"
        " VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT (digest) DO NOTHING",
        rowOf(digest, session));
    if (!done)
        return std::nullopt;
    return done->affected() == 1;
}

bool PostgresAuthSessionStore::markRotated(const QByteArray& digest, const QByteArray& rotatedTo, qint64 forgetAfter)
{
    const auto done = m_db->exec("UPDATE mk_auth_sessions SET rotated_to = $2, forget_after = $3"
                                 " WHERE digest = $1 AND rotated_to IS NULL",
                                 {Param::bytes(digest), Param::bytes(rotatedTo), Param::int64(forgetAfter)});
    return done && done->affected() == 1;
}

std::optional<StoredAuthSession> PostgresAuthSessionStore::find(const QByteArray& digest) const
{
    const auto rows = m_db->exec("SELECT uid, claims, auth_time, rotated_to, forget_after FROM mk_auth_sessions"
                                 " WHERE digest = $1",
                                 {Param::bytes(digest)});
    if (!rows || rows->count() == 0)
        return std::nullopt;
    return StoredAuthSession{rows->text(0, 0), rows->bytes(0, 1), rows->int64(0, 2),
                             rows->isNull(0, 3) ? QByteArray() : rows->bytes(0, 3), rows->int64(0, 4)};
}

void PostgresAuthSessionStore::remove(const QByteArray& digest)
{
    m_db->exec("DELETE FROM mk_auth_sessions WHERE digest = $1", {Param::bytes(digest)});
}

void PostgresAuthSessionStore::purgeForgettable(qint64 now)
{
    m_db->exec("DELETE FROM mk_auth_sessions WHERE forget_after > 0 AND forget_after < $1", {Param::int64(now)});
}

} // namespace mk::auth
