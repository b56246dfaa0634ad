#pragma once

#include "platform/Timestamp.h"

#include <optional>

namespace mk {

class ProjectDeletion;
class ProjectStore;
class StoreContext;
class TaskLists;
class TaskWrites;
class TemplateStore;

// The 7-day purge: completed tasks and the contents of Recently Deleted are
// removed for good a week after they were completed or deleted. Holds no
// state; it asks the lists and deletes through the parts that own them.
//
// Invariant: nothing is removed that was completed or deleted less than 7
// days before the newest time the store's own records carry, whatever the
// clock says: a clock set days ahead at one launch would otherwise empty
// Recently Deleted for good, and setting it right would bring nothing back.
// A clock set back only makes the cutoff earlier.
class Purge {
public:
    Purge(StoreContext& context, const TaskLists& tasks, const ProjectStore& projects, TemplateStore& templates,
          TaskWrites& writes, ProjectDeletion& deletion);

    void cleanupOldItems();

private:
    // The newest time any record in the lists carries (made, changed,
    // completed or deleted), none while they are empty.
    std::optional<Timestamp> newestSeen() const;

    StoreContext& m_context;
    const TaskLists& m_tasks;
    const ProjectStore& m_projects;
    TemplateStore& m_templates;
    TaskWrites& m_writes;
    ProjectDeletion& m_deletion;
};

} // namespace mk
