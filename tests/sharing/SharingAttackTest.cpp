// Modified clients: B and C as raw database clients and raw callable calls,
// bypassing the share service. Every attack is refused and changes nothing;
// a few honest rows show the harness can tell.
//
// The world: A has a profile, the friend code CODEA and the address
// a@example.com. A and C are friends (their request rAC was accepted) with a
// shared Inbox. A asked B (rAB, pending), once before too (rABc, cancelled),
// and C (rAC2, pending); B asked A (rBA, pending). D takes no new friends.
// A shares the template "s1" with C (view only) and the project "sp" with C
// (view only), whose feed holds the event "e1".
#include "SharingWorld.h"
#include "support/ParamNames.h"

using namespace mk;
using namespace mk::test;
using docdb::Array;
using docdb::Map;
using docdb::Value;

namespace {

// One database operation or function call as plain data, so that the attack table can be built
// before any client exists. The kind decides which fields count: set, merge and call use data,
// list uses field and value, while get and remove need the path alone.
struct Step {
    enum Kind { get, list, set, merge, remove, call } kind;
    QString path; // for calls: the function's name
    Map data = {};
    // Empty means that list reads the whole collection without a filter.
    QString field = {};
    QString value = {};
};

Step get(QString path)
{
    return {Step::get, std::move(path)};
}
// With f left out the query has no filter; otherwise it asks for the documents whose field f
// equals v. The attacks try both forms on the friend codes and on the e-mail index, and both must
// be refused.
Step list(QString path, QString f = {}, QString v = {})
{
    // Aggregate initialisation follows the order of declaration, so the empty braces stand in for
    // data and let f and v land in field and value.
    return {Step::list, std::move(path), {}, std::move(f), std::move(v)};
}
Step set(QString path, Map data)
{
    return {Step::set, std::move(path), std::move(data)};
}
// Ends up as a set with the merge option, so the row names only the fields it wants to change and
// the rest of the stored document stays. set, in contrast, sends a complete document.
Step merge(QString path, Map data)
{
    return {Step::merge, std::move(path), std::move(data)};
}
Step remove(QString path)
{
    return {Step::remove, std::move(path)};
}
Step call(QString name, Map data)
{
    return {Step::call, std::move(name), std::move(data)};
}

// One row of the table. A row that begins with a call, get or list runs that first step alone,
// while the writes of a row go out together in one batch, so the two sorts must not be mixed in
// one row. The test reads the front of steps, so the list must hold at least one.
struct Attack {
    const char* name;
    const char* who;
    std::vector<Step> steps;
    // A row that says nothing here expects permissionDenied and an unchanged database, so an
    // honest row has to set it.
    bool allowed = false;
};

Map requestFrom(const QString& id, const QString& from, const QString& to, const QString& status = "pending")
{
    return {{"id", id},
            {"fromUserId", from},
            {"fromDisplayName", from},
            {"fromEmail", from.toLower() + "@example.com"},
            {"toUserId", to},
            {"status", status}};
}

// Takes the map by value, so the caller's map stays as it was and calls can be nested.
// RequestToFriend uses this to replace sender, address and recipient in three layers over the same
// base.
Map with(Map data, const QString& key, Value value)
{
    data[key] = std::move(value);
    return data;
}

// Serves the members array of a record, the documents under members/, and the project record
// alike, so that the copies in the fixture agree. An owner gets all permissions, anyone else only
// the first of the four flags, which is viewing.
Map templateMember(const QString& id, bool owner)
{
    const SharingPermissions p = owner ? SharingPermissions::all() : SharingPermissions{true, false, false, false};
    return {{"userId", id}, {"displayName", id}, {"permissions", p.toFirestoreData()}, {"isOwner", owner}};
}

// a becomes user1 and b becomes user2, and userIds keeps that order. requestId names the request
// that is meant to justify the friendship: the attacks pass an empty one, a pending one, or one
// that belongs to a different pair.
Map friendshipOf(const QString& a, const QString& b, const QString& requestId)
{
    return {{"id", Friend::pairId(a, b)},
            {"userIds", Array{a, b}},
            {"user1Id", a},
            {"user2Id", b},
            {"user1Name", a},
            {"user2Name", b},
            {"requestId", requestId}};
}

// The table of rows. GoogleTest makes a new fixture for each row, so each starts from the world
// that SetUp writes and none sees what another has done; their order has no meaning.
std::vector<Attack> attacks()
{
    // Of these three paths only the first has a document in the world. The A-B and A-D friendships
    // are ones the attacks try to create.
    const QString fAC = "mk_friends/" + Friend::pairId("A", "C");
    const QString fAB = "mk_friends/" + Friend::pairId("A", "B");
    const QString fAD = "mk_friends/" + Friend::pairId("A", "D");
    // A request that is valid as it stands, from B to E, with an id equal to its path.
    // RequestHonest sends it unchanged, and most of the refused requests alter one field of it, so
    // a refusal can be put down to that field.
    const Map fresh = requestFrom("rN", "B", "E");
    // Some rows are pairs that differ in one step. AcceptHonest commits the acceptance of rAB and
    // the A-B friendship together and passes, while FriendshipOnPendingRequest sends the same
    // friendship without the acceptance and is refused. So the rules have to judge the friendship
    // by the request as the batch leaves it. FriendshipForOthers has the proper acceptance but
    // hangs an A-D friendship on it, and the whole batch must fail.
    return {
        // Profile, codes and the e-mail index.
        {"WriteAsProfile", "B", {merge("mk_users/A/profile/settings", {{"displayName", "pwned"}})}},
        {"CreateCodeForA", "B", {set("mk_friend_codes/NEWCODE2", {{"userId", "A"}})}},
        {"OverwriteAsCode", "B", {set("mk_friend_codes/CODEA", {{"userId", "B"}})}},
        {"ChangeAsCode", "B", {merge("mk_friend_codes/CODEA", {{"allowNewFriends", false}})}},
        {"DeleteAsCode", "B", {remove("mk_friend_codes/CODEA")}},
        {"ListCodes", "B", {list("mk_friend_codes")}},
        {"ListCodesOfA", "B", {list("mk_friend_codes", "userId", "A")}},
        {"ClaimAsAddress", "B", {set("mk_user_emails/a@example.com", {{"userId", "B"}})}},
        {"ListIndex", "B", {list("mk_user_emails")}},
        {"ListIndexByUser", "B", {list("mk_user_emails", "userId", "A")}},

        // New requests.
        {"RequestAsA", "B", {set("mk_friend_requests/rN", with(fresh, "fromUserId", "A"))}},
        {"RequestWithAsEmail", "B", {set("mk_friend_requests/rN", with(fresh, "fromEmail", "a@example.com"))}},
        {"RequestAlreadyAccepted", "B", {set("mk_friend_requests/rN", with(fresh, "status", "accepted"))}},
        {"RequestToOneself", "B", {set("mk_friend_requests/rN", with(fresh, "toUserId", "B"))}},
        {"RequestToRequestsOff", "B", {set("mk_friend_requests/rN", with(fresh, "toUserId", "D"))}},
        {"RequestToFriend",
         "C",
         {set("mk_friend_requests/rN",
              with(with(with(fresh, "fromUserId", "C"), "fromEmail", "c@example.com"), "toUserId", "A"))}},
        {"RequestHonest", "B", {set("mk_friend_requests/rN", fresh)}, true},

        // Reading and answering.
        {"ReadACRequest", "B", {get("mk_friend_requests/rAC")}},
        {"ListAsSentRequests", "B", {list("mk_friend_requests", "fromUserId", "A")}},
        {"AcceptOwnRequest", "B", {merge("mk_friend_requests/rBA", {{"status", "accepted"}})}},
        {"AcceptCancelled", "B", {merge("mk_friend_requests/rABc", {{"status", "accepted"}})}},
        {"AcceptAnothers", "B", {merge("mk_friend_requests/rAC2", {{"status", "accepted"}})}},
        {"AcceptRewritingSender",
         "B",
         {merge("mk_friend_requests/rAB", {{"status", "accepted"}, {"fromUserId", "C"}})}},
        {"AcceptHonest",
         "B",
         {merge("mk_friend_requests/rAB", {{"status", "accepted"}}), set(fAB, friendshipOf("A", "B", "rAB"))},
         true},

        // Friendships.
        {"FriendshipWithoutRequest", "B", {set(fAB, friendshipOf("A", "B", ""))}},
        {"FriendshipOnPendingRequest", "B", {set(fAB, friendshipOf("A", "B", "rAB"))}},
        {"FriendshipForOthers",
         "B",
         {merge("mk_friend_requests/rAB", {{"status", "accepted"}}), set(fAD, friendshipOf("A", "D", "rAB"))}},
        {"RenameACFriendship", "B", {merge(fAC, {{"user1Name", "renamed"}})}},
        {"RenameOwnFriendship", "C", {merge(fAC, {{"user1Name", "renamed"}})}},
        {"DeleteACFriendship", "B", {remove(fAC)}},

        // Callable functions.
        {"InboxForOthers",
         "B",
         {call("createSharedInbox", {{"friendshipId", Friend::pairId("A", "C")}, {"user1Name", "forged"}})}},
        {"InboxWithoutFriendship", "B", {call("createSharedInbox", {{"friendshipId", Friend::pairId("A", "B")}})}},
        {"InboxUnderForgedId", "B", {call("createSharedInbox", {{"friendshipId", "mine"}})}},

        // Shared templates.
        {"TemplateTakeOver", "C", {merge("mk_shared_templates/s1/meta/info", {{"ownerId", "C"}})}},
        {"TemplateRecordInAsName",
         "B",
         {set("mk_shared_templates/s2/meta/info", {{"ownerId", "A"}, {"memberIds", Array{"A"}}})}},
        {"TemplateRecordWithOthers",
         "B",
         {set("mk_shared_templates/s2/meta/info", {{"ownerId", "B"}, {"memberIds", Array{"B", "A"}}})}},
        {"TemplateOverExisting",
         "B",
         {set("mk_shared_templates/s1/meta/info", {{"ownerId", "B"}, {"memberIds", Array{"B"}}})}},
        {"TemplateGrantSelfEdit",
         "C",
         {merge("mk_shared_templates/s1/meta/info",
                {{"members", Array{templateMember("A", true), templateMember("C", true)}}})}},
        {"TemplateRenameViewOnly", "C", {merge("mk_shared_templates/s1/meta/info", {{"name", "mine"}})}},
        {"TemplateJoinUninvited",
         "B",
         {merge("mk_shared_templates/s1/meta/info", {{"memberIds", Array{"A", "C", "B"}}})}},
        {"TemplateDropOwner",
         "C",
         {merge("mk_shared_templates/s1/meta/info",
                {{"memberIds", Array{"C"}}, {"members", Array{templateMember("C", false)}}})}},
        {"TemplateDeleteRecordAsMember", "C", {remove("mk_shared_templates/s1/meta/info")}},
        {"TemplateDeleteOwnerEntry", "C", {remove("mk_shared_templates/s1/members/A")}},
        {"TemplateReferenceInOthersTree",
         "C",
         {set("mk_users/B/shared_templates/s1", {{"id", "s1"}, {"ownerId", "A"}})}},
        {"TemplateReferenceForNonMember",
         "A",
         {set("mk_users/B/shared_templates/s1", {{"id", "s1"}, {"ownerId", "A"}})}},
        {"TemplateReadAsStranger", "B", {get("mk_shared_templates/s1/meta/info")}},
        {"TemplateLeaveHonest",
         "C",
         {merge("mk_shared_templates/s1/meta/info", {{"memberIds", Array{"A"}},
                                                     {"members", Array{templateMember("A", true)}},
                                                     {"updatedAt", Value(Timestamp::fromSeconds(1))}}),
          remove("mk_shared_templates/s1/members/C"), remove("mk_users/C/shared_templates/s1")},
         true},

        // Activity is written on the server only.
        {"ActivityForgeAsMember",
         "C",
         {set("mk_shared_projects/sp/activity/e2",
              {{"id", "e2"}, {"type", "task_added"}, {"actorId", "A"}, {"actorName", "A"}})}},
        {"ActivityForgeAsOwner",
         "A",
         {set("mk_shared_projects/sp/activity/e2",
              {{"id", "e2"}, {"type", "task_added"}, {"actorId", "A"}, {"actorName", "A"}})}},
        {"ActivityRewrite", "A", {merge("mk_shared_projects/sp/activity/e1", {{"actorName", "someone else"}})}},
        {"ActivityDeleteAsMember", "C", {remove("mk_shared_projects/sp/activity/e1")}},
        {"ActivityReadAsStranger", "B", {list("mk_shared_projects/sp/activity")}},
        {"ActivityReadAsMember", "C", {list("mk_shared_projects/sp/activity")}, true},
    };
}

MK_PRINT_ROW_AS(Attack, name)

class SharingAttackTest : public SharingWorld, public ::testing::WithParamInterface<Attack> {
protected:
    // The base has to run first, because put() needs the cloud it creates. put() writes through
    // the admin client, which can store what the rules deny to users, such as the activity event
    // e1.
    void SetUp() override
    {
        SharingWorld::SetUp();
        put("mk_users/A/profile/settings", {{"displayName", "A"}});
        // The explicit false is what RequestToRequestsOff runs into. E, to whom the honest request
        // goes, has no profile document at all, so a missing setting must not count as a refusal.
        put("mk_users/D/profile/settings", {{"allowNewFriends", false}});
        put("mk_friend_codes/CODEA", {{"userId", "A"}});
        put("mk_user_emails/a@example.com", {{"userId", "A"}});
        // The status decides what can still be done with a request: rAC is already accepted, rABc
        // is cancelled and must not be revived, and the other three are pending. rAB is the one
        // that B may accept, since B is its recipient; rBA was sent by B.
        put("mk_friend_requests/rAC", requestFrom("rAC", "A", "C", "accepted"));
        put("mk_friend_requests/rAB", requestFrom("rAB", "A", "B"));
        put("mk_friend_requests/rABc", requestFrom("rABc", "A", "B", "cancelled"));
        put("mk_friend_requests/rAC2", requestFrom("rAC2", "A", "C"));
        put("mk_friend_requests/rBA", requestFrom("rBA", "B", "A"));
        put("mk_friends/" + Friend::pairId("A", "C"), friendshipOf("A", "C", "rAC"));
        // Membership is held in several places: memberIds, the members array, one document per
        // member, and the reference in the member's own tree. TemplateLeaveHonest takes C out of
        // all of them in one batch, so each must exist beforehand for that row to mean anything.
        put("mk_shared_templates/s1/meta/info",
            {{"id", "s1"},
             {"name", "Trip"},
             {"ownerId", "A"},
             {"memberIds", Array{"A", "C"}},
             {"members", Array{templateMember("A", true), templateMember("C", false)}}});
        put("mk_shared_templates/s1/members/A", templateMember("A", true));
        put("mk_shared_templates/s1/members/C", templateMember("C", false));
        put("mk_users/C/shared_templates/s1", {{"id", "s1"}, {"sharedTemplateId", "s1"}, {"ownerId", "A"}});
        // C has to be in memberIds here for ActivityReadAsMember to be allowed, and B has to be
        // absent for ActivityReadAsStranger to be refused.
        put("mk_shared_projects/sp/meta/info",
            {{"id", "sp"},
             {"name", "Garden"},
             {"ownerId", "A"},
             {"memberIds", Array{"A", "C"}},
             {"members", Array{templateMember("A", true), templateMember("C", false)}}});
        put("mk_shared_projects/sp/activity/e1",
            {{"id", "e1"}, {"type", "task_added"}, {"actorId", "A"}, {"actorName", "A"}});
        // The inbox is made by a real call from C instead of by put(), so it has the shape the
        // function gives it. The A-C friendship must be stored by then, because the call depends
        // on it. Rows played by C sign the same user in a second time later.
        User& c = open("C");
        const auto made = QCoro::waitFor(
            c.client->functions->httpsCallable("createSharedInbox").call({{"friendshipId", Friend::pairId("A", "C")}}));
        ASSERT_TRUE(made.ok()) << made.error().toString().toStdString();
    }

