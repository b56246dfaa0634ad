// A share or unshare stopped between its batches (the app killed, the disk
// gone) and the next launch: a fresh store over the same data finds the move
// cut short, finishes it, and shows every task once in its project; deleting
// the project then leaves nothing behind where nobody sees it.
#include "SharingWorld.h"

#include "cloud/docdb/WriteBatch.h"

using namespace mk;
using namespace mk::test;

namespace {

// The app stopping mid-move: the write after `kept` writes touching `path`
// never lands, and nothing after it runs, until the relaunch disarms it.
class StopAfterWrites final : public docdb::FaultHooks {
public:
    StopAfterWrites(const QString& path, int kept) : m_path(docdb::ResourcePath::parse(path)), m_left(kept) {}
    std::optional<docdb::Error> takeCommitFault(const std::vector<docdb::Mutation>& mutations) override
    {
        if (m_stopped)
            return docdb::Error::unavailable("stopped");
        for (const docdb::Mutation& m : mutations)
            if (m_path.isPrefixOf(m.path) || m_path == m.path) {
                if (m_left-- > 0)
                    return std::nullopt;
                m_stopped = true;
                return docdb::Error::unavailable("stopped");
            }
        return std::nullopt;
    }
    std::optional<docdb::Error> takeGetFault(const docdb::ResourcePath&) override { return std::nullopt; }
    std::optional<docdb::Error> takeListenFault(const docdb::ResourcePath&) override { return std::nullopt; }
    bool takeTransactionRetry() override { return false; }
    bool isArmed() const override { return true; }
    bool holdCompletion(const std::vector<docdb::Mutation>&, std::function<void()>) override { return false; }
    bool stopped() const { return m_stopped; }

private:
    docdb::ResourcePath m_path;
    int m_left;
    bool m_stopped = false;
};

enum class Move { shareProject, unshareProject, shareInbox, unshareInbox };

struct Cut {
    const char* name;
    // Where the stop lands: after `kept` writes touching `path`.
    const char* path;
    int kept;
};

struct Case {
    Move move;
    Cut cut;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << int(c.move) << " " << c.cut.name;
}

// 740 tasks go in four batches (245, 245, 245, then the rest with the note).
constexpr int kTasks = 740;

class CutMoveTest : public SharingWorld, public testing::WithParamInterface<Case> {
protected:
    void putRecords(const QString& projectId)
    {
        docdb::WriteBatch batch = cloud->admin().batch();
        for (int i = 0; i < kTasks; ++i) {
            MKTask t;
            t.id = "t" + QString::number(i);
            t.title = "Task " + QString::number(i);
            if (!projectId.isEmpty())
                t.projectId = projectId;
            t.createdAt = cloud->clock().now();
            t.updatedAt = t.createdAt;
            batch.set(cloud->admin().document("mk_users/A/tasks/" + t.id), t.toFirestoreData());
        }
        MKTask other;
        other.id = "elsewhere";
        other.title = "Another project's task";
        other.projectId = "p2";
        other.createdAt = cloud->clock().now();
        other.updatedAt = other.createdAt;
        batch.set(cloud->admin().document("mk_users/A/tasks/elsewhere"), other.toFirestoreData());
        ASSERT_FALSE(QCoro::waitFor(batch.commit()));
        MKNote n;
        n.id = "n0";
        n.title = "Note";
        if (!projectId.isEmpty())
            n.projectId = projectId;
        n.createdAt = cloud->clock().now();
        n.updatedAt = n.createdAt;
        put("mk_users/A/notes/n0", n.toFirestoreData());
    }
    static std::optional<Project> projectIn(const FirestoreService& store, const QString& id)
    {
        for (const Project& p : store.projects())
            if (p.id == id)
                return p;
        return std::nullopt;
    }
    // The ids the user's screens have for the moved records: the project's
    // shared list, or the user's own tasks of the project (none: the Inbox).
    static QStringList shownIds(const FirestoreService& store, const QString& sharedId,
                                const std::optional<QString>& ownProjectId, bool shared)
    {
        QStringList ids;
        if (shared)
            for (const MKTask& t : store.sharedProjectTasks().value(sharedId))
                ids << t.id;
        else
            for (const MKTask& t : store.tasks())
                if (t.projectId.value_or(QString()) == ownProjectId.value_or(QString()))
                    ids << t.id;
        ids.sort();
        return ids;
    }
    static QStringList allIds()
    {
        QStringList ids;
        for (int i = 0; i < kTasks; ++i)
            ids << "t" + QString::number(i);
        ids.sort();
        return ids;
    }
};

const Case kCases[] = {
    {Move::shareProject, {"AfterTheFirstBatch", "mk_shared_projects/p1/tasks", 1}},
    {Move::shareProject, {"AfterAMiddleBatch", "mk_shared_projects/p1/tasks", 2}},
    {Move::shareProject, {"AfterTheLastFullBatch", "mk_shared_projects/p1/tasks", 3}},
    {Move::shareProject, {"AfterEveryBatchBeforeTheMark", "mk_users/A/projects/p1", 0}},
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
    Project project;
    project.id = "p1";
    project.name = "Garden";
    project.createdAt = cloud->clock().now();
    project.updatedAt = project.createdAt;
    if (!inbox)
        put("mk_users/A/projects/p1", project.toFirestoreData());
    // A project that was never shared stays as it is.
    Project untouched = project;
    untouched.id = "p2";
    put("mk_users/A/projects/p2", untouched.toFirestoreData());
    putRecords(inbox ? QString() : QStringLiteral("p1"));
    listen(a);
    ASSERT_TRUE(spinUntil([&] { return a.store->tasks().size() == kTasks + 1; }));
    if (!sharing) {
        ASSERT_TRUE(inbox ? run(a.share->sharePersonalInbox(*a.store)) : run(a.share->shareProject(project, *a.store)));
        ASSERT_TRUE(spinUntil([&] {
            const auto p = projectIn(*a.store, treeId);
            return p && p->isShared && a.store->sharedProjectTasks().value(treeId).size() == kTasks;
        }));
    }

    auto stop = std::make_shared<StopAfterWrites>(cut.path, cut.kept);
    cloud->engine()->setFaultHooks(stop);
    // Whether the call reports the stop depends on where it lands
    // (the last record write is the store's own); the stop is what
    // counts.
    if (move == Move::shareProject)
        run(a.share->shareProject(project, *a.store));
    else if (move == Move::shareInbox)
        run(a.share->sharePersonalInbox(*a.store));
    else if (move == Move::unshareProject)
        run(a.share->unshareProject(*projectIn(*a.store, "p1"), *a.store));
    else
        run(a.share->unsharePersonalInbox(*a.store));
    settle();
    ASSERT_TRUE(stop->stopped());
    // The stop leaves every record in exactly one place.
    const QStringList inTree = idsIn("mk_shared_projects/" + treeId + "/tasks");
    const QStringList own = idsIn("mk_users/A/tasks");
    EXPECT_EQ(inTree.size() + own.size(), kTasks + 1);
    const int landed = QString(cut.path).endsWith("/tasks") ? 245 * cut.kept : kTasks;
    EXPECT_EQ(sharing ? inTree.size() : own.size() - 1, landed) << "the stop lands where the case says";

    // The relaunch: a fresh store and the launch's resume.
    cloud->engine()->setFaultHooks(faults);
    listen(a);
    run(a.share->resumeInterruptedMoves(*a.store));
    settle();
    const QStringList expected = allIds();
    EXPECT_TRUE(spinUntil([&] {
        const auto p = inbox ? a.store->personalInboxProject() : projectIn(*a.store, "p1");
        const bool shownShared = p && (inbox || p->isShared);
        return shownShared == sharing && shownIds(*a.store, treeId, ownId, sharing) == expected;
    })) << shownIds(*a.store, treeId, ownId, sharing).size()
        << " shown";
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

} // namespace
