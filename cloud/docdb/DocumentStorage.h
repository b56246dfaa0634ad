#pragma once

#include "cloud/docdb/Error.h"
#include "cloud/docdb/KeptWriteRecords.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace mk::docdb {

// Where an engine keeps its documents: the embedded SQLite file or a
// PostgreSQL database. The engine above does everything the client sees
// (mutations, rules, listeners, version checks); a storage keeps rows, index
// entries and transactions, and says whether other processes write to it too.
class DocumentStorage {
public:
    struct Row {
        QString id;
        QByteArray data;
        qint64 version = 0;
        qint64 createTime = 0;
        qint64 updateTime = 0;
    };
    // A row as the storage holds it: valid only during the visit.
    struct RowView {
        QByteArrayView id; // UTF-8
        QByteArrayView data;
        qint64 version = 0;
        qint64 createTime = 0;
        qint64 updateTime = 0;
    };
    struct IndexedField {
        QString collection;
        QString field; // "=" or "[" (array-contains) followed by the dotted field path
    };
    // One committed document change, for engines that share their storage.
    struct LoggedChange {
        qint64 sequence = 0;
        QString collection;
        QString id;
        std::optional<QByteArray> data; // none: deleted
        qint64 createTime = 0;
        qint64 updateTime = 0;
    };

    virtual ~DocumentStorage() = default;

    virtual Result<std::optional<Row>> load(QStringView collection, QStringView id) = 0;
    // Whether the collection holds any document at all.
    virtual Result<bool> hasDocuments(QStringView collection) = 0;
    virtual Result<std::vector<Row>> list(const QString& collection) = 0;
    // Visits what list() returns, in that order, until the visitor says
    // stop; a storage that can hands each row over without copying it.
    virtual Status visitAll(const QString& collection, const std::function<bool(const RowView&)>& visit)
    {
        auto rows = list(collection);
        if (!rows.ok())
            return rows.error();
        for (const Row& row : *rows) {
            const QByteArray id = row.id.toUtf8();
            if (!visit(RowView{id, row.data, row.version, row.createTime, row.updateTime}))
                break;
        }
        return std::nullopt;
    }
    // Visits the collection's documents whose ids (UTF-8, compared as bytes)
    // lie in [firstId, lastId], in that order, until the visitor says stop.
    virtual Status scan(QStringView collection, const QByteArray& firstId, const QByteArray& lastId,
                        const std::function<bool(const RowView&)>& visit) = 0;
    virtual Result<std::vector<Row>> lookup(const QString& collection, const QString& field, const QByteArray& key) = 0;
    virtual Result<std::vector<IndexedField>> indexedFields() = 0;
    // The version of the newest commit.
    virtual Result<qint64> lastVersion() = 0;
    // Every stored document path in path order, for inspection in tests.
    virtual Result<std::vector<std::pair<QString, QByteArray>>> dump() = 0;
    // The paths of the documents in every collection whose path starts with
    // `prefix` (a document's path and "/": the whole tree below it), in path
    // order. A storage reads them as one range of its collection key.
    virtual Result<std::vector<QString>> pathsUnder(const QString& prefix)
    {
        auto all = dump();
        if (!all.ok())
            return all.error();
        std::vector<QString> out;
        for (const auto& row : *all)
            if (row.first.startsWith(prefix))
                out.push_back(row.first);
        return out;
    }

    // Whether the storage may be read from another thread while the one that
    // uses it waits (never from two at once): the engine then steps a long
    // read there.
    virtual bool readsOnAnyThread() const { return false; }
    // Whether other processes commit to the same storage: the engine then
    // learns their commits from changesSince() and rereads the version and
    // the indexed fields inside each of its own transactions.
    virtual bool isShared() const { return false; }
    // Commits after `sequence`, oldest first (shared storages only).
    virtual Result<std::vector<LoggedChange>> changesSince(qint64 sequence, int limit = 10'000)
    {
        (void)sequence;
        (void)limit;
        return std::vector<LoggedChange>();
    }
    // The oldest sequence the change log still holds every change from: a
    // reader behind it must read the state afresh (shared storages only).
    virtual Result<qint64> changeLogFloor() { return qint64(0); }
    // Drops change-log entries so at most `keep` commits stay (shared
    // storages only).
    virtual Status pruneChangeLog(qint64 keep)
    {
        (void)keep;
        return std::nullopt;
    }
    // Inside a transaction of a shared storage: how many fields are indexed,
    // to tell when another process indexed one.
    virtual qint64 indexedFieldCount() const { return -1; }
    // Writes a consistent copy of everything stored into a new file of the
    // owner's only, replacing it (single-file storages only).
    virtual Status backupTo(const QString& file)
    {
        (void)file;
        return Error{ErrorCode::unimplemented, QStringLiteral("this storage keeps no file copies")};
    }

    // Inside a write transaction: what is recorded of a client device's kept
    // write and of the write it was sent behind (judged by judgeKeptWrite,
    // which holds the rule).
    virtual Result<KeptWriteRecords> keptWriteRecords(const KeptWrite& write) = 0;
    // Inside the write transaction that applies it: records the device's
    // write as applied, and lets go of the records its acknowledged mark
    // says are no longer needed.
    virtual Status recordKeptWrite(const KeptWrite& write) = 0;

    // A write transaction; a shared storage also locks out other processes'
    // commits until it ends.
    virtual Status begin() = 0;
    virtual Status commit() = 0;
    virtual void rollback() = 0;
    // Binds the bytes in place: they must stay put for the call.
    virtual Status put(QStringView collection, QStringView id, QByteArrayView data, qint64 version, qint64 createTime,
                       qint64 updateTime) = 0;
    // `version` is the version of the commit that deletes the document.
    virtual Status remove(QStringView collection, QStringView id, qint64 version) = 0;
    virtual Status addIndexEntry(QStringView collection, const QString& field, const QByteArray& key,
                                 QStringView id) = 0;
    virtual Status removeIndexEntry(QStringView collection, const QString& field, const QByteArray& key,
                                    QStringView id) = 0;
    virtual Status markIndexed(const QString& collection, const QString& field) = 0;

protected:
    // Where the collection-key range of pathsUnder(prefix) ends (not
    // included): the prefix with its last character raised by one, so the
    // range holds exactly the collections that start with it, in the key's
    // byte order. Refused for an empty prefix.
    static Result<QString> pathsUnderEnd(const QString& prefix)
    {
        if (prefix.isEmpty())
            return Error::invalidArgument(QStringLiteral("No path to read below."));
        QString end = prefix;
        end.back() = QChar(end.back().unicode() + 1);
        return end;
    }
};

} // namespace mk::docdb
