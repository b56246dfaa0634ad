#pragma once

#include "models/MKTask.h"
#include "platform/Calendar.h"
#include "store/FoldedTexts.h"
#include "ui/tasks/AllTasksOptions.h"
#include "ui/tasks/CollationKeys.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace mk {

class Clock;
class FirestoreService;
class Settings;
struct Project;

// One line of the All Tasks list, keyed so a list view can keep the widgets
// of unchanged lines: rows by task id, the other lines by their kind (and a
// group header by its label).
struct AllTasksEntry {
    enum class Kind { counts, loading, emptyState, groupHeader, row, completedToggle, spacer };
    Kind kind = Kind::row;
    QString key;
    // Group header: the label; counts line: "N active"; toggle: "Completed (N)".
    QString text;
    int count = 0;
    // Rows: the task; the open groups' rows and the completed rows.
    MKTask task;
    bool inCompletedSection = false;
    // Spacer: its height.
    int height = 0;
};

// The data side of the All Tasks screen: six stored view settings, the view
// state, the searched, filtered, sorted and grouped lists, the click
// selection and the bulk actions. The lists follow the store's lists and the
// settings, rebuilt at most once per turn of the event loop however many
// changes arrive; a read in between rebuilds at once.
class AllTasksModel : public QObject {
    Q_OBJECT
public:
    using SortMode = AllTasksSortMode;
    using StatusFilter = AllTasksStatusFilter;
    using GroupMode = AllTasksGroupMode;

    struct Group {
        QString title;
        // Into activeTasks().
        qsizetype first = 0;
        qsizetype count = 0;
    };

    static const QString kSearchQueryKey;
    static const QString kSortModeKey;
    static const QString kPriorityFilterKey;
    static const QString kProjectFilterKey;
    static const QString kStatusFilterKey;
    static const QString kGroupModeKey;
    static const QString kAllProjects; // "__none__"

    AllTasksModel(FirestoreService& store, Settings& settings, const Clock& clock, QObject* parent = nullptr);

    FirestoreService& store() const { return m_store; }

    // Stored settings, raw as stored.
    QString searchQuery() const;
    QString sortModeRaw() const;
    QString priorityFilterRaw() const;
    QString projectFilterRaw() const;
    QString statusFilterRaw() const;
    QString groupModeRaw() const;
    void setSearchQuery(const QString& text);
    void setSortModeRaw(const QString& raw);
    void setPriorityFilterRaw(const QString& raw);
    void setProjectFilterRaw(const QString& raw);
    void setStatusFilterRaw(const QString& raw);
    void setGroupModeRaw(const QString& raw);
    // Sort back to "Default" and every filter off; grouping and search stay.
    void clearFilters();

    // Parsed settings; text that is no raw value counts as the default.
    SortMode sortMode() const;
    GroupMode groupMode() const;
    std::optional<TaskPriority> priorityFilter() const;
    std::optional<StatusFilter> statusFilter() const;
    bool hasActiveFilter() const;

    // Chip texts.
    QString sortChipText() const;
    QString priorityChipText() const;
    QString projectFilterLabel() const;
    QString statusChipText() const;

    // View state.
    bool showCompleted() const { return m_showCompleted; }
    void setShowCompleted(bool on);
    bool showFilterBar() const { return m_showFilterBar; }
    void setShowFilterBar(bool on);
    bool isSelecting() const { return m_isSelecting; }
    const QSet<QString>& selectedTaskIds() const { return m_selected; }
    bool isSelected(const QString& id) const { return m_selected.contains(id); }
    const std::optional<QString>& selectionAnchor() const { return m_anchor; }
    // "Select Tasks": the mode on, nothing selected.
    void startSelecting();
    // Done: the mode off, nothing selected; the anchor stays.
    void finishSelecting();

    // A click on a row. With Shift or Ctrl held, or in selection mode, it
    // selects and answers true; a plain click outside the mode answers false
    // (the row then opens the editor).
    bool handleTaskClick(const QString& taskId, Qt::KeyboardModifiers modifiers);
    void selectRange(const QString& toId, bool adding);

    // The lists.
    bool isLoading() const;
    const QList<MKTask>& activeTasks() const;
    const QList<MKTask>& completedTasks() const;
    const QList<Group>& groupedActiveTasks() const;
    const QStringList& visibleTaskIds() const;
    // The position of an id among the visible ids, -1 when not visible.
    qsizetype visibleIndex(const QString& id) const;
    const QList<AllTasksEntry>& entries() const;

    // The store's projects the move sheet offers: not the personal Inbox and
    // not a shared Inbox that is shared.
    QList<Project> moveTargets() const;

    // Row actions and bulk actions, all through the store.
    void toggleCompletion(const MKTask& task);
    void bulkComplete();
    void bulkDelete();
    void bulkMoveToProject(const std::optional<QString>& projectId);

signals:
    // The lists or the entries changed.
    void changed();
    // The selection, the anchor or the mode changed.
    void selectionChanged();
    // A stored setting or the filter bar changed.
    void settingsChanged();

private:
    void invalidate();
    void refresh();
    void ensureFresh() const;
    void recompute();
    void setSelecting(bool on);
    QString projectName(const std::optional<QString>& projectId) const;

    FirestoreService& m_store;
    Settings& m_settings;
    const Clock& m_clock;

    bool m_showCompleted = false;
    bool m_showFilterBar = false;
    bool m_isSelecting = false;
    QSet<QString> m_selected;
    std::optional<QString> m_anchor;

    // Rebuilt from the store and the settings.
    mutable bool m_dirty = true;
    bool m_scheduled = false;
    QList<MKTask> m_active;
    QList<MKTask> m_completed;
    QList<Group> m_groups;
    QStringList m_visibleIds;
    QHash<QString, qsizetype> m_visibleIndex;
    QList<AllTasksEntry> m_entries;
    FoldedTexts m_folded;
    CollationKeys m_collation;
};

} // namespace mk
