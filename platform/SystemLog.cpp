#include "platform/SystemLog.h"

#include <mutex>
#include <syslog.h>

namespace mk {

int SystemLog::priority(Level level)
{
    switch (level) {
    case Level::Debug: return LOG_DEBUG;
    case Level::Info: return LOG_INFO;
    case Level::Warning: return LOG_WARNING;
    case Level::Error: return LOG_ERR;
    }
    return LOG_NOTICE;
}

void SystemLog::write(Level level, const QString& message)
{
    static std::once_flag opened;
    // openlog keeps the ident pointer, so it must outlive the process: a
    // literal does.
    std::call_once(opened, [] { openlog("marrowick", LOG_PID, LOG_USER); });
    const QByteArray text = message.toUtf8();
    syslog(priority(level), "%s", text.constData());
}

} // namespace mk
