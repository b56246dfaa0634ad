/*
 * Sends statements over one PostgreSQL connection and turns their binary answers into Qt values. A
 * statement takes the recursive mutex, has ready() check or reopen the connection, is sent, and
 * waits in awaitRows() for a result that Rows then owns. A timeout drops the connection and starts
 * a quiet period, held in m_quietUntil, in which ready() does not reconnect. transaction() keeps
 * the mutex throughout and sets m_inTransaction, which rules out reopening and repeating until it
 * ends.
 */
#include "cloud/postgres/PgConnection.h"

#include "cloud/postgres/PgBounds.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QtEndian>
#include <libpq-fe.h>
#include <utility>

namespace mk::pg {

Q_LOGGING_CATEGORY(lcPg, "mk.postgres")

namespace {

// PostgreSQL's fixed numbers for its built-in types text, bytea and bigint. Sent with each
// parameter, they spare the database from inferring its type.
constexpr unsigned int textOid = 25;
constexpr unsigned int byteaOid = 17;
constexpr unsigned int int8Oid = 20;

// The primary message and its code only: the detail of a failed statement
// can quote the values it was given (an e-mail, a digest).
QString errorOf(const PGresult* result, const PGconn* conn)
{
    const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    const char* code = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    // Without a primary message, as when there is no result at all, the connection's own text is
    // used, folded into one line for the log.
    if (!primary)
        return QString::fromUtf8(PQerrorMessage(conn)).simplified();
    return QStringLiteral("%1 (%2)").arg(QString::fromUtf8(primary), QString::fromLatin1(code ? code : "?"));
}

} // namespace

Param Param::text(const QString& s)
{
    return {textOid, s.toUtf8(), false};
}

Param Param::bytes(const QByteArray& b)
{
    return {byteaOid, b, false};
}

Param Param::int64(qint64 v)
{
    // The binary form of a bigint is eight bytes, highest first: 258 goes out as six zero bytes,
    // then 01 02.
    QByteArray out(8, Qt::Uninitialized);
    qToBigEndian(v, out.data());
    return {int8Oid, out, false};
}

Param Param::null64()
{
    // A null keeps its type, so the statement sees a bigint parameter whether or not it has a
    // value.
    return {int8Oid, {}, true};
}

Param Param::nullBytes()
{
    return {byteaOid, {}, true};
}

Rows::Rows(pg_result* result) : m_result(result) {}

Rows::~Rows()
{
    PQclear(m_result);
}

// The source is left without a result, so that one destructor alone clears it.
Rows::Rows(Rows&& other) noexcept : m_result(std::exchange(other.m_result, nullptr)) {}

Rows& Rows::operator=(Rows&& other) noexcept
{
    if (this != &other) {
        PQclear(m_result);
        m_result = std::exchange(other.m_result, nullptr);
    }
    return *this;
}

int Rows::count() const
{
    return m_result ? PQntuples(m_result) : 0;
}

qint64 Rows::affected() const
{
    // The count arrives as text, and is empty for a statement that has none; the conversion then
    // gives 0.
    return m_result ? QByteArray(PQcmdTuples(m_result)).toLongLong() : 0;
}

bool Rows::isNull(int row, int column) const
{
    return PQgetisnull(m_result, row, column) != 0;
}

QString Rows::text(int row, int column) const
{
    // An SQL NULL reads as an empty string here, and as empty bytes below; isNull() is what tells
    // it from an empty value.
    return QString::fromUtf8(PQgetvalue(m_result, row, column), PQgetlength(m_result, row, column));
}

QByteArray Rows::bytes(int row, int column) const
{
    return QByteArray(PQgetvalue(m_result, row, column), PQgetlength(m_result, row, column));
}

qint64 Rows::int64(int row, int column) const
{
    const char* v = PQgetvalue(m_result, row, column);
    // The column's width picks the type: 8 bytes for bigint, 4 for integer, 2 for smallint, 1 for
    // boolean. Signed reads keep negative values, so a smallint FF FF gives -1. An SQL NULL has
    // length 0 and gives 0.
    switch (PQgetlength(m_result, row, column)) {
    case 8: return qFromBigEndian<qint64>(v);
    case 4: return qFromBigEndian<qint32>(v);
    case 2: return qFromBigEndian<qint16>(v);
    case 1: return v[0];
    default: return 0;
    }
}

std::optional<QString> settingsMistake(const QString& why)
{
    // The patterns match the wording of the reason, and the quoted name is carried into the
    // answer: role "app" does not exist names app. A reason worded any other way falls through to
    // nullopt.
    static const QRegularExpression role(QStringLiteral("role \"([^\"]*)\" does not exist"));
    static const QRegularExpression database(QStringLiteral("database \"([^\"]*)\" does not exist"));
    static const QRegularExpression password(QStringLiteral("password authentication failed for user \"([^\"]*)\""));
    if (const auto m = role.match(why); m.hasMatch())
        return QStringLiteral("the database role \"%1\" does not exist").arg(m.captured(1));
    if (const auto m = database.match(why); m.hasMatch())
        return QStringLiteral("the database \"%1\" does not exist").arg(m.captured(1));
    if (const auto m = password.match(why); m.hasMatch())
        return QStringLiteral("the database refused the password of the role \"%1\"").arg(m.captured(1));
    // Peer and ident authentication match the system user running the
    // server against the role: starting again as the same user never passes.
    static const QRegularExpression systemUser(
        QStringLiteral("(?:Peer|Ident) authentication failed for user \"([^\"]*)\""));
    if (const auto m = systemUser.match(why); m.hasMatch())
        return QStringLiteral("the database does not let this system user connect as the role \"%1\" (see its "
                              "pg_hba.conf and pg_ident.conf)")
            .arg(m.captured(1));
    if (why.contains(QLatin1String("no pg_hba.conf entry")))
        return QStringLiteral("the database does not let this role connect from this host (see its pg_hba.conf)");
    for (const char* malformed : {"invalid connection option", "missing \"=\" after", "invalid URI",
                                  "unterminated quoted string", "invalid integer value"})
        if (why.contains(QLatin1String(malformed)))
            return QStringLiteral("the database connection string is not valid (%1)").arg(QLatin1String(malformed));
    return std::nullopt;
}

std::shared_ptr<Connection> Connection::open(const QString& connectionString, QString* why)
{
    std::shared_ptr<Connection> connection(new Connection(connectionString));
    if (!connection->connect()) {
        // Copied before returning, because the failed connection and its message are destroyed on
        // the way out.
        if (why)
            *why = connection->m_lastError;
        return nullptr;
    }
    return connection;
}

Connection::~Connection()
{
    PQfinish(m_conn);
}

bool Connection::connect()
{
    // The old connection is closed first. A failed new one stays in m_conn too, where its status
    // can still be read, until the next attempt or the destructor frees it.
    PQfinish(m_conn);
    m_conn = connectBounded(m_connectionString.toUtf8(), m_connectTimeoutSeconds);
    if (PQstatus(m_conn) != CONNECTION_OK) {
        m_lastError = QStringLiteral("cannot connect to the PostgreSQL database: %1")
                          .arg(QString::fromUtf8(PQerrorMessage(m_conn)).simplified());
        return false;
    }
    return true;
}

// Called with m_mutex held, right before each send. Outside a transaction it may replace m_conn,
// so a pointer to the connection must not be kept across it.
bool Connection::ready()
{
    // Inside a transaction the connection is the transaction's: one lost on
    // the way is not opened again under it.
    if (m_inTransaction)
        return PQstatus(m_conn) == CONNECTION_OK;
    if (idleConnectionUsable(m_conn))
        return true;
    // A timer never set counts as expired, so the quiet period holds nothing back until a wait has
    // gone unheard.
    if (!m_quietUntil.hasExpired()) {
        m_lastError = QStringLiteral("the PostgreSQL database was not heard a moment ago; not tried again yet");
        return false;
    }
    // With the default 5 s connect timeout the limit is 2500 ms: a failure after 5 s starts the
    // quiet period, one after 10 ms does not.
    QElapsedTimer took;
    took.start();
    if (connect())
        return true;
    // Refused at once (the database is down, or starting): tried again by
    // the next call, which is served as soon as it is back.
    if (took.elapsed() >= m_connectTimeoutSeconds * 1000 / 2)
        m_quietUntil = QDeadlineTimer(m_quietAfterUnheardMs);
    return false;
}

Rows Connection::awaitRows(bool sent)
{
    bool timedOut = false;
    // An unsent statement leaves a null result, whose status libpq reports as a fatal error, so
    // callers need no separate check. On a timeout awaitResult() has already abandoned the
    // connection, and a later ready() finds it unusable.
    PGresult* result = sent ? awaitResult(m_conn, QDeadlineTimer(m_answerWithinMs), &timedOut) : nullptr;
    if (timedOut) {
        m_timedOut = true;
        m_quietUntil = QDeadlineTimer(m_quietAfterUnheardMs);
    }
    return Rows(result);
}

void Connection::setBounds(int connectTimeoutSeconds, int answerWithinMs, int quietAfterUnheardMs)
{
    // Waits for a running statement or transaction to finish. A quiet period already begun keeps
    // its old end; a length of 0 makes new ones expire at once.
    std::lock_guard lock(m_mutex);
    m_connectTimeoutSeconds = connectTimeoutSeconds;
    m_answerWithinMs = answerWithinMs;
    m_quietAfterUnheardMs = quietAfterUnheardMs;
}

QString Connection::lastError() const
{
    std::lock_guard lock(m_mutex);
    // A success does not clear the text, so it has meaning after a failed call.
    return m_lastError;
}

std::optional<Rows> Connection::exec(const char* sql, const std::vector<Param>& params)
{
    // The mutex is recursive because work run by transaction() comes back here on the same thread.
    std::lock_guard lock(m_mutex);
    std::vector<unsigned int> types;
    std::vector<const char*> values;
    std::vector<int> lengths;
    // Format 1 is binary, matching what Param builds; the last argument of the send asks for
    // binary results, which Rows::int64() depends on. The value pointers refer into params, which
    // outlives both attempts.
    std::vector<int> formats(params.size(), 1);
    for (const Param& p : params) {
        types.push_back(p.type);
        // An empty value still needs an address: NULL stands for SQL NULL.
        values.push_back(p.null ? nullptr : (p.value.isEmpty() ? "" : p.value.constData()));
        lengths.push_back(int(p.value.size()));
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!ready())
            break;
        // Cleared for each attempt, since awaitRows() sets this flag but does not reset it.
        m_timedOut = false;
        Rows rows = awaitRows(PQsendQueryParams(m_conn, sql, int(params.size()), types.data(), values.data(),
                                                lengths.data(), formats.data(), 1) == 1);
        const auto status = PQresultStatus(rows.m_result);
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
            return rows;
        m_lastError =
            m_timedOut
                ? QStringLiteral("the PostgreSQL database did not answer within %1 s").arg(m_answerWithinMs / 1000)
                : errorOf(rows.m_result, m_conn);
        // A dropped connection is opened again once, outside a transaction;
        // any other failure is the statement's, and one that took all the
        // time there is is not tried again.
        if (m_timedOut || PQstatus(m_conn) == CONNECTION_OK || m_inTransaction)
            break;
    }
    qCWarning(lcPg).noquote() << "a statement failed:" << m_lastError;
    return std::nullopt;
}