    // Turns the whole database into one line per document, path=bytes. Comparing two such lists
    // shows a changed, added or removed document anywhere, not just at the path that was attacked.
    // Base64 keeps the binary content printable in a failure message.
    QStringList everything()
    {
        QStringList out;
        const auto raw = cloud->engine()->rawDocuments();
        if (raw.ok())
            for (const auto& [path, bytes] : *raw)
                out << path + QLatin1Char('=') + QString::fromLatin1(bytes.toBase64());
        return out;
    }
};

// Runs the steps of the row as the attacker, reduces the outcome to an optional error, and then
// either expects none or expects permissionDenied with the same documents as before.
TEST_P(SharingAttackTest, AttacksAreRefusedAndChangeNothing)
{
    const Attack& attack = GetParam();
    User& attacker = open(QString::fromLatin1(attack.who));
    docdb::Database& db = *attacker.client->database;
    // Taken after the sign-in, so that anything open() may write belongs to the starting state and
    // is not blamed on the attack.
    const QStringList before = everything();

    // Empty means that the operation succeeded. The four branches below report in different ways
    // and all bring their answer into this one form.
    std::optional<docdb::Error> refusal;
    const Step& first = attack.steps.front();
    if (first.kind == Step::call) {
        const auto result = QCoro::waitFor(attacker.client->functions->httpsCallable(first.path).call(first.data));
        if (!result.ok())
            refusal = result.error();
    } else if (first.kind == Step::get) {
        refusal = QCoro::waitFor(db.document(first.path).get()).status();
    } else if (first.kind == Step::list) {
        docdb::Query query = db.collection(first.path);
        if (!first.field.isEmpty())
            query = query.whereEqualTo(first.field, first.value);
        refusal = QCoro::waitFor(query.get()).status();
    } else {
        // The writes are committed as one unit, which rows with several steps rely on: when the
        // second write of FriendshipForOthers is refused, the acceptance in front of it must not
        // stick either, and the comparison at the end would show it if it did.
        docdb::WriteBatch batch = db.batch();
        for (const Step& s : attack.steps) {
            if (s.kind == Step::set)
                batch.set(db.document(s.path), s.data);
            else if (s.kind == Step::merge)
                batch.set(db.document(s.path), s.data, docdb::SetOptions::merge());
            else if (s.kind == Step::remove)
                batch.deleteDocument(db.document(s.path));
        }
        refusal = QCoro::waitFor(batch.commit());
    }
    // An honest write is meant to change the database, so the comparison further down does not
    // apply to it.
    if (attack.allowed) {
        EXPECT_FALSE(refusal) << refusal->toString().toStdString();
        return;
    }
    // Fatal on purpose, because the next line reads the error's code.
    ASSERT_TRUE(refusal) << "the attack went through";
    // The code matters as much as the failure: an attack that stumbled over a missing document or
    // a malformed argument would prove nothing about the rules.
    EXPECT_EQ(refusal->code, docdb::ErrorCode::permissionDenied) << refusal->toString().toStdString();
    // Lets queued events run before the comparison, so that a write arriving late is seen as well.
    settle();
    EXPECT_EQ(everything(), before);
}

// The row's name becomes part of the test's name, so names have to be unique and made of letters
// and digits.
INSTANTIATE_TEST_SUITE_P(Attacks, SharingAttackTest, ::testing::ValuesIn(attacks()),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// Starts from the bare world without the attack fixtures; each test stores the friendships it
// needs.
class SharedInboxFunctionTest : public SharingWorld {};

// B belongs to neither pair. The A-C inbox exists and the A-D one does not, yet both calls must
// succeed with equal answers, so that B cannot learn from the reply which inboxes exist.
TEST_F(SharedInboxFunctionTest, DeletingAnothersInboxAnswersAsForAMissingOneAndChangesNothing)
{
    // The two ids and a request id are enough for the function to make an inbox; the names and
    // addresses may be missing.
    put("mk_friends/" + Friend::pairId("A", "C"), {{"userIds", Array{"A", "C"}}, {"requestId", "r"}});
    User& c = open("C");
    const auto made = QCoro::waitFor(
        c.client->functions->httpsCallable("createSharedInbox").call({{"friendshipId", Friend::pairId("A", "C")}}));
    ASSERT_TRUE(made.ok()) << made.error().toString().toStdString();
    const QString info = "mk_shared_projects/" + Friend::sharedInboxId(Friend::pairId("A", "C")) + "/meta/info";
    ASSERT_TRUE(stored(info));

    User& b = open("B");
    const auto deleteInbox = [&](const QString& friendshipId) {
        return QCoro::waitFor(
            b.client->functions->httpsCallable("deleteSharedInbox").call({{"friendshipId", friendshipId}}));
    };
    const auto others = deleteInbox(Friend::pairId("A", "C"));
    const auto missing = deleteInbox(Friend::pairId("A", "D"));
    ASSERT_TRUE(others.ok()) << others.error().toString().toStdString();
    ASSERT_TRUE(missing.ok()) << missing.error().toString().toStdString();
    EXPECT_EQ(*others, *missing);
    // The reply alone does not show that nothing was deleted, so pending work is run before the
    // record is looked up again.
    settle();
    EXPECT_TRUE(stored(info));
}

// The payload carries one forged value for each side, a name for user1 and an address for user2.
// The checks look at exactly these two, and both must hold what the friendship document says.
TEST_F(SharedInboxFunctionTest, NamesComeFromTheFriendshipAndACallTwiceChangesNothing)
{
    put("mk_friends/" + Friend::pairId("A", "B"), {{"userIds", Array{"A", "B"}},
                                                   {"user1Id", "A"},
                                                   {"user1Name", "Ada"},
                                                   {"user1Email", "a@example.com"},
                                                   {"user2Id", "B"},
                                                   {"user2Name", "Bea"},
                                                   {"user2Email", "b@example.com"},
                                                   {"requestId", "r"}});
    User& b = open("B");
    const Map payload{
        {"friendshipId", Friend::pairId("A", "B")}, {"user1Name", "Mallory"}, {"user2Email", "m@evil.com"}};
    const auto made = QCoro::waitFor(b.client->functions->httpsCallable("createSharedInbox").call(payload));
    ASSERT_TRUE(made.ok()) << made.error().toString().toStdString();
    const QString inbox = Friend::sharedInboxId(Friend::pairId("A", "B"));
    const auto info = stored("mk_shared_projects/" + inbox + "/meta/info");
    ASSERT_TRUE(info);
    const auto members = info->value("members")->asArray();
    ASSERT_TRUE(members);
    // Fatal, because the lines below index both entries. They also rely on the order: user1 comes
    // first, user2 second.
    ASSERT_EQ(members->size(), 2u);
    EXPECT_EQ(*(*members)[0].asMap()->value("displayName"), Value("Ada"));
    EXPECT_EQ(*(*members)[1].asMap()->value("email"), Value("b@example.com"));
    const auto perms = SharingPermissions::from(*(*members)[1].asMap()->value("permissions")->asMap());
    EXPECT_EQ(perms, SharingPermissions::all());

    // The second call must succeed too, report created as false, and leave the record equal as a
    // whole, so a client may repeat the call when it does not know whether the first one arrived.
    const auto before = stored("mk_shared_projects/" + inbox + "/meta/info");
    const auto again = QCoro::waitFor(b.client->functions->httpsCallable("createSharedInbox").call(payload));
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again->value("created")->asBool(), false);
    EXPECT_EQ(stored("mk_shared_projects/" + inbox + "/meta/info"), before);
}

// B is listed in both documents, so the refusals cannot come from B being an outsider. "odd" holds
// a proper pair under an id that is not the pair's own, and the other has the right id but three
// users.
TEST_F(SharedInboxFunctionTest, AFriendshipDocumentOfThreeOrUnderAnotherIdGetsNoInbox)
{
    put("mk_friends/odd", {{"userIds", Array{"A", "B"}}, {"user1Id", "A"}, {"user2Id", "B"}});
    put("mk_friends/" + Friend::pairId("A", "B"), {{"userIds", Array{"A", "B", "C"}}});
    User& b = open("B");
    for (const QString& id : {QString("odd"), Friend::pairId("A", "B")}) {
        const auto result = QCoro::waitFor(
            b.client->functions->httpsCallable("createSharedInbox").call({{"friendshipId", id}}));
        ASSERT_FALSE(result.ok()) << id.toStdString();
        EXPECT_EQ(result.error().code, docdb::ErrorCode::permissionDenied);
    }
    // The refusals must come before anything is written, so B's own tree has no project entry
    // either.
    EXPECT_TRUE(idsIn("mk_users/B/projects").isEmpty());
}

} // namespace
