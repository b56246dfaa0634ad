#include "ui/projects/ProjectOrders.h"

#include "platform/TextUtil.h"
#include "store/FirestoreService.h"
#include "ui/tasks/CollationKeys.h"

#include <algorithm>
#include <limits>

namespace mk {

namespace {

int priorityRank(const std::optional<TaskPriority>& p)
{
    return p ? int(*p) : 99;
}

} // namespace

void ProjectOrders::sort(QList<const MKTask*>& tasks, TaskSortMode mode, CollationKeys& keys)
{
    switch (mode) {
    case TaskSortMode::manual:
        std::stable_sort(tasks.begin(), tasks.end(),
                         [](const MKTask* a, const MKTask* b) { return a->sortOrder < b->sortOrder; });
        return;
    case TaskSortMode::dueDate: {
        constexpr qint64 far = std::numeric_limits<qint64>::max();
        std::stable_sort(tasks.begin(), tasks.end(), [](const MKTask* a, const MKTask* b) {
            return (a->dueDate ? a->dueDate->micros : far) < (b->dueDate ? b->dueDate->micros : far);
        });
        return;
    }
    case TaskSortMode::priority:
        std::stable_sort(tasks.begin(), tasks.end(), [](const MKTask* a, const MKTask* b) {
            const int ra = priorityRank(a->priority);
            const int rb = priorityRank(b->priority);
            if (ra != rb)
                return ra < rb;
            return a->sortOrder < b->sortOrder;
        });
        return;
    case TaskSortMode::title: {
        // The first eight key bytes as a number settle most comparisons
        // without touching the keys.
        struct Keyed {
            quint64 prefix;
            QByteArray key;
            const MKTask* task;
        };
        QList<Keyed> keyed;
        keyed.reserve(tasks.size());
        for (const MKTask* t : std::as_const(tasks)) {
            QByteArray key = keys.key(t->title);
            quint64 prefix = 0;
            for (qsizetype i = 0; i < 8; ++i)
                prefix = (prefix << 8) | (i < key.size() ? quint8(key[i]) : 0);
            keyed.append({prefix, std::move(key), t});
        }
        std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
            if (a.prefix != b.prefix)
                return a.prefix < b.prefix;
            return a.key < b.key;
        });
        for (qsizetype i = 0; i < tasks.size(); ++i)
            tasks[i] = keyed[i].task;
        return;
    }
    case TaskSortMode::created:
        byCreation(tasks);
        return;
    }
}

void ProjectOrders::byCreation(QList<const MKTask*>& tasks)
{
    std::stable_sort(tasks.begin(), tasks.end(),
                     [](const MKTask* a, const MKTask* b) { return a->createdAt > b->createdAt; });
}

void ProjectOrders::byCompletion(QList<const MKTask*>& tasks, Timestamp now)
{
    std::stable_sort(tasks.begin(), tasks.end(), [now](const MKTask* a, const MKTask* b) {
        return a->completedAt.value_or(now) > b->completedAt.value_or(now);
    });
}

void ProjectOrders::byName(QList<Project>& projects)
{
    std::stable_sort(projects.begin(), projects.end(), [](const Project& a, const Project& b) {
        return TextUtil::canonicalCompare(a.name, b.name) < 0;
    });
}

QList<Project> ProjectOrders::movingOrder(QList<Project> projects)
{
    std::stable_sort(projects.begin(), projects.end(),
                     [](const Project& a, const Project& b) { return a.sortOrder < b.sortOrder; });
    return projects;
}

qsizetype ProjectOrders::currentIndex(const QList<Project>& projects, const QString& id)
{
    const QList<Project> sorted = movingOrder(projects);
    for (qsizetype i = 0; i < sorted.size(); ++i)
        if (sorted[i].id == id)
            return i;
    return 0;
}

QList<Project> ProjectOrders::moveWrites(const QList<Project>& projects, const QString& id,
                                         ProjectMoveDirection direction)
{
    QList<Project> sorted = movingOrder(projects);
    qsizetype i = -1;
    for (qsizetype k = 0; k < sorted.size(); ++k)
        if (sorted[k].id == id) {
            i = k;
            break;
        }
    if (i < 0)
        return {};
    const qsizetype j = direction == ProjectMoveDirection::up ? i - 1 : i + 1;
    if (j < 0 || j >= sorted.size())
        return {};

    // Numbered as they stand, then the two trade numbers: the project takes
    // j and the neighbour i.
    QList<Project> out;
    Project moved = sorted[i];
    moved.sortOrder = j;
    Project neighbour = sorted[j];
    neighbour.sortOrder = i;
    out << moved << neighbour;
    for (qsizetype k = 0; k < sorted.size(); ++k) {
        if (k == i || k == j || sorted[k].sortOrder == k)
            continue;
        Project renumbered = sorted[k];
        renumbered.sortOrder = k;
        out << renumbered;
    }
    return out;
}

void ProjectOrders::moveProject(FirestoreService& store, const QString& id, ProjectMoveDirection direction)
{
    for (const Project& p : moveWrites(store.projects(), id, direction))
        store.updateProject(p);
}

} // namespace mk
