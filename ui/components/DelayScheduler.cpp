/*
 * Supplies the real delay scheduler, one stateless object shared by all callers that pass none.
 */
#include "ui/components/DelayScheduler.h"

#include <QTimer>

namespace mk {

namespace {

class EventLoopScheduler final : public DelayScheduler {
public:
    void after(int milliseconds, QObject* context, std::function<void()> block) override
    {
        // Qt ties the timer to `context`, which is what drops the block when it dies.
        QTimer::singleShot(milliseconds, context, std::move(block));
    }
};

} // namespace

DelayScheduler& DelayScheduler::eventLoop()
{
    static EventLoopScheduler scheduler;
    return scheduler;
}

DelayScheduler& DelayScheduler::orEventLoop(DelayScheduler* scheduler)
{
    return scheduler ? *scheduler : eventLoop();
}

} // namespace mk
