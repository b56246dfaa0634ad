/*
 * Calls the store's helpers directly on hand-made records, without a cloud or a session. Covered
 * are the merging of task copies and friend requests, the resolving of a member's rights, the
 * building of the friend list, list orders and the decoding of stored values. Records start from
 * one common instant and differ only where a rule is to decide, so an expected result points to
 * that rule. Tests that depend on locale or time zone pin them first.
 */
#include "Records.h"
#include "platform/Clock.h"
#include "store/FriendRequestMerging.h"
#include "store/FriendsBuilder.h"
#include "store/ListOrders.h"
#include "store/SharedPermissionsResolver.h"
#include "store/StoreValues.h"
#include "store/TaskMerging.h"
#include "support/QtPrinters.h"
#include "support/TestTime.h"
#include "support/TimeZonePin.h"
#include "testkit/platform/FakeClock.h"

#include <gtest/gtest.h>

using namespace mk;
using namespace mk::test;

namespace {

const Timestamp t0 = utc(2026, 3, 1, 9);

// Two copies of one id in the order they stand in the list; secondWins tells whether the later one
// must replace the earlier.
struct DedupCase {
    const char* name;
    MKTask first;
    MKTask second;
    bool secondWins;
};

// Takes the task by value and changes that copy, so a shared base record stays as it was for the
// next case.
MKTask with(MKTask t, auto change)
{
    change(t);
    return t;
}

} // namespace

TEST(TaskMergingTest, PicksOneCopyPerIdByTheRule)
{
    const MKTask base = makeTask("a", "A", t0);
    // Within a pair only the field under test differs and the others tie. The two completions lie
    // one microsecond apart, so times must not be rounded before they are compared. When
    // everything ties, as with two copies in project p, the first one stays.
    const std::vector<DedupCase> cases = {
        {"later update wins", base, with(base, [](MKTask& t) { t.updatedAt = t0.addSeconds(1); }), true},
        {"earlier update loses", with(base, [](MKTask& t) { t.updatedAt = t0.addSeconds(1); }), base, false},
        {"completed beats open", base, with(base, [](MKTask& t) { t.completedAt = t0; }), true},
        {"later completion wins", with(base, [](MKTask& t) { t.completedAt = t0; }),
         with(base, [](MKTask& t) { t.completedAt = t0.addMicros(1); }), true},
        {"later creation wins", base, with(base, [](MKTask& t) { t.createdAt = t0.addSeconds(1); }), true},
        {"project beats none", base, with(base, [](MKTask& t) { t.projectId = "p"; }), true},
        {"none never beats project", with(base, [](MKTask& t) { t.projectId = "p"; }), base, false},
        {"same project keeps first", with(base, [](MKTask& t) { t.projectId = "p"; }),
         with(base, [](MKTask& t) { t.projectId = "p"; }), false},
        {"other project wins", with(base, [](MKTask& t) { t.projectId = "z"; }),
         with(base, [](MKTask& t) { t.projectId = "a"; }), true},
    };
    for (const DedupCase& c : cases) {
        MKTask first = c.first;
        MKTask second = c.second;
        // The titles mark which copy survived; they are set here so that the cases need not care
        // about them.
        first.title = "first";
        second.title = "second";
        // Stands between the two copies, so a winner that kept its own later place would come out
        // behind b and fail the check on position.
        const MKTask other = makeTask("b", "B", t0);
        const auto out = TaskMerging::deduplicatedTasks({first, other, second});
        ASSERT_EQ(out.size(), 2) << c.name;
        EXPECT_EQ(out[0].id, "a") << c.name << ": the winner stands where the id first occurs";
        EXPECT_EQ(out[0].title, c.secondWins ? "second" : "first") << c.name;
        EXPECT_EQ(out[1].id, "b") << c.name;
        EXPECT_EQ(TaskMerging::deduplicatedTasks(QList<MKTask>{first, other, second}), out)
            << c.name << ": moving overload";
    }
    EXPECT_TRUE(TaskMerging::deduplicatedTasks({}).isEmpty());
}

