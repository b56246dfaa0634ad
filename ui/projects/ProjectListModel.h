#pragma once

#include "models/FriendRequest.h"
#include "models/Project.h"
#include "models/ProjectGroup.h"
#include "ui/projects/ManualOrder.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

namespace mk {

class Clock;
class FirestoreService;
class MacNavModel;
class ProjectsStore;
class Settings;
class ShareService;
class TemplatesTabModel;

// Which sharing overview the toolbar opens.
enum class ShareManagementDestination { projects, templates };
std::optional<ShareManagementDestination> shareManagementDestination(const QString& rawValue);
QString rawValue(ShareManagementDestination destination);

// One project card of the projects tab.
struct ProjectRowData {
    Project project;
    QString icon;
    // Below zero while the project's tasks are still on their way to or from
    // its shared tree: a part of them is not the project's count.
    int count = 0;
    int noteCount = 0;
    // A shared project someone else owns: the row offers Leave, never Delete.
    bool offersLeave = false;
    friend bool operator==(const ProjectRowData&, const ProjectRowData&) = default;
};

// The Inbox row: counts of the user's own Inbox plus the visible shared ones.
struct InboxRowData {
    std::optional<QString> projectId;
    // Below zero while the Inbox's tasks are on their way (as a project's).
    int count = 0;
    int noteCount = 0;
    bool isShared = false;
    friend bool operator==(const InboxRowData&, const InboxRowData&) = default;
};

struct ProjectSection {
    ProjectGroup group;
    bool isEditable = false;
    bool showsInbox = false;
    QList<ProjectRowData> rows;
    friend bool operator==(const ProjectSection&, const ProjectSection&) = default;
};

// Everything the projects tab lists, top to bottom.
struct ProjectsTabContent {
    QList<FriendRequest> friendRequests;
    InboxRowData inbox;
    QList<ProjectSection> sections;
    friend bool operator==(const ProjectsTabContent&, const ProjectsTabContent&) = default;
};

// What a reorder menu offers for one member of a group.
struct ReorderMenuState {
    bool canMoveUp = false;
    bool canMoveDown = false;
    // The other folders, default first: (id, name).
    QList<std::pair<QString, QString>> otherGroups;
};

// The project list screen without widgets: its view state, the projects
// tab's sections and counts, the project moves, the project-group alerts,
// the confirmations and the menu requests. Lists are read from the store
// whenever asked; the tabs' content is also kept, so a store change that
// leaves it as it was announces nothing.
class ProjectListModel : public QObject {
    Q_OBJECT
public:
    struct Services {
        FirestoreService* store = nullptr;
        ShareService* share = nullptr;
        MacNavModel* nav = nullptr;
        Settings* settings = nullptr;
        const Clock* clock = nullptr;
    };

    static inline const QString kProjects = QStringLiteral("projects");
    static inline const QString kTemplates = QStringLiteral("templates");

    ProjectListModel(const Services& services, std::optional<QString> fixedViewMode, QObject* parent = nullptr);
    ~ProjectListModel() override;

    ProjectsStore& store() const { return *m_store; }
    const Services& services() const { return m_services; }
    TemplatesTabModel& templates() const { return *m_templates; }

    // ---- Frame ----
    const std::optional<QString>& fixedViewMode() const { return m_fixedViewMode; }
    const QString& viewMode() const { return m_viewMode; }
    void setViewMode(const QString& mode);
    QString pinnedTitle() const;
    // Takes the pending new-project / new-template requests this screen may take.
    void consumeMacNavRequests();

    bool showingNewProject() const { return m_showingNewProject; }
    void setShowingNewProject(bool showing);
    bool showingSearch() const { return m_showingSearch; }
    void setShowingSearch(bool showing);
    std::optional<ShareManagementDestination> activeShareManagement() const { return m_activeShareManagement; }
    void setActiveShareManagement(std::optional<ShareManagementDestination> destination);
    // The toolbar's share button: the overview of the tab on screen.
    void openShareManagement();

