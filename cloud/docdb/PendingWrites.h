#pragma once

#include "cloud/docdb/Error.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <mutex>
#include <vector>

struct sqlite3;

namespace mk::docdb {

// The writes a remote client made that the server has not answered yet, in
// the order they were made, in an owner-only SQLite file: they outlive the
// connection and the process, and go out when the server is back. Each keeps
// the user who made it, so it is only ever sent for that user. Thread-safe.
class PendingWrites {
public:
    struct Batch {
        qint64 sequence = 0;
        QString uid;
        // The writes in the wire form, sentinels unresolved.
        QByteArray writes;
    };

    // An empty file name keeps the writes in memory only (for as long as the
    // object lives). Null, with the reason in *why, when the file cannot be used.
    static std::unique_ptr<PendingWrites> open(const QString& file, QString* why = nullptr);
    ~PendingWrites();
    PendingWrites(const PendingWrites&) = delete;
    PendingWrites& operator=(const PendingWrites&) = delete;

    // Kept on disk before it returns; the batch's sequence, or the failure.
    Result<qint64> append(const QString& uid, const QByteArray& writes);
    Status remove(qint64 sequence);
    // Every batch still waiting, oldest first.
    Result<std::vector<Batch>> all() const;
    // This queue's id for the server (random, made with the queue).
    const QString& deviceId() const { return m_deviceId; }

    // The server's last answer to a listener of `uid` (its listen request as
    // the key), so a screen has something to show before the server answers
    // after a restart.
    void saveView(const QString& uid, const QByteArray& request, const QByteArray& documents);
    std::optional<QByteArray> view(const QString& uid, const QByteArray& request) const;

private:
    explicit PendingWrites(sqlite3* db) : m_db(db) {}
    Error failure(const QString& what) const;

    sqlite3* m_db;
    QString m_deviceId;
    mutable std::mutex m_mutex;
};

} // namespace mk::docdb
