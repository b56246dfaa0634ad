/*
 * Runs a private PostgreSQL server by driving its command-line programs. A start checks for the
 * binaries, clears away clusters of dead processes, makes sure the template folder exists, copies
 * it into a temporary directory and launches the server there. shared() keeps one cluster for the
 * process and remembers a failure, while startOwn() gives the caller a separate one that can be
 * stopped and started again on the same data. Tests then reach the server through libpq connection
 * strings that name the socket folder. When the tests run as root, the programs and the folders
 * they write to are handed to an unprivileged account.
 */
#include "testkit/cloud/postgres/PostgresCluster.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <cerrno>
#include <csignal>
#include <libpq-fe.h>
#include <memory>
#include <pwd.h>
#include <unistd.h>

namespace mk::cloud::testkit {

namespace {

constexpr auto kVersion = "15";

// PostgreSQL refuses to run as root; a root test run starts it as this
// account instead.
struct RunAs {
    QString user; // empty: as ourselves
    uid_t uid = 0;
    gid_t gid = 0;
};

RunAs runAs()
{
    if (geteuid() != 0)
        return {QString(), geteuid(), getegid()};
    // The first account that exists wins; the numeric fallback below serves a system that has
    // neither.
    for (const char* name : {"postgres", "nobody"})
        if (const passwd* pw = getpwnam(name))
            return {QString::fromLatin1(name), pw->pw_uid, pw->pw_gid};
    return {QStringLiteral("nobody"), 65534, 65534};
}

// Runs a PostgreSQL program (as the account above); the output on failure.
bool runTool(const QString& program, const QStringList& args, QString* output, int timeoutMs = 60'000)
{
    const RunAs who = runAs();
    QProcess p;
    // Error messages go to stderr, so both streams are merged for the caller to report.
    p.setProcessChannelMode(QProcess::MergedChannels);
    QStringList full = args;
    QString exe = program;
    if (!who.user.isEmpty()) {
        // As root the command becomes "setpriv --reuid=N --regid=N --clear-groups program
        // args...". Clearing the groups matters because changing the uid and gid alone would leave
        // root's supplementary groups in place.
        full = QStringList{QStringLiteral("--reuid=%1").arg(who.uid), QStringLiteral("--regid=%1").arg(who.gid),
                           QStringLiteral("--clear-groups"), program} +
               args;
        exe = QStringLiteral("setpriv");
    }
    // Child processes of a test inherit no locale surprises.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    p.setProcessEnvironment(env);
    p.start(exe, full);
    const bool finished = p.waitForFinished(timeoutMs);
    if (output)
        *output = QString::fromLocal8Bit(p.readAll());
    // A program that could not be started or ran past the timeout counts as failed, as does a
    // crash or a non-zero exit code.
    return finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool handOver(const QString& path)
{
    // A folder made by a root test run belongs to root, and the account that runs the tools could
    // not write into it. Only the folder itself changes owner, so this has to happen while it is
    // still empty.
    const RunAs who = runAs();
    if (who.user.isEmpty())
        return true;
    return ::chown(QFile::encodeName(path).constData(), who.uid, who.gid) == 0;
}

QString tool(const char* name)
{
    return PostgresCluster::binDir() + QLatin1Char('/') + QLatin1String(name);
}

// The initialised data folder every cluster starts as a copy of.
bool ensureTemplate(QString* template_, QString* whyNot)
{
    // The name holds the uid the tools run as, not always that of the test, and the major version:
    // uid 1000 with version 15 ends in "-1000-15". Users and versions thus never share a template.
    const QString dir = QDir::tempPath() +
                        QStringLiteral("/marrowick-pg-template-%1-%2").arg(runAs().uid).arg(kVersion);
    *template_ = dir;
    // The folder only appears under this name by the rename below, after initdb has succeeded, so
    // finding this file means the template is complete.
    if (QFileInfo::exists(dir + QStringLiteral("/PG_VERSION")))
        return true;
    // initdb into a private folder, then move it in place in one step: tests
    // of other processes may be doing the same right now.
    const QString scratch = dir + QStringLiteral(".tmp-%1").arg(getpid());
    // A process that died midway may have had the same pid and left its folder behind; initdb
    // refuses a data folder that is not empty.
    QDir(scratch).removeRecursively();
    if (!QDir().mkpath(scratch) || !handOver(scratch)) {
        *whyNot = QStringLiteral("cannot create %1").arg(scratch);
        return false;
    }
    QString out;
    if (!runTool(tool("initdb"),
                 {QStringLiteral("-D"), scratch + QStringLiteral("/data"), QStringLiteral("-A"),
                  QStringLiteral("trust"), QStringLiteral("-U"), QStringLiteral("marrowick"), QStringLiteral("-E"),
                  QStringLiteral("UTF8"), QStringLiteral("--locale=C"), QStringLiteral("--no-sync")},
                 &out)) {
        QDir(scratch).removeRecursively();
        *whyNot = QStringLiteral("initdb failed: %1").arg(out);
        return false;
    }
    // The scratch folder sits beside the target, so this is a plain rename within one file system.
    // It fails when another process has already put its filled template there; that one serves as
    // well, so only a failure with no template in place is an error.
    if (::rename(QFile::encodeName(scratch + QStringLiteral("/data")).constData(),
                 QFile::encodeName(dir).constData()) != 0 &&
        !QFileInfo::exists(dir + QStringLiteral("/PG_VERSION"))) {
        QDir(scratch).removeRecursively();
        *whyNot = QStringLiteral("cannot move the template cluster to %1").arg(dir);
        return false;
    }
    QDir(scratch).removeRecursively();
    return true;
}

// Stops and removes the clusters of test processes that ended without
// stopping theirs (a crash, a kill at a timeout).
void reapOrphans()
{
    // Captures the pid that start() puts into the folder name: "pg-4711-a1B2c3" yields 4711.
    // Template folders carry a word in that place and do not match, so they are never removed
    // here.
    static const QRegularExpression name(QStringLiteral("^marrowick-pg-(\\d+)-"));
    const QDir tmp(QDir::tempPath());
    for (const QString& entry : tmp.entryList({QStringLiteral("marrowick-pg-*")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        const auto m = name.match(entry);
        if (!m.hasMatch())
            continue;
        const pid_t owner = pid_t(m.captured(1).toLongLong());
        // Signal 0 only probes for the process. Success means it is alive, and an error such as
        // EPERM means it exists under another user; only ESRCH proves it gone. errno is read last
        // because it means something only after kill() has failed.
        if (owner == getpid() || ::kill(owner, 0) == 0 || errno != ESRCH)
            continue;
        const QString dir = tmp.filePath(entry);
        // The server keeps this file while it runs and a crash leaves it behind, so without it
        // there is nothing to stop.
        if (QFileInfo::exists(dir + QStringLiteral("/data/postmaster.pid")))
            runTool(tool("pg_ctl"),
                    {QStringLiteral("stop"), QStringLiteral("-D"), dir + QStringLiteral("/data"), QStringLiteral("-m"),
                     QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("-s")},
                    nullptr, 20'000);
        QDir(dir).removeRecursively();
    }
}

std::unique_ptr<PostgresCluster>& instance()
{
    // Built on the first call, which shared() makes before it registers its exit handler. Exit
    // handlers run in reverse order, so the handler still finds the pointer alive.
    static std::unique_ptr<PostgresCluster> cluster;
    return cluster;
}

} // namespace

QString PostgresCluster::binDir()
{
    const QString bin = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(kVersion);
    if (QFileInfo(bin + QStringLiteral("/initdb")).isExecutable() &&
        QFileInfo(bin + QStringLiteral("/pg_ctl")).isExecutable())
        return bin;
    return {};
}

PostgresCluster* PostgresCluster::shared(QString* whyNot)
{
    static QString failure;
    auto& cluster = instance();
    // A start is tried once per process. After a failure, later calls return null with the same
    // reason at once, instead of each test waiting for another attempt.
    if (!cluster && failure.isEmpty()) {
        std::unique_ptr<PostgresCluster> fresh(new PostgresCluster());
        if (fresh->start(&failure)) {
            cluster = std::move(fresh);
            // Stopped at exit even when a test forgets: a running postmaster
            // would outlive the process.
            std::atexit([] { instance().reset(); });
        } else if (failure.isEmpty()) {
            // The text doubles as the mark that a start was tried, so it must not stay empty.
            failure = QStringLiteral("the cluster did not start");
        }
    }
    if (!cluster && whyNot)
        *whyNot = failure;
    return cluster.get();
}

bool PostgresCluster::start(QString* whyNot)
{
    // Comes first because the steps below build their program paths from binDir().
    if (binDir().isEmpty()) {
        *whyNot = QStringLiteral("PostgreSQL %1 is not installed (no initdb/pg_ctl under /usr/lib/postgresql/%1/bin; "
                                 "scripts/setup installs it)")
                      .arg(kVersion);
        return false;
    }
    reapOrphans();
    QString templateDir;
    if (!ensureTemplate(&templateDir, whyNot))
        return false;
    // The pid in the name is what lets a later process recognise this folder as an orphan in
    // reapOrphans().
    m_dir = QTemporaryDir(QDir::tempPath() + QStringLiteral("/marrowick-pg-%1-XXXXXX").arg(getpid()));
    if (!m_dir.isValid() || !handOver(m_dir.path())) {
        *whyNot = QStringLiteral("cannot create a folder for the cluster");
        return false;
    }
    const QString data = m_dir.filePath(QStringLiteral("data"));
    QString out;
    // Copying through runTool() makes the files belong to the account that will run the server,
    // and -a keeps their modes: PostgreSQL refuses a data folder that is open to others. As "data"
    // does not exist yet, cp creates it as the copy itself and not as a folder around it.
    if (!runTool(QStringLiteral("cp"), {QStringLiteral("-a"), templateDir, data}, &out)) {
        *whyNot = QStringLiteral("cannot copy the template cluster: %1").arg(out);
        return false;
    }
    return launch(whyNot);
}

// No exit handler is registered here: the cluster stops when the caller's pointer is destroyed.
std::unique_ptr<PostgresCluster> PostgresCluster::startOwn(QString* whyNot)
{
    QString failure;
    std::unique_ptr<PostgresCluster> cluster(new PostgresCluster());
    // An immediate stop drops what the WAL writer still holds: commits
    // acknowledged must reach the log first, as on a real server.
    cluster->m_commitsSurviveStops = true;
    if (cluster->start(&failure))
        return cluster;
    if (whyNot)
        *whyNot = failure.isEmpty() ? QStringLiteral("the cluster did not start") : failure;
    return nullptr;
}

bool PostgresCluster::startAgain(QString* whyNot)
{
    // Starting a running cluster is a success that does nothing. Otherwise launch() reuses the
    // same folder, so connection strings handed out earlier work again, though open connections
    // were lost with the stop.
    if (m_running)
        return true;
    QString failure;
    const bool started = launch(&failure);
    if (!started && whyNot)
        *whyNot = failure;
    return started;
}

bool PostgresCluster::launch(QString* whyNot)
{
    const QString data = m_dir.filePath(QStringLiteral("data"));
    QString out;
    // Only a Unix socket in our folder; durability against a machine crash
    // is not worth its cost in a cluster thrown away after the run.
    const QString options = QStringLiteral("-k %1 -c listen_addresses='' -c fsync=off -c synchronous_commit=%2 "
                                           "-c full_page_writes=off -c shared_buffers=32MB -c max_connections=400")
                                .arg(m_dir.path(),
                                     m_commitsSurviveStops ? QStringLiteral("on") : QStringLiteral("off"));
    // With -w, pg_ctl returns only once the server accepts connections, so callers can connect
    // straight away.
    if (!runTool(tool("pg_ctl"),
                 {QStringLiteral("start"), QStringLiteral("-D"), data, QStringLiteral("-w"), QStringLiteral("-s"),
                  QStringLiteral("-l"), m_dir.filePath(QStringLiteral("server.log")), QStringLiteral("-o"), options},
                 &out)) {
        // The server writes its reason for not starting to its log, and pg_ctl mostly just reports
        // that it failed, so the log is added to the message.
        QFile log(m_dir.filePath(QStringLiteral("server.log")));
        if (log.open(QIODevice::ReadOnly))
            out += QString::fromLocal8Bit(log.readAll());
        *whyNot = QStringLiteral("pg_ctl start failed: %1").arg(out);
        return false;
    }
    m_running = true;
    return true;
}

bool PostgresCluster::makeDurable(const QString& connection, QString* error)
{
    // libpq hands back a connection object even when connecting fails. It carries the error text
    // and still needs PQfinish(), which is why both branches lead there.
    PGconn* conn = PQconnectdb(connection.toUtf8().constData());
    QString failure;
    if (PQstatus(conn) != CONNECTION_OK) {
        failure = QString::fromUtf8(PQerrorMessage(conn));
    } else {
        // A setting made on the database applies to sessions that begin afterwards; connections
        // already open, this one included, keep their old value.
        const QByteArray sql = "ALTER DATABASE \"" + QByteArray(PQdb(conn)) + "\" SET synchronous_commit = on";
        PGresult* r = PQexec(conn, sql.constData());
        if (PQresultStatus(r) != PGRES_COMMAND_OK)
            failure = QString::fromUtf8(PQresultErrorMessage(r));
        PQclear(r);
    }
    PQfinish(conn);
    if (!failure.isEmpty() && error)
        *error = failure;
    return failure.isEmpty();
}

void PostgresCluster::stop()
{
    if (!m_running)
        return;
    // Cleared so that a second stop, such as the destructor's after stopImmediately(), does
    // nothing and startAgain() knows it has to launch.
    m_running = false;
    runTool(tool("pg_ctl"),
            {QStringLiteral("stop"), QStringLiteral("-D"), m_dir.filePath(QStringLiteral("data")), QStringLiteral("-m"),
             QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("-s")},
            nullptr, 20'000);
}

PostgresCluster::~PostgresCluster()
{
    // Runs before the members are destroyed, so the server is down by the time m_dir deletes the
    // folder beneath it.
    stop();
}

QString PostgresCluster::connectionString(const QString& database) const
{
    // A host that begins with a slash is a socket folder to libpq, and the port merely forms the
    // socket's file name there. Clusters in different folders can therefore all use 5432.
    return QStringLiteral("host=%1 port=5432 user=marrowick dbname=%2").arg(m_dir.path(), database);
}

QString PostgresCluster::createDatabase(QString* error)
{
    // The number is used up even if the creation fails, so a name is never tried twice: mk_test_1,
    // then mk_test_2.
    const QString name = QStringLiteral("mk_test_%1").arg(m_nextDatabase++);
    // CREATE DATABASE needs a session in some existing database, and initdb always creates
    // "postgres".
    PGconn* conn = PQconnectdb(connectionString(QStringLiteral("postgres")).toUtf8().constData());
    QString failure;
    if (PQstatus(conn) != CONNECTION_OK) {
        failure = QString::fromUtf8(PQerrorMessage(conn));
    } else {
        PGresult* r = PQexec(conn, QStringLiteral("CREATE DATABASE %1").arg(name).toUtf8().constData());
        if (PQresultStatus(r) != PGRES_COMMAND_OK)
            failure = QString::fromUtf8(PQresultErrorMessage(r));
        PQclear(r);
    }
    PQfinish(conn);
    if (!failure.isEmpty()) {
        if (error)
            *error = failure;
        return {};
    }
    return connectionString(name);
}

} // namespace mk::cloud::testkit
