/*
 * Waits for a window's first paint through an event filter, then runs the callback from a
 * zero-delay timer and deletes the watcher.
 */
#include "app/AfterFirstPaint.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace mk {

namespace {

class FirstPaintWatcher final : public QObject {
public:
    FirstPaintWatcher(QWidget& window, std::function<void()> then) : QObject(&window), m_then(std::move(then))
    {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            watched->removeEventFilter(this);
            // The paint in progress finishes and reaches the screen first.
            QTimer::singleShot(0, this, [this] {
                // Taken out of the member first, so the callback may even destroy the window that
                // owns this watcher.
                auto then = std::move(m_then);
                deleteLater();
                then();
            });
        }
        // The filter only observes; true would swallow the paint.
        return false;
    }

private:
    std::function<void()> m_then;
    bool m_seen = false;
};

} // namespace

void afterFirstPaint(QWidget& window, std::function<void()> then)
{
    // Owned by the window: if that goes before it paints, the callback is dropped.
    new FirstPaintWatcher(window, std::move(then));
}

} // namespace mk
