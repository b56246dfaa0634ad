#pragma once

#include "models/MKTask.h"

namespace mk {

// How a list opens the task editor for a task the user clicked. The editor's
// own screens provide the real one; until one is given, clicks open nothing.
class TaskEditorPresenter {
public:
    virtual ~TaskEditorPresenter() = default;
    virtual void openEditor(const MKTask& task) = 0;
};

} // namespace mk
