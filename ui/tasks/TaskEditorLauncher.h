#pragma once

#include "models/MKTask.h"
#include "ui/components/TaskRowServices.h"

class QWidget;

namespace mk {

class ConfirmationPresenter;

// Opens the task editor as a sheet over `screen`, for an existing task or an
// unsaved new one, with what the screen's rows borrow: the store, the
// settings, the clock and the desktop (the system ones when not given).
void openTaskEditor(const TaskRowServices& services, ConfirmationPresenter* confirmations, const MKTask& task,
                    bool isNewTask, QWidget* screen);

} // namespace mk
