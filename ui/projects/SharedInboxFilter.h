#pragma once

#include "models/Project.h"

#include <QList>

namespace mk {

class FirestoreService;

// The friends' shared Inboxes the Inbox shows: those not hidden from Today.
// The Inbox row's count of the project list adds up exactly these.
QList<Project> visibleSharedInboxes(const FirestoreService& store);

} // namespace mk
