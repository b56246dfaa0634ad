#pragma once

#include <QtGlobal>

namespace mk::server {

// What the engine's thread has spent so far, as the scheduler reads it
// before and after each turn to tell what the turn cost.
struct ThreadSpent {
    // Time gone by (ns), on a monotonic clock.
    qint64 elapsedNs = 0;
    // The thread's own time on a core (ns).
    qint64 cpuNs = 0;
    // How often it gave up its core to wait (for the database, a lock).
    qint64 waits = 0;
    // How long it was ready to run but kept off the cores by others (ns).
    qint64 runDelayNs = 0;
};

// Where the scheduler reads what the thread spent: the thread's own clocks
// on a server, a clock the caller moves where turns must go the same way
// on any machine.
class TurnSchedulerClock {
public:
    virtual ~TurnSchedulerClock() = default;
    virtual ThreadSpent spent() = 0;
};

// The calling thread's own clocks, as the kernel counts them.
class ThreadTurnSchedulerClock final : public TurnSchedulerClock {
public:
    ThreadSpent spent() override;
};

} // namespace mk::server
