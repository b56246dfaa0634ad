#include "ui/inputbar/InputBarStore.h"

#include "store/FirestoreService.h"

namespace mk {

namespace {

// The one place the bar writes a project. The store declares addProject but
// does not define it yet; until it does, a project made from a tag is not
// written (the task still carries its id). Then this becomes
// `store.addProject(project);`.
void writeProject(FirestoreService& store, const Project& project)
{
    Q_UNUSED(store);
    Q_UNUSED(project);
}

} // namespace

FirestoreInputBarStore::FirestoreInputBarStore(FirestoreService& store, QObject* parent)
    : InputBarStore(parent), m_store(store)
{
    connect(&m_store, &FirestoreService::projectsChanged, this, &InputBarStore::projectsChanged);
}

QList<Project> FirestoreInputBarStore::projects() const { return m_store.projects(); }

qsizetype FirestoreInputBarStore::taskCount() const { return m_store.tasks().size(); }

std::optional<SharingPermissions> FirestoreInputBarStore::permissions(const Project& project) const
{
    return m_store.resolvedSharedPermissions(project);
}

bool FirestoreInputBarStore::addTask(const MKTask& task) { return m_store.addTask(task, false); }

void FirestoreInputBarStore::addProject(const Project& project) { writeProject(m_store, project); }

} // namespace mk
