#include "cloud/docdb/PendingWrites.h"

#include "cloud/files/OwnerOnlyFile.h"
#include "cloud/files/SqliteStatement.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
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

namespace {

// A failure that says the file itself is bad, not that it cannot be used now.
bool unreadable(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// Whether `file` exists but is no regular file of this user (a link, a folder,
// someone else's file): it is not ours to use.
bool notOurs(const QString& file)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(file).constData(), &st) != 0)
        return false;
    return !S_ISREG(st.st_mode) || st.st_uid != ::getuid();
}

// The device id of a file made before files had one (or one whose id cannot
// be written yet): the same for every run that opens the file at this place,
// so a write sent in one run is known when the next sends it again.
QString provisionalDeviceId(const QString& file)
{
    const QByteArray place = QFileInfo(file).absoluteFilePath().toUtf8();
    return QString::fromLatin1(
        QCryptographicHash::hash("marrowick-queue\n" + place, QCryptographicHash::Sha256).toHex().left(32));
}

QString digestOf(const QString& uid, const QByteArray& writes, const QByteArray& token)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(uid.toUtf8());
    hash.addData(QByteArrayView("\0", 1));
    hash.addData(writes);
    if (!token.isEmpty()) {
        hash.addData(QByteArrayView("\0", 1));
        hash.addData(token);
    }
    return QString::fromLatin1(hash.result().toHex());
}

QString textAt(sqlite3_stmt* st, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, column)),
                             sqlite3_column_bytes(st, column));
}

QByteArray blobAt(sqlite3_stmt* st, int column)
{
    return QByteArray(static_cast<const char*>(sqlite3_column_blob(st, column)), sqlite3_column_bytes(st, column));
}

// Whether the writes have their tokens (a file of an earlier version has none).
// The statement is done with before the caller may change the table.
bool hasTokenColumn(sqlite3* db)
{
    SqliteStatement has(db, "SELECT token FROM pending_writes LIMIT 0");
    return has.st != nullptr;
}

} // namespace

