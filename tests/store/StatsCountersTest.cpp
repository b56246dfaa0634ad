/*
 * Checks the counters of created and completed tasks in two places: the copy the store publishes
 * at once, read right after the call, and the stats document, read back after settle. The cases
 * cover a document that exists, one that does not, a counter at zero and a user who has signed
 * out. Migration is checked as well, which fills a missing document from the tasks already loaded.
 */
#include "Records.h"
#include "StoreTest.h"
#include "support/TestTime.h"

#include <gtest/gtest.h>

using namespace mk;
using namespace mk::test;

namespace {

class StatsCountersTest : public StoreTest {
protected:
    void SetUp() override
    {
        // The base creates the cloud, so its clock can be set only afterwards. The fixed time lets
        // updatedAt be compared exactly.
        StoreTest::SetUp();
        cloud->clock().set(utc(2026, 3, 10, 9));
    }

    // Gives -999 for a missing field and for one that is not an integer, so neither can pass for a
    // counter that holds 0.
    static qint64 intField(const docdb::Map& data, const char* key)
    {
        const docdb::Value* v = data.value(QString::fromLatin1(key));
        return v ? v->asInt().value_or(-999) : -999;
    }
    // Tells a field that was never written from one that stores 0.
    static bool hasField(const docdb::Map& data, const char* key)
    {
        return data.value(QString::fromLatin1(key)) != nullptr;
    }
};

} // namespace

TEST_F(StatsCountersTest, FirstCreatedTaskCreatesTheDocumentAndPublishesLocally)
{
    Session& ann = open("ann");
    ann.store->incrementTaskCreated();
    // Read before settle: the published copy must not wait for the database.
    ASSERT_TRUE(ann.store->statsData());
    EXPECT_EQ(ann.store->statsData()->totalTasksCreated, 1);
    EXPECT_EQ(ann.store->statsData()->totalTasksCompleted, 0);
    EXPECT_EQ(ann.store->statsData()->updatedAt, now());
    settle();

    const auto doc = stored("mk_users/ann/profile/stats");
    ASSERT_TRUE(doc);
    EXPECT_EQ(intField(*doc, "totalTasksCreated"), 1);
    // The write carries only the counter that moved, so completed stays absent from the document
    // although the published copy reads 0.
    EXPECT_FALSE(hasField(*doc, "totalTasksCompleted"));
    EXPECT_EQ(doc->value("updatedAt")->asTimestamp(), now());
}

TEST_F(StatsCountersTest, CompletingThenReopeningMovesTheCounterBothWays)
{
    put("mk_users/ann/profile/stats", docdb::Map{{"totalTasksCompleted", 4}, {"totalTasksCreated", 9}});
    Session& ann = listening("ann");
    ASSERT_TRUE(ann.store->statsData());

    ann.store->incrementTaskCompleted();
    EXPECT_EQ(ann.store->statsData()->totalTasksCompleted, 5);
    settle();
    EXPECT_EQ(intField(*stored("mk_users/ann/profile/stats"), "totalTasksCompleted"), 5);

    // Moves the time on, so the updatedAt checked below can only come from the decrement and not
    // from the increment before it.
    cloud->clock().advanceSeconds(60);
    ann.store->decrementTaskCompleted();
    EXPECT_EQ(ann.store->statsData()->totalTasksCompleted, 4);
    settle();
    const auto doc = stored("mk_users/ann/profile/stats");
    EXPECT_EQ(intField(*doc, "totalTasksCompleted"), 4);
    // Still the seeded 9: changing one counter must leave the other field in place.
    EXPECT_EQ(intField(*doc, "totalTasksCreated"), 9);
    EXPECT_EQ(doc->value("updatedAt")->asTimestamp(), now());
    // Read again once the stored value has come back through the listener. It must still be 4; 3
    // would mean the decrement was applied twice.
    EXPECT_EQ(ann.store->statsData()->totalTasksCompleted, 4);
}

TEST_F(StatsCountersTest, TheCompletedCounterNeverGoesBelowZero)
{
    // Stored 0 and published 0: neither copy moves.
    put("mk_users/ann/profile/stats", docdb::Map{{"totalTasksCompleted", 0}, {"totalTasksCreated", 3}});
    Session& ann = listening("ann");
    ann.store->decrementTaskCompleted();
    EXPECT_EQ(ann.store->statsData()->totalTasksCompleted, 0);
    settle();
    EXPECT_EQ(intField(*stored("mk_users/ann/profile/stats"), "totalTasksCompleted"), 0);

    // No document at all: nothing negative is stored either.
    Session& bob = open("bob");
    bob.store->decrementTaskCompleted();
    EXPECT_EQ(bob.store->statsData()->totalTasksCompleted, 0);
    settle();
    const auto bobDoc = stored("mk_users/bob/profile/stats");
    EXPECT_TRUE(!bobDoc || !hasField(*bobDoc, "totalTasksCompleted"));
}

TEST_F(StatsCountersTest, MigrationCountsTheLoadedTasksWhenNoDocumentExists)
{
    for (int i = 0; i < 7; ++i) {
        MKTask t = makeTask(QStringLiteral("t%1").arg(i), QStringLiteral("Task"), now());
        // i = 0, 1 and 2 are completed, which gives 3 completed out of 7 created.
        t.isCompleted = i < 3;
        put("mk_users/ann/tasks/" + t.id, t.toFirestoreData());
    }
    Session& ann = listening("ann");
    // Migration counts the published list, so the tasks must have arrived before it is called.
    ASSERT_EQ(ann.store->tasks().size(), 7);
    ann.store->migrateStatsIfNeeded();
    settle();

    const auto doc = stored("mk_users/ann/profile/stats");
    ASSERT_TRUE(doc);
    EXPECT_EQ(intField(*doc, "totalTasksCompleted"), 3);
    EXPECT_EQ(intField(*doc, "totalTasksCreated"), 7);
    ASSERT_TRUE(ann.store->statsData());
    EXPECT_EQ(ann.store->statsData()->totalTasksCompleted, 3);
    EXPECT_EQ(ann.store->statsData()->totalTasksCreated, 7);
    EXPECT_TRUE(logged(QStringLiteral("stats migrated: 3 completed, 7 created")));
}

TEST_F(StatsCountersTest, MigrationLeavesAnExistingDocumentAlone)
{
    put("mk_users/ann/profile/stats", docdb::Map{{"totalTasksCreated", 12}});
    put("mk_users/ann/tasks/a", makeTask("a", "A", now()).toFirestoreData());
    Session& ann = listening("ann");
    ann.store->migrateStatsIfNeeded();
    settle();
    const auto doc = stored("mk_users/ann/profile/stats");
    // One field means that migration added neither a completed counter nor updatedAt. Counting
    // Ann's single task would have turned 12 into 1.
    EXPECT_EQ(doc->size(), 1u);
    EXPECT_EQ(intField(*doc, "totalTasksCreated"), 12);
    EXPECT_FALSE(logged(QStringLiteral("stats migrated")));
}

TEST_F(StatsCountersTest, SignedOutNothingIsReadWrittenOrPublished)
{
    Session& ann = open("ann");
    // The store outlives the sign-in, so the calls below run with no user whose document they
    // could address.
    ann.client->auth->signOut();
    ann.store->incrementTaskCreated();
    ann.store->incrementTaskCompleted();
    ann.store->decrementTaskCompleted();
    ann.store->migrateStatsIfNeeded();
    settle();
    EXPECT_FALSE(ann.store->statsData());
    EXPECT_FALSE(stored("mk_users/ann/profile/stats"));
}
