/*
 * Opens a database file directly with SQLite, beside the engine that normally uses it. One
 * function reads a document's stored bytes, flips single bits in memory until the decoder refuses
 * the result, and writes that version back. The other runs SQLite's structural check, which does
 * not look into the meaning of a stored value and so does not notice such damage.
 */
#include "testkit/cloud/docdb/DamagedDocument.h"

#include "cloud/docdb/ResourcePath.h"
#include "cloud/docdb/ValueCodec.h"

#include <QByteArray>
#include <sqlite3.h>

namespace mk::docdb::testkit {

namespace {

struct Connection {
    sqlite3* db = nullptr;
    explicit Connection(const QString& file)
    {
        // Without the create flag, a missing file is not brought into being.
        sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    }
    // Statements must be finalized before this runs, as SQLite refuses to close a connection that
    // still has some.
    ~Connection() { sqlite3_close(db); }
};

} // namespace

bool flipBitOfStoredDocument(const QString& file, const QString& documentPath, double where)
{
    const ResourcePath path = ResourcePath::parse(documentPath);
    if (!path.isDocument())
        return false;
    const QByteArray collection = path.parentString().toUtf8();
    const QByteArray id = path.lastSegment().toUtf8();
    Connection c(file);
    if (!c.db)
        return false;
    // Waits up to five seconds for a lock that another connection holds on the file.
    sqlite3_busy_timeout(c.db, 5000);
    QByteArray bytes;
    {
        sqlite3_stmt* read = nullptr;
        sqlite3_prepare_v2(c.db, "SELECT data FROM documents WHERE collection = ? AND id = ?", -1, &read, nullptr);
        sqlite3_bind_text(read, 1, collection.constData(), int(collection.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(read, 2, id.constData(), int(id.size()), SQLITE_TRANSIENT);
        // The bytes are copied because the column pointer is no longer valid once the statement is
        // finalized.
        if (sqlite3_step(read) == SQLITE_ROW)
            bytes = QByteArray(static_cast<const char*>(sqlite3_column_blob(read, 0)), sqlite3_column_bytes(read, 0));
        sqlite3_finalize(read);
    }
    if (bytes.isEmpty())
        return false;
    const qsizetype bits = bytes.size() * 8;
    // For a value of 10 bytes, 0.5 gives bit 40 of 80, and 1.0 gives 80, which is clamped to 79.
    const qsizetype start = std::clamp<qsizetype>(qsizetype(where * double(bits)), 0, bits - 1);
    // With start at 40 the steps visit 40, 39, 41, 38 and so on. Near an end of the value one side
    // runs out, and its steps are skipped.
    for (qsizetype step = 0; step < bits; ++step) {
        // Outwards from the chosen place: start, start+1, start-1, ...
        const qsizetype bit = step % 2 == 0 ? start + step / 2 : start - (step + 1) / 2;
        if (bit < 0 || bit >= bits)
            continue;
        // Each try begins from the stored bytes, so the result differs from them by exactly one
        // bit.
        QByteArray flipped = bytes;
        // Bit 42 is in byte 5 under mask 4, counting from the lowest bit.
        flipped[bit / 8] = char(flipped[bit / 8] ^ (1 << (bit % 8)));
        // A flip that still decodes would only make a different valid document, so the search goes
        // on.
        if (codec::decodeDocument(flipped).ok())
            continue;
        sqlite3_stmt* write = nullptr;
        sqlite3_prepare_v2(c.db, "UPDATE documents SET data = ? WHERE collection = ? AND id = ?", -1, &write, nullptr);
        sqlite3_bind_blob(write, 1, flipped.constData(), int(flipped.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(write, 2, collection.constData(), int(collection.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(write, 3, id.constData(), int(id.size()), SQLITE_TRANSIENT);
        // Also false if the row has vanished since it was read, as the update then changes
        // nothing.
        const bool done = sqlite3_step(write) == SQLITE_DONE && sqlite3_changes(c.db) == 1;
        sqlite3_finalize(write);
        return done;
    }
    return false;
}

QString integrityCheck(const QString& file)
{
    Connection c(file);
    if (!c.db)
        return QStringLiteral("cannot open");
    sqlite3_stmt* check = nullptr;
    sqlite3_prepare_v2(c.db, "PRAGMA integrity_check", -1, &check, nullptr);
    QString answer;
    // Several findings arrive as several rows and are joined without a separator.
    while (sqlite3_step(check) == SQLITE_ROW)
        answer += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)));
    sqlite3_finalize(check);
    return answer;
}

} // namespace mk::docdb::testkit
