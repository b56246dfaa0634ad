#include "access/AccessRules.h"

#include "access/DataPaths.h"

#include "models/Friend.h"
#include "models/SharedProjectMember.h"

#include <QSet>

namespace mk {

using docdb::RuleContext;
using docdb::RuleOperation;

namespace {

constexpr qint64 kDefaultMemberLimit = 10;

using Lookup = std::function<std::optional<docdb::Map>(const docdb::ResourcePath&)>;

const docdb::Value* valueAt(const docdb::Map* data, const char* key)
{
    return data ? data->value(QLatin1StringView(key)) : nullptr;
}

QString stringAt(const docdb::Map* data, const char* key)
{
    const docdb::Value* v = valueAt(data, key);
    const QString* s = v ? v->asString() : nullptr;
    return s ? *s : QString();
}

QStringList stringsAt(const docdb::Map* data, const char* key)
{
    QStringList out;
    const docdb::Value* v = valueAt(data, key);
    if (const docdb::Array* array = v ? v->asArray() : nullptr)
        for (const docdb::Value& e : *array)
            if (const QString* s = e.asString())
                out.append(*s);
    return out;
}

bool isTrue(const docdb::Map* data, const char* key)
{
    const docdb::Value* v = valueAt(data, key);
    return v && v->asBool() && *v->asBool();
}

bool sameValue(const docdb::Map* a, const docdb::Map* b, const char* key)
{
    const docdb::Value* x = valueAt(a, key);
    const docdb::Value* y = valueAt(b, key);
    return (!x && !y) || (x && y && *x == *y);
}

bool callerInList(const RuleContext& c, const QStringList& ids)
{
    for (const QString& id : ids)
        if (c.callerIs(id))
            return true;
    return false;
}

docdb::ResourcePath infoPath(const QString& root, const QString& id)
{
    return DataPaths::sharedTreeInfo(root, id);
}

// The information document of a shared project's or template's tree as the
// write leaves it, or as it was before.
std::optional<docdb::Map> infoOf(const RuleContext& c, const QString& root, const QString& id)
{
    if (!c.request.lookup)
        return std::nullopt;
    return c.request.lookup(infoPath(root, id));
}

std::optional<docdb::Map> infoBefore(const RuleContext& c, const QString& root, const QString& id)
{
    const Lookup& lookup = c.request.lookupBefore ? c.request.lookupBefore : c.request.lookup;
    if (!lookup)
        return std::nullopt;
    return lookup(infoPath(root, id));
}

QString pairId(const QString& a, const QString& b)
{
    return Friend::pairId(a, b);
}

bool friends(const RuleContext& c, const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty() || a == b || !c.request.lookup)
        return false;
    return c.request.lookup(DataPaths::treeDocument(DataPaths::friends(), pairId(a, b))).has_value();
}

struct TreeAccess {
    bool owner = false;
    bool member = false;
    SharingPermissions permissions{false, false, false, false};
};

// The owner is who `ownerId` names; a member's rights come from its own entry
// in `members`. An entry's own "isOwner" flag grants nothing: only the owner
// writes entries, and a forged flag must not become rights.
TreeAccess accessTo(const RuleContext& c, const std::optional<docdb::Map>& info)
{
    TreeAccess a;
    if (!info)
        return a;
    a.owner = c.callerIs(stringAt(&*info, "ownerId"));
    a.member = a.owner || callerInList(c, stringsAt(&*info, "memberIds"));
    if (a.owner) {
        a.permissions = SharingPermissions::all();
        return a;
    }
    if (!a.member)
        return a;
    const docdb::Value* v = info->value(QStringLiteral("members"));
    if (const docdb::Array* array = v ? v->asArray() : nullptr) {
        for (const docdb::Value& e : *array) {
            const docdb::Map* map = e.asMap();
            if (!map || !c.callerIs(stringAt(map, "userId")))
                continue;
            if (auto member = SharedProjectMember::from(*map))
                a.permissions = member->permissions;
            break;
        }
    }
    return a;
}

// The keys whose values differ between the old and the new document.
QSet<QString> changedKeys(const docdb::Map* before, const docdb::Map* after)
{
    QSet<QString> keys;
    const docdb::Map empty;
    const docdb::Map& a = before ? *before : empty;
    const docdb::Map& b = after ? *after : empty;
    for (const auto& [k, v] : a)
        if (!b.contains(k) || !(*b.value(k) == v))
            keys.insert(k);
    for (const auto& [k, v] : b)
        if (!a.contains(k))
            keys.insert(k);
    return keys;
}

bool onlyChanged(const docdb::Map* before, const docdb::Map* after, const QSet<QString>& allowed)
{
    for (const QString& key : changedKeys(before, after))
        if (!allowed.contains(key))
            return false;
    return true;
}

// A member leaving: its own ids leave "memberIds" and its own entries leave
// "members", in place; every other byte stays as it was, except a new
// "updatedAt" stamp where `stamped` allows one.
bool isSelfRemoval(const RuleContext& c, bool stamped = false)
{
    const docdb::Map* before = c.request.oldData;
    const docdb::Map* after = c.request.newData;
    QSet<QString> allowed{QStringLiteral("memberIds"), QStringLiteral("members")};
    if (stamped) {
        const docdb::Value* stamp = valueAt(after, "updatedAt");
        if (stamp && !stamp->asTimestamp())
            return false;
        allowed.insert(QStringLiteral("updatedAt"));
    }
    if (!before || !after || !onlyChanged(before, after, allowed))
        return false;
    const docdb::Value* oldIdsValue = valueAt(before, "memberIds");
    const docdb::Value* newIdsValue = valueAt(after, "memberIds");
    const docdb::Array* oldIds = oldIdsValue ? oldIdsValue->asArray() : nullptr;
    const docdb::Array* newIds = newIdsValue ? newIdsValue->asArray() : nullptr;
    if (!oldIds || !newIds)
        return false;
    docdb::Array keptIds;
    bool removed = false;
    for (const docdb::Value& id : *oldIds) {
        const QString* s = id.asString();
        if (s && c.callerIs(*s))
            removed = true;
        else
            keptIds.push_back(id);
    }
    if (!removed || !(keptIds == *newIds))
        return false;

    const docdb::Value* oldMembersValue = valueAt(before, "members");
    const docdb::Value* newMembersValue = valueAt(after, "members");
    if (!oldMembersValue && !newMembersValue)
        return true;
    const docdb::Array* oldMembers = oldMembersValue ? oldMembersValue->asArray() : nullptr;
    const docdb::Array* newMembers = newMembersValue ? newMembersValue->asArray() : nullptr;
    if (!oldMembers || !newMembers)
        return false;
    docdb::Array keptMembers;
    for (const docdb::Value& entry : *oldMembers) {
        const docdb::Map* map = entry.asMap();
        if (!(map && c.callerIs(stringAt(map, "userId"))))
            keptMembers.push_back(entry);
    }
    return keptMembers == *newMembers;
}

qint64 memberLimitOf(const docdb::Map* info)
{
    const docdb::Value* v = valueAt(info, "memberLimit");
    const auto limit = v ? v->asInt() : std::nullopt;
    return limit ? *limit : kDefaultMemberLimit;
}

// The owner's update of a shared tree's information: the owner stays the
// owner and a member, every id it adds is its friend, the limit holds.
bool isOwnerUpdate(const RuleContext& c)
{
    const docdb::Map* before = c.request.oldData;
    const docdb::Map* after = c.request.newData;
    const QString owner = stringAt(before, "ownerId");
    if (!sameValue(before, after, "ownerId"))
        return false;
    const QStringList oldIds = stringsAt(before, "memberIds");
    const QStringList newIds = stringsAt(after, "memberIds");
    if (!newIds.contains(owner) || newIds.size() > memberLimitOf(after))
        return false;
    for (const QString& id : newIds)
        if (!oldIds.contains(id) && !friends(c, owner, id))
            return false;
    return true;
}

// A new shared tree: only its creator in it, as owner.
bool isNewTree(const RuleContext& c, bool requireOwnerEntry)
{
    const docdb::Map* after = c.request.newData;
    const QString owner = stringAt(after, "ownerId");
    if (!c.callerIs(owner) || stringsAt(after, "memberIds") != QStringList{owner})
        return false;
    if (!requireOwnerEntry && !valueAt(after, "members"))
        return true;
    const docdb::Value* v = valueAt(after, "members");
    const docdb::Array* members = v ? v->asArray() : nullptr;
    if (!members || members->size() != 1)
        return false;
    const docdb::Map* entry = members->front().asMap();
    return entry && stringAt(entry, "userId") == owner;
}

bool sharedProjectItem(const RuleContext& c, bool completionAllowed)
{
    const QString pid = c.bound(QStringLiteral("pid"));
    switch (c.request.operation) {
    case RuleOperation::get:
    case RuleOperation::list: {
        const TreeAccess a = accessTo(c, infoOf(c, DataPaths::sharedProjects(), pid));
        return a.owner || (a.member && a.permissions.canView);
    }
    case RuleOperation::create: {
        const TreeAccess a = accessTo(c, infoOf(c, DataPaths::sharedProjects(), pid));
        return a.member && a.permissions.canAdd;
    }
    case RuleOperation::update: {
        const TreeAccess a = accessTo(c, infoOf(c, DataPaths::sharedProjects(), pid));
        if (!a.member)
            return false;
        if (a.permissions.canEdit)
            return true;
        if (!completionAllowed || !a.permissions.canComplete)
            return false;
        static const QSet<QString> completion{QStringLiteral("isCompleted"),  QStringLiteral("completedAt"),
                                              QStringLiteral("completedBy"),  QStringLiteral("completedByName"),
                                              QStringLiteral("kanbanColumn"), QStringLiteral("updatedAt")};
        return onlyChanged(c.request.oldData, c.request.newData, completion);
    }
    case RuleOperation::remove: {
        // Judged before the batch, so the owner's teardown may delete the
        // information with what hangs under it.
        const TreeAccess a = accessTo(c, infoBefore(c, DataPaths::sharedProjects(), pid));
        return a.owner || (a.member && a.permissions.canEdit);
    }
    }
    return false;
}

bool isSharedReferenceTo(const docdb::Map* data, const QString& pid)
{
    return data && isTrue(data, "isShared") && stringAt(data, "id") == pid;
}

// A member's reference to a shared project, written or removed by the
// project's owner (the member's own tree rule covers the member).
bool sharedProjectReference(const RuleContext& c)
{
    const QString m = c.bound(QStringLiteral("m"));
    const QString pid = c.bound(QStringLiteral("pid"));
    const docdb::Map* before = c.request.oldData;
    const docdb::Map* after = c.request.newData;
    switch (c.request.operation) {
    case RuleOperation::get:
    case RuleOperation::list: return false;
    case RuleOperation::create:
    case RuleOperation::update: {
        if (before && !isSharedReferenceTo(before, pid))
            return false;
        if (!isSharedReferenceTo(after, pid))
            return false;
        const auto info = infoOf(c, DataPaths::sharedProjects(), pid);
        if (!info || !accessTo(c, info).owner)
            return false;
        const QString owner = stringAt(&*info, "ownerId");
        if (!stringsAt(&*info, "memberIds").contains(m) || !friends(c, owner, m))
            return false;
        if (!before)
            return true;
        return onlyChanged(before, after,
                           {QStringLiteral("myPermissions"), QStringLiteral("memberIds"), QStringLiteral("updatedAt")});
    }
    case RuleOperation::remove: {
        if (!isSharedReferenceTo(before, pid))
            return false;
        const auto info = infoBefore(c, DataPaths::sharedProjects(), pid);
        if (!info || !accessTo(c, info).owner)
            return false;
        // The member is one, or was one: listed in the information before or
        // after the batch, in its own reference, or with an entry under the
        // project before the batch.
        if (stringsAt(&*info, "memberIds").contains(m) || stringsAt(before, "memberIds").contains(m))
            return true;
        if (const auto now = infoOf(c, DataPaths::sharedProjects(), pid);
            now && stringsAt(&*now, "memberIds").contains(m))
            return true;
        const auto entry = DataPaths::sharedProjectCollection(pid, QStringLiteral("members")).document(m);
        return entry.isDocument() && c.request.lookupBefore && c.request.lookupBefore(entry).has_value();
    }
    }
    return false;
}

// A member's link to a shared template, written by the template's owner and
// removed by it (as the template was before the batch) or by the member.
bool sharedTemplateReference(const RuleContext& c)
{
    const QString m = c.bound(QStringLiteral("m"));
    const QString sid = c.bound(QStringLiteral("sid"));
    if (c.request.isRead())
        return false; // the member's own tree rule covers the member
    if (c.request.operation == RuleOperation::remove)
        return accessTo(c, infoBefore(c, DataPaths::sharedTemplates(), sid)).owner;
    const auto info = infoOf(c, DataPaths::sharedTemplates(), sid);
    if (!info || !accessTo(c, info).owner)
        return false;
    return stringsAt(&*info, "memberIds").contains(m) && friends(c, stringAt(&*info, "ownerId"), m);
}

// A shared tree's info document: whether an id is taken is no secret, its content is; the owner writes it, and
// what else a member may change is the tree's own to say.
bool sharedTreeInfo(const RuleContext& c, bool requireOwnerEntry,
                    bool (*memberUpdate)(const RuleContext&, const TreeAccess&))
{
    const docdb::Map* stored = c.request.oldData;
    const TreeAccess before = accessTo(c, stored ? std::optional<docdb::Map>(*stored) : std::nullopt);
    switch (c.request.operation) {
    case RuleOperation::get: return !stored || before.member;
    case RuleOperation::list: return before.member;
    case RuleOperation::create: return isNewTree(c, requireOwnerEntry);
    case RuleOperation::update:
        if (before.owner)
            return isOwnerUpdate(c);
        return memberUpdate(c, before);
    case RuleOperation::remove: return before.owner;
    }
    return false;
}

bool sharedProjectInfo(const RuleContext& c)
{
    return sharedTreeInfo(c, true, [](const RuleContext& context, const TreeAccess& before) {
        return before.member && isSelfRemoval(context);
    });
}

bool sharedTemplateInfo(const RuleContext& c)
{
    return sharedTreeInfo(c, false, [](const RuleContext& context, const TreeAccess& before) {
        if (!before.member)
            return false;
        if (isSelfRemoval(context, true))
            return true;
        if (!before.permissions.canEdit)
            return false;
        for (const QString& key : changedKeys(context.request.oldData, context.request.newData))
            if (key == QLatin1String("ownerId") || key == QLatin1String("memberIds") ||
                key == QLatin1String("members") || key == QLatin1String("memberLimit"))
                return false;
        return true;
    });
}

// A member's entry under a shared tree: the owner writes it; the owner (as
// the tree was before the batch) or the member itself removes it.
bool memberEntry(const RuleContext& c, const QString& root, const QString& idName)
{
    const QString id = c.bound(idName);
    if (c.request.operation == RuleOperation::remove)
        return c.callerIs(c.bound(QStringLiteral("m"))) || accessTo(c, infoBefore(c, root, id)).owner;
    const TreeAccess a = accessTo(c, infoOf(c, root, id));
    if (c.request.isRead())
        return a.member;
    return a.owner;
}

bool emailIndex(const RuleContext& c)
{
    if (c.request.operation == RuleOperation::get)
        return true;
    if (c.request.operation == RuleOperation::list)
        return false;
    const QString email = c.request.caller.normalizedEmail();
    if (email.isEmpty() || c.bound(QStringLiteral("e")) != email)
        return false;
    // An address registered to one account is never taken over by another
    // that signs in with it: only its own account changes or drops it.
    if (c.request.oldData && !c.callerIs(stringAt(c.request.oldData, "userId")))
        return false;
    return c.callerIs(stringAt(c.data(), "userId"));
}

bool friendCode(const RuleContext& c)
{
    const docdb::Map* before = c.request.oldData;
    const docdb::Map* after = c.request.newData;
    switch (c.request.operation) {
    case RuleOperation::get: return true;
    case RuleOperation::list: return false;
    case RuleOperation::create: return c.callerIs(stringAt(after, "userId"));
    case RuleOperation::update:
        return c.callerIs(stringAt(before, "userId")) &&
               onlyChanged(before, after, {QStringLiteral("allowNewFriends"), QStringLiteral("updatedAt")});
    case RuleOperation::remove: return c.callerIs(stringAt(before, "userId"));
    }
    return false;
}

// Whether `address` is the e-mail the index registers to `userId`. A
// request's recipient address decides whose lists show it, so it may name
// only the user the request is for.
bool registeredTo(const RuleContext& c, const QString& address, const QString& userId)
{
    if (address.isEmpty() || userId.isEmpty() || !c.request.lookup)
        return false;
    const auto path = DataPaths::treeDocument(DataPaths::userEmails(), address);
    if (!path.isDocument() || path.segments().size() != 2)
        return false;
    const auto entry = c.request.lookup(path);
    return entry && stringAt(&*entry, "userId") == userId;
}

bool friendRequest(const RuleContext& c)
{
    const docdb::Map* before = c.request.oldData;
    const docdb::Map* after = c.request.newData;
    const QString email = c.request.caller.normalizedEmail();
    auto isEmail = [&](const QString& s) { return !email.isEmpty() && s.toLower() == email; };
    auto sender = [&](const docdb::Map* d) { return c.callerIs(stringAt(d, "fromUserId")); };
    auto recipient = [&](const docdb::Map* d) {
        return c.callerIs(stringAt(d, "toUserId")) || isEmail(stringAt(d, "toEmail"));
    };
    // Empty, or the recipient's own registered address; never the caller's,
    // or the sender could answer its own request.
    auto acceptableRecipientEmail = [&](const docdb::Map* d) {
        const QString toEmail = stringAt(d, "toEmail");
        if (toEmail.isEmpty())
            return true;
        return !isEmail(toEmail) && registeredTo(c, toEmail, stringAt(d, "toUserId"));
    };
    switch (c.request.operation) {
    case RuleOperation::get:
    case RuleOperation::list: return sender(before) || recipient(before) || isEmail(stringAt(before, "fromEmail"));
    case RuleOperation::create: {
        const QString from = stringAt(after, "fromUserId");
        const QString to = stringAt(after, "toUserId");
        const QString fromEmail = stringAt(after, "fromEmail");
        if (stringAt(after, "id") != c.bound(QStringLiteral("id")) || !c.callerIs(from) ||
            stringAt(after, "status") != QLatin1String("pending") || !(fromEmail.isEmpty() || isEmail(fromEmail)) ||
            to.isEmpty() || c.callerIs(to) || !acceptableRecipientEmail(after))
            return false;
        if (c.request.lookup) {
            const auto settings = c.request.lookup(DataPaths::profileSettings(to));
            if (settings) {
                const docdb::Value* allow = valueAt(&*settings, "allowNewFriends");
                if (allow && allow->asBool() && !*allow->asBool())
                    return false;
            }
        }
        return !friends(c, from, to);
    }
    case RuleOperation::update: {
        const QString was = stringAt(before, "status");
        const QString now = stringAt(after, "status");
        const QSet<QString> changed = changedKeys(before, after);
        auto only = [&](std::initializer_list<const char*> keys) {
            QSet<QString> allowed;
            for (const char* k : keys)
                allowed.insert(QString::fromLatin1(k));
            for (const QString& key : changed)
                if (!allowed.contains(key))
                    return false;
            return true;
        };
        // Only the recipient answers: the sender never counts as one, even
        // where the request carries the sender's own address.
        if (was == QLatin1String("pending") && recipient(before) && !sender(before) &&
            (now == QLatin1String("accepted") || now == QLatin1String("declined"))) {
            if (!only({"status", "updatedAt", "toUserId", "toEmail", "toDisplayName"}))
                return false;
            if (changed.contains(QStringLiteral("toUserId")) && !c.callerIs(stringAt(after, "toUserId")))
                return false;
            return !changed.contains(QStringLiteral("toEmail")) || isEmail(stringAt(after, "toEmail"));
        }
        if (was == QLatin1String("pending") && sender(before) &&
            (now == QLatin1String("pending") || now == QLatin1String("cancelled"))) {
            if (!only({"status", "updatedAt", "toDisplayName", "toEmail"}))
                return false;
            return !changed.contains(QStringLiteral("toEmail")) || acceptableRecipientEmail(after);
        }
        if (was == QLatin1String("accepted") && now == QLatin1String("removed") &&
            (sender(before) || recipient(before)))
            return only({"status", "updatedAt"});
        return false;
    }
    case RuleOperation::remove:
        // A request already deleted stays cancelled.
        return !before || sender(before);
    }
    return false;
}

// A friendship is made only by accepting a request: the recipient creates it
// in the batch that moves the request between the two from pending to
// accepted, under the one id the pair can have. It never changes afterwards.
bool friendship(const RuleContext& c)
{
    switch (c.request.operation) {
    case RuleOperation::get:
    case RuleOperation::list:
    case RuleOperation::remove:
        // Anyone can work out the id of any two users' pair, so a missing
        // friendship is refused like one of others: otherwise the answer
        // would tell who is friends with whom. The two themselves read a
        // refusal of their own pair as "not friends (any more)".
        return callerInList(c, stringsAt(c.request.oldData, "userIds"));
    case RuleOperation::update: return false;
    case RuleOperation::create: break;
    }
    const docdb::Map* after = c.request.newData;
    const QStringList users = stringsAt(after, "userIds");
    if (users.size() != 2 || users[0] == users[1] || users[0].isEmpty() || users[1].isEmpty())
        return false;
    if (c.bound(QStringLiteral("id")) != pairId(users[0], users[1]) || !callerInList(c, users))
        return false;
    const QString requestId = stringAt(after, "requestId");
    if (requestId.isEmpty() || !c.request.lookup || !c.request.lookupBefore)
        return false;
    const auto path = DataPaths::treeDocument(DataPaths::friendRequests(), requestId);
    if (!path.isDocument())
        return false;
    const auto was = c.request.lookupBefore(path);
    const auto now = c.request.lookup(path);
    if (!was || !now || stringAt(&*was, "status") != QLatin1String("pending") ||
        stringAt(&*now, "status") != QLatin1String("accepted"))
        return false;
    const QString from = stringAt(&*now, "fromUserId");
    const QString to = stringAt(&*now, "toUserId");
    if (stringAt(&*was, "fromUserId") != from)
        return false;
    const bool between = (users[0] == from && users[1] == to) || (users[0] == to && users[1] == from);
    return between && c.callerIs(to);
}

} // namespace

