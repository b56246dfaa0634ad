// The task lists: decoding and merging the snapshots of the user's tree and
// of the shared projects, and the edits writes make ahead of the database.
#include "store/TaskLists.h"

#include "cloud/docdb/CollectionReference.h"
#include "store/ListDiff.h"
#include "store/ListShift.h"
#include "store/Published.h"
#include "store/SharedProjectLists.h"
#include "store/StoreContext.h"
#include "store/TaskMerging.h"

#include <algorithm>
#include <any>

namespace mk {

namespace {

qsizetype indexOf(const QList<MKTask>& list, const QString& id)
{
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list[i].id == id)
            return i;
    return -1;
}

// Replaces the first copy with the same id, or appends.
QList<MKTask> upserted(QList<MKTask> list, const MKTask& task)
{
    bool replaced = false;
    for (MKTask& t : list)
        if (t.id == task.id) {
            t = task;
            replaced = true;
            break;
        }
    if (!replaced)
        list.append(task);
    return TaskMerging::deduplicatedTasks(std::move(list));
}

QList<MKTask> without(QList<MKTask> list, const QString& id)
{
    list.removeIf([&](const MKTask& t) { return t.id == id; });
    return list;
}

} // namespace

TaskLists::TaskLists(StoreContext& context, QObject* parent) : QObject(parent), m_context(context)
{
    // Connected first, so the count moves before any other receiver runs.
    connect(this, &TaskLists::tasksChanged, this, [this] {
        ++m_generation;
        if (std::optional<LayoutStep> step = std::exchange(m_pendingStep, std::nullopt)) {
            step->generation = m_generation;
            m_layoutJournal.record(std::move(*step));
        } else {
            m_layoutJournal.forgetUpTo(m_generation);
        }
    });
    connect(this, &TaskLists::sharedProjectTasksChanged, this, [this] { ++m_generation; });
}

void TaskLists::setTasks(QList<MKTask> v)
{
    m_pendingStep.reset();
    publish(this, m_tasks, std::move(v), &TaskLists::tasksChanged);
}

void TaskLists::setDeletedTasks(QList<MKTask> v)
{
    publish(this, m_deletedTasks, std::move(v), &TaskLists::deletedTasksChanged);
}

void TaskLists::setSharedProjectTasks(QMap<QString, QList<MKTask>> v)
{
    // Whatever the edit, the lists may no longer be laid out as the records say.
    for (SharedRecords& records : m_sharedRecords)
        records.placed = false;
    publish(this, m_sharedProjectTasks, std::move(v), &TaskLists::sharedProjectTasksChanged);
}

void TaskLists::setHasLoadedInitialData(bool v)
{
    publish(this, m_hasLoadedInitialData, v, &TaskLists::hasLoadedInitialDataChanged);
}

QList<MKTask> TaskLists::allTasksIncludingShared() const
{
    // The active own list already holds one copy per id and no deleted
    // task: without shared tasks it is the answer, handed on uncopied.
    if (std::all_of(m_sharedProjectTasks.cbegin(), m_sharedProjectTasks.cend(),
                    [](const QList<MKTask>& list) { return list.isEmpty(); }))
        return m_tasks;
    return TaskMerging::allTasksIncludingShared(m_tasks, m_sharedProjectTasks);
}

void TaskLists::attach()
{
    using RR = docdb::Result<docdb::RowDelivery>;
    m_firstRows = {};
    // The database hands the first state over run by run, holding no copy
    // of its own: each document is decoded once, into the lists. The runs
    // may be made into tasks off this thread, from the rows and the clock.
    const Clock* clock = &m_context.clock;
    m_listeners.add(m_context.paths.tasksCollection()->addRowListener(
        docdb::RowSink([clock](const docdb::RowSink::Run& run) { return std::any(shapeFirstRows(run, *clock)); },
                       [this](std::any& shaped) { takeFirstRows(std::any_cast<FirstRows&>(shaped)); }),
        m_context.whileCurrent([this](const RR& r) { onRows(r); })));
}

void TaskLists::detach()
{
    m_listeners.removeAll();
    forgetOwnRecords();
    m_sharedRecords.clear();
    m_tasksKeys.clear();
    m_deletedKeys.clear();
    m_editedAhead.clear();
    m_firstRows = {};
    m_aheadTail = 0;
    m_ownLoaded = false;
    m_tasksChange = ListChange{{}, {}, {}, true};
    m_deletedTasksChange = ListChange{{}, {}, {}, true};
    setTasks({});
    setDeletedTasks({});
    setSharedProjectTasks({});
    setHasLoadedInitialData(false);
}

