#pragma once

#include <QByteArray>
#include <QDeadlineTimer>

struct pg_conn;
struct pg_result;

namespace mk::pg {

// How long the server waits on its database, wherever it talks to it.
//
// Invariant: no call into the database waits unbounded: a connection attempt
// gives up after kConnectTimeoutSeconds, the database ends a statement after
// kStatementTimeoutMs, and a statement whose answer does not come within
// kAnswerWithinMs (a database that hangs, or a network hop that stalls and
// so never lets the database's own limit be heard) is given up on the
// client's side, its connection dropped; an idle connection the database
// said something to, or closed, is opened anew before a statement uses it.
inline constexpr int kConnectTimeoutSeconds = 5;
inline constexpr int kStatementTimeoutMs = 15'000;
inline constexpr int kAnswerWithinMs = kStatementTimeoutMs + 5'000;

// Opens a connection from the operator's connection string (whose own
// settings win over these defaults) with a connect timeout and TCP
// keepalives; once open, its statements carry the statement timeout and the
// database's notices go to the server's log, one line each. Never null; the
// caller checks PQstatus.
pg_conn* connectBounded(const QByteArray& connectionString, int connectTimeoutSeconds = kConnectTimeoutSeconds);

// The result of what was sent on `conn` (with PQsendQuery and the like):
// the first failure among its results, else the last. Null when the answer
// did not come before `deadline` (*timedOut set; the connection is then
// abandoned) or the connection broke.
pg_result* awaitResult(pg_conn* conn, QDeadlineTimer deadline, bool* timedOut = nullptr);

// The next result on `conn`, as PQgetResult gives it (null between the
// statements of a pipeline and at the end), waiting at most until
// `deadline`: then null, *timedOut set and the connection abandoned.
pg_result* nextResult(pg_conn* conn, const QDeadlineTimer& deadline, bool* timedOut);

// Ends a connection that cannot be trusted any more: PQstatus says so, and
// its error message tells how it ended.
void abandon(pg_conn* conn);

// Whether an idle connection can still be used: false when it broke or the
// database sent it something unasked (a connection being terminated says so
// before it closes).
bool idleConnectionUsable(pg_conn* conn);

} // namespace mk::pg
