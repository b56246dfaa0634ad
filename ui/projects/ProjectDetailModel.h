#pragma once

#include "models/MKTask.h"
#include "models/Project.h"
#include "models/ProjectViewMode.h"
#include "models/SettingsKeys.h"
#include "models/TaskPriority.h"
#include "ui/components/OncePerTurn.h"
#include "ui/components/TaskListEntry.h"
#include "ui/projects/ProjectOrders.h"
#include "ui/tasks/CollationKeys.h"

#include <QObject>
#include <QSet>
#include <optional>

namespace mk {

class Clock;
class FirestoreService;
class ProjectsStore;
class Settings;

// The state and lists of one project's screen, or of the Inbox (no project
// id): the open tasks filtered and sorted, the completed ones, the friends'
// shared inboxes, the selection and its bulk actions. The lists follow the
// store's published lists, once per turn of the event loop however many
// signals it sent; `changed` fires only when the entries the screen draws
// really differ.
class ProjectDetailModel : public QObject {
    Q_OBJECT
public:
    static inline const SettingKey<bool>& kShowNoDateKey = settingsKeys::projectShowNoDate;
    static const QString kEmptyKey;
    static const QString kCompletedToggleKey;
    static const QString kSpacerKey;
    static const QString kInboxHeaderPrefix;
    static const QString kInboxEmptyPrefix;
    static const QString kInboxCompletedPrefix;

    ProjectDetailModel(FirestoreService& store, Settings& settings, const Clock& clock,
                       std::optional<QString> projectId, QObject* parent = nullptr);

    const std::optional<QString>& projectId() const { return m_projectId; }
    bool isInbox() const { return !m_projectId.has_value(); }
    ProjectsStore& store() const { return m_store; }

    // The lists.
    std::optional<Project> project() const;
    QList<MKTask> activeTasks() const;
    QList<MKTask> completedTasks() const;
    QList<Project> visibleSharedInboxes() const;
    QString friendNameForInbox(const Project& inbox) const;
    QList<MKTask> sharedInboxActiveTasks(const QString& inboxId) const;
    QList<MKTask> sharedInboxCompletedTasks(const QString& inboxId) const;
    // Whether the list waits for the project's tasks to be whole in one
    // place (a share or unshare cut short and being finished): it then
    // draws "Loading tasks..." and holds no task to act on.
    bool isLoading() const;
    // What the list draws, top to bottom.
    const QList<TaskListEntry>& entries() const { return current().m_entries; }
    int activeCount() const { return int(current().m_active.size()); }
    int completedCount() const { return int(current().m_completed.size()); }

    // Screen state.
    TaskSortMode sortMode() const { return m_sortMode; }
    void setSortMode(TaskSortMode mode);
    const std::optional<TaskPriority>& priorityFilter() const { return m_priorityFilter; }
    void setPriorityFilter(std::optional<TaskPriority> priority);
    // A priority chip: the active one again removes the filter; none is "All".
    void pressPriorityChip(std::optional<TaskPriority> priority);
    void clearFilters();
    bool filtersActive() const { return m_priorityFilter.has_value() || m_sortMode != TaskSortMode::manual; }
    bool showFilterBar() const { return m_showFilterBar; }
    void setShowFilterBar(bool show);
    bool showCompleted() const { return m_showCompleted; }
    void setShowCompleted(bool show);
    bool showNoDate() const;
    void setShowNoDate(bool show);
    ProjectViewMode viewMode() const { return m_viewMode; }
    void setViewMode(ProjectViewMode mode);
    // The project's default view, when the store has the project.
    void adoptDefaultView();
    const std::optional<QString>& accountUid() const { return m_accountUid; }
    void setAccountUid(std::optional<QString> uid);

    bool isInboxCollapsed(const QString& inboxId) const { return m_collapsedInboxIds.contains(inboxId); }
    void toggleInboxCollapsed(const QString& inboxId);
    bool isInboxCompletedShown(const QString& inboxId) const { return m_showSharedCompleted.contains(inboxId); }
    void toggleInboxCompleted(const QString& inboxId);

    // Selection.
    bool isSelecting() const { return m_isSelecting; }
    const QSet<QString>& selectedTaskIds() const { return m_selected; }
    bool isSelected(const QString& taskId) const { return m_selected.contains(taskId); }
    void setSelecting(bool selecting);
    void toggleSelected(const QString& taskId);

    // Actions.
    // Completes an open task (one undo entry when the store accepts it) or
    // reopens a completed one.
    void toggleCompletion(const MKTask& task);
    // The selected open tasks of this list, each with its own undo entry;
    // then selection mode ends.
    void bulkComplete();
    // The selected tasks to Recently Deleted with one undo entry; then
    // selection mode ends.
    void bulkDelete();

    // The open tasks as pointers into the model's copy of the store's list:
    // the cheap form the list is built from.
    const QList<const MKTask*>& activeRefs() const { return current().m_active; }
    // Recomputes the lists now (normally done on every store change).
    void rebuild();

signals:
    void changed();
    void stateChanged();
    void selectionChanged();
    // The shown project left the store's list.
    void projectGone();

private:
    // The model with the store's waiting changes taken, for the readers.
    const ProjectDetailModel& current() const
    {
        m_storeTurn.settle();
        return *this;
    }
    void takeStoreChanges();
    void onProjectsChanged();
    void refresh();
    QList<TaskListEntry> buildEntries() const;
    QList<MKTask> selectedOfThisList(bool openOnly) const;

    ProjectsStore& m_store;
    Settings& m_settings;
    const Clock& m_clock;
    std::optional<QString> m_projectId;
    std::optional<QString> m_accountUid;

    TaskSortMode m_sortMode = TaskSortMode::manual;
    std::optional<TaskPriority> m_priorityFilter;
    bool m_showFilterBar = false;
    bool m_showCompleted = false;
    ProjectViewMode m_viewMode = ProjectViewMode::list;
    bool m_isSelecting = false;
    QSet<QString> m_selected;
    QSet<QString> m_collapsedInboxIds;
    QSet<QString> m_showSharedCompleted;

    QList<MKTask> m_pool;
    QList<const MKTask*> m_active;
    QList<const MKTask*> m_completed;
    QList<TaskListEntry> m_entries;
    mutable CollationKeys m_collation;
    // The store's signals of this turn, taken together at its end.
    bool m_projectsChanged = false;
    mutable OncePerTurn m_storeTurn{this, [this] { takeStoreChanges(); }};
};

} // namespace mk
