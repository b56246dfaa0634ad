// A shared project's task list is patched from each delivery's changes where
// it can be: on random writes from the owner and local edits of the member it
// must always equal the list rebuilt from the stored documents, and every
// change must be announced.
#include "Records.h"
#include "StoreTest.h"

#include "store/TaskMerging.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <random>

using namespace mk;
using namespace mk::test;

namespace {

class SharedTaskListsTest : public StoreTest {
protected:
    // What a delivery of the whole collection makes: decoded in document
    // order, one copy per id, the project filled in, deleted ones left out.
    QList<MKTask> rebuilt(const QString& projectId)
    {
        auto snapshot = QCoro::waitFor(cloud->admin().collection("mk_shared_projects/" + projectId + "/tasks").get());
        EXPECT_TRUE(snapshot.ok());
        QList<MKTask> decoded;
        for (const docdb::DocumentSnapshot& doc : *snapshot)
            if (auto t = MKTask::from(doc.data(), doc.id(), cloud->clock()))
                decoded << *t;
        QList<MKTask> out;
        for (MKTask& t : TaskMerging::deduplicatedTasks(std::move(decoded))) {
            if (!t.projectId)
                t.projectId = projectId;
            if (!t.isDeleted)
                out << t;
        }
        return out;
    }
};

} // namespace

TEST_F(SharedTaskListsTest, PatchedListsEqualListsRebuiltFromTheDocuments)
{
    shareProjectWith("sp", "olga", "ann", SharingPermissions::all());
    for (int i = 0; i < 8; ++i) {
        MKTask t = makeTask(QStringLiteral("d%1").arg(i), QStringLiteral("Task %1").arg(i), now());
        t.projectId = QString("sp");
        put(QStringLiteral("mk_shared_projects/sp/tasks/d%1").arg(i), t.toFirestoreData());
    }
    Session& ann = listening("ann");
    ASSERT_EQ(ann.store->sharedProjectTasks().value("sp").size(), 8);
    QSignalSpy announced(ann.store.get(), &FirestoreService::sharedProjectTasksChanged);

    std::mt19937 random(23);
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    QList<MKTask> seen = ann.store->sharedProjectTasks().value("sp");
    for (int round = 0; round < 80; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int writes = 1 + pick(3);
        for (int w = 0; w < writes; ++w) {
            const QString doc = QStringLiteral("d%1").arg(pick(10));
            const QString path = "mk_shared_projects/sp/tasks/" + doc;
            const int action = pick(10);
            if (action < 5) {
                // The owner edits (or adds) a task; now and then one whose id
                // another document holds too, or one moved to the trash.
                MKTask t = makeTask(action == 0 ? QString("twin") : doc, QStringLiteral("Edit %1").arg(round), now());
                t.projectId = QString("sp");
                t.isDeleted = action == 1 && pick(2);
                t.updatedAt = now().addSeconds(round * 10 + w);
                put(path, t.toFirestoreData());
            } else if (action == 5) {
                remove(path);
            } else if (action == 6) {
                put(path, docdb::Map{{"junk", 1}});
            } else {
                // The member edits a listed task ahead of the database.
                const QList<MKTask> listed = ann.store->sharedProjectTasks().value("sp");
                if (listed.isEmpty())
                    continue;
                MKTask t = listed[pick(int(listed.size()))];
                t.title = QStringLiteral("Local %1").arg(round);
                if (action == 9)
                    ann.store->deleteTask(t);
                else
                    ann.store->updateTask(t, false);
            }
        }
        settle();
        const QList<MKTask> now = ann.store->sharedProjectTasks().value("sp");
        EXPECT_EQ(idsOf(now), idsOf(rebuilt("sp")));
        EXPECT_TRUE(now == rebuilt("sp"));
        if (now != seen) {
            EXPECT_GT(announced.count(), 0) << "a change went unannounced";
        }
        announced.clear();
        seen = now;
    }
}
