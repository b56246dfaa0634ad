#pragma once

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
class Purge {
public:
    Purge(StoreContext& context, const TaskLists& tasks, const ProjectStore& projects, TemplateStore& templates,
          TaskWrites& writes, ProjectDeletion& deletion);

    void cleanupOldItems();

private:
    StoreContext& m_context;
    const TaskLists& m_tasks;
    const ProjectStore& m_projects;
    TemplateStore& m_templates;
    TaskWrites& m_writes;
    ProjectDeletion& m_deletion;
};

} // namespace mk
