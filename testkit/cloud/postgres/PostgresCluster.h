#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace mk::cloud::testkit {

// A throwaway PostgreSQL cluster for tests and benchmarks: its own data folder
// in a temporary directory, reachable only through a Unix socket in that
// folder, stopped (and the folder removed) when the process ends. One cluster
// serves every test of a process; each test takes a fresh database in it.
//
// The cluster is copied from a template that initdb fills once per machine
// and user (initdb costs most of a start), and a start first stops clusters
// whose test process died without stopping them.
class PostgresCluster {
public:
    // The process's cluster, started on first use. Null when it cannot run;
    // *whyNot then says why (the binaries are missing, or a start failed).
    static PostgresCluster* shared(QString* whyNot = nullptr);

    // A cluster of the caller's own, for a test that stops and starts it;
    // null (with *whyNot) as for shared().
    static std::unique_ptr<PostgresCluster> startOwn(QString* whyNot = nullptr);
    // Stops the cluster at once, as a crash would (every connection cut, no
    // checkpoint), and starts it again on the same folder and socket.
    void stopImmediately() { stop(); }
    // Starts it again on the same data and socket; false with *whyNot.
    bool startAgain(QString* whyNot = nullptr);

    ~PostgresCluster();
    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;

    // The folder of the Unix socket.
    QString socketDir() const { return m_dir.path(); }
    // A libpq connection string for the database.
    QString connectionString(const QString& database) const;
    // Creates an empty database with a name never used before in this
    // cluster and returns its connection string; empty (and *error set) when
    // the server refuses.
    QString createDatabase(QString* error = nullptr);

    // Whether commits to the database wait for their log record to reach the
    // operating system, as a real server's do: what was acknowledged then
    // outlives an immediate stop of the cluster (the cluster's default skips
    // that wait for speed).
    bool makeDurable(const QString& connection, QString* error = nullptr);

    // Where the PostgreSQL programs live, or empty when they are missing.
    static QString binDir();

private:
    PostgresCluster() = default;
    bool start(QString* whyNot);
    // Runs pg_ctl start on the data folder.
    bool launch(QString* whyNot);
    void stop();

    QTemporaryDir m_dir;
    bool m_running = false;
    bool m_commitsSurviveStops = false;
    int m_nextDatabase = 1;
};

} // namespace mk::cloud::testkit
