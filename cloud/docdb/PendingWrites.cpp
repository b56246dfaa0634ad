#include "cloud/docdb/PendingWrites.h"

#include "cloud/files/OwnerOnlyFile.h"
#include "cloud/files/SqliteStatement.h"

#include <QUuid>
#include <QtGlobal>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mk::docdb {

namespace {

const char* const schemaSql =
    "CREATE TABLE IF NOT EXISTS pending_writes ("
    " sequence INTEGER PRIMARY KEY AUTOINCREMENT, uid TEXT NOT NULL, writes BLOB NOT NULL);"
    "CREATE TABLE IF NOT EXISTS views ("
    " uid TEXT NOT NULL, request BLOB NOT NULL, documents BLOB NOT NULL, PRIMARY KEY (uid, request));"
    "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)";

// The writes hold the user's data, so their file is owner-only; what is said when it cannot be.
OwnerOnlyFileTexts fileTexts()
{
    return {QStringLiteral("cannot open the pending writes %1"),
            QStringLiteral("the pending writes %1 are not a regular file of this user"),
            QStringLiteral("the pending writes %1 are not a regular file of this user"),
            QStringLiteral("cannot restrict the pending writes %1 to their owner")};
}

} // namespace

std::unique_ptr<PendingWrites> PendingWrites::open(const QString& file, QString* why)
{
    sqlite3* db = openOwnerOnlyDatabase(file, fileTexts(), why);
    if (!db)
        return nullptr;
    std::unique_ptr<PendingWrites> store(new PendingWrites(db));
    const auto fail = [&](const QString& reason) -> std::unique_ptr<PendingWrites> {
        if (why)
            *why = reason;
        return nullptr;
    };
    // WAL with synchronous=NORMAL: a write is kept once it is in the log,
    // which outlives the process going away at any moment.
    if (sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, schemaSql, nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(
            QStringLiteral("cannot set up the pending writes %1: %2").arg(file, QString::fromUtf8(sqlite3_errmsg(db))));
    // The queue's own name, kept with it: the server knows a repeat of one of
    // its writes by this and the write's sequence. A new queue is a new device.
    {
        SqliteStatement add(db, "INSERT OR IGNORE INTO meta (key, value) VALUES ('device', ?)");
        const QByteArray fresh = QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8();
        sqlite3_bind_text(add.st, 1, fresh.constData(), int(fresh.size()), SQLITE_TRANSIENT);
        SqliteStatement read(db, "SELECT value FROM meta WHERE key = 'device'");
        if (sqlite3_step(add.st) != SQLITE_DONE || sqlite3_step(read.st) != SQLITE_ROW)
            return fail(QStringLiteral("cannot set up the pending writes %1: %2")
                            .arg(file, QString::fromUtf8(sqlite3_errmsg(db))));
        store->m_deviceId = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(read.st, 0)),
                                              sqlite3_column_bytes(read.st, 0));
    }
    return store;
}

PendingWrites::~PendingWrites()
{
    sqlite3_close(m_db);
}

Error PendingWrites::failure(const QString& what) const
{
    return Error{ErrorCode::internal, QStringLiteral("%1: %2").arg(what, QString::fromUtf8(sqlite3_errmsg(m_db)))};
}

Result<qint64> PendingWrites::append(const QString& uid, const QByteArray& writes)
{
    std::lock_guard lock(m_mutex);
    SqliteStatement s(m_db, "INSERT INTO pending_writes (uid, writes) VALUES (?, ?)");
    const QByteArray u = uid.toUtf8();
    sqlite3_bind_text(s.st, 1, u.constData(), int(u.size()), SQLITE_TRANSIENT);
    s.bindBlob(2, writes);
    if (sqlite3_step(s.st) != SQLITE_DONE)
        return failure(QStringLiteral("The write could not be kept for the server"));
    return qint64(sqlite3_last_insert_rowid(m_db));
}

Status PendingWrites::remove(qint64 sequence)
{
    std::lock_guard lock(m_mutex);
    SqliteStatement s(m_db, "DELETE FROM pending_writes WHERE sequence = ?");
    sqlite3_bind_int64(s.st, 1, sequence);
    if (sqlite3_step(s.st) != SQLITE_DONE)
        return failure(QStringLiteral("A settled write could not be let go"));
    return std::nullopt;
}

Result<std::vector<PendingWrites::Batch>> PendingWrites::all() const
{
    std::lock_guard lock(m_mutex);
    SqliteStatement s(m_db, "SELECT sequence, uid, writes FROM pending_writes ORDER BY sequence");
    std::vector<Batch> out;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(s.st)) == SQLITE_ROW) {
        Batch b;
        b.sequence = sqlite3_column_int64(s.st, 0);
        b.uid = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s.st, 1)),
                                  sqlite3_column_bytes(s.st, 1));
        b.writes = QByteArray(static_cast<const char*>(sqlite3_column_blob(s.st, 2)), sqlite3_column_bytes(s.st, 2));
        out.push_back(std::move(b));
    }
    if (rc != SQLITE_DONE)
        return failure(QStringLiteral("The kept writes could not be read"));
    return out;
}

void PendingWrites::saveView(const QString& uid, const QByteArray& request, const QByteArray& documents)
{
    std::lock_guard lock(m_mutex);
    SqliteStatement s(m_db, "INSERT OR REPLACE INTO views (uid, request, documents) VALUES (?, ?, ?)");
    const QByteArray u = uid.toUtf8();
    sqlite3_bind_text(s.st, 1, u.constData(), int(u.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(s.st, 2, request.constData(), int(request.size()), SQLITE_TRANSIENT);
    s.bindBlob(3, documents);
    if (sqlite3_step(s.st) != SQLITE_DONE)
        qWarning("docdb: a listener's state could not be kept: %s", sqlite3_errmsg(m_db));
}

std::optional<QByteArray> PendingWrites::view(const QString& uid, const QByteArray& request) const
{
    std::lock_guard lock(m_mutex);
    SqliteStatement s(m_db, "SELECT documents FROM views WHERE uid = ? AND request = ?");
    const QByteArray u = uid.toUtf8();
    sqlite3_bind_text(s.st, 1, u.constData(), int(u.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(s.st, 2, request.constData(), int(request.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(s.st) != SQLITE_ROW)
        return std::nullopt;
    return QByteArray(static_cast<const char*>(sqlite3_column_blob(s.st, 0)), sqlite3_column_bytes(s.st, 0));
}

} // namespace mk::docdb
