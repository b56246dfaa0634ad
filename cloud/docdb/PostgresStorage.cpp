#include "cloud/docdb/PostgresStorage.h"
#include "cloud/postgres/PgBounds.h"

#include <QLoggingCategory>
#include <QtEndian>
#include <libpq-fe.h>

#include <chrono>

namespace mk::docdb {

Q_LOGGING_CATEGORY(lcPostgresStorage, "mk.docdb.postgres")

namespace {

enum StatementId {
    stLoad,
    stHasDocuments,
    stList,
    stLookup,
    stPut,
    stRemove,
    stIndexAdd,
    stIndexRemove,
    stMarkIndexed,
    stIndexedFields,
    stLastVersion,
    stDump,
    stChangesSince,
    stScan,
    stFloor,
    stNotify,
    stPathsUnder,
    stKeptWriteState,
    stKeptWriteMark,
    stKeptWriteTrim,
    stKeptWriteRecord,
    stKeptDigestTrim,
    stKeptDigestRecord,
    stCommit,
    statementCount
};

struct StatementText {
    const char* sql;
    // One letter per parameter: t text, b bytes, i 64-bit integer.
    const char* params;
};

// Every write of a document also lands in the change log under the commit's
// sequence, in the same statement so the two cannot part.
const StatementText statements[statementCount] = {
    {"SELECT data, version, create_time, update_time FROM mk_documents WHERE collection = $1 AND id = $2", "tt"},
    {"SELECT 1 FROM mk_documents WHERE collection = $1 LIMIT 1", "t"},
    {"SELECT id, data, version, create_time, update_time FROM mk_documents WHERE collection = $1 ORDER BY id", "t"},
    {"SELECT d.id, d.data, d.version, d.create_time, d.update_time FROM mk_index_entries i "
     "JOIN mk_documents d ON d.collection = i.collection AND d.id = i.id "
     "WHERE i.collection = $1 AND i.field = $2 AND i.key = $3 ORDER BY i.id",
     "ttb"},
    {"WITH written AS (INSERT INTO mk_documents(collection, id, data, version, create_time, update_time) "
     "VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT (collection, id) DO UPDATE SET data = excluded.data, "
     "version = excluded.version, create_time = excluded.create_time, update_time = excluded.update_time) "
     "INSERT INTO mk_changes(seq, collection, id, data, create_time, update_time) VALUES ($4, $1, $2, $3, $5, $6) "
     "ON CONFLICT (seq, collection, id) DO UPDATE SET data = excluded.data, create_time = excluded.create_time, "
     "update_time = excluded.update_time",
     "ttbiii"},
    // A deleted document's earlier versions leave the log with it: what it
    // held is gone from the database, not kept until pruning pushes it out.
    // A reader behind learns of the deletion alone, which is where it ends.
    {"WITH removed AS (DELETE FROM mk_documents WHERE collection = $1 AND id = $2), "
     "forgotten AS (DELETE FROM mk_changes WHERE collection = $1 AND id = $2 AND seq < $3) "
     "INSERT INTO mk_changes(seq, collection, id, data, create_time, update_time) VALUES ($3, $1, $2, NULL, 0, 0) "
     "ON CONFLICT (seq, collection, id) DO UPDATE SET data = NULL",
     "tti"},
    {"INSERT INTO mk_index_entries(collection, field, key, id) VALUES ($1, $2, $3, $4) ON CONFLICT DO NOTHING", "ttbt"},
    {"DELETE FROM mk_index_entries WHERE collection = $1 AND field = $2 AND key = $3 AND id = $4", "ttbt"},
    {"INSERT INTO mk_indexed_fields(collection, field) VALUES ($1, $2) ON CONFLICT DO NOTHING", "tt"},
    {"SELECT collection, field FROM mk_indexed_fields", ""},
    {"SELECT coalesce(max(seq), 0) FROM mk_changes", ""},
    {"SELECT collection, id, data FROM mk_documents ORDER BY collection, id", ""},
    {"SELECT seq, collection, id, data, create_time, update_time FROM mk_changes WHERE seq > $1 "
     "ORDER BY seq, collection, id LIMIT $2",
     "ii"},
    {"SELECT id, data, version, create_time, update_time FROM mk_documents WHERE collection = $1 AND id >= $2 "
     "AND id <= $3 ORDER BY id",
     "ttt"},
    {"SELECT coalesce((SELECT value FROM mk_meta WHERE key = 'log_floor'), 0)", ""},
    {"SELECT pg_notify($1, $2)", "tt"},
    {"SELECT collection, id FROM mk_documents WHERE collection >= $1 AND collection < $2 ORDER BY collection, id",
     "tt"},
    {"SELECT coalesce((SELECT acknowledged FROM mk_kept_write_devices WHERE device = $1), 0), "
     "(EXISTS(SELECT 1 FROM mk_kept_writes WHERE device = $1 AND sequence = $2))::int::bigint, "
     "(EXISTS(SELECT 1 FROM mk_kept_writes WHERE device = $1 AND sequence = $3))::int::bigint, "
     "(EXISTS(SELECT 1 FROM mk_kept_write_digests WHERE device = $1 AND sequence = $2 AND digest = $4))::int::bigint, "
     "(EXISTS(SELECT 1 FROM mk_kept_write_digests WHERE device = $1 AND sequence = $3 AND digest = $5))::int::bigint, "
     "(EXISTS(SELECT 1 FROM mk_kept_write_digests WHERE device = $1 AND sequence = $2 AND digest <> $4))::int::bigint",
     "tiitt"},
    {"INSERT INTO mk_kept_write_devices(device, acknowledged) VALUES ($1, $2) ON CONFLICT (device) "
     "DO UPDATE SET acknowledged = greatest(mk_kept_write_devices.acknowledged, excluded.acknowledged)",
     "ti"},
    {"DELETE FROM mk_kept_writes WHERE device = $1 AND sequence <= $2", "ti"},
    {"INSERT INTO mk_kept_writes(device, sequence) VALUES ($1, $2) ON CONFLICT DO NOTHING", "ti"},
    {"DELETE FROM mk_kept_write_digests WHERE device = $1 AND sequence <= $2", "ti"},
    {"INSERT INTO mk_kept_write_digests(device, sequence, digest) VALUES ($1, $2, $3) ON CONFLICT DO NOTHING", "tit"},
    {"COMMIT", ""},
};

// Byte order ("C" collation) keeps ids in the order the embedded file and
// the listeners use.
const char* const schemaSql =
    "CREATE TABLE IF NOT EXISTS mk_documents("
    "  collection text COLLATE \"C\" NOT NULL, id text COLLATE \"C\" NOT NULL, data bytea NOT NULL,"
    "  version bigint NOT NULL, create_time bigint NOT NULL, update_time bigint NOT NULL,"
    "  PRIMARY KEY (collection, id));"
    "CREATE TABLE IF NOT EXISTS mk_index_entries("
    "  collection text COLLATE \"C\" NOT NULL, field text COLLATE \"C\" NOT NULL, key bytea NOT NULL,"
    "  id text COLLATE \"C\" NOT NULL, PRIMARY KEY (collection, field, key, id));"
    "CREATE TABLE IF NOT EXISTS mk_indexed_fields("
    "  collection text COLLATE \"C\" NOT NULL, field text COLLATE \"C\" NOT NULL, PRIMARY KEY (collection, field));"
    "CREATE TABLE IF NOT EXISTS mk_changes("
    "  seq bigint NOT NULL, collection text COLLATE \"C\" NOT NULL, id text COLLATE \"C\" NOT NULL, data bytea,"
    "  create_time bigint NOT NULL, update_time bigint NOT NULL, PRIMARY KEY (seq, collection, id));"
    // A deletion finds the document's earlier entries by it.
    "CREATE INDEX IF NOT EXISTS mk_changes_document ON mk_changes(collection, id);"
    "CREATE TABLE IF NOT EXISTS mk_meta(key text PRIMARY KEY, value bigint NOT NULL);"
    // The kept writes of each client device applied so far, in the same
    // transaction as the write: a repeat is answered without applying it again.
    "CREATE TABLE IF NOT EXISTS mk_kept_write_devices(device text PRIMARY KEY, acknowledged bigint NOT NULL);"
    "CREATE TABLE IF NOT EXISTS mk_kept_writes(device text NOT NULL, sequence bigint NOT NULL,"
    "  PRIMARY KEY (device, sequence));"
    // The same with each write's digest, so an id is a repeat only with the
    // same content (a database made before it gains the table at start).
    "CREATE TABLE IF NOT EXISTS mk_kept_write_digests(device text NOT NULL, sequence bigint NOT NULL,"
    "  digest text NOT NULL, PRIMARY KEY (device, sequence, digest));";

// Advisory lock keys: one for creating the schema, one that serialises
// commits across every process on the database.
constexpr qint64 schemaLock = 0x4d6b5363; // "MkSc"
constexpr qint64 commitLock = 0x4d6b436d; // "MkCm"

// Statements queued before a read or the commit are sent in groups of this
// many: each group's answers must fit the socket buffers while we send.
constexpr size_t pipelineGroup = 512;
// Puts merged into one statement at most: six parameters each, well under
// the protocol's 65,535.
constexpr size_t rowsPerStatement = 1000;

constexpr Oid oidFor(char kind)
{
    return kind == 't' ? 25 : kind == 'b' ? 17 : 20;
}

QByteArray text(QStringView s)
{
    return s.toUtf8();
}

QByteArray int64(qint64 v)
{
    QByteArray out(8, Qt::Uninitialized);
    qToBigEndian(v, out.data());
    return out;
}

QString columnText(const PGresult* r, int row, int col)
{
    return QString::fromUtf8(PQgetvalue(r, row, col), PQgetlength(r, row, col));
}

QByteArray columnBytes(const PGresult* r, int row, int col)
{
    return QByteArray(PQgetvalue(r, row, col), PQgetlength(r, row, col));
}

qint64 columnInt(const PGresult* r, int row, int col)
{
    if (PQgetlength(r, row, col) != 8)
        return 0;
    return qFromBigEndian<qint64>(PQgetvalue(r, row, col));
}

struct ResultHolder {
    PGresult* r = nullptr;
    ~ResultHolder() { PQclear(r); }
};

// Serialization failures and deadlocks ask for a retry; a lost connection
// leaves the outcome of what was in flight unknown. libpq's own text goes to
// the log only: the error may travel on to a client, which gets a sentence
// of ours.
Error notReachable()
{
    return Error::unavailable(QStringLiteral("The database cannot be reached at the moment; try again shortly."));
}

Error errorFrom(const PGresult* r, const PGconn* conn, const QString& what)
{
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    const QString detail =
        QString::fromUtf8(r && *PQresultErrorMessage(r) ? PQresultErrorMessage(r) : PQerrorMessage(conn)).simplified();
    const QByteArray code(state ? state : "");
    qCWarning(lcPostgresStorage).noquote() << what << "failed:" << detail << code;
    // An error without a SQLSTATE is libpq's own: the server was not heard.
    if (PQstatus(conn) != CONNECTION_OK || code.isEmpty() || code.startsWith("08") || code.startsWith("57P"))
        return notReachable();
    if (code == "40001" || code == "40P01")
        return Error::aborted(QStringLiteral("The database met another change at the same time; try again."));
    if (code.startsWith("53"))
        return {ErrorCode::resourceExhausted,
                QStringLiteral("The database is out of resources for now; try again later.")};
    return Error::internal(QStringLiteral("The database could not do this (%1).").arg(what));
}

} // namespace

Result<std::unique_ptr<PostgresStorage>> PostgresStorage::open(const QString& connection, int answerWithinMs,
                                                               int readWithinMs)
{
    std::unique_ptr<PostgresStorage> storage(new PostgresStorage(connection, answerWithinMs, readWithinMs));
    if (auto err = storage->connect())
        return *err;
    return storage;
}

PostgresStorage::~PostgresStorage()
{
    // An attempt under way ends within the connect timeout (and the bound
    // of the statements that prepare the connection).
    if (m_opening.valid())
        PQfinish(m_opening.get().first);
    if (m_conn)
        PQfinish(m_conn);
}

namespace {

// Opens a connection with the tables in place and the statements prepared;
// the connection comes back on failure too, for its error message.
std::pair<pg_conn*, Status> openPrepared(const QByteArray& connection, int answerWithinMs)
{
    pg_conn* conn = pg::connectBounded(connection);
    if (PQstatus(conn) != CONNECTION_OK)
        return {conn, errorFrom(nullptr, conn, QStringLiteral("connect to the database"))};
    // Several server processes may start on a new database at once.
    const QByteArray schema = "SET client_min_messages = warning; BEGIN; SELECT pg_advisory_xact_lock(" +
                              QByteArray::number(schemaLock) + "); " + schemaSql + " COMMIT;";
    {
        ResultHolder r{PQsendQuery(conn, schema.constData()) == 1
                           ? pg::awaitResult(conn, QDeadlineTimer(answerWithinMs))
                           : nullptr};
        const auto s = PQresultStatus(r.r);
        if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK)
            return {conn, errorFrom(r.r, conn, QStringLiteral("Cannot prepare the PostgreSQL database"))};
    }
    for (int i = 0; i < statementCount; ++i) {
        const char* kinds = statements[i].params;
        std::vector<Oid> types;
        for (const char* k = kinds; *k; ++k)
            types.push_back(oidFor(*k));
        const bool sent = PQsendPrepare(conn, QByteArray::number(i).constData(), statements[i].sql, int(types.size()),
                                        types.empty() ? nullptr : types.data()) == 1;
        ResultHolder r{sent ? pg::awaitResult(conn, QDeadlineTimer(answerWithinMs)) : nullptr};
        if (PQresultStatus(r.r) != PGRES_COMMAND_OK)
            return {conn, errorFrom(r.r, conn, QStringLiteral("Cannot prepare a statement"))};
    }
    return {conn, std::nullopt};
}

} // namespace

