#include "server/TurnScheduler.h"

namespace mk::server {

TurnScheduler::TurnScheduler(qint64 newcomerCostNs, qint64 cheapNs, qint64 longWaitNs, QObject* parent)
    : TurnScheduler(std::make_unique<ThreadTurnSchedulerClock>(), newcomerCostNs, cheapNs, longWaitNs, parent)
{
}

TurnScheduler::TurnScheduler(std::unique_ptr<TurnSchedulerClock> clock, qint64 newcomerCostNs, qint64 cheapNs,
                             qint64 longWaitNs, QObject* parent)
    : QObject(parent),
      m_clock(std::move(clock)),
      m_newcomerCostNs(newcomerCostNs),
      m_cheapNs(cheapNs),
      m_longWaitNs(longWaitNs)
{
}

TurnScheduler::~TurnScheduler() = default;

void TurnScheduler::ready(TurnTaker* taker)
{
    if (m_queued.contains(taker))
        return;
    auto it = m_known.try_emplace(taker, Known{0, m_newcomerCostNs, false}).first;
    it->second.had = std::max(it->second.had, m_now);
    queue(taker);
    post();
}

void TurnScheduler::queue(TurnTaker* taker)
{
    Known& known = m_known.at(taker);
    const bool cheap = known.cost <= m_cheapNs;
    Row* row = cheap ? &m_cheap : &m_costly;
    // One that waited long earns no more than a turn's budget of lead
    // from it: otherwise a crowd of costly sessions that waited together
    // would all go ahead of a cheaper one that joined after them. In the
    // cheap row it earns none, and the time it is behind is let go: there a
    // lead of a few of its turns, had by each of a thousand readers, would
    // put a client that joins now behind a thousand of their turns.
    const qint64 from = std::max(known.had, m_now - (cheap ? 0 : m_newcomerCostNs));
    if (cheap)
        known.had = from;
    const Slot slot{from + known.cost, m_order++, taker};
    row->insert(slot);
    m_queued.emplace(taker, std::make_pair(row, slot));
}

void TurnScheduler::forget(TurnTaker* taker)
{
    if (auto it = m_queued.find(taker); it != m_queued.end()) {
        it->second.first->erase(it->second.second);
        m_queued.erase(it);
    }
    m_known.erase(taker);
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
    if (m_queued.empty())
        return;
    const bool cheapTurn = !m_cheap.empty() && (m_costly.empty() || m_cheapCredit > 0);
    Row& row = cheapTurn ? m_cheap : m_costly;
    TurnTaker* taker = std::get<2>(*row.begin());
    row.erase(row.begin());
    m_queued.erase(taker);
    const qint64 had = m_known.at(taker).had;
    m_now = std::max(m_now, had);
    const ThreadSpent before = m_clock->spent();
    const TurnTaken taken = taker->takeTurn(cheapTurn);
    const ThreadSpent after = m_clock->spent();
    const qint64 took = after.elapsedNs - before.elapsedNs;
    // What the turn cost: its own work, and the time it held the thread
    // waiting (on the database, say) when that was long. Not the time the
    // thread was kept off a core by others, nor a round trip's wait: on a
    // busy machine the database answers even a cheap get a few milliseconds
    // late (it too waits for a core), and counted, that would put a client
    // whose gets are cheap among the costly, behind every one of them.
    const qint64 work = after.cpuNs - before.cpuNs;
    const qint64 waited = after.waits != before.waits ? took - work - (after.runDelayNs - before.runDelayNs) : 0;
    const qint64 cost = work + (waited > m_longWaitNs ? waited : 0);
    // The time goes on with every turn, a newcomer's too: a newcomer joins
    // at the time the one served last will have had, so a crowd joining one
    // after another while a session waits in its row cannot each go ahead
    // of it (otherwise, with the time held where the first of them joined,
    // every one of them would).
    m_now = std::max(m_now, had + took);
    if (cheapTurn)
        m_cheapCredit -= took;
    else
        m_cheapCredit = std::max(took, m_newcomerCostNs);
    // Gone during its turn: forgotten already.
    if (auto it = m_known.find(taker); it != m_known.end()) {
        it->second.had = had + took;
        // What a newcomer was expected to cost was a guess, not a turn it
        // had: its first turn replaces it. A turn that handled nothing (held
        // back for room, say) tells nothing: taken for what it costs, a
        // reader that looks again and again would halve its way into the
        // cheap row.
        if (taken.handled > 0) {
            it->second.cost = it->second.seen ? std::max(cost, it->second.cost / 2) : cost;
            it->second.seen = true;
        }
        if (taken.more)
            queue(taker);
    }
    if (!m_queued.empty())
        post();
}

} // namespace mk::server
