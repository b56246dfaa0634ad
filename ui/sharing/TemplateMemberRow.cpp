/*
 * Shows a member's access level by adding an icon, a label and, if asked for, a remove button to
 * the trailing area of a MemberLine. The constructor creates the widgets and leaves filling them
 * to setMember, which stores the member, updates line and label and ends in applyColors. A click
 * on the button is only reported through removeRequested; the row itself removes nothing.
 */
#include "ui/sharing/TemplateMemberRow.h"

#include "ui/components/ColorRoles.h"
#include "ui/components/IconProvider.h"
#include "ui/components/PlainLabel.h"
#include "ui/sharing/MemberLine.h"
#include "ui/sharing/SharedProjectMemberRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace mk {

TemplateMemberRow::TemplateMemberRow(const SharedProjectMember& member, bool removable, QWidget* parent)
    : QWidget(parent), m_member(member)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_line = new MemberLine(member, false, this);
    row->addWidget(m_line);
    m_accessIcon = new QLabel(m_line);
    m_access = makePlainLabel(QString(), 11, QFont::Medium, m_line);
    m_line->trailing()->addWidget(m_accessIcon, 0, Qt::AlignVCenter);
    m_line->trailing()->addWidget(m_access, 0, Qt::AlignVCenter);
    if (removable) {
        m_remove = makeMemberRemoveButton(
            QStringLiteral("templateShareManagement_button_removeMember_") + member.userId, member.displayName, m_line);
        m_line->trailing()->addWidget(m_remove, 0, Qt::AlignVCenter);
        // Reads m_member at the click, so after a later setMember the signal carries the newer
        // member.
        connect(m_remove, &QToolButton::clicked, this, [this] { emit removeRequested(m_member); });
    }
    setMember(member);
}

QString TemplateMemberRow::accessSymbol() const
{
    return m_member.permissions.canEdit ? QStringLiteral("pencil.circle.fill") : QStringLiteral("eye.circle.fill");
}

void TemplateMemberRow::setMember(const SharedProjectMember& member)
{
    m_member = member;
    m_line->setMember(member);
    m_access->setText(member.permissions.canEdit ? QStringLiteral("Full Access") : QStringLiteral("Read Only"));
    // The icon depends on canEdit as well as on the colours; without this redraw a member who lost
    // edit rights would keep the pencil beside "Read Only".
    applyColors();
}

void TemplateMemberRow::applyColors()
{
    const ColorRoles c = ColorRoles::of(this);
    m_line->applyColors();
    m_accessIcon->setPixmap(IconProvider::shared().pixmap(accessSymbol(), ColorRoles::withOpacity(c.accentMark(), 0.8),
                                                          14, devicePixelRatioF()));
    ColorRoles::setTextColor(m_access, c.quietText());
}

} // namespace mk
