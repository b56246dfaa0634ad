#pragma once

#include "models/Project.h"

#include <QList>
#include <QString>
#include <optional>

namespace mk {

// How every project picker, title and task row names and lists projects.
//
// Invariant: each Inbox is one entry, named alike everywhere. The user's own
// Inbox is "Inbox", whether it is still the tasks without a project or has
// become the personal Inbox project since it was shared; the personal Inbox
// project never shows under its stored name ("Ann's Inbox") beside it. A
// shared Inbox of two friends, all stored as "Shared Inbox", carries the
// friend's name, so two of them never read the same.

// What a picker shows for a project.
QString projectChoiceName(const Project& project, const std::optional<QString>& myUid);

struct ProjectChoice {
    std::optional<QString> projectId; // none: no project (the unshared Inbox)
    QString name;
    QString symbol;
    friend bool operator==(const ProjectChoice&, const ProjectChoice&) = default;
};

// A picker's entries: "Inbox" first, standing for where the Inbox lives
// (inboxHomeId), then every other project in list order. A menu that moves
// tasks among one's own lists leaves the friends' shared Inboxes out.
enum class SharedInboxChoices { listed, leftOut };
QList<ProjectChoice> projectChoices(const QList<Project>& projects, const std::optional<QString>& myUid,
                                    SharedInboxChoices sharedInboxes = SharedInboxChoices::listed);

} // namespace mk
