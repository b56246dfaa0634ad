#include "cloud/docdb/Storage.h"

#include "cloud/docdb/FileCheck.h"
#include "cloud/docdb/LogCheck.h"
#include "cloud/docdb/ValueCodec.h"
#include "cloud/docdb/VerifiedStamp.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mk::docdb {

namespace {

Q_LOGGING_CATEGORY(lcStorage, "mk.docdb.storage")

using fileCheck::applicationId;
constexpr int schemaVersion = 1;

enum StatementId {
    stLoad,
    stHasDocuments,
    stList,
    stScan,
    stLookup,
    stPut,
    stRemove,
    stIndexAdd,
    stIndexRemove,
    stMarkIndexed,
    stIndexedFields,
    stLastVersion,
    stDump,
    stPathsUnder,
    stBegin,
    stCommit,
    stRollback,
    statementCount
};

const char* const statementSql[statementCount] = {
    "SELECT data, version, create_time, update_time FROM documents WHERE collection = ?1 AND id = ?2",
    "SELECT 1 FROM documents WHERE collection = ?1 LIMIT 1",
    "SELECT id, data, version, create_time, update_time FROM documents WHERE collection = ?1 ORDER BY id",
    "SELECT id, data, version, create_time, update_time FROM documents WHERE collection = ?1 AND id >= ?2 AND id <= ?3 "
    "ORDER BY id",
    // CROSS JOIN keeps the index entries as the outer loop whatever the
    // planner guesses without statistics.
    "SELECT d.id, d.data, d.version, d.create_time, d.update_time FROM index_entries i "
    "CROSS JOIN documents d ON d.collection = i.collection AND d.id = i.id "
    "WHERE i.collection = ?1 AND i.field = ?2 AND i.key = ?3 ORDER BY i.id",
    "INSERT OR REPLACE INTO documents(collection, id, data, version, create_time, update_time) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
    "DELETE FROM documents WHERE collection = ?1 AND id = ?2",
    "INSERT OR IGNORE INTO index_entries(collection, field, key, id) VALUES (?1, ?2, ?3, ?4)",
    "DELETE FROM index_entries WHERE collection = ?1 AND field = ?2 AND key = ?3 AND id = ?4",
    "INSERT OR IGNORE INTO indexed_fields(collection, field) VALUES (?1, ?2)",
    "SELECT collection, field FROM indexed_fields",
    "SELECT coalesce(max(version), 0) FROM documents",
    "SELECT collection, id, data FROM documents ORDER BY collection, id",
    "SELECT collection, id FROM documents WHERE collection >= ?1 AND collection < ?2 ORDER BY collection, id",
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
};

const char* const schemaSql =
    "CREATE TABLE IF NOT EXISTS documents("
    "  collection TEXT NOT NULL, id TEXT NOT NULL, data BLOB NOT NULL,"
    "  version INTEGER NOT NULL, create_time INTEGER NOT NULL, update_time INTEGER NOT NULL,"
    "  PRIMARY KEY (collection, id)) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS index_entries("
    "  collection TEXT NOT NULL, field TEXT NOT NULL, key BLOB NOT NULL, id TEXT NOT NULL,"
    "  PRIMARY KEY (collection, field, key, id)) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS indexed_fields("
    "  collection TEXT NOT NULL, field TEXT NOT NULL, PRIMARY KEY (collection, field)) WITHOUT ROWID;";

const char* const keptWritesSql =
    "CREATE TABLE IF NOT EXISTS kept_write_devices(device TEXT PRIMARY KEY, acknowledged INTEGER NOT NULL) "
    "WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS kept_writes(device TEXT NOT NULL, sequence INTEGER NOT NULL, "
    "PRIMARY KEY (device, sequence)) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS kept_write_digests(device TEXT NOT NULL, sequence INTEGER NOT NULL, "
    "digest TEXT NOT NULL, PRIMARY KEY (device, sequence, digest)) WITHOUT ROWID";

void bindText(sqlite3_stmt* st, int i, QStringView s)
{
    const QByteArray utf8 = s.toUtf8();
    sqlite3_bind_text(st, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void bindBlob(sqlite3_stmt* st, int i, const QByteArray& b)
{
    // A zero-length blob must still bind as a blob, not NULL.
    sqlite3_bind_blob(st, i, b.isEmpty() ? "" : b.constData(), int(b.size()), SQLITE_TRANSIENT);
}

// Binds without a copy: the bytes must stay put until the statement has
// stepped. Every statement binds all of its parameters before each step, so
// a binding left behind by an earlier call is never read.
void bindUtf8(sqlite3_stmt* st, int i, const QByteArray& utf8)
{
    sqlite3_bind_text(st, i, utf8.constData(), int(utf8.size()), SQLITE_STATIC);
}

QString columnText(sqlite3_stmt* st, int i)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)), sqlite3_column_bytes(st, i));
}

