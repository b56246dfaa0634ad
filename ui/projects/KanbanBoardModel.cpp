/*
 * Turns a project's task list into columns of sorted indices and reports to its listener only what
 * differs from the last result. Store signals lead to rebuild, which computes the new state,
 * compares it with the old one, swaps it in and then emits. Edits go the opposite way: they are
 * written to the store, and the board follows from the store's signals, or from one explicit
 * recompute after a batch of task writes. Column keys tie it all together, since tasks, columns
 * and card differences are matched by key.
 */
#include "ui/projects/KanbanBoardModel.h"

#include "platform/Clock.h"
#include "platform/TextUtil.h"
#include "store/ListChange.h"
#include "ui/projects/KanbanColumnNames.h"
#include "ui/projects/KanbanStore.h"

#include <algorithm>
#include <vector>

namespace mk {

KanbanBoardModel::KanbanBoardModel(Services services, QString projectId, QObject* parent)
    : QObject(parent), m_services(services), m_projectId(std::move(projectId))
{
    // Filled in once here, so moveTask can use the clock without a null check.
    if (!m_services.clock)
        m_services.clock = &Clock::system();
    KanbanStore* s = m_services.store;
    const auto follow = [this] {
        if (!m_holdRecompute)
            recompute();
    };
    // This signal alone is followed by way of the store's change list, which lets rebuild skip
    // comparing tasks that were not named; the other two signals lead to a full comparison.
    connect(s, &KanbanStore::tasksChanged, this, [this] {
        if (!m_holdRecompute)
            recomputeAfter(store().tasksChange());
    });
    connect(s, &KanbanStore::sharedProjectTasksChanged, this, follow);
    connect(s, &KanbanStore::projectsChanged, this, follow);
    recompute();
}

std::optional<Project> KanbanBoardModel::project() const
{
    for (const Project& p : store().projects())
        if (p.id == m_projectId)
            return p;
    return std::nullopt;
}

QStringList KanbanBoardModel::columnKeys() const
{
    const auto p = project();
    return p ? p->kanbanColumns : KanbanColumnNames::defaultColumns();
}

QString KanbanBoardModel::displayName(const QString& key)
{
    return KanbanColumnNames::displayName(key);
}

// Cards are positions in m_tasks, so both lists are only valid as a pair from the same rebuild.
QList<MKTask> KanbanBoardModel::tasksForColumn(const QString& key) const
{
    QList<MKTask> out;
    for (const KanbanBoardColumn& column : m_columns)
        if (column.key == key)
            for (const qsizetype i : column.cards)
                out.append(m_tasks[i]);
    return out;
}

QList<TaskListEntry> KanbanBoardModel::cardsForColumn(const QString& key) const
{
    QList<TaskListEntry> out;
    for (const KanbanBoardColumn& column : m_columns) {
        if (column.key != key)
            continue;
        out.reserve(qsizetype(column.cards.size()));
        for (const qsizetype i : column.cards) {
            TaskListEntry card = TaskListEntry::piece(TaskListEntry::Kind::custom, m_tasks[i].id);
            card.task = m_tasks[i];
            out.append(std::move(card));
        }
    }
    return out;
}

// A null set tells rebuild that any task may have changed.
void KanbanBoardModel::recompute()
{
    rebuild(nullptr);
}

void KanbanBoardModel::recomputeAfter(const ListChange& change)
{
    const auto p = project();
    // A shared project's tasks come from elsewhere; a whole change names
    // nothing.
    if (change.whole || (p && p->isShared)) {
        rebuild(nullptr);
        return;
    }
    // Added, changed and removed ids are merged, because rebuild only asks whether an id was named
    // at all, not how it changed.
    QSet<QString> named;
    named.reserve(change.added.size() + change.changed.size() + change.removed.size());
    for (const QStringList* ids : {&change.added, &change.changed, &change.removed})
        for (const QString& id : *ids)
            named.insert(id);
    rebuild(&named);
}

// Computes the board anew and emits the difference from the last one. `mayHaveChanged` only saves
// comparisons of task contents; tasks that appear, vanish or change places are found by the key
// comparison in any case.
void KanbanBoardModel::rebuild(const QSet<QString>* mayHaveChanged)
{
    const QStringList keys = columnKeys();
    QList<MKTask> tasks = store().tasksForProject(m_projectId);

    // A task whose column is none of the board's (renamed or removed by a
    // member who keeps columns in their own project reference) would be
    // lost from the board: it shows in the first column until moved.
    QList<KanbanBoardColumn> next(keys.size());
    for (qsizetype c = 0; c < keys.size(); ++c) {
        next[c].key = keys[c];
        next[c].title = displayName(keys[c]);
    }
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        const QString& own = tasks[i].kanbanColumn ? *tasks[i].kanbanColumn : kTodo;
        // Boards have a handful of columns: a plain scan beats a hash.
        qsizetype at = 0;
        while (at < keys.size() && keys[at] != own)
            ++at;
        // With three columns and an unknown key the scan stops at 3, which becomes -1 and sends
        // the task to column 0. A board with no columns shows no cards.
        if (at == keys.size())
            at = -1;
        if (at >= 0)
            next[at].cards.push_back(i);
        else if (!keys.isEmpty())
            next[0].cards.push_back(i);
    }
    // Indices arrive in the store's order, strays included, so equal sort
    // orders keep it.
    for (KanbanBoardColumn& column : next)
        std::stable_sort(column.cards.begin(), column.cards.end(),
                         [&](qsizetype a, qsizetype b) { return tasks[a].sortOrder < tasks[b].sortOrder; });