TaskLists::FirstRows TaskLists::shapeFirstRows(const docdb::RowSink::Run& run, const Clock& clock)
{
    FirstRows rows;
    rows.active.reserve(qsizetype(run.size()));
    rows.activeKeys.reserve(qsizetype(run.size()));
    for (const docdb::DocumentRecord* row : run) {
        const QString docId = row->path.lastSegment();
        std::optional<MKTask> task = MKTask::from(row->data, docId, clock);
        if (!task) {
            rows.undecodable.append(row->path.toString());
            continue;
        }
        if (task->id != docId) {
            rows.strays.emplace_back(docId, std::move(*task));
            continue;
        }
        // The rows come in id order, so each list's keys stay ascending.
        (task->isDeleted ? rows.deletedKeys : rows.activeKeys).append(docId);
        (task->isDeleted ? rows.deleted : rows.active).append(std::move(*task));
    }
    return rows;
}

void TaskLists::takeFirstRows(FirstRows& rows)
{
    m_firstRows.active.append(std::move(rows.active));
    m_firstRows.deleted.append(std::move(rows.deleted));
    m_firstRows.activeKeys.append(std::move(rows.activeKeys));
    m_firstRows.deletedKeys.append(std::move(rows.deletedKeys));
    m_firstRows.strays.insert(m_firstRows.strays.end(), std::make_move_iterator(rows.strays.begin()),
                              std::make_move_iterator(rows.strays.end()));
    if (!rows.undecodable.isEmpty())
        m_context.noteUnreadable(rows.undecodable);
}

void TaskLists::onRows(const docdb::Result<docdb::RowDelivery>& r)
{
    if (!r.ok()) {
        m_context.logError(QStringLiteral("tasks_listener_error"), r.error());
        // What was shown stays. Nothing shown yet is not "no tasks": the
        // lists stay unloaded (so nothing acts on them as if empty, such as
        // the purge) and the user is told; rows handed over before the
        // failure are dropped with the listener.
        if (!m_ownLoaded) {
            m_firstRows = {};
            m_context.cannotRead(QStringLiteral("tasks"));
        }
        return;
    }
    if (r->first) {
        layOutOwnLists(std::exchange(m_firstRows, {}), !std::exchange(m_ownLoaded, true));
        // The layout is what the documents say: nothing edited ahead of it
        // is left to set back.
        m_editedAhead.clear();
        if (!r->changes.empty())
            patchFromDocuments(r->changes);
    } else if (m_ownLoaded) {
        patchFromDocuments(r->changes);
    }
    setHasLoadedInitialData(true);
    emit tasksDelivered();
}

void TaskLists::patchFromDocuments(const std::vector<docdb::DocumentChange>& changes)
{
    QSet<QString> affected = takeChanges(changes);
    affected.unite(m_editedAhead);
    // The tasks added ahead leave the tail; the documents place them.
    QStringList tail;
    for (qsizetype i = m_tasks.size() - m_aheadTail; i < m_tasks.size(); ++i)
        tail << m_tasks[i].id;
    m_tasks.resize(m_tasks.size() - m_aheadTail);
    m_aheadTail = 0;
    patchOwnLists(affected, tail);
    keepCopiesAfterPatch(affected);
    m_fresh.clear();
    m_editedAhead.clear();
}

void TaskLists::reloadStored()
{
    using QR = docdb::Result<docdb::QuerySnapshot>;
    // The own lists follow the documents delivery by delivery: what was
    // edited ahead goes back to what they said at the last one, and a later
    // delivery brings anything newer.
    if (m_ownLoaded) {
        patchFromDocuments({});
        emit tasksDelivered();
    }
    for (auto it = m_sharedProjectTasks.cbegin(); it != m_sharedProjectTasks.cend(); ++it)
        m_context.paths.sharedProjectCollection(it.key(), QStringLiteral("tasks"))
            .get(m_context.whileCurrent([this, projectId = it.key()](const QR& r) {
                // Only a project still shown: a dropped one stays dropped.
                if (r.ok() && m_sharedProjectTasks.contains(projectId))
                    onSharedTasks(projectId, r, false);
            }));
}

qsizetype TaskLists::placeUnderOwnId(const QString& taskId, bool& deleted) const
{
    for (const bool inDeleted : {false, true}) {
        const QStringList& keys = inDeleted ? m_deletedKeys : m_tasksKeys;
        const QList<MKTask>& list = inDeleted ? m_deletedTasks : m_tasks;
        const qsizetype at = std::lower_bound(keys.cbegin(), keys.cend(), taskId) - keys.cbegin();
        if (at < keys.size() && keys[at] == taskId && at < list.size() && list[at].id == taskId) {
            deleted = inDeleted;
            return at;
        }
    }
    return -1;
}

