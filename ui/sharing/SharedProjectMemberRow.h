#pragma once

#include "models/SharedProjectMember.h"

#include <QWidget>

class QToolButton;

namespace mk {

class MemberLine;
class PermissionCheckboxRow;

// One other member of a shared project or of the shared Inbox on the
// sharing overview: avatar, name and e-mail, a remove button for the owner,
// and the member's permission checkboxes, editable by the owner. It keeps
// no state: it shows the member record it was last given.
class SharedProjectMemberRow : public QWidget {
    Q_OBJECT
public:
    SharedProjectMemberRow(const SharedProjectMember& member, bool iAmOwner, QWidget* parent = nullptr);

    void setMember(const SharedProjectMember& member, bool iAmOwner);
    const SharedProjectMember& member() const { return m_member; }
    QToolButton* removeButton() const { return m_remove; }
    PermissionCheckboxRow* permissions() const { return m_permissions; }
    MemberLine* line() const { return m_line; }

signals:
    void removeRequested(const QString& memberId);
    void permissionsChosen(const QString& memberId, const mk::SharingPermissions& permissions);

protected:
    bool event(QEvent* event) override;

private:
    SharedProjectMember m_member;
    MemberLine* m_line;
    QToolButton* m_remove;
    PermissionCheckboxRow* m_permissions;
};

// The remove control of a member row: "xmark.circle.fill" at 18 px in red at
// 60 %, in every mode.
QToolButton* makeMemberRemoveButton(const QString& identifier, const QString& memberName, QWidget* parent);

} // namespace mk
