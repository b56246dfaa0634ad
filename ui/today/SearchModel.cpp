#include "ui/today/SearchModel.h"

#include "ui/today/SearchStore.h"

namespace mk {

SearchModel::SearchModel(std::shared_ptr<SearchStore> store, QObject* parent)
    : QObject(parent), m_store(std::move(store))
{
    Q_ASSERT(m_store);
    // Results follow the store within the turn: an edit in an editor, a
    // completion or a change from elsewhere.
    for (auto signal : {&SearchStore::tasksChanged, &SearchStore::sharedProjectTasksChanged, &SearchStore::notesChanged,
                        &SearchStore::sharedProjectNotesChanged, &SearchStore::tasksWholeChanged})
        connect(m_store.get(), signal, this, [this] { m_storeTurn.request(); });
    refresh();
}

void SearchModel::setQuery(const QString& query)
{
    if (query == m_query)
        return;
    m_query = query;
    refresh();
}

void SearchModel::refresh()
{
    // Searched afresh: a store change still waiting has nothing to add.
    m_storeTurn.cancel();
    // A part of a project is no answer: nothing is listed until it is whole.
    m_loading = !m_store->tasksWhole();
    if (m_query.isEmpty() || m_loading) {
        m_tasks.clear();
        m_notes.clear();
    } else {
        m_tasks = m_store->searchTasks(m_query);
        m_notes = m_store->searchNotes(m_query);
    }

    QList<SearchEntry> next;
    next.reserve(m_tasks.size() + m_notes.size() + 2);
    if (showsNoResults())
        next.append(
            {SearchEntry::Kind::notice, m_loading ? QStringLiteral("loading") : QStringLiteral("none"), {}, {}});
    if (!m_tasks.isEmpty()) {
        next.append({SearchEntry::Kind::tasksHeader, QStringLiteral("Tasks"), {}, {}});
        for (const MKTask& t : m_tasks)
            next.append({SearchEntry::Kind::taskRow, t.id, t, {}});
    }
    if (!m_notes.isEmpty()) {
        next.append({SearchEntry::Kind::notesHeader, QStringLiteral("Notes"), {}, {}});
        for (const MKNote& n : m_notes)
            next.append({SearchEntry::Kind::noteRow, n.id, {}, n});
    }
    const TodayEntriesDiff diff = TodayEntriesDiff::between(m_entries, next);
    m_entries = std::move(next);
    m_lastDiff = diff;
    if (!diff.isEmpty())
        emit entriesChanged(diff);
}

void SearchModel::toggle(const MKTask& task)
{
    if (task.isCompleted)
        m_store->uncompleteTask(task);
    else
        m_store->completeTaskWithUndo(task);
}

} // namespace mk
