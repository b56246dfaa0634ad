#pragma once

#include "server/TurnSchedulerClock.h"

#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <set>
#include <tuple>

namespace mk::server {

// What a turn did: how many requests it handled, whether more wait for a
// turn, and whether it ended with requests still waiting, at its budget or
// held back (what the session asks did not fit in it).
struct TurnTaken {
    int handled = 0;
    bool more = false;
    bool filled = false;
};

// Who takes turns on the engine's thread: one turn handles a few of its
// waiting requests, or only one when `one` (a turn of the cheap row, or a
// newcomer's).
class TurnTaker {
public:
    virtual ~TurnTaker() = default;
    virtual TurnTaken takeTurn(bool one) = 0;
    // Whose requests these are (the account signed in as); empty for one
    // that has not signed in.
    virtual QString owner() const = 0;
};

// Shares the engine's thread among the sessions with requests waiting by the
// time their turns took, not by the number of turns, in four rows:
//  - sessions whose recent turns were cheap (their expected cost, about
//    their own recent turns, is at most cheapNs) go first, so a cheap
//    request never waits behind a crowd of costly ones however many there
//    are and however long they have waited; a turn of this row handles one
//    request, so a session is judged there by what one of its requests
//    costs (a cheap client whose next request came while its last was
//    handled is not taken for a costly one);
//  - newcomers (sessions that have had no turn yet) handle one request a
//    turn, in the order they came: a newcomer's first request is its
//    sign-in, a small message whatever it goes on to ask, so a client
//    signing in never waits behind what a crowd that signed in before it
//    asks next, only behind their sign-ins;
//  - sessions past their sign-in only, whose sign-in said nothing of what
//    they cost, have one full turn (as a costly one's) to tell, judged by
//    what one of its requests cost unless it ended with requests still
//    waiting, at its budget or held back for room: then it costs at least
//    a newcomer's guess (a client whose few cheap requests came at once is
//    cheap, a reader of many small answers is not), by owner in rounds:
//    each owner with sessions waiting there has one served a round, its
//    oldest, so a client that asks right after it signed in waits for
//    about one turn of each other owner signing in, however many sessions
//    a crowd of one account opens and however long it keeps opening them,
//    and none of them waits for ever;
//  - the others (the costly) take the rest.
// The cheap row and the newcomers (the cheap side) and the two rows of
// full turns (the costly side) share the time: after a turn of the costly
// side, the cheap side may use as much time as it took (and at least
// newcomerCostNs) before the next, so sign-ins and cheap requests go on
// however costly the turns of the others are, and a crowd of cheap
// requests or of sign-ins cannot starve the costly either. On each side
// its two rows take turns while both wait.
// Within the cheap and the costly rows, the next turn goes to the one that
// will have had the least time once its turn is over, where waiting counts
// for no more than one newcomer's expected turn (in the cheap row for
// nothing): among the costly, the cheaper go first. A session that was
// idle joins at the time the one served last had once its turn was over,
// so idling earns nothing and joining later puts it later. One turn per
// event of the thread, so commits and deliveries go on in between.
//
// Invariant: a session whose turns are cheap waits for at most the turn
// being run, one full turn (a costly session's or one just signed in),
// one sign-in, and the turns of other sessions whose turns are as cheap,
// whatever the rest ask and whenever they joined; while the rows wait, the
// costly side gets at least about half the thread's time. A newcomer's
// sign-in waits for at most the turn being run and the sign-ins of the
// newcomers that came before it, and for each about newcomerCostNs of
// those, at most one full turn and one cheap turn, whatever the sessions
// that signed in before it go on to ask and however many of them there
// are; its first request after that waits for about one turn of each other
// owner with sessions just signed in, a costly turn beside each, and the
// turns above. A session cannot stay in the cheap row with a cheap turn
// after a costly one: its expected cost halves at each turn, but never
// falls below the turn just had (its own work on the thread, and the time it
// held the thread waiting when that passed longWaitNs). What a session
// costs is learned from the first turn after its sign-in, never from the
// sign-in itself, so a crowd whose sign-ins were cheap cannot pass for
// cheap clients; one that has not signed in is never cheap. Sessions that
// join after one waiting in the costly row go ahead of it for no more than
// about its expected cost of their time, however many join one after
// another while it waits. A session that joins the cheap row waits for
// about one turn of each session waiting there at most, however far behind
// the time they are. A turn that handled no
// request (its session held back until its client reads, or for room in
// the send budget) says nothing of what the session costs: its expected
// cost and what it is known by stay as they were, so however many costly
// readers are held back and look again and again for room, none of them is
// taken for a cheap session, and a cheap client waits for about one of
// their turns, not one of each.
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
    // The row whose turn it is next.
    Row* nextRow();
    // Of two rows on one side, the one whose turn it is: each in turn while
    // both wait.
    static Row* alternate(Row& first, Row& second, bool& secondWentLast);
    // Whether a turn of `row` is a full one, that the cheap side's share
    // follows.
    bool costlySide(const Row* row) const;
    Row m_cheap;
    Row m_costly;
    // No turn yet, in the order they came.
    Row m_newcomers;
    // Past their sign-in only, by the round of their owner's turn.
    Row m_signedIn;
    struct Owner {
        // The round its last one queued there is served in.
        qint64 round = 0;
        int waiting = 0;
    };
    // The owners with sessions waiting there, and whose each one is.
    std::map<QString, Owner> m_owners;
    std::map<TurnTaker*, QString> m_ownerOf;
    // The round served last there.
    qint64 m_round = 0;
    void leaveSignedIn(TurnTaker* taker);
    // Who waits, in which row.
    std::map<TurnTaker*, std::pair<Row*, Slot>> m_queued;
    struct Known {
        // The time it had so far.
        qint64 had = 0;
        // What its next turn is expected to cost.
        qint64 cost = 0;
        // Turns that handled a request, up to two: its first is its
        // sign-in, and until the one after it ends it is expected to cost
        // newcomerCostNs.
        int turns = 0;
    };
    // Each taker known, queued or not.
    std::map<TurnTaker*, Known> m_known;
    const std::unique_ptr<TurnSchedulerClock> m_clock;
    const qint64 m_newcomerCostNs;
    const qint64 m_cheapNs;
    const qint64 m_longWaitNs;
    // The time the cheap side may still take before the costly side's next
    // turn.
    qint64 m_cheapCredit = 0;
    // Whether the cheap row went last on the cheap side, and the row of
    // those just signed in on the costly side.
    bool m_cheapWentLast = false;
    bool m_signedInWentLast = false;
    // The time had by the taker served last.
    qint64 m_now = 0;
    quint64 m_order = 0;
    bool m_posted = false;
};

} // namespace mk::server
