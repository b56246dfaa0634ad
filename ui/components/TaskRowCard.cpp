#include "ui/components/TaskRowCard.h"

#include <QPainter>
#include <QPainterPath>

namespace mk {

TaskRowCard::TaskRowCard(QWidget* parent) : QWidget(parent) {}

void TaskRowCard::setLook(const Look& look)
{
    if (look == m_look)
        return;
    m_look = look;
    update();
}

void TaskRowCard::setOpacity(double opacity)
{
    m_opacity = opacity;
    update();
}

void TaskRowCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath card;
    card.addRoundedRect(outer, 12, 12);
    p.fillPath(card, m_look.fill);
    if (m_look.tint)
        p.fillPath(card, *m_look.tint);
    if (m_look.stripe) {
        p.save();
        p.setClipPath(card);
        p.fillRect(QRectF(0, 0, 3, height()), *m_look.stripe);
        p.restore();
    }
    p.setPen(QPen(m_look.border, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(card);
}

} // namespace mk