TEST(TaskMergingTest, MovingOverloadAgreesOnLongListsWithManyRepeats)
{
    // Enough ids to grow the moving overload's table and make ids share
    // probe runs; the copying overload is the reference.
    QList<MKTask> tasks;
    // 7 and 230 share no factor, so the ids run through all 230 values and each occurs three or
    // four times. id-0 comes at i = 0, 230, 460 and 690 with updates 0, 15, 13 and 11 seconds
    // after t0, so the winner is the second copy, neither the first nor the last.
    for (int i = 0; i < 700; ++i) {
        MKTask t = makeTask(QStringLiteral("id-%1").arg((i * 7) % 230), QStringLiteral("copy %1").arg(i), t0);
        t.updatedAt = t0.addSeconds((i * 13) % 17);
        tasks.append(t);
    }
    const auto expected = TaskMerging::deduplicatedTasks(tasks);
    ASSERT_EQ(expected.size(), 230);
    // The temporary list is what gets consumed; tasks itself is left intact.
    EXPECT_EQ(TaskMerging::deduplicatedTasks(QList<MKTask>(tasks)), expected);
}

TEST(TaskMergingTest, AllTasksIncludingSharedDropsDeletedAfterMerging)
{
    MKTask own = makeTask("a", "own", t0);
    MKTask sharedNewer = with(own, [](MKTask& t) {
        t.updatedAt = t0.addSeconds(5);
        t.isDeleted = true;
    });
    MKTask other = makeTask("b", "shared", t0);
    // The deleted copy is 5 seconds newer and wins the merge for id a, and only then is it
    // dropped. Filtering first would let the older, open copy of a deleted task come back.
    const auto all = TaskMerging::allTasksIncludingShared({own}, {{"p", {sharedNewer, other}}});
    EXPECT_EQ(idsOf(all), QStringList({"b"}));
}

TEST(SharedPermissionsTest, ResolvesTheUsersRights)
{
    Project p = makeProject("p", "P", 0, t0);
    // These view-only rights must be ignored as long as the project is not shared: its user may do
    // everything.
    p.myPermissions = SharingPermissions{true, false, false, false};
    EXPECT_EQ(SharedPermissionsResolver::resolve(p, QString("me")), SharingPermissions::all()) << "not shared";

    p.isShared = true;
    p.ownerId = "other";
    SharedProjectMember me;
    me.userId = "me";
    // The member entry grants more than the stored rights, so a view-only result shows that the
    // stored rights are asked first.
    me.permissions = SharingPermissions::all();
    p.members = QList<SharedProjectMember>{me};
    EXPECT_EQ(SharedPermissionsResolver::resolve(p, QString("me")), SharingPermissions::viewOnly())
        << "stored rights first";

    // With the stored rights gone, the member entry decides. It differs from both view-only and
    // all, so its source is plain.
    p.myPermissions.reset();
    me.permissions = SharingPermissions{true, true, false, false};
    p.members = QList<SharedProjectMember>{me};
    EXPECT_EQ(SharedPermissionsResolver::resolve(p, QString("me")), (SharingPermissions{true, true, false, false}));

    // With neither stored rights nor member entries, being listed in memberIds gives all rights. A
    // user who is listed nowhere gets no answer at all, which is not the same as rights that are
    // all false.
    p.members.reset();
    p.memberIds = QStringList{"me"};
    EXPECT_EQ(SharedPermissionsResolver::resolve(p, QString("me")), SharingPermissions::all());
    EXPECT_EQ(SharedPermissionsResolver::resolve(p, QString("stranger")), std::nullopt);

    p.ownerId = "me";
    EXPECT_EQ(SharedPermissionsResolver::resolve(p, QString("me")), SharingPermissions::all());

    // Without a user id no owner or member can be matched, so amOwner alone can still grant
    // rights.
    Project signedOut = makeProject("q", "Q", 0, t0);
    signedOut.isShared = true;
    EXPECT_EQ(SharedPermissionsResolver::resolve(signedOut, std::nullopt), std::nullopt);
    signedOut.amOwner = true;
    EXPECT_EQ(SharedPermissionsResolver::resolve(signedOut, std::nullopt), SharingPermissions::all());
}

