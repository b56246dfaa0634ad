// Templates and template folders: listeners, rights, saves and moves,
// deletion marks and the teardown of a shared-template record.
#include "store/TemplateStore.h"
#include "store/SnapshotRecords.h"

#include "cloud/docdb/Database.h"
#include "cloud/docdb/WriteBatch.h"
#include "diagnostics/DiagnosticLog.h"
#include "models/DocumentCodec.h"
#include "platform/Clock.h"
#include "store/FriendRequestMerging.h"
#include "store/ListDiff.h"
#include "store/ListOrders.h"
#include "store/ProjectStore.h"
#include "store/Published.h"
#include "store/SharedProjectLists.h"
#include "store/StoreContext.h"

#include <QPointer>

namespace mk {

namespace {

const QString kMoveRefused = QStringLiteral("You don't have permission to move this template into this project.");

// A missing key and a value that is not a string both come back as none, so a number stored under
// "ownerId" reads as no owner and callers can fall back with value_or.
std::optional<QString> stringField(const docdb::Map& data, const char* key)
{
    const docdb::Value* v = data.value(QString::fromLatin1(key));
    const QString* s = v ? v->asString() : nullptr;
    return s ? std::optional<QString>(*s) : std::nullopt;
}

} // namespace

TemplateStore::TemplateStore(StoreContext& context, const ProjectStore& projects, QObject* parent)
    : QObject(parent), m_context(context), m_projects(projects)
{
}

// Generates one setter per published field. The parameter type is taken from the member by
// decltype, so a field whose type changes needs no edit here. Assigning one of these members
// directly would bypass publish and its change signal.
#define MK_PUBLISH(setter, field, signal)                                                                              \
    void TemplateStore::setter(decltype(field) v)                                                                      \
    {                                                                                                                  \
        publish(this, field, std::move(v), &TemplateStore::signal);                                                    \
    }

MK_PUBLISH(setDeletedTemplates, m_deletedTemplates, deletedTemplatesChanged)
MK_PUBLISH(setSharedProjectTemplates, m_sharedProjectTemplates, sharedProjectTemplatesChanged)
MK_PUBLISH(setIncomingSharedTemplates, m_incomingSharedTemplates, incomingSharedTemplatesChanged)
MK_PUBLISH(setSharedTemplateDetails, m_sharedTemplateDetails, sharedTemplateDetailsChanged)
MK_PUBLISH(setSharedTemplateMembers, m_sharedTemplateMembers, sharedTemplateMembersChanged)
MK_PUBLISH(setTemplateGroups, m_templateGroups, templateGroupsChanged)

#undef MK_PUBLISH

void TemplateStore::setTemplates(QList<TaskTemplate> v)
{
    // Written out by hand because publishList also needs m_templatesChange, which the macro has no
    // place for.
    publishList(this, m_templates, m_templatesChange, std::move(v), &TemplateStore::templatesChanged);
}

void TemplateStore::attach()
{
    using QR = docdb::Result<docdb::QuerySnapshot>;
    // The three collections are dereferenced without a test, so attach may run only when the paths
    // can supply them. Listeners on single shared templates are not set up here: their ids become
    // known from the results of the templates and references listeners, through
    // updateDirectSharedTemplateListeners.
    const StorePaths& paths = m_context.paths;
    m_listeners.add(paths.templateGroupsCollection()->addSnapshotListener(
        m_context.whileCurrent([this](const QR& r) { onTemplateGroups(r); })));
    m_listeners.add(paths.templatesCollection()->addSnapshotListener(
        m_context.whileCurrent([this](const QR& r) { onTemplates(r); })));
    m_listeners.add(paths.sharedTemplateRefsCollection()->addSnapshotListener(
        m_context.whileCurrent([this](const QR& r) { onSharedTemplateRefs(r); })));
}

docdb::WriteCallback TemplateStore::keptOrTold(const QString& what, const QString& typed)
{
    // The completion may run after this store is destroyed, so the reload hook holds a QPointer
    // and does nothing once the store is gone. The first argument begins the sentence shown to the
    // user; the second is the text they typed, empty where a write carries none.
    QPointer<TemplateStore> self(this);
    return m_context.keptOrTold(QStringLiteral("template_write_failed"), {what, typed, [self] {
                                                                              if (self)
                                                                                  self->reloadStored();
                                                                          }});
}

QString TemplateStore::named(const TaskTemplate& t)
{
    return StoreContext::quoted(t.name);
}

QString TemplateStore::typedText(const TaskTemplate& t)
{
    // The name comes first, then one line per item: a template "Trip" with the items "Tickets" and
    // "Bags" gives three lines. Other fields of the items are left out.
    QStringList lines{t.name};
    for (const TemplateItem& item : t.items)
        lines << item.title;
    return lines.join(QLatin1Char('\n'));
}

void TemplateStore::reloadStored()
{
    // A single read goes through onTemplates as a listener result would, replacing what is shown,
    // including an order that saveTemplates published ahead of its write. A failed read is dropped
    // and the current lists stay.
    if (const auto templates = m_context.paths.templatesCollection())
        templates->get(m_context.whileCurrent([this](const docdb::Result<docdb::QuerySnapshot>& r) {
            if (r.ok())
                onTemplates(r);
        }));
}

void TemplateStore::detach()
{
    // Listeners go before the caches and lists, so no listener is left to refill what is being
    // emptied. setTemplates does not itself update the direct listeners, so emptying the list
    // further down attaches nothing again.
    m_listeners.removeAll();
    m_directSharedTemplateListeners.removeAll();
    m_decoded.clear();
    m_sharedDecoded.clear();
    setSharedProjectTemplates({});
    setIncomingSharedTemplates({});
    setSharedTemplateDetails({});
    setSharedTemplateMembers({});
    setTemplates({});
    setDeletedTemplates({});
    m_sharedTemplateReferenceIds.clear();
}

QList<TemplateGroup> TemplateStore::resolvedTemplateGroups() const
{
    // The default group is put in front here and is not part of m_templateGroups, so callers get
    // at least one group even when none is stored. Two stored groups give a list of three.
    QList<TemplateGroup> out{TemplateGroup::default_()};
    out.append(m_templateGroups);
    return out;
}

// ---- listeners ----

void TemplateStore::onTemplateGroups(const docdb::Result<docdb::QuerySnapshot>& r)
{
    // An error keeps the groups last published instead of emptying them. The other listener
    // callbacks below treat their own data the same way.
    if (!r.ok()) {
        m_context.logError(QStringLiteral("templateGroups_listener_error"), r.error());
        return;
    }
    QList<TemplateGroup> groups = decodedRecords<TemplateGroup>(*r, m_context.clock);
    ListOrders::bySortOrder(groups);
    setTemplateGroups(std::move(groups));
}

void TemplateStore::onTemplates(const docdb::Result<docdb::QuerySnapshot>& r)
{
    if (!r.ok()) {
        m_context.logError(QStringLiteral("templates_listener_error"), r.error());
        return;
    }
    // One query feeds both lists, divided by the isDeleted flag. The active list is sorted before
    // publishing, while the deleted one keeps the order of the snapshot.
    QList<TaskTemplate> active;
    QList<TaskTemplate> deleted;
    m_decoded.take(*r, m_context.clock);
    for (TaskTemplate& t : m_decoded.inOrderOf(*r))
        (t.isDeleted ? deleted : active).append(std::move(t));
    m_context.noteUnreadable(m_decoded.leftOut());
    ListOrders::templatesBySortOrderThenName(active);
    setTemplates(std::move(active));
    setDeletedTemplates(std::move(deleted));
    // Must follow setTemplates, because the wanted ids and the incoming list are both worked out
    // from m_templates. A template that has just moved to the deleted list no longer asks for its
    // shared record, though a reference document may still do so.
    updateDirectSharedTemplateListeners();
}

void TemplateStore::onSharedTemplateRefs(const docdb::Result<docdb::QuerySnapshot>& r)
{
    if (!r.ok()) {
        m_context.logError(QStringLiteral("sharedTemplateRefs_listener_error"), r.error());
        return;
    }
    // Just the document ids matter; the contents of the references are not read. The set is
    // replaced whole, so a reference that has disappeared stops being wanted at the update below.
    QSet<QString> ids;
    for (const docdb::DocumentSnapshot& doc : *r)
        ids.insert(doc.id());
    m_sharedTemplateReferenceIds = std::move(ids);
    updateDirectSharedTemplateListeners();
}

void TemplateStore::onSharedTemplates(const QString& projectId, const docdb::Result<docdb::QuerySnapshot>& r)
{
    if (!r.ok()) {
        m_context.logError(QStringLiteral("shared_project_templates_listener_error"), r.error());
        return;
    }
    // sharedListsAfter may answer none, and then nothing is published or noted. The decoded
    // records are held per project, and indexing creates the entry on a project's first result;
    // dropSharedProject removes it again.
    if (auto lists = sharedListsAfter(m_sharedProjectTemplates, projectId, m_projects.viewWithheld(projectId),
                                      m_sharedDecoded[projectId], *r, m_context.clock, &ListOrders::templatesByName)) {
        setSharedProjectTemplates(std::move(*lists));
        m_context.noteUnreadable(m_sharedDecoded[projectId].leftOut());
    }
}

void TemplateStore::dropSharedProject(const QString& projectId)
{
    // The decoded records go even when no list was published for the project, so a project that
    // comes back starts from an empty cache.
    m_sharedDecoded.remove(projectId);
    if (auto lists = sharedListsWithout(m_sharedProjectTemplates, projectId))
        setSharedProjectTemplates(std::move(*lists));
}

void TemplateStore::updateDirectSharedTemplateListeners()
{
    // The wanted ids are the references joined with the shared ids of the user's active templates.
    // With references a and b and an own template naming c, the set is a, b, c; if listeners exist
    // for b and d, then d is pruned and a and c are added.
    QSet<QString> wanted = m_sharedTemplateReferenceIds;
    for (const TaskTemplate& t : m_templates)
        if (t.sharedTemplateId)
            wanted.insert(*t.sharedTemplateId);
    // Ids that cannot be a path segment are removed before pruning, so they neither keep a
    // listener nor reach the document path below. erase returns the next position, which is why
    // the iterator advances by hand only for valid ids.
    for (auto it = wanted.begin(); it != wanted.end();) {
        if (StorePaths::isValidSegment(*it)) {
            ++it;
            continue;
        }
        m_context.log.add(DiagnosticLog::Level::Error, QStringLiteral("sync"),
                          QStringLiteral("shared_template_id_invalid; listener not attached"));
        it = wanted.erase(it);
    }

    // A pruned id also loses its cached details and members; otherwise its template would stay in
    // the incoming list with no listener to correct it.
    m_directSharedTemplateListeners.prune([&](const QString& id) { return wanted.contains(id); },
                                          [this](const QString& id) { dropSharedTemplateCache(id); });
    // A QSet has no stable order, so the ids are sorted to attach listeners in a predictable
    // sequence.
    QStringList added = wanted.values();
    added.sort();
    using DR = docdb::Result<docdb::DocumentSnapshot>;
    for (const QString& id : added) {
        if (m_directSharedTemplateListeners.contains(id))
            continue;
        m_directSharedTemplateListeners.insert(
            id, m_context.paths.sharedTemplateMetaDocument(id).addSnapshotListener(
                    m_context.whileCurrent([this, id](const DR& r) { onSharedTemplateInfo(id, r); })));
    }
    // Needed even when no listener was added or dropped: the user's own templates may have
    // changed, and the incoming list leaves out templates the user already has.
    refreshIncomingSharedTemplates();
}

void TemplateStore::dropSharedTemplateCache(const QString& sharedTemplateId)
{
    // The maps are changed through a copy and the setter so that the change is published. Testing
    // first means an id without cached data causes no publishing at all.
    if (m_sharedTemplateDetails.contains(sharedTemplateId)) {
        auto copy = m_sharedTemplateDetails;
        copy.remove(sharedTemplateId);
        setSharedTemplateDetails(std::move(copy));
    }
    if (m_sharedTemplateMembers.contains(sharedTemplateId)) {
        auto copy = m_sharedTemplateMembers;
        copy.remove(sharedTemplateId);
        setSharedTemplateMembers(std::move(copy));
    }
}

void TemplateStore::onSharedTemplateInfo(const QString& sharedTemplateId,
                                         const docdb::Result<docdb::DocumentSnapshot>& r)
{
    if (!r.ok()) {
        m_context.logError(QStringLiteral("direct_shared_template_listener_error"), r.error());
        return;
    }
    // A document that is missing, empty or cannot be decoded counts as a shared template that is
    // gone: its cache is dropped and the incoming list rebuilt. This differs from a listener
    // error, which keeps the last known record.
    std::optional<TaskTemplate> t;
    if (r->exists() && !r->data().empty())
        t = TaskTemplate::from(r->data(), m_context.clock);
    if (!t) {
        dropSharedTemplateCache(sharedTemplateId);
        refreshIncomingSharedTemplates();
        return;
    }
    const docdb::Map& data = r->data();
    // These three fields are read from the raw document and overwrite whatever the decoder set. A
    // record without its own shared id takes the id it was listened to under, while a missing
    // owner id or name becomes none.
    t->sharedTemplateId = stringField(data, "sharedTemplateId").value_or(sharedTemplateId);
    t->ownerId = stringField(data, "ownerId");
    t->ownerName = stringField(data, "ownerName");

    QList<SharedProjectMember> members;
    const docdb::Value* v = data.value(QStringLiteral("members"));
    if (const docdb::Array* array = v ? v->asArray() : nullptr) {
        // One element that is not a map voids the whole list: map, text, map gives no members. A
        // map that fails to decode loses just that member. The result is stored even when empty
        // and replaces the earlier list, which takes the edit right from members other than the
        // owner.
        bool allMaps = true;
        for (const docdb::Value& element : *array)
            allMaps = allMaps && element.asMap();
        if (allMaps)
            for (const docdb::Value& element : *array)
                if (auto member = SharedProjectMember::from(*element.asMap(), m_context.clock))
                    members.append(std::move(*member));
    }

    auto details = m_sharedTemplateDetails;
    details.insert(sharedTemplateId, std::move(*t));
    setSharedTemplateDetails(std::move(details));
    auto memberLists = m_sharedTemplateMembers;
    memberLists.insert(sharedTemplateId, std::move(members));
    setSharedTemplateMembers(std::move(memberLists));
    refreshIncomingSharedTemplates();
}

void TemplateStore::refreshIncomingSharedTemplates()
{
    // Own templates are gathered so that a shared record with the same id as one of them is not
    // shown a second time as incoming.
    QSet<QString> ownIds;
    for (const TaskTemplate& t : m_templates)
        ownIds.insert(t.id);
    const auto uid = m_context.effectiveUid();
    QList<TaskTemplate> incoming;
    for (const TaskTemplate& t : m_sharedTemplateDetails) {
        // A record without an owner never equals the user's id, so it stays in the incoming list.
        // With no user id this test is skipped altogether.
        if (uid && t.ownerId == *uid)
            continue;
        if (ownIds.contains(t.id))
            continue;
        incoming.append(t);
    }
    ListOrders::templatesByName(incoming);
    setIncomingSharedTemplates(std::move(incoming));
}

// ---- rights ----

std::optional<QString> TemplateStore::sharedTemplateId(const TaskTemplate& t) const
{
    // An id on the template itself wins. Otherwise the template counts as shared if a record is
    // cached under its own id, so the answer can change from none to an id once the listener
    // delivers, and back when the cache is dropped.
    if (t.sharedTemplateId)
        return t.sharedTemplateId;
    if (m_sharedTemplateDetails.contains(t.id))
        return t.id;
    return std::nullopt;
}

std::optional<QString> TemplateStore::templateOwnerId(const TaskTemplate& t) const
{
    return sharedOr(t, &TaskTemplate::ownerId);
}

std::optional<QString> TemplateStore::templateOwnerName(const TaskTemplate& t) const
{
    return sharedOr(t, &TaskTemplate::ownerName);
}

std::optional<QString> TemplateStore::sharedOr(const TaskTemplate& t, std::optional<QString> TaskTemplate::*field) const
{
    // The cached shared record takes precedence over the template's own copy, but only for a field
    // it actually holds. If the record says owner u1 and the template says u2, the answer is u1;
    // if the record has no owner, it is u2.
    if (auto tid = sharedTemplateId(t)) {
        auto it = m_sharedTemplateDetails.constFind(*tid);
        if (it != m_sharedTemplateDetails.constEnd() && (*it).*field)
            return (*it).*field;
    }
    return t.*field;
}

QList<SharedProjectMember> TemplateStore::templateMembers(const TaskTemplate& t) const
{
    // A template that is not shared and one whose record has not been delivered yet both give an
    // empty list.
    if (auto tid = sharedTemplateId(t))
        return m_sharedTemplateMembers.value(*tid);
    return {};
}

bool TemplateStore::isTemplateOwner(const TaskTemplate& t) const
{
    // Without a user, or with an unknown owner, the answer is no; two missing ids must not count
    // as a match.
    const auto uid = m_context.effectiveUid();
    if (!uid)
        return false;
    const auto owner = templateOwnerId(t);
    return owner && *owner == *uid;
}

std::optional<Project> TemplateStore::project(const TaskTemplate& t) const
{
    // None can mean that the template has no project or that its project is not among the loaded
    // ones. canManageTemplate has to tell these apart by looking at projectId again.
    if (!t.projectId)
        return std::nullopt;
    for (const Project& p : m_projects.projects())
        if (p.id == *t.projectId)
            return p;
    return std::nullopt;
}

bool TemplateStore::canManageTemplate(const TaskTemplate& t) const
{
    // An unshared template follows the edit right of its project. If no project was found, a
    // personal template is allowed, but one that names a project not loaded is refused, since
    // nothing shows what rights the user has there.
    const auto tid = sharedTemplateId(t);
    if (!tid) {
        if (auto p = project(t)) {
            const auto permissions = m_projects.permissions(*p);
            return permissions && permissions->canEdit;
        }
        return !t.projectId;
    }
    // The owner is accepted before the member list is consulted, so an owner missing from that
    // list keeps the right. For others, the first entry with their user id decides, and no entry
    // means no.
    if (isTemplateOwner(t))
        return true;
    auto it = m_sharedTemplateMembers.constFind(*tid);
    if (it == m_sharedTemplateMembers.constEnd())
        return false;
    const auto uid = m_context.effectiveUid();
    if (!uid)
        return false;
    for (const SharedProjectMember& member : *it)
        if (member.userId == *uid)
            return member.permissions.canEdit;
    return false;
}

// ---- writes ----

TaskTemplate TemplateStore::ownerStamped(TaskTemplate t) const
{
    // The id is resolved first, so a template recognised as shared only by its own id is written
    // with that id filled in. An unshared template has both owner fields cleared, so no stale
    // ownership is stored. An owner name already present is kept.
    t.sharedTemplateId = sharedTemplateId(t);
    if (t.sharedTemplateId) {
        t.ownerId = m_context.effectiveUid();
        if (!t.ownerName)
            t.ownerName = m_context.signedInDisplayName();
    } else {
        t.ownerId.reset();
        t.ownerName.reset();
    }
    return t;
}

TaskTemplate TemplateStore::sharedRecordStamped(TaskTemplate t, const QString& sharedTemplateId) const
{
    // Someone with the edit right who is not the owner must not take the record over by saving it,
    // so the owner fields are then copied from the cached record. If no record is cached, the
    // fields stay as they arrived.
    const bool owner = isTemplateOwner(t);
    t.sharedTemplateId = sharedTemplateId;
    if (owner) {
        t.ownerId = m_context.effectiveUid();
        if (!t.ownerName)
            t.ownerName = m_context.signedInDisplayName();
    } else if (auto it = m_sharedTemplateDetails.constFind(sharedTemplateId);
               it != m_sharedTemplateDetails.constEnd()) {
        t.ownerId = it->ownerId;
        t.ownerName = it->ownerName;
    }
    return t;
}

bool TemplateStore::mayWriteTemplateInto(const std::optional<QString>& projectId) const
{
    // The user's own tree needs no right. A project needs the add right, unlike canManageTemplate,
    // which asks for the edit right, and a project that is not loaded is refused.
    if (!projectId)
        return true;
    for (const Project& p : m_projects.projects()) {
        if (p.id != *projectId)
            continue;
        const auto permissions = m_projects.permissions(p);
        return permissions && permissions->canAdd;
    }
    return false;
}

void TemplateStore::saveTemplate(TaskTemplate t, const std::optional<QString>& previousProjectId)
{
    const auto uid = m_context.effectiveUid();
    if (!uid)
        return;
    t.updatedAt = m_context.clock.now();
    bool known = false;
    for (const TaskTemplate& existing : m_templates)
        known = known || existing.id == t.id;
    if (!known) {
        // A new template goes to the end of its group: existing orders 0, 1 and 4 give 5, and an
        // empty group gives 0. The maximum starts from the first order found rather than from
        // zero, so a group holding just -3 gives -2. Templates without a group are counted
        // together, as their empty ids compare equal.
        std::optional<qint64> highest;
        for (const TaskTemplate& existing : m_templates)
            if (existing.groupId == t.groupId)
                highest = std::max(highest.value_or(existing.sortOrder), existing.sortOrder);
        t.sortOrder = highest ? *highest + 1 : 0;
    }

    // A template another user shares with this user lives only in its
    // shared record.
    const bool othersTemplate = t.ownerId && *t.ownerId != *uid && !known;
    if (!othersTemplate) {
        const TaskTemplate stamped = ownerStamped(t);
        const docdb::DocumentReference target = m_context.paths.templateDocument(t.id, t.projectId, *uid);
        const docdb::DocumentReference source = m_context.paths.templateDocument(t.id, previousProjectId, *uid);
        // Comparing paths tells an edit in place from a move: previousProjectId says where the
        // template stood and t.projectId where it goes, with none for the user's own tree. Saving
        // with none before and p1 now is a move.
        if (target.path() == source.path()) {
            target.set(stamped.toFirestoreData(),
                       keptOrTold(QStringLiteral("Your template ") + named(t), typedText(t)));
        } else {
            // A move: refuse up front when the target cannot take it, and
            // write both halves in one batch so a refusal loses nothing.
            if (!mayWriteTemplateInto(t.projectId)) {
                m_context.refuse(kMoveRefused);
                return;
            }
            QPointer<TemplateStore> self(this);
            m_context.db.batch()
                .deleteDocument(source)
                .set(target, stamped.toFirestoreData())
                .commit([self, kept = keptOrTold(QStringLiteral("The move of the template ") + named(t), typedText(t))](
                            const docdb::Status& status) {
                    // An empty status means the batch went through, so there is nothing to report.
                    if (!self || !status)
                        return;
                    // A denied move gets the same sentence as the check made beforehand, as the
                    // rights may have changed since. The message is examined too, for denials that
                    // arrive under another code. Other errors go to the completion prepared before
                    // the commit.
                    if (status->code == docdb::ErrorCode::permissionDenied ||
                        FriendRequestMerging::isPermissionDeniedError(status->message)) {
                        self->m_context.logError(QStringLiteral("template_move_failed"), *status);
                        self->m_context.refuse(kMoveRefused);
                        return;
                    }
                    kept(status);
                });
        }
    }

    // Reached for the user's own templates and for those shared by others, but not after a refused
    // move, which has already returned. Merging leaves fields of the shared record that are not in
    // the written data as they were.
    if (const auto tid = sharedTemplateId(t); tid && canManageTemplate(t)) {
        const TaskTemplate record = sharedRecordStamped(t, *tid);
        m_context.paths.sharedTemplateMetaDocument(*tid).set(record.toFirestoreData(), docdb::SetOptions::merge(),
                                                             docdb::WriteCallback{});
    }
}

void TemplateStore::saveTemplates(QList<TaskTemplate> list)
{
    const auto uid = m_context.effectiveUid();
    if (!uid || list.isEmpty())
        return;
    // Collected before the new list is published. Read afterwards, m_templates would also hold
    // templates just appended from the list, and another user's template would pass for an
    // existing one in the batch below.
    QSet<QString> existingIds;
    for (const TaskTemplate& t : m_templates)
        existingIds.insert(t.id);
    for (TaskTemplate& t : list)
        t.updatedAt = m_context.clock.now();

    // Show the new order at once; the templates listener later replaces it
    // with what the database holds.
    QList<TaskTemplate> published = m_templates;
    // Maps each id to its position so that a saved template replaces its old entry in place. With
    // a, b shown and b, c, c saved, b overwrites position 1, the first c is appended at 2 and
    // recorded, and the second c overwrites it instead of appearing twice. Sorting comes last
    // because it makes these positions invalid.
    QHash<QString, qsizetype> slotOf;
    for (qsizetype i = 0; i < published.size(); ++i)
        slotOf.insert(published[i].id, i);
    for (const TaskTemplate& t : list) {
        auto it = slotOf.constFind(t.id);
        if (it != slotOf.constEnd()) {
            published[*it] = t;
        } else {
            slotOf.insert(t.id, published.size());
            published.append(t);
        }
    }
    ListOrders::templatesBySortOrderThenName(published);
    setTemplates(std::move(published));

    // The documents of the whole list share one commit, so a reordering cannot be stored halfway.
    // A template may add two writes, its own document and its shared record, each under its own
    // condition.
    docdb::WriteBatch batch = m_context.db.batch();
    for (const TaskTemplate& t : list) {
        const bool othersTemplate = t.ownerId && *t.ownerId != *uid && !existingIds.contains(t.id);
        if (!othersTemplate)
            batch.set(m_context.paths.templateDocument(t.id, t.projectId, *uid), ownerStamped(t).toFirestoreData());
        if (const auto tid = sharedTemplateId(t); tid && canManageTemplate(t))
            batch.set(m_context.paths.sharedTemplateMetaDocument(*tid), sharedRecordStamped(t, *tid).toFirestoreData(),
                      docdb::SetOptions::merge());
    }
    // A single template is called by its name and several by their number, as in "Your change to 3
    // templates".
    batch.commit(keptOrTold(list.size() == 1 ? QStringLiteral("Your change to the template ") + named(list.front())
                                             : QStringLiteral("Your change to %1 templates").arg(list.size()),
                            QString()));
}

void TemplateStore::deleteTemplate(const TaskTemplate& t)
{
    const auto uid = m_context.effectiveUid();
    if (!uid)
        return;
    // Two checks with different reach: the edit right is enough to delete an unshared template of
    // a project, but a shared one also needs its owner. A member with the edit right therefore
    // passes here and is refused further down.
    if (!canManageTemplate(t)) {
        m_context.refuse(QStringLiteral("You don't have permission to delete this shared template."));
        return;
    }
    const auto tid = sharedTemplateId(t);
    if (!tid) {
        m_context.paths.templateDocument(t.id, t.projectId, *uid)
            .deleteDocument(keptOrTold(QStringLiteral("The deletion of the template ") + named(t), QString()));
        return;
    }
    if (!isTemplateOwner(t)) {
        m_context.refuse(QStringLiteral("Only the template owner can delete this shared template."));
        return;
    }
    tearDownSharedTemplate(t, *tid, *uid);
}

// The arguments are taken by value because the coroutine is not awaited by deleteTemplate and goes
// on after the caller's references may have ended. Its failures reach the user through refuse, not
// through a return value.
QCoro::Task<> TemplateStore::tearDownSharedTemplate(TaskTemplate t, QString sharedTemplateId, QString uid)
{
    // The store can be destroyed during any wait, so self is tested after each co_await before a
    // member is touched.
    QPointer<TemplateStore> self(this);
    auto fail = [self](const docdb::Error& error) {
        if (self)
            self->m_context.refuse(QStringLiteral("Failed to delete shared template: ") + error.message);
    };
    // Both reads come before any write, because the batch has to name each member's documents. If
    // either fails, nothing has been deleted.
    const auto memberDocs = co_await m_context.paths.sharedTemplateMembers(sharedTemplateId).get();
    if (!self)
        co_return;
    if (!memberDocs.ok()) {
        fail(memberDocs.error());
        co_return;
    }
    const auto info = co_await m_context.paths.sharedTemplateMetaDocument(sharedTemplateId).get();
    if (!self)
        co_return;
    if (!info.ok()) {
        fail(info.error());
        co_return;
    }

    QList<SharedProjectMember> members;
    for (const docdb::DocumentSnapshot& doc : *memberDocs)
        if (auto member = SharedProjectMember::from(doc.data(), m_context.clock))
            members.append(std::move(*member));
    // The people to unlink come from two sources, the member documents and the record's memberIds,
    // each id taken once: u1, u2 joined with u2, u3 gives u1, u2, u3. Someone listed in just one
    // of them still loses the reference. A memberIds value that is not a list of strings adds
    // nobody.
    QStringList unlink;
    for (const SharedProjectMember& m : members)
        if (!unlink.contains(m.userId))
            unlink.append(m.userId);
    for (const QString& id : doc::stringList(info->value(QStringLiteral("memberIds"))).value_or(QStringList{}))
        if (!unlink.contains(id))
            unlink.append(id);

    docdb::WriteBatch batch = m_context.db.batch();
    // The owner's template stands where its saves put it: in a project's
    // tree when it is filed in one.
    batch.deleteDocument(m_context.paths.templateDocument(t.id, t.projectId, uid));
    // An id that cannot form a path is logged and skipped, so one bad entry does not keep the rest
    // from being removed. Capturing this is fine here, as the lambda is used before the next wait.
    auto validOrLogged = [this](const QString& id) {
        if (StorePaths::isValidSegment(id))
            return true;
        m_context.log.add(DiagnosticLog::Level::Error, QStringLiteral("sync"),
                          QStringLiteral("deleteTemplate skipped invalid member id"));
        return false;
    };
    for (const QString& userId : unlink)
        if (userId != uid && validOrLogged(userId))
            batch.deleteDocument(m_context.paths.sharedTemplateReference(userId, sharedTemplateId));
    // Goes over the decoded member documents, not the joined list, and does not leave out the
    // owner as the loop above does.
    for (const SharedProjectMember& m : members)
        if (validOrLogged(m.userId))
            batch.deleteDocument(m_context.paths.sharedTemplateMembers(sharedTemplateId).document(m.userId));
    // The record goes in the same commit as the links to it, so a failure leaves the sharing
    // whole. No cache is cleared here; that follows when the listeners see the documents gone.
    batch.deleteDocument(m_context.paths.sharedTemplateMetaDocument(sharedTemplateId));
    const docdb::Status status = co_await batch.commit();
    if (!self)
        co_return;
    if (status)
        fail(*status);
}

bool TemplateStore::writeTemplateDeletionMark(const TaskTemplate& t, bool deleted)
{
    const auto uid = m_context.effectiveUid();
    if (!uid)
        return false;
    // A shared project's template is every member's: only those who may
    // manage it may hide it from them or bring it back.
    if (!canManageTemplate(t)) {
        m_context.refuse(deleted ? QStringLiteral("You don't have permission to delete this shared template.")
                                 : QStringLiteral("You don't have permission to restore this shared template."));
        return false;
    }
    // The mark is a full rewrite of the document with the flag and its time kept in step: deleting
    // sets deletedAt, restoring clears it. The published lists are not touched and change when a
    // listener delivers the new document.
    TaskTemplate copy = t;
    copy.isDeleted = deleted;
    if (deleted)
        copy.deletedAt = m_context.clock.now();
    else
        copy.deletedAt.reset();
    copy.updatedAt = m_context.clock.now();
    m_context.paths.templateDocument(copy.id, copy.projectId, *uid)
        .set(copy.toFirestoreData(), keptOrTold((deleted ? QStringLiteral("The deletion of the template ")
                                                         : QStringLiteral("The restoring of the template ")) +
                                                    named(t),
                                                QString()));
    // True means the write was handed over, not that it was stored. A later failure is reported by
    // the completion.
    return true;
}

bool TemplateStore::softDeleteTemplate(const TaskTemplate& t)
{
    return writeTemplateDeletionMark(t, true);
}

bool TemplateStore::restoreTemplate(const TaskTemplate& t)
{
    return writeTemplateDeletionMark(t, false);
}

void TemplateStore::deleteTemplateGroup(const TemplateGroup& group)
{
    // Without the collection nothing happens at all, so templates are not taken out of a group
    // that could not then be deleted.
    const auto collection = m_context.paths.templateGroupsCollection();
    if (!collection)
        return;
    QList<TaskTemplate> ungrouped;
    QList<TaskTemplate> members;
    for (const TaskTemplate& t : m_templates) {
        if (!t.groupId)
            ungrouped.append(t);
        else if (*t.groupId == group.id)
            members.append(t);
    }
    // Both lists are sorted first because the new orders below are derived from positions.
    ListOrders::bySortOrder(ungrouped);
    ListOrders::bySortOrder(members);
    // The former members follow the ungrouped templates in their old order.
    for (qsizetype i = 0; i < members.size(); ++i) {
        TaskTemplate moved = members[i];
        moved.groupId.reset();
        // With ungrouped templates at 0, 1 and 2, two former members get 3 and 4. saveTemplate
        // keeps these values because it assigns an order only to ids missing from m_templates, and
        // these came from there.
        moved.sortOrder = ungrouped.size() + i;
        saveTemplate(moved, std::nullopt);
    }
    // The group document is deleted separately, after the saves of its members have been issued,
    // not in one batch with them. No reload hook is passed.
    collection->document(group.id).deleteDocument(m_context.keptOrTold(
        QStringLiteral("group_write_failed"),
        {QStringLiteral("The deletion of the group \u201c%1\u201d").arg(group.name), QString(), nullptr}));
}

} // namespace mk
