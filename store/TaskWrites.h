#pragma once

#include "cloud/docdb/Mutation.h"

#include "cloud/docdb/Callbacks.h"
#include "cloud/docdb/DocumentReference.h"
#include "models/MKTask.h"
#include "models/TaskTemplate.h"
#include "store/StoreContext.h"
#include "store/StreaksAndCounters.h"

#include <optional>
#include <vector>

namespace mk {

namespace docdb {
class Database;
}
class ProjectStore;
class StoreContext;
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
    // One new task per item of the template, written together. A shared
    // project without the add right gets nothing and one refusal; answers
    // whether the template was applied (a template without lines counts).
    bool applyTemplate(const TaskTemplate& t, const std::optional<QString>& projectId);

    // Where a new task of the project goes: the document of the task's id.
    docdb::DocumentReference sharedTaskDocument(const QString& projectId, const QString& taskId) const;
    void removeReminder(const QString& taskId);
    // Deletes every document the task was read from, in the shared project
    // or, without one, in the user's own tree; joins the open group.
    void removeTaskDocuments(const std::optional<QString>& sharedProjectId, const QString& taskId,
                             docdb::WriteCallback done);

    // While a group is open, the document writes of every operation join one
    // batch, committed when the outermost group closes: one commit and one
    // delivery for an operation on many tasks. Each operation still checks
    // the rights and reports its outcome on its own.
    class Group {
    public:
        explicit Group(TaskWrites& writes);
        ~Group();
        Group(const Group&) = delete;
        Group& operator=(const Group&) = delete;

    private:
        TaskWrites& m_writes;
        // The streak and counters move once per group too.
        StreaksAndCounters::Group m_counting;
    };

    // A write kept for the server by an earlier run of the app and refused
    // there: reported as the completion of that write would have reported it.
    void reportRefusedKeptWrite(const docdb::Error& error, const std::vector<docdb::Mutation>& writes);

    // Deletes a task document, joining the open group if there is one.
    void removeDocument(const docdb::DocumentReference& document, docdb::WriteCallback done);

private:
    struct Write {
        docdb::DocumentReference document;
        std::optional<docdb::Map> data; // none for a deletion
    };
    // Writes that land together or not at all, with one completion.
    struct PendingWrite {
        std::vector<Write> writes;
        docdb::WriteCallback done;
    };
    void setDocument(const docdb::DocumentReference& document, const docdb::Map& data, docdb::WriteCallback done);
    // Joins the open group as one unit, or commits now.
    void writeTogether(std::vector<Write> writes, docdb::WriteCallback done);
    static void commitNow(docdb::Database& db, PendingWrite& unit);
    void commitGroup();
    // The documents the task was read from, in the shared project or, without
    // one, in the user's own tree; none when there is no signed-in user.
    std::vector<docdb::DocumentReference> heldDocuments(const std::optional<QString>& sharedProjectId,
                                                        const QString& taskId) const;

    enum class WriteKind { sharedAdd, personalAdd, common };
    // `taskId` names the task an add was for, so the screen that added it
    // can take it back when it was not stored.
    // `change` names an edit, tick, move or deletion for the sentence.
    docdb::WriteCallback writeCompletion(WriteKind kind, const QString& taskId = {}, StoreContext::Unkept change = {});
    // What the update of `task` stands for on screen.
    StoreContext::Unkept changeOf(const MKTask& task, bool isCompletion) const;
    void stampAuthor(MKTask& task) const;
    void scheduleReminder(const MKTask& task);

    StoreContext& m_context;
    TaskLists& m_lists;
    const ProjectStore& m_projects;
    StreaksAndCounters& m_counters;
    int m_groupDepth = 0;
    std::vector<PendingWrite> m_pending;
};

} // namespace mk
