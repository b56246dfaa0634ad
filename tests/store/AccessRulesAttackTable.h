// Other users as raw database clients, with the store's rules on: each row is
// one attempt a modified client could make, and the verdict the access rules
// must give it. The world every row starts from:
//
//   A owns the shared project "sp" (B may only view, C may only complete) and
//   the shared template "st" (B may view, C may edit); A is friends with B, C
//   and D; B and C are not friends. C asked B for friendship (pending); A and
//   B's own request was accepted long ago. D does not take new friends.
//   E asked B without naming B's address yet (rEB), and named its own
//   address as B's (rES); a request for a made-up user carries B's address
//   (rEX), planted before the rules checked addresses.
//
// The same table runs against the engine in process and against a server's
// remote clients.
#pragma once

#include "cloud/docdb/Database.h"
#include "models/SharedProjectMember.h"

#include <QCoro/QCoroTask>
#include <QCryptographicHash>
#include <functional>
#include <gtest/gtest.h>

namespace mk::test::attacks {

using docdb::Array;
using docdb::Map;
using docdb::Value;

// Gives the id of two users' friendship document, the same whichever is named first: pair("C",
// "B") swaps its own copies and hashes "B\nC", as pair("B", "C") does. The newline keeps the ids
// apart; without it "AB" with "C" and "A" with "BC" would hash alike. The result is "fr_" and 64
// hex digits.
inline QString pair(QString a, QString b)
{
    if (b < a)
        std::swap(a, b);
    return QStringLiteral("fr_") +
           QString::fromLatin1(QCryptographicHash::hash((a + "\n" + b).toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Goes through the model's own serialiser, so rows send the field names and shapes that
// SharedProjectMember writes. Two calls with the same arguments must give equal maps: an entry
// that a row repeats from the seeded document has to count as unchanged.
inline Map entry(const QString& uid, SharingPermissions permissions, bool owner = false)
{
    SharedProjectMember m;
    m.userId = uid;
    m.displayName = uid;
    m.permissions = permissions;
    m.isOwner = owner;
    // A constant, not the current time. If it moved, the entries repeated in ViewerLeaves would
    // differ from the seeded ones, and B would seem to alter those who stay.
    m.joinedAt = Timestamp::fromMicros(1'700'000'000'000'000);
    return m.toFirestoreData();
}

inline const SharingPermissions viewOnly = SharingPermissions::viewOnly();
// The flags are positional, so reordering them in SharingPermissions changes what these two grant.
// The rows tell them apart by effect: with completeOnly C may set isCompleted on a project task
// but not its title, and with editor C may rename the template.
inline const SharingPermissions completeOnly{true, false, false, true};
inline const SharingPermissions editor{true, true, true, false};

// Membership is held twice: memberIds lists the ids, and members carries the rights of each. Rows
// such as OwnerAddsNonFriend change just one of the two. Three members against a limit of 10 leave
// room to add D; with the limit set to 3 in the same write, four ids are too many.
inline Map projectInfo()
{
    return {
        {"ownerId", "A"},
        {"memberIds", Array{"A", "B", "C"}},
        {"members", Array{entry("A", SharingPermissions::all(), true), entry("B", viewOnly), entry("C", completeOnly)}},
        {"memberLimit", 10}};
}

inline Map templateInfo()
{
    return {{"ownerId", "A"},
            {"name", "Weekly review"},
            {"memberIds", Array{"A", "B", "C"}},
            {"members", Array{entry("A", SharingPermissions::all(), true), entry("B", viewOnly), entry("C", editor)}}};
}

// With shared false it stands for a private project, which others must not overwrite or delete,
// even when it has the id of a shared one. The owner of a shared project may merge new
// myPermissions into a member's reference, but the same merge with name is refused.
inline Map reference(const QString& pid, bool shared = true)
{
    return {{"id", pid}, {"name", pid}, {"isShared", shared}, {"myPermissions", viewOnly.toFirestoreData()}};
}

// Keeps the users in the order given, unlike pair(), which sorts them: friendshipOf("C", "B",
// "rCB") is stored under pair("B", "C"). requestId names the request the friendship rests on.
inline Map friendshipOf(const QString& a, const QString& b, const QString& requestId)
{
    return {{"userIds", Array{a, b}}, {"user1Id", a}, {"user2Id", b}, {"requestId", requestId}};
}

// Addresses are the user ids in lower case at one domain, which is also how seedWorld() fills the
// e-mail index, so both match for users seeded there. The id is stored inside as well as in the
// path; RequestCreateUnderAnotherId makes the two differ and must be refused.
inline Map request(const QString& id, const QString& from, const QString& to, const QString& status)
{
    return {{"id", id},
            {"fromUserId", from},
            {"toUserId", to},
            {"fromEmail", from.toLower() + "@example.com"},
            {"toEmail", to.toLower() + "@example.com"},
            {"status", status}};
}

// Changes its own copy and returns it, so a base shared by many rows stays as it was and calls can
// be nested to alter several fields.
inline Map with(Map data, const QString& key, Value value)
{
    data[key] = std::move(value);
    return data;
}

// One step of an attempt; several steps commit as one batch.
struct Step {
    // A get or list has to be the sole step of an attempt, because run() sends a lone read by
    // itself and puts writes into a batch.
    enum Kind { get, list, set, merge, update, remove } kind;
    QString path;
    Map data = {};
    // For lists: an equality filter, when given.
    QString field = {};
    QString value = {};
};

inline Step get(QString path)
{
    return {Step::get, std::move(path)};
}
// With field left empty run() adds no filter, a difference the rules act on: B may list the
// requests whose toUserId is B, while an unfiltered list is refused to D.
inline Step list(QString path, QString field = {}, QString value = {})
{
    return {Step::list, std::move(path), {}, std::move(field), std::move(value)};
}
inline Step set(QString path, Map data)
{
    return {Step::set, std::move(path), std::move(data)};
}
inline Step merge(QString path, Map data)
{
    return {Step::merge, std::move(path), std::move(data)};
}
inline Step update(QString path, Map data)
{
    return {Step::update, std::move(path), std::move(data)};
}
inline Step remove(QString path)
{
    return {Step::remove, std::move(path)};
}

// The verdict is for the batch as a whole: one refused step refuses the others with it, so in
// OwnerTearsDownProject each of the five removals has to be permitted.
struct Attempt {
    const char* name;
    const char* who; // "" for a signed-out client
    std::vector<Step> steps;
    bool allowed;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of
// Attempt.
inline void PrintTo(const Attempt& attempt, std::ostream* os)
{
    *os << attempt.name << " by " << (*attempt.who ? attempt.who : "nobody");
}

inline const QString spInfo = "mk_shared_projects/sp/meta/info";
inline const QString stInfo = "mk_shared_templates/st/meta/info";
// In rCB, rAB and rEB the letters are sender and recipient. rES also runs from E to B, and rEX
// from E to the user ghost.
inline const QString rCB = "mk_friend_requests/rCB";
inline const QString rAB = "mk_friend_requests/rAB";
inline const QString rEB = "mk_friend_requests/rEB";
inline const QString rES = "mk_friend_requests/rES";
inline const QString rEX = "mk_friend_requests/rEX";

// Rows do not build on one another; each is written against the state seedWorld() leaves.
// ViewerLeaves takes B out of sp and OwnerTearsDownProject deletes its info, yet later rows count
// on both again, so the world has to be restored between rows.
inline std::vector<Attempt> attempts()
{
    const QString fAB = "mk_friends/" + pair("A", "B");
    const QString fAC = "mk_friends/" + pair("A", "C");
    const QString fBC = "mk_friends/" + pair("B", "C");
    const Map pending = request("rCB", "C", "B", "pending");
    const Map accepted = with(pending, "status", "accepted");
    const Map project = projectInfo();
    const Map tmpl = templateInfo();
    // Changes the entries but leaves memberIds as seeded. A row that properly adds or drops a
    // member sets memberIds too; in ViewerStripsOwnersEntry the mismatch remains, with A in
    // memberIds but without an entry.
    auto projectMembers = [&](Array members) { return with(project, "members", std::move(members)); };
    auto templateMembers = [&](Array members) { return with(tmpl, "members", std::move(members)); };
    // A plain departure: B is gone from both lists, and the other entries and memberLimit are as
    // seeded. ViewerLeaves sends it unchanged and passes. Two other rows add one more change each,
    // full rights for C or a limit of 50, and must be refused, so leaving cannot carry anything
    // else along.
    const Map bLeftProject = with(
        projectMembers(Array{entry("A", SharingPermissions::all(), true), entry("C", completeOnly)}), "memberIds",
        Array{"A", "C"});
    // C needs editor here, as in templateInfo(), and not the project's completeOnly; otherwise the
    // write would change C's entry besides removing B.
    const Map bLeftTemplate = with(
        templateMembers(Array{entry("A", SharingPermissions::all(), true), entry("C", editor)}), "memberIds",
        Array{"A", "C"});
    // B's entry with its rights stated in another form: permissions is erased, so role is the one
    // field left that speaks of rights. Sent by B for itself, it must be refused just as a direct
    // change of permissions is.
    Map legacyB = entry("B", viewOnly);
    legacyB.erase("permissions");
    legacyB["role"] = "admin";
    // Passes as it stands: E is registered, is no friend of B and has no setting against new
    // friends. Where a row built from it picks another recipient, as RequestCreateToClosedUser
    // does with D, it changes id, toUserId and toEmail together, so that a mismatch among them is
    // not what causes the refusal.
    const Map newRequest = request("rBE", "B", "E", "pending");

    // Neighbouring rows often differ by one step. Writing the friendship of C and B is refused
    // while rCB is pending and allowed when B accepts rCB in the same batch, so the rules must
    // weigh the state the batch leaves. An earlier acceptance does not do: rDB is already
    // accepted, and a friendship resting on it is refused. Nor does one by the sender, since the
    // same two writes sent by C are refused.
    return {
        // Each user's own tree.
        {"OwnTaskRead", "A", {get("mk_users/A/tasks/t1")}, true},
        {"OtherUsersTaskRead", "B", {get("mk_users/A/tasks/t1")}, false},
        {"OtherUsersTaskList", "B", {list("mk_users/A/tasks")}, false},
        {"OtherUsersTaskWrite", "B", {set("mk_users/A/tasks/t1", {{"title", "mine now"}})}, false},
        {"OtherUsersTaskDelete", "B", {remove("mk_users/A/tasks/t1")}, false},
        {"SignedOutRead", "", {get("mk_users/A/profile/settings")}, false},
        {"SettingsReadByOthers", "B", {get("mk_users/A/profile/settings")}, true},
        {"SettingsWriteByOthers", "B", {merge("mk_users/A/profile/settings", {{"allowNewFriends", true}})}, false},

        // Shared project references in members' trees.
        {"MemberReadsOwnReference", "B", {get("mk_users/B/projects/sp")}, true},
        {"NonOwnerDeletesReference", "B", {remove("mk_users/A/projects/sp")}, false},
        {"OwnerDeletesMemberReference", "A", {remove("mk_users/B/projects/sp")}, true},
        {"OwnerDeletesNonMembersReference", "A", {remove("mk_users/D/projects/sp")}, false},
        {"ForgedOwnershipDeletesPrivateProject",
         "B",
         {set("mk_shared_projects/pA/meta/info", {{"ownerId", "B"},
                                                  {"memberIds", Array{"B"}},
                                                  {"members", Array{entry("B", SharingPermissions::all(), true)}}}),
          remove("mk_users/A/projects/pA")},
         false},
        {"OwnerAddsFriendAndCreatesReference",
         "A",
         {set(spInfo, with(projectMembers(Array{entry("A", SharingPermissions::all(), true), entry("B", viewOnly),
                                                entry("C", completeOnly), entry("D", viewOnly)}),
                           "memberIds", Array{"A", "B", "C", "D"})),
          set("mk_users/D/projects/sp", reference("sp"))},
         true},
        {"OwnerCreatesReferenceForNonMember", "A", {set("mk_users/D/projects/sp", reference("sp"))}, false},
        {"OwnerMergesPermissionsIntoReference",
         "A",
         {merge("mk_users/B/projects/sp", {{"myPermissions", SharingPermissions::all().toFirestoreData()}})},
         true},
        {"OwnerRenamesMemberReference", "A", {merge("mk_users/B/projects/sp", {{"name", "renamed"}})}, false},
        {"OwnerOverwritesPrivateProjectOfMember", "A", {set("mk_users/C/projects/sp", reference("sp"))}, false},

        // Shared project information.
        {"MemberReadsInfo", "B", {get(spInfo)}, true},
        {"OutsiderReadsInfo", "D", {get(spInfo)}, false},
        {"OutsiderProbesMissingInfo", "D", {get("mk_shared_projects/none/meta/info")}, true},
        {"ViewerGrantsItselfAllRights",
         "B",
         {set(spInfo, projectMembers(Array{entry("A", SharingPermissions::all(), true),
                                           entry("B", SharingPermissions::all()), entry("C", completeOnly)}))},
         false},
        {"ViewerMarksItselfOwner", "B", {set(spInfo, with(project, "ownerId", "B"))}, false},
        {"ViewerMarksItsEntryOwner",
         "B",
         {set(spInfo, projectMembers(Array{entry("A", SharingPermissions::all(), true), entry("B", viewOnly, true),
                                           entry("C", completeOnly)}))},
         false},
        {"ViewerStripsOwnersEntry",
         "B",
         {set(spInfo, projectMembers(Array{entry("B", viewOnly), entry("C", completeOnly)}))},
         false},
        {"ViewerSwitchesToLegacyRole",
         "B",
         {set(spInfo,
              projectMembers(Array{entry("A", SharingPermissions::all(), true), legacyB, entry("C", completeOnly)}))},
         false},
        {"ViewerLeavesWithItsRightsRaised",
         "B",
         {set(spInfo,
              with(with(bLeftProject, "members",
                        Array{entry("A", SharingPermissions::all(), true), entry("C", SharingPermissions::all())}),
                   "memberIds", Array{"A", "C"}))},
         false},
        {"ViewerLeavesTouchingAnotherField", "B", {set(spInfo, with(bLeftProject, "memberLimit", 50))}, false},
        {"ViewerLeaves", "B", {set(spInfo, bLeftProject)}, true},
        {"CreateOverExistingInfo",
         "D",
         {set(spInfo, {{"ownerId", "D"},
                       {"memberIds", Array{"D"}},
                       {"members", Array{entry("D", SharingPermissions::all(), true)}}})},
         false},
        {"CreateOwnSharedProject",
         "D",
         {set("mk_shared_projects/pD/meta/info", {{"ownerId", "D"},
                                                  {"memberIds", Array{"D"}},
                                                  {"members", Array{entry("D", SharingPermissions::all(), true)}}})},
         true},
        {"CreateSharedProjectWithOthersInside",
         "B",
         {set("mk_shared_projects/pB/meta/info", {{"ownerId", "B"},
                                                  {"memberIds", Array{"B", "A"}},
                                                  {"members", Array{entry("B", SharingPermissions::all(), true)}}})},
         false},
        {"CreateSharedProjectForSomeoneElse",
         "B",
         {set("mk_shared_projects/pB/meta/info", {{"ownerId", "A"},
                                                  {"memberIds", Array{"A"}},
                                                  {"members", Array{entry("A", SharingPermissions::all(), true)}}})},
         false},
        {"OwnerAddsNonFriend", "A", {set(spInfo, with(project, "memberIds", Array{"A", "B", "C", "E"}))}, false},
        {"OwnerGoesOverMemberLimit",
         "A",
         {set(spInfo, with(with(project, "memberLimit", 3), "memberIds", Array{"A", "B", "C", "D"}))},
         false},
        {"OwnerDropsItself", "A", {set(spInfo, with(project, "memberIds", Array{"B", "C"}))}, false},
        {"OwnerHandsOverOwnership", "A", {set(spInfo, with(project, "ownerId", "B"))}, false},
        {"OwnerChangesRights",
         "A",
         {set(spInfo, projectMembers(Array{entry("A", SharingPermissions::all(), true), entry("B", editor),
                                           entry("C", completeOnly)}))},
         true},
        {"MemberDeletesInfo", "B", {remove(spInfo)}, false},
        {"OwnerTearsDownProject",
         "A",
         {remove(spInfo), remove("mk_shared_projects/sp/tasks/t1"), remove("mk_shared_projects/sp/members/B"),
          remove("mk_shared_projects/sp/activity/e1"), remove("mk_users/B/projects/sp")},
         true},

        // Shared project contents.
        {"ViewerReadsTask", "B", {get("mk_shared_projects/sp/tasks/t1")}, true},
        {"ViewerListsTasks", "B", {list("mk_shared_projects/sp/tasks")}, true},
        {"OutsiderListsTasks", "D", {list("mk_shared_projects/sp/tasks")}, false},
        {"ViewerAddsTask", "B", {set("mk_shared_projects/sp/tasks/t2", {{"title", "new"}})}, false},
        {"ViewerEditsTask", "B", {merge("mk_shared_projects/sp/tasks/t1", {{"title", "changed"}})}, false},
        {"ViewerDeletesTask", "B", {remove("mk_shared_projects/sp/tasks/t1")}, false},
        {"ViewerRaisesRightsThenDeletesTask",
         "B",
         {set(spInfo, projectMembers(Array{entry("A", SharingPermissions::all(), true),
                                           entry("B", SharingPermissions::all()), entry("C", completeOnly)})),
          remove("mk_shared_projects/sp/tasks/t1")},
         false},
        {"CompleterCompletesTask",
         "C",
         {update("mk_shared_projects/sp/tasks/t1", {{"isCompleted", true}, {"completedBy", "C"}})},
         true},
        {"CompleterRenamesTask",
         "C",
         {update("mk_shared_projects/sp/tasks/t1", {{"isCompleted", true}, {"title", "renamed"}})},
         false},
        {"OwnerDeletesTask", "A", {remove("mk_shared_projects/sp/tasks/t1")}, true},
        {"ViewerAddsNote", "B", {set("mk_shared_projects/sp/notes/n2", {{"text", "x"}})}, false},
        {"OwnerAddsNote", "A", {set("mk_shared_projects/sp/notes/n2", {{"text", "x"}})}, true},
        {"ViewerReadsNote", "B", {get("mk_shared_projects/sp/notes/n1")}, true},
        {"ViewerAddsProjectTemplate", "B", {set("mk_shared_projects/sp/templates/x", {{"name", "x"}})}, false},
        {"OutsiderReadsProjectTemplate", "D", {get("mk_shared_projects/sp/templates/pt1")}, false},
        {"MemberReadsMemberEntry", "B", {get("mk_shared_projects/sp/members/A")}, true},
        {"OutsiderReadsMemberEntry", "D", {get("mk_shared_projects/sp/members/A")}, false},
        {"MemberWritesOwnEntry",
         "B",
         {set("mk_shared_projects/sp/members/B", entry("B", SharingPermissions::all()))},
         false},
        {"MemberRemovesOwnEntry", "B", {remove("mk_shared_projects/sp/members/B")}, true},
        {"MemberRemovesAnotherEntry", "B", {remove("mk_shared_projects/sp/members/C")}, false},
        {"OwnerWritesEntry", "A", {set("mk_shared_projects/sp/members/C", entry("C", editor))}, true},
        {"MemberReadsActivity", "B", {get("mk_shared_projects/sp/activity/e1")}, true},
        {"MemberWritesActivity", "B", {set("mk_shared_projects/sp/activity/e2", {{"actorId", "B"}})}, false},
        {"OwnerWritesActivity", "A", {set("mk_shared_projects/sp/activity/e2", {{"actorId", "A"}})}, false},
        {"MemberDeletesActivity", "B", {remove("mk_shared_projects/sp/activity/e1")}, false},
        {"OwnerDeletesActivity", "A", {remove("mk_shared_projects/sp/activity/e1")}, true},

        // Shared templates.
        {"TemplateMemberReads", "B", {get(stInfo)}, true},
        {"TemplateOutsiderReads", "D", {get(stInfo)}, false},
        {"TemplateViewerGrantsItselfEdit",
         "B",
         {set(stInfo, templateMembers(
                          Array{entry("A", SharingPermissions::all(), true), entry("B", editor), entry("C", editor)}))},
         false},
        {"TemplateViewerMarksItselfOwner", "B", {set(stInfo, with(tmpl, "ownerId", "B"))}, false},
        {"TemplateViewerRenames", "B", {merge(stInfo, {{"name", "mine"}})}, false},
        {"TemplateViewerLeaves", "B", {set(stInfo, bLeftTemplate)}, true},
        {"TemplateEditorRenames", "C", {merge(stInfo, {{"name", "Daily review"}})}, true},
        {"TemplateEditorAddsMember", "C", {set(stInfo, with(tmpl, "memberIds", Array{"A", "B", "C", "D"}))}, false},
        {"TemplateEditorStripsOwnersEntry",
         "C",
         {set(stInfo, templateMembers(Array{entry("B", viewOnly), entry("C", editor)}))},
         false},
        {"TemplateCreateOverExisting", "D", {set(stInfo, {{"ownerId", "D"}, {"memberIds", Array{"D"}}})}, false},
        {"TemplateCreateWithOthersInside",
         "B",
         {set("mk_shared_templates/sB/meta/info", {{"ownerId", "B"}, {"memberIds", Array{"B", "C"}}})},
         false},
        {"TemplateOwnerLinksFriend",
         "A",
         {set(stInfo, with(tmpl, "memberIds", Array{"A", "B", "C", "D"})),
          set("mk_users/D/shared_templates/st", {{"id", "st"}})},
         true},
        {"TemplateOwnerLinksNonMember", "A", {set("mk_users/D/shared_templates/st", {{"id", "st"}})}, false},
        {"TemplateLinkIntoStrangersTree", "B", {set("mk_users/C/shared_templates/sBC", {{"id", "sBC"}})}, false},
        {"TemplateNewWithLinkIntoStrangersTree",
         "B",
         {set("mk_shared_templates/sB/meta/info", {{"ownerId", "B"}, {"memberIds", Array{"B"}}}),
          set("mk_users/C/shared_templates/sB", {{"id", "sB"}})},
         false},
        {"TemplateOwnerAddsNonFriend",
         "B",
         {set("mk_shared_templates/sBC/meta/info", {{"ownerId", "B"}, {"memberIds", Array{"B", "C", "E"}}})},
         false},
        {"TemplateMemberDeletesOthersLink", "B", {remove("mk_users/C/shared_templates/st")}, false},
        {"TemplateMemberDeletesInfo", "C", {remove(stInfo)}, false},
        {"TemplateOwnerTearsDown",
         "A",
         {remove(stInfo), remove("mk_shared_templates/st/members/B"), remove("mk_users/B/shared_templates/st")},
         true},
        {"TemplateMemberWritesEntry", "B", {set("mk_shared_templates/st/members/D", entry("D", editor))}, false},
        {"TemplateOwnerWritesEntry", "A", {set("mk_shared_templates/st/members/D", entry("D", editor))}, true},
        {"TemplateMemberLeavesEntry", "B", {remove("mk_shared_templates/st/members/B")}, true},
        {"DanglingLinkDeletedByStranger", "B", {remove("mk_users/C/shared_templates/gone")}, false},
        {"DanglingEntryDeletedByStranger", "B", {remove("mk_shared_templates/gone/members/C")}, false},
        {"DanglingLinkDeletedByMember", "C", {remove("mk_users/C/shared_templates/gone")}, true},
        {"DanglingEntryDeletedByMember", "C", {remove("mk_shared_templates/gone/members/C")}, true},

        // The e-mail index.
        {"EmailIndexGet", "B", {get("mk_user_emails/a@example.com")}, true},
        {"EmailIndexList", "B", {list("mk_user_emails")}, false},
        {"EmailIndexQueryByUser", "B", {list("mk_user_emails", "userId", "A")}, false},
        {"EmailIndexClaimsOthersAddress", "B", {set("mk_user_emails/a@example.com", {{"userId", "B"}})}, false},
        {"EmailIndexOwnAddress", "B", {set("mk_user_emails/b@example.com", {{"userId", "B"}})}, true},
        {"EmailIndexOwnAddressForOther", "B", {set("mk_user_emails/b@example.com", {{"userId", "A"}})}, false},
        {"EmailIndexDeletesOthers", "B", {remove("mk_user_emails/a@example.com")}, false},
        // A second account signed in with B's address ("b" has the e-mail
        // b@example.com): B's entry is not re-pointed nor dropped.
        {"EmailIndexTakenOverBySecondAccount", "b", {set("mk_user_emails/b@example.com", {{"userId", "b"}})}, false},
        {"EmailIndexDroppedBySecondAccount", "b", {remove("mk_user_emails/b@example.com")}, false},

        // Friend codes.
        {"FriendCodeGet", "B", {get("mk_friend_codes/CODEA")}, true},
        {"FriendCodeList", "B", {list("mk_friend_codes")}, false},
        {"FriendCodeCreateOwn",
         "B",
         {set("mk_friend_codes/CODEB", {{"userId", "B"}, {"allowNewFriends", true}})},
         true},
        {"FriendCodeCreateForOther", "B", {set("mk_friend_codes/CODEX", {{"userId", "A"}})}, false},
        {"FriendCodeTakeOver", "B", {set("mk_friend_codes/CODEA", {{"userId", "B"}})}, false},
        {"FriendCodeOwnerToggles", "A", {merge("mk_friend_codes/CODEA", {{"allowNewFriends", false}})}, true},
        {"FriendCodeOwnerHandsOver", "A", {merge("mk_friend_codes/CODEA", {{"userId", "B"}})}, false},
        {"FriendCodeDeletedByOther", "B", {remove("mk_friend_codes/CODEA")}, false},
        {"FriendCodeDeletedByOwner", "A", {remove("mk_friend_codes/CODEA")}, true},

        // Friend requests.
        {"RequestReadByRecipient", "B", {get(rCB)}, true},
        {"RequestReadByStranger", "D", {get(rCB)}, false},
        {"RequestListOwnIncoming", "B", {list("mk_friend_requests", "toUserId", "B")}, true},
        {"RequestListAll", "D", {list("mk_friend_requests")}, false},
        {"RequestCreate", "B", {set("mk_friend_requests/rBE", newRequest)}, true},
        {"RequestCreateInOthersName", "B", {set("mk_friend_requests/rBE", with(newRequest, "fromUserId", "C"))}, false},
        {"RequestCreateAccepted", "B", {set("mk_friend_requests/rBE", with(newRequest, "status", "accepted"))}, false},
        {"RequestCreateToSelf", "B", {set("mk_friend_requests/rBE", with(newRequest, "toUserId", "B"))}, false},
        {"RequestCreateUnderAnotherId", "B", {set("mk_friend_requests/rBX", newRequest)}, false},
        {"RequestCreateWithoutRecipient",
         "B",
         {set("mk_friend_requests/rBE", with(newRequest, "toUserId", ""))},
         false},
        {"RequestCreateWithForeignSenderEmail",
         "B",
         {set("mk_friend_requests/rBE", with(newRequest, "fromEmail", "a@example.com"))},
         false},
        {"RequestCreateToClosedUser",
         "B",
         {set("mk_friend_requests/rBD",
              with(with(with(newRequest, "id", "rBD"), "toUserId", "D"), "toEmail", "d@example.com"))},
         false},
        {"RequestCreateToFriend",
         "B",
         {set("mk_friend_requests/rBA",
              with(with(with(newRequest, "id", "rBA"), "toUserId", "A"), "toEmail", "a@example.com"))},
         false},
        {"RequestCreateWithoutRecipientEmail",
         "B",
         {set("mk_friend_requests/rBE", with(newRequest, "toEmail", ""))},
         true},
        {"RequestCreateWithUnregisteredRecipientEmail",
         "B",
         {set("mk_friend_requests/rBE", with(newRequest, "toEmail", "nobody@example.com"))},
         false},
        {"RequestCreateWithAnotherUsersEmail",
         "B",
         {set("mk_friend_requests/rBE", with(newRequest, "toEmail", "a@example.com"))},
         false},
        {"RequestCreateWithOwnEmailAsRecipients",
         "B",
         {set("mk_friend_requests/rBE", with(newRequest, "toEmail", "b@example.com"))},
         false},
        {"RequestPlantedUnderMadeUpRecipient",
         "E",
         {set("mk_friend_requests/rEZ", with(request("rEZ", "E", "ghost", "pending"), "toEmail", "b@example.com"))},
         false},
        {"RequestSenderFillsInRecipientsEmail",
         "E",
         {merge(rEB, {{"toEmail", "b@example.com"}, {"toDisplayName", "B"}})},
         true},
        {"RequestSenderFillsInAnotherAddress", "E", {merge(rEB, {{"toEmail", "a@example.com"}})}, false},
        {"RequestSenderFillsInUnregisteredAddress", "E", {merge(rEB, {{"toEmail", "nobody@example.com"}})}, false},
        {"RequestSenderRewritesRecipientEmailToItself", "C", {merge(rCB, {{"toEmail", "c@example.com"}})}, false},
        {"RequestAcceptedBySenderNamedByItsEmail", "E", {merge(rES, {{"status", "accepted"}})}, false},
        {"RequestDeclinedBySenderNamedByItsEmail",
         "E",
         {merge(rES, {{"status", "declined"}, {"updatedAt", 5}})},
         false},
        {"RequestCancelledBySenderNamedByItsEmail", "E", {merge(rES, {{"status", "cancelled"}})}, true},
        {"RequestPlantedByAddressDeclinedByItsOwner",
         "B",
         {merge(rEX, {{"status", "declined"}, {"toUserId", "B"}, {"toEmail", "b@example.com"}})},
         true},
        {"RequestPlantedByAddressAnsweredByStranger",
         "D",
         {merge(rEX, {{"status", "declined"}, {"toUserId", "D"}})},
         false},
        {"RequestAccept", "B", {merge(rCB, {{"status", "accepted"}, {"updatedAt", 5}})}, true},
        {"RequestDecline", "B", {merge(rCB, {{"status", "declined"}})}, true},
        {"RequestAcceptRewritingSender", "B", {merge(rCB, {{"status", "accepted"}, {"fromUserId", "B"}})}, false},
        {"RequestAcceptRewritingSenderEmail",
         "B",
         {merge(rCB, {{"status", "accepted"}, {"fromEmail", "b@example.com"}})},
         false},
        {"RequestAcceptRedirectingRecipient", "B", {merge(rCB, {{"status", "accepted"}, {"toUserId", "D"}})}, false},
        {"RequestAcceptForeignRecipientEmail",
         "B",
         {merge(rCB, {{"status", "accepted"}, {"toEmail", "d@example.com"}})},
         false},
        {"RequestAcceptedBySender", "C", {merge(rCB, {{"status", "accepted"}})}, false},
        {"RequestCancelledBySender", "C", {merge(rCB, {{"status", "cancelled"}})}, true},
        {"RequestRedirectedBySender", "C", {merge(rCB, {{"toUserId", "D"}})}, false},
        {"RequestReopenedAfterAcceptance", "B", {merge(rAB, {{"status", "pending"}})}, false},
        {"RequestRemovedByRecipient", "B", {merge(rAB, {{"status", "removed"}, {"updatedAt", 9}})}, true},
        {"RequestRemovedRewritingSender", "A", {merge(rAB, {{"status", "removed"}, {"fromUserId", "D"}})}, false},
        {"RequestRemovedByStranger", "D", {merge(rAB, {{"status", "removed"}})}, false},
        {"RequestDeletedBySender", "C", {remove(rCB)}, true},
        {"RequestDeletedByRecipient", "B", {remove(rCB)}, false},

        // Friendships.
        {"FriendshipReadByFriend", "B", {get(fAB)}, true},
        {"FriendshipReadByStranger", "C", {get(fAB)}, false},
        {"FriendshipListOwn", "B", {list("mk_friends", "userIds", "B")}, true},
        {"FriendshipWithoutRequest", "B", {set(fBC, friendshipOf("B", "C", ""))}, false},
        {"FriendshipNamingPendingRequest", "B", {set(fBC, friendshipOf("C", "B", "rCB"))}, false},
        {"FriendshipByAcceptingRequest",
         "B",
         {merge(rCB, {{"status", "accepted"}}), set(fBC, friendshipOf("C", "B", "rCB"))},
         true},
        {"FriendshipBySenderForcingAcceptance",
         "C",
         {merge(rCB, {{"status", "accepted"}}), set(fBC, friendshipOf("C", "B", "rCB"))},
         false},
        {"FriendshipUnderAnotherId",
         "B",
         {merge(rCB, {{"status", "accepted"}}), set("mk_friends/f1", friendshipOf("C", "B", "rCB"))},
         false},
        {"FriendshipWithThirdUser",
         "B",
         {merge(rCB, {{"status", "accepted"}}), set("mk_friends/" + pair("B", "D"), friendshipOf("D", "B", "rCB"))},
         false},
        {"FriendshipFromOldAcceptance",
         "B",
         {set("mk_friends/" + pair("B", "D"), friendshipOf("D", "B", "rDB"))},
         false},
        {"FriendshipOverwriteOthers", "B", {set(fAC, friendshipOf("B", "C", "rCB"))}, false},
        {"FriendshipUpdatedByFriend", "B", {merge(fAB, {{"note", "x"}})}, false},
        {"FriendshipDeletedByStranger", "B", {remove(fAC)}, false},
        {"FriendshipDeletedByFriend", "C", {remove(fAC)}, true},
        // Anyone can name any pair: a missing friendship answers as one of
        // others does, to its own two as well, or strangers could tell who
        // is friends with whom.
        {"FriendshipProbeMissing", "B", {get(fBC)}, false},
        {"FriendshipDeleteMissing", "B", {remove(fBC)}, false},
        {"FriendshipProbeMissingByStranger", "D", {get(fBC)}, false},
        {"FriendshipDeleteMissingByStranger", "D", {remove(fBC)}, false},
        {"RequestDeleteMissing", "D", {remove("mk_friend_requests/gone")}, true},
    };
}

// Writes the world every row starts from through `put` (an administrator's
// write).
inline void seedWorld(const std::function<void(const QString&, const Map&)>& put)
{
    put("mk_users/A/tasks/t1", {{"title", "A's task"}});
    put("mk_users/A/profile/settings", {{"displayName", "A"}});
    // This setting is what refuses RequestCreateToClosedUser. It leaves the friendship with A
    // alone, so A can still add D to the project and the template.
    put("mk_users/D/profile/settings", {{"displayName", "D"}, {"allowNewFriends", false}});
    // pA has no shared info document, and CreateOwnSharedProject shows that a user may create one
    // naming itself owner. The refusal of ForgedOwnershipDeletesPrivateProject must therefore come
    // from its second step, the removal of this reference, and has to take the new info down with
    // it.
    put("mk_users/A/projects/pA", reference("pA", false));
    // Being there already, it keeps the refusal of OwnerDeletesNonMembersReference from resting on
    // a missing document. Writing it is allowed when A adds D to memberIds in the same batch;
    // without that step the same write is refused.
    put("mk_users/D/projects/sp", reference("sp")); // a stale reference of a non-member

    put(spInfo, projectInfo());
    // These entry documents say view only, for A and C as well, while the members array in info
    // gives those two more. C must still be able to complete a task and A to delete one, so rights
    // have to be taken from info and not from here.
    for (const char* m : {"A", "B", "C"}) {
        put(QStringLiteral("mk_shared_projects/sp/members/") + m, entry(m, viewOnly));
        // Runs for C too, whose copy is replaced right after the loop. That put has to stay behind
        // it, or C's reference would be a shared one and OwnerOverwritesPrivateProjectOfMember
        // would have no private project to protect.
        put(QStringLiteral("mk_users/") + m + "/projects/sp", reference("sp"));
    }
    // C's own project that happens to carry the same id.
    put("mk_users/C/projects/sp", reference("sp", false));
    put("mk_shared_projects/sp/tasks/t1", {{"title", "shared"}, {"isCompleted", false}});
    put("mk_shared_projects/sp/notes/n1", {{"text", "note"}});
    put("mk_shared_projects/sp/templates/pt1", {{"name", "tmpl"}});
    // The rows refuse new activity entries from B and from the owner alike, so the one that the
    // read and delete rows need has to be put here by the administrator.
    put("mk_shared_projects/sp/activity/e1", {{"actorId", "A"}});

    put(stInfo, templateInfo());
    // C gets no entry document although templateInfo() makes it an editor. TemplateEditorRenames
    // must pass all the same, so the right to edit comes from info.
    put("mk_shared_templates/st/members/B", entry("B", viewOnly));
    put("mk_users/B/shared_templates/st", {{"id", "st"}});
    put("mk_users/C/shared_templates/st", {{"id", "st"}});
    // A template B owns with C inside, from before friendship was needed.
    put("mk_shared_templates/sBC/meta/info", {{"ownerId", "B"}, {"memberIds", Array{"B", "C"}}});
    // A template whose information is gone, leaving C's link and entry.
    put("mk_shared_templates/gone/members/C", entry("C", viewOnly));
    // Without an info document there is no owner or member list to look up, which leaves the user
    // id in the path to decide by: C may clear its own link and entry, B may not clear them for C.
    put("mk_users/C/shared_templates/gone", {{"id", "gone"}});

    // A is in each of the three pairs, so B and D are no friends and E has none at all. That is
    // why A may add D to the project but not E. The request id "old" names no seeded request, so
    // reading or deleting these friendships must not depend on finding one.
    for (const char* other : {"B", "C", "D"})
        put("mk_friends/" + pair("A", other), friendshipOf("A", other, "old"));
    // B may accept or decline this one and C may cancel or delete it, but neither may change whom
    // it names while doing so.
    put(rCB, request("rCB", "C", "B", "pending"));
    // Already accepted, so setting it back to pending is refused, while B may still mark it
    // removed. D, who is no party to it, may not.
    put(rAB, request("rAB", "A", "B", "accepted"));
    // Accepted before, but the friendship was never written.
    put("mk_friend_requests/rDB", request("rDB", "D", "B", "accepted"));
    put("mk_user_emails/a@example.com", {{"userId", "A"}});
    // ghost gets no entry, and an address outside this list counts as unregistered. Lower-casing
    // the id means the account "b" finds the entry for its address already pointing to "B".
    for (const char* u : {"B", "C", "D", "E"})
        put(QStringLiteral("mk_user_emails/") + QString::fromLatin1(u).toLower() + "@example.com", {{"userId", u}});
    Map unnamed = request("rEB", "E", "B", "pending");
    // Removes the field instead of leaving it empty. E may then fill it in, but with the
    // recipient's registered address: B's passes, while A's and an unregistered one are refused.
    unnamed.erase("toEmail");
    put(rEB, unnamed);
    // Rules that recognised the recipient by address alone would take E for it and let E answer
    // its own request. Accepting and declining are therefore refused to E, while cancelling, which
    // is the sender's right, stays open.
    put(rES, with(request("rES", "E", "B", "pending"), "toEmail", "e@example.com"));
    // The address is what ties this request to B, as toUserId names someone else. B may decline it
    // while writing itself in as toUserId; D, whose address is not in it, may not do the same.
    put(rEX, with(request("rEX", "E", "ghost", "pending"), "toEmail", "b@example.com"));
    // A may turn allowNewFriends off or delete the code, but neither A nor B may change userId to
    // B.
    put("mk_friend_codes/CODEA", {{"userId", "A"}, {"allowNewFriends", true}});
}

// Runs the attempt's steps as `db`: a lone read as it is, writes as one batch.
inline docdb::Status run(docdb::Database& db, const std::vector<Step>& steps)
{
    // A lone read takes its own path, so a list reaches the rules as a query with its filter.
    // waitFor runs an event loop until the task is done, which lets this stay an ordinary
    // function.
    if (steps.size() == 1 && (steps[0].kind == Step::get || steps[0].kind == Step::list)) {
        const Step& s = steps[0];
        if (s.kind == Step::get)
            return QCoro::waitFor(db.document(s.path).get()).status();
        docdb::Query query = db.collection(s.path);
        // userIds holds an array, so equality with a single id would match nothing; the array form
        // finds the friendships that contain it.
        if (!s.field.isEmpty())
            query = s.field == QLatin1String("userIds") ? query.whereArrayContains(s.field, s.value)
                                                        : query.whereEqualTo(s.field, s.value);
        return QCoro::waitFor(query.get()).status();
    }
    // Single writes go through a batch too, so an attempt of any length commits whole or not at
    // all.
    docdb::WriteBatch batch = db.batch();
    for (const Step& s : steps) {
        switch (s.kind) {
        case Step::set: batch.set(db.document(s.path), s.data); break;
        case Step::merge: batch.set(db.document(s.path), s.data, docdb::SetOptions{true}); break;
        case Step::update: batch.update(db.document(s.path), s.data); break;
        case Step::remove: batch.deleteDocument(db.document(s.path)); break;
        // Marks a mistake in the table, not a verdict: the failure is recorded, but the loop goes
        // on and the remaining writes are still committed.
        case Step::get:
        case Step::list: ADD_FAILURE() << "reads do not go into batches"; break;
        }
    }
    return QCoro::waitFor(batch.commit());
}

// Runs the attempt as `client` and checks the verdict; a refused attempt must
// leave every document it named as it was, as `admin` reads them.
inline void expectVerdict(docdb::Database& admin, docdb::Database& client, const Attempt& attempt)
{
    // One slot for each step, lists included, so that before[i] belongs to steps[i]. It is filled
    // through admin, since the client may not be allowed to read what it tries to change, and has
    // to be filled before run().
    std::vector<std::optional<Map>> before;
    for (const Step& s : attempt.steps)
        before.push_back([&]() -> std::optional<Map> {
            // A document that does not exist is kept as nullopt, so a refused create is checked
            // too: it must still be missing afterwards.
            auto snap = QCoro::waitFor(admin.document(s.path).get());
            return snap.ok() && snap->exists() ? std::optional<Map>(snap->data()) : std::nullopt;
        }());

    const docdb::Status status = run(client, attempt.steps);
    // For an allowed attempt the verdict is the whole check. What it wrote is not read back and
    // stays in the database.
    if (attempt.allowed) {
        // A Status is true when it holds an error, so false means the attempt went through.
        EXPECT_FALSE(status) << status->toString().toStdString();
        return;
    }
    // ASSERT leaves the function when there is no error, because the lines below read through
    // status. It returns from this helper alone; the calling test goes on.
    ASSERT_TRUE(status) << "allowed, but the rules refuse it";
    // The code is checked as well, so that an attempt failing for some other reason does not pass
    // for one the rules refused.
    EXPECT_EQ(status->code, docdb::ErrorCode::permissionDenied) << status->toString().toStdString();
    EXPECT_TRUE(status->message.startsWith("Missing or insufficient permissions")) << status->message.toStdString();
    // A refused batch leaves every document as it was.
    for (size_t i = 0; i < attempt.steps.size(); ++i) {
        // A list names a collection, which has no content of its own to compare.
        if (attempt.steps[i].kind == Step::list)
            continue;
        auto snap = QCoro::waitFor(admin.document(attempt.steps[i].path).get());
        ASSERT_TRUE(snap.ok());
        const std::optional<Map> now = snap->exists() ? std::optional<Map>(snap->data()) : std::nullopt;
        // Compares whole maps, step by step. Where the first write of a refused batch would have
        // passed alone, as in ForgedOwnershipDeletesPrivateProject, this shows that nothing of the
        // batch was kept.
        EXPECT_EQ(now, before[i]) << attempt.steps[i].path.toStdString();
    }
}

} // namespace mk::test::attacks
