/*
 * Draws a short text over an optional rounded fill. setLook stores the look and passes its text,
 * font and padding to QLabel, while paintEvent reads the stored fill and radius.
 */
#include "ui/sharing/SharingBadge.h"

#include "ui/components/ColorRoles.h"

#include <QPainter>

namespace mk {

SharingBadge::SharingBadge(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SharingBadge::setLook(const Look& look)
{
    // The text is compared too, so a label changed through setText directly is put right by the
    // same look.
    if (look == m_look && text() == look.text)
        return;
    m_look = look;
    QFont f = font();
    f.setPixelSize(look.pixelSize);
    f.setWeight(look.weight);
    setFont(f);
    setContentsMargins(look.paddingH, look.paddingV, look.paddingH, look.paddingV);
    ColorRoles::setTextColor(this, look.textColor);
    setText(look.text);
    update();
}

void SharingBadge::paintEvent(QPaintEvent* event)
{
    // The painter lives only inside this block, so it has ended before QLabel paints the text on
    // top.
    if (m_look.fill.alpha() > 0) {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_look.fill);
        const QRectF r = QRectF(rect());
        // A badge 20 high with a negative radius gets 10, which makes its ends half circles.
        const qreal radius = m_look.cornerRadius < 0 ? r.height() / 2 : m_look.cornerRadius;
        p.drawRoundedRect(r, radius, radius);
    }
    QLabel::paintEvent(event);
}

} // namespace mk