QByteArray columnBlob(sqlite3_stmt* st, int i)
{
    return QByteArray(static_cast<const char*>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i));
}

// Resets a statement when the caller is done with it, whatever path it takes.
// Bindings stay: the next use rebinds every parameter anyway.
struct Reset {
    sqlite3_stmt* st;
    ~Reset() { sqlite3_reset(st); }
};

Error openError(const QString& file, const QString& detail, ErrorCode code = ErrorCode::unavailable)
{
    return {code, QStringLiteral("Cannot open the document database \"%1\": %2").arg(file, detail)};
}

// Copies the database file and its damaged log, as they are, under a name
// of their own beside them; returns that name, or none with *why set.
std::optional<QString> keepDamagedLogAside(const QString& file, QString* why)
{
    const QString stem = file + QStringLiteral(".damaged-log-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = stem;
    for (int n = 2; QFile::exists(aside) || QFile::exists(aside + QStringLiteral("-wal")); ++n) {
        if (n > 100) {
            *why = QStringLiteral("too many damaged logs are kept already");
            return std::nullopt;
        }
        aside = stem + QLatin1Char('-') + QString::number(n);
    }
    for (const QString& end : {QString(), QStringLiteral("-wal")}) {
        if (!QFile::copy(file + end, aside + end)) {
            QFile::remove(aside);
            QFile::remove(aside + QStringLiteral("-wal"));
            *why = QStringLiteral("cannot keep the damaged log aside as \"%1\"").arg(aside + end);
            return std::nullopt;
        }
        QFile::setPermissions(aside + end, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    return aside;
}

} // namespace

Result<std::unique_ptr<Storage>> Storage::open(const QString& file, OpenCheck check)
{
    const bool inMemory = file.isEmpty();
    const bool whenChanged = check == OpenCheck::whenChanged && !inMemory;
    if (!inMemory) {
        const QFileInfo info(file);
        if (info.exists() && !info.isFile())
            return openError(file, QStringLiteral("not a regular file"));
        if (info.exists() && !info.isReadable())
            return openError(file, QStringLiteral("the file is not readable"));
        // SQLite would take an empty file for a new database and write a
        // fresh one over whatever should have been there.
        if (info.exists() && info.size() == 0)
            return openError(file, QStringLiteral("the file is empty"), ErrorCode::dataLoss);
    }
    const bool existed = !inMemory && QFileInfo::exists(file);
    // A log whose frames go on past a damaged one: SQLite would replay it up
    // to the damage and fold that in at its next checkpoint, writing over
    // every commit after it. The file and its log are kept as they are
    // first; nothing is opened that cannot be kept.
    std::optional<QString> damagedLogAside;
    qint64 damagedLogCommits = 0;
    const QString wal = file + QStringLiteral("-wal");
    if (existed && !logCheck::inUseElsewhere(file))
        if (const auto damage = logCheck::damage(wal)) {
            QString why;
            damagedLogAside = keepDamagedLogAside(file, &why);
            damagedLogCommits = logCheck::commitsPastDamage(wal);
            if (!damagedLogAside)
                return openError(file, *damage + QStringLiteral(", and ") + why);
            qCWarning(lcStorage).noquote()
                << "the log of" << file << "is damaged:" << *damage << "- kept as" << *damagedLogAside;
        }
    // Made owner-only before a byte is in it: the file holds every document,
    // and SQLite gives its log and index the mode of the file they belong to.
    if (!inMemory && !existed) {
        const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
    }
    sqlite3* db = nullptr;
    const QByteArray name = inMemory ? QByteArray(":memory:") : file.toUtf8();
    const int rc = sqlite3_open_v2(name.constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString detail = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        sqlite3_close(db);
        if (!inMemory && !existed)
            QFile::remove(file);
        return openError(file, detail);
    }
    std::unique_ptr<Storage> storage(new Storage(db));
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 5000);
    // Closing a database in WAL mode moves its log into it; until the file
    // has passed the checks, closing must leave it and its log as they are.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    const bool hadLog = QFileInfo::exists(file + QStringLiteral("-wal"));
    const bool hadShm = QFileInfo::exists(file + QStringLiteral("-shm"));
    const auto refused = [&](const QString& detail, ErrorCode code) {
        storage.reset();
        // Only what reading made is removed: an empty log and its index.
        if (!inMemory && !hadLog)
            QFile::remove(file + QStringLiteral("-wal"));
        if (!inMemory && !hadShm)
            QFile::remove(file + QStringLiteral("-shm"));
        return openError(file, detail, code);
    };

    // Read before writing anything: a damaged or foreign file must fail here,
    // while it is still exactly as we found it.
    sqlite3_stmt* probe = nullptr;
    int tables = -1;
    int appId = 0;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_schema", -1, &probe, nullptr) == SQLITE_OK &&
        sqlite3_step(probe) == SQLITE_ROW)
        tables = sqlite3_column_int(probe, 0);
    sqlite3_finalize(probe);
    if (tables < 0) {
        const int code = sqlite3_errcode(db) & 0xff;
        return refused(QString::fromUtf8(sqlite3_errmsg(db)),
                       code == SQLITE_NOTADB || code == SQLITE_CORRUPT ? ErrorCode::dataLoss : ErrorCode::unavailable);
    }
    if (sqlite3_prepare_v2(db, "PRAGMA application_id", -1, &probe, nullptr) == SQLITE_OK &&
        sqlite3_step(probe) == SQLITE_ROW)
        appId = sqlite3_column_int(probe, 0);
    sqlite3_finalize(probe);
    if (tables > 0 && appId != applicationId)
        return refused(QStringLiteral("the file is not a document database"), ErrorCode::dataLoss);
    // The full check, before any write could spread the damage: the quick
    // one misses keys out of order, and a row that sorts wrong is a
    // document no lookup finds. It reads every page once; where asked, it
    // runs only when the file may have changed since a session that found
    // it whole closed it (see VerifiedStamp.h).
    std::optional<qint64> stampedLastVersion;
    const auto vouched = tables > 0 && whenChanged ? verifiedStamp::stillMatches(file) : std::nullopt;
    if (vouched)
        stampedLastVersion = vouched->lastVersion;
    if (tables > 0 && !vouched) {
        if (const QString verdict = fileCheck::verdict(db); verdict != QLatin1String("ok"))
            return refused(QStringLiteral("the file is damaged (%1)").arg(verdict), ErrorCode::dataLoss);
    }
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);

    // WAL with synchronous=NORMAL: a commit is durable once it is in the log,
    // so a killed process never loses a reported write nor leaves half a
    // batch; only a power cut can lose the last commits, never consistency.
    // A file this call made and could not finish (a full or read-only disk)
    // goes again: left empty, it would read as damage at the next launch.
    const auto unfinished = [&](const QString& detail) {
        storage.reset();
        if (!inMemory && !existed)
            for (const QString& end : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
                QFile::remove(file + end);
        return openError(file, detail);
    };
    if (!inMemory) {
        if (auto err = storage->exec("PRAGMA journal_mode=WAL"))
            return unfinished(err->message);
    }
    if (auto err = storage->exec("PRAGMA synchronous=NORMAL"))
        return unfinished(err->message);
    if (tables == 0) {
        // One transaction: a new file has all of its schema or none.
        const QByteArray create = QStringLiteral("BEGIN IMMEDIATE; %1 PRAGMA application_id=%2; PRAGMA "
                                                 "user_version=%3; COMMIT")
                                      .arg(QString::fromLatin1(schemaSql))
                                      .arg(applicationId)
                                      .arg(schemaVersion)
                                      .toUtf8();
        if (auto err = storage->exec(create.constData())) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            return unfinished(err->message);
        }
    }
    // The kept writes of remote clients, applied once each (a file made
    // before they existed gains the tables).
    if (auto err = storage->exec(keptWritesSql))
        return unfinished(err->message);
    if (auto err = storage->prepareAll())
        return unfinished(err->message);
    if (whenChanged)
        storage->m_verifiedFile = file;
    storage->m_knownLastVersion = stampedLastVersion;
    storage->m_damagedLogAside = damagedLogAside;
    storage->m_damagedLogCommits = damagedLogCommits;
    return storage;
}

