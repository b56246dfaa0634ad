#pragma once

namespace mk {

class FirestoreService;
class NoteStore;
class ProjectDeletion;
class ProjectStore;
class StoreContext;
class StreaksAndCounters;
class TaskCompletion;
class TaskLists;
class TaskListsPublisher;
class TaskQueries;
class TaskWrites;
class TemplateStore;
class UndoStack;
class FriendStore;
class SharedTrees;

// The parts the store is built of, as the screens' narrow interfaces reach
// them: each interface includes only the part headers it calls, so a new
// operation on one part recompiles the screens that use it and no others.
// The parts are built and owned by the FirestoreService and live as long as
// it; the facade keeps the operations that span parts (undo, bulk actions,
// the error sentences).
struct StoreParts {
    FirestoreService& facade;
    StoreContext& context;
    ProjectStore& projects;
    TaskLists& taskLists;
    TaskListsPublisher& taskPublisher;
    StreaksAndCounters& counters;
    NoteStore& notes;
    TemplateStore& templates;
    FriendStore& friends;
    SharedTrees& sharedTrees;
    TaskWrites& taskWrites;
    TaskCompletion& completion;
    TaskQueries& queries;
    ProjectDeletion& deletion;
    UndoStack& undo;
};

} // namespace mk
