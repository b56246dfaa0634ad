#pragma once

#include <QObject>
#include <functional>

namespace mk {

// Runs a block at most once per turn of the event loop, however many times
// it is asked to in that turn: a screen asks on every store signal and
// recomputes once for the lot. A reader that needs the state of now settles
// the waiting run first. Held as a member of `context`, whose end drops a run
// still waiting.
class OncePerTurn {
public:
    OncePerTurn(QObject* context, std::function<void()> block);
    OncePerTurn(const OncePerTurn&) = delete;
    OncePerTurn& operator=(const OncePerTurn&) = delete;

    // The block runs when the event loop next turns, unless it ran before.
    void request();
    bool isPending() const { return m_pending; }
    // Runs the waiting block now; nothing when none waits. Const so a const
    // reader can settle the state it reads.
    void settle() const;
    // Forgets the waiting run (the caller has done its work itself).
    void cancel() { m_pending = false; }

private:
    QObject* m_context;
    std::function<void()> m_block;
    mutable bool m_pending = false;
};

} // namespace mk
