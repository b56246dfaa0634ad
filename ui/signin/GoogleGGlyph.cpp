/*
 * Builds the four coloured regions of the glyph as filled paths and paints them. The static
 * paint() draws into whatever frame a caller gives it, and the widget passes its own rect through
 * the same code, so both use the outlines from shapes(). The paths are not cached but rebuilt at
 * the requested width on every paint.
 */
#include "ui/signin/GoogleGGlyph.h"

#include <QPainter>

namespace mk {

GoogleGGlyph::GoogleGGlyph(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Same 18 as sizeHint(); change the two together.
    setFixedSize(18, 18);
}

QList<GoogleGGlyph::Shape> GoogleGGlyph::shapes(qreal width)
{
    // At the widget's width of 18, k is 0.75, so the grid point (12, 10) lands on (9, 7.5).
    const qreal k = width / 24.0;
    const auto s = [k](qreal x, qreal y) { return QPointF(x * k, y * k); };
    QList<Shape> out;
    {
        QPainterPath p;
        p.moveTo(s(22.56, 12.25));
        p.cubicTo(s(22.56, 11.47), s(22.49, 10.72), s(22.36, 10.00));
        p.lineTo(s(12.00, 10.00));
        p.lineTo(s(12.00, 14.26));
        p.lineTo(s(17.92, 14.26));
        p.cubicTo(s(17.66, 15.63), s(16.88, 16.79), s(15.71, 17.57));
        p.lineTo(s(15.71, 20.34));
        p.cubicTo(s(21.36, 18.42), s(22.56, 15.60), s(22.56, 12.25));
        // Like the three outlines below, this one ends on the point it started from, here (22.56,
        // 12.25), so no closeSubpath() is needed.
        out.append({p, QColor::fromRgbF(0.26, 0.52, 0.96)});
    }
    {
        QPainterPath p;
        p.moveTo(s(12, 23));
        p.cubicTo(s(14.97, 23.00), s(17.46, 22.02), s(19.28, 20.34));
        p.lineTo(s(15.71, 17.57));
        p.cubicTo(s(14.73, 18.23), s(13.48, 18.63), s(12.00, 18.63));
        p.cubicTo(s(9.14, 18.63), s(6.71, 16.70), s(5.84, 14.10));
        p.lineTo(s(2.18, 14.10));
        p.cubicTo(s(3.99, 20.53), s(7.70, 23.00), s(12.00, 23.00));
        out.append({p, QColor::fromRgbF(0.20, 0.66, 0.33)});
    }
    {
        QPainterPath p;
        p.moveTo(s(5.84, 14.09));
        p.cubicTo(s(5.62, 13.43), s(5.49, 12.73), s(5.49, 12.00));
        p.cubicTo(s(5.49, 11.27), s(5.62, 10.57), s(5.84, 9.91));
        p.lineTo(s(5.84, 7.07));
        p.cubicTo(s(1.43, 8.55), s(1.00, 10.22), s(1.00, 12.00));
        p.cubicTo(s(1.00, 13.78), s(1.43, 15.45), s(2.18, 16.93));
        p.lineTo(s(5.03, 14.71));
        p.lineTo(s(5.84, 14.09));
        out.append({p, QColor::fromRgbF(0.98, 0.74, 0.02)});
    }
    {
        QPainterPath p;
        p.moveTo(s(12, 5.38));
        p.cubicTo(s(13.62, 5.38), s(15.06, 5.94), s(16.21, 7.02));
        p.lineTo(s(19.36, 3.87));
        p.cubicTo(s(17.45, 2.09), s(14.97, 1.00), s(12.00, 1.00));
        p.cubicTo(s(7.70, 1.00), s(3.99, 3.47), s(2.18, 7.07));
        p.lineTo(s(5.84, 9.91));
        p.cubicTo(s(6.71, 7.31), s(9.14, 5.38), s(12.00, 5.38));
        out.append({p, QColor::fromRgbF(0.92, 0.26, 0.21)});
    }
    // QPainterPath defaults to odd-even filling, which would leave a hole wherever an outline
    // overlapped itself.
    for (Shape& shape : out)
        shape.path.setFillRule(Qt::WindingFill);
    return out;
}

void GoogleGGlyph::paint(QPainter& painter, const QRectF& frame)
{
    // Keeps the pen, brush, hint and translation set here from leaking into the caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.translate(frame.topLeft());
    // The frame's height is not read: in a taller frame the glyph sits at the top, not in the
    // middle.
    for (const Shape& shape : shapes(frame.width())) {
        painter.setBrush(shape.color);
        painter.drawPath(shape.path);
    }
    painter.restore();
}

void GoogleGGlyph::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, rect());
}

} // namespace mk
