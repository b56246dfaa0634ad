#pragma once

#include "server/TurnSchedulerClock.h"

#include <QObject>
#include <map>
#include <memory>
#include <set>
#include <tuple>

namespace mk::server {

// What a turn did: how many requests it handled, and whether more wait.
struct TurnTaken {
    int handled = 0;
    bool more = false;
};

// Who takes turns on the engine's thread: one turn handles a few of its
// waiting requests, or only one when `one` (a turn of the cheap row).
class TurnTaker {
public:
    virtual ~TurnTaker() = default;
    virtual TurnTaken takeTurn(bool one) = 0;
};

// Shares the engine's thread among the sessions with requests waiting by the
// time their turns took, not by the number of turns, in two rows:
//  - sessions whose recent turns were cheap (their expected cost, about
//    their own recent turns, is at most cheapNs) go first, so a cheap
//    request never waits behind a crowd of costly ones however many there
//    are and however long they have waited; a turn of this row handles one
//    request, so a session is judged there by what one of its requests
//    costs (a cheap client whose next request came while its last was
//    handled is not taken for a costly one);
//  - the others (and sessions not seen yet, expected to cost a full turn's
//    budget until their first turn tells what they cost) take the rest,
//    and at least every other share of the time:
//    after a turn of theirs, the cheap row may use as much time as it took
//    (and at least newcomerCostNs) before the next of theirs, so a crowd of
//    cheap requests cannot starve them either.
// Within a row, the next turn goes to the one that will have had the least
// time once its turn is over, where waiting counts for no more than one
// newcomer's turn (in the cheap row for nothing): among the costly, the
// cheaper go first. A session that was idle, or new, joins at the time the
// one served last had once its turn was over, so idling earns nothing and
// joining later puts it later. One turn per event of the thread, so commits
// and deliveries go on in between.
//
// Invariant: a session whose turns are cheap waits for at most the turn
// being run and the turns of other sessions whose turns are as cheap,
// whatever the rest ask and whenever they joined; while both rows wait,
// each gets at least about half the thread's time. A session cannot stay in
// the cheap row with a cheap turn after a costly one: its expected cost
// halves at each turn, but never falls below the turn just had (its own work
// on the thread, and the time it held the thread waiting when that passed
// longWaitNs). A session whose first turn was cheap (a sign-in) is cheap
// from its next one, so a client that asks for a cheap read right after it
// signed in does not wait among a crowd of costly newcomers. Sessions that
// join after one waiting in a row go ahead of it for no more than about its
// expected cost of their time, however many join one after another while it
// waits. A session that joins the cheap row waits for about one turn of
// each session waiting there at most, however far behind the time they are.
// A turn that handled no request (its session held back until its client
// reads, or for room in the send budget) says nothing of what the session
// costs: its expected cost stays as it was, so however many costly readers
// are held back and look again and again for room, none of them is taken
// for a cheap session, and a cheap client waits for about one of their
// turns, not one of each.
//
// Lives on the engine's thread and is used only there.
class TurnScheduler : public QObject {
    Q_OBJECT
public:
    // A turn that waited longer than `longWaitNs` (on the database, a lock)
    // costs that wait as well as its work.
    explicit TurnScheduler(qint64 newcomerCostNs = 5'000'000, qint64 cheapNs = 2'000'000,
                           qint64 longWaitNs = 25'000'000, QObject* parent = nullptr);
    // Turns measured on `clock` instead of the engine thread's own clocks.
    explicit TurnScheduler(std::unique_ptr<TurnSchedulerClock> clock, qint64 newcomerCostNs = 5'000'000,
                           qint64 cheapNs = 2'000'000, qint64 longWaitNs = 25'000'000, QObject* parent = nullptr);
    ~TurnScheduler() override;

    // `taker` has requests waiting; nothing when it waits for a turn already.
    void ready(TurnTaker* taker);
    // `taker` goes: it gets no more turns.
    void forget(TurnTaker* taker);
    int waiting() const { return int(m_queued.size()); }

private:
    void runNext();
    void post();

    // Time had (ns) once its turn is over, the order it queued in, who.
    using Slot = std::tuple<qint64, quint64, TurnTaker*>;
    using Row = std::set<Slot>;
    void queue(TurnTaker* taker);
    Row m_cheap;
    Row m_costly;
    // Who waits, in which row.
    std::map<TurnTaker*, std::pair<Row*, Slot>> m_queued;
    struct Known {
        // The time it had so far.
        qint64 had = 0;
        // What its next turn is expected to cost.
        qint64 cost = 0;
        // Until its first turn it is expected to cost newcomerCostNs.
        bool seen = false;
    };
    // Each taker known, queued or not.
    std::map<TurnTaker*, Known> m_known;
    const std::unique_ptr<TurnSchedulerClock> m_clock;
    const qint64 m_newcomerCostNs;
    const qint64 m_cheapNs;
    const qint64 m_longWaitNs;
    // The time the cheap row may still take before the costly row's next
    // turn.
    qint64 m_cheapCredit = 0;
    // The time had by the taker served last.
    qint64 m_now = 0;
    quint64 m_order = 0;
    bool m_posted = false;
};

} // namespace mk::server