Storage::~Storage()
{
    // The newest version goes into the stamp with the file as it is left,
    // asked while the statements still stand (a read of every document
    // only when this session never learned it).
    std::optional<qint64> newest;
    if (!m_verifiedFile.isEmpty() && !m_damageSeen && !m_statements.empty())
        if (const auto read = lastVersion(); read.ok())
            newest = *read;
    for (auto* st : m_statements)
        sqlite3_finalize(st);
    // Closed cleanly after being found whole: the next open of the same
    // file, unchanged, need not read every page again.
    if (sqlite3_close(m_db) == SQLITE_OK && !m_verifiedFile.isEmpty() && !m_damageSeen)
        verifiedStamp::record(m_verifiedFile, newest);
}

Status Storage::prepareAll()
{
    m_statements.assign(statementCount, nullptr);
    for (int i = 0; i < statementCount; ++i)
        if (sqlite3_prepare_v3(m_db, statementSql[i], -1, SQLITE_PREPARE_PERSISTENT, &m_statements[size_t(i)],
                               nullptr) != SQLITE_OK)
            return lastError(QStringLiteral("prepare"));
    return std::nullopt;
}

// SQLite's own text goes to the log only: a storage error may travel to a
// server's clients, and what they are told is ours. Callers tell the kinds
// apart by the code.
Error Storage::lastError(const QString& what) const
{
    const int code = sqlite3_errcode(m_db);
    qCWarning(lcStorage).noquote() << what << "failed:" << QString::fromUtf8(sqlite3_errmsg(m_db))
                                   << sqlite3_extended_errcode(m_db);
    switch (code & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        // Whatever a stamp says, the next open checks the file whole.
        if (!m_damageSeen && !m_verifiedFile.isEmpty())
            verifiedStamp::forget(m_verifiedFile);
        m_damageSeen = true;
        return Error::dataLoss(QStringLiteral("The document database is damaged (%1).").arg(what));
    case SQLITE_FULL:
        return Error::unavailable(QStringLiteral("The disk holding the document database is full; free some space and "
                                                 "try again."));
    case SQLITE_READONLY:
        return Error::unavailable(QStringLiteral("The document database cannot be written to at the moment."));
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return Error::unavailable(QStringLiteral("The document database is busy with another change; try again."));
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
        return Error::unavailable(QStringLiteral("The document database cannot be reached at the moment; try again "
                                                 "shortly."));
    default: return Error::internal(QStringLiteral("The document database could not do this (%1).").arg(what));
    }
}

