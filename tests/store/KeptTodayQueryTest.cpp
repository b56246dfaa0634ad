// The store's Today query follows the store's change sets with no Today
// screen open: after each change it holds what a query built afresh over
// the store's lists holds, without being built again, and a change it
// cannot follow drops it, so the next screen to ask builds it anew.
#include "WriteTest.h"
#include "support/ParamNames.h"

#include "store/FirestoreService.h"
#include "store/KeptTodayQuery.h"

#include <functional>

using namespace mk;
using namespace mk::test;

namespace {

struct FollowCase {
    const char* name;
    std::function<void(WriteTest&, FirestoreService&)> change;
    bool followed;
};

void PrintTo(const FollowCase& c, std::ostream* os)
{
    *os << c.name;
}

class KeptTodayQueryTest : public WriteTest, public testing::WithParamInterface<FollowCase> {
public:
    using WriteTest::berlin;
    using WriteTest::put;
    using WriteTest::putTask;
    using WriteTest::shareProject;

    static MKTask held(const FirestoreService& store, const QString& id)
    {
        const auto t = find(store.tasks(), id);
        if (!t)
            ADD_FAILURE() << "no task " << id.toStdString();
        return t.value_or(MKTask());
    }
};

QStringList idsOf(const std::vector<TodayQuery::Member>& members)
{
    QStringList ids;
    for (const TodayQuery::Member& m : members)
        ids.append(m.id);
    return ids;
}

} // namespace

TEST_P(KeptTodayQueryTest, FollowsTheStoresChangesWithNoScreenOpen)
{
    const Timestamp today = berlin(2026, 1, 14);
    cloud->clock().set(berlin(2026, 1, 14, 12));
    shareProject("sp", {{"ann", SharingPermissions::all()}});
    Project inbox = makeProject("pi", "Inbox", 0, now());
    inbox.isPersonalInbox = true;
    put("mk_users/ann/projects/pi", inbox.toFirestoreData());
    put("mk_users/ann/projects/work", makeProject("work", "Work", 1, now()).toFirestoreData());
    for (int i = 0; i < 12; ++i) {
        MKTask t = makeTask(QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("Task %1").arg(i % 4),
                            now());
        if (i % 5 != 4)
            t.dueDate = today.addSeconds(qint64(i % 4 - 1) * 86400 + 3600 * (i % 3));
        t.sortOrder = i % 2;
        t.projectId = i % 3 == 0 ? std::optional<QString>() : i % 3 == 1 ? QString("pi") : QString("work");
        putTask("mk_users/ann/tasks/" + t.id, t);
    }
    MKTask theirs = makeTask("s0", "Theirs", now());
    theirs.dueDate = today;
    theirs.projectId = QString("sp");
    putTask("mk_shared_projects/sp/tasks/s0", theirs);
    Session& ann = listening("ann");
    FirestoreService& store = *ann.store;
    KeptTodayQuery& kept = store.todayQuery();

    TodayQuery::Params params;
    params.window = {berlin(2026, 1, 15), berlin(2026, 1, 17)};
    params.mode = TodaySortMode::dueTime;
    kept.query(params);
    ASSERT_TRUE(kept.isFollowing());
    const quint64 rebuilds = kept.rebuilds();

    GetParam().change(*this, store);
    settle();

    EXPECT_EQ(kept.isFollowing(), GetParam().followed);
    const TodayQuery& now = kept.query(params);
    EXPECT_EQ(kept.rebuilds(), rebuilds + (GetParam().followed ? 0 : 1));
    TodayQuery fresh;
    TodayQuery::Params filled = params;
    kept.fillProjectParts(filled);
    fresh.rebuild(kept.sources(), filled);
    EXPECT_EQ(idsOf(now.today()), idsOf(fresh.today()));
    EXPECT_EQ(idsOf(now.coming()), idsOf(fresh.coming()));
    EXPECT_EQ(now.inboxCount(), fresh.inboxCount());
}

namespace {

const FollowCase kFollowCases[] = {
    {"tasks added, completed, rescheduled and deleted here",
     [](WriteTest&, FirestoreService& store) {
         MKTask added = makeTask("n0", "New", store.tasks().first().createdAt);
         added.dueDate = KeptTodayQueryTest::berlin(2026, 1, 14, 9);
         store.addTask(added, false);
         store.completeTask(KeptTodayQueryTest::held(store, "t01"));
         MKTask moved = KeptTodayQueryTest::held(store, "t02");
         moved.dueDate = KeptTodayQueryTest::berlin(2026, 1, 16, 8);
         store.updateTask(moved, false);
         store.deleteTask(KeptTodayQueryTest::held(store, "t05"));
     },
     true},
    {"an undated Inbox task filed into a project and another given a date",
     [](WriteTest&, FirestoreService& store) {
         MKTask filed = KeptTodayQueryTest::held(store, "t04");
         filed.projectId = QString("work");
         store.updateTask(filed, false);
         MKTask dated = KeptTodayQueryTest::held(store, "t09");
         dated.dueDate = KeptTodayQueryTest::berlin(2026, 1, 14, 7);
         store.updateTask(dated, false);
     },
     true},
    {"another client's writes delivered, one to a shared project",
     [](WriteTest& test, FirestoreService& store) {
         auto& t = static_cast<KeptTodayQueryTest&>(test);
         MKTask edited = KeptTodayQueryTest::held(store, "t03");
         edited.title = "Edited elsewhere";
         edited.dueDate.reset();
         t.putTask("mk_users/ann/tasks/t03", edited);
         MKTask arrived = makeTask("s1", "Arrived", edited.createdAt);
         arrived.dueDate = KeptTodayQueryTest::berlin(2026, 1, 15, 10);
         arrived.projectId = QString("sp");
         t.putTask("mk_shared_projects/sp/tasks/s1", arrived);
     },
     true},
    {"a project hidden from Today",
     [](WriteTest&, FirestoreService& store) {
         for (Project p : store.projects())
             if (p.id == "work") {
                 p.hideFromToday = true;
                 store.updateProject(p);
             }
     },
     false},
};

std::string followName(const testing::TestParamInfo<FollowCase>& row)
{
    return paramName(row.index, row.param.name);
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Changes, KeptTodayQueryTest, testing::ValuesIn(kFollowCases), followName);
