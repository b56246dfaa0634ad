#pragma once

#include <QObject>
#include <chrono>
#include <functional>
#include <map>

namespace mk {

// One-shot timers that dismiss undo entries. Every call and every firing
// happens on the GUI thread.
class UndoDismissalTimers {
public:
    using Handle = quint64;
    virtual ~UndoDismissalTimers() = default;

    virtual Handle start(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
    // A cancelled or already fired timer never fires (again).
    virtual void cancel(Handle handle) = 0;
};

// Real time through the event loop; destroying it drops every pending timer.
class QtUndoDismissalTimers final : public UndoDismissalTimers {
public:
    QtUndoDismissalTimers();
    ~QtUndoDismissalTimers() override;
    Handle start(std::chrono::milliseconds delay, std::function<void()> fire) override;
    void cancel(Handle handle) override;

private:
    QObject m_context;
    std::map<Handle, QObject*> m_timers;
    Handle m_next = 1;
};

// Virtual time: timers fire only when the time is advanced past them.
class ManualUndoDismissalTimers final : public UndoDismissalTimers {
public:
    Handle start(std::chrono::milliseconds delay, std::function<void()> fire) override;
    void cancel(Handle handle) override;
    // Moves the time on, firing every timer that comes due, earliest first.
    void advance(std::chrono::milliseconds by);
    std::size_t pendingCount() const { return m_pending.size(); }

private:
    struct Pending {
        std::chrono::milliseconds due;
        std::function<void()> fire;
    };
    std::map<Handle, Pending> m_pending;
    std::chrono::milliseconds m_now{0};
    Handle m_next = 1;
};

} // namespace mk
