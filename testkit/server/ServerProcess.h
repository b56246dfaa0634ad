#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>

namespace mk::server::testkit {

// A marrowick-server program run by a test or a benchmark: started with the
// given arguments (plus --listen 127.0.0.1:0 unless they name an address),
// ready once it printed where it listens, stopped with SIGTERM.
class ServerProcess {
public:
    explicit ServerProcess(QString program) : m_program(std::move(program)) {}
    ~ServerProcess();

    // Runs the program with at most this many open descriptors (soft and
    // hard limit), as a small system would; 0: the test's own limit.
    void setDescriptorLimit(int limit) { m_descriptorLimit = limit; }
    // Starts and waits until it listens; false (see output()) when it exits
    // or stays silent instead.
    bool start(const QStringList& arguments, int timeoutMs = 20'000);
    // http://127.0.0.1:<port>
    QUrl baseUrl() const { return m_baseUrl; }
    QUrl webSocketUrl() const;
    // Sends SIGTERM and waits; the exit code, or -1 when it had to be killed.
    int stop(int timeoutMs = 10'000);
    // Ends it at once, as a crash or an operator's SIGKILL would.
    void kill();
    QString output() const { return m_output; }
    QProcess& process() { return m_process; }
    // Its resident memory now, in MiB (0 when it is not running).
    double residentMiB() const;
    // The server's $XDG_STATE_HOME (where its diagnostics log goes): a
    // folder of its own, never the user's.
    QString stateFolder() const { return m_state.path(); }

private:
    QString m_program;
    QProcess m_process;
    QString m_output;
    QUrl m_baseUrl;
    QTemporaryDir m_state;
    int m_descriptorLimit = 0;
};

} // namespace mk::server::testkit
