#pragma once

#include "ui/components/TaskRowServices.h"
#include "ui/inputbar/InputBarModel.h"

namespace mk {

// A task list screen's input bar adds through its own store and borrows the
// settings, clock and scheduler its rows use.
inline InputBarModel::Services listInputBarServices(InputBarStore* store, const TaskRowServices& rows, MacNavModel* nav)
{
    InputBarModel::Services input;
    input.store = store;
    input.settings = rows.settings;
    input.clock = rows.clock;
    input.scheduler = rows.scheduler;
    input.nav = nav;
    return input;
}

} // namespace mk
