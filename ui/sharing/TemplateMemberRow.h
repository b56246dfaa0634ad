#pragma once

#include "models/SharedProjectMember.h"

#include <QWidget>

class QLabel;
class QToolButton;

namespace mk {

class MemberLine;

// One person with access to a template: avatar, name, e-mail, the access
// level ("Full Access" while the member may edit, else "Read Only") and,
// on the owner's cards, a remove button.
class TemplateMemberRow : public QWidget {
    Q_OBJECT
public:
    TemplateMemberRow(const SharedProjectMember& member, bool removable, QWidget* parent = nullptr);

    void setMember(const SharedProjectMember& member);
    const SharedProjectMember& member() const { return m_member; }
    QToolButton* removeButton() const { return m_remove; }
    QLabel* accessLabel() const { return m_access; }
    QString accessSymbol() const;
    void applyColors();

signals:
    void removeRequested(const mk::SharedProjectMember& member);

private:
    SharedProjectMember m_member;
    MemberLine* m_line;
    QLabel* m_accessIcon;
    QLabel* m_access;
    QToolButton* m_remove = nullptr;
};

} // namespace mk
