/*
 * Counts messages per kind in windows that open with a message, not on a fixed beat, using the
 * caller's clock.
 */
#include "server/LogThrottle.h"

namespace mk::server {

bool LogThrottle::admit(const QString& kind, qint64 nowMs, int* dropped)
{
    *dropped = 0;
    auto it = m_windows.find(kind);
    if (it == m_windows.end()) {
        // Clearing also loses the held-back counts not yet told.
        if (m_windows.size() >= kMaxKinds)
            m_windows.clear();
        it = m_windows.insert(kind, Window{nowMs, 0, 0});
    }
    Window& w = *it;
    if (nowMs - w.startMs >= m_windowMs) {
        // The dropped count stays: at 5 a window, 8 messages hold back 3, told with the next
        // window's first.
        w.startMs = nowMs;
        w.written = 0;
    }
    if (w.written >= m_perWindow) {
        ++w.dropped;
        return false;
    }
    ++w.written;
    *dropped = std::exchange(w.dropped, 0);
    return true;
}

} // namespace mk::server