TaskLists::OwnTask* TaskLists::ownEntry(const QString& taskId, bool create)
{
    if (auto it = m_own.find(taskId); it != m_own.end())
        return &*it;
    // Every placed task has an entry but those the layout left out, which
    // sit under their own id.
    OwnTask implied;
    if (placeUnderOwnId(taskId, implied.deleted) >= 0) {
        implied.first = taskId;
        implied.placedKey = taskId;
        implied.placed = true;
    } else if (!create) {
        return nullptr;
    }
    return &*m_own.insert(taskId, std::move(implied));
}

QString TaskLists::taskOfDoc(const QString& docId)
{
    if (const auto other = m_otherTaskOfDoc.constFind(docId); other != m_otherTaskOfDoc.constEnd())
        return *other;
    const OwnTask* own = ownEntry(docId, false);
    return own && own->madeBy(docId) ? docId : QString();
}

QSet<QString> TaskLists::takeChanges(const std::vector<docdb::DocumentChange>& changes)
{
    QSet<QString> affected;
    const auto drop = [&](const QString& docId) {
        const QString taskId = taskOfDoc(docId);
        if (taskId.isNull())
            return;
        affected.insert(taskId);
        OwnTask* own = ownEntry(taskId, false);
        own->remove(docId);
        if (!own->hasDocuments() && !own->placed)
            m_own.remove(taskId);
        m_otherTaskOfDoc.remove(docId);
    };
    for (const docdb::DocumentChange& c : changes) {
        const QString docId = c.document.id();
        drop(docId);
        m_fresh.erase(docId);
        m_kept.erase(docId);
        if (c.type == docdb::DocumentChange::Type::removed)
            continue;
        auto task = MKTask::from(c.document.data(), docId, m_context.clock);
        if (!task) {
            m_context.noteUnreadable({c.document.path().toString()});
            continue;
        }
        affected.insert(task->id);
        ownEntry(task->id, true)->add(docId);
        if (task->id != docId)
            m_otherTaskOfDoc.insert(docId, task->id);
        m_fresh.insert_or_assign(docId, std::move(*task));
    }
    return affected;
}

const MKTask* TaskLists::recordOf(const QString& docId)
{
    if (auto it = m_fresh.find(docId); it != m_fresh.end())
        return &it->second;
    if (auto it = m_kept.find(docId); it != m_kept.end())
        return &it->second;
    // Any other document makes the task of its own id alone, and the copy
    // placed under that id is what it says. Copied, so edits of the lists
    // while a delivery is patched leave the record standing.
    bool deleted = false;
    const qsizetype at = placeUnderOwnId(docId, deleted);
    if (at < 0)
        return nullptr;
    return &m_fresh.insert_or_assign(docId, (deleted ? m_deletedTasks : m_tasks)[at]).first->second;
}

bool TaskLists::madeAlone(const QString& taskId) const
{
    const auto entry = m_own.constFind(taskId);
    return entry == m_own.constEnd() || (entry->first == taskId && entry->rest.isEmpty());
}

void TaskLists::keepStoredCopy(const QString& taskId)
{
    // Only the first edit since the last delivery finds the placed copy
    // still as the document says; a task other documents make has every
    // document's copy kept already.
    if (m_editedAhead.contains(taskId) || m_kept.count(taskId) || !madeAlone(taskId))
        return;
    bool deleted = false;
    if (const qsizetype at = placeUnderOwnId(taskId, deleted); at >= 0)
        m_kept.insert_or_assign(taskId, (deleted ? m_deletedTasks : m_tasks)[at]);
}

bool TaskLists::copyKept(const QString& docId)
{
    const QString taskId = taskOfDoc(docId);
    return !taskId.isNull() && (taskId != docId || !madeAlone(taskId));
}

void TaskLists::keepCopiesAfterPatch(const QSet<QString>& affected)
{
    for (auto& [docId, task] : m_fresh)
        if (copyKept(docId))
            m_kept.insert_or_assign(docId, std::move(task));
    // A task whose own document alone makes it again (or whose edit ahead
    // is settled) is held by the lists.
    for (const QString& taskId : affected)
        if (!copyKept(taskId))
            m_kept.erase(taskId);
}

void TaskLists::OwnTask::add(const QString& docId)
{
    if (first.isNull()) {
        first = docId;
        return;
    }
    QString later = docId;
    if (later < first)
        std::swap(later, first);
    rest.insert(std::lower_bound(rest.begin(), rest.end(), later) - rest.begin(), later);
}

