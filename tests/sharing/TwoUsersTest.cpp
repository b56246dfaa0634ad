// Two users, each with their own service stack (authentication client, data
// identity, store and share service) over one engine: the whole flow with
// live listeners, end to end.
#include "SharingWorld.h"
#include "sharing/FriendRequestService.h"
#include "sharing/FriendshipService.h"
#include "sharing/ProfileService.h"

using namespace mk;
using namespace mk::test;

namespace {

class TwoUsersTest : public SharingWorld {};

bool hasFriend(const FirestoreService& store, const QString& userId)
{
    for (const Friend& f : store.friends())
        if (f.userId == userId)
            return true;
    return false;
}

bool hasSharedInbox(const FirestoreService& store)
{
    for (const Project& p : store.projects())
        if (p.isSharedInbox)
            return true;
    return false;
}

TEST_F(TwoUsersTest, RequestByCodeAppearsLiveAndAcceptanceBefriendsBothSides)
{
    User& a = open("A");
    User& b = open("B");
    run(a.share->parts().profile.saveDisplayName("Ada"));
    run(b.share->parts().profile.saveDisplayName("Bea"));
    run(a.share->storeEmailForLookup());
    run(b.share->storeEmailForLookup());
    listen(a);
    listen(b);
    const QString code = run(b.share->parts().profile.generateFriendCode());

    ASSERT_TRUE(run(a.share->parts().requests.sendFriendRequestByCode(code.toLower())));
    ASSERT_TRUE(spinUntil([&] { return b.store->pendingFriendRequests().size() == 1; }));
    ASSERT_TRUE(spinUntil([&] { return a.store->outgoingFriendRequests().size() == 1; }));
    const FriendRequest incoming = b.store->pendingFriendRequests().first();
    EXPECT_EQ(incoming.fromUserId, "A");
    EXPECT_EQ(incoming.fromDisplayName, "Ada");

    ASSERT_TRUE(run(b.share->parts().friendships.acceptFriendRequest(incoming)));
    EXPECT_TRUE(spinUntil([&] { return hasFriend(*a.store, "B") && hasFriend(*b.store, "A"); }));
    EXPECT_TRUE(spinUntil(
        [&] { return b.store->pendingFriendRequests().isEmpty() && a.store->outgoingFriendRequests().isEmpty(); }));
    EXPECT_TRUE(spinUntil([&] { return hasSharedInbox(*a.store) && hasSharedInbox(*b.store); }));
    EXPECT_EQ(a.store->friends().first().id, Friend::pairId("A", "B"));

    // And apart again.
    ASSERT_TRUE(run(a.share->parts().friendships.removeFriend(Friend::pairId("A", "B"))));
    EXPECT_TRUE(spinUntil([&] { return a.store->friends().isEmpty() && b.store->friends().isEmpty(); }));
    EXPECT_TRUE(spinUntil([&] { return !hasSharedInbox(*a.store) && !hasSharedInbox(*b.store); }));
}

// Fresh accounts know their names only from sign-in, which the other user
// cannot read; each is asked, and the name given is the one a request sent
// to them by code carries and shows.
TEST_F(TwoUsersTest, FreshAccountsAreAskedAndASentRequestNamesItsRecipient)
{
    User& a = open("A");
    User& b = open("B");
    listen(a);
    listen(b);
    const QString code = run(b.share->parts().profile.generateFriendCode());
    EXPECT_TRUE(run(a.share->parts().profile.needsDisplayName()));
    EXPECT_TRUE(run(b.share->parts().profile.needsDisplayName()));
    run(a.share->parts().profile.saveDisplayName("Ada"));
    run(b.share->parts().profile.saveDisplayName("Bea"));
    EXPECT_FALSE(run(b.share->parts().profile.needsDisplayName()));

    ASSERT_TRUE(run(a.share->parts().requests.sendFriendRequestByCode(code)));
    ASSERT_TRUE(spinUntil([&] { return a.store->outgoingFriendRequests().size() == 1; }));
    EXPECT_EQ(a.store->outgoingFriendRequests().first().toDisplayName, "Bea");
    ASSERT_TRUE(spinUntil([&] { return b.store->pendingFriendRequests().size() == 1; }));
    EXPECT_EQ(b.store->pendingFriendRequests().first().fromDisplayName, "Ada");
}

TEST_F(TwoUsersTest, RequestByEmailAppearsLiveAndCancelTakesItBack)
{
    User& a = open("A");
    User& b = open("B");
    run(b.share->storeEmailForLookup());
    listen(a);
    listen(b);
    ASSERT_TRUE(run(a.share->parts().requests.sendFriendRequestByEmail("B@example.com")));
    ASSERT_TRUE(spinUntil([&] { return b.store->pendingFriendRequests().size() == 1; }));
    ASSERT_TRUE(spinUntil([&] { return a.store->outgoingFriendRequests().size() == 1; }));
    ASSERT_TRUE(run(a.share->parts().friendships.cancelFriendRequest(a.store->outgoingFriendRequests().first())));
    EXPECT_TRUE(spinUntil([&] { return b.store->pendingFriendRequests().isEmpty(); }));
}

// A stranger can no longer address a request for another id to A's address;
// one stored before the rules checked addresses still shows in A's lists,
// and A's listeners by address keep working.
TEST_F(TwoUsersTest, StrangersRequestNamingAnAddressKeepsThatUsersListenersWorking)
{
    User& a = open("A");
    User& c = open("C");
    listen(a);
    docdb::Map stray = request("rCZ", "C", "Z");
    stray["toEmail"] = "a@example.com";
    stray["fromEmail"] = "c@example.com";
    const auto status = QCoro::waitFor(c.client->database->document("mk_friend_requests/rCZ").set(stray));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, docdb::ErrorCode::permissionDenied);
    put("mk_friend_requests/rCZ", stray);
    ASSERT_TRUE(spinUntil([&] { return a.store->pendingFriendRequests().size() == 1; }));
    put("mk_friend_requests/rXA", request("rXA", "X", "A"));
    EXPECT_TRUE(spinUntil([&] { return a.store->pendingFriendRequests().size() == 2; }));
    EXPECT_FALSE(logged("pending_friend_req_listener_toEmail"));
}

} // namespace