const QByteArray& Storage::collectionUtf8(QStringView collection)
{
    if (collection != m_lastCollection) {
        m_lastCollection = collection.toString();
        m_lastCollectionUtf8 = m_lastCollection.toUtf8();
    }
    return m_lastCollectionUtf8;
}

const QByteArray& Storage::idUtf8(QStringView id)
{
    m_idUtf8.resize(0);
    codec::appendUtf8(m_idUtf8, id);
    return m_idUtf8;
}

sqlite3_stmt* Storage::statement(int which)
{
    return m_statements[size_t(which)];
}

Status Storage::exec(const char* sql)
{
    char* message = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        sqlite3_free(message);
        return lastError(QStringLiteral("exec"));
    }
    return std::nullopt;
}

Status Storage::step(sqlite3_stmt* st, const QString& what)
{
    Reset reset{st};
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        return lastError(what);
    return std::nullopt;
}

Result<std::optional<Storage::Row>> Storage::load(QStringView collection, QStringView id)
{
    sqlite3_stmt* st = statement(stLoad);
    Reset reset{st};
    bindUtf8(st, 1, collectionUtf8(collection));
    bindUtf8(st, 2, idUtf8(id));
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_DONE)
        return std::optional<Row>();
    if (rc != SQLITE_ROW)
        return lastError(QStringLiteral("read"));
    return std::optional<Row>(Row{id.toString(), columnBlob(st, 0), sqlite3_column_int64(st, 1),
                                  sqlite3_column_int64(st, 2), sqlite3_column_int64(st, 3)});
}

Result<bool> Storage::hasDocuments(QStringView collection)
{
    sqlite3_stmt* st = statement(stHasDocuments);
    Reset reset{st};
    bindUtf8(st, 1, collectionUtf8(collection));
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return lastError(QStringLiteral("read"));
    return rc == SQLITE_ROW;
}

