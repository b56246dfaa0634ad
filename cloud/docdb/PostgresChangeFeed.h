#pragma once

#include "cloud/docdb/Error.h"
#include "cloud/postgres/PgBounds.h"

#include <QObject>
#include <QTimer>
#include <memory>

struct pg_conn;
class QSocketNotifier;

namespace mk::docdb {

// Hears the commits of every process on a PostgreSQL database: a connection
// of its own LISTENs on the storage's channel and announces each notified
// sequence number. Notifications only wake the engine; the change log is
// what it reads, so one lost or merged notification loses nothing. A slow
// poll covers notifications lost with a dropped connection, which is
// reopened with backoff.
//
// Invariant: no call of the feed waits on the database unbounded: opening
// its connection gives up after the connect timeout, and its LISTEN is
// given up on (the connection dropped, tried again later) when no answer
// came within answerWithinMs, as for every other statement of the server.
class PostgresChangeFeed : public QObject {
    Q_OBJECT
public:
    explicit PostgresChangeFeed(QString connection, int answerWithinMs = pg::kAnswerWithinMs,
                                QObject* parent = nullptr);
    ~PostgresChangeFeed() override;

    // Connects and listens; an error when the database cannot be reached (the
    // feed keeps trying in the background).
    Status start();
    bool isListening() const;

    // Without a notification for this long, the feed says so anyway.
    static constexpr int kPollMs = 1000;

signals:
    // Some commit up to `sequence` (0: unknown, look anyway) happened.
    void committed(qint64 sequence);

private:
    Status connectNow();
    void drop();
    void readNotifications();
    void retryLater();

    QString m_connection;
    int m_answerWithinMs;
    pg_conn* m_conn = nullptr;
    std::unique_ptr<QSocketNotifier> m_notifier;
    // Children, so they go along when the feed moves to a thread of its own.
    QTimer m_poll{this};
    QTimer m_retry{this};
    int m_backoffMs = 100;
};

} // namespace mk::docdb
