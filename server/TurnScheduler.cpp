#include "server/TurnScheduler.h"

#include <QElapsedTimer>

namespace mk::server {

void TurnScheduler::ready(TurnTaker* taker)
{
    if (m_queued.contains(taker))
        return;
    qint64& had = m_had[taker];
    had = std::max(had, m_now);
    const Slot slot{had, m_order++, taker};
    m_queue.insert(slot);
    m_queued.emplace(taker, slot);
    post();
}

void TurnScheduler::forget(TurnTaker* taker)
{
    if (auto it = m_queued.find(taker); it != m_queued.end()) {
        m_queue.erase(it->second);
        m_queued.erase(it);
    }
    m_had.erase(taker);
}

void TurnScheduler::post()
{
    if (std::exchange(m_posted, true))
        return;
    QMetaObject::invokeMethod(this, &TurnScheduler::runNext, Qt::QueuedConnection);
}

void TurnScheduler::runNext()
{
    m_posted = false;
    if (m_queue.empty())
        return;
    const auto [had, order, taker] = *m_queue.begin();
    m_queue.erase(m_queue.begin());
    m_queued.erase(taker);
    m_now = std::max(m_now, had);
    QElapsedTimer turn;
    turn.start();
    const bool more = taker->takeTurn();
    // Gone during its turn: forgotten already.
    if (auto it = m_had.find(taker); it != m_had.end()) {
        it->second = had + turn.nsecsElapsed();
        if (more) {
            const Slot slot{it->second, m_order++, taker};
            m_queue.insert(slot);
            m_queued.emplace(taker, slot);
        }
    }
    if (!m_queue.empty())
        post();
}

} // namespace mk::server
