// Template saves, deletes (with the teardown of a shared-template record)
// and applying a template.
#include "store/FirestoreService.h"

#include "cloud/docdb/Database.h"
#include "cloud/docdb/WriteBatch.h"
#include "diagnostics/DiagnosticLog.h"
#include "models/DocumentCodec.h"
#include "platform/Clock.h"
#include "platform/Uuid.h"
#include "store/FriendRequestMerging.h"
#include "store/ListOrders.h"

#include <QPointer>

namespace mk {

namespace {

const QString kMoveRefused = QStringLiteral("You don't have permission to move this template into this project.");

} // namespace

// Brings the owner fields in line with whether the template is shared. A shared one gets the
// current user as owner, and an existing owner name is kept; an unshared one loses both fields, so
// no stale owner is stored with it.
TaskTemplate FirestoreService::ownerStamped(TaskTemplate t) const
{
    t.sharedTemplateId = sharedTemplateId(t);
    if (t.sharedTemplateId) {
        t.ownerId = effectiveUid();
        if (!t.ownerName)
            t.ownerName = signedInDisplayName();
    } else {
        t.ownerId.reset();
        t.ownerName.reset();
    }
    return t;
}

// Prepares the copy that goes into the shared record. When a member who is not the owner saves,
// the owner fields are taken from the cached details, so the edit does not change who owns the
// template. Without cached details the fields stay as they were passed in.
TaskTemplate FirestoreService::sharedRecordStamped(TaskTemplate t, const QString& sharedTemplateId) const
{
    // Decided on the template as passed in, before its shared id is overwritten.
    const bool owner = isTemplateOwner(t);
    t.sharedTemplateId = sharedTemplateId;
    if (owner) {
        t.ownerId = effectiveUid();
        if (!t.ownerName)
            t.ownerName = signedInDisplayName();
    } else if (auto it = m_sharedTemplateDetails.constFind(sharedTemplateId); it != m_sharedTemplateDetails.constEnd()) {
        t.ownerId = it->ownerId;
        t.ownerName = it->ownerName;
    }
    return t;
}

// No project id means the user's own tree, which needs no further right. A project that is not in
// m_projects, or one without resolved permissions, counts as a refusal.
bool FirestoreService::mayWriteTemplateInto(const std::optional<QString>& projectId) const
{
    if (!projectId)
        return true;
    for (const Project& p : m_projects) {
        if (p.id != *projectId)
            continue;
        const auto permissions = resolvedSharedPermissions(p);
        return permissions && permissions->canAdd;
    }
    return false;
}

// Writes up to two documents: the template's own, either in place or as a move from
// previousProjectId, and the shared record if there is one that the user may manage. A refused
// move returns before either is written. m_templates is not changed here.
void FirestoreService::saveTemplate(TaskTemplate t, const std::optional<QString>& previousProjectId)
{
    const auto uid = effectiveUid();
    if (!uid)
        return;
    t.updatedAt = m_clock.now();
    bool known = false;
    for (const TaskTemplate& existing : m_templates)
        known = known || existing.id == t.id;
    // A new template goes to the end of its group: sort orders 0, 1 and 4 give it 5, and an empty
    // group gives it 0. A known template keeps the sortOrder it came with.
    if (!known) {
        std::optional<qint64> highest;
        // The first match seeds the maximum with its own value, so negative orders count too: a
        // group holding only -3 yields -2.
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
        const docdb::DocumentReference target = m_paths.templateDocument(t.id, t.projectId, *uid);
        const docdb::DocumentReference source = m_paths.templateDocument(t.id, previousProjectId, *uid);
        // Equal paths mean the template stays where it is. Treating that as a move would put a
        // delete and a set of the same document into one batch.
        if (target.path() == source.path()) {
            target.set(stamped.toFirestoreData(), docdb::WriteCallback{});
        } else {
            // A move: refuse up front when the target cannot take it, and
            // write both halves in one batch so a refusal loses nothing.
            if (!mayWriteTemplateInto(t.projectId)) {
                setPermissionError(kMoveRefused);
                return;
            }
            // The commit may finish after this service is gone; the guarded pointer then reads as
            // null and the callback does nothing.
            QPointer<FirestoreService> self(this);
            m_db.batch()
                .deleteDocument(source)
                .set(target, stamped.toFirestoreData())
                .commit([self](const docdb::Status& status) {
                    // A status holds a value only when there was an error, so an empty one means
                    // success.
                    if (!self || !status)
                        return;
                    self->logError(QStringLiteral("template_move_failed"), *status);
                    // The message is examined as well, so a refusal reported under another error
                    // code still reaches the user.
                    if (status->code == docdb::ErrorCode::permissionDenied
                        || FriendRequestMerging::isPermissionDeniedError(status->message))
                        self->setPermissionError(kMoveRefused);
                });
        }
    }

    // Also runs for another user's template that was skipped above, since this record is then the
    // only place the edit goes.
    if (const auto tid = sharedTemplateId(t); tid && canManageTemplate(t)) {
        const TaskTemplate record = sharedRecordStamped(t, *tid);
        // Merged, so fields of the record that the template data does not carry stay as they are.
        m_paths.sharedTemplateMetaDocument(*tid).set(record.toFirestoreData(), docdb::SetOptions::merge(), docdb::WriteCallback{});
    }
}

// Saves many templates in one batch and publishes them before the database answers. Unlike
// saveTemplate it assigns no sortOrder, so the caller must have set the order already, and it
// handles no moves: each template is written at the path its current projectId gives.
void FirestoreService::saveTemplates(QList<TaskTemplate> list)
{
    const auto uid = effectiveUid();
    if (!uid || list.isEmpty())
        return;
    // Collected before setTemplates runs below. Afterwards m_templates would hold the whole list,
    // and a template shared by another user would pass for a known one and be written into this
    // user's tree.
    QSet<QString> existingIds;
    for (const TaskTemplate& t : m_templates)
        existingIds.insert(t.id);
    for (TaskTemplate& t : list)
        t.updatedAt = m_clock.now();

    // Show the new order at once; the templates listener later replaces it
    // with what the database holds.
    QList<TaskTemplate> published = m_templates;
    // Maps each id to its position in the published list, so an entry is replaced in place. New
    // ids are added as they are appended, so if the list names an id twice, the later entry
    // replaces the earlier one.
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

    docdb::WriteBatch batch = m_db.batch();
    for (const TaskTemplate& t : list) {
        const bool othersTemplate = t.ownerId && *t.ownerId != *uid && !existingIds.contains(t.id);
        if (!othersTemplate)
            batch.set(m_paths.templateDocument(t.id, t.projectId, *uid), ownerStamped(t).toFirestoreData());
        if (const auto tid = sharedTemplateId(t); tid && canManageTemplate(t))
            batch.set(m_paths.sharedTemplateMetaDocument(*tid), sharedRecordStamped(t, *tid).toFirestoreData(),
                      docdb::SetOptions::merge());
    }
    QPointer<FirestoreService> self(this);
    batch.commit([self](const docdb::Status& status) {
        if (self && status)
            self->logError(QStringLiteral("template_batch_save_failed"), *status);
    });
}

// Two checks apply to a shared template: managing rights alone are not enough, because the
// teardown takes it away from every member, so the user must also own it. An unshared template
// needs just its one document deleted.
void FirestoreService::deleteTemplate(const TaskTemplate& t)
{
    const auto uid = effectiveUid();
    if (!uid)
        return;
    if (!canManageTemplate(t)) {
        setPermissionError(QStringLiteral("You don't have permission to delete this shared template."));
        return;
    }
    const auto tid = sharedTemplateId(t);
    if (!tid) {
        m_paths.templateDocument(t.id, t.projectId, *uid).deleteDocument(docdb::WriteCallback{});
        return;
    }
    if (!isTemplateOwner(t)) {
        setPermissionError(QStringLiteral("Only the template owner can delete this shared template."));
        return;
    }
    tearDownSharedTemplate(t, *tid, *uid);
}

// Reads the members and the shared record first, then deletes everything in a single batch, so a
// failed read leaves all documents in place. The parameters are values because the coroutine goes
// on after its caller has returned, when references could dangle.
QCoro::Task<> FirestoreService::tearDownSharedTemplate(TaskTemplate t, QString sharedTemplateId, QString uid)
{
    // The service may be destroyed during any wait, so this is tested after each co_await before a
    // member is touched.
    QPointer<FirestoreService> self(this);
    auto fail = [self](const docdb::Error& error) {
        if (self)
            self->setPermissionError(QStringLiteral("Failed to delete shared template: ") + error.message);
    };
    const auto memberDocs = co_await m_paths.sharedTemplateMembers(sharedTemplateId).get();
    if (!self)
        co_return;
    if (!memberDocs.ok()) {
        fail(memberDocs.error());
        co_return;
    }
    const auto info = co_await m_paths.sharedTemplateMetaDocument(sharedTemplateId).get();
    if (!self)
        co_return;
    if (!info.ok()) {
        fail(info.error());
        co_return;
    }

    QList<SharedProjectMember> members;
    for (const docdb::DocumentSnapshot& doc : *memberDocs)
        if (auto member = SharedProjectMember::from(doc.data(), m_clock))
            members.append(std::move(*member));
    // Joins both sources of member ids without duplicates: member documents for a and b plus
    // memberIds of b and c give a, b, c. Someone listed in only one place thus loses the reference
    // too.
    QStringList unlink;
    for (const SharedProjectMember& m : members)
        if (!unlink.contains(m.userId))
            unlink.append(m.userId);
    for (const QString& id : doc::stringList(info->value(QStringLiteral("memberIds"))).value_or(QStringList{}))
        if (!unlink.contains(id))
            unlink.append(id);

    docdb::WriteBatch batch = m_db.batch();
    // The owner's template stands where its saves put it: in a project's
    // tree when it is filed in one.
    batch.deleteDocument(m_paths.templateDocument(t.id, t.projectId, uid));
    // An invalid id is logged and left out, so one bad entry does not stop the rest of the
    // teardown. Capturing this is enough here, as the last use comes before the next co_await.
    auto validOrLogged = [this](const QString& id) {
        if (StorePaths::isValidSegment(id))
            return true;
        m_log.add(DiagnosticLog::Level::Error, QStringLiteral("sync"),
                  QStringLiteral("deleteTemplate skipped invalid member id"));
        return false;
    };
    // The owner is left out here but not in the next loop, where the owner's member document, if
    // there is one, goes as well.
    for (const QString& userId : unlink)
        if (userId != uid && validOrLogged(userId))
            batch.deleteDocument(m_paths.sharedTemplateReference(userId, sharedTemplateId));
    for (const SharedProjectMember& m : members)
        if (validOrLogged(m.userId))
            batch.deleteDocument(m_paths.sharedTemplateMembers(sharedTemplateId).document(m.userId));
    batch.deleteDocument(m_paths.sharedTemplateMetaDocument(sharedTemplateId));
    // The batch is the only write, so a failure is reported once for the whole teardown.
    const docdb::Status status = co_await batch.commit();
    if (!self)
        co_return;
    if (status)
        fail(*status);
}

// Each item becomes a task with a fresh id, so applying the same template twice adds separate
// tasks. The template itself is not changed, and one without items adds nothing.
void FirestoreService::applyTemplate(const TaskTemplate& t, const std::optional<QString>& projectId)
{
    for (const TemplateItem& item : t.items) {
        MKTask task;
        task.id = Uuid::randomString();
        task.title = item.title;
        task.projectId = projectId;
        task.sortOrder = item.sortOrder;
        task.createdAt = m_clock.now();
        task.updatedAt = m_clock.now();
        addTask(task, false);
    }
}

} // namespace mk