bool Connection::script(const char* sql)
{
    std::lock_guard lock(m_mutex);
    if (!ready())
        return false;
    m_timedOut = false;
    // The plain query call takes several statements in one text, which the parameter form does
    // not. awaitResult() returns the first failure among them, so one bad statement fails the
    // script. Unlike exec(), this makes no second attempt.
    Rows rows = awaitRows(PQsendQuery(m_conn, sql) == 1);
    const auto status = PQresultStatus(rows.m_result);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return true;
    m_lastError = errorOf(rows.m_result, m_conn);
    qCWarning(lcPg).noquote() << "a script failed:" << m_lastError;
    return false;
}

bool Connection::transaction(const std::function<bool(Connection&)>& work)
{
    std::lock_guard lock(m_mutex);
    // Sent before the flag is set, so a connection lost while idle can still be reopened for it.
    if (!exec("BEGIN"))
        return false;
    // Until COMMIT is through: a connection lost on the way must not be
    // opened again and the COMMIT sent on it as if nothing had happened.
    m_inTransaction = true;
    // When work returns false, COMMIT is not sent. work must not call transaction() itself: the
    // inner COMMIT would end the outer transaction and the flag would be cleared too early.
    const bool done = work(*this) && exec("COMMIT");
    m_inTransaction = false;
    // Sent directly, not through exec(), which could reopen the connection and would overwrite
    // m_lastError if it failed. On a lost connection there is nothing to send, as the database
    // drops an uncommitted transaction with its session.
    if (!done && PQstatus(m_conn) == CONNECTION_OK && PQsendQuery(m_conn, "ROLLBACK") == 1)
        PQclear(awaitResult(m_conn, QDeadlineTimer(m_answerWithinMs)));
    return done;
}

} // namespace mk::pg
