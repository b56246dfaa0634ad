#pragma once

#include "models/MKTask.h"
#include "models/SettingsKeys.h"
#include "platform/Calendar.h"
#include "store/FoldedTexts.h"
#include "ui/components/OncePerTurn.h"
#include "ui/components/TaskListEntry.h"
#include "ui/tasks/AllTasksOptions.h"
#include "ui/tasks/CollationKeys.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace mk {

class Clock;
class AllTasksStore;
class FirestoreService;
class Settings;
struct Project;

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

    static inline const SettingKey<QString>& kSearchQueryKey = settingsKeys::allTasksSearchQuery;
    static inline const SettingKey<QString>& kSortModeKey = settingsKeys::allTasksSortMode;
    static inline const SettingKey<QString>& kPriorityFilterKey = settingsKeys::allTasksPriorityFilter;
    static inline const SettingKey<QString>& kProjectFilterKey = settingsKeys::allTasksProjectFilter;
    static inline const SettingKey<QString>& kStatusFilterKey = settingsKeys::allTasksStatusFilter;
    static inline const SettingKey<QString>& kGroupModeKey = settingsKeys::allTasksGroupMode;
    static inline const QString& kAllProjects = settingsKeys::allProjects;

    AllTasksModel(FirestoreService& store, Settings& settings, const Clock& clock, QObject* parent = nullptr);

    AllTasksStore& store() const { return m_store; }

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
    int activeCount() const;
    int completedCount() const;
    const QList<Group>& groupedActiveTasks() const;
    const QStringList& visibleTaskIds() const;
    // The position of an id among the visible ids, -1 when not visible.
    qsizetype visibleIndex(const QString& id) const;
    // The list's lines, keyed for TaskListView: task rows by task id (in
    // selection mode custom entries holding the task, drawn as selectable
    // rows); the counts line, the group headers and the completed toggle as
    // custom entries whose text is what they show (see the k…Key names);
    // the loading and empty states; and the bottom space.
    // Every entry made: for a list of many tasks the source below is the
    // cheaper way to show them.
    const QList<TaskListEntry>& entries() const;
    // The same entries as keys, each row made when the list needs it from
    // the task the store holds then. `sameTasks`: the list shows entries of
    // this task revision already.
    TaskListSource listSource(bool sameTasks) const;
    // The entry under `key`, at `index` of the keys as last handed out; one
    // no longer listed comes as empty space under its key.
    TaskListEntry entryAt(qsizetype index, const QString& key) const;
    static const QString kCountsKey;
    static const QString kCompletedToggleKey; // + ":open" or ":closed"
    static const QString kGroupKeyPrefix; // + the label; text: label, kGroupCountSeparator, count
    static constexpr QChar kGroupCountSeparator = QChar(0x1F);
    static const QString kSpacerKey;
    // Moves on whenever a task an entry holds may have changed (the store's
    // task lists, or rows turning selectable). Entries read at the same
    // revision hold the same task under the same key, so a list showing them
    // can reconcile by key alone.
    quint64 taskRevision() const { return m_taskRevision; }
    // How many recomputes laid the list out from every task, and how many
    // took the layout kept from the last one instead.
    quint64 fullLayouts() const { return m_fullLayouts; }
    quint64 keptLayoutsTaken() const { return m_keptLayoutsTaken; }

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
    void trimCaches();
    // The layout the last recompute made, of any model, kept for the next
    // one over the same lists and inputs (see the definition).
    struct KeptLayout;
    static KeptLayout& keptLayout();
    bool takeKeptLayout(const KeptLayout& wanted);
    void keepLayout(KeptLayout inputs) const;
    void setSelecting(bool on);
    QString projectName(const std::optional<QString>& projectId) const;

    AllTasksStore& m_store;
    Settings& m_settings;
    const Clock& m_clock;

    bool m_showCompleted = false;
    bool m_showFilterBar = false;
    bool m_isSelecting = false;
    QSet<QString> m_selected;
    std::optional<QString> m_anchor;

    // Rebuilt from the store and the settings.
    mutable bool m_dirty = true;
    quint64 m_taskRevision = 0;
    // The task revision the entries were built at.
    std::optional<quint64> m_entriesRevision;
    OncePerTurn m_turn{this, [this] { refresh(); }};
    // Into the store's published lists; valid while nothing is dirty (every
    // change of those lists marks the model dirty as it is announced).
    QList<const MKTask*> m_active;
    QList<const MKTask*> m_completed;
    mutable std::optional<QList<MKTask>> m_activeCopy;
    mutable std::optional<QList<MKTask>> m_completedCopy;
    QList<Group> m_groups;
    mutable QStringList m_visibleIds;
    mutable bool m_visibleIdsValid = false;
    // The last search's matches (before the filters), and its folded query.
    QList<const MKTask*> m_searchPool;
    QString m_searchPoolQuery;
    bool m_searchPoolValid = false;
    mutable QHash<QString, qsizetype> m_visibleIndex;
    mutable bool m_visibleIndexValid = false;
    // The entries as a plan of task rows (into the store's lists, valid as
    // m_active is) and pieces, with every key.
    struct Planned {
        const MKTask* task = nullptr; // a row, or else m_pieces[piece]
        qsizetype piece = -1;
    };
    std::vector<Planned> m_plan;
    QList<TaskListEntry> m_pieces;
    QStringList m_keys;
    QList<qsizetype> m_pieceIndices;
    TaskListEntry::Kind m_rowKind = TaskListEntry::Kind::row;
    TaskListEntry planned(qsizetype index) const;
    mutable QHash<QString, qsizetype> m_keyIndex;
    mutable bool m_keyIndexValid = false;
    mutable std::optional<QList<TaskListEntry>> m_entries;
    FoldedTexts m_folded;
    CollationKeys m_collation;
    quint64 m_fullLayouts = 0;
    quint64 m_keptLayoutsTaken = 0;
};

} // namespace mk