namespace {

template <typename Bind>
Result<std::vector<Storage::Row>> collectRows(sqlite3_stmt* st, Bind bind, const std::function<Error()>& fail)
{
    Reset reset{st};
    bind(st);
    std::vector<Storage::Row> rows;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        rows.push_back({columnText(st, 0), columnBlob(st, 1), sqlite3_column_int64(st, 2), sqlite3_column_int64(st, 3),
                        sqlite3_column_int64(st, 4)});
    if (rc != SQLITE_DONE)
        return fail();
    return rows;
}

} // namespace

Result<std::vector<Storage::Row>> Storage::list(const QString& collection)
{
    return collectRows(
        statement(stList), [&](sqlite3_stmt* st) { bindText(st, 1, collection); },
        [this] { return lastError(QStringLiteral("list")); });
}

Status Storage::visitAll(const QString& collection, const std::function<bool(const RowView&)>& visit)
{
    sqlite3_stmt* st = statement(stList);
    Reset reset{st};
    bindText(st, 1, collection);
    return visitRows(st, visit, QStringLiteral("list"));
}

Status Storage::scan(QStringView collection, const QByteArray& firstId, const QByteArray& lastId,
                     const std::function<bool(const RowView&)>& visit)
{
    sqlite3_stmt* st = statement(stScan);
    Reset reset{st};
    bindUtf8(st, 1, collectionUtf8(collection));
    bindUtf8(st, 2, firstId);
    bindUtf8(st, 3, lastId);
    return visitRows(st, visit, QStringLiteral("scan"));
}

Status Storage::visitRows(sqlite3_stmt* st, const std::function<bool(const RowView&)>& visit, const QString& what)
{
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const RowView row{
            QByteArrayView(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), sqlite3_column_bytes(st, 0)),
            QByteArrayView(static_cast<const char*>(sqlite3_column_blob(st, 1)), sqlite3_column_bytes(st, 1)),
            sqlite3_column_int64(st, 2), sqlite3_column_int64(st, 3), sqlite3_column_int64(st, 4)};
        if (!visit(row))
            return std::nullopt;
    }
    if (rc != SQLITE_DONE)
        return lastError(what);
    return std::nullopt;
}

Result<std::vector<Storage::Row>> Storage::lookup(const QString& collection, const QString& field,
                                                  const QByteArray& key)
{
    return collectRows(
        statement(stLookup),
        [&](sqlite3_stmt* st) {
            bindText(st, 1, collection);
            bindText(st, 2, field);
            bindBlob(st, 3, key);
        },
        [this] { return lastError(QStringLiteral("lookup")); });
}

Result<std::vector<Storage::IndexedField>> Storage::indexedFields()
{
    sqlite3_stmt* st = statement(stIndexedFields);
    Reset reset{st};
    std::vector<IndexedField> out;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        out.push_back({columnText(st, 0), columnText(st, 1)});
    if (rc != SQLITE_DONE)
        return lastError(QStringLiteral("read indexes"));
    return out;
}

void Storage::raiseKnownLastVersion(qint64 version)
{
    // A write rolled back leaves its version counted: a gap, never a
    // version handed out twice.
    if (m_knownLastVersion)
        m_knownLastVersion = std::max(*m_knownLastVersion, version);
}

Result<qint64> Storage::lastVersion()
{
    if (m_knownLastVersion)
        return *m_knownLastVersion;
    sqlite3_stmt* st = statement(stLastVersion);
    Reset reset{st};
    if (sqlite3_step(st) != SQLITE_ROW)
        return lastError(QStringLiteral("read version"));
    m_knownLastVersion = qint64(sqlite3_column_int64(st, 0));
    return *m_knownLastVersion;
}

Result<std::vector<std::pair<QString, QByteArray>>> Storage::dump()
{
    sqlite3_stmt* st = statement(stDump);
    Reset reset{st};
    std::vector<std::pair<QString, QByteArray>> out;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        out.emplace_back(columnText(st, 0) + QLatin1Char('/') + columnText(st, 1), columnBlob(st, 2));
    if (rc != SQLITE_DONE)
        return lastError(QStringLiteral("dump"));
    return out;
}

