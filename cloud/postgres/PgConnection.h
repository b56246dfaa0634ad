#pragma once

#include "cloud/postgres/PgBounds.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct pg_conn;
struct pg_result;

namespace mk::pg {

// One value sent beside a statement, never inside its text.
struct Param {
    unsigned int type = 0;
    QByteArray value;
    bool null = false;

    static Param text(const QString& s);
    static Param bytes(const QByteArray& b);
    static Param int64(qint64 v);
    static Param null64();
    static Param nullBytes();
};

// The rows a statement returned (binary format), and how many it changed.
class Rows {
public:
    Rows() = default;
    explicit Rows(pg_result* result);
    ~Rows();
    Rows(Rows&& other) noexcept;
    Rows& operator=(Rows&& other) noexcept;
    Rows(const Rows&) = delete;
    Rows& operator=(const Rows&) = delete;

    int count() const;
    // Rows an INSERT, UPDATE or DELETE touched.
    qint64 affected() const;
    bool isNull(int row, int column) const;
    QString text(int row, int column) const;
    QByteArray bytes(int row, int column) const;
    // bigint, integer, smallint or boolean columns.
    qint64 int64(int row, int column) const;

private:
    friend class Connection;
    pg_result* m_result = nullptr;
};

// A connection to the server's PostgreSQL database for its small state
// (accounts, sessions, the signing key). Every statement takes its values as
// parameters. Calls from several threads take turns; a connection the
// server dropped is opened again before the next statement outside a
// transaction. No call waits longer than its bounds (PgBounds.h).
//
// Invariant: once the database went unheard (a statement not answered in
// time, a connection not opened within half its timeout), the calls of the next
// quietAfterUnheardMs fail at once instead of each waiting its bounds
// again: callers queued behind one that waited, on any thread, do not wait
// as long in turn.
// Whether libpq's reason a connection failed is a mistake in the settings
// (a role or database that does not exist, a refused password, a host the
// database does not let in, a malformed connection string) rather than a
// database that is not there yet: then a sentence naming it, for an
// operator. Starting again does not mend those.
std::optional<QString> settingsMistake(const QString& whyNotConnected);

class Connection {
public:
    // nullptr, with the reason in *why, when the database cannot be reached.
    static std::shared_ptr<Connection> open(const QString& connectionString, QString* why = nullptr);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // nullopt when the statement failed (lastError() says why; it is logged
    // without the values).
    std::optional<Rows> exec(const char* sql, const std::vector<Param>& params = {});
    // Several statements without parameters (the schema's); false on failure.
    bool script(const char* sql);
    // Runs `work` between BEGIN and COMMIT; rolls back when it returns false
    // or a statement fails. Other threads wait meanwhile.
    bool transaction(const std::function<bool(Connection&)>& work);
    QString lastError() const;

    // How long this connection waits to connect and for an answer (see
    // PgBounds.h), and how long after the database went unheard calls fail
    // at once instead of trying again; a health check asks more quickly
    // than the rest, and every time.
    void setBounds(int connectTimeoutSeconds, int answerWithinMs, int quietAfterUnheardMs = kQuietAfterUnheardMs);
    static constexpr int kQuietAfterUnheardMs = 2'000;

private:
    explicit Connection(QString connectionString) : m_connectionString(std::move(connectionString)) {}
    bool connect();
    // Whether a statement may go now: the connection is opened again when
    // it broke or was ended while idle.
    bool ready();
    // The answer to what was just sent (when `sent`), within the bound.
    Rows awaitRows(bool sent);

    QString m_connectionString;
    pg_conn* m_conn = nullptr;
    bool m_inTransaction = false;
    bool m_timedOut = false;
    int m_connectTimeoutSeconds = kConnectTimeoutSeconds;
    int m_answerWithinMs = kAnswerWithinMs;
    int m_quietAfterUnheardMs = kQuietAfterUnheardMs;
    // Running since the database went unheard: no connection is tried
    // before it expires.
    QDeadlineTimer m_quietUntil;
    QString m_lastError;
    mutable std::recursive_mutex m_mutex;
};

} // namespace mk::pg