Status PostgresStorage::connect()
{
    if (m_conn)
        PQfinish(m_conn);
    auto [conn, failed] = openPrepared(m_connection.toUtf8(), m_answerWithinMs);
    m_conn = conn;
    if (failed)
        notHeard();
    else
        m_heard = true;
    return failed;
}

void PostgresStorage::notHeard()
{
    m_heard = false;
    m_notHeard = QDeadlineTimer(kRetryConnectAfterMs);
}

pg_result* PostgresStorage::run(const char* sql, bool* timedOut)
{
    if (timedOut)
        *timedOut = false;
    if (PQsendQuery(m_conn, sql) != 1)
        return nullptr;
    bool late = false;
    pg_result* result = pg::awaitResult(m_conn, QDeadlineTimer(m_answerWithinMs), &late);
    if (late)
        notHeard();
    if (timedOut)
        *timedOut = late;
    return result;
}

Status PostgresStorage::ensureConnected()
{
    if (PQstatus(m_conn) == CONNECTION_OK)
        return std::nullopt;
    if (m_inTransaction)
        return Error::unavailable(QStringLiteral("The connection to the PostgreSQL database was lost."));
    return reconnect();
}

Status PostgresStorage::reconnect()
{
    // The database dropped a connection it had been answering on (a
    // restart, an administrator's terminate): opened again at once, so the
    // call that found it is served.
    if (m_heard)
        return connect();
    // Opening one may itself wait for a database that does not answer: that
    // waits on a thread of its own, not in a call. A database that is back
    // answers within moments, and the call that starts the try is served.
    auto wait = std::chrono::milliseconds(0);
    if (!m_opening.valid()) {
        if (!m_notHeard.hasExpired())
            return notReachable();
        m_opening = std::async(std::launch::async, openPrepared, m_connection.toUtf8(), m_answerWithinMs);
        wait = std::chrono::milliseconds(kWaitForOpeningMs);
    }
    if (m_opening.wait_for(wait) != std::future_status::ready)
        return notReachable();
    auto [conn, failed] = m_opening.get();
    if (failed) {
        PQfinish(conn);
        notHeard();
        return notReachable();
    }
    if (m_conn)
        PQfinish(m_conn);
    m_conn = conn;
    m_heard = true;
    return std::nullopt;
}

