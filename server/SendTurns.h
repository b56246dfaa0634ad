#pragma once

#include <QObject>
#include <deque>
#include <set>

namespace mk::server {

// Who has answers waiting to be written to its socket.
class SendTaker {
public:
    virtual ~SendTaker() = default;
    // The size of the next answer waiting (0: none).
    virtual qint64 nextBytes() const = 0;
    // Writes the next answer waiting to the socket, and calls
    // SendTurns::ready() again while more waits.
    virtual void sendNext() = 0;
};

// Shares the writing of answers to the sockets of one thread among its
// sessions, small answers first: writing a large answer (turning its text
// into the frame's bytes, copying it into the socket and the kernel) costs
// about a millisecond a megabyte, and written in the order the answers came,
// one cheap answer would wait for every large one already encoded for the
// sessions that do not read.
//
// Invariant: a session whose next answer is small waits for at most one
// large answer being written and the small ones waiting beside its own,
// however many large ones wait; a session's answers are written in the order
// they came; between two large answers the thread turns once, so the
// sockets are read (and cheap requests taken) in between.
//
// Lives on the thread of its sessions and is used only there.
class SendTurns : public QObject {
    Q_OBJECT
public:
    explicit SendTurns(QObject* parent = nullptr) : QObject(parent) {}

    // `taker` has an answer waiting; nothing when it waits for a turn already.
    void ready(SendTaker* taker);
    // `taker` goes: it gets no more turns.
    void forget(SendTaker* taker);

    // Answers under this go ahead of larger ones.
    static constexpr qint64 kSmallBytes = 64 * 1024;
    // Small answers written in one turn before the next large one.
    static constexpr qint64 kSmallBudgetNs = 2'000'000;

private:
    void runNext();
    void post();
    void queue(SendTaker* taker);
    // The first in `row` takes its turn; false when the row was empty.
    bool serve(std::deque<SendTaker*>& row);

    std::deque<SendTaker*> m_small;
    std::deque<SendTaker*> m_large;
    std::set<SendTaker*> m_queued;
    bool m_posted = false;
};

} // namespace mk::server
