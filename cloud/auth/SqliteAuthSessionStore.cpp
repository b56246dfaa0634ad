#include "cloud/auth/SqliteAuthSessionStore.h"

#include "cloud/files/OwnerOnlyFile.h"
#include "cloud/files/SqliteStatement.h"

#include <sqlite3.h>

namespace mk::auth {

namespace {

const char* const schemaSql = "CREATE TABLE IF NOT EXISTS sessions ("
                              " digest BLOB PRIMARY KEY, uid TEXT NOT NULL, claims TEXT NOT NULL,"
                              " auth_time INTEGER NOT NULL, rotated_to BLOB, forget_after INTEGER NOT NULL DEFAULT 0)"
                              " WITHOUT ROWID";
// Files from before tokens were rotated lack the last two columns.
const char* const upgradeSql[] = {"ALTER TABLE sessions ADD COLUMN rotated_to BLOB",
                                  "ALTER TABLE sessions ADD COLUMN forget_after INTEGER NOT NULL DEFAULT 0"};

OwnerOnlyFileTexts fileTexts()
{
    return {QStringLiteral("cannot open the session store %1"),
            QStringLiteral("the session store %1 is not a regular file of this user"),
            QStringLiteral("the session store %1 is not a regular file of this user"),
            QStringLiteral("cannot restrict the session store %1 to its owner")};
}

} // namespace

std::unique_ptr<SqliteAuthSessionStore> SqliteAuthSessionStore::open(const QString& file, QString* why)
{
    const auto fail = [&](const QString& reason) -> std::unique_ptr<SqliteAuthSessionStore> {
        if (why)
            *why = reason;
        return nullptr;
    };
    // Without a file the sessions would live in memory and every sign-in would end with the process.
    if (file.isEmpty())
        return fail(fileTexts().cannotOpen.arg(file));
    sqlite3* db = openOwnerOnlyDatabase(file, fileTexts(), why);
    if (!db)
        return nullptr;
    std::unique_ptr<SqliteAuthSessionStore> store(new SqliteAuthSessionStore(db));
    if (sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, schemaSql, nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(
            QStringLiteral("cannot set up the session store %1: %2").arg(file, QString::fromUtf8(sqlite3_errmsg(db))));
    bool hasForgetAfter = false;
    {
        SqliteStatement columns(db, "SELECT name FROM pragma_table_info('sessions')");
        while (sqlite3_step(columns.st) == SQLITE_ROW)
            hasForgetAfter = hasForgetAfter ||
                             qstrcmp(reinterpret_cast<const char*>(sqlite3_column_text(columns.st, 0)),
                                     "forget_after") == 0;
    }
    if (!hasForgetAfter)
        for (const char* sql : upgradeSql)
            if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
                return fail(QStringLiteral("cannot upgrade the session store %1: %2")
                                .arg(file, QString::fromUtf8(sqlite3_errmsg(db))));
    return store;
}

SqliteAuthSessionStore::~SqliteAuthSessionStore()
{
    sqlite3_close(m_db);
}

bool SqliteAuthSessionStore::write(const char* sql, const QByteArray& digest, const StoredAuthSession& session)
{
    SqliteStatement s(m_db, sql);
    s.bindBlob(1, digest);
    const QByteArray uid = session.uid.toUtf8();
    sqlite3_bind_text(s.st, 2, uid.constData(), int(uid.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(s.st, 3, session.claimsJson.constData(), int(session.claimsJson.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(s.st, 4, session.authTime);
    if (!session.rotatedTo.isEmpty())
        s.bindBlob(5, session.rotatedTo);
    sqlite3_bind_int64(s.st, 6, session.forgetAfter);
    return sqlite3_step(s.st) == SQLITE_DONE;
}

bool SqliteAuthSessionStore::put(const QByteArray& digest, const StoredAuthSession& session)
{
    std::lock_guard lock(m_mutex);
    return write("INSERT OR REPLACE INTO sessions (digest, uid, claims, auth_time, rotated_to, forget_after)"
                 " VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                 digest, session);
}

std::optional<bool> SqliteAuthSessionStore::insertNew(const QByteArray& digest, const StoredAuthSession& session)
{
    std::lock_guard lock(m_mutex);
    if (!write("INSERT OR IGNORE INTO sessions (digest, uid, claims, auth_time, rotated_to, forget_after)"
               " VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
               digest, session))
        return std::nullopt;
    return sqlite3_changes(m_db) == 1;
}

bool SqliteAuthSessionStore::markRotated(const QByteArray& digest, const QByteArray& rotatedTo, qint64 forgetAfter)
{
    std::lock_guard lock(m_mutex);
    SqliteStatement s(
        m_db, "UPDATE sessions SET rotated_to = ?2, forget_after = ?3 WHERE digest = ?1 AND rotated_to IS NULL");
    s.bindBlob(1, digest);
    s.bindBlob(2, rotatedTo);
    sqlite3_bind_int64(s.st, 3, forgetAfter);
    return sqlite3_step(s.st) == SQLITE_DONE && sqlite3_changes(m_db) == 1;
}

std::optional<StoredAuthSession> SqliteAuthSessionStore::find(const QByteArray& digest) const
{
    std::lock_guard lock(m_mutex);
    SqliteStatement s(m_db, "SELECT uid, claims, auth_time, rotated_to, forget_after FROM sessions WHERE digest = ?1");
    s.bindBlob(1, digest);
    if (sqlite3_step(s.st) != SQLITE_ROW)
        return std::nullopt;
    return StoredAuthSession{
        QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s.st, 0)), sqlite3_column_bytes(s.st, 0)),
        QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(s.st, 1)), sqlite3_column_bytes(s.st, 1)),
        sqlite3_column_int64(s.st, 2),
        QByteArray(reinterpret_cast<const char*>(sqlite3_column_blob(s.st, 3)), sqlite3_column_bytes(s.st, 3)),
        sqlite3_column_int64(s.st, 4)};
}

void SqliteAuthSessionStore::purgeForgettable(qint64 now)
{
    std::lock_guard lock(m_mutex);
    SqliteStatement s(m_db, "DELETE FROM sessions WHERE forget_after > 0 AND forget_after < ?1");
    sqlite3_bind_int64(s.st, 1, now);
    sqlite3_step(s.st);
}

void SqliteAuthSessionStore::remove(const QByteArray& digest)
{
    std::lock_guard lock(m_mutex);
    SqliteStatement s(m_db, "DELETE FROM sessions WHERE digest = ?1");
    s.bindBlob(1, digest);
    sqlite3_step(s.st);
}

} // namespace mk::auth