    // ---- Projects tab ----
    ProjectsTabContent projectsTab() const;
    InboxRowData inboxRow() const;
    int inboxCount() const;
    int inboxNoteCount() const;
    int sharedInboxTaskCount() const;

    QList<Project> sortedProjects() const;
    // A project's folder: its group, or "__default__" when it has none or
    // names a group that no longer exists (so no live project is lost).
    QString groupKey(const Project& project) const;
    QList<Project> projectsInGroup(const QString& key) const;
    void persistProjectOrder(const QList<Project>& projects, const QString& key);
    // Applies `move` to the current record's group list and writes the new
    // order when it moved: rows may hold a copy from before an edit, and a
    // move writes whole records.
    void reorderInGroup(const Project& asked, const std::function<bool(QList<Project>&, const QString&)>& move);
    void moveProject(const Project& project, ProjectMoveDirection direction);
    void moveProject(const Project& project, ProjectMoveEdge edge);
    void moveProject(const Project& project, const QString& targetGroupKey);
    ReorderMenuState reorderMenu(const Project& project) const;
    bool offersLeave(const Project& project) const;
    // The store's record of a listed project now; none when gone.
    std::optional<Project> currentProject(const QString& id) const;

    // ---- Project groups ----
    bool showingNewGroup() const { return m_showingNewGroup; }
    void setShowingNewGroup(bool showing);
    const QString& newGroupName() const { return m_newGroupName; }
    void setNewGroupName(const QString& name) { m_newGroupName = name; }
    const std::optional<ProjectGroup>& editingGroup() const { return m_editingGroup; }
    const QString& editGroupName() const { return m_editGroupName; }
    void setEditGroupName(const QString& name) { m_editGroupName = name; }
    void beginEditingGroup(const ProjectGroup& group);
    void cancelNewGroup();
    void createGroup();
    void cancelEditGroup();
    void deleteEditingGroup();
    void saveEditingGroup();

    // ---- Confirmations ----
    const std::optional<Project>& projectToConfirmDelete() const { return m_projectToConfirmDelete; }
    void requestDelete(const Project& project);
    void cancelDeleteProject();
    // Deletes the store's current record of the asked project (not the
    // copy the row held); nothing when it is gone.
    void confirmDeleteProject();
    const std::optional<Project>& projectToConfirmLeave() const { return m_projectToConfirmLeave; }
    void cancelLeaveProject();
    void confirmLeaveProject();

    // ---- Friend requests ----
    const QSet<QString>& processingRequestIds() const { return m_processingRequestIds; }
    void acceptFriendRequest(const FriendRequest& request);
    void declineFriendRequest(const FriendRequest& request);

signals:
    // View state changed (flags, names, modes, requests in flight).
    void stateChanged();
    // What a tab lists changed.
    void contentChanged();

private:
    void reviewProjectsTab();
    QCoro::Task<> answerFriendRequest(FriendRequest request, bool accept);
    QCoro::Task<> leave(QString projectId);
    const Clock& clock() const;
    bool groupExists(const QString& id) const;

    Services m_services;
    ProjectsStore* m_store = nullptr;
    std::optional<QString> m_fixedViewMode;
    QString m_viewMode;
    TemplatesTabModel* m_templates = nullptr;
    ProjectsTabContent m_projectsTab;

    bool m_showingNewProject = false;
    bool m_showingSearch = false;
    std::optional<ShareManagementDestination> m_activeShareManagement;
    QSet<QString> m_processingRequestIds;
    bool m_showingNewGroup = false;
    QString m_newGroupName;
    std::optional<ProjectGroup> m_editingGroup;
    QString m_editGroupName;
    std::optional<Project> m_projectToConfirmDelete;
    std::optional<Project> m_projectToConfirmLeave;
};

} // namespace mk
