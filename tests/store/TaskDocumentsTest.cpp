// A task is written where it was read from: a move deletes and writes in one
// commit, and every write reaches the document that holds the task, whatever
// that document's id.
#include "WriteTest.h"
#include "testkit/cloud/docdb/FaultInjector.h"

#include <functional>

using namespace mk;
using namespace mk::test;

namespace {

class TaskDocumentsTest : public WriteTest {
protected:
    void SetUp() override
    {
        WriteTest::SetUp();
        faults = std::make_shared<docdb::FaultInjector>();
        cloud->engine()->setFaultHooks(faults);
        shareProject("a", {{"ann", SharingPermissions::all()}});
        shareProject("b", {{"ann", SharingPermissions::all()}});
    }

    MKTask putShared(const QString& project, const QString& docId, const QString& taskId)
    {
        MKTask t = makeTask(taskId, "Travels", now());
        t.projectId = project;
        putTask("mk_shared_projects/" + project + "/tasks/" + docId, t);
        return t;
    }

    // Where a store that loads the database afresh finds the task: "own",
    // the shared project's id, or empty.
    static QString placeOf(Session& s, const QString& taskId)
    {
        if (find(s.store->tasks(), taskId))
            return "own";
        const auto lists = s.store->sharedProjectTasks();
        for (auto it = lists.cbegin(); it != lists.cend(); ++it)
            if (find(*it, taskId))
                return it.key();
        return {};
    }

    std::shared_ptr<docdb::FaultInjector> faults;
};

} // namespace

