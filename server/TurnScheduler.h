#pragma once

#include <QObject>
#include <map>
#include <set>
#include <tuple>

namespace mk::server {

// Who takes turns on the engine's thread: one turn handles a few of its
// waiting requests; true while more wait.
class TurnTaker {
public:
    virtual ~TurnTaker() = default;
    virtual bool takeTurn() = 0;
};

// Shares the engine's thread among the sessions with requests waiting by the
// time their turns took, not by the number of turns: the next turn goes to
// the one that has had the least time so far. A session that was idle joins
// at the time of the one served last, so idling earns nothing; one whose
// requests are costly waits until the others have had as much. A cheap
// request therefore waits for at most the turn being run, however many
// connections keep costly queries waiting. One turn per event of the
// thread, so commits and deliveries go on in between.
//
// Lives on the engine's thread and is used only there.
class TurnScheduler : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // `taker` has requests waiting; nothing when it waits for a turn already.
    void ready(TurnTaker* taker);
    // `taker` goes: it gets no more turns.
    void forget(TurnTaker* taker);
    int waiting() const { return int(m_queue.size()); }

private:
    void runNext();
    void post();

    // Time had (ns), the order it queued in, who.
    using Slot = std::tuple<qint64, quint64, TurnTaker*>;
    std::set<Slot> m_queue;
    std::map<TurnTaker*, Slot> m_queued;
    // The time had by each taker known, queued or not.
    std::map<TurnTaker*, qint64> m_had;
    // The time had by the taker served last.
    qint64 m_now = 0;
    quint64 m_order = 0;
    bool m_posted = false;
};

} // namespace mk::server
