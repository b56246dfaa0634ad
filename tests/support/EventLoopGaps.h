#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace mk::test {

// Measures whether this thread's event loop keeps turning: a timer fires
// every 50 ms from construction, and the longest time between two of its
// turns is kept.
class EventLoopGaps {
public:
    EventLoopGaps()
    {
        m_ticks.setInterval(50);
        QObject::connect(&m_ticks, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_clock.elapsed() - m_last);
            m_last = m_clock.elapsed();
        });
        m_clock.start();
        m_ticks.start();
    }
    // Stops measuring; what longest() says from then on stays.
    void stop() { m_ticks.stop(); }
    qint64 longestMs() const { return m_longest; }
    qint64 elapsedMs() const { return m_clock.elapsed(); }

private:
    QElapsedTimer m_clock;
    QTimer m_ticks;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

} // namespace mk::test
