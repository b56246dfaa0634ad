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
    auto it = m_known.try_emplace(taker, Known{0, m_newcomerCostNs, 0}).first;
    it->second.had = std::max(it->second.had, m_now);
    queue(taker);
    post();
}

void TurnScheduler::queue(TurnTaker* taker)
{
    Known& known = m_known.at(taker);
    if (known.turns == 0) {
        // In the order they came, whatever time they had: a sign-in is
        // cheap whoever sends it.
        const Slot slot{0, m_order++, taker};
        m_newcomers.insert(slot);
        m_queued.emplace(taker, std::make_pair(&m_newcomers, slot));
        return;
    }
    if (known.turns == 1) {
        // What it will cost is not known yet: one a round for each owner,
        // the round after the last of its owner's that waits, or this one.
        const QString owner = taker->owner();
        Owner& mine = m_owners[owner];
        mine.round = mine.waiting > 0 ? std::max(mine.round + 1, m_round) : m_round;
        ++mine.waiting;
        m_ownerOf.emplace(taker, owner);
        const Slot slot{mine.round, m_order++, taker};
        m_signedIn.insert(slot);
        m_queued.emplace(taker, std::make_pair(&m_signedIn, slot));
        return;
    }
    // One that has not signed in is never among the cheap: all it can be
    // given is refusals, and a crowd of strangers sending a few small
    // messages each would otherwise pass for cheap clients.
    const bool cheap = known.cost <= m_cheapNs && !taker->owner().isEmpty();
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

void TurnScheduler::leaveSignedIn(TurnTaker* taker)
{
    const auto it = m_ownerOf.find(taker);
    if (it == m_ownerOf.end())
        return;
    const auto owner = m_owners.find(it->second);
    if (--owner->second.waiting == 0)
        m_owners.erase(owner);
    m_ownerOf.erase(it);
}

void TurnScheduler::forget(TurnTaker* taker)
{
    if (auto it = m_queued.find(taker); it != m_queued.end()) {
        it->second.first->erase(it->second.second);
        m_queued.erase(it);
    }
    leaveSignedIn(taker);
    m_known.erase(taker);
}

void TurnScheduler::post()
{
    if (std::exchange(m_posted, true))
        return;
    QMetaObject::invokeMethod(this, &TurnScheduler::runNext, Qt::QueuedConnection);
}

TurnScheduler::Row* TurnScheduler::nextRow()
{
    const bool cheapWaits = !m_cheap.empty() || !m_newcomers.empty();
    const bool costlyWaits = !m_costly.empty() || !m_signedIn.empty();
    // A turn of one just signed in is as long as a costly one's: the two
    // rows take turns, so a crowd signing in and reading adds one such turn
    // to a cheap client's wait, not one beside each costly turn.
    if (!cheapWaits || (costlyWaits && m_cheapCredit <= 0))
        return alternate(m_costly, m_signedIn, m_signedInWentLast);
    // Sign-ins and cheap requests take turns while both wait: a crowd
    // signing in adds about one sign-in to a cheap client's wait, and a
    // crowd of cheap clients one of their requests to a sign-in's.
    return alternate(m_newcomers, m_cheap, m_cheapWentLast);
}

TurnScheduler::Row* TurnScheduler::alternate(Row& first, Row& second, bool& secondWentLast)
{
    Row* row = second.empty() || (!first.empty() && secondWentLast) ? &first : &second;
    secondWentLast = row == &second;
    return row;
}

bool TurnScheduler::costlySide(const Row* row) const
{
    return row == &m_costly || row == &m_signedIn;
}

void TurnScheduler::runNext()
{
    m_posted = false;
    if (m_queued.empty())
        return;
    Row* const row = nextRow();
    // A turn of one just signed in is a full one, as in the costly row: one
    // of its requests alone would pass a reader of many small answers for a
    // cheap client.
    const bool one = !costlySide(row);
    TurnTaker* taker = std::get<2>(*row->begin());
    if (row == &m_signedIn) {
        m_round = std::get<0>(*row->begin());
        leaveSignedIn(taker);
    }
    row->erase(row->begin());
    m_queued.erase(taker);
    const qint64 had = m_known.at(taker).had;
    m_now = std::max(m_now, had);
    const ThreadSpent before = m_clock->spent();
    const TurnTaken taken = taker->takeTurn(one);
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
    // The time goes on with every turn, a newcomer's too: a session that
    // joins later joins at the time the one served last will have had, so a
    // crowd joining one after another while a session waits in its row
    // cannot each go ahead of it (otherwise, with the time held where the
    // first of them joined, every one of them would).
    m_now = std::max(m_now, had + took);
    if (costlySide(row))
        m_cheapCredit = std::max(took, m_newcomerCostNs);
    else
        m_cheapCredit -= took;
    // Gone during its turn: forgotten already.
    if (auto it = m_known.find(taker); it != m_known.end()) {
        Known& known = it->second;
        known.had = had + took;
        // What a session was expected to cost was a guess, and its sign-in
        // tells nothing of what it asks next: the turn after that replaces
        // the guess. A turn that handled nothing (held back for room, say)
        // tells nothing either: taken for what it costs, a reader that looks
        // again and again would halve its way into the cheap row.
        if (taken.handled > 0) {
            if (known.turns == 1)
                known.cost = taken.filled ? std::max(cost, m_newcomerCostNs) : cost / taken.handled;
            else if (known.turns > 1)
                known.cost = std::max(cost, known.cost / 2);
            known.turns = std::min(known.turns + 1, 2);
        }
        if (taken.more)
            queue(taker);
    }
    if (!m_queued.empty())
        post();
}

} // namespace mk::server
