/*
 * Shows one friend as a clickable row made of child widgets, over a background that is painted
 * only on hover. setFriend refills the same widgets, so a picker can keep a row when its friend's
 * record changes. The plus icon and the spinner take turns, switched by setAdding.
 */
#include "ui/sharing/FriendRow.h"

#include "ui/components/BusySpinner.h"
#include "ui/components/ColorRoles.h"
#include "ui/components/IconProvider.h"
#include "ui/components/PlainLabel.h"
#include "ui/sharing/MemberAvatar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace mk {

FriendRow::FriendRow(const Friend& f, QWidget* parent) : PickerRow(parent)
{
    // Has Qt repaint the row when the pointer enters or leaves, which paintEvent needs to show and
    // remove the highlight.
    setAttribute(Qt::WA_Hover);
    m_avatar = new MemberAvatar(f.displayName, 36, 11, this);
    m_name = makePlainLabel(QString(), 16, QFont::Normal, this);
    m_email = makePlainLabel(QString(), 12, QFont::Normal, this);
    m_plus = new QLabel(this);
    m_spinner = new BusySpinner(Qt::white, 16, this);
    m_spinner->hide();
    layOut(m_avatar, m_name, m_email, {m_plus, m_spinner});
    // Comes last because it fills the labels and, through applyColors, replaces the spinner's
    // initial white.
    setFriend(f);
}

void FriendRow::setFriend(const Friend& f)
{
    m_friend = f;
    // The button's own text is never painted here, the visible name being m_name; Qt's
    // accessibility uses it as the button's name.
    setText(f.displayName);
    m_avatar->setName(f.displayName);
    m_name->setText(f.displayName);
    m_email->setText(f.email.value_or(QString()));
    // Hiding the label keeps an empty line from taking up space when there is no e-mail.
    m_email->setVisible(f.email.has_value());
    applyColors();
}

void FriendRow::setAdding(bool adding)
{
    m_adding = adding;
    m_plus->setVisible(!adding);
    m_spinner->setVisible(adding);
}

void FriendRow::applyColors()
{
    const ColorRoles c = ColorRoles::of(this);
    ColorRoles::setTextColor(m_name, c.primaryText());
    ColorRoles::setTextColor(m_email, c.secondaryText());
    m_plus->setPixmap(IconProvider::shared().pixmap(u"plus.circle.fill", c.accentMark(), 20, devicePixelRatioF()));
    m_spinner->setColor(c.quietText());
    m_avatar->update();
}

// Draws only the highlight, and the child widgets paint over it. A disabled row gets none, so
// nothing lights up while an add runs.
void FriendRow::paintEvent(QPaintEvent*)
{
    if (!underMouse() || !isEnabled())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ColorRoles::of(this).cardFill());
    p.drawRoundedRect(QRectF(rect()), 8, 8);
}

} // namespace mk
