/*
 * Checks the friend lists a store publishes: friendships merged across a user's ids, incoming
 * requests found by id or by e-mail, and sent requests filled in with the recipient's name. The
 * documents are written first, then a session starts listening and its lists are read. A change
 * made after that is only expected once the test has settled. Where the store writes completed
 * details back, the stored documents are compared too.
 */
#include "Records.h"
#include "StoreTest.h"
#include "models/FriendRequest.h"

using namespace mk;
using namespace mk::test;

namespace {

class FriendsStoreTest : public StoreTest {
protected:
    // The sender's id doubles as the display name. Status and the recipient's name and e-mail keep
    // their defaults, so a test sets only those it is about.
    FriendRequest request(const QString& id, const QString& from, const QString& to, Timestamp at)
    {
        FriendRequest r;
        r.id = id;
        r.fromUserId = from;
        r.fromDisplayName = from;
        r.fromEmail = "";
        r.toUserId = to;
        r.createdAt = at;
        return r;
    }
    // Only the second user gets a separate name; the first is named by the id. Which side a user
    // stands on therefore shows in the name a friend is listed under.
    docdb::Map friendship(const QString& a, const QString& b, const QString& bName, Timestamp at)
    {
        return {{"userIds", docdb::Array{a, b}},
                {"user1Id", a},
                {"user1Name", a},
                {"user2Id", b},
                {"user2Name", bName},
                {"createdAt", at}};
    }
};

} // namespace

TEST_F(FriendsStoreTest, FriendshipsFromEveryIdBecomeOneSortedList)
{
    // f1 and f3 join the same two people with the sides swapped. f3 is 60 seconds older and wins,
    // so the friend appears as "zoe", the name stored there, and not as "Zoe" from f1. f2 belongs
    // to old-ann and reaches the list only through the legacy claim.
    put("mk_friends/f1", friendship("ann", "zoe", "Zoe", now()));
    put("mk_friends/f2", friendship("old-ann", "adam", "adam", now()));
    put("mk_friends/f3", friendship("zoe", "ann", "Ann", now().addSeconds(-60)));
    Session& ann = listening("ann", {{"legacy_uid", "old-ann"}});

    const auto& friends = ann.store->friends();
    ASSERT_EQ(friends.size(), 2);
    EXPECT_EQ(friends[0].displayName, "adam");
    EXPECT_EQ(friends[1].displayName, "zoe");
    EXPECT_EQ(friends[1].id, "f3") << "the earlier friendship with zoe stands";

    // Removing the legacy id's friendship must take adam off the merged list while zoe, held under
    // the account id, stays.
    QCoro::waitFor(cloud->admin().document("mk_friends/f2").deleteDocument());
    settle();
    EXPECT_EQ(ann.store->friends().size(), 1);
}

TEST_F(FriendsStoreTest, RequestsFromIdAndEmailQueriesAreListedOnceNewestFirst)
{
    const Timestamp at = now();
    // r1 can be found only by e-mail, while r2 matches by both id and e-mail and must still appear
    // once. r3 is stored with capitals and is not found, although the session's own mixed-case
    // address does find the lower-case ones. r4 matches by id but is already accepted, so it is
    // not pending.
    FriendRequest byEmail = request("r1", "carl", "", at);
    byEmail.toEmail = "ann@example.org";
    FriendRequest byBoth = request("r2", "dora", "ann", at.addSeconds(10));
    byBoth.toEmail = "ann@example.org";
    FriendRequest upperCase = request("r3", "erik", "", at);
    upperCase.toEmail = "ANN@example.org";
    FriendRequest accepted = request("r4", "fay", "ann", at);
    accepted.status = FriendRequestStatus::accepted;
    for (const FriendRequest& r : {byEmail, byBoth, upperCase, accepted})
        put("mk_friend_requests/" + r.id, r.toFirestoreData());
    // This matches the id query but lacks the rest of a request. It must be left out and logged
    // without costing the list its good entries.
    put("mk_friend_requests/junk", docdb::Map{{"toUserId", "ann"}});

    Session& ann = listening("ann", {{"email", "Ann@Example.org"}});
    EXPECT_EQ(idsOf(ann.store->pendingFriendRequests()), QStringList({"r2", "r1"}));
    // The log's redaction masks the event name itself; the document id stays.
    EXPECT_TRUE(logged("docId=junk"));

    // A new request arrives live.
    put("mk_friend_requests/r5", request("r5", "gus", "ann", at.addSeconds(20)).toFirestoreData());
    settle();
    EXPECT_EQ(idsOf(ann.store->pendingFriendRequests()), QStringList({"r5", "r2", "r1"}));
}

TEST_F(FriendsStoreTest, SentRequestsAreCompletedAndWrittenBack)
{
    FriendRequest unnamed = request("r1", "ann", "bob", now());
    unnamed.toDisplayName = "  Unknown ";
    unnamed.toEmail = "bob@example.org";
    FriendRequest complete = request("r2", "ann", "cy", now());
    complete.toDisplayName = "Cy";
    complete.toEmail = "   ";
    FriendRequest hostile = request("r3", "ann", "../mk_users", now());
    for (const FriendRequest& r : {unnamed, complete, hostile})
        put("mk_friend_requests/" + r.id, r.toFirestoreData());

    Session& ann = listening("ann");
    const auto sent = ann.store->outgoingFriendRequests();
    ASSERT_EQ(sent.size(), 3);
    // Keyed by id because the test does not depend on the order of the sent requests.
    QMap<QString, FriendRequest> byId;
    for (const FriendRequest& r : sent)
        byId.insert(r.id, r);
    EXPECT_EQ(byId["r1"].toDisplayName, QString("bob")) << "the e-mail prefix names a recipient without a profile name";
    EXPECT_EQ(byId["r2"].toEmail, std::nullopt);
    EXPECT_EQ(byId["r3"].toDisplayName, std::nullopt);
    EXPECT_TRUE(logged("enrichOutgoingRequest skipped lookup: invalid toUserId"));

    // The name found for r1 is saved to its document, not just shown. r2's blank address is
    // cleaned only in the published copy, so the stored spaces remain.
    const auto stored1 = stored("mk_friend_requests/r1");
    EXPECT_EQ(*stored1->value("toDisplayName")->asString(), "bob");
    const auto stored2 = stored("mk_friend_requests/r2");
    EXPECT_EQ(*stored2->value("toEmail")->asString(), "   ") << "nothing found, nothing written";
}

TEST_F(FriendsStoreTest, RecipientProfileNameWinsOverTheEmailPrefix)
{
    // The request carries no recipient name, so it comes from this profile document, with the
    // surrounding spaces trimmed: " Bob B " becomes "Bob B".
    put("mk_users/bob/profile/settings", docdb::Map{{"displayName", " Bob B "}});
    FriendRequest r = request("r1", "ann", "bob", now());
    put("mk_friend_requests/r1", r.toFirestoreData());
    Session& ann = listening("ann");
    ASSERT_EQ(ann.store->outgoingFriendRequests().size(), 1);
    EXPECT_EQ(ann.store->outgoingFriendRequests()[0].toDisplayName, QString("Bob B"));
    // Another user's address is never looked up by id: no query, no address.
    EXPECT_EQ(ann.store->outgoingFriendRequests()[0].toEmail, std::nullopt);
    EXPECT_FALSE(logged("email lookup failed; returning nil"));
}
