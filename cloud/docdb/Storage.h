#pragma once

#include "cloud/docdb/DocumentStorage.h"
#include "cloud/docdb/Error.h"
#include "cloud/docdb/OpenCheck.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace mk::docdb {

// The SQLite file behind the engine. Documents live in one table keyed by
// (collection path, document id), so listing a collection is a range scan
// that comes out in id order.
//
// Equality and array-contains queries use a second table of index entries
// (collection path, field, encoded value) -> document id. An entry exists only
// for the fields that some query has asked about in that collection: the
// first such query builds the entries once (one scan, recorded in
// indexed_fields), and from then on every write keeps them current. Indexing
// every field of every document up front would multiply the rows each write
// costs, while SQLite expression indexes cannot answer array-contains and
// would need a fixed list of fields; on-demand entries keep writes cheap for
// the many collections that are only ever listed whole, and make repeated
// queries on a large collection a direct lookup.
class Storage final : public DocumentStorage {
public:
    // Opens (creating when absent) the database file; an empty path gives a
    // private in-memory database. A file that is not a readable database of
    // ours is reported and left untouched.
    static Result<std::unique_ptr<Storage>> open(const QString& file, OpenCheck check = OpenCheck::always);
    ~Storage() override;
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;

    Result<std::optional<Row>> load(QStringView collection, QStringView id) override;
    // Whether the collection holds any document at all.
    Result<bool> hasDocuments(QStringView collection) override;
    Result<std::vector<Row>> list(const QString& collection) override;
    Status visitAll(const QString& collection, const std::function<bool(const RowView&)>& visit) override;
    // Visits the collection's documents whose ids (UTF-8, compared as bytes)
    // lie in [firstId, lastId], in that order, until the visitor says stop.
    Status scan(QStringView collection, const QByteArray& firstId, const QByteArray& lastId,
                const std::function<bool(const RowView&)>& visit) override;
    Result<std::vector<Row>> lookup(const QString& collection, const QString& field, const QByteArray& key) override;
    Result<std::vector<IndexedField>> indexedFields() override;
    Result<qint64> lastVersion() override;
    // The connection is opened without a mutex of its own: any one thread
    // at a time may use it.
    bool readsOnAnyThread() const override { return true; }
    // Every stored document path in path order, for inspection in tests.
    Result<std::vector<std::pair<QString, QByteArray>>> dump() override;
    Result<std::vector<QString>> pathsUnder(const QString& prefix) override;

    Status begin() override;
    Status commit() override;
    void rollback() override;
    // Binds the bytes in place: they must stay put for the call.
    Status put(QStringView collection, QStringView id, QByteArrayView data, qint64 version, qint64 createTime,
               qint64 updateTime) override;
    Status remove(QStringView collection, QStringView id, qint64 version) override;
    Status addIndexEntry(QStringView collection, const QString& field, const QByteArray& key, QStringView id) override;
    Status removeIndexEntry(QStringView collection, const QString& field, const QByteArray& key,
                            QStringView id) override;
    Status markIndexed(const QString& collection, const QString& field) override;
    // Copies the database page by page through SQLite's online backup into
    // `file` (owner-only), checked before it replaces what was there: a
    // copy that does not pass the check is never kept.
    Status backupTo(const QString& file) override;
    // Where the file and its log were kept as they were when open() found
    // the log damaged (the file then holds the commits up to the damage).
    const std::optional<QString>& damagedLogAside() const { return m_damagedLogAside; }
    // How many saved commits of that log came at or after its damage.
    qint64 damagedLogCommits() const { return m_damagedLogCommits; }
    Result<KeptWriteRecords> keptWriteRecords(const KeptWrite& write) override;
    Status recordKeptWrite(const KeptWrite& write) override;

private:
    explicit Storage(sqlite3* db) : m_db(db) {}
    Status prepareAll();
    Error lastError(const QString& what) const;
    sqlite3_stmt* statement(int which);
    Status exec(const char* sql);
    void raiseKnownLastVersion(qint64 version);
    Status step(sqlite3_stmt* st, const QString& what);
    // Adds or removes one index entry: both statements take the same four parameters.
    Status stepIndexEntry(int which, QStringView collection, const QString& field, const QByteArray& key,
                          QStringView id);
    // Steps a bound statement whose columns are id, data, version, create
    // and update time, handing each row to the visitor.
    Status visitRows(sqlite3_stmt* st, const std::function<bool(const RowView&)>& visit, const QString& what);

    // The UTF-8 form of the collection last bound: a batch binds the same
    // collection thousands of times.
    const QByteArray& collectionUtf8(QStringView collection);
    // The UTF-8 form of a document id, in a buffer reused by every call.
    const QByteArray& idUtf8(QStringView id);

    sqlite3* m_db = nullptr;
    // The file, once open() found it whole (or made it) when asked to check
    // it only when changed: a clean close records it as left. Empty
    // otherwise.
    QString m_verifiedFile;
    // Damage met while in use: nothing is recorded at close.
    mutable bool m_damageSeen = false;
    // Once learned (from the stamp a matching file carries, or by reading
    // every document), at least the version of every stored document and of
    // every write made since: what lastVersion() tells and a clean close
    // stamps. Each write raises it to its own version.
    std::optional<qint64> m_knownLastVersion;
    std::optional<QString> m_damagedLogAside;
    qint64 m_damagedLogCommits = 0;
    QString m_lastCollection;
    QByteArray m_lastCollectionUtf8;
    QByteArray m_idUtf8;
    std::vector<sqlite3_stmt*> m_statements;
};

} // namespace mk::docdb