void TaskLists::OwnTask::remove(const QString& docId)
{
    if (docId == first)
        first = rest.isEmpty() ? QString() : rest.takeFirst();
    else
        rest.removeOne(docId);
}

void TaskLists::forgetOwnRecords()
{
    m_own.clear();
    m_otherTaskOfDoc.clear();
    m_kept.clear();
}

const MKTask* TaskLists::winnerOf(const QString& taskId)
{
    const OwnTask* docs = ownEntry(taskId, false);
    if (!docs || !docs->hasDocuments())
        return nullptr;
    const MKTask* best = recordOf(docs->first);
    for (const QString& docId : docs->rest) {
        const MKTask* candidate = recordOf(docId);
        if (candidate && (!best || TaskMerging::shouldPreferTask(*candidate, *best)))
            best = candidate;
    }
    return best;
}

namespace {

// Removals and insertions for one list and its keys. A few are made one by
// one; many are merged in one pass, so a delivery of fifty new tasks moves
// the list once instead of fifty times.
struct ListEdits {
    std::vector<qsizetype> removals;
    std::vector<std::pair<QString, const MKTask*>> insertions;

    void apply(QList<MKTask>& list, QStringList& keys)
    {
        std::sort(removals.begin(), removals.end());
        std::sort(insertions.begin(), insertions.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        if (removals.size() + insertions.size() <= 8) {
            for (auto it = removals.rbegin(); it != removals.rend(); ++it) {
                ListShift::remove(list, *it);
                ListShift::remove(keys, *it);
            }
            for (const auto& [key, task] : insertions) {
                const qsizetype at = std::lower_bound(keys.cbegin(), keys.cend(), key) - keys.cbegin();
                ListShift::insert(list, at, *task);
                ListShift::insert(keys, at, key);
            }
            return;
        }
        QList<MKTask> merged;
        QStringList mergedKeys;
        const qsizetype total = list.size() - qsizetype(removals.size()) + qsizetype(insertions.size());
        merged.reserve(total);
        mergedKeys.reserve(total);
        auto removal = removals.cbegin();
        auto insertion = insertions.cbegin();
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (removal != removals.cend() && *removal == i) {
                ++removal;
                continue;
            }
            for (; insertion != insertions.cend() && insertion->first < keys[i]; ++insertion) {
                merged.append(*insertion->second);
                mergedKeys.append(insertion->first);
            }
            merged.append(std::move(list[i]));
            mergedKeys.append(std::move(keys[i]));
        }
        for (; insertion != insertions.cend(); ++insertion) {
            merged.append(*insertion->second);
            mergedKeys.append(insertion->first);
        }
        list = std::move(merged);
        keys = std::move(mergedKeys);
    }
};

} // namespace

void TaskLists::layOutOwnLists(FirstRows rows, bool firstLoad)
{
    forgetOwnRecords();
    QList<MKTask> active = std::move(rows.active);
    QList<MKTask> deleted = std::move(rows.deleted);
    QStringList activeKeys = std::move(rows.activeKeys);
    QStringList deletedKeys = std::move(rows.deletedKeys);
    // Each document was decoded once, straight into the list its task
    // belongs in, under the document's id. Only a document whose stored id
    // differs from its own can make a task another document makes too:
    // those were set aside, and are settled here with every document of
    // their id, whose copies are kept from now on.
    std::vector<QString> strays;
    strays.reserve(rows.strays.size());
    for (auto& [docId, task] : rows.strays) {
        m_otherTaskOfDoc.insert(docId, task.id);
        strays.push_back(docId);
        m_kept.insert_or_assign(docId, std::move(task));
    }
    if (!strays.empty()) {
        ListEdits activeEdits;
        ListEdits deletedEdits;
        QStringList settled;
        for (const QString& docId : strays) {
            const QString taskId = m_otherTaskOfDoc.value(docId);
            OwnTask& own = m_own[taskId];
            if (!own.hasDocuments()) {
                settled.append(taskId);
                // The document of the task's own id, when it makes the task,
                // was placed under that id in the pass above.
                for (const bool inDeleted : {false, true}) {
                    const QStringList& keys = inDeleted ? deletedKeys : activeKeys;
                    const QList<MKTask>& list = inDeleted ? deleted : active;
                    const qsizetype at = std::lower_bound(keys.cbegin(), keys.cend(), taskId) - keys.cbegin();
                    if (at < keys.size() && keys[at] == taskId && list[at].id == taskId) {
                        own.add(taskId);
                        (inDeleted ? deletedEdits : activeEdits).removals.push_back(at);
                        m_kept.insert_or_assign(taskId, list[at]);
                    }
                }
            }
            own.add(docId);
        }
        for (const QString& taskId : std::as_const(settled)) {
            const MKTask* winner = winnerOf(taskId);
            OwnTask& own = m_own[taskId];
            own.placedKey = own.first;
            own.placed = true;
            own.deleted = winner->isDeleted;
            (winner->isDeleted ? deletedEdits : activeEdits).insertions.emplace_back(own.first, winner);
        }
        activeEdits.apply(active, activeKeys);
        deletedEdits.apply(deleted, deletedKeys);
    }
    // At the first load every task is new: a change naming each of them
    // would have every follower place them one by one, where taking the list
    // whole is one pass.
    const auto changeInto = [firstLoad](const QList<MKTask>& before, const QList<MKTask>& after) {
        return firstLoad && before.isEmpty() && !after.isEmpty() ? ListChange{{}, {}, {}, true}
                                                                 : listChangeBetween(before, after);
    };
    ListChange activeChange = changeInto(m_tasks, active);
    ListChange deletedChange = changeInto(m_deletedTasks, deleted);
    // A list laid out as it was stays where it is: nobody is told of it,
    // so readers that point into the published list (Today's rows) must
    // find it still standing.
    if (!activeChange.isEmpty())
        m_tasks = std::move(active);
    if (!deletedChange.isEmpty())
        m_deletedTasks = std::move(deleted);
    m_tasksKeys = std::move(activeKeys);
    m_deletedKeys = std::move(deletedKeys);
    m_aheadTail = 0;
    publishOwnChanges(std::move(activeChange), std::move(deletedChange), std::nullopt);
}

