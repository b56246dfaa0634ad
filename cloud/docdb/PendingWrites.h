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
//
// The file may be copied, put back from an older copy, or used by two running
// apps at once. The server knows a write by the file's device id, its sequence
// and its digest; invariant: no two different writes of one file, or of its
// copies, have the same digest, because each is made with a random token of
// its own, while a write copied along with the file keeps its digest and is
// still the same write. A file of an earlier version has no tokens: its writes
// are known by their content alone, and every write made from now on has one.
//
// Two running apps may share one file (a home folder on the network, a second
// launch): each sends the writes it made and those that waited in the file
// when it started; a write both send is the same write, applied once, and
// the mark an app sends ("acknowledged up to") never passes a write still in
// the file (oldestWaiting), so neither drops the other's.
//
// A file is refused as unreadable only when it is: damaged, not a database,
// or not a regular file of this user. A passing failure (a full disk, a lock,
// a read-only file system) while setting it up leaves it as it is: its waiting
// writes are read and sent, and the set-up is tried again with the next write.
class PendingWrites {
public:
    struct Batch {
        qint64 sequence = 0;
        QString uid;
        // The writes in the wire form, sentinels unresolved.
        QByteArray writes;
        // What the server knows this write by, with its sequence.
        QString digest;
    };
    struct Kept {
        qint64 sequence = 0;
        QString digest;
    };
    enum class OpenFailure { none, unreadable, passing };

    // An empty file name keeps the writes in memory only (for as long as the
    // object lives). Null, with the reason in *why and its kind in *failure,
    // when the file cannot be used.
    static std::unique_ptr<PendingWrites> open(const QString& file, QString* why = nullptr,
                                               OpenFailure* failure = nullptr);
    ~PendingWrites();
    PendingWrites(const PendingWrites&) = delete;
    PendingWrites& operator=(const PendingWrites&) = delete;

    // Kept on disk before it returns; the batch's sequence and digest, or the
    // failure.
    Result<Kept> append(const QString& uid, const QByteArray& writes);
    Status remove(qint64 sequence);
    // Moves a waiting write this app cannot read (damaged, or of a later
    // version) out of the queue into the file's set-aside table, as it is:
    // never sent, never deleted, so a version that can read it still finds it.
    Status setAside(qint64 sequence);
    // How many writes the file holds set aside.
    qint64 setAsideCount() const;
    // Every batch still waiting, oldest first.
    Result<std::vector<Batch>> all() const;
    // The oldest sequence still waiting in the file, whichever app put it
    // there; 0 when none is.
    qint64 oldestWaiting() const;
    // This queue's id for the server (random, made with the queue).
    QString deviceId() const;

    // The server's last answer to a listener of `uid` (its listen request as
    // the key), so a screen has something to show before the server answers
    // after a restart.
    void saveView(const QString& uid, const QByteArray& request, const QByteArray& documents);
    std::optional<QByteArray> view(const QString& uid, const QByteArray& request) const;

private:
    explicit PendingWrites(sqlite3* db) : m_db(db) {}
    Error failure(const QString& what) const;
    // Makes the tables and the device id; false, with SQLite's error on the
    // connection, when it cannot.
    bool setUpLocked();

    sqlite3* m_db;
    QString m_deviceId;
    // Set up whole; until then writes wait in the file as they are.
    bool m_ready = false;
    bool m_hasTokens = false;
    mutable std::mutex m_mutex;
};

} // namespace mk::docdb
