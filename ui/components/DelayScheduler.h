#pragma once

#include <QObject>
#include <functional>

namespace mk {

// Runs a block once on the GUI thread after a delay. Toasts, fades and the
// deferred completion of a row are timed through one, so tests can move time
// on by hand.
class DelayScheduler {
public:
    virtual ~DelayScheduler() = default;
    // `context` going away drops the block unrun.
    virtual void after(int milliseconds, QObject* context, std::function<void()> block) = 0;

    // QTimer on the event loop.
    static DelayScheduler& eventLoop();
    // `scheduler`, or the event loop's where none is given.
    static DelayScheduler& orEventLoop(DelayScheduler* scheduler);
};

} // namespace mk
