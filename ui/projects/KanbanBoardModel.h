#pragma once

#include "models/MKTask.h"
#include "models/Project.h"
#include "store/ListChange.h"
#include "store/TaskRights.h"
#include "ui/components/TaskListEntry.h"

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
class KanbanStore;

// One column as the board shows it: its cards are indices into the
// model's tasks, in the order shown.
struct KanbanBoardColumn {
    QString key;
    QString title;
    std::vector<qsizetype> cards;
};

// What one recompute of the board changed: whether the columns themselves
// (keys, order, titles) changed, and, by column key, which cards did.
struct KanbanBoardChange {
    bool columnsChanged = false;
    QHash<QString, TaskListDiff> cards;
    bool isEmpty() const { return !columnsChanged && cards.isEmpty(); }
};

// The kanban board of one project without widgets: its columns and the
// tasks of each, card moves, completion toggles and the column edits.
// Nothing is kept of the project or its tasks beyond the last recompute,
// which follows every change of the store's lists.
class KanbanBoardModel : public QObject {
    Q_OBJECT
public:
    struct Services {
        KanbanStore* store = nullptr; // required
        const Clock* clock = nullptr; // the wall clock when null
    };

    static inline const QString kTodo = QStringLiteral("todo");
    static inline const QString kDone = QStringLiteral("done");
    static inline const QString& kEditRefused = TaskRights::editRefused;

    KanbanBoardModel(Services services, QString projectId, QObject* parent = nullptr);

    KanbanStore& store() const { return *m_services.store; }
    const QString& projectId() const { return m_projectId; }

    // The store's record of the project; none when it is not listed.
    std::optional<Project> project() const;
    // The project's column keys, or the defaults without a project.
    QStringList columnKeys() const;
    const QList<KanbanBoardColumn>& columns() const { return m_columns; }
    // The project's tasks as of the last recompute, which the columns'
    // cards index.
    const QList<MKTask>& tasks() const { return m_tasks; }
    // The tasks shown under a key; empty for a key that is no column.
    QList<MKTask> tasksForColumn(const QString& key) const;
    // The same as entries of a card list, keyed by task id.
    QList<TaskListEntry> cardsForColumn(const QString& key) const;
    static QString displayName(const QString& key);

    // A card with this task id was dropped on the column `key`.
    void moveTask(const QString& taskId, const QString& key);
    // A card's checkbox.
    void toggle(const MKTask& task);

    // The new-column alert.
    bool showingAddColumn() const { return m_showingAddColumn; }
    const QString& newColumnName() const { return m_newColumnName; }
    void setNewColumnName(const QString& name) { m_newColumnName = name; }
    // The add tile: an empty name, then the alert.
    void beginAddColumn();
    void cancelAddColumn();
    // "Add": appends the key of newColumnName unless it is blank or taken.
    void addColumn();

    // `name` arrives trimmed, not empty and different from the title.
    void renameColumn(const QString& key, const QString& name);
    void deleteColumn(const QString& key);

    // Recomputes now (the model does so by itself on every store change).
    void recompute();
    // The same after a change of the store's own tasks: tasks it does not
    // name are known to be as they were.
    void recomputeAfter(const ListChange& change);

signals:
    void changed(const mk::KanbanBoardChange& change);
    void addColumnStateChanged();

private:
    // Rewrites the column of `tasks` to `key` unless the user may not edit
    // tasks of this shared project, in which case nothing at all is written
    // (not even the project) and the refusal is published.
    bool mayRewrite(const Project& project, const QList<MKTask>& tasks) const;
    void saveColumnChange(Project project, const QList<MKTask>& tasks, const QString& newKey);
    void setShowingAddColumn(bool showing);
    void rebuild(const QSet<QString>* mayHaveChanged);

    Services m_services;
    QString m_projectId;
    QList<MKTask> m_tasks;
    QList<KanbanBoardColumn> m_columns;
    bool m_showingAddColumn = false;
    QString m_newColumnName;
    // While the board writes several tasks, one recompute at the end.
    bool m_holdRecompute = false;
};

} // namespace mk
