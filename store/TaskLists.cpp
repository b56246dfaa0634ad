// The task lists: decoding and merging the snapshots of the user's tree and
// of the shared projects, and the edits writes make ahead of the database.
#include "store/TaskLists.h"

#include "cloud/docdb/CollectionReference.h"
#include "store/Published.h"
#include "store/StoreContext.h"
#include "store/TaskMerging.h"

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

TaskLists::TaskLists(StoreContext& context, QObject* parent) : QObject(parent), m_context(context) {}

void TaskLists::setTasks(QList<MKTask> v)
{
    publish(this, m_tasks, std::move(v), &TaskLists::tasksChanged);
}

void TaskLists::setDeletedTasks(QList<MKTask> v)
{
    publish(this, m_deletedTasks, std::move(v), &TaskLists::deletedTasksChanged);
}

void TaskLists::setSharedProjectTasks(QMap<QString, QList<MKTask>> v)
{
    publish(this, m_sharedProjectTasks, std::move(v), &TaskLists::sharedProjectTasksChanged);
}

void TaskLists::setHasLoadedInitialData(bool v)
{
    publish(this, m_hasLoadedInitialData, v, &TaskLists::hasLoadedInitialDataChanged);
}

QList<MKTask> TaskLists::allTasksIncludingShared() const
{
    return TaskMerging::allTasksIncludingShared(m_tasks, m_sharedProjectTasks);
}

void TaskLists::attach()
{
    using QR = docdb::Result<docdb::QuerySnapshot>;
    m_listeners.add(m_context.paths.tasksCollection()->addSnapshotListener(m_context.whileCurrent([this](const QR& r) { onTasks(r); })));
}

void TaskLists::detach()
{
    m_listeners.removeAll();
    setTasks({});
    setDeletedTasks({});
    setSharedProjectTasks({});
    setHasLoadedInitialData(false);
}

void TaskLists::onTasks(const docdb::Result<docdb::QuerySnapshot>& r)
{
    if (!r.ok()) {
        m_context.logError(QStringLiteral("tasks_listener_error"), r.error());
        // The screens must leave their loading state even without data.
        setHasLoadedInitialData(true);
        return;
    }
    QList<MKTask> decoded;
    decoded.reserve(qsizetype(r->size()));
    for (const docdb::DocumentSnapshot& doc : *r)
        if (auto task = MKTask::from(doc.data(), doc.id(), m_context.clock))
            decoded.append(std::move(*task));
    QList<MKTask> active;
    QList<MKTask> deleted;
    active.reserve(decoded.size());
    for (MKTask& task : TaskMerging::deduplicatedTasks(std::move(decoded)))
        (task.isDeleted ? deleted : active).append(std::move(task));
    // Both lists change together; observers of either see the other updated.
    const bool activeChanged = m_tasks != active;
    const bool deletedChanged = m_deletedTasks != deleted;
    if (activeChanged)
        m_tasks = std::move(active);
    if (deletedChanged)
        m_deletedTasks = std::move(deleted);
    if (activeChanged)
        emit tasksChanged();
    if (deletedChanged)
        emit deletedTasksChanged();
    setHasLoadedInitialData(true);
    emit tasksDelivered();
}

// ---- lookups ----

bool TaskLists::holdsOwn(const QString& taskId) const
{
    return indexOf(m_tasks, taskId) >= 0;
}

const MKTask* TaskLists::ownTask(const QString& taskId) const
{
    const qsizetype i = indexOf(m_tasks, taskId);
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
    for (const MKTask& t : m_tasks)
        if (t.id == taskId)
            return t;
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
    if (const qsizetype i = indexOf(m_tasks, task.id); i >= 0) {
        if (m_tasks[i] == task)
            return;
        m_tasks[i] = task;
        emit tasksChanged();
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
    setTasks(upserted(m_tasks, task));
}

void TaskLists::removeOwn(const QString& taskId)
{
    setTasks(without(m_tasks, taskId));
}

void TaskLists::removeOwnInProject(const QString& projectId)
{
    QList<MKTask> kept = m_tasks;
    kept.removeIf([&](const MKTask& t) { return t.projectId == projectId; });
    setTasks(std::move(kept));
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
    QList<MKTask> decoded;
    for (const docdb::DocumentSnapshot& doc : *r)
        if (auto task = MKTask::from(doc.data(), doc.id(), m_context.clock))
            decoded.append(std::move(*task));
    QList<MKTask> tasks;
    for (MKTask& task : TaskMerging::deduplicatedTasks(std::move(decoded))) {
        if (!task.projectId)
            task.projectId = projectId;
        if (!task.isDeleted)
            tasks.append(std::move(task));
    }
    if (withheld) {
        dropSharedProject(projectId);
        return;
    }
    auto copy = m_sharedProjectTasks;
    copy.insert(projectId, std::move(tasks));
    setSharedProjectTasks(std::move(copy));
    emit tasksDelivered();
}

void TaskLists::dropSharedProject(const QString& projectId)
{
    if (m_sharedProjectTasks.contains(projectId)) {
        auto copy = m_sharedProjectTasks;
        copy.remove(projectId);
        setSharedProjectTasks(std::move(copy));
    }
}

} // namespace mk
