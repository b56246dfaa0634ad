/*
 * Seeds one user's project list and tasks, waits until a listening session has loaded them, then
 * checks the project and task counts the shell store reports over that session's store.
 */
#include "app/FirestoreShellStore.h"
#include "store/WriteTest.h"

#include <QTest>
#include <gtest/gtest.h>

namespace mk::test {
namespace {

class FirestoreShellStoreTest : public WriteTest {};

TEST_F(FirestoreShellStoreTest, CountsSharedProjectsNotTheirTasks)
{
    shareProject(QStringLiteral("trip"), {{QStringLiteral("ann"), SharingPermissions::all()}});
    shareProject(QStringLiteral("house"), {{QStringLiteral("ann"), SharingPermissions::all()}});
    // Still in Ann's list, but its shared tree is closed to her (she was
    // removed from it): shared all the same, though it has no task list.
    Project gone = makeProject("gone", "Gone", 3, now());
    // Nothing is written under mk_shared_projects/gone here, so this project can be counted only
    // from Ann's own copy.
    gone.isShared = true;
    put(QStringLiteral("mk_users/ann/projects/gone"), gone.toFirestoreData());
    put(QStringLiteral("mk_users/ann/projects/garden"), makeProject("garden", "Garden", 2, now()).toFirestoreData());
    for (const QString& id : {QStringLiteral("t1"), QStringLiteral("t2"), QStringLiteral("t3")}) {
        MKTask t = makeTask(id, id, now());
        t.projectId = QStringLiteral("garden");
        putTask(QStringLiteral("mk_users/ann/tasks/") + id, t);
    }
    // Lives under the shared project, not under mk_users/ann/tasks; counting it would make the
    // task total 4.
    MKTask shared = makeTask(QStringLiteral("s1"), QStringLiteral("Pack"), now());
    shared.projectId = QStringLiteral("trip");
    putTask(QStringLiteral("mk_shared_projects/trip/tasks/s1"), shared);

    Session& ann = listening(QStringLiteral("ann"));
    // Loading is asynchronous, so the counts wait for trip, house, gone and garden plus t1 to t3.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return ann.store->projects().size() == 4 && ann.store->tasks().size() == 3; }, 5000));

    FirestoreShellStore shell(*ann.store);
    // Garden is the one left out.
    EXPECT_EQ(shell.sharedProjectCount(), 3);
    EXPECT_EQ(shell.taskCount(), 3);
}

} // namespace
} // namespace mk::test
