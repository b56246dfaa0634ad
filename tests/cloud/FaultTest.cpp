/*
 * Checks the test database's fault controls: failures armed for a path, and write completions held
 * back until released. An armed failure waits for a matching call, is used up by it and then lets
 * later calls through, so each step arms its own.
 */
#include "DocdbTest.h"

using namespace mk::docdb;
using mk::docdb::test::DocdbTest;
using mk::docdb::testkit::settle;

TEST_F(DocdbTest, ArmedFailuresFireOnceOnTheirPath)
{
    auto ref = alice.document("mk_users/alice/tasks/t");
    ASSERT_FALSE(wait(ref.set({{"v", 1}})));

    // Arming a collection path also covers the documents below it. The read of a note neither
    // fails nor uses up the failure, which is left for the task.
    db.faults().failNextGet("mk_users/alice/tasks", Error::unavailable("offline"));
    EXPECT_TRUE(wait(alice.document("mk_users/alice/notes/n").get()).ok()) << "other paths are unaffected";
    auto failed = wait(ref.get());
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), Error::unavailable("offline"));
    EXPECT_TRUE(wait(ref.get()).ok());

    db.faults().failNextGet("mk_users/alice/tasks", Error::unavailable("offline"));
    EXPECT_FALSE(wait(alice.collection("mk_users/alice/tasks").get()).ok());

    db.faults().failNextCommit("mk_users/alice/tasks/t", Error{ErrorCode::dataLoss, "disk"});
    const Status s = wait(ref.update({{"v", 2}}));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->code, ErrorCode::dataLoss);
    // The failed commit stored nothing, so v is still 1.
    EXPECT_EQ(*db.stored("mk_users/alice/tasks/t")->value("v"), Value(1));
    EXPECT_FALSE(wait(ref.update({{"v", 3}})));
}

TEST_F(DocdbTest, HeldCompletionsWaitWhileListenersAlreadySeeTheWrite)
{
    auto ref = alice.document("mk_users/alice/tasks/t");
    QStringList events;
    auto reg = ref.addSnapshotListener(
        [&](const Result<DocumentSnapshot>& s) { events << (s.ok() && s->exists() ? "seen" : "missing"); });
    // Lets the listener's first event, "missing", arrive before the write; otherwise the expected
    // order would not be certain.
    settle();
    db.faults().holdCompletions("mk_users/alice");
    ref.set({{"v", 1}}, [&](const Status& s) { events << (s ? "failed" : "done"); });
    settle();
    EXPECT_EQ(events, (QStringList{"missing", "seen"}));
    EXPECT_TRUE(db.stored("mk_users/alice/tasks/t"));
    db.faults().releaseCompletions("mk_users/alice");
    settle();
    EXPECT_EQ(events, (QStringList{"missing", "seen", "done"}));
    reg.remove();
}
