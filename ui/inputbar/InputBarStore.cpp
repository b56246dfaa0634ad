#include "ui/inputbar/InputBarStore.h"

#include "store/FirestoreService.h"

namespace mk {

namespace {

// The store's project write arrives with its other write operations; until a
// store has it, a project made from a tag is not written.
template <typename Store>
void writeProject(Store& store, const Project& project)
{
    if constexpr (requires { store.addProject(project); })
        store.addProject(project);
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
