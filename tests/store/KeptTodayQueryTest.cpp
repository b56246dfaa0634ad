// The store's Today query follows the store's change sets with no Today
// screen open: after each change it holds what a query built afresh over
// the store's lists holds, without being built again, and a change it
// cannot follow drops it, so the next screen to ask builds it anew.
#include "WriteTest.h"
#include "support/ParamNames.h"

#include "store/FirestoreService.h"
#include "store/KeptTodayQuery.h"
#include "store/StoreParts.h"
#include "store/TaskCompletion.h"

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

// The kept query holds what one built afresh over the store's lists holds.
void expectAsRebuilt(const KeptTodayQuery& kept, const TodayQuery& now, const TodayQuery::Params& params)
{
    TodayQuery fresh;
    TodayQuery::Params filled = params;
    kept.fillProjectParts(filled);
    fresh.rebuild(kept.sources(), filled);
    EXPECT_EQ(idsOf(now.today()), idsOf(fresh.today()));
    EXPECT_EQ(idsOf(now.coming()), idsOf(fresh.coming()));
    EXPECT_EQ(now.inboxCount(), fresh.inboxCount());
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
    expectAsRebuilt(kept, now, params);
}

namespace {

const FollowCase kFollowCases[] = {
    {"tasks added, completed, rescheduled and deleted here",
     [](WriteTest&, FirestoreService& store) {
         MKTask added = makeTask("n0", "New", store.tasks().first().createdAt);
         added.dueDate = KeptTodayQueryTest::berlin(2026, 1, 14, 9);
         store.addTask(added, false);
         store.parts().completion.completeTask(KeptTodayQueryTest::held(store, "t01"));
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

namespace {

class KeptTodayLoadTest : public WriteTest {
protected:
    // Tasks t<first>… due from yesterday to two days ahead, a few undated, a
    // few completed, written in one batch as one delivery.
    void putManyTasks(const QString& uid, int first, int count)
    {
        const Timestamp today = berlin(2026, 1, 14);
        docdb::Database& db = cloud->admin();
        docdb::WriteBatch batch = db.batch();
        for (int i = first; i < first + count; ++i) {
            MKTask t = makeTask(QStringLiteral("t%1").arg(i, 5, 10, QLatin1Char('0')),
                                QStringLiteral("Task %1").arg(i % 9), now());
            if (i % 7 != 6)
                t.dueDate = today.addSeconds(qint64(i % 4 - 1) * 86400 + 3600 * (i % 5));
            t.isCompleted = i % 11 == 0;
            t.sortOrder = i % 3;
            batch.set(db.document("mk_users/" + uid + "/tasks/" + t.id), t.toFirestoreData());
        }
        ASSERT_FALSE(QCoro::waitFor(batch.commit()));
    }
};

} // namespace

// The first load and a delivery naming more tasks than a share of the list
// cost the kept query one sorted rebuild, not a search and an insertion per
// task: the first load's change is the whole list, and a change naming many
// ids is rebuilt. Either way the query holds what a fresh one would.
TEST_F(KeptTodayLoadTest, TheFirstLoadAndLargeDeliveriesAreRebuiltNotPlacedOneByOne)
{
    cloud->clock().set(berlin(2026, 1, 14, 12));
    struct Shape {
        int loaded;
        int delivered; // in one later batch
    };
    int user = 0;
    for (const Shape shape : {Shape{300, 0}, Shape{1200, 0}, Shape{40, 400}, Shape{2000, 700}}) {
        SCOPED_TRACE(testing::Message() << shape.loaded << " loaded, " << shape.delivered << " delivered");
        const QString uid = QStringLiteral("user%1").arg(user++);
        putManyTasks(uid, 0, shape.loaded);
        FirestoreService& store = *open(uid).store;
        KeptTodayQuery& kept = store.todayQuery();
        TodayQuery::Params params;
        params.window = {berlin(2026, 1, 15), berlin(2026, 1, 17)};
        // Asked for before the tasks have come, as a Today screen shown at
        // start-up asks.
        kept.query(params);
        ASSERT_TRUE(kept.isFollowing());

        store.startListening();
        settle();
        ASSERT_EQ(store.tasks().size(), shape.loaded);
        EXPECT_TRUE(store.tasksChange().whole) << "the first load is the whole list";
        if (shape.delivered > 0) {
            kept.query(params);
            putManyTasks(uid, shape.loaded, shape.delivered);
            settle();
            ASSERT_EQ(store.tasks().size(), shape.loaded + shape.delivered);
        }
        const TodayQuery& now = kept.query(params);
        EXPECT_LT(now.placedOneByOne(), quint64(TodayQuery::kFewestRebuiltIds));
        expectAsRebuilt(kept, now, params);
        EXPECT_FALSE(now.today().empty());
    }
}
