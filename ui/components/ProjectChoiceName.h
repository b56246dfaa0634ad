#pragma once

#include "models/Friend.h"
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
// shared Inbox of two friends, all stored as "Shared Inbox", reads "From "
// and the friend's name on every screen that names it (the Inbox's section
// of it, pickers, rows, titles), so two of them never read the same and one
// never reads two ways.

// What a picker shows for a project.
QString projectChoiceName(const Project& project, const std::optional<QString>& myUid);

// The friend a shared Inbox of two is shared with: the first member who is
// not the user, else the friend of its friendship among `friends`, else
// "Shared" (also when no one is signed in).
QString sharedInboxFriendName(const Project& inbox, const std::optional<QString>& myUid,
                              const QList<Friend>& friends = {});
// The one name of a shared Inbox of two: "From " and the friend's name.
QString sharedInboxName(const QString& friendName);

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
