#include "ui/inputbar/FieldBox.h"

#include "ui/components/PaintCache.h"

#include <QPainter>
#include <QPainterPath>

namespace mk {

FieldBox::FieldBox(QWidget* parent) : QWidget(parent) {}

void FieldBox::setLook(QColor fill, std::optional<QColor> outline)
{
    m_fill = fill;
    m_outline = outline;
    update();
}

void FieldBox::paintEvent(QPaintEvent*)
{
    // The field on top is see-through, so every keystroke repaints the box
    // under it: the glow's wide strokes are drawn once per look and size.
    const QString key = QStringLiteral("mk-fieldbox:%1:%2")
                            .arg(m_fill.rgba(), 0, 16)
                            .arg(m_outline ? QString::number(m_outline->rgba(), 16) : QStringLiteral("none"));
    QPainter p(this);
    paintThroughCache(p, QPoint(0, 0), size(), key, [this](QPainter& into) { paintBox(into); });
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