docdb::Rules AccessRules::all()
{
    docdb::Rules rules = ownTrees();
    addTo(rules);
    return rules;
}

docdb::Rules AccessRules::ownTrees()
{
    docdb::Rules rules;
    // It reads only the caller and the tree's owner, so it answers for a
    // whole collection of the tree at once.
    rules.add(
        DataPaths::pattern(DataPaths::users(), QStringLiteral("{x}/**")),
        [](const RuleContext& c) { return c.callerIs(c.bound(QStringLiteral("x"))); },
        docdb::RuleInput::callerAndBindings);
    return rules;
}

void AccessRules::addTo(docdb::Rules& rules)
{
    // Display names and whether new friends are welcome are looked up by
    // other users.
    rules.add(DataPaths::pattern(DataPaths::users(), QStringLiteral("{x}/profile/settings")),
              [](const RuleContext& c) { return c.request.isRead(); });
    rules.add(DataPaths::pattern(DataPaths::users(), QStringLiteral("{m}/projects/{pid}")), sharedProjectReference);
    rules.add(DataPaths::pattern(DataPaths::users(), QStringLiteral("{m}/shared_templates/{sid}")),
              sharedTemplateReference);

    rules.add(DataPaths::pattern(DataPaths::sharedProjects(), QStringLiteral("{pid}/meta/info")), sharedProjectInfo);
    rules.add(DataPaths::pattern(DataPaths::sharedProjects(), QStringLiteral("{pid}/members/{m}")),
              [](const RuleContext& c) { return memberEntry(c, DataPaths::sharedProjects(), QStringLiteral("pid")); });
    rules.add(DataPaths::pattern(DataPaths::sharedProjects(), QStringLiteral("{pid}/tasks/{id}")),
              [](const RuleContext& c) { return sharedProjectItem(c, true); });
    rules.add(DataPaths::pattern(DataPaths::sharedProjects(), QStringLiteral("{pid}/notes/{id}")),
              [](const RuleContext& c) { return sharedProjectItem(c, false); });
    rules.add(DataPaths::pattern(DataPaths::sharedProjects(), QStringLiteral("{pid}/templates/{id}")),
              [](const RuleContext& c) { return sharedProjectItem(c, false); });
    // Events are written by the server; clients read them, and the owner
    // clears them when tearing the project down.
    rules.add(DataPaths::pattern(DataPaths::sharedProjects(), QStringLiteral("{pid}/activity/{id}")),
              [](const RuleContext& c) {
                  const QString pid = c.bound(QStringLiteral("pid"));
                  if (c.request.isRead())
                      return accessTo(c, infoOf(c, DataPaths::sharedProjects(), pid)).member;
                  if (c.request.operation == RuleOperation::remove)
                      return accessTo(c, infoBefore(c, DataPaths::sharedProjects(), pid)).owner;
                  return false;
              });

    rules.add(DataPaths::pattern(DataPaths::sharedTemplates(), QStringLiteral("{sid}/meta/info")), sharedTemplateInfo);
    rules.add(DataPaths::pattern(DataPaths::sharedTemplates(), QStringLiteral("{sid}/members/{m}")),
              [](const RuleContext& c) { return memberEntry(c, DataPaths::sharedTemplates(), QStringLiteral("sid")); });

    rules.add(DataPaths::pattern(DataPaths::userEmails(), QStringLiteral("{e}")), emailIndex);
    rules.add(DataPaths::pattern(DataPaths::friendCodes(), QStringLiteral("{code}")), friendCode);
    rules.add(DataPaths::pattern(DataPaths::friendRequests(), QStringLiteral("{id}")), friendRequest);
    rules.add(DataPaths::pattern(DataPaths::friends(), QStringLiteral("{id}")), friendship);
}

} // namespace mk
