// Merging the task lists of a large store hands back the lists it was given
// when there is nothing to merge: a copy of every task on each screen that
// asks would cost more than the screen itself.
#include "Records.h"
#include "store/TaskMerging.h"
#include "support/TestTime.h"

#include <gtest/gtest.h>

using namespace mk;
using namespace mk::test;

namespace {

const Timestamp t0 = utc(2026, 3, 1, 9);

QList<MKTask> distinctTasks(int count)
{
    QList<MKTask> tasks;
    for (int i = 0; i < count; ++i)
        tasks.append(makeTask(QStringLiteral("id-%1").arg(i), QStringLiteral("Task %1").arg(i), t0));
    return tasks;
}

TEST(TaskMergingCopiesTest, ListsWithoutRepeatsAreHandedBackUncopied)
{
    const QList<MKTask> own = distinctTasks(500);

    QList<MKTask> moved = own;
    const QList<MKTask> deduplicated = TaskMerging::deduplicatedTasks(std::move(moved));
    EXPECT_EQ(deduplicated, own);
    EXPECT_EQ(deduplicated.constData(), own.constData()) << "the same tasks, not a copy of them";

    const QList<MKTask> all = TaskMerging::allTasksIncludingShared(own, {{QStringLiteral("p"), {}}});
    EXPECT_EQ(all, own);
    EXPECT_EQ(all.constData(), own.constData());

    // One repeat, or one deleted task, and the answer is a list of its own.
    QList<MKTask> repeated = own;
    repeated.append(own.at(7));
    const QList<MKTask> once = TaskMerging::deduplicatedTasks(QList<MKTask>(repeated));
    EXPECT_EQ(once, own);
    EXPECT_NE(once.constData(), repeated.constData());
    QList<MKTask> withDeleted = own;
    withDeleted[3].isDeleted = true;
    const QList<MKTask> kept = TaskMerging::allTasksIncludingShared(withDeleted, {});
    EXPECT_EQ(kept.size(), own.size() - 1);
    EXPECT_FALSE(kept.contains(withDeleted.at(3)));
}

} // namespace
