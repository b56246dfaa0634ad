/*
 * Exercises write batches through the client calls and checks the outcome in the store itself,
 * through reads and through a listener. A batch must land as a whole or leave nothing, and its
 * writes must build on one another as well as on what was stored before. An empty Status means
 * success, so ASSERT_FALSE on a commit asserts that it worked.
 */
#include "DocdbTest.h"

using namespace mk::docdb;
using mk::docdb::test::describe;
using mk::docdb::test::DocdbTest;
using mk::docdb::testkit::settle;

TEST_F(DocdbTest, BatchOfAThousandWritesCommitsTogether)
{
    auto tasks = alice.collection("mk_users/alice/tasks");
    int deliveries = 0;
    size_t lastSize = 0;
    auto reg = tasks.addSnapshotListener([&](const Result<QuerySnapshot>& r) {
        ++deliveries;
        // An error counts as size 0, so a listener that fails at the end cannot pass the size
        // check.
        lastSize = r.ok() ? r->size() : 0;
    });
    // Lets the snapshot of the still empty collection arrive first. The expected count of 2 is
    // that one plus one for the batch.
    settle();
    WriteBatch batch = alice.batch();
    for (int i = 0; i < 1000; ++i)
        batch.set(tasks.document(QString::number(i)), {{"i", i}});
    EXPECT_EQ(batch.size(), 1000u);
    const Status s = wait(batch.commit());
    ASSERT_FALSE(s) << describe(s);
    settle();
    EXPECT_EQ(deliveries, 2) << "one snapshot for the whole batch";
    EXPECT_EQ(lastSize, 1000u);
    // Counts the paths of the whole database, so this holds only if nothing else was stored
    // before.
    EXPECT_EQ(db.storedPaths().size(), 1000);
    reg.remove();
}

TEST_F(DocdbTest, OneFailingWriteFailsTheWholeBatch)
{
    ASSERT_FALSE(wait(admin.document("mk_users/alice/tasks/keep").set({{"v", 1}})));
    const auto before = db.storedPaths();

    struct Case {
        const char* name;
        // Adds the failing write after eleven valid ones, ten sets and an update, so there is
        // earlier work that must not survive.
        std::function<void(WriteBatch&)> last;
        ErrorCode code;
    };
    const Case cases[] = {
        {"refused",
         [&](WriteBatch& b) {
             b.set(alice.document("mk_users/bob/tasks/x"), {{"v", 1}});
         },
         ErrorCode::permissionDenied},
        {"update of missing",
         [&](WriteBatch& b) {
             b.update(alice.document("mk_users/alice/tasks/none"), {{"v", 1}});
         },
         ErrorCode::notFound},
        {"bad path",
         [&](WriteBatch& b) {
             // Nothing is checked where the reference is made; the bad id is expected to surface
             // in the commit's status.
             b.set(alice.collection("mk_users/alice/tasks").document(".."), {{"v", 1}});
         },
         ErrorCode::invalidArgument},
    };
    for (const Case& c : cases) {
        WriteBatch batch = alice.batch();
        for (int i = 0; i < 10; ++i)
            batch.set(alice.document(QStringLiteral("mk_users/alice/tasks/n%1").arg(i)), {{"i", i}});
        // Comparing paths reveals only added or removed documents. This update would betray a
        // partial commit by turning the value 1 into 2.
        batch.update(alice.document("mk_users/alice/tasks/keep"), {{"v", 2}});
        c.last(batch);
        Status result;
        // Tells a callback that never ran from one that reported success, since both leave result
        // empty.
        bool called = false;
        batch.commit([&](const Status& s) {
            result = s;
            called = true;
        });
        settle();
        ASSERT_TRUE(called) << c.name;
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(result->code, c.code) << c.name;
        // The same list serves each case, because a refused batch leaves nothing behind for the
        // next.
        EXPECT_EQ(db.storedPaths(), before) << c.name;
        EXPECT_EQ(*db.stored("mk_users/alice/tasks/keep")->value("v"), Value(1)) << c.name;
    }
}

TEST_F(DocdbTest, BatchWritesToOneDocumentApplyInOrder)
{
    auto ref = alice.document("mk_users/alice/tasks/t");
    WriteBatch batch = alice.batch();
    batch.set(ref, {{"n", 1}, {"tags", Array{"a"}}});
    batch.update(ref, {{"n", FieldValue::increment(2)}});
    // The merge keeps n, which is 1 + 2 = 3 by now, and the union extends the tags set two writes
    // earlier.
    batch.set(ref, {{"tags", FieldValue::arrayUnion({"b"})}}, SetOptions::merge());
    ASSERT_FALSE(wait(batch.commit()));
    EXPECT_EQ(*db.stored("mk_users/alice/tasks/t"), (Map{{"n", 3}, {"tags", Array{"a", "b"}}}));

    WriteBatch second = alice.batch();
    // In the reverse order the document would end up missing.
    second.deleteDocument(ref).set(ref, {{"fresh", true}});
    ASSERT_FALSE(wait(second.commit()));
    EXPECT_EQ(*db.stored("mk_users/alice/tasks/t"), (Map{{"fresh", true}}));
}

// Within one batch, documents of collections that already hold data are read
// before they are written, while new collections are known to be empty: both
// kinds must see the stored state.
TEST_F(DocdbTest, BatchSeesStoredDocumentsInOldCollectionsAndNoneInNewOnes)
{
    auto old = alice.collection("mk_users/alice/old");
    ASSERT_FALSE(wait(old.document("a").set({{"n", 1}})));
    ASSERT_EQ(wait(old.whereEqualTo("n", 1).get())->size(), 1u); // builds the index
    const mk::Timestamp created = wait(old.document("a").get())->createTime();
    // Moves the clock so that an update which wrongly reset the creation time would show.
    db.clock().advanceSeconds(60);

    auto fresh = alice.collection("mk_users/alice/fresh");
    WriteBatch batch = alice.batch();
    batch.update(old.document("a"), {{"n", FieldValue::increment(1)}});
    batch.set(old.document("b"), {{"n", 1}});
    batch.set(fresh.document("x"), {{"n", 1}});
    // Succeeds only if it sees the set just before it, as x is not stored yet: 1 + 1 gives 2.
    batch.update(fresh.document("x"), {{"n", FieldValue::increment(1)}});
    ASSERT_FALSE(wait(batch.commit()));

    const auto a = wait(old.document("a").get());
    EXPECT_EQ(*a->value("n"), Value(2));
    EXPECT_EQ(a->createTime(), created);
    EXPECT_EQ(a->updateTime(), created.addSeconds(60));
    // The update moved a from 1 to 2 while b arrived with 1, so a stale index entry would list a
    // here too.
    EXPECT_EQ(wait(old.whereEqualTo("n", 1).get())->ids(), QStringList{"b"});
    EXPECT_EQ(wait(old.whereEqualTo("n", 2).get())->ids(), QStringList{"a"});
    EXPECT_EQ(*db.stored("mk_users/alice/fresh/x"), (Map{{"n", 2}}));

    // An update of a document that is missing from a collection with data
    // still fails the batch.
    WriteBatch missing = alice.batch();
    // Valid by itself and placed first, so its absence afterwards shows that the later failure
    // took it down.
    missing.set(fresh.document("y"), {{"n", 1}});
    missing.update(old.document("nope"), {{"n", 1}});
    const Status s = wait(missing.commit());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->code, ErrorCode::notFound);
    EXPECT_FALSE(db.stored("mk_users/alice/fresh/y"));
}
