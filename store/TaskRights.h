#pragma once

#include "models/Project.h"
#include "models/SharingPermissions.h"

#include <QList>
#include <QString>
#include <optional>

namespace mk {

// What the signed-in user may do with a task where it is: everything with a
// task of their own, and in a shared project what their rights there allow.
//
// Invariant: these are the rules the store's writes apply (TaskWrites,
// TaskCompletion), read here so that a screen shows what would be refused as
// disabled or read-only, and nothing is typed only to be thrown away by a
// "Permission Denied" at Save.
struct TaskRights {
    bool edit = true; // change its fields in place: canEdit or canComplete
    bool complete = true; // tick or untick it: canComplete
    bool remove = true; // delete it: canEdit
    bool move = true; // take it to another list: canEdit

    // The rights a member's flags give in a shared project (none: no rights).
    static TaskRights from(const std::optional<SharingPermissions>& granted);
    // A task held under `projectId`, among the store's projects; a project
    // the list does not hold as shared counts as the user's own.
    static TaskRights of(const std::optional<QString>& projectId, const QList<Project>& projects,
                         const std::optional<QString>& userId);
    // Adding to a project: canAdd, anything in one's own.
    static bool mayAdd(const std::optional<QString>& projectId, const QList<Project>& projects,
                       const std::optional<QString>& userId);

    bool all() const { return edit && complete && remove && move; }

    // What the store says when it refuses adding, changing or deleting a
    // task for want of these rights; a screen that refuses first says the same.
    static const QString addRefused;
    static const QString editRefused;
    static const QString deleteRefused;
    static const QString completeRefused;
    friend bool operator==(const TaskRights&, const TaskRights&) = default;
};

} // namespace mk
