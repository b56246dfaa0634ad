#include "ui/sharing/MemberAvatar.h"

#include "platform/TextUtil.h"
#include "ui/components/ColorRoles.h"

#include <QPainter>

namespace mk {

MemberAvatar::MemberAvatar(const QString& name, int side, int letterPixelSize, QWidget* parent)
    : QWidget(parent), m_letterPixelSize(letterPixelSize)
{
    setFixedSize(side, side);
    setName(name);
}

void MemberAvatar::setName(const QString& name)
{
    const QString initial = TextUtil::graphemePrefix(name, 1).toUpper();
    if (initial == m_initial)
        return;
    m_initial = initial;
    update();
}

void MemberAvatar::paintEvent(QPaintEvent*)
{
    const ColorRoles c = ColorRoles::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(c.accent(0.15));
    p.drawEllipse(QRectF(rect()));
    QFont f = font();
    f.setPixelSize(m_letterPixelSize);
    f.setBold(true);
    p.setFont(f);
    p.setPen(c.accentMark());
    p.drawText(rect(), Qt::AlignCenter, m_initial);
}

} // namespace mk
