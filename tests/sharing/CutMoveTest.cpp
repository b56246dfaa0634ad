// A share or unshare stopped between its batches (the app killed, the disk
// gone) and the next launch: a fresh store over the same data finds the move
// cut short, finishes it, and shows every task once in its project; deleting
// the project then leaves nothing behind where nobody sees it.
#include "CutMoveWorld.h"
#include "store/CutMoves.h"

using namespace mk;
using namespace mk::test;

namespace {

struct Case {
    Move move;
    Cut cut;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << int(c.move) << " " << c.cut.name;
}

class CutMoveTest : public CutMoveWorld, public testing::WithParamInterface<Case> {};

const Case kCases[] = {
    {Move::shareProject, {"AfterTheFirstBatch", "mk_shared_projects/p1/tasks", 1}},
    {Move::shareProject, {"AfterAMiddleBatch", "mk_shared_projects/p1/tasks", 2}},
    {Move::shareProject, {"AfterTheLastFullBatch", "mk_shared_projects/p1/tasks", 3}},
    {Move::shareProject, {"AfterEveryBatchBeforeTheMark", "mk_users/A/projects/p1", 1}},
    {Move::unshareProject, {"AfterTheFirstBatch", "mk_users/A/tasks", 1}},
    {Move::unshareProject, {"AfterAMiddleBatch", "mk_users/A/tasks", 2}},
    {Move::unshareProject, {"AfterTheLastFullBatch", "mk_users/A/tasks", 3}},
    {Move::unshareProject, {"AfterEveryBatchBeforeTheRecord", "mk_users/A/projects/p1", 1}},
    {Move::shareInbox, {"AfterTheFirstBatch", "mk_shared_projects/inbox_A/tasks", 1}},
    {Move::shareInbox, {"AfterAMiddleBatch", "mk_shared_projects/inbox_A/tasks", 2}},
    {Move::shareInbox, {"AfterTheLastFullBatch", "mk_shared_projects/inbox_A/tasks", 3}},
    {Move::shareInbox, {"AfterEveryBatchBeforeTheRecord", "mk_users/A/projects/inbox_A", 0}},
    {Move::unshareInbox, {"AfterTheFirstBatch", "mk_users/A/tasks", 1}},
    {Move::unshareInbox, {"AfterAMiddleBatch", "mk_users/A/tasks", 2}},
    {Move::unshareInbox, {"AfterTheLastFullBatch", "mk_users/A/tasks", 3}},
    {Move::unshareInbox, {"AfterEveryBatchBeforeTheTearDown", "mk_users/A/projects/inbox_A", 1}},
};

std::string caseName(const testing::TestParamInfo<Case>& info)
{
    static const char* const moves[] = {"ShareProject", "UnshareProject", "ShareInbox", "UnshareInbox"};
    return std::string(moves[int(info.param.move)]) + info.param.cut.name;
}

TEST_P(CutMoveTest, IsFinishedAtTheNextLaunchAndShowsEveryTaskOnce)
{
    const Move move = GetParam().move;
    const Cut cut = GetParam().cut;
    const bool inbox = move == Move::shareInbox || move == Move::unshareInbox;
    const bool sharing = move == Move::shareProject || move == Move::shareInbox;
    const QString treeId = inbox ? "inbox_A" : "p1";
    const std::optional<QString> ownId = inbox ? std::nullopt : std::optional<QString>("p1");
    User& a = open("A");
    cutShort(a, move, cut);
    if (HasFatalFailure())
        return;
    // The stop leaves every record in exactly one place.
    const QStringList inTree = idsIn("mk_shared_projects/" + treeId + "/tasks");
    const QStringList own = idsIn("mk_users/A/tasks");
    EXPECT_EQ(inTree.size() + own.size(), kTasks + 1);
    const int landed = QString(cut.path).endsWith("/tasks") ? 245 * cut.kept : kTasks;
    EXPECT_EQ(sharing ? inTree.size() : own.size() - 1, landed) << "the stop lands where the case says";

    // The relaunch: a fresh store and the launch's resume.
    cloud->engine()->setFaultHooks(faults);
    listen(a);
    // Before the resume has run: the project is held back from deletion
    // with a plain sentence, and nothing of it goes from either place.
    if (inbox && !sharing) {
        const auto record = a.store->personalInboxProject();
        ASSERT_TRUE(record);
        EXPECT_TRUE(record->tasksMoving) << "the Inbox is published as whole";
    }
    if (!inbox) {
        ASSERT_TRUE(spinUntil([&] { return projectIn(*a.store, "p1").has_value(); }));
        EXPECT_TRUE(projectIn(*a.store, "p1")->tasksMoving) << "the project is published as whole";
        EXPECT_FALSE(projectIn(*a.store, "p2")->tasksMoving);
        const auto refused = run(a.store->deleteProject(*projectIn(*a.store, "p1")));
        ASSERT_TRUE(refused) << "deleted while its tasks were still being moved";
        EXPECT_EQ(refused->description, QStringLiteral("\u201cGarden\u201d can\u2019t be deleted yet: its tasks are "
                                                       "still being moved %1. Try again in a moment.")
                                            .arg(sharing ? "to the shared project" : "back to your own tasks"));
        settle();
        // Nor does it go to Trash, from the undo banner's path or the
        // settings sheet's: the resume's last record write would bring it
        // back out.
        for (const bool withUndo : {true, false}) {
            SCOPED_TRACE(withUndo ? "with undo" : "from the settings");
            a.store->setPermissionError(std::nullopt);
            Project trashed = *projectIn(*a.store, "p1");
            if (withUndo) {
                a.store->softDeleteProjectWithUndo(trashed);
            } else {
                trashed.isDeleted = true;
                trashed.deletedAt = cloud->clock().now();
                a.store->updateProject(trashed);
            }
            settle();
            EXPECT_EQ(a.store->permissionError().value_or(QString()), refused->description);
            EXPECT_TRUE(a.store->undoActions().isEmpty()) << "nothing was deleted, so nothing to undo";
            const auto record = stored("mk_users/A/projects/p1");
            ASSERT_TRUE(record);
            const docdb::Value* deleted = record->value("isDeleted");
            EXPECT_FALSE(deleted && deleted->asBool().value_or(false)) << "the record went to Trash";
            EXPECT_TRUE(projectIn(*a.store, "p1")) << "the project left the list";
        }
        a.store->setPermissionError(std::nullopt);
        EXPECT_EQ(idsIn("mk_shared_projects/p1/tasks"), inTree);
        EXPECT_EQ(idsIn("mk_users/A/tasks"), own);
        EXPECT_TRUE(stored("mk_users/A/projects/p1"));
    }
    run(a.share->resumeInterruptedMoves(*a.store));
    settle();
    const QStringList expected = allIds();
    EXPECT_TRUE(spinUntil([&] {
        const auto p = inbox ? a.store->personalInboxProject() : projectIn(*a.store, "p1");
        const bool shownShared = p && (inbox || p->isShared);
        return shownShared == sharing && shownIds(*a.store, treeId, ownId, sharing) == expected;
    })) << shownIds(*a.store, treeId, ownId, sharing).size()
        << " shown";
    if (const auto p = inbox ? a.store->personalInboxProject() : projectIn(*a.store, "p1")) {
        EXPECT_FALSE(p->tasksMoving) << "the move is whole";
    }
    // Nothing is left on the other side, and the other project's task
    // stayed where it was.
    EXPECT_EQ(idsIn("mk_shared_projects/" + treeId + "/tasks").size(), sharing ? kTasks : 0);
    EXPECT_EQ(idsIn("mk_users/A/tasks").size(), sharing ? 1 : kTasks + 1);
    EXPECT_TRUE(stored(sharing ? "mk_shared_projects/" + treeId + "/notes/n0" : QString("mk_users/A/notes/n0")));
    if (const auto record = stored("mk_users/A/projects/" + treeId)) {
        EXPECT_FALSE(record->contains("unsharing")) << "the move is over";
    }
    if (!sharing) {
        EXPECT_FALSE(stored("mk_shared_projects/" + treeId + "/meta/info")) << "the tree is torn down";
    }
    EXPECT_FALSE(stored("mk_shared_projects/p2/meta/info"));
    EXPECT_FALSE(*stored("mk_users/A/projects/p2")->value("isShared")->asBool());

    // Deleting the project now takes what it showed and leaves no
    // hidden record behind.
    if (!inbox) {
        const auto shown = projectIn(*a.store, "p1");
        ASSERT_TRUE(shown);
        EXPECT_FALSE(run(a.store->deleteProject(*shown)));
        settle();
        EXPECT_TRUE(idsIn("mk_shared_projects/p1/tasks").isEmpty());
        EXPECT_EQ(idsIn("mk_users/A/tasks"), QStringList{"elsewhere"});
    }
}

INSTANTIATE_TEST_SUITE_P(StoppedBetweenBatches, CutMoveTest, testing::ValuesIn(kCases), caseName);

// A share cut short by an older build leaves no mark on the record, and the
// Inbox has no record until its share ends: the shared tree standing beside
// it is what tells. Once that read is answered the project, or the Inbox, is
// still held as moving, so no screen takes the part it shows for the whole,
// until the launch's resume makes the move whole.
struct Unmarked {
    Move move;
    const char* name;
};

void PrintTo(const Unmarked& u, std::ostream* os)
{
    *os << u.name;
}

class CutWithoutAMarkTest : public CutMoveWorld, public testing::WithParamInterface<Unmarked> {};

TEST_P(CutWithoutAMarkTest, IsHeldAsMovingOnceTheTreeBesideItIsFoundUntilTheResume)
{
    const bool inbox = GetParam().move == Move::shareInbox;
    User& a = open("A");
    cutShort(a, GetParam().move,
             {"AfterTheFirstBatch", inbox ? "mk_shared_projects/inbox_A/tasks" : "mk_shared_projects/p1/tasks", 1});
    if (HasFatalFailure())
        return;
    cloud->engine()->setFaultHooks(faults);
    if (!inbox) {
        std::optional<docdb::Map> record = stored("mk_users/A/projects/p1");
        ASSERT_TRUE(record);
        ASSERT_TRUE(record->contains(QLatin1String(CutMoves::kSharingField))) << "this build marks the share";
        record->erase(QString::fromLatin1(CutMoves::kSharingField));
        put("mk_users/A/projects/p1", *record);
    }

    // The relaunch: every tree asked about is answered before the look.
    listen(a);
    const std::optional<QString> held = inbox ? std::nullopt : std::optional<QString>("p1");
    const std::optional<QString> other = inbox ? std::optional<QString>("p2") : std::nullopt;
    ASSERT_TRUE(spinUntil([&] { return projectIn(*a.store, "p2") && !a.store->tasksMovingIn(other); }))
        << "the other tree asked about was answered";
    settle();
    EXPECT_TRUE(a.store->tasksMovingIn(held)) << "held while its tasks are split";
    EXPECT_FALSE(a.store->tasksWhole());

    run(a.share->resumeInterruptedMoves(*a.store));
    EXPECT_TRUE(spinUntil([&] { return a.store->tasksWhole(); })) << "the resume made the move whole";
    EXPECT_EQ(idsIn(QStringLiteral("mk_shared_projects/%1/tasks").arg(inbox ? "inbox_A" : "p1")).size(), kTasks);
}

std::string unmarkedName(const testing::TestParamInfo<Unmarked>& param)
{
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(ByAnOlderBuildOrOfTheInbox, CutWithoutAMarkTest,
                         testing::Values(Unmarked{Move::shareProject, "ShareProject"},
                                         Unmarked{Move::shareInbox, "ShareInbox"}),
                         unmarkedName);

} // namespace
