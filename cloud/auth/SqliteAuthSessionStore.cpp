/*
 * Keeps sign-in sessions as rows of one SQLite table, keyed by a digest the caller supplies.
 * open() obtains the database handle, creates or widens the table and gives the handle to the
 * store, whose destructor closes it. Each method that works on rows holds the one mutex throughout
 * while it prepares a statement, binds by parameter number and steps it. write() and failure()
 * take no lock themselves and rely on their caller's, because SQLite's last error and change count
 * belong to the shared connection and must be read before another thread uses it.
 */
#include "cloud/auth/SqliteAuthSessionStore.h"

#include "cloud/files/OwnerOnlyFile.h"
#include "cloud/files/SqliteStatement.h"

#include <QSet>
#include <sqlite3.h>

namespace mk::auth {

namespace {

// A NULL rotated_to marks a session not yet rotated, which markRotated() tests for, and a
// forget_after of 0 marks a row the purge passes over. IF NOT EXISTS leaves an older table as it
// is, so a column added here needs an entry in addedColumns too.
const char* const schemaSql = "CREATE TABLE IF NOT EXISTS sessions ("
                              " digest BLOB PRIMARY KEY, uid TEXT NOT NULL, claims TEXT NOT NULL,"
                              " auth_time INTEGER NOT NULL, rotated_to BLOB, forget_after INTEGER NOT NULL DEFAULT 0,"
                              " rotated_at INTEGER NOT NULL DEFAULT 0, sealed_successor BLOB)"
                              " WITHOUT ROWID";
// Files from before tokens were rotated lack the last columns; files from
// before a repeated refresh was answered again, the last two.
struct AddedColumn {
    const char* name;
    const char* sql;
};
// SQLite adds a NOT NULL column to an existing table only with a non-null default, hence DEFAULT 0
// on the integers.
const AddedColumn addedColumns[] = {
    {"rotated_to", "ALTER TABLE sessions ADD COLUMN rotated_to BLOB"},
    {"forget_after", "ALTER TABLE sessions ADD COLUMN forget_after INTEGER NOT NULL DEFAULT 0"},
    {"rotated_at", "ALTER TABLE sessions ADD COLUMN rotated_at INTEGER NOT NULL DEFAULT 0"},
    {"sealed_successor", "ALTER TABLE sessions ADD COLUMN sealed_successor BLOB"},
};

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
    // From here the store owns the handle, so an early return closes the database. The failure
    // text is built from sqlite3_errmsg() before that happens.
    std::unique_ptr<SqliteAuthSessionStore> store(new SqliteAuthSessionStore(db));
    if (sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, schemaSql, nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(
            QStringLiteral("cannot set up the session store %1: %2").arg(file, QString::fromUtf8(sqlite3_errmsg(db))));
    QSet<QByteArray> present;
    {
        SqliteStatement columns(db, "SELECT name FROM pragma_table_info('sessions')");
        while (sqlite3_step(columns.st) == SQLITE_ROW)
            present.insert(QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(columns.st, 0))));
    }
    // A table with only rotated_to of these four gets the other three; a current one runs no
    // ALTER. Each statement commits by itself, so an upgrade that stops halfway is carried on by
    // the next open().
    for (const AddedColumn& column : addedColumns)
        if (!present.contains(column.name) && sqlite3_exec(db, column.sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            return fail(QStringLiteral("cannot upgrade the session store %1: %2")
                            .arg(file, QString::fromUtf8(sqlite3_errmsg(db))));
    return store;
}

SqliteAuthSessionStore::~SqliteAuthSessionStore()
{
    sqlite3_close(m_db);
}

AuthStoreFailure SqliteAuthSessionStore::failure() const
{
    return {QString::fromUtf8(sqlite3_errmsg(m_db))};
}

// Serves both insert statements, so their parameters must keep the same numbering, from ?1 for the
// digest to ?8 for the sealed successor. Call it with m_mutex held.
AuthStoreStatus SqliteAuthSessionStore::write(const char* sql, const QByteArray& digest,
                                              const StoredAuthSession& session)
{
    SqliteStatement s(m_db, sql);
    if (!s.st)
        return failure();
    s.bindBlob(1, digest);
    const QByteArray uid = session.uid.toUtf8();
    // constData() is not null even for an empty array, so an empty value is stored as empty text
    // and not as NULL, which the NOT NULL columns would refuse.
    sqlite3_bind_text(s.st, 2, uid.constData(), int(uid.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(s.st, 3, session.claimsJson.constData(), int(session.claimsJson.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(s.st, 4, session.authTime);
    // A parameter left unbound is NULL in SQLite. Binding an empty blob instead would make the row
    // look rotated, and markRotated() would no longer match it.
    if (!session.rotatedTo.isEmpty())
        s.bindBlob(5, session.rotatedTo);
    sqlite3_bind_int64(s.st, 6, session.forgetAfter);
    sqlite3_bind_int64(s.st, 7, session.rotatedAt);
    if (!session.sealedSuccessor.isEmpty())
        s.bindBlob(8, session.sealedSuccessor);
    if (sqlite3_step(s.st) != SQLITE_DONE)
        return failure();
    return std::nullopt;
}

AuthStoreStatus SqliteAuthSessionStore::put(const QByteArray& digest, const StoredAuthSession& session)
{
    std::lock_guard lock(m_mutex);
    // REPLACE swaps out the entire row of a known digest, rotation columns included, so nothing of
    // the earlier state is merged in.
    return write("INSERT OR REPLACE INTO sessions (digest, uid, claims, auth_time, rotated_to, forget_after,"
                 " rotated_at, sealed_successor) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                 digest, session);
}

AuthStoreResult<bool> SqliteAuthSessionStore::insertNew(const QByteArray& digest, const StoredAuthSession& session)
{
    std::lock_guard lock(m_mutex);
    if (auto failed = write("INSERT OR IGNORE INTO sessions (digest, uid, claims, auth_time, rotated_to, forget_after,"
                            " rotated_at, sealed_successor) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                            digest, session))
        return *failed;
    // OR IGNORE lets a duplicate digest finish without an error and without touching the stored
    // row; only the change count, 0 instead of 1, tells the caller it was already there.
    return sqlite3_changes(m_db) == 1;
}

AuthStoreResult<bool> SqliteAuthSessionStore::markRotated(const QByteArray& digest, const AuthRotation& rotation)
{
    std::lock_guard lock(m_mutex);
    // The test and the write are one statement, so a session is rotated once: of two calls for the
    // same digest the first changes one row and returns true, the second finds rotated_to set and
    // returns false. An unknown digest returns false as well.
    SqliteStatement s(m_db, "UPDATE sessions SET rotated_to = ?2, sealed_successor = ?3, rotated_at = ?4,"
                            " forget_after = ?5 WHERE digest = ?1 AND rotated_to IS NULL");
    if (!s.st)
        return failure();
    s.bindBlob(1, digest);
    s.bindBlob(2, rotation.rotatedTo);
    s.bindBlob(3, rotation.sealedSuccessor);
    sqlite3_bind_int64(s.st, 4, rotation.rotatedAt);
    sqlite3_bind_int64(s.st, 5, rotation.forgetAfter);
    if (sqlite3_step(s.st) != SQLITE_DONE)
        return failure();
    return sqlite3_changes(m_db) == 1;
}

AuthStoreResult<std::optional<StoredAuthSession>> SqliteAuthSessionStore::find(const QByteArray& digest) const
{
    std::lock_guard lock(m_mutex);
    SqliteStatement s(m_db, "SELECT uid, claims, auth_time, rotated_to, forget_after, rotated_at, sealed_successor"
                            " FROM sessions WHERE digest = ?1");
    if (!s.st)
        return failure();
    s.bindBlob(1, digest);
    const int step = sqlite3_step(s.st);
    // An unknown digest is a successful answer holding an empty optional, kept apart from a
    // database failure.
    if (step == SQLITE_DONE)
        return std::optional<StoredAuthSession>();
    if (step != SQLITE_ROW)
        return failure();
    // A NULL column gives a null pointer and zero bytes, hence an empty array, the same form
    // write() stored as NULL. The bytes are copied, since SQLite's pointers end with the
    // statement.
    const auto blob = [&s](int column) {
        return QByteArray(reinterpret_cast<const char*>(sqlite3_column_blob(s.st, column)),
                          sqlite3_column_bytes(s.st, column));
    };
    return std::optional<StoredAuthSession>(StoredAuthSession{
        QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s.st, 0)), sqlite3_column_bytes(s.st, 0)),
        QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(s.st, 1)), sqlite3_column_bytes(s.st, 1)),
        sqlite3_column_int64(s.st, 2), blob(3), sqlite3_column_int64(s.st, 4), sqlite3_column_int64(s.st, 5), blob(6)});
}

AuthStoreStatus SqliteAuthSessionStore::purgeForgettable(qint64 now)
{
    std::lock_guard lock(m_mutex);
    // The bound is strict: a row with forget_after 100 survives a purge at 100 and goes at 101.
    SqliteStatement s(m_db, "DELETE FROM sessions WHERE forget_after > 0 AND forget_after < ?1");
    if (!s.st)
        return failure();
    sqlite3_bind_int64(s.st, 1, now);
    if (sqlite3_step(s.st) != SQLITE_DONE)
        return failure();
    return std::nullopt;
}

AuthStoreStatus SqliteAuthSessionStore::remove(const QByteArray& digest)
{
    std::lock_guard lock(m_mutex);
    SqliteStatement s(m_db, "DELETE FROM sessions WHERE digest = ?1");
    if (!s.st)
        return failure();
    s.bindBlob(1, digest);
    // Deleting a digest that is not stored also ends in SQLITE_DONE, so removing twice succeeds.
    if (sqlite3_step(s.st) != SQLITE_DONE)
        return failure();
    return std::nullopt;
}

} // namespace mk::auth