void TaskLists::patchOwnLists(const QSet<QString>& taskIds, const QStringList& leftTail)
{
    ListChange activeChange;
    activeChange.removed = leftTail;
    ListChange deletedChange;
    ListEdits activeEdits;
    ListEdits deletedEdits;
    // Sorted, so the change sets list ids in a stable order.
    QStringList ids(taskIds.begin(), taskIds.end());
    std::sort(ids.begin(), ids.end());
    for (const QString& id : ids) {
        const MKTask* winner = winnerOf(id);
        OwnTask* placed = ownEntry(id, false);
        if (placed && placed->placed) {
            QList<MKTask>& list = placed->deleted ? m_deletedTasks : m_tasks;
            QStringList& keys = placed->deleted ? m_deletedKeys : m_tasksKeys;
            const qsizetype at = std::lower_bound(keys.cbegin(), keys.cend(), placed->placedKey) - keys.cbegin();
            Q_ASSERT(at < list.size() && list[at].id == id);
            if (winner && winner->isDeleted == placed->deleted && placed->first == placed->placedKey) {
                if (list[at] != *winner) {
                    list[at] = *winner;
                    (placed->deleted ? deletedChange : activeChange).changed << id;
                }
                continue;
            }
            (placed->deleted ? deletedEdits : activeEdits).removals.push_back(at);
            (placed->deleted ? deletedChange : activeChange).removed << id;
            placed->placed = false;
            if (!placed->hasDocuments())
                m_own.remove(id);
        }
        if (!winner)
            continue;
        // A winner is made by a document, so its entry is there.
        OwnTask& own = *ownEntry(id, false);
        (winner->isDeleted ? deletedEdits : activeEdits).insertions.emplace_back(own.first, winner);
        own.placedKey = own.first;
        own.placed = true;
        own.deleted = winner->isDeleted;
        ListChange& change = winner->isDeleted ? deletedChange : activeChange;
        // Out and back in at another place is a change of that row.
        if (change.removed.removeOne(id))
            change.changed << id;
        else
            change.added << id;
    }
    // The tail left from the end of the list, behind every other removal.
    const qsizetype tailStart = m_tasks.size();
    activeEdits.apply(m_tasks, m_tasksKeys);
    deletedEdits.apply(m_deletedTasks, m_deletedKeys);
    LayoutStep step;
    step.removed = std::move(activeEdits.removals);
    for (qsizetype i = 0; i < leftTail.size(); ++i)
        step.removed.push_back(tailStart + i);
    for (const auto& insertion : activeEdits.insertions)
        step.inserted.push_back(std::lower_bound(m_tasksKeys.cbegin(), m_tasksKeys.cend(), insertion.first) -
                                m_tasksKeys.cbegin());
    step.touched = activeChange.added + activeChange.changed;
    publishOwnChanges(std::move(activeChange), std::move(deletedChange), std::move(step));
}

