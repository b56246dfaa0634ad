#pragma once

#include "models/MKTask.h"

#include <optional>

namespace mk {

class ProjectStore;
class StoreContext;
class StreaksAndCounters;
class TaskLists;
class TaskWrites;

// Completing and reopening a task, with the streak and the counters, and the
// follow-up task of a recurring one.
class TaskCompletion {
public:
    TaskCompletion(StoreContext& context, const TaskLists& lists, const ProjectStore& projects, TaskWrites& writes,
                   StreaksAndCounters& counters);

    bool completeTask(MKTask task);
    bool uncompleteTask(MKTask task);

private:
    std::optional<Timestamp> nextDueDate(const MKTask& task) const;

    StoreContext& m_context;
    const TaskLists& m_lists;
    const ProjectStore& m_projects;
    TaskWrites& m_writes;
    StreaksAndCounters& m_counters;
};

} // namespace mk
