/*
 * Exercises the store's daily streak against a test cloud whose clock each test sets by hand. A
 * test seeds or omits the streak document, opens a session, triggers a completion or the check
 * made on opening, lets the work settle and reads the document back. A completion lengthens,
 * restarts or leaves the run, while the check on opening can set a broken run to zero. Both judge
 * days by local calendar date, so the clock and the time zone together decide each outcome.
 */
#include "StoreTest.h"
#include "support/TestTime.h"

#include <gtest/gtest.h>

using namespace mk;
using namespace mk::test;

namespace {

// Berlin is UTC+1 in March before the 29th.
class StreaksTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        cloud->clock().set(utc(2026, 3, 10, 9)); // 10:00 in Berlin
    }

    // An empty string stands for a date that is not set. The old updatedAt of 1 January makes a
    // write visible, since the store stamps the current time.
    static docdb::Map streak(qint64 current, qint64 longest, const char* last, const char* start,
                             const char* longestStart, const char* longestEnd)
    {
        return {{"currentStreak", current},
                {"longestStreak", longest},
                {"lastCompletionDate", last},
                {"streakStartDate", start},
                {"longestStreakStartDate", longestStart},
                {"longestStreakEndDate", longestEnd},
                {"timezone", "Europe/Berlin"},
                {"updatedAt", utc(2026, 1, 1)}};
    }

    // Reads ann's document from the database, not the store's copy; it must exist, so a test that
    // expects none asks stored() instead.
    StreakData storedStreak()
    {
        return StreakData::from(stored("mk_users/ann/profile/streaks").value(), cloud->clock());
    }

    // Settles before returning, so that the write has landed when the caller reads the document.
    void complete(Session& s)
    {
        s.store->updateStreakOnCompletion();
        settle();
    }
};

// The document before a completion on 2026-03-10 and the values expected after it. The last
// completion date has no field because it becomes that day in every case.
struct StreakCase {
    const char* name;
    docdb::Map before;
    qint64 current;
    qint64 longest;
    const char* start;
    const char* longestStart;
    const char* longestEnd;
};

} // namespace

TEST_F(StreaksTest, FirstCompletionEverCreatesTheDocument)
{
    Session& ann = open("ann");
    complete(ann);
    const StreakData s = storedStreak();
    EXPECT_EQ(s.currentStreak, 1);
    EXPECT_EQ(s.longestStreak, 1);
    // A first run of one day is also the longest, so all four dates are the same day.
    for (const QString& key :
         {s.lastCompletionDate, s.streakStartDate, s.longestStreakStartDate, s.longestStreakEndDate})
        EXPECT_EQ(key, QStringLiteral("2026-03-10"));
    EXPECT_EQ(s.timezone, QStringLiteral("Europe/Berlin"));
    EXPECT_EQ(s.updatedAt, now());
}

TEST_F(StreaksTest, ASecondCompletionOnTheSameDayWritesNothing)
{
    Session& ann = open("ann");
    complete(ann);
    const Timestamp first = now();
    // An hour later it is 11:00 on the same Berlin day. A second write would stamp this later
    // time, so an unchanged updatedAt shows there was none.
    cloud->clock().advanceSeconds(3600);
    complete(ann);
    EXPECT_EQ(storedStreak().updatedAt, first);
    EXPECT_EQ(storedStreak().currentStreak, 1);
}

TEST_F(StreaksTest, CompletionExtendsRestartsOrFillsTheRun)
{
    // The longest run's dates move to the current run when it reaches the longest, ties included:
    // 4 days up to the 9th become 5, equal to the longest 5, so the dates become the 6th to the
    // 10th. Below the longest they stay, unless they are empty: then 2 against 3 fills in the 9th
    // and 10th but keeps the 3. A count of zero starts anew at 1 even when the last completion was
    // yesterday.
    const std::vector<StreakCase> cases = {
        {"extends to a tie with the longest", streak(4, 5, "2026-03-09", "2026-03-06", "2026-02-01", "2026-02-05"), 5,
         5, "2026-03-06", "2026-03-06", "2026-03-10"},
        {"extends below the longest", streak(2, 5, "2026-03-09", "2026-03-08", "2026-02-01", "2026-02-05"), 3, 5,
         "2026-03-08", "2026-02-01", "2026-02-05"},
        {"gap keeps the longest run", streak(3, 5, "2026-03-07", "2026-03-05", "2026-02-01", "2026-02-05"), 1, 5,
         "2026-03-10", "2026-02-01", "2026-02-05"},
        {"gap with a longest of one", streak(1, 1, "2026-03-01", "2026-03-01", "2026-03-01", "2026-03-01"), 1, 1,
         "2026-03-10", "2026-03-10", "2026-03-10"},
        {"gap with a longest of zero", streak(0, 0, "2026-03-01", "", "", ""), 1, 1, "2026-03-10", "2026-03-10",
         "2026-03-10"},
        {"empty longest dates are filled", streak(1, 3, "2026-03-09", "2026-03-09", "", ""), 2, 3, "2026-03-09",
         "2026-03-09", "2026-03-10"},
        {"reset streak starts anew", streak(0, 4, "2026-03-09", "", "2026-02-01", "2026-02-04"), 1, 4, "2026-03-10",
         "2026-02-01", "2026-02-04"},
    };
    for (const StreakCase& c : cases) {
        // Written before the session opens, replacing what the previous case left behind.
        put("mk_users/ann/profile/streaks", c.before);
        Session& ann = open("ann");
        complete(ann);
        const StreakData s = storedStreak();
        EXPECT_EQ(s.currentStreak, c.current) << c.name;
        EXPECT_EQ(s.longestStreak, c.longest) << c.name;
        EXPECT_EQ(s.lastCompletionDate, QStringLiteral("2026-03-10")) << c.name;
        EXPECT_EQ(s.streakStartDate, QString::fromLatin1(c.start)) << c.name;
        EXPECT_EQ(s.longestStreakStartDate, QString::fromLatin1(c.longestStart)) << c.name;
        EXPECT_EQ(s.longestStreakEndDate, QString::fromLatin1(c.longestEnd)) << c.name;
    }
}