void TaskLists::publishOwnChanges(ListChange activeChange, ListChange deletedChange,
                                  std::optional<LayoutStep> activeStep)
{
    const bool activeChanged = !activeChange.isEmpty();
    const bool deletedChanged = !deletedChange.isEmpty();
    // Both lists change together; observers of either see the other updated.
    if (activeChanged)
        m_tasksChange = std::move(activeChange);
    if (deletedChanged)
        m_deletedTasksChange = std::move(deletedChange);
    if (activeChanged && activeStep)
        emitTasksChanged(std::move(*activeStep));
    else if (activeChanged)
        emit tasksChanged();
    if (deletedChanged)
        emit deletedTasksChanged();
}

void TaskLists::emitTasksChanged(LayoutStep step)
{
    m_pendingStep = std::move(step);
    emit tasksChanged();
}

qsizetype TaskLists::placedIndex(const QString& taskId) const
{
    for (qsizetype i = m_tasks.size() - m_aheadTail; i < m_tasks.size(); ++i)
        if (m_tasks[i].id == taskId)
            return i;
    const auto placed = m_own.constFind(taskId);
    if (placed == m_own.constEnd()) {
        bool deleted = false;
        const qsizetype at = placeUnderOwnId(taskId, deleted);
        return deleted ? -1 : at;
    }
    if (!placed->placed || placed->deleted)
        return -1;
    const qsizetype at = std::lower_bound(m_tasksKeys.cbegin(), m_tasksKeys.cend(), placed->placedKey) -
                         m_tasksKeys.cbegin();
    return at < m_tasks.size() && m_tasks[at].id == taskId ? at : -1;
}

// ---- lookups ----

bool TaskLists::holdsOwn(const QString& taskId) const
{
    return placedIndex(taskId) >= 0;
}

const MKTask* TaskLists::ownTask(const QString& taskId) const
{
    const qsizetype i = placedIndex(taskId);
    return i >= 0 ? &m_tasks[i] : nullptr;
}

const MKTask* TaskLists::sharedTask(const QString& projectId, const QString& taskId) const
{
    auto it = m_sharedProjectTasks.constFind(projectId);
    if (it == m_sharedProjectTasks.constEnd())
        return nullptr;
    const qsizetype i = indexOf(*it, taskId);
    return i >= 0 ? &(*it)[i] : nullptr;
}

std::optional<QString> TaskLists::sharedProjectHolding(const QString& taskId) const
{
    for (auto it = m_sharedProjectTasks.cbegin(); it != m_sharedProjectTasks.cend(); ++it)
        if (indexOf(*it, taskId) >= 0)
            return it.key();
    return std::nullopt;
}

std::optional<MKTask> TaskLists::heldTask(const QString& taskId) const
{
    if (const MKTask* own = ownTask(taskId))
        return *own;
    for (const QList<MKTask>& list : m_sharedProjectTasks)
        for (const MKTask& t : list)
            if (t.id == taskId)
                return t;
    return std::nullopt;
}

// ---- edits ----

void TaskLists::replaceInPlace(const MKTask& task)
{
    // The published lists hold one copy per id already, so replacing that
    // copy keeps them so; no pass over the whole list is needed.
    if (const qsizetype i = placedIndex(task.id); i >= 0) {
        if (m_tasks[i] == task)
            return;
        keepStoredCopy(task.id);
        m_tasks[i] = task;
        m_editedAhead.insert(task.id);
        m_tasksChange = ListChange{{}, {task.id}, {}};
        emitTasksChanged(LayoutStep{0, {}, {}, {task.id}});
        return;
    }
    if (!task.projectId)
        return;
    auto it = m_sharedProjectTasks.find(*task.projectId);
    if (it == m_sharedProjectTasks.end())
        return;
    if (const qsizetype i = indexOf(*it, task.id); i >= 0 && (*it)[i] != task) {
        (*it)[i] = task;
        emit sharedProjectTasksChanged();
    }
}

void TaskLists::upsertOwn(const MKTask& task)
{
    if (const qsizetype i = placedIndex(task.id); i >= 0) {
        replaceInPlace(task);
        return;
    }
    // A new task goes to the end until the database places it.
    m_editedAhead.insert(task.id);
    m_tasksChange = ListChange{{task.id}, {}, {}};
    m_tasks.append(task);
    ++m_aheadTail;
    emitTasksChanged(LayoutStep{0, {}, {m_tasks.size() - 1}, {task.id}});
}

