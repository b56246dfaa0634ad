// A program that crashes on purpose, so tests can read what crash capture
// left in the log. Usage: crash_helper segv|early-segv|throw|pipe
#include "diagnostics/CrashCapture.h"
#include "diagnostics/DiagnosticLog.h"

#include <QCoreApplication>

#include <cstring>
#include <stdexcept>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    mk::CrashCapture::install();
    // A crash during start-up, before the log has opened its day file.
    if (argc > 1 && std::strcmp(argv[1], "early-segv") == 0) {
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    }
    auto& log = mk::DiagnosticLog::shared();
    log.bootstrap(QStringLiteral("1.0"), QStringLiteral("7"));
    log.add(mk::DiagnosticLog::Level::Info, QStringLiteral("test"), QStringLiteral("about to crash"));

    const char* how = argc > 1 ? argv[1] : "";
    if (std::strcmp(how, "segv") == 0) {
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    } else if (std::strcmp(how, "throw") == 0) {
        throw std::runtime_error("boom");
    } else if (std::strcmp(how, "pipe") == 0) {
        int fds[2];
        if (pipe(fds) != 0)
            return 2;
        close(fds[0]);
        const bool failed = write(fds[1], "x", 1) < 0;
        log.add(mk::DiagnosticLog::Level::Info, QStringLiteral("test"),
                failed ? QStringLiteral("survived a closed pipe") : QStringLiteral("wrote to a closed pipe"));
        log.flushSync(5.0);
        return 0;
    }
    return 1;
}
