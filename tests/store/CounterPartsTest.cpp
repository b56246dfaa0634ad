// The streak and counters part, and the friends part, each on its own.
#include "PartTest.h"
#include "models/DateFormatting.h"
#include "models/FriendRequest.h"
#include "store/FriendStore.h"
#include "store/StreaksAndCounters.h"

using namespace mk;
using namespace mk::test;

namespace {

class CounterPartsTest : public PartTest {};

} // namespace

TEST_F(CounterPartsTest, CountersMoveThePublishedStatsAndNeverGoBelowZero)
{
    Session& ann = open("ann");
    QList<MKTask> tasks{makeTask("a", "A", now()), makeTask("b", "B", now())};
    tasks[0].isCompleted = true;
    // The part reads the tasks through this callback, which hands out a reference to the local
    // list. The list is declared first so that it outlives the part, and the explicit return type
    // keeps the lambda from returning a copy.
    StreaksAndCounters counters(contextFor(ann), [&]() -> const QList<MKTask>& { return tasks; });
    QSignalSpy stats(&counters, &StreaksAndCounters::statsDataChanged);
    counters.attach();
    settle();
    // Attaching alone publishes no stats here, because no stats document exists yet for this user.
    EXPECT_FALSE(counters.statsData());

    // The migration starts the counters from the task list: two tasks, one of them completed, give
    // 2 created and 1 completed.
    counters.migrateStatsIfNeeded();
    settle();
    ASSERT_TRUE(counters.statsData());
    EXPECT_EQ(counters.statsData()->totalTasksCompleted, 1);
    EXPECT_EQ(counters.statsData()->totalTasksCreated, 2);

    // Completed starts at 1, so the first decrement takes it to 0 and the second must leave it
    // there. Created goes from 2 to 3. The published value and the stored document are both
    // checked, since a limit applied to only one of them would let them drift apart.
    counters.decrementTaskCompleted();
    counters.decrementTaskCompleted();
    counters.incrementTaskCreated();
    settle();
    EXPECT_EQ(counters.statsData()->totalTasksCompleted, 0);
    EXPECT_EQ(counters.statsData()->totalTasksCreated, 3);
    const auto doc = stored("mk_users/ann/profile/stats");
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->value(QStringLiteral("totalTasksCompleted"))->asInt(), 0);
    EXPECT_EQ(doc->value(QStringLiteral("totalTasksCreated"))->asInt(), 3);

    // No streak has been stored for this user, so the first completion starts one at 1.
    counters.updateStreakOnCompletion();
    settle();
    ASSERT_TRUE(counters.streakData()) << "the listener brings the streak the transaction wrote";
    EXPECT_EQ(counters.streakData()->currentStreak, 1);

    // The count is taken just before detaching, and nothing settles in between, so detach itself
    // must clear both values and announce the stats change exactly once before it returns.
    const int before = stats.count();
    counters.detach();
    EXPECT_FALSE(counters.statsData());
    EXPECT_FALSE(counters.streakData());
    EXPECT_EQ(stats.count(), before + 1);
}