Result<std::vector<QString>> Storage::pathsUnder(const QString& prefix)
{
    const auto end = pathsUnderEnd(prefix);
    if (!end.ok())
        return end.error();
    sqlite3_stmt* st = statement(stPathsUnder);
    Reset reset{st};
    bindText(st, 1, prefix);
    bindText(st, 2, *end);
    std::vector<QString> out;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        out.push_back(columnText(st, 0) + QLatin1Char('/') + columnText(st, 1));
    if (rc != SQLITE_DONE)
        return lastError(QStringLiteral("read"));
    return out;
}

Status Storage::begin()
{
    return step(statement(stBegin), QStringLiteral("begin"));
}

Status Storage::commit()
{
    return step(statement(stCommit), QStringLiteral("commit"));
}

void Storage::rollback()
{
    if (!sqlite3_get_autocommit(m_db))
        (void)step(statement(stRollback), QStringLiteral("rollback"));
}

Status Storage::put(QStringView collection, QStringView id, QByteArrayView data, qint64 version, qint64 createTime,
                    qint64 updateTime)
{
    sqlite3_stmt* st = statement(stPut);
    bindUtf8(st, 1, collectionUtf8(collection));
    bindUtf8(st, 2, idUtf8(id));
    // A zero-length blob must still bind as a blob, not NULL.
    sqlite3_bind_blob(st, 3, data.isEmpty() ? "" : data.data(), int(data.size()), SQLITE_STATIC);
    sqlite3_bind_int64(st, 4, version);
    sqlite3_bind_int64(st, 5, createTime);
    sqlite3_bind_int64(st, 6, updateTime);
    raiseKnownLastVersion(version);
    return step(st, QStringLiteral("write"));
}

Status Storage::remove(QStringView collection, QStringView id, qint64 version)
{
    sqlite3_stmt* st = statement(stRemove);
    bindUtf8(st, 1, collectionUtf8(collection));
    bindUtf8(st, 2, idUtf8(id));
    // The version a deletion took is never handed out again, here or at the
    // next launch, though no document keeps it.
    raiseKnownLastVersion(version);
    return step(st, QStringLiteral("delete"));
}

Status Storage::addIndexEntry(QStringView collection, const QString& field, const QByteArray& key, QStringView id)
{
    return stepIndexEntry(stIndexAdd, collection, field, key, id);
}

Status Storage::removeIndexEntry(QStringView collection, const QString& field, const QByteArray& key, QStringView id)
{
    return stepIndexEntry(stIndexRemove, collection, field, key, id);
}

Status Storage::stepIndexEntry(int which, QStringView collection, const QString& field, const QByteArray& key,
                               QStringView id)
{
    sqlite3_stmt* st = statement(which);
    bindText(st, 1, collection);
    bindText(st, 2, field);
    bindBlob(st, 3, key);
    bindText(st, 4, id);
    return step(st, QStringLiteral("index"));
}

Status Storage::markIndexed(const QString& collection, const QString& field)
{
    sqlite3_stmt* st = statement(stMarkIndexed);
    bindText(st, 1, collection);
    bindText(st, 2, field);
    return step(st, QStringLiteral("index"));
}

