/*
 * Lays out one member as a line with a remove button, and the permission checkboxes beneath it.
 * setMember() passes a new record and the owner flag on to these parts, and the row's signals
 * carry the member's user id up to the card that holds it.
 */
#include "ui/sharing/SharedProjectMemberRow.h"

#include "ui/components/ColorRoles.h"
#include "ui/components/IconProvider.h"
#include "ui/components/Identifier.h"
#include "ui/sharing/MemberLine.h"
#include "ui/sharing/PermissionCheckboxRow.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace mk {

QToolButton* makeMemberRemoveButton(const QString& identifier, const QString& memberName, QWidget* parent)
{
    // An icon alone: heard as what it does, to whom.
    auto* remove = identified(new QToolButton(parent), identifier, QStringLiteral("Remove ") + memberName);
    remove->setAutoRaise(true);
    remove->setCursor(Qt::PointingHandCursor);
    remove->setIconSize(QSize(18, 18));
    // The colour is fixed when the icon is made; nothing in the row's event() draws it again.
    remove->setIcon(
        IconProvider::shared().icon(u"xmark.circle.fill", ColorRoles::withOpacity(ColorRoles::systemRed(), 0.6), 18));
    remove->setStyleSheet(QStringLiteral("QToolButton{border:none;padding:0;}"));
    return remove;
}

SharedProjectMemberRow::SharedProjectMemberRow(const SharedProjectMember& member, bool iAmOwner, QWidget* parent)
    : QWidget(parent), m_member(member)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_line = new MemberLine(member, true, this);
    m_line->setContentsMargins(16, 8, 16, 8);
    m_remove = makeMemberRemoveButton(QStringLiteral("shareManagement_button_removeMember_") + member.userId,
                                      member.displayName, m_line);
    m_line->trailing()->addWidget(m_remove, 0, Qt::AlignVCenter);
    // Reads the id from m_member at the click, so it follows the record last given to setMember().
    connect(m_remove, &QToolButton::clicked, this, [this] { emit removeRequested(m_member.userId); });
    column->addWidget(m_line);

    m_permissions = new PermissionCheckboxRow(
        member, iAmOwner, [this](const SharingPermissions& p) { emit permissionsChosen(m_member.userId, p); }, this);
    m_permissions->setContentsMargins(16, 0, 16, 8);
    column->addWidget(m_permissions);
    // The remove button's visibility is set only in setMember(), so without this call a new row
    // would show it to members who are not the owner.
    setMember(member, iAmOwner);
}

// The owner flag decides both controls: for anyone else the remove button is hidden and the
// checkboxes are shown but not editable.
void SharedProjectMemberRow::setMember(const SharedProjectMember& member, bool iAmOwner)
{
    m_member = member;
    m_line->setMember(member);
    m_remove->setVisible(iAmOwner);
    m_permissions->setMember(member);
    m_permissions->setEditable(iAmOwner);
}

bool SharedProjectMemberRow::event(QEvent* event)
{
    // Here the row recolours its line only; the event then goes on to QWidget.
    if (event->type() == environmentChangeEventType())
        m_line->applyColors();
    return QWidget::event(event);
}

} // namespace mk
