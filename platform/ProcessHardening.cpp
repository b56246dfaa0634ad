/*
 * Applies two process-wide settings; the second is tried even when the first fails, so one message
 * can name both.
 */
#include "platform/ProcessHardening.h"

#include <cerrno>
#include <cstring>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace mk {

std::optional<QString> keepMemoryToThisProcess()
{
    QString failed;
    // With the hard limit at 0 as well, an unprivileged process cannot raise it again.
    const rlimit none{0, 0};
    if (::setrlimit(RLIMIT_CORE, &none) != 0)
        failed += QStringLiteral("cannot turn core files off: %1. ").arg(QString::fromLocal8Bit(std::strerror(errno)));
    if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0)
        failed +=
            QStringLiteral("cannot mark the process undumpable: %1.").arg(QString::fromLocal8Bit(std::strerror(errno)));
    if (failed.isEmpty())
        return std::nullopt;
    return failed.trimmed();
}

} // namespace mk