Error PostgresStorage::connectionError(const QString& what) const
{
    return errorFrom(nullptr, m_conn, what);
}

namespace {

struct Call {
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats;

    Call(int statement, const std::vector<QByteArray>& params)
    {
        const char* kinds = statements[statement].params;
        for (size_t i = 0; i < params.size(); ++i) {
            values.push_back(params[i].constData());
            lengths.push_back(int(params[i].size()));
            formats.push_back(kinds[i] == 't' ? 0 : 1);
        }
    }
};

} // namespace

void PostgresStorage::queue(int statement, std::vector<QByteArray> params)
{
    m_pending.push_back({statement, std::move(params)});
}

Status PostgresStorage::flush()
{
    if (m_pending.empty())
        return std::nullopt;
    std::vector<Pending> pending = std::move(m_pending);
    m_pending.clear();
    if (PQstatus(m_conn) != CONNECTION_OK)
        return connectionError(QStringLiteral("write"));
    // Consecutive puts of one commit travel as one multi-row statement, so a
    // batch of thousands costs a few statements, not one each. A commit
    // writes each document once, so no statement touches a row twice.
    struct Unit {
        size_t first = 0;
        size_t last = 0;
    };
    std::vector<Unit> units;
    for (size_t i = 0; i < pending.size();) {
        size_t j = i + 1;
        if (pending[i].statement == stPut)
            while (j < pending.size() && j - i < rowsPerStatement && pending[j].statement == stPut &&
                   pending[j].params[3] == pending[i].params[3])
                ++j;
        units.push_back({i, j});
        i = j;
    }
    for (size_t start = 0; start < units.size(); start += pipelineGroup) {
        const size_t end = std::min(units.size(), start + pipelineGroup);
        if (!PQenterPipelineMode(m_conn))
            return connectionError(QStringLiteral("write"));
        bool sent = true;
        for (size_t u = start; u < end && sent; ++u) {
            const Pending& one = pending[units[u].first];
            if (units[u].last - units[u].first > 1) {
                sent = sendPuts(pending, units[u].first, units[u].last);
                continue;
            }
            const Call call(one.statement, one.params);
            sent = PQsendQueryPrepared(m_conn, QByteArray::number(one.statement).constData(), int(call.values.size()),
                                       call.values.data(), call.lengths.data(), call.formats.data(), 1) == 1;
        }
        if (sent)
            sent = PQpipelineSync(m_conn) == 1;
        std::optional<Error> failure;
        if (!sent)
            failure = connectionError(QStringLiteral("write"));
        // Drain every answer up to the sync, keeping the first failure. The
        // group is one round trip, so one bound holds for all of it.
        const QDeadlineTimer deadline(m_answerWithinMs);
        for (bool done = !sent; !done;) {
            bool timedOut = false;
            PGresult* r = pg::nextResult(m_conn, deadline, &timedOut);
            if (!r) {
                if (timedOut || PQstatus(m_conn) != CONNECTION_OK) {
                    if (timedOut)
                        notHeard();
                    failure = failure ? failure : connectionError(QStringLiteral("write"));
                    break;
                }
                continue; // the end of one statement's answers
            }
            ResultHolder hold{r};
            const auto s = PQresultStatus(r);
            if (s == PGRES_PIPELINE_SYNC)
                done = true;
            else if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK && s != PGRES_PIPELINE_ABORTED && !failure)
                failure = errorFrom(r, m_conn, QStringLiteral("write"));
            else if (s == PGRES_PIPELINE_ABORTED && !failure)
                failure = Error::internal(QStringLiteral("write: aborted"));
        }
        if (PQstatus(m_conn) == CONNECTION_OK)
            PQexitPipelineMode(m_conn);
        if (failure)
            return failure;
    }
    return std::nullopt;
}

