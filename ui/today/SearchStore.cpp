/*
 * Stands between the search screen and the document store: searches, the loaded check and
 * reopening go to the store's parts, completing goes to the facade, and the store's change signals
 * are repeated as this object's own. It keeps no results, so each search reads the store as it is
 * at that moment.
 */
#include "ui/today/SearchStore.h"

#include "store/FirestoreService.h"
#include "store/NoteStore.h"
#include "store/ProjectStore.h"
#include "store/StoreParts.h"
#include "store/TaskCompletion.h"
#include "store/TaskLists.h"
#include "store/TaskQueries.h"

namespace mk {

FirestoreSearchStore::FirestoreSearchStore(FirestoreService& store, QObject* parent)
    : SearchStore(parent), m_store(store)
{
    // The facade's signals, which repeat the parts': the results follow the
    // store in the order they did when the screen listened to it.
    const FirestoreService* s = &store;
    connect(s, &FirestoreService::tasksChanged, this, &SearchStore::tasksChanged);
    connect(s, &FirestoreService::sharedProjectTasksChanged, this, &SearchStore::sharedProjectTasksChanged);
    connect(s, &FirestoreService::notesChanged, this, &SearchStore::notesChanged);
    connect(s, &FirestoreService::sharedProjectNotesChanged, this, &SearchStore::sharedProjectNotesChanged);
    connect(s, &FirestoreService::tasksWholeChanged, this, &SearchStore::tasksWholeChanged);
}

std::shared_ptr<SearchStore> FirestoreSearchStore::over(FirestoreService& store)
{
    // Made without a QObject parent because the shared pointers own it; a parent would delete it a
    // second time. It holds the service by reference, so the service must outlive the last holder.
    return std::make_shared<FirestoreSearchStore>(store);
}

QList<MKTask> FirestoreSearchStore::searchTasks(const QString& query) const
{
    return m_store.parts().queries.searchTasks(query);
}

QList<MKNote> FirestoreSearchStore::searchNotes(const QString& query) const
{
    return m_store.parts().notes.searchNotes(query);
}

bool FirestoreSearchStore::tasksWhole() const
{
    const StoreParts& parts = m_store.parts();
    // Both must hold: while either is false, SearchModel lists nothing and reports loading.
    return parts.taskLists.hasLoadedInitialData() && parts.projects.tasksWhole();
}

void FirestoreSearchStore::completeTaskWithUndo(const MKTask& task)
{
    // The undo entry spans parts: the facade's.
    m_store.completeTaskWithUndo(task);
}

void FirestoreSearchStore::uncompleteTask(const MKTask& task)
{
    m_store.parts().completion.uncompleteTask(task);
}

} // namespace mk
