#pragma once

#include "cloud/docdb/RemoteBackend.h"
#include "ui/components/AlertPresenter.h"

namespace mk {

// What the user is told, once, when the edits kept on this computer for the
// server could not be read at launch.
AlertRequest keptWritesLostAlert(const docdb::RemoteBackend::KeptWritesLost& lost);

} // namespace mk
