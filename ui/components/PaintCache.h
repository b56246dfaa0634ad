#pragma once

#include <QPoint>
#include <QSize>
#include <QString>
#include <functional>

class QPainter;

namespace mk {

// Draws through a process-wide pixmap cache: `paint` renders into a
// transparent pixmap of `size` once per key (and device pixel ratio), later
// paints blit it. Antialiased shapes are costly to rasterise, and list rows
// repaint the same few card and control shapes on every scroll step.
void paintThroughCache(QPainter& painter, const QPoint& at, const QSize& size, const QString& key,
                       const std::function<void(QPainter&)>& paint);

} // namespace mk
