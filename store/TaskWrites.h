#pragma once

#include "cloud/docdb/Callbacks.h"
#include "cloud/docdb/DocumentReference.h"
#include "models/MKTask.h"
#include "models/TaskTemplate.h"

#include <optional>

namespace mk {

class ProjectStore;
class StoreContext;
class StreaksAndCounters;
class TaskLists;

// Adding, editing, moving, soft-deleting and deleting one task, with the
// member rights of shared projects checked before anything changes. Each
// operation that may be refused reports whether it acted.
class TaskWrites {
public:
    TaskWrites(StoreContext& context, TaskLists& lists, const ProjectStore& projects, StreaksAndCounters& counters);

    bool addTask(const MKTask& task, bool skipStatsIncrement);
    bool updateTask(MKTask task, bool isCompletion);
    bool deleteTask(MKTask task);
    void permanentlyDeleteTask(const MKTask& task);
    // One new task per item of the template.
    void applyTemplate(const TaskTemplate& t, const std::optional<QString>& projectId);

    docdb::DocumentReference sharedTaskDocument(const QString& projectId, const QString& taskId) const;
    void removeReminder(const QString& taskId);

private:
    enum class WriteKind { sharedAdd, personalAdd, common };
    docdb::WriteCallback writeCompletion(WriteKind kind);
    void stampAuthor(MKTask& task) const;
    void scheduleReminder(const MKTask& task);

    StoreContext& m_context;
    TaskLists& m_lists;
    const ProjectStore& m_projects;
    StreaksAndCounters& m_counters;
};

} // namespace mk
