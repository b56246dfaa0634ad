/*
 * Runs single-value queries on SQLite databases and turns the answers into a verdict, a count or a
 * Status. firstText hands back either the value or SQLite's error message, so a failed query
 * supplies its own reason. verdict works on a connection its caller owns, while wholeFile and
 * documentCount open one through openAsItIs and close it before they judge the answer.
 */
#include "cloud/docdb/FileCheck.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <sqlite3.h>

namespace mk::docdb::fileCheck {

namespace {

// The first column of the first row, or the connection's error.
QString firstText(sqlite3* db, const char* sql, bool* ok = nullptr)
{
    sqlite3_stmt* st = nullptr;
    QString text;
    const bool answered = sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW;
    if (answered)
        text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    else
        text = QString::fromUtf8(sqlite3_errmsg(db));
    // Both texts are copied before this, because finalizing frees the column's memory. After a
    // failed prepare the statement is null and this does nothing.
    sqlite3_finalize(st);
    if (ok)
        *ok = answered;
    return text;
}

} // namespace

QString verdict(sqlite3* db)
{
    bool ok = false;
    const QString tables = firstText(db, "SELECT count(*) FROM sqlite_schema", &ok);
    if (!ok)
        return tables;
    if (tables.toLongLong() == 0)
        return QStringLiteral("ok");
    const QString id = firstText(db, "PRAGMA application_id", &ok);
    if (!ok)
        return id;
    if (id.toInt() != applicationId)
        return QStringLiteral("not a document database");
    return firstText(db, "PRAGMA integrity_check(1)");
}

namespace {

// Immutable: the file is read as it is, without its log, and nothing is
// made beside it.
Result<sqlite3*> openAsItIs(const QString& file)
{
    // Encoding the path keeps a "?" or "#" in a file name from being read as the start of the
    // URI's query or fragment.
    QUrl uri = QUrl::fromLocalFile(file);
    uri.setQuery(QStringLiteral("immutable=1"));
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(uri.toString(QUrl::FullyEncoded).toUtf8().constData(), &db,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        const QString detail = QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
        // A failed open can still leave a handle to close; its message is copied first.
        sqlite3_close(db);
        return Error::unavailable(QStringLiteral("Cannot read \"%1\": %2").arg(file, detail));
    }
    return db;
}

} // namespace

Result<qint64> documentCount(const QString& file)
{
    if (!QFile::exists(file))
        return Error::notFound(QStringLiteral("\"%1\" does not exist").arg(file));
    // Without this, the missing documents table would make the query fail and be reported as data
    // loss.
    if (QFileInfo(file).size() == 0)
        return qint64(0);
    auto db = openAsItIs(file);
    if (!db.ok())
        return db.error();
    bool ok = false;
    const QString count = firstText(*db, "SELECT count(*) FROM documents", &ok);
    sqlite3_close(*db);
    if (!ok)
        return Error::dataLoss(QStringLiteral("Cannot count the documents of \"%1\": %2").arg(file, count));
    return count.toLongLong();
}

Status wholeFile(const QString& file)
{
    const auto damaged = [&](const QString& detail) -> Status {
        return Error::dataLoss(QStringLiteral("\"%1\" is damaged (%2)").arg(file, detail));
    };
    if (!QFile::exists(file))
        return Error::notFound(QStringLiteral("\"%1\" does not exist").arg(file));
    // SQLite would take an empty file for a new database.
    if (QFileInfo(file).size() == 0)
        return damaged(QStringLiteral("the file is empty"));
    auto opened = openAsItIs(file);
    if (!opened.ok())
        return opened.error();
    sqlite3* db = *opened;
    bool ok = false;
    const QString tables = firstText(db, "SELECT count(*) FROM sqlite_schema", &ok);
    // verdict accepts a database without tables, so that case is caught here first.
    const QString result = !ok ? tables : tables.toLongLong() == 0 ? QStringLiteral("no documents in it") : verdict(db);
    sqlite3_close(db);
    if (result != QLatin1String("ok"))
        return damaged(result);
    return std::nullopt;
}

} // namespace mk::docdb::fileCheck
