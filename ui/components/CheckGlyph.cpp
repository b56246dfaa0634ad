#include "ui/components/CheckGlyph.h"

#include <QPainter>
#include <cmath>

namespace mk {
namespace {

constexpr qreal kGrid = 2048.0;

QPainterPath designPath()
{
    QPainterPath path; // even-odd fill by default
    // The bar with its pointer.
    path.moveTo(192, 444);
    path.lineTo(1632, 444);
    path.lineTo(1290, 728);
    path.lineTo(902, 728);
    path.lineTo(902, 972);
    path.lineTo(570, 728);
    path.lineTo(192, 728);
    path.closeSubpath();

    // The check stroke, with a half-circle cap at its tip from (1942, 323) to
    // (1971, 351) that bulges out through about (1942.5, 351.5). Qt counts
    // arc angles against the y-down grid, so the sweep is positive.
    path.moveTo(570, 846);
    path.lineTo(962, 1132);
    path.lineTo(1536, 658);
    path.lineTo(1942, 323);
    const QPointF centre(1956.5, 337);
    const qreal radius = std::hypot(29.0, 28.0) / 2.0;
    const qreal startDegrees = -std::atan2(-28.0, -29.0) * 180.0 / M_PI;
    path.arcTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), startDegrees, 180.0);
    path.lineTo(1679, 752);
    path.lineTo(1385, 1157);
    path.lineTo(1069, 1589);
    path.lineTo(570, 1146);
    path.closeSubpath();

    // The triangle; its x of 569 (not 570) is part of the design.
    path.moveTo(569, 1280);
    path.lineTo(995, 1656);
    path.lineTo(569, 1656);
    path.closeSubpath();
    return path;
}

} // namespace

QPainterPath checkShapePath(const QRectF& rect)
{
    static const QPainterPath design = designPath();
    const QTransform fit(rect.width() / kGrid, 0, 0, rect.height() / kGrid, rect.x(), rect.y());
    return fit.map(design);
}

void paintCheckIcon(QPainter& painter, const QPointF& center, qreal size, const QColor& color)
{
    if (size <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(checkShapePath(QRectF(center.x() - size / 2, center.y() - size / 2, size, size)));
    painter.restore();
}

CheckIcon::CheckIcon(const QColor& color, int size, QWidget* parent) : QWidget(parent), m_color(color), m_size(size)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
}

void CheckIcon::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void CheckIcon::setGlyphSize(int size)
{
    m_size = size;
    setFixedSize(size, size);
    update();
}

void CheckIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintCheckIcon(painter, QRectF(rect()).center(), m_size, m_color);
}

} // namespace mk