void TaskLists::removeOwn(const QString& taskId)
{
    const qsizetype i = placedIndex(taskId);
    if (i < 0)
        return;
    keepStoredCopy(taskId);
    m_editedAhead.insert(taskId);
    if (i >= m_tasks.size() - m_aheadTail) {
        --m_aheadTail;
    } else {
        // Its entry, made while the list still holds it, keeps the
        // documents that make it: the next delivery places it again if the
        // database still has it.
        if (OwnTask* own = ownEntry(taskId, false)) {
            own->placed = false;
            if (!own->hasDocuments())
                m_own.remove(taskId);
        }
        ListShift::remove(m_tasksKeys, i);
    }
    ListShift::remove(m_tasks, i);
    m_tasksChange = ListChange{{}, {}, {taskId}};
    emitTasksChanged(LayoutStep{0, {i}, {}, {}});
}

void TaskLists::removeOwnInProject(const QString& projectId)
{
    ListChange change;
    std::vector<qsizetype> removals;
    const qsizetype placedEnd = m_tasks.size() - m_aheadTail;
    for (qsizetype i = 0; i < m_tasks.size(); ++i) {
        if (m_tasks[i].projectId != projectId)
            continue;
        const QString id = m_tasks[i].id;
        keepStoredCopy(id);
        change.removed << id;
        m_editedAhead.insert(id);
        removals.push_back(i);
        // As removeOwn: the entry keeps the documents that make the task.
        if (OwnTask* own = i < placedEnd ? ownEntry(id, false) : nullptr) {
            own->placed = false;
            if (!own->hasDocuments())
                m_own.remove(id);
        }
    }
    if (removals.empty())
        return;
    // One pass that keeps the rest in document order, with their keys: the
    // next delivery patches the lists like after any other edit.
    QList<MKTask> kept;
    QStringList keptKeys;
    kept.reserve(m_tasks.size() - qsizetype(removals.size()));
    keptKeys.reserve(placedEnd);
    auto removal = removals.cbegin();
    for (qsizetype i = 0; i < m_tasks.size(); ++i) {
        if (removal != removals.cend() && *removal == i) {
            ++removal;
            if (i >= placedEnd)
                --m_aheadTail;
            continue;
        }
        kept.append(m_tasks[i]);
        if (i < placedEnd)
            keptKeys.append(m_tasksKeys[i]);
    }
    m_tasksKeys = std::move(keptKeys);
    m_tasksChange = std::move(change);
    setTasks(std::move(kept));
}

QStringList TaskLists::ownDocumentsOf(const QString& taskId) const
{
    // Only a task that some document of another id makes has an entry that
    // names documents; every other one is made by the document of its id.
    const auto entry = m_own.constFind(taskId);
    if (entry == m_own.constEnd() || !entry->hasDocuments())
        return {taskId};
    return QStringList{entry->first} + entry->rest;
}

QStringList TaskLists::sharedDocumentsOf(const QString& projectId, const QString& taskId) const
{
    const auto records = m_sharedRecords.constFind(projectId);
    if (records == m_sharedRecords.constEnd() || !records->docsOfTask.contains(taskId))
        return {taskId};
    if (records->docsOfTask.value(taskId) == 1) {
        const auto own = records->byDoc.constFind(taskId);
        if (own != records->byDoc.constEnd() && *own && (*own)->id == taskId)
            return {taskId};
    }
    QStringList docs;
    for (auto it = records->byDoc.cbegin(); it != records->byDoc.cend(); ++it)
        if (*it && (*it)->id == taskId)
            docs.append(it.key());
    docs.sort();
    return docs;
}

void TaskLists::upsertShared(const QString& projectId, const MKTask& task)
{
    auto map = m_sharedProjectTasks;
    map[projectId] = upserted(map.value(projectId), task);
    setSharedProjectTasks(std::move(map));
}

void TaskLists::removeShared(const QString& projectId, const QString& taskId)
{
    auto map = m_sharedProjectTasks;
    map[projectId] = TaskMerging::deduplicatedTasks(without(map.value(projectId), taskId));
    setSharedProjectTasks(std::move(map));
}

void TaskLists::moveShared(const QString& fromProjectId, const QString& toProjectId, const MKTask& task)
{
    auto map = m_sharedProjectTasks;
    map[fromProjectId] = TaskMerging::deduplicatedTasks(without(map.value(fromProjectId), task.id));
    map[toProjectId] = upserted(map.value(toProjectId), task);
    setSharedProjectTasks(std::move(map));
}

