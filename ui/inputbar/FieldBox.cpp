#include "ui/inputbar/FieldBox.h"

#include <QPainter>
#include <QPainterPath>

namespace mk {

FieldBox::FieldBox(QWidget* parent) : QWidget(parent) {}

void FieldBox::setLook(QColor fill, std::optional<QColor> outline)
{
    m_fill = fill;
    m_outline = outline;
    m_picture = {};
    update();
}

void FieldBox::setBackdrop(QColor backdrop)
{
    if (backdrop == m_backdrop)
        return;
    m_backdrop = backdrop;
    setAttribute(Qt::WA_OpaquePaintEvent, backdrop.alpha() == 255);
    m_picture = {};
    update();
}

void FieldBox::paintEvent(QPaintEvent*)
{
    // The field on top is see-through, so every keystroke repaints the box
    // under it: the glow's wide strokes are drawn once per look and size,
    // and a key only copies them.
    const qreal dpr = devicePixelRatioF();
    if (m_picture.isNull() || m_picture.devicePixelRatio() != dpr || m_picture.size() != size() * dpr) {
        QPixmap box(size() * dpr);
        box.setDevicePixelRatio(dpr);
        box.fill(Qt::transparent);
        QPainter boxPainter(&box);
        paintBox(boxPainter);
        boxPainter.end();
        // The box over its backdrop, as the backdrop's own paint and then
        // the box's would lay them on screen.
        m_picture = QPixmap(size() * dpr);
        m_picture.setDevicePixelRatio(dpr);
        m_picture.fill(testAttribute(Qt::WA_OpaquePaintEvent) ? m_backdrop : QColor(Qt::transparent));
        QPainter into(&m_picture);
        into.drawPixmap(0, 0, box);
    }
    QPainter p(this);
    p.drawPixmap(0, 0, m_picture);
}

void FieldBox::paintBox(QPainter& p) const
{
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(3, 3, -3, -3);
    QPainterPath box;
    box.addRoundedRect(r, 12, 12);
    p.fillPath(box, m_fill);
    if (!m_outline)
        return;
    // The glow: the accent at 30% spread a few pixels outside the outline.
    QColor glow = *m_outline;
    glow.setAlphaF(0.3f);
    for (int i = 3; i >= 1; --i) {
        QColor ring = glow;
        ring.setAlphaF(glow.alphaF() / float(i + 1));
        p.setPen(QPen(ring, 1.5 + 2 * i));
        p.drawPath(box);
    }
    p.setPen(QPen(*m_outline, 1.5));
    p.drawPath(box);
}

} // namespace mk
