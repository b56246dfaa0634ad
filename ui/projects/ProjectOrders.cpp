/*
 * Sorts lists of task pointers and lists of projects, and works out which project records a step
 * up or down has to write. The task orders go through one helper that takes a key per task and
 * breaks ties by input position, except title order, which is left to the CollationKeys passed in.
 * For a move, the store's projects are put in moving order, the two numbers are exchanged, and the
 * resulting records go back to the store one by one.
 */
#include "ui/projects/ProjectOrders.h"

#include "models/PriorityRank.h"
#include "platform/TextUtil.h"
#include "ui/projects/ProjectsStore.h"
#include "ui/tasks/CollationKeys.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace mk {

namespace {

// A stable sort that moves small records (the key and the task's place)
// instead of chasing pointers on every comparison: ties fall back to the
// place, so std::sort keeps the input order of equal keys.
template <typename KeyOf>
void sortByKey(QList<const MKTask*>& tasks, KeyOf keyOf)
{
    using Key = decltype(keyOf(*tasks.constFirst()));
    struct Keyed {
        Key key;
        qsizetype index;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(tasks.size()));
    for (qsizetype i = 0; i < tasks.size(); ++i)
        keyed.push_back({keyOf(*tasks[i]), i});
    // Asks nothing of a key but operator<, so a plain integer and a std::pair both fit.
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.key < b.key)
            return true;
        if (b.key < a.key)
            return false;
        return a.index < b.index;
    });
    QList<const MKTask*> sorted;
    sorted.reserve(tasks.size());
    for (const Keyed& k : keyed)
        sorted.append(tasks[k.index]);
    tasks = std::move(sorted);
}

// Later first, without the overflow of negating: ~x runs the other way.
qint64 latestFirst(Timestamp t)
{
    // ~x equals -x - 1: times 5 and 3 become -6 and -4, so 5 sorts first.
    return ~t.micros;
}

} // namespace

void ProjectOrders::sort(QList<const MKTask*>& tasks, TaskSortMode mode, CollationKeys& keys)
{
    if (tasks.isEmpty())
        return;
    switch (mode) {
    case TaskSortMode::manual: sortByKey(tasks, [](const MKTask& t) { return t.sortOrder; }); return;
    case TaskSortMode::dueDate:
        // Undated tasks count as due at the distant future.
        sortByKey(tasks,
                  [](const MKTask& t) { return t.dueDate ? t.dueDate->micros : std::numeric_limits<qint64>::max(); });
        return;
    case TaskSortMode::priority:
        // Pairs compare the rank first and sortOrder only within one rank: (1, 9) comes before (2,
        // 0).
        sortByKey(tasks, [](const MKTask& t) { return std::pair(priorityRank(t.priority), t.sortOrder); });
        return;
    case TaskSortMode::title:
        keys.sortByText(tasks, [](const MKTask* t) -> const QString& { return t->title; });
        return;
    case TaskSortMode::created: byCreation(tasks); return;
    }
}

void ProjectOrders::byCreation(QList<const MKTask*>& tasks)
{
    if (!tasks.isEmpty())
        sortByKey(tasks, [](const MKTask& t) { return latestFirst(t.createdAt); });
}

void ProjectOrders::byCompletion(QList<const MKTask*>& tasks, Timestamp now)
{
    // All tasks without a completion time share the one `now`, so they tie and keep their input
    // order.
    if (!tasks.isEmpty())
        sortByKey(tasks, [now](const MKTask& t) { return latestFirst(t.completedAt.value_or(now)); });
}

void ProjectOrders::byName(QList<Project>& projects)
{
    std::stable_sort(projects.begin(), projects.end(),
                     [](const Project& a, const Project& b) { return TextUtil::canonicalCompare(a.name, b.name) < 0; });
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
    // The same answer as for the first project, so a caller cannot tell the two cases apart.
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
    // Up means towards index 0; the first project has no neighbour above and the last none below.
    const qsizetype j = direction == ProjectMoveDirection::up ? i - 1 : i + 1;
    if (j < 0 || j >= sorted.size())
        return {};

    // Numbered as they stand, then the two trade numbers: the project takes
    // j and the neighbour i.
    QList<Project> out;
    // With A, B and C all numbered 0, moving B up gives i = 1 and j = 0: B is written with 0, A
    // with 1, and the loop below adds C with 2.
    Project moved = sorted[i];
    moved.sortOrder = j;
    Project neighbour = sorted[j];
    neighbour.sortOrder = i;
    out << moved << neighbour;
    for (qsizetype k = 0; k < sorted.size(); ++k) {
        // The pair is already in the list with its exchanged numbers, and a record whose number
        // equals its place needs no write.
        if (k == i || k == j || sorted[k].sortOrder == k)
            continue;
        Project renumbered = sorted[k];
        renumbered.sortOrder = k;
        out << renumbered;
    }
    return out;
}

void ProjectOrders::moveProject(ProjectsStore& store, const QString& id, ProjectMoveDirection direction)
{
    // The whole list of writes is made before the first update, so a store that republishes in
    // between does not change the rest.
    for (const Project& p : moveWrites(store.projects(), id, direction))
        store.updateProject(p);
}

} // namespace mk