void TaskLists::onSharedTasks(const QString& projectId, const docdb::Result<docdb::QuerySnapshot>& r, bool withheld)
{
    if (!r.ok()) {
        m_context.logError(QStringLiteral("shared_tasks_listener_error"), r.error());
        return;
    }
    if (withheld) {
        dropSharedProject(projectId);
        return;
    }
    const bool known = r->hasChanges() && m_sharedRecords.contains(projectId);
    SharedRecords& records = m_sharedRecords[projectId];
    if (known && patchSharedInPlace(projectId, records, *r)) {
        emit tasksDelivered();
        return;
    }
    if (!known) {
        records = SharedRecords{};
        records.byDoc.reserve(qsizetype(r->size()));
        for (const docdb::DocumentSnapshot& doc : *r) {
            auto task = MKTask::from(doc.data(), doc.id(), m_context.clock);
            if (task)
                ++records.docsOfTask[task->id];
            else
                m_context.noteUnreadable({doc.path().toString()});
            records.byDoc.insert(doc.id(), std::move(task));
        }
    }
    // Laid out afresh from the records, in document order.
    QList<MKTask> decoded;
    decoded.reserve(qsizetype(r->size()));
    QHash<QString, QString> onlyDocOf;
    for (const docdb::DocumentSnapshot& doc : *r) {
        const auto held = records.byDoc.constFind(doc.id());
        if (held == records.byDoc.constEnd() || !*held)
            continue;
        decoded.append(**held);
        if (records.docsOfTask.value((*held)->id) == 1)
            onlyDocOf.insert((*held)->id, doc.id());
    }
    QList<MKTask> tasks;
    for (MKTask& task : TaskMerging::deduplicatedTasks(std::move(decoded))) {
        if (!task.projectId)
            task.projectId = projectId;
        if (!task.isDeleted)
            tasks.append(std::move(task));
    }
    QHash<QString, qsizetype> placeOfDoc;
    for (qsizetype i = 0; i < tasks.size(); ++i)
        if (const auto doc = onlyDocOf.constFind(tasks[i].id); doc != onlyDocOf.constEnd())
            placeOfDoc.insert(*doc, i);
    auto copy = m_sharedProjectTasks;
    copy.insert(projectId, std::move(tasks));
    setSharedProjectTasks(std::move(copy));
    SharedRecords& laidOut = m_sharedRecords[projectId];
    laidOut.placeOfDoc = std::move(placeOfDoc);
    laidOut.placed = true;
    emit tasksDelivered();
}

bool TaskLists::patchSharedInPlace(const QString& projectId, SharedRecords& records,
                                   const docdb::QuerySnapshot& snapshot)
{
    // Edits of tasks that one document alone makes, not deleted before or
    // after, and that stay in place: each replaces its copy in the list.
    bool inPlace = records.placed && m_sharedProjectTasks.contains(projectId);
    std::vector<std::pair<qsizetype, MKTask>> edits;
    for (const docdb::DocumentChange& c : snapshot.documentChanges()) {
        const QString docId = c.document.id();
        std::optional<MKTask> was;
        if (auto held = records.byDoc.find(docId); held != records.byDoc.end()) {
            was = std::move(*held);
            records.byDoc.erase(held);
            if (was && --records.docsOfTask[was->id] == 0)
                records.docsOfTask.remove(was->id);
        }
        std::optional<MKTask> now;
        if (c.type != docdb::DocumentChange::Type::removed) {
            now = MKTask::from(c.document.data(), docId, m_context.clock);
            if (now)
                ++records.docsOfTask[now->id];
            else
                m_context.noteUnreadable({c.document.path().toString()});
            records.byDoc.insert(docId, now);
        }
        if (!inPlace)
            continue;
        const auto place = records.placeOfDoc.constFind(docId);
        inPlace = c.type == docdb::DocumentChange::Type::modified && c.oldIndex == c.newIndex && was && now &&
                  was->id == now->id && !was->isDeleted && !now->isDeleted && place != records.placeOfDoc.constEnd() &&
                  records.docsOfTask.value(now->id) == 1;
        if (inPlace) {
            if (!now->projectId)
                now->projectId = projectId;
            edits.emplace_back(*place, std::move(*now));
        }
    }
    if (!inPlace)
        return false;
    const QList<MKTask>& published = std::as_const(m_sharedProjectTasks).find(projectId).value();
    for (const auto& [at, task] : edits)
        if (at >= published.size() || published[at].id != task.id)
            return false; // not laid out as recorded after all: lay it out afresh
    bool changed = false;
    for (auto& [at, task] : edits) {
        if (published[at] == task)
            continue;
        m_sharedProjectTasks[projectId][at] = std::move(task);
        changed = true;
    }
    if (changed)
        emit sharedProjectTasksChanged();
    return true;
}

void TaskLists::dropSharedProject(const QString& projectId)
{
    m_sharedRecords.remove(projectId);
    if (auto lists = sharedListsWithout(m_sharedProjectTasks, projectId))
        setSharedProjectTasks(std::move(*lists));
}

} // namespace mk