bool PostgresStorage::sendPuts(const std::vector<Pending>& pending, size_t first, size_t last)
{
    // The same statement as a single put, over a list of rows.
    QByteArray sql = "WITH v(collection, id, data, version, create_time, update_time) AS (VALUES ";
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats;
    std::vector<Oid> types;
    const char* kinds = statements[stPut].params;
    for (size_t row = first; row < last; ++row) {
        const qsizetype p = qsizetype(row - first) * 6;
        sql += (row == first ? "($" : ",($") + QByteArray::number(p + 1);
        for (int k = 2; k <= 6; ++k)
            sql += ",$" + QByteArray::number(p + k);
        sql += ')';
        for (size_t k = 0; k < 6; ++k) {
            const QByteArray& param = pending[row].params[k];
            values.push_back(param.constData());
            lengths.push_back(int(param.size()));
            formats.push_back(kinds[k] == 't' ? 0 : 1);
            types.push_back(oidFor(kinds[k]));
        }
    }
    sql +=
        "), written AS (INSERT INTO mk_documents(collection, id, data, version, create_time, update_time) "
        "SELECT collection, id, data, version, create_time, update_time FROM v ON CONFLICT (collection, id) DO UPDATE "
        "SET data = excluded.data, version = excluded.version, create_time = excluded.create_time, "
        "update_time = excluded.update_time) "
        "INSERT INTO mk_changes(seq, collection, id, data, create_time, update_time) "
        "SELECT version, collection, id, data, create_time, update_time FROM v ON CONFLICT (seq, collection, id) "
        "DO UPDATE SET data = excluded.data, create_time = excluded.create_time, update_time = excluded.update_time";
    return PQsendQueryParams(m_conn, sql.constData(), int(values.size()), types.data(), values.data(), lengths.data(),
                             formats.data(), 1) == 1;
}

