/*
 * Turns the changes of a commit into the entries of a shared project's activity feed. run() picks
 * the projects the commit touched, finds out who committed it, and for each project stores what
 * eventsFor() derives from the records before and after. eventsFor() itself reads no database, so
 * membershipEvents() can pass it a change that exists only in memory and let the caller store the
 * result. A document that is absent on one side travels through the helpers as a null map, which
 * they answer with empty values.
 */
#include "sharing/server/ActivityTrigger.h"

#include "access/DataPaths.h"
#include "cloud/docdb/Database.h"
#include "cloud/docdb/DocumentReference.h"
#include "cloud/docdb/Transaction.h"
#include "cloud/functions/FunctionsServer.h"
#include "models/ActivityEventType.h"
#include "models/SharingPermissions.h"
#include "platform/Uuid.h"

#include <QHash>
#include <QLoggingCategory>
#include <QSet>
#include <map>

namespace mk {

Q_LOGGING_CATEGORY(lcActivity, "mk.activity")

namespace {

// Null before means the document was created, null after that it was deleted. The pointer borrows
// from the record, so it is good only while the change list lives.
const docdb::Map* dataOf(const std::shared_ptr<const docdb::DocumentRecord>& record)
{
    return record ? &record->data : nullptr;
}

// A missing map, a missing field and a value of another type all read as an empty string; callers
// cannot tell them from a stored empty one.
QString stringAt(const docdb::Map* data, const char* key)
{
    const docdb::Value* v = data ? data->value(QString::fromLatin1(key)) : nullptr;
    const QString* s = v ? v->asString() : nullptr;
    return s ? *s : QString();
}

// Elements that are not strings are left out; the order and repeated entries stay as stored.
QStringList stringsAt(const docdb::Map* data, const char* key)
{
    QStringList out;
    const docdb::Value* v = data ? data->value(QString::fromLatin1(key)) : nullptr;
    if (const docdb::Array* array = v ? v->asArray() : nullptr)
        for (const docdb::Value& e : *array)
            if (const QString* s = e.asString())
                out << *s;
    return out;
}

bool isTrue(const docdb::Map* data, const char* key)
{
    const docdb::Value* v = data ? data->value(QString::fromLatin1(key)) : nullptr;
    // The first test asks whether the value is a boolean at all, the second what it holds. A task
    // without "isDeleted" therefore counts as not deleted.
    return v && v->asBool() && *v->asBool();
}

// The entry of `userId` in an information document's "members".
const docdb::Map* entryOf(const docdb::Map* info, const QString& userId)
{
    const docdb::Value* v = info ? info->value(QStringLiteral("members")) : nullptr;
    if (const docdb::Array* array = v ? v->asArray() : nullptr)
        for (const docdb::Value& e : *array)
            if (const docdb::Map* m = e.asMap(); m && stringAt(m, "userId") == userId)
                return m;
    return nullptr;
}

QString nameIn(const docdb::Map* info, const QString& userId)
{
    // An absent entry and an entry with an empty name both end as "Unknown", since stringAt()
    // accepts the null map entryOf() may give.
    const QString name = stringAt(entryOf(info, userId), "displayName");
    return name.isEmpty() ? QStringLiteral("Unknown") : name;
}

// What a member may do, in words: the sentence reads "… changed B's role to
// <role>".
std::optional<QString> roleOf(const docdb::Map* entry)
{
    if (!entry)
        return std::nullopt;
    const QString role = stringAt(entry, "role");
    const docdb::Value* v = entry->value(QStringLiteral("permissions"));
    // The stored role word counts only where the entry has no permissions map. An entry with role
    // "editor" and all four permissions reads "full access", not "editor".
    if (!v || !v->asMap())
        return role.isEmpty() ? std::nullopt : std::optional<QString>(role);
    const SharingPermissions p = SharingPermissions::from(*v->asMap());
    if (p.canView && p.canAdd && p.canEdit && p.canComplete)
        return QStringLiteral("full access");
    // The words are added in a fixed order, so equal permissions give equal text and eventsFor()
    // can compare roles as strings. View and add read "view, add", view alone "view only", none of
    // the four "no access".
    QStringList can;
    if (p.canView)
        can << QStringLiteral("view");
    if (p.canAdd)
        can << QStringLiteral("add");
    if (p.canEdit)
        can << QStringLiteral("edit");
    if (p.canComplete)
        can << QStringLiteral("complete");
    if (can == QStringList{QStringLiteral("view")})
        return QStringLiteral("view only");
    return can.isEmpty() ? QStringLiteral("no access") : can.join(QStringLiteral(", "));
}

docdb::Map event(ActivityEventType type, const QString& actorId, const QString& actorName, const QString& targetId,
                 const QString& targetName, Timestamp at,
                 std::optional<std::pair<QString, QString>> detail = std::nullopt)
{
    // The id is also the name of the document the event is stored under, so writers take it from
    // the map instead of making their own.
    const QString id = Uuid::randomString();
    docdb::Map m{{QStringLiteral("id"), id},
                 {QStringLiteral("type"), rawValue(type)},
                 {QStringLiteral("actorId"), actorId},
                 {QStringLiteral("actorName"), actorName},
                 {QStringLiteral("targetId"), targetId},
                 {QStringLiteral("targetName"), targetName},
                 {QStringLiteral("createdAt"), at}};
    if (detail)
        m[QStringLiteral("details")] = docdb::Map{{detail->first, detail->second}};
    return m;
}

// A shared project's document as (pid, kind, id).
std::optional<std::array<QString, 3>> sharedParts(const docdb::ResourcePath& path)
{
    return DataPaths::sharedProjectItem(path);
}

// The order of the tests decides which single event a change makes: a write that both completes a
// task and assigns it reads as completed. The two output strings are touched only when the result
// is taskAssigned.
std::optional<ActivityEventType> taskEventType(const docdb::Map* before, const docdb::Map* after, QString* assignee,
                                               QString* assigneeName)
{
    if (!before && after)
        return ActivityEventType::taskAdded;
    // Setting "isDeleted" counts as a deletion although the document is still there. Clearing it
    // again matches nothing here and falls through to the later tests.
    if (before && (!after || (isTrue(after, "isDeleted") && !isTrue(before, "isDeleted"))))
        return ActivityEventType::taskDeleted;
    // A write that left the document exactly as it was makes no event.
    if (!before || !after || *before == *after)
        return std::nullopt;
    if (isTrue(after, "isCompleted") != isTrue(before, "isCompleted"))
        return isTrue(after, "isCompleted") ? ActivityEventType::taskCompleted : ActivityEventType::taskUncompleted;
    const QStringList was = stringsAt(before, "assigneeIds");
    // The first id that was not assigned before is the one reported: from [a] to [a, b, c] it is
    // b. When ids were only taken away, the loop finds nothing and the change reads as an edit.
    for (const QString& id : stringsAt(after, "assigneeIds")) {
        if (was.contains(id))
            continue;
        *assignee = id;
        const docdb::Value* names = after->value(QStringLiteral("assigneeNames"));
        const docdb::Map* map = names ? names->asMap() : nullptr;
        if (map)
            if (const docdb::Value* n = map->value(id); n && n->asString())
                *assigneeName = *n->asString();
        return ActivityEventType::taskAssigned;
    }
    return ActivityEventType::taskEdited;
}

} // namespace

bool ActivityTrigger::wants(const docdb::ResourcePath& path)
{
    const auto parts = sharedParts(path);
    // The feed's own collection is not among these kinds, so stored events do not count as changes
    // to report.
    return parts && ((*parts)[1] == QLatin1String("tasks") ||
                     ((*parts)[1] == QLatin1String("meta") && (*parts)[2] == QLatin1String("info")));
}

std::vector<docdb::Map> ActivityTrigger::eventsFor(const QString& projectId, const QString& ownerId, const Actor& actor,
                                                   const std::vector<docdb::CommittedChange>& changes, Timestamp at)
{
    // Tasks the owner moves between his own tree and the shared one in the
    // same commit are the project being shared or unshared: no one added
    // or deleted anything.
    QSet<QString> moved;
    if (actor.ids.contains(ownerId))
        for (const docdb::CommittedChange& c : changes) {
            // The task id is the fourth segment of a path in the owner's tree. If the owner's
            // commit deletes shared task t1 and writes t1 there, the deletion makes no event.
            if (DataPaths::isUserTask(c.path, ownerId))
                moved.insert(c.path.segments()[3]);
        }

    std::vector<docdb::Map> events;
    for (const docdb::CommittedChange& c : changes) {
        // One commit may touch several projects, and run() passes the whole list for each of them.
        const auto parts = sharedParts(c.path);
        if (!parts || (*parts)[0] != projectId)
            continue;
        const docdb::Map* before = dataOf(c.before);
        const docdb::Map* after = dataOf(c.after);
        const QString& kind = (*parts)[1];
        if (kind == QLatin1String("tasks")) {
            QString assignee, assigneeName;
            const auto type = taskEventType(before, after, &assignee, &assigneeName);
            // Only a creation or a deletion can be a move; a task present on both sides keeps its
            // event even if its id is in `moved`.
            const bool move = (!before || !after) && moved.contains((*parts)[2]);
            if (!type || move)
                continue;
            // A deleted task has no record after the commit, so its title comes from the one
            // before.
            const QString title = stringAt(after ? after : before, "title");
            std::optional<std::pair<QString, QString>> detail;
            if (*type == ActivityEventType::taskAssigned)
                detail = std::pair{QStringLiteral("assigneeName"),
                                   assigneeName.isEmpty() ? QStringLiteral("Unknown") : assigneeName};
            events.push_back(event(*type, actor.id, actor.name, (*parts)[2], title, at, detail));
            continue;
        }
        // Membership is a comparison of two states, so creating or deleting the information makes
        // no events.
        if (kind != QLatin1String("meta") || (*parts)[2] != QLatin1String("info") || !before || !after)
            continue;
        const QStringList was = stringsAt(before, "memberIds");
        const QStringList now = stringsAt(after, "memberIds");
        // The joining member is both actor and target, whoever committed the change.
        for (const QString& id : now)
            if (!was.contains(id))
                events.push_back(
                    event(ActivityEventType::memberJoined, id, nameIn(after, id), id, nameIn(after, id), at));
        for (const QString& id : was) {
            if (now.contains(id))
                continue;
            // Going by one's own hand is leaving, by another's is being removed. The name comes
            // from the record before, as the later one no longer lists the member.
            if (actor.ids.contains(id))
                events.push_back(
                    event(ActivityEventType::memberLeft, actor.id, actor.name, id, nameIn(before, id), at));
            else
                events.push_back(
                    event(ActivityEventType::memberRemoved, actor.id, actor.name, id, nameIn(before, id), at));
        }
        for (const QString& id : now) {
            if (!was.contains(id))
                continue;
            // Only members present on both sides get here. An entry that vanished gives no new
            // role and no event; one that went from view to view and add gives "view, add".
            const auto oldRole = roleOf(entryOf(before, id));
            const auto newRole = roleOf(entryOf(after, id));
            if (newRole && oldRole != newRole)
                events.push_back(event(ActivityEventType::roleChanged, actor.id, actor.name, id, nameIn(after, id), at,
                                       std::pair{QStringLiteral("newRole"), *newRole}));
        }
    }
    return events;
}

QCoro::Task<> ActivityTrigger::run(docdb::Database& admin, docdb::CommitNotice notice)
{
    // The projects the commit touched, without those it took apart.
    QStringList projects;
    QSet<QString> tornDown;
    for (const docdb::CommittedChange& c : notice.changes) {
        const auto parts = sharedParts(c.path);
        if (!parts || !wants(c.path))
            continue;
        // wants() let only the information document through among "meta", so this is the project
        // itself being deleted. The ids are gathered first and taken out after the loop, because
        // task changes may stand before or after this one.
        if ((*parts)[1] == QLatin1String("meta") && c.before && !c.after)
            tornDown.insert((*parts)[0]);
        if (!projects.contains((*parts)[0]))
            projects << (*parts)[0];
    }
    projects.removeIf([&](const QString& pid) { return tornDown.contains(pid); });
    if (projects.isEmpty())
        co_return;

    // The id is needed to find the profile settings, so the actor is first made without them. If
    // they cannot be read, the events are still written, with "Unknown" as name.
    Actor actor = actorOf(notice.caller, std::nullopt);
    if (!docdb::ResourcePath::validateSegment(actor.id)) {
        QCoro::Task<docdb::Result<docdb::DocumentSnapshot>> reading =
            docdb::DocumentReference(&admin, DataPaths::profileSettings(actor.id)).get();
        const auto settings = co_await std::move(reading);
        if (settings.ok() && settings->exists())
            actor = actorOf(notice.caller, settings->data());
    }

    // The transaction body copies what it captures; the shared pointer lets each project's body
    // use one list.
    auto changes = std::make_shared<const std::vector<docdb::CommittedChange>>(std::move(notice.changes));
    const Timestamp at = notice.committedAt;
    for (const QString& pid : projects) {
        const docdb::DocumentReference info(&admin, DataPaths::sharedProjectInfo(pid));
        const docdb::CollectionReference activity(&admin,
                                                  DataPaths::sharedProjectCollection(pid, QStringLiteral("activity")));
        // Written only while the project exists, in one transaction with
        // that read: events never outlive a project that was taken down.
        QCoro::Task<docdb::Status> writing = admin.runTransaction([=](docdb::Transaction& t) -> docdb::Status {
            const auto snap = t.get(info);
            if (!snap.ok())
                return snap.error();
            if (!snap->exists())
                return std::nullopt;
            for (const docdb::Map& e : eventsFor(pid, stringAt(&snap->data(), "ownerId"), actor, *changes, at))
                t.set(activity.document(stringAt(&e, "id")), e);
            return std::nullopt;
        });
        const docdb::Status failure = co_await std::move(writing);
        // The commit being reported already stands, so a failure is only logged and the next
        // project still gets its turn.
        if (failure)
            qCWarning(lcActivity).noquote() << "activity events for" << pid << "not written:" << failure->toString();
    }
}

ActivityTrigger::Actor ActivityTrigger::actorOf(const docdb::CallerIdentity& caller,
                                                const std::optional<docdb::Map>& profileSettings)
{
    Actor actor;
    // Events carry one id per caller, the legacy one where it is set and not empty; `ids` keeps
    // the others for matching against owner and members.
    actor.id = caller.legacyUid && !caller.legacyUid->isEmpty() ? *caller.legacyUid : caller.uid;
    actor.ids = caller.ids();
    const QString name = profileSettings ? stringAt(&*profileSettings, "displayName") : QString();
    // Trimming only serves the test: a name of blanks becomes "Unknown", any other is kept with
    // its spaces.
    actor.name = name.trimmed().isEmpty() ? QStringLiteral("Unknown") : name;
    return actor;
}

std::vector<docdb::Map> ActivityTrigger::membershipEvents(const QString& projectId, const Actor& actor,
                                                          const docdb::Map& before, const docdb::Map& after,
                                                          Timestamp at)
{
    const docdb::ResourcePath path = DataPaths::sharedProjectInfo(projectId);
    std::vector<docdb::CommittedChange> changes;
    // Dresses the two maps as one committed change, so a function's own change goes through the
    // same comparison as a client's. eventsFor() looks only at the path and the data, not at the
    // other record fields filled in here.
    changes.push_back({path,
                       std::make_shared<const docdb::DocumentRecord>(docdb::DocumentRecord{path, before, 0, at, at}),
                       std::make_shared<const docdb::DocumentRecord>(docdb::DocumentRecord{path, after, 0, at, at})});
    return eventsFor(projectId, stringAt(&after, "ownerId"), actor, changes, at);
}

void ActivityTrigger::registerOn(functions::FunctionsServer& server)
{
    server.setCommitTrigger(&ActivityTrigger::wants, &ActivityTrigger::run);
}

} // namespace mk
