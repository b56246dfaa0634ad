// A project whose share or unshare was cut short, as its screens see it from
// the first delivery of the next launch until the move is whole: the list
// says it is loading and the Projects tab shows no number, never a part of
// the project's tasks as the whole.
#include "sharing/CutMoveWorld.h"
#include "ui/projects/ProjectDetailModel.h"
#include "ui/projects/ProjectListModel.h"

using namespace mk;
using namespace mk::test;

namespace {

struct ScreenCase {
    Move move;
    Cut cut;
};

void PrintTo(const ScreenCase& c, std::ostream* os)
{
    *os << c.cut.name;
}

class CutMoveScreensTest : public CutMoveWorld, public testing::WithParamInterface<ScreenCase> {};

const ScreenCase kScreenCases[] = {
    {Move::shareProject, {"ShareAfterTheFirstBatch", "mk_shared_projects/p1/tasks", 1}},
    {Move::shareProject, {"ShareAfterEveryBatchBeforeTheMark", "mk_users/A/projects/p1", 1}},
    {Move::unshareProject, {"UnshareAfterAMiddleBatch", "mk_users/A/tasks", 2}},
    {Move::unshareProject, {"UnshareAfterEveryBatchBeforeTheRecord", "mk_users/A/projects/p1", 1}},
    {Move::unshareInbox, {"InboxUnshareAfterTheFirstBatch", "mk_users/A/tasks", 1}},
    {Move::unshareInbox, {"InboxUnshareBeforeTheTearDown", "mk_users/A/projects/inbox_A", 1}},
};

std::string screenCaseName(const testing::TestParamInfo<ScreenCase>& info)
{
    return info.param.cut.name;
}

// What one look at the screens found.
struct Seen {
    bool loaded = false;
    bool loading = false;
    int rows = 0;
    // The project's number in the Projects tab (below zero: none shown);
    // absent while the tab has no row for it.
    std::optional<int> count;
};

TEST_P(CutMoveScreensTest, ShowLoadingUntilTheMoveIsWholeNeverAPart)
{
    const Move move = GetParam().move;
    const bool inbox = move == Move::unshareInbox;
    User& a = open("A");
    cutShort(a, move, GetParam().cut);
    if (HasFatalFailure())
        return;
    cloud->engine()->setFaultHooks(faults);

    // The relaunch: the screens exist before the store's first delivery and
    // are looked at on every change the store announces.
    std::unique_ptr<ProjectDetailModel> detail;
    std::unique_ptr<ProjectListModel> list;
    std::vector<Seen> looks;
    const auto look = [&] {
        Seen seen;
        seen.loaded = a.store->hasLoadedInitialData();
        for (const TaskListEntry& e : detail->entries()) {
            seen.loading = seen.loading || e.kind == TaskListEntry::Kind::loading;
            seen.rows += e.task.id.isEmpty() ? 0 : 1;
        }
        const ProjectsTabContent content = list->projectsTab();
        if (inbox)
            seen.count = content.inbox.count;
        else
            for (const ProjectSection& section : content.sections)
                for (const ProjectRowData& row : section.rows)
                    if (row.project.id == "p1")
                        seen.count = row.count;
        looks.push_back(seen);
    };
    listen(a, [&](FirestoreService& store) {
        detail = std::make_unique<ProjectDetailModel>(store, *a.settings, cloud->clock(),
                                                      inbox ? std::nullopt : std::optional<QString>("p1"));
        detail->setShowNoDate(true);
        list = std::make_unique<ProjectListModel>(
            ProjectListModel::Services{&store, a.share.get(), nullptr, a.settings.get(), &cloud->clock()},
            std::nullopt);
        for (auto signal : {&FirestoreService::projectsChanged, &FirestoreService::tasksChanged,
                            &FirestoreService::sharedProjectTasksChanged})
            QObject::connect(&store, signal, detail.get(), look);
        QObject::connect(detail.get(), &ProjectDetailModel::changed, detail.get(), look);
        look();
    });
    ASSERT_TRUE(spinUntil([&] { return a.store->hasLoadedInitialData(); }));
    settle();
    EXPECT_TRUE(detail->isLoading()) << "the part left in one place is shown as the project";
    EXPECT_TRUE(detail->activeTasks().isEmpty()) << "a loading list holds nothing to act on";

    run(a.share->resumeInterruptedMoves(*a.store));
    EXPECT_TRUE(spinUntil([&] { return !detail->isLoading() && detail->activeCount() == kTasks; }))
        << detail->activeCount() << " shown";
    settle();
    look();

    // Every look: loading with no number, or the whole project.
    bool wasLoading = false;
    for (size_t i = 0; i < looks.size(); ++i) {
        const Seen& seen = looks[i];
        SCOPED_TRACE("look " + std::to_string(i) + " of " + std::to_string(looks.size()));
        wasLoading = wasLoading || seen.loading;
        if (seen.count && *seen.count >= 0 && seen.loaded) {
            EXPECT_EQ(*seen.count, kTasks) << "a smaller count";
        }
        if (seen.loading) {
            EXPECT_EQ(seen.rows, 0);
            continue;
        }
        EXPECT_EQ(seen.rows, kTasks) << "a part of the project shown as the whole";
    }
    EXPECT_TRUE(wasLoading);
    EXPECT_FALSE(looks.back().loading);
    EXPECT_EQ(looks.back().count, kTasks) << "the count comes back once whole";
}

INSTANTIATE_TEST_SUITE_P(StoppedBetweenBatches, CutMoveScreensTest, testing::ValuesIn(kScreenCases), screenCaseName);

} // namespace
