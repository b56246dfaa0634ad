/*
 * Draws the app icon as a rounded tile with the check glyph over it, every size derived from the
 * canvas side. The paint routine works in canvas units, and the image renderer scales its painter,
 * so one drawing serves any pixel density.
 */
#include "ui/shell/DockIconArtwork.h"

#include "ui/components/CheckGlyph.h"
#include "ui/theme/HexColor.h"

#include <QPainter>
#include <QPainterPath>

namespace mk {

DockIconGeometry dockIconGeometry(qreal canvas)
{
    DockIconGeometry g;
    // A canvas of 512 gives a tile of 412, a radius of 92.5 and a glyph of about 369.6.
    g.tile = canvas * 0.8046875;
    g.cornerRadius = g.tile * 185.0 / 824.0;
    // The floor of 1 takes over below a canvas of 250.
    g.borderWidth = std::max(canvas * 0.004, 1.0);
    g.glyph = g.tile * 0.8972;
    g.glyphOffset = QPointF(g.glyph * -0.02808, g.glyph * 0.01685);
    return g;
}

void paintDockIconArtwork(QPainter& painter, AppTheme theme, bool light, qreal canvas)
{
    const DockIconGeometry g = dockIconGeometry(canvas);
    const QColor background = colorFromHex(palette(theme).iconBackground);
    const QPointF centre(canvas / 2, canvas / 2);
    const QRectF tile(centre.x() - g.tile / 2, centre.y() - g.tile / 2, g.tile, g.tile);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(tile, g.cornerRadius, g.cornerRadius);
    painter.fillPath(shape, light ? QColor(Qt::white) : background);
    // The dark variant's border is clear, so only the light one strokes.
    if (light)
        painter.strokePath(shape, QPen(colorFromHex(u"E5E7EB"), g.borderWidth));
    // Restored before the glyph, so that it starts from the caller's painter state.
    painter.restore();

    paintCheckIcon(painter, centre + g.glyphOffset, g.glyph, light ? background : QColor(Qt::white));
}

QImage renderDockIconArtwork(AppTheme theme, bool light, qreal canvas, qreal scale)
{
    const int side = qRound(canvas * scale);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    // A new QImage has undefined pixels, so the area outside the tile must be cleared first.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.scale(scale, scale);
    paintDockIconArtwork(painter, theme, light, canvas);
    return image;
}

} // namespace mk
