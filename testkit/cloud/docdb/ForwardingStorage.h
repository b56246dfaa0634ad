/*
 * Implements each storage operation by making the same call on an owned inner storage and
 * returning its answer unchanged, errors included. It has no state beyond that storage, so
 * transactions, versions and indexes live entirely in the inner one. A subclass overrides the
 * operations it wants to alter and reaches the real ones through inner(). Calls the inner storage
 * makes on itself do not pass through the wrapper, so an override sees only what comes in from
 * outside.
 */
#pragma once

#include "cloud/docdb/DocumentStorage.h"

#include <memory>

namespace mk::docdb::testkit {

// A storage that hands everything to the one it wraps: the base of stand-ins
// that change one or two operations.
class ForwardingStorage : public DocumentStorage {
public:
    // Takes ownership. The pointer must not be null, as every operation dereferences it without a
    // check.
    explicit ForwardingStorage(std::unique_ptr<DocumentStorage> inner) : m_inner(std::move(inner)) {}

    Result<std::vector<std::pair<QString, QByteArray>>> dump() override { return m_inner->dump(); }
    Result<std::vector<QString>> pathsUnder(const QString& prefix) override { return m_inner->pathsUnder(prefix); }
    // The result has two layers: the Result can carry an error, and the optional inside it can be
    // empty without one. An override should keep them apart.
    Result<std::optional<Row>> load(QStringView collection, QStringView id) override
    {
        return m_inner->load(collection, id);
    }
    Result<bool> hasDocuments(QStringView collection) override { return m_inner->hasDocuments(collection); }
    Result<std::vector<Row>> list(const QString& collection) override { return m_inner->list(collection); }
    // The visitor goes straight to the inner storage, so the rows do not pass through this class.
    // A subclass that wants to see or change them has to wrap the visitor.
    Status visitAll(const QString& collection, const std::function<bool(const RowView&)>& visit) override
    {
        return m_inner->visitAll(collection, visit);
    }
    Status scan(QStringView collection, const QByteArray& firstId, const QByteArray& lastId,
                const std::function<bool(const RowView&)>& visit) override
    {
        return m_inner->scan(collection, firstId, lastId, visit);
    }
    Result<std::vector<Row>> lookup(const QString& collection, const QString& field, const QByteArray& key) override
    {
        return m_inner->lookup(collection, field, key);
    }
    Result<std::vector<IndexedField>> indexedFields() override { return m_inner->indexedFields(); }
    Result<qint64> lastVersion() override { return m_inner->lastVersion(); }
    bool isShared() const override { return m_inner->isShared(); }
    Result<std::vector<LoggedChange>> changesSince(qint64 sequence, int limit) override
    {
        return m_inner->changesSince(sequence, limit);
    }
    Result<qint64> changeLogFloor() override { return m_inner->changeLogFloor(); }
    Status pruneChangeLog(qint64 keep) override { return m_inner->pruneChangeLog(keep); }
    qint64 indexedFieldCount() const override { return m_inner->indexedFieldCount(); }
    // The three transaction calls are forwarded separately. An override that fails commit without
    // calling the inner one leaves the inner transaction open until rollback is called.
    Status begin() override { return m_inner->begin(); }
    Status commit() override { return m_inner->commit(); }
    void rollback() override { m_inner->rollback(); }
    // The ids and data are views into the caller's memory, so an override that puts the write off
    // must copy them.
    Status put(QStringView collection, QStringView id, QByteArrayView data, qint64 version, qint64 createTime,
               qint64 updateTime) override
    {
        return m_inner->put(collection, id, data, version, createTime, updateTime);
    }
    Status remove(QStringView collection, QStringView id, qint64 version) override
    {
        return m_inner->remove(collection, id, version);
    }
    // Index entries arrive in calls of their own. Overriding put or remove alone does not stop the
    // matching index changes from reaching the inner storage.
    Status addIndexEntry(QStringView collection, const QString& field, const QByteArray& key, QStringView id) override
    {
        return m_inner->addIndexEntry(collection, field, key, id);
    }
    Status removeIndexEntry(QStringView collection, const QString& field, const QByteArray& key,
                            QStringView id) override
    {
        return m_inner->removeIndexEntry(collection, field, key, id);
    }
    Status markIndexed(const QString& collection, const QString& field) override
    {
        return m_inner->markIndexed(collection, field);
    }
    Result<KeptWriteRecords> keptWriteRecords(const KeptWrite& write) override
    {
        return m_inner->keptWriteRecords(write);
    }
    Status recordKeptWrite(const KeptWrite& write) override { return m_inner->recordKeptWrite(write); }

protected:
    // Gives a subclass the wrapped storage but not its ownership.
    DocumentStorage& inner() { return *m_inner; }

private:
    std::unique_ptr<DocumentStorage> m_inner;
};

} // namespace mk::docdb::testkit
