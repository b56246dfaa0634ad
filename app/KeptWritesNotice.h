#pragma once

#include "cloud/docdb/RemoteBackend.h"
#include "ui/components/AlertPresenter.h"

namespace mk {

// What the user is told, once, when the edits kept on this computer for the
// server could not be read at launch.
AlertRequest keptWritesLostAlert(const docdb::RemoteBackend::KeptWritesLost& lost);

// What the user is told on signing out while edits made on this computer
// have not reached the server yet (`waiting` of them): they are not lost, and
// go out only once their account signs in here again.
AlertRequest editsWaitingAtSignOutAlert(size_t waiting);

} // namespace mk
