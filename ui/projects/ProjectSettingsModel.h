#pragma once

#include "models/Project.h"
#include "ui/projects/ManualOrder.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>

namespace mk {

class Clock;
class FirestoreService;
class ProjectsStore;
class SharingStore;
class ShareService;

// The project settings sheet without widgets: the form fields loaded from the
// project and written back by Save, the sections each kind of project shows,
// the column list, moving the project, the end-of-life actions (delete, leave,
// stop sharing) and the sharing section's member operations.
//
// The project is the store's live record with the given id, else the record
// the sheet was opened with. The asynchronous actions run to their end even
// when the sheet has closed meanwhile.
//
// Invariant: what Cancel throws away never reached the store. Member
// permissions, like the other fields, are kept on the sheet and written at
// Save, one write per member whose flags differ from the stored ones; the
// sheet closes only once every such write was accepted, and a refused one
// keeps the sheet open with the change still shown.
class ProjectSettingsModel : public QObject {
    Q_OBJECT
public:
    struct Services {
        FirestoreService* store = nullptr;
        ShareService* share = nullptr; // none: the sharing actions do nothing
        const Clock* clock = nullptr; // the wall clock when null
        // The signed-in account id: the ownership test and the member list.
        std::optional<QString> accountUid;
    };

    enum class BottomAction { stopSharing, deleteProject, leaveProject };

    ProjectSettingsModel(Services services, QString projectId, Project initialProject, QObject* parent = nullptr);

    ProjectsStore& store() const { return *m_store; }
    const QString& projectId() const { return m_projectId; }
    Project project() const;
    bool iAmOwner() const;

    // Fills the form fields from the project; alert state is left alone.
    void load();

    // Form fields.
    const QString& name() const { return m_name; }
    void setName(const QString& name);
    const QString& icon() const { return m_icon; }
    void setIcon(const QString& icon);
    const std::optional<QString>& selectedColor() const { return m_selectedColor; }
    void setSelectedColor(std::optional<QString> color);
    const QColor& customColor() const { return m_customColor; }
    // A changed custom colour becomes the selection as "#RRGGBB".
    void setCustomColor(const QColor& color);
    const std::optional<QString>& selectedGroupId() const { return m_selectedGroupId; }
    void setSelectedGroupId(std::optional<QString> id);
    bool hideFromToday() const { return m_hideFromToday; }
    void setHideFromToday(bool hide);
    bool hideFromInbox() const { return m_hideFromInbox; }
    void setHideFromInbox(bool hide);
    ProjectViewMode defaultView() const { return m_defaultView; }
    void setDefaultView(ProjectViewMode view);
    const QStringList& kanbanColumns() const { return m_kanbanColumns; }
    const QString& newColumnName() const { return m_newColumnName; }
    void setNewColumnName(const QString& text);

    // Sections.
    QStringList suggestedIcons() const;
    bool showsGroupSection() const;
    QList<std::pair<std::optional<QString>, QString>> groupChoices() const;
    QString hideFromTodayTitle() const;
    bool showsHideFromInbox() const;
    QString visibilityFooter() const;
    bool showsSharingSection() const;
    bool showsKanbanColumns() const { return m_defaultView == ProjectViewMode::kanban; }
    // Top to bottom; empty for either Inbox.
    QList<BottomAction> bottomActions() const;

    // Kanban columns.
    static QString kanbanColumnDisplay(const QString& key);
    bool canAddColumn() const;
    void addColumn();
    bool canRemoveColumns() const { return m_kanbanColumns.size() >= 2; }
    void removeColumn(int index);
    // The rows at `sources` go, in their order, just before the row that
    // stood at `destination` (the end when it equals the count).
    void moveColumns(QList<int> sources, int destination);

    // Moving the project among the user's projects; writes at once.
    int currentIndex() const;
    bool canMoveUp() const;
    bool canMoveDown() const;
    void moveProject(ProjectMoveDirection direction);

    // Bottom actions. Save writes the form and asks to close at once, or
    // once the service took every changed member permission; Delete writes
    // and asks to close at once; Leave and Stop Sharing close only once the
    // sharing service agrees.
    void save();
    bool isSaving() const { return m_savingPermissions; }
    void deleteProject();
    void leaveProject();
    void stopSharing();
    QString leaveMessage() const;
    QString stopSharingMessage() const;

    // Sharing section.
    QList<SharedProjectMember> sharedMembers() const;
    bool showsShareButton() const;
    QString shareButtonText() const;
    bool sharingInProgress() const { return m_sharingInProgress; }
    QString sharingFooter() const;
    QStringList existingMemberIds() const;
    void shareOrAddUser();
    // Kept on the sheet until Save; flags equal to the stored ones drop the
    // pending change.
    void changePermissions(const SharedProjectMember& member, SharingPermissions permissions);
    // `sharedMembers` with the permissions changed on the sheet.
    QList<SharedProjectMember> shownMembers() const;
    bool hasPendingPermissions() const { return !m_pendingPermissions.isEmpty(); }
    const std::optional<SharedProjectMember>& removingMember() const { return m_removingMember; }
    void askToRemove(const SharedProjectMember& member);
    void cancelRemove();
    QString removeConfirmationMessage() const;
    void performRemoveMember();

signals:
    void changed();
    // The project's record in the store changed (members, sharing, order).
    void projectChanged();
    void dismissRequested();
    // The "Sharing Error" alert with its one sentence.
    void shareFailed(const QString& message);
    void friendPickerRequested(const QString& projectId, const QStringList& existingMemberIds);

private:
    friend struct ProjectSettingsSteps;
    void projectsDelivered();
    void failed(const QString& fallback);
    const Clock& clock() const;
    // Pending changes of members still listed whose flags differ from the
    // stored ones, in the stored order of the members.
    QList<std::pair<QString, SharingPermissions>> permissionWrites() const;

    Services m_services;
    ProjectsStore* m_store = nullptr;
    std::shared_ptr<SharingStore> m_sharing;
    QString m_projectId;
    Project m_initialProject;

    QString m_name;
    QString m_icon;
    std::optional<QString> m_selectedColor;
    ProjectViewMode m_defaultView = ProjectViewMode::list;
    QStringList m_kanbanColumns;
    QString m_newColumnName;
    bool m_hideFromToday = false;
    bool m_hideFromInbox = false;
    QColor m_customColor;
    std::optional<SharedProjectMember> m_removingMember;
    bool m_sharingInProgress = false;
    std::optional<QString> m_selectedGroupId;
    QMap<QString, SharingPermissions> m_pendingPermissions;
    bool m_savingPermissions = false;
};

} // namespace mk