namespace {

Result<PGresult*> execute(PGconn* conn, int statement, const std::vector<QByteArray>& params, const QString& what,
                          int answerWithinMs, bool* timedOut)
{
    const Call call(statement, params);
    *timedOut = false;
    const bool sent = PQsendQueryPrepared(conn, QByteArray::number(statement).constData(), int(call.values.size()),
                                          call.values.data(), call.lengths.data(), call.formats.data(), 1) == 1;
    PGresult* r = sent ? pg::awaitResult(conn, QDeadlineTimer(answerWithinMs), timedOut) : nullptr;
    const auto s = PQresultStatus(r);
    if (s != PGRES_TUPLES_OK && s != PGRES_COMMAND_OK) {
        Error e = errorFrom(r, conn, what);
        PQclear(r);
        return e;
    }
    return r;
}

} // namespace

Result<PGresult*> PostgresStorage::query(int statement, const std::vector<QByteArray>& params, const QString& what)
{
    bool timedOut = false;
    const int within = m_inTransaction ? m_answerWithinMs : m_readWithinMs;
    auto r = execute(m_conn, statement, params, what, within, &timedOut);
    // A read outside a transaction is safe to repeat on a fresh connection
    // when the server dropped the old one; one that got no answer in time
    // is not asked again now, so its caller hears within the bound.
    if (!r.ok() && !timedOut && !m_inTransaction && PQstatus(m_conn) != CONNECTION_OK && !reconnect())
        r = execute(m_conn, statement, params, what, within, &timedOut);
    if (timedOut)
        notHeard();
    return r;
}