Status Storage::backupTo(const QString& file)
{
    const QString partial = file + QStringLiteral(".partial");
    const QByteArray partialName = QFile::encodeName(partial);
    const auto failed = [&](const QString& detail) {
        QFile::remove(partial);
        return Error::unavailable(QStringLiteral("Cannot copy the document database to \"%1\": %2").arg(file, detail));
    };
    // Made owner-only before a byte is in it: the copy holds everything the
    // database does.
    const int fd = ::open(partialName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return failed(QString::fromLocal8Bit(strerror(errno)));
    ::fchmod(fd, 0600);
    ::close(fd);

    sqlite3* copy = nullptr;
    if (sqlite3_open_v2(partialName.constData(), &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        const QString detail = copy ? QString::fromUtf8(sqlite3_errmsg(copy)) : QStringLiteral("out of memory");
        sqlite3_close(copy);
        return failed(detail);
    }
    QString problem;
    if (sqlite3_backup* backup = sqlite3_backup_init(copy, "main", m_db, "main")) {
        const int stepped = sqlite3_backup_step(backup, -1);
        // The step's own code says what went wrong: the connection's
        // message may still be that of its last success.
        if (const int finished = sqlite3_backup_finish(backup); stepped != SQLITE_DONE || finished != SQLITE_OK)
            problem = QString::fromUtf8(sqlite3_errstr(stepped != SQLITE_DONE ? stepped : finished));
    } else {
        problem = QString::fromUtf8(sqlite3_errmsg(copy));
    }
    if (problem.isEmpty()) {
        // The copy is taken only if it passes the check a database gets at
        // open: a copy of damage would replace the last good one.
        if (const QString verdict = fileCheck::verdict(copy); verdict != QLatin1String("ok"))
            problem = QStringLiteral("the copy does not read back (%1)").arg(verdict);
    }
    sqlite3_close(copy);
    if (!problem.isEmpty())
        return failed(problem);
    if (::rename(partialName.constData(), QFile::encodeName(file).constData()) != 0)
        return failed(QString::fromLocal8Bit(strerror(errno)));
    return std::nullopt;
}

Result<KeptWriteRecords> Storage::keptWriteRecords(const KeptWrite& write)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(
            m_db,
            "SELECT coalesce((SELECT acknowledged FROM kept_write_devices WHERE device = ?1), 0), "
            "EXISTS(SELECT 1 FROM kept_writes WHERE device = ?1 AND sequence = ?2), "
            "EXISTS(SELECT 1 FROM kept_writes WHERE device = ?1 AND sequence = ?3), "
            "EXISTS(SELECT 1 FROM kept_write_digests WHERE device = ?1 AND sequence = ?2 AND digest = ?4), "
            "EXISTS(SELECT 1 FROM kept_write_digests WHERE device = ?1 AND sequence = ?3 AND digest = ?5), "
            "EXISTS(SELECT 1 FROM kept_write_digests WHERE device = ?1 AND sequence = ?2 AND digest <> ?4)",
            -1, &st, nullptr) != SQLITE_OK)
        return lastError(QStringLiteral("read the kept writes"));
    bindText(st, 1, write.device);
    sqlite3_bind_int64(st, 2, write.sequence);
    sqlite3_bind_int64(st, 3, write.after);
    bindText(st, 4, write.digest);
    bindText(st, 5, write.afterDigest);
    if (sqlite3_step(st) != SQLITE_ROW) {
        Error e = lastError(QStringLiteral("read the kept writes"));
        sqlite3_finalize(st);
        return e;
    }
    KeptWriteRecords records;
    records.plainAcknowledged = sqlite3_column_int64(st, 0);
    records.plainWrite = sqlite3_column_int(st, 1) != 0;
    records.plainAfter = sqlite3_column_int(st, 2) != 0;
    records.sameWrite = sqlite3_column_int(st, 3) != 0;
    records.sameAfter = sqlite3_column_int(st, 4) != 0;
    records.otherWrite = sqlite3_column_int(st, 5) != 0;
    sqlite3_finalize(st);
    return records;
}

Status Storage::recordKeptWrite(const KeptWrite& write)
{
    const auto run = [&](const char* sql, qint64 value, const QString* digest = nullptr) -> Status {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr) != SQLITE_OK)
            return lastError(QStringLiteral("record a kept write"));
        bindText(st, 1, write.device);
        sqlite3_bind_int64(st, 2, value);
        if (digest)
            bindText(st, 3, *digest);
        const int rc = sqlite3_step(st);
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            return lastError(QStringLiteral("record a kept write"));
        return std::nullopt;
    };
    if (!write.digest.isEmpty()) {
        if (write.acknowledged > 0) {
            if (auto err = run("DELETE FROM kept_writes WHERE device = ?1 AND sequence <= ?2", write.acknowledged))
                return err;
            if (auto err = run("DELETE FROM kept_write_digests WHERE device = ?1 AND sequence <= ?2",
                               write.acknowledged - kKeptWriteHistory))
                return err;
        }
        return run("INSERT OR IGNORE INTO kept_write_digests(device, sequence, digest) VALUES (?1, ?2, ?3)",
                   write.sequence, &write.digest);
    }
    if (write.acknowledged > 0) {
        if (auto err = run("INSERT INTO kept_write_devices(device, acknowledged) VALUES (?1, ?2) ON CONFLICT(device) "
                           "DO UPDATE SET acknowledged = max(acknowledged, excluded.acknowledged)",
                           write.acknowledged))
            return err;
        if (auto err = run("DELETE FROM kept_writes WHERE device = ?1 AND sequence <= ?2", write.acknowledged))
            return err;
    }
    return run("INSERT OR IGNORE INTO kept_writes(device, sequence) VALUES (?1, ?2)", write.sequence);
}

} // namespace mk::docdb
