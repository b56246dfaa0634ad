#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace mk {

enum class ProjectMoveDirection { up, down };
enum class ProjectMoveEdge { top, bottom };

// The one rule of hand-ordered groups: a group's members, in their new
// order, are numbered from 0; what changes is every member whose stored
// folder or number differs from its new place. Works on any record with
// `id`, `groupId` and `sortOrder` (projects and templates).
namespace ManualOrder {

// The members of `newOrder` that must be written so the group `target`
// (none for the default folder) reads 0, 1, 2, ...: copies taken from the
// given list with folder and number set, in list order. `stored` is the
// published list the numbers are compared with; a member it lacks is
// always written.
template <typename T>
QList<T> changes(const QList<T>& newOrder, const std::optional<QString>& target, const QList<T>& stored)
{
    QHash<QString, const T*> index;
    index.reserve(stored.size());
    for (const T& item : stored)
        index.insert(item.id, &item); // ids are unique in a published list
    QList<T> out;
    for (qsizetype i = 0; i < newOrder.size(); ++i) {
        const T* known = index.value(newOrder[i].id, nullptr);
        if (known && known->groupId == target && known->sortOrder == i)
            continue;
        T changed = newOrder[i];
        changed.groupId = target;
        changed.sortOrder = i;
        out.append(changed);
    }
    return out;
}

// Where the member with `id` stands; -1 when it is missing.
template <typename T>
qsizetype indexOf(const QList<T>& list, const QString& id)
{
    for (qsizetype k = 0; k < list.size(); ++k)
        if (list[k].id == id)
            return k;
    return -1;
}

// One step up or down; false when the member is missing or at that end.
template <typename T>
bool step(QList<T>& list, const QString& id, ProjectMoveDirection direction)
{
    const qsizetype i = indexOf(list, id);
    if (i < 0)
        return false;
    const qsizetype j = direction == ProjectMoveDirection::up ? i - 1 : i + 1;
    if (j < 0 || j >= list.size())
        return false;
    list.swapItemsAt(i, j);
    return true;
}

// To the first or last place; false when missing or already there.
template <typename T>
bool toEdge(QList<T>& list, const QString& id, ProjectMoveEdge edge)
{
    const qsizetype i = indexOf(list, id);
    if (i < 0)
        return false;
    if (edge == ProjectMoveEdge::top) {
        if (i == 0)
            return false;
        list.move(i, 0);
    } else {
        if (i == list.size() - 1)
            return false;
        list.move(i, list.size() - 1);
    }
    return true;
}

} // namespace ManualOrder

} // namespace mk
