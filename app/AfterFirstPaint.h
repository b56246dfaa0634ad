#pragma once

#include <QObject>
#include <functional>

class QWidget;

namespace mk {

// Runs `then` once, on the event loop's next turn after `window` has first
// been painted: work started there never delays the first frame.
void afterFirstPaint(QWidget& window, std::function<void()> then);

} // namespace mk