    KanbanBoardChange change;
    // Sizes are compared first; the loop runs only when they are equal, so indexing m_columns with
    // `c` stays in range.
    change.columnsChanged = next.size() != m_columns.size();
    for (qsizetype c = 0; c < next.size() && !change.columnsChanged; ++c)
        change.columnsChanged = next[c].key != m_columns[c].key || next[c].title != m_columns[c].title;
    static const std::vector<qsizetype> none;
    for (const KanbanBoardColumn& column : next) {
        // Former cards are looked up by key, not by position: a column that only moved is compared
        // with itself, while one with a new key has no predecessor and gets all its cards as new.
        const std::vector<qsizetype>* before = nullptr;
        for (const KanbanBoardColumn& previous : m_columns)
            if (previous.key == column.key)
                before = &previous.cards;
        const std::vector<qsizetype>& old = before ? *before : none;
        const std::vector<qsizetype>& now = column.cards;
        // Only tasks the change set names can differ from what was shown.
        TaskListDiff diff = TaskListDiff::byKey(
            qsizetype(old.size()), qsizetype(now.size()),
            [&](qsizetype i) -> const QString& { return m_tasks[old[size_t(i)]].id; },
            [&](qsizetype j) -> const QString& { return tasks[now[size_t(j)]].id; },
            [&](qsizetype i, qsizetype j) {
                // `i` and `j` are places within the column, which `old` and `now` translate into
                // the former and the new task list. With no set given, the tasks are compared in
                // full.
                const MKTask& after = tasks[now[size_t(j)]];
                return (mayHaveChanged && !mayHaveChanged->contains(after.id)) || m_tasks[old[size_t(i)]] == after;
            });
        // A new column is listed even when it holds no cards.
        if (!diff.isEmpty() || !before)
            change.cards.insert(column.key, std::move(diff));
    }
    // The swap has to wait until here, as the comparison above still reads the former tasks and
    // columns. It must also precede the signal, since listeners read the new state back from the
    // model.
    m_tasks = std::move(tasks);
    m_columns = std::move(next);
    if (!change.isEmpty())
        emit changed(change);
}

void KanbanBoardModel::moveTask(const QString& taskId, const QString& key)
{
    const QList<MKTask> tasks = store().tasksForProject(m_projectId);
    const auto it = std::find_if(tasks.cbegin(), tasks.cend(), [&](const MKTask& t) { return t.id == taskId; });
    if (it == tasks.cend())
        return;
    // The copy carries the new column and time into whichever store call follows, so the move and
    // the change of completion go out together.
    MKTask moved = *it;
    const bool wasCompleted = moved.isCompleted;
    moved.kanbanColumn = key;
    moved.updatedAt = m_services.clock->now();
    if (key == kDone && !wasCompleted)
        store().completeTaskWithUndo(moved);
    else if (key != kDone && wasCompleted)
        store().uncompleteTask(moved);
    else
        store().updateTask(moved);
}

