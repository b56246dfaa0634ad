#pragma once

#include "ui/sharing/ShareManagementModel.h"
#include "ui/sharing/SharingCard.h"

#include <QList>

namespace mk {

class SharedProjectMemberRow;
class SharingActionButton;

// The card of one project, or of the Inbox, on the project sharing overview:
// the header with the sharing badge, and while open the other members with
// their permissions, "Stop Sharing" and "Add User" (or "Share Inbox").
// Member rows are kept by member id and updated in place.
class SharedProjectCard : public SharingCard {
    Q_OBJECT
public:
    explicit SharedProjectCard(const ProjectCardContent& content, QWidget* parent = nullptr);

    void setContent(const ProjectCardContent& content);
    const ProjectCardContent& content() const { return m_content; }
    QList<SharedProjectMemberRow*> memberRows() const;
    SharingActionButton* stopButton() const { return m_stop; }
    SharingActionButton* addButton() const { return m_add; }

signals:
    void stopClicked();
    void addClicked();
    void removeRequested(const QString& projectId, const QString& memberId);
    void permissionsChosen(const QString& projectId, const QString& memberId,
                           const mk::SharingPermissions& permissions);

protected:
    bool event(QEvent* event) override;

private:
    void syncRows();
    void applyLooks();

    ProjectCardContent m_content;
    QWidget* m_rowsHolder;
    QList<std::pair<QString, SharedProjectMemberRow*>> m_rows;
    SharingActionButton* m_stop;
    SharingActionButton* m_add;
};

} // namespace mk
