#include "cloud/docdb/FileBackup.h"

#include "cloud/docdb/FileCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mk::docdb {

namespace {

QString lastError(sqlite3* db)
{
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
}

QString errnoText()
{
    return QString::fromLocal8Bit(strerror(errno));
}

// Flushes a file or a folder to the disk; a rename is only as durable as
// the folder that records it.
bool flush(const QByteArray& name, int flags)
{
    const int fd = ::open(name.constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// The connections of one copy, closed whatever way it ends.
struct Connections {
    sqlite3* source = nullptr;
    sqlite3* copy = nullptr;
    ~Connections()
    {
        sqlite3_close(copy);
        sqlite3_close(source);
    }
};

QString singleText(sqlite3* db, const char* sql)
{
    sqlite3_stmt* st = nullptr;
    QString text;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    else
        text = lastError(db);
    sqlite3_finalize(st);
    return text;
}

// Copies page by page into `copy`; an empty text when it is all there,
// with *full set when the disk took no more.
QString copyPages(sqlite3* source, sqlite3* copy, const FileBackupOptions& options, bool* full)
{
    sqlite3_backup* backup = sqlite3_backup_init(copy, "main", source, "main");
    if (!backup)
        return lastError(copy);
    QString problem;
    for (;;) {
        if (options.stop.stop_requested()) {
            problem = QStringLiteral("stopped");
            break;
        }
        const int rc = sqlite3_backup_step(backup, options.pagesPerStep > 0 ? options.pagesPerStep : -1);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            // A writer holds the file for a moment; the next step tries again.
            sqlite3_sleep(10);
        } else if (rc != SQLITE_OK && rc != SQLITE_DONE) {
            // The step's own code: the connections' messages may still be
            // those of their last success ("not an error").
            problem = QString::fromUtf8(sqlite3_errstr(rc));
            *full = (rc & 0xff) == SQLITE_FULL;
            break;
        }
        if (options.afterStep)
            if (auto failed = options.afterStep(options.stop)) {
                problem = failed->message;
                break;
            }
        if (rc == SQLITE_DONE)
            break;
    }
    if (const int rc = sqlite3_backup_finish(backup); rc != SQLITE_OK && problem.isEmpty()) {
        problem = QString::fromUtf8(sqlite3_errstr(rc));
        *full = (rc & 0xff) == SQLITE_FULL;
    }
    return problem;
}

} // namespace

QString partialBackupName(const QString& target)
{
    return target + QStringLiteral(".partial");
}

Status backupFile(const QString& source, const QString& target, const FileBackupOptions& options)
{
    const QString partial = partialBackupName(target);
    const QByteArray partialName = QFile::encodeName(partial);
    Connections db;
    // A disk that took no more is told apart: the one failure the user can
    // mend by freeing space.
    bool full = false;
    const auto failed = [&](const QString& detail) {
        full = full || (db.copy && (sqlite3_errcode(db.copy) & 0xff) == SQLITE_FULL);
        QFile::remove(partial);
        if (options.stop.stop_requested())
            return Error::aborted(QStringLiteral("The copy to \"%1\" was stopped").arg(target));
        return Error{full ? ErrorCode::resourceExhausted : ErrorCode::unavailable,
                     QStringLiteral("Cannot copy the document database to \"%1\": %2").arg(target, detail)};
    };
    const auto failedWrite = [&] {
        full = full || errno == ENOSPC || errno == EDQUOT;
        return failed(errnoText());
    };

    // Read-only: the copy can never write to the database it copies.
    QByteArray sourceName = QFile::encodeName(source);
    int sourceFlags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;
    if (options.sourceAtRest) {
        QUrl uri = QUrl::fromLocalFile(source);
        uri.setQuery(QStringLiteral("immutable=1"));
        sourceName = uri.toString(QUrl::FullyEncoded).toUtf8();
        sourceFlags |= SQLITE_OPEN_URI;
    }
    if (sqlite3_open_v2(sourceName.constData(), &db.source, sourceFlags, nullptr) != SQLITE_OK)
        return failed(lastError(db.source));
    sqlite3_busy_timeout(db.source, 2000);
    // With a write-ahead log a read transaction held for the whole copy
    // keeps one snapshot, so the app's commits never restart it and are
    // never blocked by it. In the other journal modes a held read would stop
    // writers for the whole copy; there each step reads afresh instead.
    if (singleText(db.source, "PRAGMA journal_mode").compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0) {
        if (sqlite3_exec(db.source, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
            return failed(lastError(db.source));
        const QString tables = singleText(db.source, "SELECT count(*) FROM sqlite_master");
        bool counted = false;
        tables.toLongLong(&counted);
        if (!counted)
            return failed(tables);
    }

    // Made owner-only before a byte is in it: the copy holds everything the
    // database does.
    const int fd = ::open(partialName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return failedWrite();
    ::fchmod(fd, 0600);
    ::close(fd);
    if (sqlite3_open_v2(partialName.constData(), &db.copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK)
        return failed(lastError(db.copy));

    if (const QString problem = copyPages(db.source, db.copy, options, &full); !problem.isEmpty())
        return failed(problem);
    sqlite3_close(db.source);
    db.source = nullptr;
    // The copy is taken only if it passes the check the database gets at
    // open: a copy of damage would replace the last good one.
    if (const QString verdict = fileCheck::verdict(db.copy); verdict != QLatin1String("ok")) {
        QFile::remove(partial);
        return Error::dataLoss(
            QStringLiteral("The copy of the document database to \"%1\" does not pass the check (%2)")
                .arg(target, verdict));
    }
    if (sqlite3_close(db.copy) != SQLITE_OK)
        return failed(lastError(db.copy));
    db.copy = nullptr;
    if (options.stop.stop_requested())
        return failed(QString());
    // On the disk before it takes the name: after a power cut the name must
    // not point at a file whose pages never arrived.
    if (!flush(partialName, O_RDONLY))
        return failedWrite();
    if (::rename(partialName.constData(), QFile::encodeName(target).constData()) != 0)
        return failedWrite();
    flush(QFile::encodeName(QFileInfo(target).absolutePath()), O_RDONLY | O_DIRECTORY);
    return std::nullopt;
}

} // namespace mk::docdb
