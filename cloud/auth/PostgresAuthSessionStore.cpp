/*
 * Keeps sign-in sessions as rows keyed by digest, with one SQL statement per operation. First
 * insertion and rotation carry their condition inside the statement and judge the outcome by the
 * affected-row count, so of two callers racing on one digest the database lets one win. A failed
 * statement is reported as a store failure, apart from a row that is simply absent.
 */
#include "cloud/auth/PostgresAuthSessionStore.h"

#include "cloud/postgres/PgConnection.h"

namespace mk::auth {

namespace {

using pg::Param;

// rowOf() binds $2 to $8 in this order and find() reads results by index 0 to 6, so all three must
// change together.
const char* const columns = "uid, claims, auth_time, rotated_to, forget_after, rotated_at, sealed_successor";

// Empty byte fields are stored as NULL. markRotated() looks for `rotated_to IS NULL`, so an empty
// byte string there would make a session impossible to rotate.
std::vector<Param> rowOf(const QByteArray& digest, const StoredAuthSession& s)
{
    return {Param::bytes(digest),
            Param::text(s.uid),
            Param::text(QString::fromUtf8(s.claimsJson)),
            Param::int64(s.authTime),
            s.rotatedTo.isEmpty() ? Param::nullBytes() : Param::bytes(s.rotatedTo),
            Param::int64(s.forgetAfter),
            Param::int64(s.rotatedAt),
            s.sealedSuccessor.isEmpty() ? Param::nullBytes() : Param::bytes(s.sealedSuccessor)};
}

QByteArray insertSql(const char* onConflict)
{
    return QByteArrayLiteral("INSERT INTO mk_auth_sessions(digest, ") + columns +
           ") VALUES ($1, $2, $3, $4, $5, $6, $7, $8) ON CONFLICT (digest) " + onConflict;
}

} // namespace

// Call it straight after the failing exec(), as it reads the connection's last error. Methods
// returning an AuthStoreResult dereference it to get the failure itself.
AuthStoreStatus PostgresAuthSessionStore::failure() const
{
    return AuthStoreFailure{m_db->lastError()};
}

AuthStoreStatus PostgresAuthSessionStore::put(const QByteArray& digest, const StoredAuthSession& session)
{
    // An existing row is replaced whole, rotation fields included: putting an unrotated session
    // over a rotated one clears its successor.
    static const QByteArray sql = insertSql(
        "DO UPDATE SET uid = EXCLUDED.uid, claims = EXCLUDED.claims, auth_time = EXCLUDED.auth_time,"
        " rotated_to = EXCLUDED.rotated_to, forget_after = EXCLUDED.forget_after,"
        " rotated_at = EXCLUDED.rotated_at, sealed_successor = EXCLUDED.sealed_successor");
    if (!m_db->exec(sql.constData(), rowOf(digest, session)))
        return failure();
    return std::nullopt;
}

AuthStoreResult<bool> PostgresAuthSessionStore::insertNew(const QByteArray& digest, const StoredAuthSession& session)
{
    static const QByteArray sql = insertSql("DO NOTHING");
    const auto done = m_db->exec(sql.constData(), rowOf(digest, session));
    if (!done)
        return *failure();
    // Zero rows means the digest was already there and its row is untouched: false, not a failure.
    return done->affected() == 1;
}

// A session rotates once. A second call matches no row and gives false, as does an unknown digest;
// find() tells the two apart.
AuthStoreResult<bool> PostgresAuthSessionStore::markRotated(const QByteArray& digest, const AuthRotation& rotation)
{
    const auto done = m_db->exec("UPDATE mk_auth_sessions SET rotated_to = $2, sealed_successor = $3, rotated_at = $4,"
                                 " forget_after = $5 WHERE digest = $1 AND rotated_to IS NULL",
                                 {Param::bytes(digest), Param::bytes(rotation.rotatedTo),
                                  Param::bytes(rotation.sealedSuccessor), Param::int64(rotation.rotatedAt),
                                  Param::int64(rotation.forgetAfter)});
    if (!done)
        return *failure();
    return done->affected() == 1;
}

AuthStoreResult<std::optional<StoredAuthSession>> PostgresAuthSessionStore::find(const QByteArray& digest) const
{
    static const QByteArray sql = QByteArrayLiteral("SELECT ") + columns + " FROM mk_auth_sessions WHERE digest = $1";
    const auto rows = m_db->exec(sql.constData(), {Param::bytes(digest)});
    if (!rows)
        return *failure();
    if (rows->count() == 0)
        return std::optional<StoredAuthSession>();
    return std::optional<StoredAuthSession>(StoredAuthSession{
        rows->text(0, 0), rows->bytes(0, 1), rows->int64(0, 2), rows->isNull(0, 3) ? QByteArray() : rows->bytes(0, 3),
        rows->int64(0, 4), rows->int64(0, 5), rows->isNull(0, 6) ? QByteArray() : rows->bytes(0, 6)});
}

AuthStoreStatus PostgresAuthSessionStore::remove(const QByteArray& digest)
{
    // The row count is not looked at, so removing an unknown digest succeeds.
    if (!m_db->exec("DELETE FROM mk_auth_sessions WHERE digest = $1", {Param::bytes(digest)}))
        return failure();
    return std::nullopt;
}

AuthStoreStatus PostgresAuthSessionStore::purgeForgettable(qint64 now)
{
    // A forget_after of 0 keeps the row out of every purge. The limit is strict: with `now` at
    // 1000, a row at 999 goes and one at 1000 stays.
    if (!m_db->exec("DELETE FROM mk_auth_sessions WHERE forget_after > 0 AND forget_after < $1", {Param::int64(now)}))
        return failure();
    return std::nullopt;
}

} // namespace mk::auth
