#include "store/TaskMerging.h"

#include <QHash>

#include <vector>

namespace mk {

bool TaskMerging::shouldPreferTask(const MKTask& candidate, const MKTask& existing)
{
    if (candidate.updatedAt != existing.updatedAt)
        return existing.updatedAt < candidate.updatedAt;
    if (candidate.completedAt != existing.completedAt) {
        if (!candidate.completedAt)
            return false;
        if (!existing.completedAt)
            return true;
        return *existing.completedAt < *candidate.completedAt;
    }
    if (candidate.createdAt != existing.createdAt)
        return existing.createdAt < candidate.createdAt;
    return candidate.projectId && candidate.projectId != existing.projectId;
}

QList<MKTask> TaskMerging::deduplicatedTasks(const QList<MKTask>& tasks)
{
    QList<MKTask> out;
    out.reserve(tasks.size());
    QHash<QString, qsizetype> slotOf;
    slotOf.reserve(tasks.size());
    for (const MKTask& task : tasks) {
        auto it = slotOf.constFind(task.id);
        if (it == slotOf.constEnd()) {
            slotOf.insert(task.id, out.size());
            out.append(task);
        } else if (shouldPreferTask(task, out[*it])) {
            out[*it] = task;
        }
    }
    return out;
}

QList<MKTask> TaskMerging::deduplicatedTasks(QList<MKTask>&& tasks)
{
    // Compacts in place: each id keeps the slot of its first occurrence. The
    // slots are found through an open-addressed table, at most half full,
    // that looks at the ids in place: one hash per task and no copies.
    size_t capacity = 16;
    while (capacity < size_t(tasks.size()) * 2)
        capacity *= 2;
    const size_t mask = capacity - 1;
    std::vector<qsizetype> slotAt(capacity, -1);
    const size_t seed = QHashSeed::globalSeed();
    // Looked at read-only first: a list shared with its owner (the store's
    // own tasks, most often free of repeats) is handed back as it is,
    // instead of being copied by the first write below.
    const QList<MKTask>& unchanged = tasks;
    bool repeats = false;
    for (qsizetype i = 0; i < unchanged.size() && !repeats; ++i) {
        const QString& id = unchanged[i].id;
        size_t probe = qHash(QStringView(id), seed) & mask;
        while (slotAt[probe] >= 0 && !repeats) {
            repeats = unchanged[slotAt[probe]].id == id;
            probe = (probe + 1) & mask;
        }
        slotAt[probe] = i;
    }
    if (!repeats)
        return std::move(tasks);
    std::fill(slotAt.begin(), slotAt.end(), -1);
    qsizetype kept = 0;
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        MKTask& task = tasks[i];
        size_t probe = qHash(QStringView(task.id), seed) & mask;
        while (slotAt[probe] >= 0 && tasks[slotAt[probe]].id != task.id)
            probe = (probe + 1) & mask;
        const qsizetype slot = slotAt[probe];
        if (slot < 0) {
            slotAt[probe] = kept;
            if (kept != i)
                tasks[kept] = std::move(task);
            ++kept;
        } else if (shouldPreferTask(task, tasks[slot])) {
            tasks[slot] = std::move(task);
        }
    }
    tasks.resize(kept);
    return std::move(tasks);
}

QList<MKTask> TaskMerging::allTasksIncludingShared(const QList<MKTask>& own,
                                                   const QMap<QString, QList<MKTask>>& sharedByProject)
{
    QList<MKTask> all = own;
    for (const QList<MKTask>& list : sharedByProject)
        all.append(list);
    QList<MKTask> out = deduplicatedTasks(std::move(all));
    out.removeIf([](const MKTask& t) { return t.isDeleted; });
    return out;
}

} // namespace mk
