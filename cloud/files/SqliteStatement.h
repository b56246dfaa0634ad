#pragma once

#include <QByteArray>
#include <sqlite3.h>

namespace mk {

// One prepared statement of a small SQLite store, finalised when it goes out
// of scope.
struct SqliteStatement {
    SqliteStatement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &st, nullptr); }
    ~SqliteStatement() { sqlite3_finalize(st); }
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // An empty value still binds as a blob, never as NULL.
    void bindBlob(int i, const QByteArray& blob)
    {
        sqlite3_bind_blob(st, i, blob.isEmpty() ? "" : blob.constData(), int(blob.size()), SQLITE_TRANSIENT);
    }

    sqlite3_stmt* st = nullptr;
};

} // namespace mk
