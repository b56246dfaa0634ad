/*
 * Writes security warnings at a bounded rate, with a window and a count of withheld lines for each
 * kind.
 */
#include "platform/SecurityLog.h"

#include <QLoggingCategory>

namespace mk {

Q_LOGGING_CATEGORY(lcSecurity, "mk.security")

bool SecurityLog::note(const QString& kind, qint64 nowMs, const QString& line)
{
    int held = 0;
    {
        std::lock_guard guard(m_lock);
        Window& w = m_windows[kind];
        // A clock set back starts a window as one moved on does.
        if (w.written == 0 || nowMs - w.startMs >= kWindowMs || nowMs < w.startMs) {
            w.startMs = nowMs;
            w.written = 0;
        }
        if (w.written >= kPerWindow) {
            ++w.held;
            return false;
        }
        ++w.written;
        // The count outlives its window: eight events in one window write five lines, and the next
        // window's first line reports 3.
        held = std::exchange(w.held, 0);
    }
    if (held > 0)
        qCWarning(lcSecurity).noquote() << line << QStringLiteral("(and %1 more like it not logged)").arg(held);
    else
        qCWarning(lcSecurity).noquote() << line;
    return true;
}

} // namespace mk
