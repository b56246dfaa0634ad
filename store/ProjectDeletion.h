#pragma once

#include "cloud/docdb/Query.h"
#include "models/Project.h"
#include "store/StoreError.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <functional>
#include <optional>

namespace mk {

class NoteStore;
class ProjectStore;
class SharedTrees;
class StoreContext;
class TaskLists;
class TaskWrites;

// Deleting a project for good with its tasks, notes and reminders; for the
// owner of a shared project, its shared tree and every member's reference.
//
// Invariant: a project whose tasks are on their way between the user's own
// tree and its shared tree (a share or unshare cut short and not finished
// yet) is never deleted, so no part of it is left behind in the other place;
// what is stored decides, at the moment of the deletion, whatever the
// screens show.
class ProjectDeletion : public QObject {
    Q_OBJECT
public:
    ProjectDeletion(StoreContext& context, ProjectStore& projects, TaskLists& tasks, NoteStore& notes,
                    TaskWrites& writes, SharedTrees& sharedTrees, QObject* parent = nullptr);

    // Nothing when the project and everything in it are gone.
    QCoro::Task<std::optional<StoreError>> deleteProject(Project project);
    // The same, started and left to run; a failure is logged and shown.
    void permanentlyDeleteProject(const Project& project);

private:
    QCoro::Task<std::optional<StoreError>> deleteOwnedSharedProject(Project project, QString currentUserId);
    // Deletes what the query finds, but the documents `spared` names.
    static QCoro::Task<docdb::Status> deleteDocuments(docdb::Query query,
                                                      std::function<bool(const QString& path)> spared = {});

    StoreContext& m_context;
    ProjectStore& m_projects;
    TaskLists& m_tasks;
    NoteStore& m_notes;
    TaskWrites& m_writes;
    SharedTrees& m_sharedTrees;
};

} // namespace mk
