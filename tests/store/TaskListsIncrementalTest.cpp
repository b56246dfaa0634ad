// The own task lists are kept by applying each delivery's changes; whatever
// the writes, they must equal the lists laid out afresh from the stored
// documents, and the change sets must account for every difference.
#include "ChangeExplains.h"
#include "Records.h"
#include "StoreTest.h"
#include "store/TaskMerging.h"

#include <random>

using namespace mk;
using namespace mk::test;

namespace {

class TaskListsIncrementalTest : public StoreTest {
protected:
    // The lists as a snapshot of every stored document makes them.
    std::pair<QList<MKTask>, QList<MKTask>> rebuilt(const QString& uid)
    {
        auto snap = QCoro::waitFor(cloud->admin().collection("mk_users/" + uid + "/tasks").get());
        EXPECT_TRUE(snap.ok());
        QList<MKTask> decoded;
        for (const auto& doc : snap->documents())
            if (auto t = MKTask::from(doc.data(), doc.id(), cloud->clock()))
                decoded.append(*t);
        QList<MKTask> active;
        QList<MKTask> deleted;
        for (const MKTask& t : TaskMerging::deduplicatedTasks(decoded))
            (t.isDeleted ? deleted : active).append(t);
        return {active, deleted};
    }
};

} // namespace

TEST_F(TaskListsIncrementalTest, RandomWritesFromTwoClientsKeepTheListsARebuildWouldMake)
{
    Session& ann = listening("ann");
    FirestoreService& store = *ann.store;
    std::mt19937 random(1717);
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    const auto path = [](int doc) {
        return QStringLiteral("mk_users/ann/tasks/t%1").arg(doc, 2, 10, QLatin1Char('0'));
    };

    QList<MKTask> before = store.tasks();
    QList<MKTask> beforeDeleted = store.deletedTasks();
    int emissions = 0;
    QObject::connect(&store, &FirestoreService::tasksChanged, [&] {
        ++emissions;
        expectChangeExplains(before, store.tasks(), store.tasksChange());
        before = store.tasks();
    });
    QObject::connect(&store, &FirestoreService::deletedTasksChanged, [&] {
        expectChangeExplains(beforeDeleted, store.deletedTasks(), store.deletedTasksChange());
        beforeDeleted = store.deletedTasks();
    });

    for (int round = 0; round < 80; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int writes = 1 + pick(5);
        for (int w = 0; w < writes; ++w) {
            const int doc = pick(16);
            const Timestamp at = now().addSeconds(round * 10 + w);
            switch (pick(8)) {
            case 0: { // another client: a task, sometimes under another document's id
                MKTask t = makeTask(QStringLiteral("t%1").arg(pick(3) ? doc : pick(16), 2, 10, QLatin1Char('0')),
                                    QStringLiteral("T%1").arg(round), at.addSeconds(-pick(3)));
                t.isDeleted = pick(4) == 0;
                cloud->admin().document(path(doc)).set(t.toFirestoreData(), [](const docdb::Status&) {});
                break;
            }
            case 1: // another client: a document that is no task
                cloud->admin().document(path(doc)).set({{"title", 5}}, [](const docdb::Status&) {});
                break;
            case 2: // another client: gone
                cloud->admin().document(path(doc)).deleteDocument([](const docdb::Status&) {});
                break;
            case 3:
                store.addTask(makeTask(QStringLiteral("t%1").arg(doc, 2, 10, QLatin1Char('0')), "Mine", at), true);
                break;
            default: {
                if (store.tasks().isEmpty())
                    break;
                MKTask t = store.tasks()[pick(int(store.tasks().size()))];
                const int action = pick(4);
                if (action == 0)
                    store.completeTask(t);
                else if (action == 1)
                    store.deleteTask(t);
                else {
                    t.title = QStringLiteral("Edited %1").arg(round);
                    store.updateTask(t, false);
                }
            }
            }
            if (pick(3) == 0)
                settle(2);
        }
        settle();
        const auto [active, deleted] = rebuilt("ann");
        ASSERT_EQ(store.tasks(), active) << idsOf(store.tasks()).join(',').toStdString() << " vs "
                                         << idsOf(active).join(',').toStdString();
        ASSERT_EQ(store.deletedTasks(), deleted);
    }
    EXPECT_GT(emissions, 40);
}

// A first load lays the lists out in one pass over the documents; a task that
// documents of other ids make too is settled after that pass, as a rebuild
// would settle it, and later deliveries patch it like any other.
TEST_F(TaskListsIncrementalTest, AFirstLoadSettlesTasksMadeUnderAnotherDocumentsId)
{
    const Timestamp at = now();
    const auto put = [&](const QString& doc, const QString& id, const QString& title, int seconds, bool deleted) {
        MKTask t = makeTask(id, title, at.addSeconds(seconds));
        t.isDeleted = deleted;
        cloud->admin().document("mk_users/ann/tasks/" + doc).set(t.toFirestoreData(), [](const docdb::Status&) {});
    };
    put("t0", "t1", "Newer copy", 60, false);
    put("t1", "t1", "Own copy", 0, false);
    put("t2", "t2", "Plain", 0, false);
    put("t5", "t9", "Stray alone", 0, true);
    put("t6", "t6", "Deleted", 0, true);
    cloud->admin().document("mk_users/ann/tasks/t4").set({{"title", 5}}, [](const docdb::Status&) {});
    settle();

    Session& ann = listening("ann");
    const auto expectRebuilt = [&] {
        const auto [active, deleted] = rebuilt("ann");
        EXPECT_EQ(ann.store->tasks(), active) << idsOf(ann.store->tasks()).join(',').toStdString();
        EXPECT_EQ(ann.store->deletedTasks(), deleted) << idsOf(ann.store->deletedTasks()).join(',').toStdString();
    };
    expectRebuilt();
    ASSERT_EQ(ann.store->tasks().size(), 2);
    EXPECT_EQ(ann.store->tasks()[0].title, "Newer copy");

    // One change each: the lists are patched, not laid out afresh.
    cloud->admin().document("mk_users/ann/tasks/t0").deleteDocument([](const docdb::Status&) {});
    settle();
    expectRebuilt();
    put("t9", "t9", "Own id now", 120, false);
    settle();
    expectRebuilt();
    ann.store->deleteTask(ann.store->tasks().constFirst());
    settle();
    expectRebuilt();
}