TEST(FriendRequestMergingTest, EmailPrefixAndMeaningfulNames)
{
    EXPECT_EQ(FriendRequestMerging::emailPrefix(std::nullopt), std::nullopt);
    EXPECT_EQ(FriendRequestMerging::emailPrefix(QString("   ")), std::nullopt);
    // Empty parts around the @ are skipped: here nothing is left, while "@ann@x" below gives ann.
    // Text without an @ counts as a prefix in full.
    EXPECT_EQ(FriendRequestMerging::emailPrefix(QString("@")), std::nullopt);
    EXPECT_EQ(FriendRequestMerging::emailPrefix(QString(" ann@example.org\n")), QString("ann"));
    EXPECT_EQ(FriendRequestMerging::emailPrefix(QString("@ann@x")), QString("ann"));
    EXPECT_EQ(FriendRequestMerging::emailPrefix(QString("plain")), QString("plain"));

    // After trimming and regardless of case, the placeholder "unknown" counts as having no name.
    EXPECT_EQ(FriendRequestMerging::meaningfulDisplayName(QString("  UnKnown ")), std::nullopt);
    EXPECT_EQ(FriendRequestMerging::meaningfulDisplayName(QString(" Ann ")), QString("Ann"));

    // The kind of error is told from its message text.
    EXPECT_TRUE(FriendRequestMerging::isPermissionDeniedError("Missing or insufficient permissions."));
    EXPECT_FALSE(FriendRequestMerging::isPermissionDeniedError("The network connection was lost."));
}

TEST(FriendRequestMergingTest, MergesSourcesOnceNewestFirst)
{
    auto request = [](const QString& id, Timestamp at) {
        FriendRequest r;
        r.id = id;
        r.fromUserId = "x";
        r.toUserId = "me";
        r.createdAt = at;
        return r;
    };
    FriendRequestCache cache;
    // r1 is found by both queries and must come out once; r2 is 9 seconds newer and must come
    // first.
    cache[FriendRequestQuerySource::byEmail()] = {{"r1", request("r1", t0)}};
    cache[FriendRequestQuerySource::byUserId("me")] = {{"r1", request("r1", t0)},
                                                       {"r2", request("r2", t0.addSeconds(9))}};
    const auto merged = FriendRequestMerging::mergedRequests(cache);
    EXPECT_EQ(idsOf(merged), QStringList({"r2", "r1"}));
    EXPECT_TRUE(FriendRequestMerging::mergedRequests({}).isEmpty());
}

