#pragma once

#include <QHash>
#include <QString>

namespace mk::server {

// Keeps a flood of the same warning from flooding the log: each kind of
// message is written at most `perWindow` times a window; the rest are
// counted and the count is told with the next one written.
class LogThrottle {
public:
    explicit LogThrottle(int perWindow = 5, qint64 windowMs = 60'000) : m_perWindow(perWindow), m_windowMs(windowMs) {}

    // Whether the message of this kind may be written at `nowMs`. When it
    // may, *dropped is how many of its kind were held back before it.
    bool admit(const QString& kind, qint64 nowMs, int* dropped);

    // Kinds remembered at most; a flood of distinct messages starts afresh.
    static constexpr int kMaxKinds = 1000;

private:
    struct Window {
        qint64 startMs = 0;
        int written = 0;
        int dropped = 0;
    };
    int m_perWindow;
    qint64 m_windowMs;
    QHash<QString, Window> m_windows;
};

} // namespace mk::server
