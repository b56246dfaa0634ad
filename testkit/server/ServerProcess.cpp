/*
 * Starts a program as a child process, reads its output line by line until one line names the
 * address it listens on, and later ends it by signal. start() stores that address, from which
 * webSocketUrl() derives its own, and gathers output that stop() completes. A descriptor limit has
 * to be set before start(), which hands it to the child. The waits block on the process itself, so
 * the caller needs no running event loop.
 */
#include "testkit/server/ServerProcess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <csignal>
#include <sys/resource.h>

namespace mk::server::testkit {

ServerProcess::~ServerProcess()
{
    if (m_process.state() != QProcess::NotRunning)
        stop();
}

bool ServerProcess::start(const QStringList& arguments, int timeoutMs)
{
    QStringList args = arguments;
    // Port 0 lets the system pick a free port, which is why the real address must be read from the
    // output. Only an item that is exactly "--listen" counts as given.
    if (!args.contains(QLatin1String("--listen")))
        args << QStringLiteral("--listen") << QStringLiteral("127.0.0.1:0");
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_STATE_HOME"), m_state.path());
    m_process.setProcessEnvironment(env);
    if (m_descriptorLimit > 0) {
        const rlim_t limit = rlim_t(m_descriptorLimit);
        // Runs in the child before the program is executed, so the test's own limit stays as it
        // is.
        m_process.setChildProcessModifier([limit] {
            const rlimit files{limit, limit};
            ::setrlimit(RLIMIT_NOFILE, &files);
        });
    }
    m_process.start(m_program, args);
    if (!m_process.waitForStarted(timeoutMs)) {
        m_output = m_process.errorString();
        return false;
    }
    static const QRegularExpression ready(QStringLiteral("listening on (\\S+)"));
    // Counted from here, after the wait for the process to start, so both waits together can take
    // longer than timeoutMs.
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // A failed wait ends the loop only when the process is gone; otherwise the deadline
        // decides. At least 1 ms is passed, since a negative time would wait without end.
        if (!m_process.canReadLine() && !m_process.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1))))
            if (m_process.state() == QProcess::NotRunning)
                break;
        while (m_process.canReadLine()) {
            const QString line = QString::fromUtf8(m_process.readLine());
            m_output += line;
            if (const auto m = ready.match(line); m.hasMatch()) {
                m_baseUrl = QUrl(m.captured(1));
                return true;
            }
        }
    }
    // Picks up a last line without a newline, often the reason why the program gave up.
    m_output += QString::fromUtf8(m_process.readAll());
    return false;
}

QUrl ServerProcess::webSocketUrl() const
{
    QUrl url = m_baseUrl;
    url.setScheme(url.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    url.setPath(QStringLiteral("/v1/docdb"));
    return url;
}

int ServerProcess::stop(int timeoutMs)
{
    if (m_process.state() == QProcess::NotRunning)
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    ::kill(pid_t(m_process.processId()), SIGTERM);
    if (!m_process.waitForFinished(timeoutMs)) {
        m_process.kill();
        m_process.waitForFinished(timeoutMs);
        return -1;
    }
    m_output += QString::fromUtf8(m_process.readAll());
    // A program that dies of the signal instead of exiting on it also gives -1.
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

double ServerProcess::residentMiB() const
{
    QFile status(QStringLiteral("/proc/%1/status").arg(m_process.processId()));
    // A line "VmRSS:   20480 kB" loses its six-character label, leaves "20480" before the space,
    // and gives 20 MiB. Without a running process the file does not open and the result is 0.
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return 0;
}

void ServerProcess::kill()
{
    m_process.kill();
    m_process.waitForFinished(10'000);
}

} // namespace mk::server::testkit
