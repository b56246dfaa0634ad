/*
 * Renders a shape into a pixmap on a cache miss and then draws that pixmap, so a hit skips the
 * callback altogether.
 */
#include "ui/components/PaintCache.h"

#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

namespace mk {

void paintThroughCache(QPainter& painter, const QPoint& at, const QSize& size, const QString& key,
                       const std::function<void(QPainter&)>& paint)
{
    if (size.isEmpty())
        return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Size and pixel ratio join the key, so a 20x10 shape at ratio 2 ends in "@20x10x2" and never
    // shares an entry with another size.
    const QString fullKey = key + QStringLiteral("@%1x%2x%3").arg(size.width()).arg(size.height()).arg(dpr);
    QPixmap cached;
    if (!QPixmapCache::find(fullKey, &cached)) {
        cached = QPixmap(size * dpr);
        cached.setDevicePixelRatio(dpr);
        cached.fill(Qt::transparent);
        QPainter into(&cached);
        paint(into);
        into.end();
        QPixmapCache::insert(fullKey, cached);
    }
    painter.drawPixmap(at, cached);
}

} // namespace mk
