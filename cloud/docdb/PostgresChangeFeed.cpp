/*
 * Keeps one libpq connection listening on the storage's channel and turns what arrives there into
 * the committed signal. start() sets the poll going and tries to connect; after that the socket
 * notifier drives readNotifications(), and a lost connection goes through drop() and retryLater()
 * back to connectNow(). A Status that holds a value is an error, so `if (connectNow())` is the
 * failure branch. Timers and notifier need a running event loop in the feed's thread.
 */
#include "cloud/docdb/PostgresChangeFeed.h"

#include "cloud/docdb/PostgresStorage.h"
#include "cloud/postgres/PgBounds.h"

#include <QSocketNotifier>
#include <libpq-fe.h>

namespace mk::docdb {

PostgresChangeFeed::PostgresChangeFeed(QString connection, int answerWithinMs, QObject* parent)
    : QObject(parent), m_connection(std::move(connection)), m_answerWithinMs(answerWithinMs)
{
    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, [this] { emit committed(0); });
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, [this] {
        if (connectNow())
            retryLater();
        else
            emit committed(0); // commits may have been missed meanwhile
    });
}

PostgresChangeFeed::~PostgresChangeFeed()
{
    drop();
}

Status PostgresChangeFeed::start()
{
    // Started before connecting, so committed(0) still goes out each interval while the database
    // is unreachable.
    m_poll.start();
    Status status = connectNow();
    if (status)
        retryLater();
    return status;
}

bool PostgresChangeFeed::isListening() const
{
    return m_conn && PQstatus(m_conn) == CONNECTION_OK;
}

Status PostgresChangeFeed::connectNow()
{
    drop();
    m_conn = pg::connectBounded(m_connection.toUtf8());
    if (PQstatus(m_conn) != CONNECTION_OK) {
        // Copied before drop(), because PQfinish frees the message along with the connection.
        const QString detail = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
        drop();
        return Error::unavailable(QStringLiteral("Cannot listen for commits: %1").arg(detail));
    }
    const QByteArray sql = QByteArray("LISTEN ") + PostgresStorage::kChannel;
    // A hop that stalls never lets the database's own statement limit be
    // heard: the answer is awaited within a bound of our own.
    bool timedOut = false;
    PGresult* r = PQsendQuery(m_conn, sql.constData())
                      ? pg::awaitResult(m_conn, QDeadlineTimer(m_answerWithinMs), &timedOut)
                      : nullptr;
    // A failed send leaves r null, which PQresultStatus reports as a fatal error, so it ends in
    // the !ok branch.
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    if (timedOut) {
        drop();
        return Error::unavailable(QStringLiteral("Cannot listen for commits: the database did not answer in time"));
    }
    if (!ok) {
        const QString detail = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
        drop();
        return Error::unavailable(QStringLiteral("Cannot listen for commits: %1").arg(detail));
    }
    PQsetnonblocking(m_conn, 1);
    m_backoffMs = 100;
    m_notifier = std::make_unique<QSocketNotifier>(PQsocket(m_conn), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &PostgresChangeFeed::readNotifications);
    return std::nullopt;
}

void PostgresChangeFeed::drop()
{
    // The notifier goes first: PQfinish closes the socket it watches.
    m_notifier.reset();
    if (m_conn) {
        PQfinish(m_conn);
        m_conn = nullptr;
    }
}

void PostgresChangeFeed::retryLater()
{
    m_retry.start(m_backoffMs);
    // Successive failures wait 100, 200, 400, 800, 1600, 3200, then 5000 ms; a successful LISTEN
    // resets this to 100.
    m_backoffMs = std::min(m_backoffMs * 2, 5000);
}

void PostgresChangeFeed::readNotifications()
{
    if (!m_conn)
        return;
    if (!PQconsumeInput(m_conn) || PQstatus(m_conn) != CONNECTION_OK) {
        drop();
        retryLater();
        return;
    }
    qint64 newest = -1;
    while (PGnotify* n = PQnotifies(m_conn)) {
        // Payloads 41, 43, 42 give a single committed(43); one that is no number parses as 0,
        // which still means "look anyway".
        newest = std::max(newest, QByteArray(n->extra).toLongLong());
        PQfreemem(n);
    }
    if (newest >= 0)
        emit committed(newest);
}

} // namespace mk::docdb