// A second completion on a day already counted leaves the streak as it is,
// unless the document changed after the first: then it moves from what is
// stored now, as a first completion would.
TEST_F(CounterPartsTest, ASecondCompletionOfTheDayMovesTheStreakFromWhatIsStoredNow)
{
    const QString path = QStringLiteral("mk_users/ann/profile/streaks");
    const DateFormat& iso = DateFormatting::isoDate();
    const QString today = iso.format(now());
    // A calendar step gives the previous date even when a day is not 24 hours long, which
    // subtracting 86400 seconds would not guarantee.
    const QString yesterday = iso.format(*Calendar().adding(CalendarUnit::Day, -1, now()));
    struct Case {
        const char* name;
        std::optional<docdb::Map> between; // none: the document is deleted
        qint64 streak; // after the second completion
    };
    // The second completion treats the stored streak like this: yesterday's 5 grows to 6, 5 from
    // 2001 restarts at 1, and today's 7 stays 7 because the day is already counted. A deleted or
    // emptied document counts as no streak and gives 1.
    const Case cases[] = {
        {"left as the first wrote it", docdb::Map{{"currentStreak", 1}, {"lastCompletionDate", today}}, 1},
        {"deleted", std::nullopt, 1},
        {"emptied", docdb::Map{}, 1},
        {"yesterday's, elsewhere", docdb::Map{{"currentStreak", 5}, {"lastCompletionDate", yesterday}}, 6},
        {"an older day's", docdb::Map{{"currentStreak", 5}, {"lastCompletionDate", "2001-01-01"}}, 1},
        {"another streak today", docdb::Map{{"currentStreak", 7}, {"lastCompletionDate", today}}, 7},
    };
    Session& ann = open("ann");
    QList<MKTask> tasks;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one user and one path, so the streak left by the previous case has to go
        // before a fresh part attaches.
        remove(path);
        StreaksAndCounters counters(contextFor(ann), [&]() -> const QList<MKTask>& { return tasks; });
        counters.attach();
        settle();
        counters.updateStreakOnCompletion();
        settle();
        ASSERT_TRUE(counters.streakData());
        // The rest of the case means nothing unless the first completion has already counted
        // today, so this stops the test rather than merely recording a failure.
        ASSERT_EQ(counters.streakData()->lastCompletionDate, today);

        if (c.between)
            put(path, *c.between);
        else
            remove(path);
        // This lets the change made behind the part's back be delivered before the second
        // completion.
        settle();
        counters.updateStreakOnCompletion();
        settle();
        // The stored document is read here, not the published streak, because the write itself is
        // what must start from the current contents. Whatever the case, the date ends up as
        // today's.
        const auto doc = stored(path);
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->value(QStringLiteral("currentStreak"))->asInt(), c.streak);
        EXPECT_EQ(*doc->value(QStringLiteral("lastCompletionDate"))->asString(), today);
        counters.detach();
    }
}

TEST_F(CounterPartsTest, FriendsArriveWhileAttachedAndGoOnDetach)
{
    // Ann is user1 in this friendship, so the entry she sees must carry the other side's name,
    // Zoe.
    put("mk_friends/f1", {{"userIds", docdb::Array{"ann", "zoe"}},
                          {"user1Id", "ann"},
                          {"user1Name", "Ann"},
                          {"user2Id", "zoe"},
                          {"user2Name", "Zoe"},
                          {"createdAt", now()}});
    FriendRequest request;
    request.id = QStringLiteral("r1");
    request.fromUserId = QStringLiteral("carl");
    request.fromDisplayName = QStringLiteral("Carl");
    request.toUserId = QStringLiteral("ann");
    request.createdAt = now();
    put("mk_friend_requests/r1", request.toFirestoreData());
    Session& ann = open("ann");
    FriendStore friends(contextFor(ann));
    // The spy is connected before attach so that no early publication escapes the count.
    QSignalSpy changed(&friends, &FriendStore::friendsChanged);
    friends.attach("ann");
    settle();

    ASSERT_EQ(friends.friends().size(), 1);
    EXPECT_EQ(friends.friends()[0].displayName, "Zoe");
    EXPECT_EQ(idsOf(friends.pendingFriendRequests()), QStringList{"r1"});
    EXPECT_EQ(changed.count(), 1) << "the refresh and the listener agree: one publication";

    friends.detach();
    EXPECT_TRUE(friends.friends().isEmpty());
    EXPECT_TRUE(friends.pendingFriendRequests().isEmpty());
    // This friendship names ann and would be listed if a listener were still running. The list
    // staying empty after settling shows that detach ended the listening as well as clearing what
    // was held.
    put("mk_friends/f2", {{"userIds", docdb::Array{"ann", "max"}},
                          {"user1Id", "ann"},
                          {"user1Name", "Ann"},
                          {"user2Id", "max"},
                          {"user2Name", "Max"},
                          {"createdAt", now()}});
    settle();
    EXPECT_TRUE(friends.friends().isEmpty());
}
