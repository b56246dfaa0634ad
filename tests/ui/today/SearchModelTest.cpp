// The search screen's results (in the store's order, by id here): what a query finds, how it is grouped, and
// what a result's checkbox does.
#include "TodayTestKit.h"
#include "support/ParamNames.h"
#include "ui/today/SearchModel.h"
#include "ui/today/SearchStore.h"

using namespace mk;
using namespace mk::test;

namespace {

// `entries` lists the ids expected in order, headings included. "b:Tasks" and "d:Notes" are
// headings, "c:" and "e:" come before the id of a task and of a note, and "a:none" is the single
// entry for a search without a match.
struct QueryCase {
    const char* name;
    const char* query;
    QStringList entries;
};

// An empty query gives no entries at all, while a query without a match gives "a:none". The single
// space finds each live task and the note, as all their titles have two words or more; "binned
// thing" has a space too but stays out because it is deleted.
const QueryCase kQueries[] = {
    {"empty query shows nothing", "", {}},
    {"capitals find lower case", "GROCERIES", {"b:Tasks", "c:done", "c:shop"}},
    {"lower case finds capitals", "report", {"b:Tasks", "c:report"}},
    {"task notes match", "milk", {"b:Tasks", "c:shop"}},
    {"notes only", "recipe", {"d:Notes", "e:recipe"}},
    {"a space is searched as typed", " ", {"b:Tasks", "c:done", "c:report", "c:shop", "d:Notes", "e:recipe"}},
    {"no match", "zebra", {"a:none"}},
    {"deleted tasks never match", "binned", {"a:none"}},
};

MK_PRINT_ROW_AS(QueryCase, name)

class SearchQueryTest : public TodayTest, public ::testing::WithParamInterface<QueryCase> {
protected:
    // The words are spread so that a hit tells which field was searched: "milk" is only in a
    // task's notes, "recipe" only in the note's title. "Groceries" is in two tasks, one of them
    // completed, so completed tasks have to be found as well.
    void SetUp() override
    {
        TodayTest::SetUp();
        MKTask shop = task("shop", 0, "buy groceries");
        shop.notes = QString("Milk and eggs");
        MKTask done = task("done", -1, "Groceries last week");
        done.isCompleted = true;
        MKTask binned = task("binned", 0, "binned thing");
        binned.isDeleted = true;
        putOwn({shop, task("report", 2, "Quarterly Report"), done, binned});
        MKNote recipe = makeNote("recipe", "Pancake recipe", 0, now());
        recipe.body = "flour and sugar";
        put("mk_users/ann/notes/recipe", recipe.toFirestoreData());
        settle();
    }
};

} // namespace

TEST_P(SearchQueryTest, GroupsMatchesUnderTheirSections)
{
    // The entries can be read right after setQuery, without settling, since the seeds are already
    // in the store.
    SearchModel search(FirestoreSearchStore::over(*ann().store));
    search.setQuery(QString::fromUtf8(GetParam().query));
    QStringList ids;
    for (const SearchEntry& e : search.entries())
        ids.append(e.id());
    EXPECT_EQ(ids, GetParam().entries);
}

INSTANTIATE_TEST_SUITE_P(Table, SearchQueryTest, ::testing::ValuesIn(kQueries),
                         [](const ::testing::TestParamInfo<QueryCase>& row) {
                             // The names in the table contain spaces, which a test name may not,
                             // so paramName turns them into a valid one with the help of the
                             // index.
                             return paramName(row.index, QString::fromLatin1(row.param.name));
                         });

TEST_F(TodayTest, SearchCheckboxCompletesWithUndoAndReopensWithout)
{
    MKTask closed = task("closed", 0, "closed errand");
    closed.isCompleted = true;
    putOwn({task("open", 0, "open errand"), closed});
    SearchModel search(FirestoreSearchStore::over(*ann().store));
    search.setQuery("errand");
    ASSERT_EQ(search.taskResults().size(), 2);

    search.toggle(*WriteTest::find(search.taskResults(), "open"));
    // Completing makes its undo entry at once, before the store has settled.
    ASSERT_EQ(ann().store->undoActions().size(), 1);
    EXPECT_EQ(ann().store->undoActions().first().message(), "Task completed");
    // The other direction: this task is already completed, so the toggle reopens it and the count
    // stays at 1.
    search.toggle(*WriteTest::find(search.taskResults(), "closed"));
    settle();
    EXPECT_EQ(ann().store->undoActions().size(), 1) << "reopening makes no undo entry";
    // The results are fetched again after settling, because the tasks passed to toggle were read
    // before the change.
    EXPECT_TRUE(WriteTest::find(search.taskResults(), "open")->isCompleted) << "completed tasks stay listed";
    EXPECT_FALSE(WriteTest::find(search.taskResults(), "closed")->isCompleted);
}

TEST_F(TodayTest, SearchResultsFollowTheStoreAndChangeOnlyTheRowThatChanged)
{
    putOwn({task("a", 0, "plan trip"), task("b", 0, "plan party")});
    SearchModel search(FirestoreSearchStore::over(*ann().store));
    search.setQuery("plan");
    MKTask b = *WriteTest::find(ann().store->tasks(), "b");
    // The new title still contains "plan", so the row is reported as changed and not as removed.
    b.title = "plan a bigger party";
    ann().store->updateTask(b, false);
    // Read without settling: the model follows the store's own change as soon as it is made.
    EXPECT_EQ(search.lastDiff().changed, QStringList{"c:b"});
    EXPECT_TRUE(search.lastDiff().added.isEmpty());
    // "plan trip" contains "plan t" and "plan a bigger party" does not, so the narrower query
    // drops b alone. lastDiff now describes this step, no longer the one before.
    search.setQuery("plan t");
    EXPECT_EQ(search.lastDiff().removed, QStringList{"c:b"});
}