TEST_F(StreaksTest, DayKeysFollowTheDeviceZoneAtTheMomentOfTheCall)
{
    // 23:30 in Berlin on the 9th, then ten minutes past midnight: two days.
    cloud->clock().set(utc(2026, 3, 9, 22, 30));
    Session& ann = open("ann");
    complete(ann);
    EXPECT_EQ(storedStreak().lastCompletionDate, QStringLiteral("2026-03-09"));
    // Only forty minutes on, yet 00:10 on the 10th in Berlin, so the run grows to 2.
    cloud->clock().set(utc(2026, 3, 9, 23, 10));
    complete(ann);
    EXPECT_EQ(storedStreak().lastCompletionDate, QStringLiteral("2026-03-10"));
    EXPECT_EQ(storedStreak().currentStreak, 2);

    // In New York the same instant falls on the 10th, already counted; the
    // stored zone plays no part.
    cloud->clock().set(utc(2026, 3, 11, 3)); // 23:00 on the 10th in New York
    {
        // In Berlin this instant is 04:00 on the 11th, which would count as a third day; the
        // result therefore depends on the zone in force at the call.
        TimeZonePin away(QStringLiteral("America/New_York"));
        complete(ann);
        EXPECT_EQ(storedStreak().lastCompletionDate, QStringLiteral("2026-03-10"));
        EXPECT_EQ(storedStreak().currentStreak, 2) << "the 10th is already counted";
        EXPECT_EQ(storedStreak().timezone, QStringLiteral("Europe/Berlin"));
    }
}

TEST_F(StreaksTest, CheckOnOpenLeavesALiveOrMissingStreakAlone)
{
    // No document: nothing published, nothing written.
    Session& bob = listening("bob");
    bob.store->checkStreakOnOpen();
    settle();
    EXPECT_FALSE(stored("mk_users/bob/profile/streaks"));

    // Neither needs a reset: the first count is already zero, and the second run ended yesterday,
    // so a completion today can still extend it.
    for (const docdb::Map& before : {streak(0, 4, "2026-03-01", "", "2026-02-01", "2026-02-04"),
                                     streak(3, 4, "2026-03-09", "2026-03-07", "2026-02-01", "2026-02-04")}) {
        put("mk_users/ann/profile/streaks", before);
        Session& ann = listening("ann");
        // The store must hold the streak first, or an untouched document would prove nothing about
        // the check.
        ASSERT_TRUE(ann.store->streakData());
        ann.store->checkStreakOnOpen();
        settle();
        EXPECT_EQ(stored("mk_users/ann/profile/streaks").value(), before);
    }
}

TEST_F(StreaksTest, CheckOnOpenResetsABrokenStreakAndTheNextCompletionStartsAtOne)
{
    // Last completed on the 7th with today the 10th: the 8th and 9th were missed, so the run is
    // broken. The reset clears the count and the start date and keeps the last completion and the
    // longest run.
    put("mk_users/ann/profile/streaks", streak(3, 5, "2026-03-07", "2026-03-05", "2026-02-01", "2026-02-05"));
    Session& ann = listening("ann");
    ann.store->checkStreakOnOpen();
    settle();
    StreakData s = storedStreak();
    EXPECT_EQ(s.currentStreak, 0);
    EXPECT_EQ(s.streakStartDate, QString());
    EXPECT_EQ(s.lastCompletionDate, QStringLiteral("2026-03-07"));
    EXPECT_EQ(s.longestStreak, 5);
    EXPECT_EQ(s.longestStreakStartDate, QStringLiteral("2026-02-01"));
    EXPECT_EQ(s.longestStreakEndDate, QStringLiteral("2026-02-05"));
    EXPECT_EQ(s.updatedAt, now());
    // The store's own copy must show the reset too, not just the database.
    ASSERT_TRUE(ann.store->streakData());
    EXPECT_EQ(ann.store->streakData()->currentStreak, 0);

    complete(ann);
    EXPECT_EQ(storedStreak().currentStreak, 1);
    EXPECT_EQ(storedStreak().longestStreak, 5);
}

TEST_F(StreaksTest, SignedOutNeitherOperationTouchesTheDocument)
{
    // Signed in, the check would reset this broken streak to 0 and a completion would date it the
    // 10th, so the old values show that neither call wrote.
    put("mk_users/ann/profile/streaks", streak(3, 5, "2026-03-07", "2026-03-05", "2026-02-01", "2026-02-05"));
    Session& ann = listening("ann");
    ann.client->auth->signOut();
    ann.store->updateStreakOnCompletion();
    ann.store->checkStreakOnOpen();
    settle();
    EXPECT_EQ(storedStreak().currentStreak, 3);
    EXPECT_EQ(storedStreak().lastCompletionDate, QStringLiteral("2026-03-07"));
}
