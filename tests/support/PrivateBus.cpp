/*
 * Runs a dbus-daemon of the test's own inside a temporary folder, which holds its configuration,
 * its socket and the service files it may start programs from. Service files are added first;
 * start() then writes the configuration, launches the daemon and keeps the address it prints. The
 * first step that fails ends start() with false and a reason. The destructor stops the daemon
 * before the members are destroyed, so the folder outlasts the process that uses it.
 */
#include "support/PrivateBus.h"

#include "support/OwnProcess.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace mk::test {

namespace {

// A session bus with no standard service folders: only ours.
QByteArray config(const QString& socketFolder, const QString& serviceFolder)
{
    // Both paths go in through one arg() call, so a percent sequence inside the first is not taken
    // for a placeholder. With unix:dir the daemon picks the socket's name itself, which is why
    // start() has to read the address back.
    return QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                          " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                          "<busconfig>\n"
                          "  <type>session</type>\n"
                          "  <listen>unix:dir=%1</listen>\n"
                          "  <auth>EXTERNAL</auth>\n"
                          "  <servicedir>%2</servicedir>\n"
                          "  <policy context=\"default\">\n"
                          "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                          "    <allow eavesdrop=\"true\"/>\n"
                          "    <allow own=\"*\"/>\n"
                          "  </policy>\n"
                          "</busconfig>\n")
        .arg(socketFolder, serviceFolder)
        .toUtf8();
}

} // namespace

PrivateBus::PrivateBus()
{
    // QFile creates no folders, so this one has to exist before addService() opens a file in it.
    QDir(m_dir.path()).mkpath(QStringLiteral("services"));
}

PrivateBus::~PrivateBus()
{
    stop();
}

QString PrivateBus::serviceFolder() const
{
    return m_dir.filePath(QStringLiteral("services"));
}

bool PrivateBus::addService(const QString& name, const QString& exec) const
{
    // The file is named after the service, so a second call with the same name replaces the first
    // one's text.
    QFile file(serviceFolder() + QLatin1Char('/') + name + QStringLiteral(".service"));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray text = "[D-BUS Service]\nName=" + name.toUtf8() + "\nExec=" + exec.toUtf8() + "\n";
    return file.write(text) == text.size();
}

bool PrivateBus::start(QString* why)
{
    // The D-Bus and keyring libraries connect to the session bus once per
    // process and keep that connection: a test on a bus of its own runs in
    // a process of its own.
    if (!runsInAProcessOfItsOwn()) {
        *why = QStringLiteral("run in a process of its own, with the verdict given above");
        return false;
    }
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) {
        *why = QStringLiteral("no dbus-daemon on this machine");
        return false;
    }
    const QString configPath = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile file(configPath);
    // The order matters: no file can be opened without the folder, and none written before it is
    // open.
    if (!m_dir.isValid() || !file.open(QIODevice::WriteOnly) || file.write(config(m_dir.path(), serviceFolder())) < 0) {
        *why = QStringLiteral("cannot write the bus configuration");
        return false;
    }
    // Closing flushes the buffered text; the daemon opens the file by its path and must find all
    // of it there.
    file.close();
    // Without forking, the daemon stays the direct child that stop() can signal and wait for. The
    // address goes to descriptor 1, the standard output read below.
    m_daemon.start(daemon, {QStringLiteral("--config-file=") + configPath, QStringLiteral("--nofork"),
                            QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(5000)) {
        *why = QStringLiteral("dbus-daemon did not start");
        return false;
    }
    // The address is its first line; a blocking read, so no event loop runs.
    while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(10000)) {}
    // The wait also ends when the daemon exits or stays silent for 10 seconds; the line is then
    // empty and the check below reports it.
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    if (m_address.isEmpty()) {
        *why = QStringLiteral("dbus-daemon gave no address: ") + QString::fromUtf8(m_daemon.readAllStandardError());
        return false;
    }
    return true;
}

void PrivateBus::stop()
{
    // Nothing happens when the daemon never started or has already ended, so stop() may be called
    // again, as the destructor does after an explicit stop.
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
    }
}

} // namespace mk::test
