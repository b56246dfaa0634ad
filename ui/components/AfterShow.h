#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <utility>

namespace mk {

// Runs work a screen does on coming on screen once the show is over, from
// the event loop. Inside a showEvent Qt is still walking the window's
// children: work that reaches the store or the keyring there may wait, and
// whatever runs while it waits (a delete queued by the layout) frees
// widgets the walk is about to touch. Dropped when the widget has gone or
// was hidden again meanwhile.
template <typename Work>
void runAfterShow(QWidget* widget, Work&& work)
{
    QTimer::singleShot(0, widget, [widget = QPointer(widget), work = std::forward<Work>(work)]() mutable {
        if (widget && widget->isVisible())
            work();
    });
}

} // namespace mk
