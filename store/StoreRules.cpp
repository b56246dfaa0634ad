/*
 * Decides whether a caller may read or write a document in the shared parts of the store. One
 * predicate is registered per path pattern and works from the request alone: the caller, the
 * operation, the old and new data and the names bound from the path. For documents beneath a
 * shared project or template, infoOf fetches the tree's information document and accessTo turns it
 * into owner, member and permissions; the information documents themselves are judged by their
 * stored state. A predicate that answers false grants nothing, but another rule covering the same
 * path may still allow the request.
 */
#include "store/StoreRules.h"

#include "models/SharedProjectMember.h"

#include <QSet>

namespace mk {

using docdb::RuleContext;
using docdb::RuleOperation;

namespace {

const QString kInfo = QStringLiteral("meta/info");

// A missing document, a missing key and a value that is not a string all read as the empty string,
// so callers cannot tell them apart and test isEmpty() where it matters.
QString stringAt(const docdb::Map* data, const char* key)
{
    if (!data)
        return {};
    const docdb::Value* v = data->value(QString::fromLatin1(key));
    const QString* s = v ? v->asString() : nullptr;
    return s ? *s : QString();
}

// Entries that are not strings are skipped and the rest keep their order: ["a", 3, "b"] reads as
// "a", "b". A missing key gives an empty list.
QStringList stringsAt(const docdb::Map* data, const char* key)
{
    QStringList out;
    if (!data)
        return out;
    const docdb::Value* v = data->value(QString::fromLatin1(key));
    if (const docdb::Array* array = v ? v->asArray() : nullptr)
        for (const docdb::Value& e : *array)
            if (const QString* s = e.asString())
                out.append(*s);
    return out;
}

bool callerInList(const RuleContext& c, const QStringList& ids)
{
    for (const QString& id : ids)
        if (c.callerIs(id))
            return true;
    return false;
}

// The information document of a shared tree ("mk_shared_projects/{pid}" or
// "mk_shared_templates/{sid}") as the write would leave it.
std::optional<docdb::Map> infoOf(const RuleContext& c, const QString& root, const QString& id)
{
    // Without a lookup the tree's state is unknown; the empty answer becomes "no access" in
    // accessTo.
    if (!c.request.lookup)
        return std::nullopt;
    return c.request.lookup(docdb::ResourcePath::parse(root + QLatin1Char('/') + id + QLatin1Char('/') + kInfo));
}

// What the caller may do in one shared tree. Everything starts out denied, so an early return from
// accessTo grants nothing.
struct TreeAccess {
    bool owner = false;
    bool member = false;
    SharingPermissions permissions{false, false, false, false};
};

// Membership and permissions come from different fields: "memberIds" makes the caller a member,
// the caller's entry in "members" says what they may do. Someone listed in "memberIds" without
// such an entry is a member with no permissions: they can read a project's activity, but not its
// tasks.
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
    const docdb::Value* v = info->value(QStringLiteral("members"));
    if (const docdb::Array* array = v ? v->asArray() : nullptr) {
        for (const docdb::Value& e : *array) {
            const docdb::Map* map = e.asMap();
            if (!map || !c.callerIs(stringAt(map, "userId")))
                continue;
            // An entry that cannot be read leaves all permissions denied. An entry marked isOwner
            // gives full permissions but does not set a.owner, so rules that ask for the owner
            // still go by "ownerId".
            if (auto member = SharedProjectMember::from(*map))
                a.permissions = member->isOwner ? SharingPermissions::all() : member->permissions;
            // The first entry for the caller decides, readable or not; later duplicates are not
            // looked at.
            break;
        }
    }
    return a;
}

// The keys whose values differ between the old and the new document.
QSet<QString> changedKeys(const docdb::Map* before, const docdb::Map* after)
{
    QSet<QString> keys;
    // A missing document counts as an empty one, so on a create or a removal every key is reported
    // as changed.
    const docdb::Map empty;
    const docdb::Map& a = before ? *before : empty;
    const docdb::Map& b = after ? *after : empty;
    // Finds removed and altered keys; the second loop then needs to look for added ones only. From
    // {a: 1, b: 2} to {b: 3, c: 4} the first loop reports a and b, the second c.
    for (const auto& [k, v] : a)
        if (!b.contains(k) || !(*b.value(k) == v))
            keys.insert(k);
    for (const auto& [k, v] : b)
        if (!a.contains(k))
            keys.insert(k);
    return keys;
}

// A member leaving: only its own ids leave "memberIds" (and its entries
// "members"), nothing else changes.
bool isSelfRemoval(const RuleContext& c)
{
    const docdb::Map* before = c.request.oldData;
    const docdb::Map* after = c.request.newData;
    if (!before || !after)
        return false;
    for (const QString& key : changedKeys(before, after))
        if (key != QLatin1String("memberIds") && key != QLatin1String("members") && key != QLatin1String("updatedAt"))
            return false;
    const QStringList oldIds = stringsAt(before, "memberIds");
    const QStringList newIds = stringsAt(after, "memberIds");
    // An id that disappears has to be the caller's. With "o", "m1", "m2" stored and m1 calling,
    // leaving "o", "m2" passes, while leaving only "o" fails because m2 is not the caller.
    for (const QString& id : oldIds)
        if (!newIds.contains(id) && !c.callerIs(id))
            return false;
    // Nobody may be added in the same write.
    for (const QString& id : newIds)
        if (!oldIds.contains(id))
            return false;
    return true;
}

// The shared rule for a project's tasks, notes and templates. `completionAllowed` opens the
// narrower update path for members who may complete items but not edit them.
bool sharedProjectItem(const RuleContext& c, bool completionAllowed)
{
    const TreeAccess a = accessTo(c, infoOf(c, QStringLiteral("mk_shared_projects"), c.bound(QStringLiteral("pid"))));
    switch (c.request.operation) {
    case RuleOperation::get:
    case RuleOperation::list:
        return a.owner || (a.member && a.permissions.canView);
    case RuleOperation::create:
        // The owner needs no separate test here: accessTo makes the owner a member with full
        // permissions.
        return a.member && a.permissions.canAdd;
    case RuleOperation::update: {
        if (!a.member)
            return false;
        if (a.permissions.canEdit)
            return true;
        if (!completionAllowed || !a.permissions.canComplete)
            return false;
        // The fields that ticking an item may touch. Any subset will do, but one key outside the
        // set refuses the whole write: "isCompleted" with "updatedAt" passes, the same write with
        // a changed "title" does not. A new field written on completion has to be added here, or
        // members without canEdit can no longer tick.
        static const QSet<QString> completion{QStringLiteral("isCompleted"), QStringLiteral("completedAt"),
                                              QStringLiteral("completedBy"), QStringLiteral("completedByName"),
                                              QStringLiteral("kanbanColumn"), QStringLiteral("updatedAt")};
        for (const QString& key : changedKeys(c.request.oldData, c.request.newData))
            if (!completion.contains(key))
                return false;
        return true;
    }
    // Removing counts as editing; canAdd or canComplete is not enough.
    case RuleOperation::remove:
        return a.owner || (a.member && a.permissions.canEdit);
    }
    return false;
}

} // namespace

