#pragma once

#include "models/Project.h"

#include <QList>

namespace mk {

// The friends' shared Inboxes the Inbox shows (of the store's shared
// Inboxes): those not hidden from Today.
// The Inbox row's count of the project list adds up exactly these.
QList<Project> visibleSharedInboxes(QList<Project> sharedInboxes);

} // namespace mk
