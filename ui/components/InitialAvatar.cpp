/*
 * Paints a filled disc with the upper-cased start of a name centred on it. The setters store what
 * they are given and ask for a repaint only when something visible changes; paintEvent() passes
 * the stored colours to paintWith(), which draws.
 */
#include "ui/components/InitialAvatar.h"

#include "platform/TextUtil.h"

#include <QPainter>

namespace mk {

InitialAvatar::InitialAvatar(int side, int letterPixelSize, QWidget* parent)
    : QWidget(parent), m_letterPixelSize(letterPixelSize)
{
    setFixedSize(side, side);
}

void InitialAvatar::setName(const QString& name)
{
    // Only the initial is kept and compared, so going from "Anna" to "Alex" repaints nothing.
    const QString initial = TextUtil::graphemePrefix(name, 1).toUpper();
    if (initial == m_initial)
        return;
    m_initial = initial;
    update();
}

void InitialAvatar::setColors(const QColor& fill, const QColor& letter)
{
    if (fill == m_fill && letter == m_letter)
        return;
    m_fill = fill;
    m_letter = letter;
    update();
}

void InitialAvatar::paintEvent(QPaintEvent*)
{
    paintWith(m_fill, m_letter);
}

void InitialAvatar::paintWith(const QColor& fill, const QColor& letter)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(QRectF(rect()));
    QFont f = font();
    f.setPixelSize(m_letterPixelSize);
    f.setBold(true);
    p.setFont(f);
    p.setPen(letter);
    p.drawText(rect(), Qt::AlignCenter, m_initial);
}

} // namespace mk