docdb::Rules StoreRules::all()
{
    docdb::Rules rules = docdb::Rules::defaults();
    addTo(rules);
    return rules;
}

// Adds to the caller's rule set and replaces nothing itself; all() calls it on top of the
// defaults.
void StoreRules::addTo(docdb::Rules& rules)
{
    // Display names are looked up by other users.
    rules.add(QStringLiteral("mk_users/{x}/profile/settings"), [](const RuleContext& c) { return c.request.isRead(); });

    // A member's reference to a shared project: the project's owner removes
    // it when tearing the project down (the member's own tree rule covers
    // the member).
    rules.add(QStringLiteral("mk_users/{m}/projects/{pid}"), [](const RuleContext& c) {
        if (c.request.operation != RuleOperation::remove)
            return false;
        const auto info = infoOf(c, QStringLiteral("mk_shared_projects"), c.bound(QStringLiteral("pid")));
        // Without an information document nobody is the owner, so this rule refuses. Unlike
        // shared-template links, members' references have to be removed while the project's record
        // can still be looked up.
        return info && accessTo(c, info).owner;
    });

    // A member's reference to a shared template: the template's owner links
    // and unlinks its members.
    rules.add(QStringLiteral("mk_users/{m}/shared_templates/{sid}"), [](const RuleContext& c) {
        if (c.request.isRead())
            return false; // the user's own tree rule covers the member
        const auto info = infoOf(c, QStringLiteral("mk_shared_templates"), c.bound(QStringLiteral("sid")));
        // Once the record is gone (the owner's teardown deletes it in the
        // same batch) only dangling links remain, and anyone may drop them.
        if (c.request.operation == RuleOperation::remove)
            return !info || accessTo(c, info).owner || c.callerIs(c.bound(QStringLiteral("m")));
        // The link is allowed only for a user the record already lists. Because infoOf sees the
        // record as the write leaves it, adding the member and the link in one batch satisfies
        // this.
        return info && accessTo(c, info).owner && stringsAt(&*info, "memberIds").contains(c.bound(QStringLiteral("m")));
    });

    // Shared projects.
    rules.add(QStringLiteral("mk_shared_projects/{pid}/meta/info"), [](const RuleContext& c) {
        const docdb::Map* stored = c.request.oldData;
        // Judged by the stored document, not through infoOf, which would show the result of this
        // very write: a caller putting their own id into "ownerId" would then pass as the owner.
        // Permissions stay denied because no branch below reads them.
        const TreeAccess before = [&] {
            TreeAccess a;
            if (!stored)
                return a;
            a.owner = c.callerIs(stringAt(stored, "ownerId"));
            a.member = a.owner || callerInList(c, stringsAt(stored, "memberIds"));
            return a;
        }();
        switch (c.request.operation) {
        case RuleOperation::get:
        case RuleOperation::list:
            return before.member;
        case RuleOperation::create: {
            const QString owner = stringAt(c.request.newData, "ownerId");
            // A new project starts with its creator as the sole member; a list such as "u1", "u2"
            // is refused, so others join through a later update.
            return c.callerIs(owner) && stringsAt(c.request.newData, "memberIds") == QStringList{owner};
        }
        // The owner may change anything except who the owner is. Other members may only leave,
        // even with canEdit.
        case RuleOperation::update:
            if (before.owner)
                return stringAt(c.request.newData, "ownerId") == stringAt(stored, "ownerId");
            return before.member && isSelfRemoval(c);
        case RuleOperation::remove:
            return before.owner;
        }
        return false;
    });
    rules.add(QStringLiteral("mk_shared_projects/{pid}/members/{m}"), [](const RuleContext& c) {
        const TreeAccess a = accessTo(c, infoOf(c, QStringLiteral("mk_shared_projects"), c.bound(QStringLiteral("pid"))));
        if (c.request.isRead())
            return a.member;
        if (c.request.operation == RuleOperation::remove)
            return a.owner || c.callerIs(c.bound(QStringLiteral("m")));
        return a.owner;
    });
    // Only tasks pass true: a member with canComplete but without canEdit can tick a task, yet
    // cannot change a note or a template.
    rules.add(QStringLiteral("mk_shared_projects/{pid}/tasks/{id}"), [](const RuleContext& c) { return sharedProjectItem(c, true); });
    rules.add(QStringLiteral("mk_shared_projects/{pid}/notes/{id}"), [](const RuleContext& c) { return sharedProjectItem(c, false); });
    rules.add(QStringLiteral("mk_shared_projects/{pid}/templates/{id}"), [](const RuleContext& c) { return sharedProjectItem(c, false); });
    rules.add(QStringLiteral("mk_shared_projects/{pid}/activity/{id}"), [](const RuleContext& c) {
        const TreeAccess a = accessTo(c, infoOf(c, QStringLiteral("mk_shared_projects"), c.bound(QStringLiteral("pid"))));
        switch (c.request.operation) {
        case RuleOperation::get:
        case RuleOperation::list:
            return a.member;
        case RuleOperation::create:
            // An entry has to carry the caller's own id as its actor, so no member can log an
            // action in another's name. Once written it cannot be altered, not even by the owner.
            return a.member && c.callerIs(stringAt(c.request.newData, "actorId"));
        case RuleOperation::update:
            return false;
        case RuleOperation::remove:
            return a.owner;
        }
        return false;
    });

    // Shared templates.
    rules.add(QStringLiteral("mk_shared_templates/{sid}/meta/info"), [](const RuleContext& c) {
        const docdb::Map* stored = c.request.oldData;
        TreeAccess before;
        if (stored) {
            // The full access is needed here, since the update branch also asks for canEdit. With
            // nothing stored, `before` keeps its denied defaults.
            before = accessTo(c, *stored);
        }
        switch (c.request.operation) {
        case RuleOperation::get:
        case RuleOperation::list:
            return before.member;
        case RuleOperation::create:
            return c.callerIs(stringAt(c.request.newData, "ownerId"));
        case RuleOperation::update: {
            if (before.owner)
                return stringAt(c.request.newData, "ownerId") == stringAt(stored, "ownerId");
            if (!before.member)
                return false;
            // Tested before canEdit, so that a member without edit rights can still leave.
            if (isSelfRemoval(c))
                return true;
            if (!before.permissions.canEdit)
                return false;
            // Editors may change the template's content but not its ownership or membership:
            // adding "u3" to "memberIds" is refused here.
            for (const QString& key : changedKeys(stored, c.request.newData))
                if (key == QLatin1String("ownerId") || key == QLatin1String("memberIds") || key == QLatin1String("members"))
                    return false;
            return true;
        }
        case RuleOperation::remove:
            return before.owner;
        }
        return false;
    });
    rules.add(QStringLiteral("mk_shared_templates/{sid}/members/{m}"), [](const RuleContext& c) {
        // Kept in its own variable because accessTo gives the same denied result for a missing
        // record and for a stranger, and the removal below has to tell the two apart.
        const auto info = infoOf(c, QStringLiteral("mk_shared_templates"), c.bound(QStringLiteral("sid")));
        const TreeAccess a = accessTo(c, info);
        if (c.request.isRead())
            return a.member;
        // As for references: entries of a record that no longer exists
        // (its owner's teardown batch deletes the information document) may go.
        if (c.request.operation == RuleOperation::remove)
            return !info || a.owner || c.callerIs(c.bound(QStringLiteral("m")));
        return a.owner;
    });

    // The e-mail index: single documents only, never listed.
    rules.add(QStringLiteral("mk_user_emails/{e}"), [](const RuleContext& c) {
        if (c.request.operation == RuleOperation::get)
            return true;
        if (c.request.operation == RuleOperation::list)
            return false;
        const QString email = c.request.caller.normalizedEmail();
        const docdb::Map* data = c.data();
        // A caller writes only the entry named by their own normalized e-mail, and it has to hold
        // their own user id. A caller without an e-mail can write none.
        return !email.isEmpty() && c.bound(QStringLiteral("e")) == email && c.callerIs(stringAt(data, "userId"));
    });

    // Friend requests.
    rules.add(QStringLiteral("mk_friend_requests/{id}"), [](const RuleContext& c) {
        const docdb::Map* before = c.request.oldData;
        const docdb::Map* after = c.request.newData;
        const QString email = c.request.caller.normalizedEmail();
        // The address counts only while "toUserId" is empty; once a user id is set, that id alone
        // names the recipient. The isEmpty() check on the caller's e-mail keeps a request with
        // neither recipient field from matching a caller who has no e-mail.
        auto party = [&](const docdb::Map* d) {
            const QString to = stringAt(d, "toUserId");
            return c.callerIs(stringAt(d, "fromUserId")) || c.callerIs(to)
                   || (to.isEmpty() && !email.isEmpty() && stringAt(d, "toEmail") == email);
        };
        switch (c.request.operation) {
        case RuleOperation::get:
        case RuleOperation::list:
            return party(before);
        case RuleOperation::create: {
            const QString fromEmail = stringAt(after, "fromEmail");
            // The sender's address may be left out, but when given it has to be the caller's own.
            return c.callerIs(stringAt(after, "fromUserId")) && stringAt(after, "status") == QLatin1String("pending")
                   && (fromEmail.isEmpty() || fromEmail == email);
        }
        case RuleOperation::update: {
            // The status moves from pending to accepted or declined by the recipient, from pending
            // to cancelled by the sender, and from accepted to removed by either. Both roles are
            // read from the stored request, so a write cannot name its own author as the
            // recipient.
            const QString was = stringAt(before, "status");
            const QString now = stringAt(after, "status");
            const bool sender = c.callerIs(stringAt(before, "fromUserId"));
            const bool recipient = c.callerIs(stringAt(before, "toUserId"))
                                   || (stringAt(before, "toUserId").isEmpty() && !email.isEmpty() && stringAt(before, "toEmail") == email);
            QSet<QString> changed = changedKeys(before, after);
            changed.remove(QStringLiteral("updatedAt"));
            if (was == QLatin1String("pending") && recipient
                && (now == QLatin1String("accepted") || now == QLatin1String("declined")))
                return true;
            // Each change the sender may make is struck from the set, and whatever remains refuses
            // the write. Cancelling leaves nothing over; a sender setting "accepted" leaves
            // "status" behind and is refused.
            if (was == QLatin1String("pending") && sender) {
                changed.remove(QStringLiteral("toDisplayName"));
                changed.remove(QStringLiteral("toEmail"));
                if (now == QLatin1String("cancelled"))
                    changed.remove(QStringLiteral("status"));
                return changed.isEmpty();
            }
            return was == QLatin1String("accepted") && now == QLatin1String("removed") && (sender || recipient);
        }
        case RuleOperation::remove:
            return c.callerIs(stringAt(before, "fromUserId"));
        }
        return false;
    });

    // Friendships.
    rules.add(QStringLiteral("mk_friends/{id}"), [](const RuleContext& c) {
        const QStringList users = stringsAt(c.data(), "userIds");
        // The pair is counted on creation only: "u1", "u2" created by u1 passes, a list of three
        // does not. Every other operation just needs the caller among the users.
        return callerInList(c, users) && (c.request.operation != RuleOperation::create || users.size() == 2);
    });
}

} // namespace mk
