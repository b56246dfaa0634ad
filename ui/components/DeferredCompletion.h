#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <vector>

namespace mk {

class DelayScheduler;

// The short pause between ticking an open task and completing it, during
// which its row fades. Lives as long as the main window, not as long as a
// row: the row may be recycled, scrolled away or its whole screen rebuilt
// while the pause runs, and the completion must still happen exactly once.
// Keyed by task id; while an id is pending every further request for it is
// refused, so a second click, a swipe or the menu cannot complete it twice.
// The pause is only for the eye: the user has seen the task done, so when the
// window goes or the app quits first, every pending step runs then.
class DeferredCompletion : public QObject {
    Q_OBJECT
public:
    static constexpr int kDelayMilliseconds = 600;

    // `scheduler` null: the event loop.
    explicit DeferredCompletion(DelayScheduler* scheduler = nullptr, QObject* parent = nullptr);

    bool isPending(const QString& taskId) const;
    QSet<QString> pendingIds() const;

    // Runs `step` after the pause, unless the id is already pending; then
    // nothing is scheduled and the answer is false.
    bool begin(const QString& taskId, std::function<void()> step);
    // Runs every pending step now, in the order they were begun; their
    // pauses then end without doing anything.
    void completeAllNow();

signals:
    // Before `step` runs the id is no longer pending, so a row that redraws
    // from the store in the step already shows the task as it is.
    void pendingChanged(const QString& taskId, bool pending);

private:
    struct Pending {
        QString taskId;
        quint64 serial;
        std::function<void()> step;
    };
    // Runs the step begun as `serial`, unless it ran already.
    void finish(quint64 serial);

    DelayScheduler& m_scheduler;
    // Few at a time: a click each.
    std::vector<Pending> m_pending;
    quint64 m_lastSerial = 0;
};

} // namespace mk
