/*
 * Puts several clients on one test cloud and checks that each acts under its own identity. Signing
 * in gives a client its uid, the database takes that identity as its caller, and the access rules
 * decide by the caller. Reads and writes are awaited with QCoro::waitFor, while the snapshot
 * listener also needs the Qt event loop to turn, which settle() does.
 */
#include "access/AccessRules.h"
#include "testkit/cloud/TestCloud.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

using namespace mk;
using docdb::Map;
using mk::cloud::testkit::CloudClient;
using mk::cloud::testkit::TestCloud;

namespace {

// Runs the event loop in five passes, since handling one event may post another for a later pass.
// It waits for no condition, so work that needs real time may still be open afterwards.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace

TEST(AuthMultiClientTest, SignedInClientsAreDistinctUsersOnOneDatabase)
{
    TestCloud cloud;
    // A board every signed-in user may use, beside the default per-user trees.
    docdb::Rules rules = mk::AccessRules::ownTrees();
    // The rule asks for any uid at all, so a board document is open to each signed-in user and
    // closed to a signed-out one.
    rules.add(QStringLiteral("board/{id}"),
              [](const docdb::RuleContext& c) { return !c.request.caller.uid.isEmpty(); });
    cloud.engine()->setRules(rules);

    const auto users = cloud.signIn({QStringLiteral("alice"), QStringLiteral("bob"), QStringLiteral("carol")});
    ASSERT_EQ(users.size(), 3u);
    EXPECT_EQ(users[0]->uid(), "alice");
    EXPECT_EQ(users[1]->uid(), "bob");
    EXPECT_EQ(users[2]->uid(), "carol");
    EXPECT_EQ(users[1]->database->caller()->uid, "bob");

    // Each acts only for itself under the default rules.
    EXPECT_FALSE(
        QCoro::waitFor(users[0]->database->document(QStringLiteral("mk_users/alice/tasks/t")).set({{"v", 1}})));
    // set() yields something that is true on an error: here bob is refused, while the EXPECT_FALSE
    // above means that alice's write went through.
    EXPECT_TRUE(QCoro::waitFor(users[1]->database->document(QStringLiteral("mk_users/alice/tasks/t")).set({{"v", 2}})));

    // And each sees what the others write where both may read.
    std::vector<Map> seenByAlice;
    auto registration = users[0]
                            ->database->document(QStringLiteral("board/post"))
                            .addSnapshotListener([&](const docdb::Result<docdb::DocumentSnapshot>& snap) {
                                // A snapshot of the document before it exists is skipped, so the
                                // list holds written contents alone.
                                if (snap.ok() && snap->exists())
                                    seenByAlice.push_back(snap->data());
                            });
    settle();
    EXPECT_FALSE(QCoro::waitFor(users[1]->database->document(QStringLiteral("board/post")).set({{"by", "bob"}})));
    EXPECT_FALSE(QCoro::waitFor(users[2]->database->document(QStringLiteral("board/post")).set({{"by", "carol"}})));
    settle();
    // Both writes come from others, and the order counts: bob's first, then carol's.
    EXPECT_EQ(seenByAlice, (std::vector<Map>{{{"by", "bob"}}, {{"by", "carol"}}}));
    registration.remove();

    // Signing one user out leaves the others as they were.
    users[1]->auth->signOut();
    EXPECT_EQ(users[1]->database->caller(), std::nullopt);
    EXPECT_EQ(users[0]->database->caller()->uid, "alice");
    // The same read rule now refuses bob, because his caller is gone along with the sign-in.
    EXPECT_TRUE(QCoro::waitFor(users[1]->database->document(QStringLiteral("board/post")).get()).status());
}

TEST(AuthMultiClientTest, ClaimsOfTheSignInReachTheDatabaseCaller)
{
    TestCloud cloud;
    CloudClient& alice = cloud.signIn(QStringLiteral("alice"),
                                      {{"legacy_uid", "old-alice"}, {"email", "Alice@Example.com"}});
    CloudClient& nobody = cloud.signedOut();

    // The email reaches the caller with its capital letters unchanged.
    EXPECT_EQ(alice.database->caller(), (docdb::CallerIdentity{QStringLiteral("alice"), QStringLiteral("old-alice"),
                                                               QStringLiteral("Alice@Example.com")}));
    // The old uid opens its own tree as well: alice may write below old-alice although her uid is
    // alice.
    EXPECT_FALSE(
        QCoro::waitFor(alice.database->document(QStringLiteral("mk_users/old-alice/tasks/t")).set({{"v", 1}})));
    EXPECT_EQ(nobody.uid(), QString());
    EXPECT_TRUE(QCoro::waitFor(nobody.database->document(QStringLiteral("mk_users/alice/tasks/t")).get()).status());
}
