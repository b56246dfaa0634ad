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

FriendRow::FriendRow(const Friend& f, QWidget* parent) : QAbstractButton(parent)
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(12);
    m_avatar = new MemberAvatar(f.displayName, 36, 11, this);
    row->addWidget(m_avatar, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_name = makePlainLabel(QString(), 16, QFont::Normal, this);
    m_email = makePlainLabel(QString(), 12, QFont::Normal, this);
    texts->addWidget(m_name);
    texts->addWidget(m_email);
    row->addLayout(texts, 1);
    m_plus = new QLabel(this);
    m_spinner = new BusySpinner(Qt::white, 16, this);
    m_spinner->hide();
    row->addWidget(m_plus, 0, Qt::AlignVCenter);
    row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    for (QWidget* w : findChildren<QWidget*>())
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    setFriend(f);
}

void FriendRow::setFriend(const Friend& f)
{
    m_friend = f;
    setText(f.displayName);
    m_avatar->setName(f.displayName);
    m_name->setText(f.displayName);
    m_email->setText(f.email.value_or(QString()));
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

QSize FriendRow::sizeHint() const
{
    return layout()->totalSizeHint();
}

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