Result<PGresult*> PostgresStorage::read(int statement, const std::vector<QByteArray>& params, const QString& what)
{
    if (auto err = ensureConnected())
        return *err;
    // Writes queued in a transaction go first, so the read sees them.
    if (auto err = flush())
        return *err;
    return query(statement, params, what);
}

Result<std::optional<DocumentStorage::Row>> PostgresStorage::load(QStringView collection, QStringView id)
{
    auto r = read(stLoad, {text(collection), text(id)}, QStringLiteral("read"));
    if (!r.ok())
        return r.error();
    ResultHolder hold{*r};
    if (PQntuples(*r) == 0)
        return std::optional<Row>();
    return std::optional<Row>(
        Row{id.toString(), columnBytes(*r, 0, 0), columnInt(*r, 0, 1), columnInt(*r, 0, 2), columnInt(*r, 0, 3)});
}

Result<bool> PostgresStorage::hasDocuments(QStringView collection)
{
    auto r = read(stHasDocuments, {text(collection)}, QStringLiteral("read"));
    if (!r.ok())
        return r.error();
    ResultHolder hold{*r};
    return PQntuples(*r) > 0;
}

namespace {

std::vector<DocumentStorage::Row> rowsOf(const PGresult* r)
{
    std::vector<DocumentStorage::Row> rows;
    const int n = PQntuples(r);
    rows.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        rows.push_back(
            {columnText(r, i, 0), columnBytes(r, i, 1), columnInt(r, i, 2), columnInt(r, i, 3), columnInt(r, i, 4)});
    return rows;
}

} // namespace

Result<std::vector<DocumentStorage::Row>> PostgresStorage::list(const QString& collection)
{
    auto r = read(stList, {text(collection)}, QStringLiteral("list"));
    if (!r.ok())
        return r.error();
    ResultHolder hold{*r};
    return rowsOf(*r);
}

Status PostgresStorage::scan(QStringView collection, const QByteArray& firstId, const QByteArray& lastId,
                             const std::function<bool(const RowView&)>& visit)
{
    auto r = read(stScan, {text(collection), firstId, lastId}, QStringLiteral("scan"));
    if (!r.ok())
        return r.error();
    ResultHolder hold{*r};
    for (int i = 0; i < PQntuples(*r); ++i) {
        const RowView row{QByteArrayView(PQgetvalue(*r, i, 0), PQgetlength(*r, i, 0)),
                          QByteArrayView(PQgetvalue(*r, i, 1), PQgetlength(*r, i, 1)), columnInt(*r, i, 2),
                          columnInt(*r, i, 3), columnInt(*r, i, 4)};
        if (!visit(row))
            break;
    }
    return std::nullopt;
}

Result<std::vector<DocumentStorage::Row>> PostgresStorage::lookup(const QString& collection, const QString& field,
                                                                  const QByteArray& key)
{
    auto r = read(stLookup, {text(collection), text(field), key}, QStringLiteral("lookup"));
    if (!r.ok())
        return r.error();
    ResultHolder hold{*r};
    return rowsOf(*r);
}

Result<std::vector<DocumentStorage::IndexedField>> PostgresStorage::indexedFields()
{
    auto r = read(stIndexedFields, {}, QStringLiteral("read indexes"));
    if (!r.ok())
        return r.error();
    ResultHolder hold{*r};
    std::vector<IndexedField> out;
    for (int i = 0; i < PQntuples(*r); ++i)
        out.push_back({columnText(*r, i, 0), columnText(*r, i, 1)});
    return out;
}

