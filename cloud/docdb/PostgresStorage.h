#pragma once

#include "cloud/docdb/DocumentStorage.h"
#include "cloud/docdb/Error.h"
#include "cloud/postgres/PgBounds.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <future>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct pg_conn;
struct pg_result;

namespace mk::docdb {

// The document tables in a PostgreSQL database, for a server whose data must
// outgrow one machine. The layout mirrors the embedded file: documents keyed
// by (collection path, id) in byte order, the same on-demand index entries,
// and beside them a change log that gives every commit a sequence number, so
// several server processes on one database can tell each other's listeners
// what changed, in commit order.
//
// Commits are serialised across processes by a transaction-scoped advisory
// lock taken in begin(): the sequence, the optimistic version checks and the
// reads of a batch then see exactly the state the commit replaces. Writes of
// a transaction are queued and sent in one pipelined round trip before the
// next read or the commit, so a large batch costs a few round trips, not one
// per document.
class PostgresStorage : public DocumentStorage {
public:
    // The channel every commit notifies, carrying its sequence number.
    static constexpr const char* kChannel = "marrowick_changes";

    // Connects (libpq connection string) and creates the tables when absent.
    // A statement whose answer has not come within `answerWithinMs` (a
    // database that hangs, or a network hop that stalls) fails as
    // unavailable and its connection is dropped, to be opened anew by the
    // next call: its outcome is unknown, so it is never reported as done.
    // A read outside a transaction is given up after `readWithinMs` (at most
    // `answerWithinMs`): a client waits on it.
    //
    // Invariant: a read outside a transaction answers within about
    // max(readWithinMs, the connect timeout), whatever the database does;
    // once the database did not answer or could not be reached, no call
    // waits on it again until it answers: calls fail as unavailable at once
    // while new connections are tried away from them (kRetryConnectAfterMs
    // apart), so callers queued behind one that waited do not each wait as
    // long again, however long the database hangs.
    static Result<std::unique_ptr<PostgresStorage>>
    open(const QString& connection, int answerWithinMs = pg::kAnswerWithinMs, int readWithinMs = kReadWithinMs);
    // Well before a client gives up on its answer (10 s).
    static constexpr int kReadWithinMs = 4'000;
    static constexpr int kRetryConnectAfterMs = 2'000;
    // How long the call that starts a new connection waits for it: a
    // database that is back opens one within moments, one that hangs costs
    // the call no more than this.
    static constexpr int kWaitForOpeningMs = 250;
    ~PostgresStorage() override;
    PostgresStorage(const PostgresStorage&) = delete;
    PostgresStorage& operator=(const PostgresStorage&) = delete;

    Result<std::optional<Row>> load(QStringView collection, QStringView id) override;
    Result<bool> hasDocuments(QStringView collection) override;
    Result<std::vector<Row>> list(const QString& collection) override;
    Status scan(QStringView collection, const QByteArray& firstId, const QByteArray& lastId,
                const std::function<bool(const RowView&)>& visit) override;
    Result<std::vector<Row>> lookup(const QString& collection, const QString& field, const QByteArray& key) override;
    Result<std::vector<IndexedField>> indexedFields() override;
    // The sequence number of the newest commit.
    Result<qint64> lastVersion() override;
    Result<std::vector<std::pair<QString, QByteArray>>> dump() override;
    Result<std::vector<QString>> pathsUnder(const QString& prefix) override;
    // The changes committed after `sequence`, oldest first, at most `limit`.
    bool isShared() const override { return true; }
    Result<std::vector<LoggedChange>> changesSince(qint64 sequence, int limit = 10'000) override;
    qint64 indexedFieldCount() const override { return m_indexedFieldCount; }
    Result<qint64> changeLogFloor() override;
    Status pruneChangeLog(qint64 keep) override;
    Result<KeptWriteRecords> keptWriteRecords(const KeptWrite& write) override;
    Status recordKeptWrite(const KeptWrite& write) override;

    Status begin() override;
    Status commit() override;
    void rollback() override;
    Status put(QStringView collection, QStringView id, QByteArrayView data, qint64 version, qint64 createTime,
               qint64 updateTime) override;
    // `version` is the sequence of the commit that deletes it.
    Status remove(QStringView collection, QStringView id, qint64 version) override;
    Status addIndexEntry(QStringView collection, const QString& field, const QByteArray& key, QStringView id) override;
    Status removeIndexEntry(QStringView collection, const QString& field, const QByteArray& key,
                            QStringView id) override;
    Status markIndexed(const QString& collection, const QString& field) override;

private:
    struct Pending {
        int statement = 0;
        std::vector<QByteArray> params;
    };
    PostgresStorage(QString connection, int answerWithinMs, int readWithinMs)
        : m_connection(std::move(connection)),
          m_answerWithinMs(answerWithinMs),
          m_readWithinMs(std::min(readWithinMs, answerWithinMs))
    {
    }
    // A new connection with the tables in place and the statements
    // prepared, or why not (the connection then holds libpq's message).
    using Opened = std::pair<pg_conn*, Status>;
    // Sends `sql` (one or more statements) and waits for its answer within
    // the bound; null when none came (*timedOut then set) or nothing could be
    // sent.
    pg_result* run(const char* sql, bool* timedOut = nullptr);
    Status connect();
    // connect() while the database was heard; once it was not, a new
    // connection is opened on a thread of its own (at most one at a time,
    // kRetryConnectAfterMs after the last failed), the call that starts it
    // waiting kWaitForOpeningMs at most, and calls are unavailable at once
    // until it is open.
    Status reconnect();
    // A statement went unanswered or a connection could not be opened.
    void notHeard();
    // Reconnects a connection the server dropped, outside a transaction.
    Status ensureConnected();
    Error connectionError(const QString& what) const;
    Status flush();
    Result<pg_result*> query(int statement, const std::vector<QByteArray>& params, const QString& what);
    // A read on a live connection, after the writes still queued.
    Result<pg_result*> read(int statement, const std::vector<QByteArray>& params, const QString& what);
    void queue(int statement, std::vector<QByteArray> params);
    // Sends the puts pending[first, last) as one statement (in pipeline mode).
    bool sendPuts(const std::vector<Pending>& pending, size_t first, size_t last);

    QString m_connection;
    int m_answerWithinMs;
    int m_readWithinMs;
    // Running since a statement went unanswered or a connection could not
    // be opened: no new one is tried before it expires.
    QDeadlineTimer m_notHeard;
    // Nothing went unanswered or failed since the last connection opened.
    bool m_heard = true;
    // A connection being opened on a thread of its own (see reconnect()).
    std::future<Opened> m_opening;
    pg_conn* m_conn = nullptr;
    bool m_inTransaction = false;
    qint64 m_commitSequence = 0;
    // Read when a transaction begins.
    qint64 m_lastSequence = 0;
    qint64 m_indexedFieldCount = -1;
    std::vector<Pending> m_pending;
};

} // namespace mk::docdb
