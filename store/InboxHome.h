#pragma once

#include "models/Project.h"

#include <QList>
#include <QString>
#include <optional>

namespace mk {

// Where the user's Inbox lives. Until it is shared, the Inbox is the tasks
// without a project; once shared (sharePersonalInbox), it is the personal
// Inbox project, the first project marked isPersonalInbox: its tasks are the
// Inbox's, and its friends see them.
//
// Invariant: a task filed "to the Inbox" (typed without a project, or moved
// there from any picker) goes to inboxHomeId() of the projects it was filed
// against, so what the user's Inbox shows and counts is what a friend who
// shares it gets.
std::optional<Project> personalInboxIn(const QList<Project>& projects);

// The personal Inbox project's id; none while the Inbox is not shared.
std::optional<QString> inboxHomeId(const QList<Project>& projects);

} // namespace mk
