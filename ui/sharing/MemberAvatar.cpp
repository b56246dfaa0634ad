/*
 * Passes the base class its two colours at each paint instead of storing them, so an update()
 * looks them up again.
 */
#include "ui/sharing/MemberAvatar.h"

#include "ui/components/ColorRoles.h"

namespace mk {

MemberAvatar::MemberAvatar(const QString& name, int side, int letterPixelSize, QWidget* parent)
    : InitialAvatar(side, letterPixelSize, parent)
{
    setName(name);
}

void MemberAvatar::paintEvent(QPaintEvent*)
{
    const ColorRoles c = ColorRoles::of(this);
    paintWith(c.accent(0.15), c.accentMark());
}

} // namespace mk
