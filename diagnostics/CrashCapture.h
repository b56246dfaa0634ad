#pragma once

#include <QString>
#include <QStringList>

namespace mk {

// Leaves the reason for a crash in the diagnostic log. A fatal signal writes
// one preformatted error line and the stack straight to the day file with
// write(2) (nothing a signal handler may not do), then ends the process as
// the signal would have. An uncaught C++ exception takes the full logging
// path first. SIGPIPE is ignored: a peer closing its socket is not a crash.
class CrashCapture {
public:
    CrashCapture() = delete;

    // Once per process, before the log is bootstrapped; later calls do nothing.
    static void install();

    // "uncaught exception name=<name> reason=<reason>", then each frame on
    // its own line after two spaces.
    static QString uncaughtExceptionMessage(const QString& name, const QString& reason, const QStringList& frames);
};

} // namespace mk
