#pragma once

#include "models/MKTask.h"

#include <vector>

namespace mk {

// Tasks as pointers into the store's published lists (the own tasks and the
// shared projects' lists), in the order the copying queries return them.
// Valid until either list next changes (tasksChanged, sharedProjectTasksChanged):
// read them at once and never keep them across the event loop. A list of a
// hundred thousand tasks costs one pointer per task instead of a copy each.
using TaskRefs = std::vector<const MKTask*>;

} // namespace mk