Result<qint64> PostgresStorage::lastVersion()
{
    if (m_inTransaction)
        return m_lastSequence;
    auto r = read(stLastVersion, {}, QStringLiteral("read version"));
    if (!r.ok())
        return r.error();
    ResultHolder hold{*r};
    return columnInt(*r, 0, 0);
}

Result<std::vector<std::pair<QString, QByteArray>>> PostgresStorage::dump()
{
    auto r = read(stDump, {}, QStringLiteral("dump"));
    if (!r.ok())
        return r.error();
    ResultHolder hold{*r};
    std::vector<std::pair<QString, QByteArray>> out;
    for (int i = 0; i < PQntuples(*r); ++i)
        out.emplace_back(columnText(*r, i, 0) + QLatin1Char('/') + columnText(*r, i, 1), columnBytes(*r, i, 2));
    return out;
}

Result<std::vector<QString>> PostgresStorage::pathsUnder(const QString& prefix)
{
    const auto end = pathsUnderEnd(prefix);
    if (!end.ok())
        return end.error();
    auto r = read(stPathsUnder, {text(prefix), text(*end)}, QStringLiteral("read"));
    if (!r.ok())
        return r.error();
    ResultHolder hold{*r};
    std::vector<QString> out;
    for (int i = 0; i < PQntuples(*r); ++i)
        out.push_back(columnText(*r, i, 0) + QLatin1Char('/') + columnText(*r, i, 1));
    return out;
}

Result<std::vector<DocumentStorage::LoggedChange>> PostgresStorage::changesSince(qint64 sequence, int limit)
{
    auto r = read(stChangesSince, {int64(sequence), int64(limit)}, QStringLiteral("read changes"));
    if (!r.ok())
        return r.error();
    ResultHolder hold{*r};
    std::vector<LoggedChange> out;
    for (int i = 0; i < PQntuples(*r); ++i) {
        LoggedChange c{columnInt(*r, i, 0), columnText(*r, i, 1), columnText(*r, i, 2),
                       std::nullopt,        columnInt(*r, i, 4),  columnInt(*r, i, 5)};
        if (!PQgetisnull(*r, i, 3))
            c.data = columnBytes(*r, i, 3);
        out.push_back(std::move(c));
    }
    return out;
}

Result<qint64> PostgresStorage::changeLogFloor()
{
    if (auto err = ensureConnected())
        return *err;
    auto r = query(stFloor, {}, QStringLiteral("read the change log floor"));
    if (!r.ok())
        return r.error();
    ResultHolder hold{*r};
    return columnInt(*r, 0, 0);
}

Status PostgresStorage::pruneChangeLog(qint64 keep)
{
    if (auto err = ensureConnected())
        return err;
    // The floor moves in the same transaction as the rows go, so a reader
    // that finds fewer rows also finds the floor past its place.
    const QByteArray sql = "BEGIN; "
                           "WITH newest AS (SELECT coalesce(max(seq), 0) AS top FROM mk_changes), "
                           "moved AS (INSERT INTO mk_meta(key, value) SELECT 'log_floor', top - " +
                           QByteArray::number(keep) +
                           " + 1 FROM newest "
                           "WHERE top - " +
                           QByteArray::number(keep) +
                           " + 1 > coalesce((SELECT value FROM mk_meta WHERE key = 'log_floor'), 0) "
                           "ON CONFLICT (key) DO UPDATE SET value = excluded.value RETURNING value) "
                           "DELETE FROM mk_changes WHERE seq < (SELECT value FROM moved); COMMIT";
    ResultHolder r{run(sql.constData())};
    if (PQresultStatus(r.r) != PGRES_COMMAND_OK) {
        Error e = errorFrom(r.r, m_conn, QStringLiteral("prune the change log"));
        if (PQstatus(m_conn) == CONNECTION_OK)
            PQclear(run("ROLLBACK"));
        return e;
    }
    return std::nullopt;
}

