// marrowick-server: see MarrowickServer and ServerConfig for what it serves
// and how it is configured.
#include "diagnostics/DiagnosticLog.h"
#include "server/LogThrottle.h"
#include "server/MarrowickServer.h"
#include "server/MemoryGiveBack.h"
#include "server/ServerConfig.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(lcMain, "mk.server")

int signalPipe[2] = {-1, -1};
mk::DiagnosticLog* serverLog = nullptr;
std::mutex throttleMutex;
mk::server::LogThrottle warningThrottle;

// Everything the services say through Qt's logging lands in the diagnostics
// log (redacted, in the day file), and on stderr for the service manager.
void forwardToLog(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const char* category = context.category ? context.category : "default";
    QString text = message;
    if (type == QtWarningMsg || type == QtCriticalMsg) {
        // A client can make the same complaint come thousands of times a
        // second; the log tells it a few times and how often it was held back.
        int dropped = 0;
        std::lock_guard lock(throttleMutex);
        if (!warningThrottle.admit(QLatin1String(category) + QLatin1Char(' ') + message.left(80),
                                   QDateTime::currentMSecsSinceEpoch(), &dropped))
            return;
        if (dropped > 0)
            text += QStringLiteral(" (and %1 more like it not logged)").arg(dropped);
    }
    std::fprintf(stderr, "%s: %s\n", category, qPrintable(text));
    if (!serverLog)
        return;
    mk::DiagnosticLog::Level level = mk::DiagnosticLog::Level::Info;
    if (type == QtDebugMsg)
        level = mk::DiagnosticLog::Level::Debug;
    else if (type == QtWarningMsg)
        level = mk::DiagnosticLog::Level::Warn;
    else if (type == QtCriticalMsg || type == QtFatalMsg)
        level = mk::DiagnosticLog::Level::Error;
    serverLog->add(level, QString::fromLatin1(category), text);
}

// Only async-signal-safe work here: the event loop reads the byte.
void onSignal(int)
{
    const char byte = 1;
    (void)!::write(signalPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char** argv)
{
    mk::server::MemoryGiveBack::limitHeaps();
    // Qt's GLib event loop looks through a list of every socket of a thread
    // each time one is watched or let go, and more besides at every wake-up:
    // with thousands of connections that is milliseconds per event on the
    // thread that takes connections and answers health checks. Its own
    // loop keeps them in a table. Before the first thread starts.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("marrowick-server"));
    std::signal(SIGPIPE, SIG_IGN);
    // Every connection takes a descriptor: take all the system allows.
    if (rlimit files{}; ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }

    // Per-connection lines are debug messages, left out unless an operator
    // asks for them with QT_LOGGING_RULES (which wins over this).
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));

    QStringList arguments = app.arguments().mid(1);
    if (arguments.contains(QLatin1String("--help")) || arguments.contains(QLatin1String("-h"))) {
        std::fputs(qPrintable(mk::server::ServerConfig::usage()), stdout);
        return 0;
    }
    QString error;
    const auto config = mk::server::ServerConfig::fromArguments(arguments, &error);
    if (!config) {
        std::fprintf(stderr, "marrowick-server: %s\n%s", qPrintable(error),
                     qPrintable(mk::server::ServerConfig::usage()));
        return 2;
    }

    // The day logs are the operators' to read (group adm), as a service's are.
    mk::DiagnosticLog log(QStringLiteral("MarrowickServer"), QStringLiteral("marrowick-server"),
                          mk::DiagnosticLog::Services{nullptr, nullptr, {}, false, true});
    log.bootstrap(QStringLiteral(MARROWICK_VERSION), QStringLiteral("1"));
    serverLog = &log;
    qInstallMessageHandler(forwardToLog);

    bool settingsMistake = false;
    auto server = mk::server::MarrowickServer::create(*config, &error, &settingsMistake);
    if (!server || !server->listen(&error)) {
        log.add(mk::DiagnosticLog::Level::Error, QStringLiteral("server"),
                QStringLiteral("start failed: %1").arg(error));
        log.flushSync(2);
        std::fprintf(stderr, "marrowick-server: %s\n", qPrintable(error));
        // As for a bad flag: the service manager does not start again what
        // only the operator can mend.
        return settingsMistake ? 2 : 1;
    }

    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        std::fprintf(stderr, "marrowick-server: cannot set up signal handling\n");
        return 1;
    }
    QSocketNotifier stopper(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&stopper, &QSocketNotifier::activated, &app, [&] {
        char byte;
        (void)!::read(signalPipe[0], &byte, 1);
        // In the journal as in the day file, as every other line.
        qCInfo(lcMain) << "stopping on a signal";
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    const QString where = QStringLiteral("%1://%2:%3")
                              .arg(config->usesTls() ? QStringLiteral("https") : QStringLiteral("http"),
                                   config->address.protocol() == QAbstractSocket::IPv6Protocol
                                       ? QLatin1Char('[') + config->address.toString() + QLatin1Char(']')
                                       : config->address.toString())
                              .arg(server->port());
    // The server's own address is no user's secret: the day file shows it
    // as the journal does, while the rest of its lines stay redacted.
    std::fprintf(stderr, "mk.server: listening on %s\n", qPrintable(where));
    log.addShowing(mk::DiagnosticLog::Level::Info, QStringLiteral("mk.server"), QStringLiteral("listening on ") + where,
                   where);
    // Operators and scripts read where the server listens (with port 0 the
    // system chose it).
    std::printf("marrowick-server listening on %s\n", qPrintable(where));
    std::fflush(stdout);

    const int status = app.exec();
    server->shutDown();
    server.reset();
    qCInfo(lcMain) << "stopped";
    log.flushSync(2);
    qInstallMessageHandler(nullptr);
    serverLog = nullptr;
    return status;
}
