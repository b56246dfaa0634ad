// Live listeners on the trees of the shared projects in the projects list.
#include "store/FirestoreService.h"
#include "store/SnapshotRecords.h"

#include "cloud/docdb/Database.h"
#include "diagnostics/DiagnosticLog.h"
#include "store/ListOrders.h"
#include "store/TaskMerging.h"

namespace mk {

namespace {

// No value means the field is missing, is not an array or holds an element that is not a map. A
// map that does not decode to a member is just skipped, so one good and one undecodable map give a
// list of one, while a good map next to a string gives no value.
std::optional<QList<SharedProjectMember>> membersFrom(const docdb::Map& data, const Clock& clock)
{
    const docdb::Value* v = data.value(QStringLiteral("members"));
    const docdb::Array* array = v ? v->asArray() : nullptr;
    if (!array)
        return std::nullopt;
    QList<SharedProjectMember> out;
    for (const docdb::Value& element : *array) {
        const docdb::Map* map = element.asMap();
        if (!map)
            return std::nullopt;
        if (auto member = SharedProjectMember::from(*map, clock))
            out.append(std::move(*member));
    }
    return out;
}

// Stricter than membersFrom: one element that is not a string voids the whole list, so ["a", 3]
// gives no value and not ["a"]. An empty array gives an empty list.
std::optional<QStringList> stringListFrom(const docdb::Map& data, const QString& key)
{
    const docdb::Value* v = data.value(key);
    const docdb::Array* array = v ? v->asArray() : nullptr;
    if (!array)
        return std::nullopt;
    QStringList out;
    for (const docdb::Value& element : *array) {
        const QString* s = element.asString();
        if (!s)
            return std::nullopt;
        out.append(*s);
    }
    return out;
}

} // namespace

// Copies unset values too, so a field missing from the info also clears it in the project.
void FirestoreService::applySharedInfo(Project& project, const SharedProjectInfo& info) const
{
    project.members = info.members;
    project.memberIds = info.memberIds;
    project.memberLimit = info.memberLimit;
    project.myPermissions = info.myPermissions;
    project.amOwner = info.amOwner;
}

// Brings the listener tables in line with the shared projects in m_projects: entries for projects
// no longer wanted are removed with their cached data, then missing ones are attached. A repeated
// call with the same projects changes nothing.
void FirestoreService::updateSharedProjectListeners()
{
    QStringList wanted;
    for (const Project& p : m_projects) {
        if (!p.isShared)
            continue;
        // The id becomes part of a collection path. A project skipped here is missing from wanted,
        // so the pruning below also removes listeners it may have had.
        if (!StorePaths::isValidSegment(p.id)) {
            m_log.add(DiagnosticLog::Level::Error, QStringLiteral("sync"),
                      QStringLiteral("shared_project_id_invalid; listeners not attached"));
            continue;
        }
        wanted.append(p.id);
    }

    // The registration is removed before its data is dropped and its entry erased. The loop
    // continues from the iterator that erase returns, because the old one is no longer valid.
    auto prune = [&](RegistrationMap& table, auto dropList) {
        for (auto it = table.begin(); it != table.end();) {
            if (wanted.contains(it.key())) {
                ++it;
                continue;
            }
            it->remove();
            dropList(it.key());
            it = table.erase(it);
        }
    };
    prune(m_sharedListeners, [this](const QString& id) {
        // The setter is called just when there is something to take out, so pruning a project
        // without cached tasks publishes nothing.
        if (m_sharedProjectTasks.contains(id)) {
            auto copy = m_sharedProjectTasks;
            copy.remove(id);
            setSharedProjectTasks(std::move(copy));
        }
    });
    prune(m_sharedNoteListeners, [this](const QString& id) {
        if (m_sharedProjectNotes.contains(id)) {
            auto copy = m_sharedProjectNotes;
            copy.remove(id);
            setSharedProjectNotes(std::move(copy));
        }
    });
    prune(m_sharedMetaListeners, [this](const QString& id) { m_sharedProjectInfo.remove(id); });
    prune(m_sharedTemplateListeners, [this](const QString& id) {
        if (m_sharedProjectTemplates.contains(id)) {
            auto copy = m_sharedProjectTemplates;
            copy.remove(id);
            setSharedProjectTemplates(std::move(copy));
        }
    });

    using QR = docdb::Result<docdb::QuerySnapshot>;
    using DR = docdb::Result<docdb::DocumentSnapshot>;
    for (const QString& id : wanted) {
        // The tasks table stands in for the notes and meta tables here, so the three must be
        // filled and emptied together; an id left in this one alone would keep the other two from
        // being attached again.
        if (m_sharedListeners.contains(id))
            continue;
        m_sharedListeners.insert(id, m_paths.sharedProjectCollection(id, QStringLiteral("tasks"))
                                         .addSnapshotListener(whileCurrent([this, id](const QR& r) { onSharedTasks(id, r); })));
        m_sharedNoteListeners.insert(id, m_paths.sharedProjectCollection(id, QStringLiteral("notes"))
                                             .addSnapshotListener(whileCurrent([this, id](const QR& r) { onSharedNotes(id, r); })));
        m_sharedMetaListeners.insert(id, m_paths.sharedProjectMetaDocument(id).addSnapshotListener(
                                             whileCurrent([this, id](const DR& r) { onSharedMeta(id, r); })));
    }
    // Templates are checked against their own table, so they are attached even for a project whose
    // other listeners already exist.
    for (const QString& id : wanted) {
        if (m_sharedTemplateListeners.contains(id))
            continue;
        m_sharedTemplateListeners.insert(id, m_paths.sharedProjectCollection(id, QStringLiteral("templates"))
                                                 .addSnapshotListener(whileCurrent([this, id](const QR& r) { onSharedTemplates(id, r); })));
    }
}

// View is withheld when the project is listed, the user is not known to be its owner, and known
// permissions deny viewing. Unknown permissions and a project that is not in the list do not
// withhold it.
bool FirestoreService::viewWithheld(const QString& projectId) const
{
    for (const Project& p : m_projects) {
        if (p.id != projectId)
            continue;
        return !p.amOwner.value_or(false) && p.myPermissions && !p.myPermissions->canView;
    }
    return false;
}

// Empties the three content lists but keeps the listeners and the cached info, so a later meta
// delivery can still change the user's rights.
void FirestoreService::dropSharedProjectLists(const QString& projectId)
{
    if (m_sharedProjectTasks.contains(projectId)) {
        auto copy = m_sharedProjectTasks;
        copy.remove(projectId);
        setSharedProjectTasks(std::move(copy));
    }
    if (m_sharedProjectNotes.contains(projectId)) {
        auto copy = m_sharedProjectNotes;
        copy.remove(projectId);
        setSharedProjectNotes(std::move(copy));
    }
    if (m_sharedProjectTemplates.contains(projectId)) {
        auto copy = m_sharedProjectTemplates;
        copy.remove(projectId);
        setSharedProjectTemplates(std::move(copy));
    }
}

void FirestoreService::onSharedTasks(const QString& projectId, const docdb::Result<docdb::QuerySnapshot>& r)
{
    // On an error the last published tasks stay.
    if (!r.ok()) {
        logError(QStringLiteral("shared_tasks_listener_error"), r.error());
        return;
    }
    QList<MKTask> decoded;
    for (const docdb::DocumentSnapshot& doc : *r)
        if (auto task = MKTask::from(doc.data(), doc.id(), m_clock))
            decoded.append(std::move(*task));
    QList<MKTask> tasks;
    // Deduplication runs on the deleted tasks as well, because they are filtered out afterwards.
    for (MKTask& task : TaskMerging::deduplicatedTasks(std::move(decoded))) {
        // A task without a project id gets the one of the tree it was found in; an id the document
        // does carry is kept.
        if (!task.projectId)
            task.projectId = projectId;
        if (!task.isDeleted)
            tasks.append(std::move(task));
    }
    // Rights can change while the listener stays attached, so they are checked at each delivery.
    // When view is denied, the new tasks are discarded and those published earlier are taken out.
    if (viewWithheld(projectId)) {
        if (m_sharedProjectTasks.contains(projectId)) {
            auto copy = m_sharedProjectTasks;
            copy.remove(projectId);
            setSharedProjectTasks(std::move(copy));
        }
        return;
    }
    // The map is changed in a copy and handed over whole, so the change goes through the setter
    // and not past it.
    auto copy = m_sharedProjectTasks;
    copy.insert(projectId, std::move(tasks));
    setSharedProjectTasks(std::move(copy));
    updateBadgeCount();
}

void FirestoreService::onSharedNotes(const QString& projectId, const docdb::Result<docdb::QuerySnapshot>& r)
{
    if (!r.ok()) {
        logError(QStringLiteral("shared_notes_listener_error"), r.error());
        return;
    }
    auto copy = m_sharedProjectNotes;
    if (viewWithheld(projectId)) {
        // remove reports whether there was an entry, so repeated deliveries to a user without view
        // do not publish the same map again.
        if (copy.remove(projectId))
            setSharedProjectNotes(std::move(copy));
        return;
    }
    QList<MKNote> notes = decodedRecords<MKNote>(*r, m_clock);
    // Sorted before the list is stored, so readers get the notes in their final order.
    ListOrders::bySortOrder(notes);
    copy.insert(projectId, std::move(notes));
    setSharedProjectNotes(std::move(copy));
}

void FirestoreService::onSharedTemplates(const QString& projectId, const docdb::Result<docdb::QuerySnapshot>& r)
{
    if (!r.ok()) {
        logError(QStringLiteral("shared_project_templates_listener_error"), r.error());
        return;
    }
    auto copy = m_sharedProjectTemplates;
    // The same gate as for tasks and notes, so denying view hides the templates along with them.
    if (viewWithheld(projectId)) {
        if (copy.remove(projectId))
            setSharedProjectTemplates(std::move(copy));
        return;
    }
    QList<TaskTemplate> templates = decodedRecords<TaskTemplate>(*r, m_clock);
    ListOrders::templatesByName(templates);
    copy.insert(projectId, std::move(templates));
    setSharedProjectTemplates(std::move(copy));
}

// Turns the project's meta document into a SharedProjectInfo, caches it and copies it into the
// project in the published list. A delivery for a project not in the list is ignored and nothing
// is cached for it.
void FirestoreService::onSharedMeta(const QString& projectId, const docdb::Result<docdb::DocumentSnapshot>& r)
{
    if (!r.ok()) {
        logError(QStringLiteral("shared_project_meta_listener_error"), r.error());
        return;
    }
    qsizetype index = -1;
    for (qsizetype i = 0; i < m_projects.size(); ++i) {
        if (m_projects[i].id == projectId) {
            index = i;
            break;
        }
    }
    if (index < 0)
        return;

    // Starts from the cached info, so the user's rights carry over when the new member list does
    // not mention them.
    SharedProjectInfo info = m_sharedProjectInfo.value(projectId);
    bool deniedView = false;
    if (!r->exists() || r->data().empty()) {
        // A missing or empty document resets the members, the limit and the rights together.
        info = SharedProjectInfo{};
    } else {
        const docdb::Map& data = r->data();
        // These three fields follow the document exactly: one that is absent or malformed becomes
        // unset and does not keep its earlier value.
        info.members = membersFrom(data, m_clock);
        info.memberIds = stringListFrom(data, QStringLiteral("memberIds"));
        const docdb::Value* limit = data.value(QStringLiteral("memberLimit"));
        info.memberLimit = limit ? limit->asInt() : std::nullopt;
        // Rights stay as they were unless the member list names the user.
        if (!m_sharedProjectInfo.contains(projectId)) {
            // On the first delivery there is no cached info to carry over, so the rights are
            // seeded from the project itself; otherwise applySharedInfo would overwrite them with
            // unset ones.
            info.myPermissions = m_projects[index].myPermissions;
            info.amOwner = m_projects[index].amOwner;
        }
        const auto uid = effectiveUid();
        if (uid && info.members) {
            for (const SharedProjectMember& member : *info.members) {
                if (member.userId != *uid)
                    continue;
                info.myPermissions = member.permissions;
                info.amOwner = member.isOwner;
                // An owner is not shut out by the permissions: canView false denies view to a
                // plain member, but not to a member marked as owner.
                deniedView = !member.isOwner && !member.permissions.canView;
                break;
            }
        }
    }
    m_sharedProjectInfo.insert(projectId, info);
    // The index was found in m_projects earlier in this same call, so it fits the copy as well.
    auto projects = m_projects;
    applySharedInfo(projects[index], info);
    setProjects(std::move(projects));

    // The listeners stay; their deliveries are withheld while view is denied.
    if (deniedView)
        dropSharedProjectLists(projectId);
}

// Detaches one project completely, as deleteProject needs after the teardown. A table without the
// id is skipped, and the cached info and lists are cleared after the registrations, so no listener
// is left to fill them again.
void FirestoreService::removeSharedListeners(const QString& projectId)
{
    for (RegistrationMap* table : {&m_sharedListeners, &m_sharedNoteListeners, &m_sharedMetaListeners, &m_sharedTemplateListeners}) {
        auto it = table->find(projectId);
        if (it != table->end()) {
            it->remove();
            table->erase(it);
        }
    }
    m_sharedProjectInfo.remove(projectId);
    dropSharedProjectLists(projectId);
}

} // namespace mk
