#include "server/SendTurns.h"

#include <QElapsedTimer>
#include <algorithm>

namespace mk::server {

void SendTurns::ready(SendTaker* taker)
{
    if (m_queued.contains(taker))
        return;
    queue(taker);
}

void SendTurns::queue(SendTaker* taker)
{
    const qint64 bytes = taker->nextBytes();
    if (bytes <= 0)
        return;
    (bytes < kSmallBytes ? m_small : m_large).push_back(taker);
    m_queued.insert(taker);
    post();
}

void SendTurns::forget(SendTaker* taker)
{
    if (m_queued.erase(taker) == 0)
        return;
    std::erase(m_small, taker);
    std::erase(m_large, taker);
}

void SendTurns::post()
{
    if (std::exchange(m_posted, true))
        return;
    QMetaObject::invokeMethod(this, &SendTurns::runNext, Qt::QueuedConnection);
}

bool SendTurns::serve(std::deque<SendTaker*>& row)
{
    if (row.empty())
        return false;
    SendTaker* taker = row.front();
    row.pop_front();
    m_queued.erase(taker);
    // It queues itself again, behind the others, when more waits.
    taker->sendNext();
    return true;
}

void SendTurns::runNext()
{
    m_posted = false;
    QElapsedTimer turn;
    turn.start();
    // A session with many small answers does not keep the turn: it goes
    // behind the others after each.
    while (turn.nsecsElapsed() < kSmallBudgetNs && serve(m_small)) {}
    serve(m_large);
    if (!m_queued.empty())
        post();
}

} // namespace mk::server