bool PendingWrites::setUpLocked()
{
    // WAL with synchronous=NORMAL: a write is kept once it is in the log,
    // which outlives the process going away at any moment.
    if (sqlite3_exec(m_db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(m_db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(m_db, schemaSql, nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    // Each write's random token: a file of an earlier version gains the
    // column, and its old writes have none.
    if (!hasTokenColumn(m_db) &&
        sqlite3_exec(m_db, "ALTER TABLE pending_writes ADD COLUMN token BLOB", nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    // The queue's own name, kept with it: the server knows a repeat of one of
    // its writes by this, the write's sequence and its digest.
    SqliteStatement add(m_db, "INSERT OR IGNORE INTO meta (key, value) VALUES ('device', ?)");
    const QByteArray id = m_deviceId.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8()
                                               : m_deviceId.toUtf8();
    sqlite3_bind_text(add.st, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
    SqliteStatement read(m_db, "SELECT value FROM meta WHERE key = 'device'");
    if (sqlite3_step(add.st) != SQLITE_DONE || sqlite3_step(read.st) != SQLITE_ROW)
        return false;
    if (const QString kept = textAt(read.st, 0); kept != m_deviceId)
        m_deviceId = kept;
    m_ready = true;
    m_hasTokens = true;
    return true;
}

std::unique_ptr<PendingWrites> PendingWrites::open(const QString& file, QString* why, OpenFailure* failure)
{
    const auto fail = [&](OpenFailure kind, const QString& reason) -> std::unique_ptr<PendingWrites> {
        if (why)
            *why = reason;
        if (failure)
            *failure = kind;
        return nullptr;
    };
    if (failure)
        *failure = OpenFailure::none;
    QString problem;
    sqlite3* db = openOwnerOnlyDatabase(file, fileTexts(), &problem);
    if (!db)
        return fail(notOurs(file) ? OpenFailure::unreadable : OpenFailure::passing, problem);
    std::unique_ptr<PendingWrites> store(new PendingWrites(db));
    std::lock_guard lock(store->m_mutex);
    // The id the file has; a file an earlier version made has none yet, and
    // its writes may have gone out before: it takes the one id this place
    // gives, whichever run first sets it up.
    bool earlier = false;
    {
        SqliteStatement tables(db, "SELECT name FROM sqlite_schema WHERE type = 'table'");
        while (sqlite3_step(tables.st) == SQLITE_ROW) {
            const QString name = textAt(tables.st, 0);
            if (name == QLatin1String("pending_writes"))
                earlier = true;
            if (name != QLatin1String("meta"))
                continue;
            SqliteStatement read(db, "SELECT value FROM meta WHERE key = 'device'");
            if (sqlite3_step(read.st) == SQLITE_ROW)
                store->m_deviceId = textAt(read.st, 0);
        }
    }
    if (store->m_deviceId.isEmpty() && earlier && !file.isEmpty())
        store->m_deviceId = provisionalDeviceId(file);
    if (store->setUpLocked())
        return store;
    const int code = sqlite3_extended_errcode(db);
    const QString reason =
        QStringLiteral("cannot set up the pending writes %1: %2").arg(file, QString::fromUtf8(sqlite3_errmsg(db)));
    if (unreadable(code) || file.isEmpty())
        return fail(OpenFailure::unreadable, reason);
    // It cannot be set up now, but it reads: what waits in it goes out as it
    // is, under the id it has (or will keep), and the set-up is tried again
    // when a write is made.
    {
        SqliteStatement probe(db, "SELECT count(*) FROM sqlite_schema");
        if (sqlite3_step(probe.st) != SQLITE_ROW)
            return fail(unreadable(sqlite3_extended_errcode(db)) ? OpenFailure::unreadable : OpenFailure::passing,
                        reason);
    }
    store->m_hasTokens = hasTokenColumn(db);
    if (store->m_deviceId.isEmpty())
        store->m_deviceId = provisionalDeviceId(file);
    qWarning("docdb: %s; its waiting writes are sent as they are and it is set up again later", qPrintable(reason));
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

Result<PendingWrites::Kept> PendingWrites::append(const QString& uid, const QByteArray& writes)
{
    std::lock_guard lock(m_mutex);
    if (!m_ready && !setUpLocked())
        return failure(QStringLiteral("The write could not be kept for the server"));
    QByteArray token(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(token.data()), token.size() / 4);
    SqliteStatement s(m_db, "INSERT INTO pending_writes (uid, writes, token) VALUES (?, ?, ?)");
    const QByteArray u = uid.toUtf8();
    sqlite3_bind_text(s.st, 1, u.constData(), int(u.size()), SQLITE_TRANSIENT);
    s.bindBlob(2, writes);
    s.bindBlob(3, token);
    if (sqlite3_step(s.st) != SQLITE_DONE)
        return failure(QStringLiteral("The write could not be kept for the server"));
    return Kept{qint64(sqlite3_last_insert_rowid(m_db)), digestOf(uid, writes, token)};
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

Status PendingWrites::setAside(qint64 sequence)
{
    std::lock_guard lock(m_mutex);
    // Made here, not with the other tables: a file that never had an
    // unreadable write stays as an earlier version made it.
    if (sqlite3_exec(
            m_db,
            "CREATE TABLE IF NOT EXISTS set_aside_writes (sequence INTEGER PRIMARY KEY, uid TEXT, writes BLOB, "
            "token BLOB, set_aside_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP)",
            nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return failure(QStringLiteral("An unreadable kept write could not be set aside"));
    SqliteStatement copy(m_db, m_hasTokens
                                   ? "INSERT OR REPLACE INTO set_aside_writes (sequence, uid, writes, token) "
                                     "SELECT sequence, uid, writes, token FROM pending_writes WHERE sequence = ?"
                                   : "INSERT OR REPLACE INTO set_aside_writes (sequence, uid, writes) "
                                     "SELECT sequence, uid, writes FROM pending_writes WHERE sequence = ?");
    sqlite3_bind_int64(copy.st, 1, sequence);
    SqliteStatement drop(m_db, "DELETE FROM pending_writes WHERE sequence = ?");
    sqlite3_bind_int64(drop.st, 1, sequence);
    // Out of the queue only once it is in the other table, in one step.
    if (!copy.st || !drop.st || sqlite3_step(copy.st) != SQLITE_DONE || sqlite3_step(drop.st) != SQLITE_DONE ||
        sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        const Error error = failure(QStringLiteral("An unreadable kept write could not be set aside"));
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return error;
    }
    return std::nullopt;
}

qint64 PendingWrites::setAsideCount() const
{
    std::lock_guard lock(m_mutex);
    SqliteStatement s(m_db, "SELECT count(*) FROM set_aside_writes");
    return s.st && sqlite3_step(s.st) == SQLITE_ROW ? sqlite3_column_int64(s.st, 0) : 0;
}

Result<std::vector<PendingWrites::Batch>> PendingWrites::all() const
{
    std::lock_guard lock(m_mutex);
    std::vector<Batch> out;
    SqliteStatement s(m_db, m_hasTokens ? "SELECT sequence, uid, writes, token FROM pending_writes ORDER BY sequence"
                                        : "SELECT sequence, uid, writes, NULL FROM pending_writes ORDER BY sequence");
    // A file not set up yet may have no table: nothing waits in it.
    if (!s.st && !m_ready)
        return out;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(s.st)) == SQLITE_ROW) {
        Batch b;
        b.sequence = sqlite3_column_int64(s.st, 0);
        b.uid = textAt(s.st, 1);
        b.writes = blobAt(s.st, 2);
        b.digest = digestOf(b.uid, b.writes, blobAt(s.st, 3));
        out.push_back(std::move(b));
    }
    if (rc != SQLITE_DONE)
        return failure(QStringLiteral("The kept writes could not be read"));
    return out;
}

QString PendingWrites::deviceId() const
{
    std::lock_guard lock(m_mutex);
    return m_deviceId;
}

qint64 PendingWrites::oldestWaiting() const
{
    std::lock_guard lock(m_mutex);
    SqliteStatement s(m_db, "SELECT min(sequence) FROM pending_writes");
    return sqlite3_step(s.st) == SQLITE_ROW ? sqlite3_column_int64(s.st, 0) : 0;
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
