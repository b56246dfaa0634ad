#include "cloud/postgres/PgBounds.h"

#include <QLoggingCategory>
#include <QString>
#include <libpq-fe.h>
#include <poll.h>
#include <sys/socket.h>

namespace mk::pg {

Q_LOGGING_CATEGORY(lcPgNotice, "mk.postgres")

namespace {

// TCP keepalives: a peer that went away without a word is found within
// about a minute, not after the kernel's two hours.
constexpr const char* kKeepalivesIdleSeconds = "30";
constexpr const char* kKeepalivesIntervalSeconds = "10";
constexpr const char* kKeepalivesCount = "3";
// Data sent and not acknowledged for this long ends the connection.
constexpr const char* kTcpUserTimeoutMs = "30000";

void logNotice(void*, const char* message)
{
    // libpq's text ends with a newline and may run over several lines: one
    // line in the server's own log.
    const QString text = QString::fromUtf8(message).simplified();
    if (!text.isEmpty())
        qCWarning(lcPgNotice).noquote() << "the database says:" << text;
}

// Waits until `conn`'s socket is ready for `events`; false at the deadline.
bool waitFor(pg_conn* conn, short events, const QDeadlineTimer& deadline)
{
    for (;;) {
        pollfd fd{PQsocket(conn), events, 0};
        const qint64 left = deadline.remainingTime();
        const int ready = ::poll(&fd, 1, left < 0 ? -1 : int(std::min<qint64>(left, 60'000)));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return true; // Let libpq find the fault.
        if (ready == 0 && deadline.hasExpired())
            return false;
    }
}

} // namespace

pg_conn* connectBounded(const QByteArray& connectionString, int connectTimeoutSeconds)
{
    const QByteArray timeout = QByteArray::number(connectTimeoutSeconds);
    // Processed in order, the connection string last: what the operator set
    // there wins.
    const char* keys[] = {"connect_timeout",  "keepalives",       "keepalives_idle", "keepalives_interval",
                          "keepalives_count", "tcp_user_timeout", "dbname",          nullptr};
    const char* values[] = {timeout.constData(),
                            "1",
                            kKeepalivesIdleSeconds,
                            kKeepalivesIntervalSeconds,
                            kKeepalivesCount,
                            kTcpUserTimeoutMs,
                            connectionString.constData(),
                            nullptr};
    pg_conn* conn = PQconnectdbParams(keys, values, 1);
    if (PQstatus(conn) != CONNECTION_OK)
        return conn;
    PQsetNoticeProcessor(conn, &logNotice, nullptr);
    const QByteArray settings = "SET client_min_messages = warning; SET statement_timeout = " +
                                QByteArray::number(kStatementTimeoutMs);
    bool timedOut = false;
    PGresult* result = PQsendQuery(conn, settings.constData()) == 1
                           ? awaitResult(conn, QDeadlineTimer(qint64(connectTimeoutSeconds) * 1000), &timedOut)
                           : nullptr;
    if (PQresultStatus(result) != PGRES_COMMAND_OK)
        abandon(conn);
    PQclear(result);
    return conn;
}

void abandon(pg_conn* conn)
{
    if (!conn || PQstatus(conn) != CONNECTION_OK)
        return;
    // libpq then finds the end itself and says so in its error message.
    ::shutdown(PQsocket(conn), SHUT_RDWR);
    PQconsumeInput(conn);
}

pg_result* awaitResult(pg_conn* conn, QDeadlineTimer deadline, bool* timedOut)
{
    if (timedOut)
        *timedOut = false;
    const auto giveUp = [&](PGresult* kept) {
        PQclear(kept);
        abandon(conn);
        if (timedOut)
            *timedOut = true;
        return nullptr;
    };
    // What the statement still has to send.
    for (;;) {
        const int flushed = PQflush(conn);
        if (flushed == 0)
            break;
        if (flushed < 0)
            return PQgetResult(conn);
        if (!waitFor(conn, POLLIN | POLLOUT, deadline))
            return giveUp(nullptr);
        if (!PQconsumeInput(conn))
            break;
    }
    PGresult* kept = nullptr;
    for (;;) {
        while (PQisBusy(conn)) {
            if (!waitFor(conn, POLLIN, deadline))
                return giveUp(kept);
            if (!PQconsumeInput(conn))
                break;
        }
        PGresult* next = PQgetResult(conn);
        if (!next)
            break;
        const auto failed = [](const PGresult* r) {
            const auto s = PQresultStatus(r);
            return s == PGRES_FATAL_ERROR || s == PGRES_BAD_RESPONSE;
        };
        if (kept && failed(kept) && !failed(next)) {
            PQclear(next);
        } else {
            PQclear(kept);
            kept = next;
        }
        if (PQstatus(conn) == CONNECTION_BAD)
            break;
    }
    return kept;
}

pg_result* nextResult(pg_conn* conn, const QDeadlineTimer& deadline, bool* timedOut)
{
    *timedOut = false;
    while (PQisBusy(conn)) {
        if (!waitFor(conn, POLLIN, deadline)) {
            abandon(conn);
            *timedOut = true;
            return nullptr;
        }
        if (!PQconsumeInput(conn))
            break;
    }
    return PQgetResult(conn);
}

bool idleConnectionUsable(pg_conn* conn)
{
    if (!conn || PQstatus(conn) != CONNECTION_OK)
        return false;
    pollfd fd{PQsocket(conn), POLLIN, 0};
    if (::poll(&fd, 1, 0) <= 0)
        return true;
    // Nothing is asked of an idle connection: what came is the database
    // ending it (its notice is logged as it is read), or the end itself.
    PQconsumeInput(conn);
    return false;
}

} // namespace mk::pg