Status PostgresStorage::begin()
{
    if (auto err = ensureConnected())
        return err;
    m_pending.clear();
    m_commitSequence = 0;
    // Once the lock is held no other process commits, so the newest
    // sequence and the indexed fields read here stay true until our commit.
    const QByteArray sql = "BEGIN; SELECT pg_advisory_xact_lock(" + QByteArray::number(commitLock) +
                           "), (SELECT coalesce(max(seq), 0) FROM mk_changes)::text, "
                           "(SELECT count(*) FROM mk_indexed_fields)::text";
    bool timedOut = false;
    ResultHolder r{run(sql.constData(), &timedOut)};
    if (!timedOut && PQstatus(m_conn) != CONNECTION_OK) {
        // The server dropped the connection while we were idle (a restart, an
        // administrator's terminate): nothing of this transaction was sent
        // yet, so connecting again and starting over is safe.
        if (auto err = reconnect())
            return err;
        PQclear(r.r);
        r.r = run(sql.constData());
    }
    if (PQresultStatus(r.r) != PGRES_TUPLES_OK || PQntuples(r.r) != 1) {
        Error e = errorFrom(r.r, m_conn, QStringLiteral("begin"));
        rollback();
        return e;
    }
    m_lastSequence = QByteArray(PQgetvalue(r.r, 0, 1)).toLongLong();
    m_indexedFieldCount = QByteArray(PQgetvalue(r.r, 0, 2)).toLongLong();
    m_inTransaction = true;
    return std::nullopt;
}

Status PostgresStorage::commit()
{
    // The queued writes, the notification and the COMMIT travel in one round
    // trip; the notification goes out with the commit, or not at all. A
    // failed write aborts what follows it, so nothing commits.
    if (m_commitSequence > 0)
        queue(stNotify, {QByteArray(kChannel), QByteArray::number(m_commitSequence)});
    queue(stCommit, {});
    const Status status = flush();
    m_inTransaction = false;
    return status;
}

void PostgresStorage::rollback()
{
    m_pending.clear();
    m_inTransaction = false;
    if (PQstatus(m_conn) != CONNECTION_OK || PQtransactionStatus(m_conn) == PQTRANS_IDLE)
        return;
    ResultHolder r{run("ROLLBACK")};
}

Status PostgresStorage::put(QStringView collection, QStringView id, QByteArrayView data, qint64 version,
                            qint64 createTime, qint64 updateTime)
{
    m_commitSequence = std::max(m_commitSequence, version);
    queue(stPut,
          {text(collection), text(id), data.toByteArray(), int64(version), int64(createTime), int64(updateTime)});
    return std::nullopt;
}

Status PostgresStorage::remove(QStringView collection, QStringView id, qint64 version)
{
    m_commitSequence = std::max(m_commitSequence, version);
    queue(stRemove, {text(collection), text(id), int64(version)});
    return std::nullopt;
}

Status PostgresStorage::addIndexEntry(QStringView collection, const QString& field, const QByteArray& key,
                                      QStringView id)
{
    queue(stIndexAdd, {text(collection), text(field), key, text(id)});
    return std::nullopt;
}

Status PostgresStorage::removeIndexEntry(QStringView collection, const QString& field, const QByteArray& key,
                                         QStringView id)
{
    queue(stIndexRemove, {text(collection), text(field), key, text(id)});
    return std::nullopt;
}

Status PostgresStorage::markIndexed(const QString& collection, const QString& field)
{
    queue(stMarkIndexed, {text(collection), text(field)});
    return std::nullopt;
}

Result<KeptWriteRecords> PostgresStorage::keptWriteRecords(const KeptWrite& write)
{
    auto r = read(
        stKeptWriteState,
        {text(write.device), int64(write.sequence), int64(write.after), text(write.digest), text(write.afterDigest)},
        QStringLiteral("read the kept writes"));
    if (!r.ok())
        return r.error();
    ResultHolder hold{*r};
    KeptWriteRecords records;
    records.plainAcknowledged = columnInt(*r, 0, 0);
    records.plainWrite = columnInt(*r, 0, 1) != 0;
    records.plainAfter = columnInt(*r, 0, 2) != 0;
    records.sameWrite = columnInt(*r, 0, 3) != 0;
    records.sameAfter = columnInt(*r, 0, 4) != 0;
    records.otherWrite = columnInt(*r, 0, 5) != 0;
    return records;
}

Status PostgresStorage::recordKeptWrite(const KeptWrite& write)
{
    if (!write.digest.isEmpty()) {
        if (write.acknowledged > 0) {
            queue(stKeptWriteTrim, {text(write.device), int64(write.acknowledged)});
            queue(stKeptDigestTrim, {text(write.device), int64(write.acknowledged - kKeptWriteHistory)});
        }
        queue(stKeptDigestRecord, {text(write.device), int64(write.sequence), text(write.digest)});
        return std::nullopt;
    }
    if (write.acknowledged > 0) {
        queue(stKeptWriteMark, {text(write.device), int64(write.acknowledged)});
        queue(stKeptWriteTrim, {text(write.device), int64(write.acknowledged)});
    }
    queue(stKeptWriteRecord, {text(write.device), int64(write.sequence)});
    return std::nullopt;
}

} // namespace mk::docdb
