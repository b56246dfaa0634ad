// Sending, answering and ending: every sentence the user can see, the log
// lines, and the faults mended on the way.
#include "SharingWorld.h"
#include "sharing/FriendRequestService.h"
#include "sharing/FriendshipService.h"
#include "sharing/ShareContext.h"
#include "support/ParamNames.h"

using namespace mk;
using namespace mk::test;
using docdb::Array;
using docdb::Map;

namespace {

// A world of users: A sends; B has a code and takes requests; C is A's
// friend; D turned requests off; E has a pending request from A.
class FriendRequestsTest : public SharingWorld {
protected:
    // Each test starts from these records: one friendship (A with C) and one friend request (rAE).
    // Later tests count on both, so they skip rAE when looking for a new request, or list the A
    // and C pair among the expected friendships. Another record here in either collection would
    // upset those checks.
    void SetUp() override
    {
        SharingWorld::SetUp();
        put("mk_users/B/profile/settings", {{"displayName", "Bea"}});
        put("mk_friend_codes/BBBBBBBB", {{"userId", "B"}});
        put("mk_user_emails/b@example.com", {{"userId", "B"}});
        // C has the switch off and is also a friend of A, so two refusals apply to the same
        // person. Which sentence comes out tells which check ran first: the e-mail case expects
        // the switch, the code case the friendship.
        put("mk_friend_codes/CCCCCCCC", {{"userId", "C"}, {"allowNewFriends", false}});
        put("mk_user_emails/c@example.com", {{"userId", "C"}});
        put("mk_users/C/profile/settings", {{"allowNewFriends", false}});
        befriend("A", "C");
        put("mk_friend_codes/DDDDDDDD", {{"userId", "D"}, {"allowNewFriends", false}});
        put("mk_user_emails/d@example.com", {{"userId", "D"}});
        put("mk_users/D/profile/settings", {{"allowNewFriends", false}});
        put("mk_friend_codes/EEEEEEEE", {{"userId", "E"}});
        put("mk_user_emails/e@example.com", {{"userId", "E"}});
        put("mk_friend_requests/rAE", request("rAE", "A", "E"));
        put("mk_friend_codes/AAAAAAAA", {{"userId", "A"}});
        put("mk_user_emails/a@example.com", {{"userId", "A"}});
        // This code document exists but names no user, so a lookup finds it and still has nobody
        // to ask. The case CodeWithoutUser expects the same sentence as for an unknown code.
        put("mk_friend_codes/NOBODY22", {{"createdAt", 1}});
        // G turned requests off, but the code document kept the old switch.
        put("mk_friend_codes/GGGGGGGG", {{"userId", "G"}, {"allowNewFriends", true}});
        // The profile disagrees with the code document on purpose. CodeRequestsOffInTheProfileOnly
        // passes only if sending by code also asks the profile and lets its false win over the
        // document's true.
        put("mk_users/G/profile/settings", {{"allowNewFriends", false}});
    }
};

// One row of the table: what the user types, which of the two send calls gets it, and the outcome.
// The typed text is handed over untouched, so trimming and letter case are left to the service.
struct SendCase {
    const char* name;
    const char* typed;
    bool byCode;
    const char* sentence; // "" when the request goes through
};

MK_PRINT_ROW_AS(SendCase, name)

class SendSentenceTest : public FriendRequestsTest, public ::testing::WithParamInterface<SendCase> {};

TEST_P(SendSentenceTest, EachRefusalHasItsSentenceAndWritesNothing)
{
    const SendCase& c = GetParam();
    User& a = open("A");
    // The world already holds rAE, so the test compares with this list and not with an empty
    // collection. A request that goes through takes the count from 1 to 2.
    const QStringList before = idsIn("mk_friend_requests");
    const bool sent = c.byCode ? run(a.share->parts().requests.sendFriendRequestByCode(c.typed))
                               : run(a.share->parts().requests.sendFriendRequestByEmail(c.typed));
    // An empty sentence marks the success rows, which leave here. The checks below are for
    // refusals only.
    if (!*c.sentence) {
        EXPECT_TRUE(sent);
        EXPECT_EQ(a.share->shareError(), std::nullopt);
        EXPECT_EQ(idsIn("mk_friend_requests").size(), before.size() + 1);
        return;
    }
    EXPECT_FALSE(sent);
    // The sentences are UTF-8 bytes and one of them holds a long dash, so they are decoded
    // explicitly before the comparison.
    EXPECT_EQ(a.share->shareError(), QString::fromUtf8(c.sentence));
    // Comparing the whole list of ids, not just its size, also catches a refusal that removed one
    // request and added another.
    EXPECT_EQ(idsIn("mk_friend_requests"), before);
}

// Asking oneself has two sentences, this one by e-mail and kOwnCode by code. Both are used again
// further down, in the test of a user with two ids, so a change of wording here reaches that test
// too.
const char* const kSelf = "You can't add yourself as a friend.";
const char* const kNoAccount =
    "No account found for that email. They may have signed up differently \u2014 try their friend code instead.";
const char* const kInvalid = "Invalid friend code. Double-check the code and try again.";
const char* const kOwnCode = "That's your own friend code.";
const char* const kOff = "This user has turned off friend requests.";
const char* const kFriends = "You're already friends with this person.";
const char* const kPending = "A friend request is already pending.";

INSTANTIATE_TEST_SUITE_P(Sentences, SendSentenceTest,
                         ::testing::Values(SendCase{"EmailSent", " B@Example.com ", false, ""},
                                           SendCase{"EmailSelf", "A@EXAMPLE.com", false, kSelf},
                                           SendCase{"EmailNoAccount", "zed@example.com", false, kNoAccount},
                                           SendCase{"EmailSlash", "a/b@example.com", false, kNoAccount},
                                           // By e-mail the switch is asked before the friendship.
                                           SendCase{"EmailFriendWithRequestsOff", "c@example.com", false, kOff},
                                           SendCase{"EmailRequestsOff", "d@example.com", false, kOff},
                                           SendCase{"EmailPending", "e@example.com", false, kPending},
                                           SendCase{"CodeSent", "  bbbbbbbb\t", true, ""},
                                           SendCase{"CodeWithLineBreak", "BBBBBBBB\n", true, kInvalid},
                                           SendCase{"CodeUnknown", "ZZZZZZZZ", true, kInvalid},
                                           SendCase{"CodeWithoutUser", "NOBODY22", true, kInvalid},
                                           SendCase{"CodeSlash", "BB/BBBBB", true, kInvalid},
                                           SendCase{"CodeOwn", "AAAAAAAA", true, kOwnCode},
                                           // By code the friendship is asked before the switch.
                                           SendCase{"CodeFriendWithRequestsOff", "CCCCCCCC", true, kFriends},
                                           SendCase{"CodeRequestsOff", "DDDDDDDD", true, kOff},
                                           SendCase{"CodeRequestsOffInTheProfileOnly", "GGGGGGGG", true, kOff},
                                           SendCase{"CodePending", "EEEEEEEE", true, kPending}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(FriendRequestsTest, SignedOutAndUnconfirmedEmailAreRefused)
{
    // With nobody signed in, the refusal comes from the sign-in check, even though the address
    // typed is one that would otherwise be found.
    ShareService& nobody = signedOutService();
    EXPECT_FALSE(run(nobody.parts().requests.sendFriendRequestByEmail("b@example.com")));
    EXPECT_EQ(nobody.shareError(), ShareContext::notSignedInMessage);

    // The address on this account is two spaces, not missing. It has to count as no address at
    // all, which a plain test for an empty string would not notice.
    User& x = open("X", {{"email", "  "}});
    EXPECT_FALSE(run(x.share->parts().requests.sendFriendRequestByCode("BBBBBBBB")));
    EXPECT_EQ(x.share->shareError(), FriendRequestService::noEmailMessage);
    EXPECT_FALSE(run(x.share->parts().requests.sendFriendRequestByEmail("b@example.com")));
    EXPECT_TRUE(logLines().contains("warn|sync|sendFriendRequestByCode blocked: no verified email on token (#373)"));
    // The log's redaction takes the 24-letter operation name of the e-mail
    // line for a secret; the line is there all the same.
    EXPECT_EQ(logLines().filter(" blocked: no verified email on token (#373)").size(), 2);
}

TEST_F(FriendRequestsTest, RequestByEmailRecordsBothSides)
{
    User& a = open("A");
    // The name is written after the session was opened and must still appear in the request as
    // fromDisplayName.
    put("mk_users/A/profile/settings", {{"displayName", "Ada"}});
    ASSERT_TRUE(run(a.share->parts().requests.sendFriendRequestByEmail("b@example.com")));
    const QStringList ids = idsIn("mk_friend_requests");
    // The new request's id is made up during the send, so it can't be named in advance. It is
    // found as the one id that is not rAE.
    QString id;
    for (const QString& candidate : ids)
        if (candidate != "rAE")
            id = candidate;
    const FriendRequest r = requestOf(id);
    // The id has the length of a UUID written with its hyphens, 36 characters, and the next check
    // wants its letters in upper case.
    EXPECT_EQ(r.id.size(), 36);
    EXPECT_EQ(r.id, r.id.toUpper());
    EXPECT_EQ(r.fromUserId, "A");
    EXPECT_EQ(r.fromDisplayName, "Ada");
    EXPECT_EQ(r.fromEmail, "a@example.com");
    EXPECT_EQ(r.toUserId, "B");
    EXPECT_EQ(r.toDisplayName, "Bea");
    EXPECT_EQ(r.toEmail, "b@example.com");
    EXPECT_EQ(r.status, FriendRequestStatus::pending);
}

// The counterpart of the test above: the same recipient, reached by code. The sender knew only the
// code, so the request may carry the name but must leave toEmail unset, where the e-mail route
// fills it in.
TEST_F(FriendRequestsTest, RequestByCodeRevealsNoAddress)
{
    User& a = open("A");
    ASSERT_TRUE(run(a.share->parts().requests.sendFriendRequestByCode("BBBBBBBB")));
    for (const QString& id : idsIn("mk_friend_requests")) {
        if (id == "rAE")
            continue;
        const FriendRequest r = requestOf(id);
        EXPECT_EQ(r.toDisplayName, "Bea");
        EXPECT_EQ(r.toEmail, std::nullopt);
    }
}

TEST_F(FriendRequestsTest, FailedCodeReadAndFailedWriteShowTheError)
{
    User& a = open("A");
    // The read of the code document fails, which is not the same as finding no document: the user
    // must see the service's error, not the sentence about an invalid code.
    faults->failNextGet("mk_friend_codes/BBBBBBBB", docdb::Error::unavailable("The service is offline."));
    EXPECT_FALSE(run(a.share->parts().requests.sendFriendRequestByCode("BBBBBBBB")));
    EXPECT_EQ(a.share->shareError(), "Failed to send friend request: The service is offline.");
    // The fault is set on the collection, since the id of the document about to be written isn't
    // known yet.
    faults->failNextCommit("mk_friend_requests", docdb::Error::unavailable("The service is offline."));
    EXPECT_FALSE(run(a.share->parts().requests.sendFriendRequestByEmail("b@example.com")));
    EXPECT_EQ(a.share->shareError(), "Failed to send friend request: The service is offline.");
    // The only call by code in this test is the one whose read failed, so a failed read is logged
    // in the same words as a failed write. The count of 2 below takes in the e-mail call as well,
    // matched by the end of its line only.
    EXPECT_TRUE(logLines().contains("warn|sync|sendFriendRequestByCode Firestore write failed"));
    EXPECT_EQ(logLines().filter(" Firestore write failed").size(), 2);
}

TEST_F(FriendRequestsTest, RequestToOneselfUnderAnotherIdIsRefused)
{
    // A2 is A's current id; its data lives under the legacy id A, and its
    // second address is indexed for the current id.
    User& a = open("A2", {{"legacy_uid", "A"}, {"email", "a@example.com"}});
    // Both ids have to count as the user. The address and the code A2A2A2A2 lead to the current id
    // A2, while AAAAAAAA leads to the legacy id A. Comparing with just one of them would let one
    // of the three requests through.
    put("mk_user_emails/a.other@example.com", {{"userId", "A2"}});
    put("mk_friend_codes/A2A2A2A2", {{"userId", "A2"}});
    EXPECT_FALSE(run(a.share->parts().requests.sendFriendRequestByEmail("a.other@example.com")));
    EXPECT_EQ(a.share->shareError(), kSelf);
    EXPECT_FALSE(run(a.share->parts().requests.sendFriendRequestByCode("A2A2A2A2")));
    EXPECT_EQ(a.share->shareError(), kOwnCode);
    EXPECT_FALSE(run(a.share->parts().requests.sendFriendRequestByCode("AAAAAAAA")));
    EXPECT_EQ(a.share->shareError(), kOwnCode);
}

// Answers.

TEST_F(FriendRequestsTest, AcceptMakesOneFriendshipUnderThePairIdAndTheSharedInbox)
{
    // X has no profile and no session in this test. Everything written on X's side, such as the
    // project record checked at the end, comes about through B's acceptance alone.
    put("mk_friend_requests/rXB", request("rXB", "X", "B"));
    User& b = open("B");
    ASSERT_TRUE(run(b.share->parts().friendships.acceptFriendRequest(requestOf("rXB"))));
    // The friendship's document id is derived from the two user ids, not made up. That is why two
    // acceptances between the same people meet in one document, and why the inbox id can be
    // derived from the pair in turn.
    const QString pair = Friend::pairId("X", "B");
    const auto friendship = stored("mk_friends/" + pair);
    ASSERT_TRUE(friendship);
    EXPECT_EQ(field(friendship, "requestId"), "rXB");
    EXPECT_EQ(field(friendship, "user1Id"), "X");
    EXPECT_EQ(field(friendship, "user2Id"), "B");
    EXPECT_EQ(field(friendship, "user2Name"), "Bea");
    EXPECT_EQ(field(friendship, "user2Email"), "b@example.com");
    const auto r = stored("mk_friend_requests/rXB");
    EXPECT_EQ(field(r, "status"), "accepted");
    EXPECT_EQ(field(r, "toDisplayName"), "Bea");
    EXPECT_EQ(field(r, "toEmail"), "b@example.com");

    const QString inbox = Friend::sharedInboxId(pair);
    const auto info = stored("mk_shared_projects/" + inbox + "/meta/info");
    ASSERT_TRUE(info);
    // The inbox belongs to the sender of the request, although it is the recipient's acceptance
    // that creates it.
    EXPECT_EQ(field(info, "ownerId"), "X");
    EXPECT_EQ(field(info, "friendshipId"), pair);
    EXPECT_EQ(info->value("memberLimit")->asInt(), 2);
    EXPECT_EQ(info->value("isSharedInbox")->asBool(), true);
    EXPECT_TRUE(stored("mk_users/X/projects/" + inbox));
    EXPECT_TRUE(stored("mk_users/B/projects/" + inbox));
    // A failure to create the inbox doesn't fail the acceptance, so the result alone would not
    // show it. The log line has to be absent as well.
    EXPECT_FALSE(logged("createSharedInbox after friend-accept failed (non-fatal)"));
}

TEST_F(FriendRequestsTest, LegacyAccountBefriendsUnderItsDataUid)
{
    // The request names the current id A2, but the data lives under A. Accepting must rewrite the
    // recipient to A and build the friendship id from A; otherwise the pair and its inbox would
    // hang on an id that holds none of the user's data.
    put("mk_friend_requests/rXA", request("rXA", "X", "A2"));
    User& a = open("A2", {{"legacy_uid", "A"}, {"email", "a@example.com"}});
    ASSERT_TRUE(run(a.share->parts().friendships.acceptFriendRequest(requestOf("rXA"))));
    EXPECT_EQ(field(stored("mk_friend_requests/rXA"), "toUserId"), "A");
    const auto friendship = stored("mk_friends/" + Friend::pairId("X", "A"));
    ASSERT_TRUE(friendship);
    EXPECT_EQ(field(friendship, "user2Id"), "A");
    EXPECT_TRUE(stored("mk_users/A/projects/" + Friend::sharedInboxId(Friend::pairId("X", "A"))));
}

TEST_F(FriendRequestsTest, OnlyPendingRequestsAreAnswered)
{
    User& b = open("B");
    for (const char* status : {"cancelled", "declined", "accepted"}) {
        const QString id = QStringLiteral("r_") + status;
        put("mk_friend_requests/" + id, request(id, "X", "B", status));
        // The stored status is final, and only the copy handed to the service says pending. The
        // calls must therefore judge by the stored document, not by what the screen still shows.
        FriendRequest r = requestOf(id);
        r.status = FriendRequestStatus::pending; // the screen's stale copy
        // The error of the previous round would still be set and could pass for this round's, so
        // it is cleared first.
        b.share->setShareError(std::nullopt);
        EXPECT_FALSE(run(b.share->parts().friendships.acceptFriendRequest(r))) << status;
        EXPECT_EQ(b.share->shareError(), "Failed to accept request: This request is no longer pending.");
        run(b.share->parts().friendships.declineFriendRequest(r));
        // Checked after both attempts: neither the acceptance nor the decline may move a request
        // out of a final state.
        EXPECT_EQ(field(stored("mk_friend_requests/" + id), "status"), status);
    }
    EXPECT_FALSE(stored("mk_friends/" + Friend::pairId("X", "B")));
    EXPECT_TRUE(logLines().contains("warn|sync|acceptFriendRequest Firestore transaction failed"));
    EXPECT_TRUE(logLines().contains("warn|sync|declineFriendRequest update failed"));
}

TEST_F(FriendRequestsTest, TwoConcurrentAcceptsMakeOneFriendshipAndOneInbox)
{
    put("mk_friend_requests/rXB", request("rXB", "X", "B"));
    User& b1 = open("B");
    User& b2 = open("B");
    const FriendRequest r = requestOf("rXB");
    // Both calls are made before either is waited for, so that they compete for the same request.
    // Waiting for the first before starting the second would only test one acceptance after
    // another.
    auto first = b1.share->parts().friendships.acceptFriendRequest(r);
    auto second = b2.share->parts().friendships.acceptFriendRequest(r);
    const bool one = run(std::move(first));
    const bool two = run(std::move(second));
    // Exactly one succeeds, and either may be the winner. The loser is refused inside its
    // transaction, as the log line below shows.
    EXPECT_NE(one, two);
    QStringList friendships = idsIn("mk_friends");
    friendships.sort();
    // Two friendships are expected, not one, because A and C are friends from the start. Both
    // lists are sorted since the order of the ids doesn't matter.
    QStringList expected{Friend::pairId("X", "B"), Friend::pairId("A", "C")};
    expected.sort();
    EXPECT_EQ(friendships, expected);
    EXPECT_TRUE(logLines().contains("warn|sync|acceptFriendRequest Firestore transaction failed"));
    auto refs = QCoro::waitFor(cloud->admin().collection("mk_users/B/projects").get());
    ASSERT_TRUE(refs.ok());
    // B's only project record is the shared inbox. A second one would mean that the losing
    // acceptance had created an inbox too.
    EXPECT_EQ(refs->size(), 1u);
}

TEST_F(FriendRequestsTest, RequestsBothWaysAcceptedEndInOneFriendship)
{
    put("mk_friend_requests/rXB", request("rXB", "X", "B"));
    User& b = open("B");
    User& x = open("X");
    // The opposite request is put straight into the store. Sent through the service it would be
    // refused, as a request between the two is already pending.
    put("mk_friend_requests/rBX", request("rBX", "B", "X"));
    ASSERT_TRUE(run(b.share->parts().friendships.acceptFriendRequest(requestOf("rXB"))));
    ASSERT_TRUE(run(x.share->parts().friendships.acceptFriendRequest(requestOf("rBX"))));
    EXPECT_EQ(field(stored("mk_friend_requests/rBX"), "status"), "accepted");
    // The second acceptance marks its own request as accepted but leaves the existing friendship
    // alone: requestId still names rXB, the request that made it.
    EXPECT_EQ(field(stored("mk_friends/" + Friend::pairId("X", "B")), "requestId"), "rXB");
}

// A request found by the user's address shows in the user's lists, so the
// user can answer it, even when it names another id beside the address (one
// planted before the rules checked addresses); and then the user can ask the
// sender in turn.
TEST_F(FriendRequestsTest, ARequestFoundByTheAddressCanBeAnswered)
{
    // X needs an entry in the address index, or B's request to X below would fail for want of an
    // account and not for the pending request.
    put("mk_user_emails/x@example.com", {{"userId", "X"}});
    Map planted = request("rXZ", "X", "Z");
    planted["toEmail"] = "b@example.com";
    put("mk_friend_requests/rXZ", planted);
    User& b = open("B");
    EXPECT_TRUE(b.share->parts().context.isCurrentUserRecipient(requestOf("rXZ")));
    // The request names Z as its recipient, yet it blocks B from asking X, because it is found by
    // B's address. Until B answers it, the two can't start over.
    EXPECT_FALSE(run(b.share->parts().requests.sendFriendRequestByEmail("x@example.com")));
    EXPECT_EQ(b.share->shareError(), kPending);

    b.share->setShareError(std::nullopt);
    run(b.share->parts().friendships.declineFriendRequest(requestOf("rXZ")));
    EXPECT_EQ(b.share->shareError(), std::nullopt);
    const auto declined = stored("mk_friend_requests/rXZ");
    EXPECT_EQ(field(declined, "status"), "declined");
    // Answering puts the real recipient in place of Z. With the status no longer pending, the send
    // on the next line goes through.
    EXPECT_EQ(field(declined, "toUserId"), "B");
    EXPECT_TRUE(run(b.share->parts().requests.sendFriendRequestByEmail("x@example.com")));

    Map another = request("rXY", "X", "Y");
    another["toEmail"] = "b@example.com";
    put("mk_friend_requests/rXY", another);
    EXPECT_TRUE(run(b.share->parts().friendships.acceptFriendRequest(requestOf("rXY"))));
    EXPECT_TRUE(stored("mk_friends/" + Friend::pairId("X", "B")).has_value());

    // An address alone recognises a recipient, but never the sender.
    FriendRequest byAddress = requestOf("rXZ");
    // With the id cleared, only the address is left to match B. The sender check further down gets
    // B's address with another id and must say no, since otherwise a written address would be
    // enough to pass as the sender.
    byAddress.toUserId.clear();
    EXPECT_TRUE(b.share->parts().context.isCurrentUserRecipient(byAddress));
    FriendRequest sentByAddress = requestOf("rXZ");
    sentByAddress.fromUserId = "Q";
    sentByAddress.fromEmail = "b@example.com";
    EXPECT_FALSE(b.share->parts().context.isCurrentUserSender(sentByAddress));
}

// The sender may write the recipient's address only as the index has it;
// naming its own address there makes it no recipient of its own request.
TEST_F(FriendRequestsTest, OnlyTheRecipientAnswersARequest)
{
    User& a = open("A");
    Map own = request("rAB", "A", "B");
    // A sends the request and also writes its own address as the recipient's. If a matching
    // address were enough, A could accept its own request and so force a friendship on B.
    own["toEmail"] = "a@example.com";
    put("mk_friend_requests/rAB", own);
    EXPECT_FALSE(a.share->parts().context.isCurrentUserRecipient(requestOf("rAB")));
    EXPECT_FALSE(run(a.share->parts().friendships.acceptFriendRequest(requestOf("rAB"))));
    EXPECT_EQ(a.share->shareError(), "Only the recipient can accept this request.");
    EXPECT_EQ(field(stored("mk_friend_requests/rAB"), "status"), "pending");

    // The same writes as a raw client: both refused.
    const auto rewrite = QCoro::waitFor(a.client->database->document("mk_friend_requests/rAE")
                                            .set(Map{{"toEmail", "a@example.com"}}, docdb::SetOptions::merge()));
    // The write returns an error if it failed and nothing if it went through, so a value here
    // means refused. The code is checked too, so that some other failure doesn't pass for a
    // denial.
    ASSERT_TRUE(rewrite);
    EXPECT_EQ(rewrite->code, docdb::ErrorCode::permissionDenied);
    const auto accept = QCoro::waitFor(a.client->database->document("mk_friend_requests/rAB")
                                           .set(Map{{"status", "accepted"}}, docdb::SetOptions::merge()));
    ASSERT_TRUE(accept);
    EXPECT_EQ(accept->code, docdb::ErrorCode::permissionDenied);
    // The allowed counterpart: rAE goes to E, and this is the address the index has for E. It
    // shows that the first write was refused for its address, not because the sender may never
    // touch the field.
    const auto fillIn = QCoro::waitFor(a.client->database->document("mk_friend_requests/rAE")
                                           .set(Map{{"toEmail", "e@example.com"}}, docdb::SetOptions::merge()));
    // The message reads the error out of the optional, which would be wrong when there is none. It
    // is only evaluated when the check fails, that is, when an error is present.
    EXPECT_FALSE(fillIn) << fillIn->toString().toStdString();
}

TEST_F(FriendRequestsTest, DeclineAndCancelWriteWhatTheyShould)
{
    put("mk_friend_requests/rXB", request("rXB", "X", "B"));
    User& b = open("B");
    run(b.share->parts().friendships.declineFriendRequest(requestOf("rXB")));
    const auto declined = stored("mk_friend_requests/rXB");
    EXPECT_EQ(field(declined, "status"), "declined");
    EXPECT_EQ(field(declined, "toEmail"), "b@example.com");

    User& a = open("A");
    // A is neither sender nor recipient of rXB. The request is already declined by then, but the
    // error must still be the one about the sender.
    EXPECT_FALSE(run(a.share->parts().friendships.cancelFriendRequest(requestOf("rXB"))));
    EXPECT_EQ(a.share->shareError(), "Only the sender can cancel this request.");
    EXPECT_TRUE(run(a.share->parts().friendships.cancelFriendRequest(requestOf("rAE"))));
    EXPECT_FALSE(stored("mk_friend_requests/rAE"));
    // Already gone: still cancelled.
    FriendRequest gone;
    // Nothing is stored any more to read the request from, so it is built by hand with the two
    // fields this call needs: the id, and the sender for the ownership check.
    gone.id = "rAE";
    gone.fromUserId = "A";
    EXPECT_TRUE(run(a.share->parts().friendships.cancelFriendRequest(gone)));
}

TEST_F(FriendRequestsTest, CancelFallsBackToMarkingTheRequest)
{
    User& a = open("A");
    // One fault fails one commit. The delete uses it up, so the status write that follows on the
    // same document gets through and the cancel counts as done.
    faults->failNextCommit("mk_friend_requests/rAE", docdb::Error::unavailable("busy"));
    EXPECT_TRUE(run(a.share->parts().friendships.cancelFriendRequest(requestOf("rAE"))));
    EXPECT_EQ(field(stored("mk_friend_requests/rAE"), "status"), "cancelled");
    EXPECT_TRUE(logLines().contains("warn|sync|cancelFriendRequest delete failed; trying status-update fallback"));

    // The first round left the request marked as cancelled, so it is put back before the second.
    put("mk_friend_requests/rAE", request("rAE", "A", "E"));
    faults->failNextCommit("mk_friend_requests/rAE", docdb::Error::unavailable("busy"));
    // Two faults wait on the same path, one for each attempt: the delete gets "busy" and the
    // status write "still busy". The user is shown the second.
    faults->failNextCommit("mk_friend_requests/rAE", docdb::Error::unavailable("still busy"));
    EXPECT_FALSE(run(a.share->parts().friendships.cancelFriendRequest(requestOf("rAE"))));
    EXPECT_EQ(a.share->shareError(), "Failed to cancel request: still busy");
    EXPECT_TRUE(logLines().contains("warn|sync|cancelFriendRequest status-update fallback also failed"));
}

TEST_F(FriendRequestsTest, RemoveFriendMarksAcceptedRequestsAndDeletesTheInbox)
{
    put("mk_friend_requests/rXB", request("rXB", "X", "B"));
    User& b = open("B");
    ASSERT_TRUE(run(b.share->parts().friendships.acceptFriendRequest(requestOf("rXB"))));
    // Both are added after the acceptance. One is an accepted request in the other direction, the
    // other a declined one: removal must mark accepted requests both ways and leave the declined
    // one as it is.
    put("mk_friend_requests/rBX", request("rBX", "B", "X", "accepted"));
    put("mk_friend_requests/rBX2", request("rBX2", "B", "X", "declined"));
    const QString pair = Friend::pairId("X", "B");
    const QString inbox = Friend::sharedInboxId(pair);
    ASSERT_TRUE(stored("mk_shared_projects/" + inbox + "/meta/info"));

    ASSERT_TRUE(run(b.share->parts().friendships.removeFriend(pair)));
    EXPECT_FALSE(stored("mk_friends/" + pair));
    EXPECT_EQ(field(stored("mk_friend_requests/rXB"), "status"), "removed");
    EXPECT_EQ(field(stored("mk_friend_requests/rBX"), "status"), "removed");
    EXPECT_EQ(field(stored("mk_friend_requests/rBX2"), "status"), "declined");
    // The inbox is removed in the background after removeFriend has returned, so its records are
    // waited for, while the friendship and the requests are checked at once.
    EXPECT_TRUE(spinUntil([&] { return !stored("mk_shared_projects/" + inbox + "/meta/info"); }));
    EXPECT_TRUE(
        spinUntil([&] { return !stored("mk_users/X/projects/" + inbox) && !stored("mk_users/B/projects/" + inbox); }));

    // Gone already: still true, and the server is asked again.
    ASSERT_TRUE(run(b.share->parts().friendships.removeFriend(pair)));
    settle();
    // Read only after things have settled, since a failure of the background cleanup would be
    // logged after the call returned.
    EXPECT_FALSE(logged("deleteSharedInbox Cloud Function failed (background cleanup)"));
}

TEST_F(FriendRequestsTest, FailedFriendshipDeleteStopsTheRemoval)
{
    User& a = open("A");
    const QString pair = Friend::pairId("A", "C");
    // Deleting the friendship is the step that decides. When it fails, the call must report it and
    // leave the friendship standing, so that the user can try again.
    faults->failNextCommit("mk_friends/" + pair, docdb::Error::unavailable("offline"));
    EXPECT_FALSE(run(a.share->parts().friendships.removeFriend(pair)));
    EXPECT_EQ(a.share->shareError(), "Failed to remove friend: offline");
    EXPECT_TRUE(stored("mk_friends/" + pair));
    EXPECT_TRUE(logLines().contains("warn|sync|removeFriend friendship-doc delete failed"));
}

TEST_F(FriendRequestsTest, AcceptLogsAFailedInboxCallAndStillSucceeds)
{
    put("mk_friend_requests/rXB", request("rXB", "X", "B"));
    User& b = open("B");
    // The server's function is made to fail so that only the inbox is missing. The acceptance
    // itself is already stored and must not be reported as failed.
    cloud->functionsServer().registerHandler("createSharedInbox",
                                             [](functions::CallContext) -> QCoro::Task<functions::CallResult> {
                                                 co_return docdb::Error::unavailable("down");
                                             });
    ASSERT_TRUE(run(b.share->parts().friendships.acceptFriendRequest(requestOf("rXB"))));
    EXPECT_TRUE(logLines().contains("warn|sync|createSharedInbox after friend-accept failed (non-fatal)"));
    EXPECT_TRUE(stored("mk_friends/" + Friend::pairId("X", "B")));
}

TEST_F(FriendRequestsTest, AccountDeletionTakesFriendshipsInboxesAndRequests)
{
    put("mk_friend_requests/rXB", request("rXB", "X", "B"));
    User& b = open("B");
    ASSERT_TRUE(run(b.share->parts().friendships.acceptFriendRequest(requestOf("rXB"))));
    // Together with rXB this gives B one request received and one sent, so the deletion has to
    // look for B on both sides.
    put("mk_friend_requests/rBE", request("rBE", "B", "E"));
    const QString inbox = Friend::sharedInboxId(Friend::pairId("X", "B"));
    const auto result = QCoro::waitFor(b.client->functions->httpsCallable("deleteCurrentUserAccount").call());
    ASSERT_TRUE(result.ok()) << result.error().toString().toStdString();
    EXPECT_FALSE(stored("mk_friends/" + Friend::pairId("X", "B")));
    EXPECT_FALSE(stored("mk_shared_projects/" + inbox + "/meta/info"));
    // The deletion also reaches into the other user's data: X's record of the shared inbox must
    // not outlive the inbox.
    EXPECT_FALSE(stored("mk_users/X/projects/" + inbox));
    EXPECT_FALSE(stored("mk_friend_requests/rXB"));
    EXPECT_FALSE(stored("mk_friend_requests/rBE"));
    EXPECT_FALSE(stored("mk_user_emails/b@example.com"));
    // This request is between A and E. It must survive, which shows that the deletion takes B's
    // requests and not the whole collection.
    EXPECT_TRUE(stored("mk_friend_requests/rAE"));
}

} // namespace
