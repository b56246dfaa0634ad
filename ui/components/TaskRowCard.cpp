/*
 * Draws a rounded card back to front from a Look: fill, optional tint, optional stripe, then
 * border. Setters only store values and schedule a repaint; paintEvent hands the drawing to
 * paintThroughCache under a key built from the colours.
 */
#include "ui/components/TaskRowCard.h"

#include "ui/components/PaintCache.h"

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

namespace {

QString colorKey(const QColor& c)
{
    return QString::number(c.rgba64(), 16);
}

} // namespace

void TaskRowCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // An absent tint or stripe leaves an empty slot between the colons, so a tint-only look and a
    // stripe-only look get different keys.
    const QString key = QStringLiteral("task-card:%1:%2:%3:%4")
                            .arg(colorKey(m_look.fill), m_look.tint ? colorKey(*m_look.tint) : QString(),
                                 colorKey(m_look.border), m_look.stripe ? colorKey(*m_look.stripe) : QString());
    const QSize size = this->size();
    paintThroughCache(p, QPoint(0, 0), size, key, [this, size](QPainter& into) {
        into.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset keeps the 1-pixel border whole: at width 100 the path runs from 0.5
        // to 99.5.
        const QRectF outer = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath card;
        card.addRoundedRect(outer, 12, 12);
        into.fillPath(card, m_look.fill);
        if (m_look.tint)
            into.fillPath(card, *m_look.tint);
        if (m_look.stripe) {
            into.save();
            // Clipping rounds the stripe's corners.
            into.setClipPath(card);
            into.fillRect(QRectF(0, 0, 3, size.height()), *m_look.stripe);
            into.restore();
        }
        QPen border(m_look.border, 1);
        border.setCosmetic(true);
        into.setPen(border);
        into.setBrush(Qt::NoBrush);
        into.drawPath(card);
    });
}

} // namespace mk