TEST(FriendsBuilderTest, BuildsOneFriendPerPersonSortedByPlainOrder)
{
    auto friendship = [](const QString& other, const QString& name, std::optional<Timestamp> at) {
        docdb::Map d{
            {"userIds", docdb::Array{"me", other}}, {"user1Id", "me"}, {"user1Name", "Me"}, {"user2Id", other}};
        // An empty name or time leaves the field out altogether, which is what brings the
        // builder's fallbacks into play.
        if (!name.isEmpty())
            d["user2Name"] = name;
        if (at)
            d["createdAt"] = *at;
        return d;
    };
    std::map<QString, FriendshipDocuments> docs;
    // f1 and f2 are the same person, and f2 is 10 seconds older, so it stands. f5 lists three
    // users and yields no friend. That leaves zoe, adam and nameless, three friends.
    docs["me"] = {{"f1", friendship("zoe", "Zoe", t0.addSeconds(10))},
                  {"f2", friendship("zoe", "Zoe again", t0)},
                  {"f3", friendship("adam", "adam", t0)},
                  {"f4", friendship("nameless", "", std::nullopt)},
                  {"f5", docdb::Map{{"userIds", docdb::Array{"me", "a", "b"}}, {"user1Id", "me"}, {"user2Id", "a"}}}};
    // The same document under the legacy id counts once.
    docs["legacy"] = {{"f3", friendship("adam", "adam", t0)}};
    // Later than every time in the documents, so an addedAt equal to it can only be the fallback
    // for a missing createdAt.
    const Timestamp rebuiltAt = t0.addSeconds(100);
    const auto friends = FriendsBuilder::build(docs, {"me", "legacy"}, rebuiltAt);
    ASSERT_EQ(friends.size(), 3);
    // Plain order compares character codes: U comes before Z, and both come before the lower-case
    // a.
    EXPECT_EQ(friends[0].displayName, "Unknown");
    EXPECT_EQ(friends[0].addedAt, rebuiltAt);
    EXPECT_EQ(friends[1].displayName, "Zoe again") << "the earlier friendship stands";
    EXPECT_EQ(friends[1].id, "f2");
    EXPECT_EQ(friends[2].displayName, "adam") << "lower case sorts after every upper-case name";
}

TEST(ListOrdersTest, TemplatesAndNamesInTheUsersLocale)
{
    TimeZonePin pin(QStringLiteral("Europe/Berlin"), QStringLiteral("en_US"));
    QList<TaskTemplate> list{makeTemplate("1", "beta", 1, t0), makeTemplate("2", "Alpha", 1, t0),
                             makeTemplate("3", "zed", 0, t0)};
    ListOrders::templatesBySortOrderThenName(list);
    EXPECT_EQ(idsOf(list), QStringList({"3", "2", "1"}));
    // Fig between apple and pear shows the locale's order; by character codes the capital F would
    // come first.
    QList<TaskTemplate> byName{makeTemplate("p", "pear", 0, t0), makeTemplate("f", "Fig", 0, t0),
                               makeTemplate("a", "apple", 0, t0)};
    ListOrders::templatesByName(byName);
    EXPECT_EQ(idsOf(byName), QStringList({"a", "f", "p"}));
}

TEST(StoreValuesTest, DocumentsDecodeWithDefaultsAndUndoMessages)
{
    TimeZonePin pin(QStringLiteral("Asia/Tokyo"));
    FakeClock clock(t0);
    // "3" is a string and is not converted, so the counter falls back to 0, while the integer 4 is
    // kept. The missing zone and time come from the pinned zone and the clock.
    const StreakData streak = StreakData::from({{"currentStreak", "3"}, {"longestStreak", 4}}, clock);
    EXPECT_EQ(streak.currentStreak, 0);
    EXPECT_EQ(streak.longestStreak, 4);
    EXPECT_EQ(streak.timezone, "Asia/Tokyo");
    EXPECT_EQ(streak.updatedAt, t0);

    const StatsData stats = StatsData::from({{"totalTasksCreated", 7}}, clock);
    // An hour passes between decoding and encoding, which shows that updatedAt is stamped when the
    // data is encoded.
    clock.advanceSeconds(3600);
    const docdb::Map encoded = stats.toFirestore(clock);
    EXPECT_EQ(*encoded.value("updatedAt")->asTimestamp(), t0.addSeconds(3600));
    EXPECT_EQ(*encoded.value("totalTasksCreated")->asInt(), 7);

    UndoAction bulk;
    // No single task is set, so the count and the plural message come from the extra tasks alone.
    bulk.extraTasks = {makeTask("a", "A", t0), makeTask("b", "B", t0)};
    EXPECT_EQ(bulk.taskCount(), 2);
    EXPECT_EQ(bulk.message(), "2 tasks deleted");
    UndoAction single;
    single.task = makeTask("a", "A", t0);
    EXPECT_EQ(single.message(), "Task deleted");
}