void KanbanBoardModel::toggle(const MKTask& task)
{
    if (task.isCompleted)
        store().uncompleteTask(task);
    else
        store().completeTaskWithUndo(task);
}

void KanbanBoardModel::setShowingAddColumn(bool showing)
{
    if (m_showingAddColumn == showing)
        return;
    m_showingAddColumn = showing;
    emit addColumnStateChanged();
}

void KanbanBoardModel::beginAddColumn()
{
    m_newColumnName.clear();
    setShowingAddColumn(true);
}

void KanbanBoardModel::cancelAddColumn()
{
    m_newColumnName.clear();
    setShowingAddColumn(false);
}

void KanbanBoardModel::addColumn()
{
    // The alert closes first, whatever becomes of the name; on the early returns below the typed
    // name is kept until the next beginAddColumn or cancelAddColumn.
    setShowingAddColumn(false);
    const QString name = TextUtil::trimmedWhitespaces(m_newColumnName);
    if (name.isEmpty())
        return;
    std::optional<Project> p = project();
    if (!p)
        return;
    // Uniqueness is judged by the derived key, so two names that yield the same key count as the
    // same column.
    const QString key = KanbanColumnNames::keyForName(name);
    if (p->kanbanColumns.contains(key))
        return;
    p->kanbanColumns.append(key);
    store().updateProject(*p);
    m_newColumnName.clear();
}

bool KanbanBoardModel::mayRewrite(const Project& project, const QList<MKTask>& tasks) const
{
    // A column change carries every task it holds to another column, which
    // takes the right to move them; all of them go or none.
    return tasks.isEmpty() || TaskRights::of(project.id, store().projects(), store().effectiveUid()).move;
}

void KanbanBoardModel::saveColumnChange(Project project, const QList<MKTask>& tasks, const QString& newKey)
{
    if (!mayRewrite(project, tasks)) {
        store().setPermissionError(kEditRefused);
        return;
    }
    // The project first: its columns are this member's own, never refused.
    store().updateProject(project);
    // Each updateTask may make the store signal a change; ignoring those avoids showing a
    // half-moved column. The hold must be released before recompute is called for by later
    // signals.
    m_holdRecompute = true;
    for (MKTask task : tasks) {
        task.kanbanColumn = newKey;
        store().updateTask(task);
    }
    m_holdRecompute = false;
    // A full recompute makes up for the signals skipped during the loop; without tasks none were
    // skipped.
    if (!tasks.isEmpty())
        recompute();
}

void KanbanBoardModel::renameColumn(const QString& key, const QString& name)
{
    std::optional<Project> p = project();
    if (!p)
        return;
    const QString newKey = KanbanColumnNames::keyForName(name);
    // A key that belongs to another column is refused, as two columns would merge. A name that
    // yields the column's own key passes, and then no task is rewritten.
    if (newKey != key && p->kanbanColumns.contains(newKey))
        return;
    // Replacing the key in place keeps the column's position on the board.
    const qsizetype at = p->kanbanColumns.indexOf(key);
    if (at >= 0)
        p->kanbanColumns[at] = newKey;
    QList<MKTask> retagged;
    if (newKey != key) {
        // Tasks without a stored column are shown as "todo": renaming that
        // column takes them along, or they would drop off the board.
        for (const MKTask& t : store().tasksForProject(m_projectId))
            if (t.kanbanColumn ? *t.kanbanColumn == key : key == kTodo)
                retagged.append(t);
    }
    saveColumnChange(*p, retagged, newKey);
}

void KanbanBoardModel::deleteColumn(const QString& key)
{
    std::optional<Project> p = project();
    if (!p)
        return;
    p->kanbanColumns.removeAll(key);
    // Deleting the last column brings the defaults back before first() is read below.
    if (p->kanbanColumns.isEmpty())
        p->kanbanColumns = KanbanColumnNames::defaultColumns();
    QList<MKTask> retagged;
    for (const MKTask& t : store().tasksForProject(m_projectId))
        if (t.kanbanColumn == key)
            retagged.append(t);
    // The tasks go to the first remaining column: with a, b and c, deleting a sends its tasks to
    // b. Unlike moveTask, this leaves their completion and updatedAt as they were.
    saveColumnChange(*p, retagged, p->kanbanColumns.first());
}

} // namespace mk