TEST_F(TaskDocumentsTest, AMoveWhoseWriteIsRefusedLeavesTheTaskWhereItWas)
{
    struct Case {
        const char* name;
        QString fromPath;
        std::optional<QString> fromProject;
        std::optional<QString> toProject;
        QString toPath;
    };
    const Case cases[] = {
        {"personal to shared", "mk_users/ann/tasks/t1", std::nullopt, QString("b"), "mk_shared_projects/b/tasks/t1"},
        {"shared to shared", "mk_shared_projects/a/tasks/t1", QString("a"), QString("b"),
         "mk_shared_projects/b/tasks/t1"},
        {"shared to personal", "mk_shared_projects/a/tasks/t1", QString("a"), std::nullopt, "mk_users/ann/tasks/t1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MKTask t = makeTask("t1", "Travels", now());
        t.projectId = c.fromProject;
        putTask(c.fromPath, t);
        Session& ann = listening("ann");

        // The rights changed on the server after the store last heard: the
        // write of the new copy is refused.
        faults->failNextCommit(c.toPath, docdb::Error::permissionDenied());
        MKTask moved = t;
        moved.projectId = c.toProject;
        EXPECT_TRUE(ann.store->updateTask(moved, false));
        settle();
        EXPECT_TRUE(stored(c.fromPath)) << "the task is gone from where it was";
        EXPECT_FALSE(stored(c.toPath));
        Session& again = listening("ann");
        EXPECT_EQ(placeOf(again, "t1"), c.fromProject.value_or("own"));

        faults->clear();
        remove(c.fromPath);
        settle();
    }
}

// "d1" holds the task "t1": the store lists it under t1, and every write of
// it must reach d1, for the user after a fresh load and for the others.
TEST_F(TaskDocumentsTest, EveryWriteOfATaskReachesTheDocumentItWasReadFrom)
{
    struct Case {
        const char* name;
        std::function<bool(Session&, MKTask)> write;
        QString ownerSees; // where Olga, the owner, finds the task after it
        QString annSees;
        std::optional<QString> titleInD1; // none: d1 is deleted
        QString newPath; // a document the write makes, or empty
    };
    const Case cases[] = {
        {"edit in place",
         [](Session& s, MKTask t) {
             t.title = "Edited";
             return s.store->updateTask(t, false);
         },
         "a",
         "a",
         QString("Edited"),
         {}},
        {"completion",
         [](Session& s, MKTask t) {
             t.title = "Done";
             t.isCompleted = true;
             return s.store->updateTask(t, true);
         },
         "a",
         "a",
         QString("Done"),
         {}},
        {"soft delete", [](Session& s, MKTask t) { return s.store->deleteTask(t); }, "", "", QString("Travels"), {}},
        {"move between shared projects",
         [](Session& s, MKTask t) {
             t.projectId = QString("b");
             return s.store->updateTask(t, false);
         },
         "b", "b", std::nullopt, "mk_shared_projects/b/tasks/t1"},
        {"move to the own tree",
         [](Session& s, MKTask t) {
             t.projectId.reset();
             return s.store->updateTask(t, false);
         },
         "", "own", std::nullopt, "mk_users/ann/tasks/t1"},
        {"permanent delete",
         [](Session& s, MKTask t) {
             s.store->permanentlyDeleteTask(t);
             return true;
         },
         "",
         "",
         std::nullopt,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        putShared("a", "d1", "t1");
        Session& ann = listening("ann");
        const auto held = find(ann.store->sharedProjectTasks().value("a"), "t1");
        ASSERT_TRUE(held);

        EXPECT_TRUE(c.write(ann, *held));
        settle();
        EXPECT_FALSE(stored("mk_shared_projects/a/tasks/t1")) << "a second copy under the task's id";
        const auto d1 = storedTask("mk_shared_projects/a/tasks/d1");
        if (c.titleInD1) {
            ASSERT_TRUE(d1);
            EXPECT_EQ(d1->title, *c.titleInD1);
        } else {
            EXPECT_FALSE(d1);
        }
        if (!c.newPath.isEmpty()) {
            EXPECT_TRUE(stored(c.newPath));
        }
        Session& again = listening("ann");
        EXPECT_EQ(placeOf(again, "t1"), c.annSees) << "after a fresh load";
        Session& olga = listening("olga");
        EXPECT_EQ(placeOf(olga, "t1"), c.ownerSees);

        for (const QString path : {"mk_shared_projects/a/tasks/d1", "mk_shared_projects/b/tasks/t1",
                                   "mk_users/ann/tasks/t1", "mk_users/olga/tasks/t1"})
            remove(path);
        settle();
    }
}

TEST_F(TaskDocumentsTest, TwinsAreWrittenTogetherAndATaskOfTheOwnTreeMovesOutOfItsDocument)
{
    // Two documents hold one task: both take an edit, and a move takes both.
    putShared("a", "d1", "t1");
    putShared("a", "d2", "t1");
    MKTask own = makeTask("t2", "Own", now());
    putTask("mk_users/ann/tasks/p2", own);
    Session& ann = listening("ann");
    ASSERT_EQ(ann.store->sharedProjectTasks().value("a").size(), 1);

    MKTask edited = *find(ann.store->sharedProjectTasks().value("a"), "t1");
    edited.title = "Edited";
    EXPECT_TRUE(ann.store->updateTask(edited, false));
    settle();
    for (const char* doc : {"d1", "d2"})
        EXPECT_EQ(storedTask(QString("mk_shared_projects/a/tasks/") + doc)->title, QString("Edited")) << doc;
    EXPECT_FALSE(stored("mk_shared_projects/a/tasks/t1"));

    edited.projectId = QString("b");
    EXPECT_TRUE(ann.store->updateTask(edited, false));
    MKTask movedOwn = *find(ann.store->tasks(), "t2");
    movedOwn.projectId = QString("a");
    EXPECT_TRUE(ann.store->updateTask(movedOwn, false));
    settle();
    EXPECT_FALSE(stored("mk_shared_projects/a/tasks/d1"));
    EXPECT_FALSE(stored("mk_shared_projects/a/tasks/d2"));
    EXPECT_FALSE(stored("mk_users/ann/tasks/p2"));
    Session& again = listening("ann");
    EXPECT_EQ(placeOf(again, "t1"), "b");
    EXPECT_EQ(placeOf(again, "t2"), "a");
}

TEST_F(TaskDocumentsTest, InABulkMoveEachTaskStillMovesWhole)
{
    for (const char* id : {"t1", "t2"})
        putTask(QString("mk_users/ann/tasks/") + id, makeTask(id, id, now()));
    Session& ann = listening("ann");

    // The database refuses the batch of both moves, then t2's move alone:
    // t1 still moves, and t2 stays whole in the own tree.
    faults->failNextCommit("mk_shared_projects/b/tasks/t2", docdb::Error::permissionDenied());
    faults->failNextCommit("mk_shared_projects/b/tasks/t2", docdb::Error::permissionDenied());
    EXPECT_EQ(ann.store->moveTasks(ann.store->tasks(), QString("b")), QList<bool>({true, true}));
    settle();
    EXPECT_FALSE(stored("mk_users/ann/tasks/t1"));
    EXPECT_TRUE(stored("mk_shared_projects/b/tasks/t1"));
    EXPECT_TRUE(stored("mk_users/ann/tasks/t2")) << "the task is gone from where it was";
    EXPECT_FALSE(stored("mk_shared_projects/b/tasks/t2"));
    Session& again = listening("ann");
    EXPECT_EQ(placeOf(again, "t1"), "b");
    EXPECT_EQ(placeOf(again, "t2"), "own");
}
