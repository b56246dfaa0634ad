// A share or unshare cut short, as every screen that lists or counts the
// moved tasks sees it from the relaunch's first delivery until the move is
// whole: each look finds the screen loading with nothing listed, or every
// task; never a part of the project taken for the whole, nor a smaller count.
#include "sharing/CutMoveWorld.h"
#include "store/StoreParts.h"
#include "store/TaskQueries.h"
#include "support/ParamNames.h"
#include "testkit/platform/FakeNotificationCenter.h"
#include "ui/projects/KanbanBoardModel.h"
#include "ui/projects/KanbanStore.h"
#include "ui/projects/ProjectDetailModel.h"
#include "ui/projects/ProjectListModel.h"
#include "ui/tasks/AllTasksModel.h"
#include "ui/today/SearchModel.h"
#include "ui/today/SearchStore.h"
#include "ui/today/TodayModel.h"
#include "ui/today/TodayStore.h"

using namespace mk;
using namespace mk::test;

namespace {

struct MoveCase {
    const char* name;
    Move move;
    Cut cut;
    // The cut of a build that marked nothing on the record.
    bool unmarked;
};

const MoveCase kMoves[] = {
    {"ShareCut", Move::shareProject, {"", "mk_shared_projects/p1/tasks", 1}, false},
    {"ShareCutByAnOlderBuild", Move::shareProject, {"", "mk_shared_projects/p1/tasks", 2}, true},
    {"UnshareCut", Move::unshareProject, {"", "mk_users/A/tasks", 2}, false},
    {"InboxShareCut", Move::shareInbox, {"", "mk_shared_projects/inbox_A/tasks", 1}, false},
    {"InboxShareCutAfterTheLastFullBatch", Move::shareInbox, {"", "mk_shared_projects/inbox_A/tasks", 3}, false},
};

enum class Screen { board, today, allTasks, search, counts };
const char* const kScreenNames[] = {"Board", "Today", "AllTasks", "Search", "Counts"};

MK_PRINT_ROW_AS(MoveCase, name)
[[maybe_unused]] void PrintTo(Screen screen, std::ostream* os)
{
    *os << kScreenNames[int(screen)];
}

// What one look at the screen found: loading (with nothing listed and no
// number), or the rows it lists (or the number it shows).
struct Look {
    bool loading = false;
    qsizetype shown = 0;
};

class CutMoveAcrossScreensTest : public CutMoveWorld,
                                 public testing::WithParamInterface<std::tuple<MoveCase, Screen>> {};

std::string caseName(const testing::TestParamInfo<std::tuple<MoveCase, Screen>>& info)
{
    return std::string(std::get<0>(info.param).name) + kScreenNames[int(std::get<1>(info.param))];
}

TEST_P(CutMoveAcrossScreensTest, ListsNoPartNorASmallerCount)
{
    const MoveCase c = std::get<0>(GetParam());
    const Screen screen = std::get<1>(GetParam());
    const bool inbox = c.move == Move::shareInbox;
    User& a = open("A");
    cutShort(a, c.move, c.cut);
    if (HasFatalFailure())
        return;
    cloud->engine()->setFaultHooks(faults);
    if (c.unmarked) {
        auto record = stored("mk_users/A/projects/p1");
        ASSERT_TRUE(record && record->contains("sharing"));
        record->erase(QStringLiteral("sharing"));
        put("mk_users/A/projects/p1", *record);
    }

    // What the screen shows when whole: the moved tasks (all due now), and
    // the other project's undated one where a list holds every task.
    const qsizetype whole = screen == Screen::allTasks || screen == Screen::search ? kTasks + 1 : kTasks;
    std::unique_ptr<QObject> model;
    std::function<Look()> lookAt;
    std::vector<Look> looks;
    bool lookOnStore = true;
    const auto look = [&] {
        if (lookAt)
            looks.push_back(lookAt());
    };
    listen(a, [&](FirestoreService& store) {
        switch (screen) {
        case Screen::board: {
            if (inbox) {
                // The Inbox has no board: the Projects tab's row shows it,
                // with no number while its tasks move.
                auto* list = new ProjectListModel(
                    ProjectListModel::Services{&store, a.share.get(), nullptr, a.settings.get(), &cloud->clock()},
                    std::nullopt);
                model.reset(list);
                lookAt = [list] {
                    const int count = list->projectsTab().inbox.count;
                    return Look{count < 0, count < 0 ? 0 : qsizetype(count)};
                };
                break;
            }
            auto* detail = new ProjectDetailModel(store, *a.settings, cloud->clock(), QStringLiteral("p1"));
            auto* door = new FirestoreKanbanStore(store, detail);
            auto* board = new KanbanBoardModel(KanbanBoardModel::Services{door, &cloud->clock()}, "p1", detail);
            model.reset(detail);
            // The detail screen holds the board back while it says loading.
            lookAt = [detail, board] {
                qsizetype cards = 0;
                for (const KanbanBoardColumn& column : board->columns())
                    cards += qsizetype(column.cards.size());
                return Look{detail->isLoading(), cards};
            };
            QObject::connect(board, &KanbanBoardModel::changed, detail, look);
            // The board lays itself out when it hears of a change: it is
            // looked at once it has.
            lookOnStore = false;
            break;
        }
        case Screen::today: {
            TodayModel::Services services;
            services.store = FirestoreTodayStore::over(store);
            services.settings = a.settings.get();
            services.clock = &cloud->clock();
            auto* today = new TodayModel(services);
            model.reset(today);
            lookAt = [today] {
                Look seen;
                for (const TodayEntry& e : today->entries()) {
                    seen.loading = seen.loading || e.kind == TodayEntry::Kind::loading;
                    seen.shown += e.kind == TodayEntry::Kind::row ? 1 : 0;
                }
                return seen;
            };
            QObject::connect(today, &TodayModel::entriesChanged, today, look);
            break;
        }
        case Screen::allTasks: {
            auto* all = new AllTasksModel(store, *a.settings, cloud->clock());
            model.reset(all);
            lookAt = [all] { return Look{all->isLoading(), all->activeTasks().size()}; };
            QObject::connect(all, &AllTasksModel::changed, all, look);
            break;
        }
        case Screen::search: {
            auto* search = new SearchModel(FirestoreSearchStore::over(store));
            search->setQuery(QStringLiteral("task"));
            model.reset(search);
            lookAt = [search] { return Look{search->isLoading(), search->taskResults().size()}; };
            QObject::connect(search, &SearchModel::entriesChanged, search, look);
            break;
        }
        case Screen::counts: {
            model = std::make_unique<QObject>();
            // Today's count here, and below every number the badge was given.
            lookAt = [&store] { return Look{!store.tasksWhole(), store.parts().queries.todayTaskCount()}; };
            break;
        }
        }
        if (lookOnStore)
            for (auto signal : {&FirestoreService::projectsChanged, &FirestoreService::tasksChanged,
                                &FirestoreService::sharedProjectTasksChanged, &FirestoreService::tasksWholeChanged})
                QObject::connect(&store, signal, model.get(), look);
        look();
    });
    ASSERT_TRUE(spinUntil([&] { return a.store->hasLoadedInitialData(); }));
    settle();
    look();
    EXPECT_TRUE(looks.back().loading) << "the part left in one place is shown as the whole";

    run(a.share->resumeInterruptedMoves(*a.store));
    EXPECT_TRUE(spinUntil([&] {
        const Look now = lookAt();
        return !now.loading && now.shown == whole;
    })) << lookAt().shown
        << " shown";
    settle();
    look();

    bool wasLoading = false;
    for (size_t i = 0; i < looks.size(); ++i) {
        SCOPED_TRACE("look " + std::to_string(i) + " of " + std::to_string(looks.size()));
        const Look& seen = looks[i];
        wasLoading = wasLoading || seen.loading;
        if (seen.loading)
            EXPECT_EQ(seen.shown, 0) << "a loading screen lists a part";
        else
            EXPECT_EQ(seen.shown, whole) << "a part of the tasks shown as the whole";
    }
    EXPECT_TRUE(wasLoading);
    EXPECT_FALSE(looks.back().loading);
    if (screen == Screen::counts) {
        const QList<int>& badge = a.center->badgeCounts();
        ASSERT_FALSE(badge.isEmpty());
        for (const int n : badge)
            EXPECT_EQ(n, kTasks) << "the badge was given a smaller number";
    }
}

// The launch asks each personal project (and an Inbox with no record) whether
// a tree of its own stands beside it. A read that cannot tell, as offline or
// with a server that does not answer, must not hold every list for good.
TEST_F(CutMoveWorld, AProjectWhoseTreeCannotBeReadIsShownNotHeld)
{
    User& a = open("A");
    Project project;
    project.id = "p1";
    project.name = "Garden";
    project.createdAt = cloud->clock().now();
    project.updatedAt = project.createdAt;
    put("mk_users/A/projects/p1", project.toFirestoreData());
    putRecords(QStringLiteral("p1"));
    faults->failNextGet(QStringLiteral("mk_shared_projects/p1"), docdb::Error::unavailable("no answer"));
    faults->failNextGet(QStringLiteral("mk_shared_projects/inbox_A"), docdb::Error::unavailable("no answer"));
    listen(a);
    ASSERT_TRUE(spinUntil([&] { return a.store->tasksWhole(); })) << "the lists stay held";
    EXPECT_EQ(a.store->parts().queries.todayTaskCount(), kTasks);
    EXPECT_FALSE(projectIn(*a.store, "p1")->tasksMoving);
}

INSTANTIATE_TEST_SUITE_P(StoppedBetweenBatches, CutMoveAcrossScreensTest,
                         testing::Combine(testing::ValuesIn(kMoves),
                                          testing::Values(Screen::board, Screen::today, Screen::allTasks,
                                                          Screen::search, Screen::counts)),
                         caseName);

} // namespace
