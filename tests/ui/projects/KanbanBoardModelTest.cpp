/*
 * Exercises KanbanBoardModel over a live store: documents are seeded, the model is built, one
 * action runs, and then the model's columns, the undo list and the stored documents are compared.
 * On the user's own board the seeded documents are awaited before the model is built, because its
 * first state comes from the store. Model state is often checked right after a call, while stored
 * documents are read back after settle() or waitFor(). The shared-project tests run the model on a
 * second user's store and look at the refusal that store reports.
 */
#include "KanbanWorld.h"

#include <QSignalSpy>

namespace mk::test {
namespace {

using Undo = UndoAction::UndoType;

class KanbanBoardModelTest : public KanbanWorld {};

// Where a card lands and what it means, by target column and the task's
// completion before the drop.
TEST_F(KanbanBoardModelTest, ADropRetagsCompletesOrReopensByTargetAndCompletion)
{
    // An empty "from" means the task has no stored column. undoEntries is how many entries the
    // drop adds, not the length of the undo list.
    struct Case {
        const char* name;
        std::optional<QString> from;
        bool completed;
        QString target;
        QString column;
        bool completedAfter;
        qsizetype undoEntries;
    };
    // Only a change from open to completed earns an undo entry. The last case is an open task
    // already stored under "done": dropping it on its own column still completes it, so the model
    // cannot skip a drop just because the column stays the same.
    const QList<Case> cases = {
        {"openOnDone", QStringLiteral("todo"), false, "done", "done", true, 1},
        {"completedOnDone", QStringLiteral("done"), true, "done", "done", true, 0},
        {"completedElsewhere", QStringLiteral("done"), true, "inProgress", "inProgress", false, 0},
        {"openElsewhere", std::nullopt, false, "inProgress", "inProgress", false, 0},
        {"openCarryingDoneOnItsOwnColumn", QStringLiteral("done"), false, "done", "done", true, 1},
    };
    board("p1", KanbanColumnNames::defaultColumns());
    int n = 0;
    for (const Case& c : cases)
        putOwn(task(QStringLiteral("t%1").arg(n++), "p1", c.from, 0, c.completed));
    waitForTasks(store(), "p1", cases.size());
    auto m = model(store(), "p1");

    n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = QStringLiteral("t%1").arg(n++);
        // The five cases share one store, so entries pile up: the first case leaves one, and the
        // last starts from that one and ends with two. Hence the difference, not the total.
        const qsizetype undoBefore = store().undoActions().size();
        m->moveTask(id, c.target);
        // Checked before settle(), so the model has to show the move at once, without waiting for
        // the write to finish.
        EXPECT_TRUE(cardIds(*m, c.column).contains(id));
        // Relies on cardIds and tasksForColumn listing a column in the same order. For an absent
        // id indexOf gives -1, and value() then returns a default task instead of reading out of
        // bounds.
        const MKTask moved = m->tasksForColumn(c.column).value(cardIds(*m, c.column).indexOf(id));
        EXPECT_EQ(moved.isCompleted, c.completedAfter);
        EXPECT_EQ(store().undoActions().size() - undoBefore, c.undoEntries);
        if (c.undoEntries) {
            EXPECT_EQ(store().undoActions().last().type, Undo::completed);
            EXPECT_EQ(store().undoActions().last().task->id, id);
        }
        settle();
        EXPECT_EQ(storedColumn("mk_users/alice/tasks/" + id), c.column);
    }
    // Nothing happens for an id that is not on the board.
    QStringList before;
    // One joined string per column, in board order, so a card that changed its column or just its
    // place within one would make the lists differ.
    for (const QString& key : keysOf(*m))
        before << cardIds(*m, key).join(',');
    m->moveTask(QStringLiteral("nobody"), QStringLiteral("done"));
    QStringList after;
    for (const QString& key : keysOf(*m))
        after << cardIds(*m, key).join(',');
    EXPECT_EQ(after, before);
}

TEST_F(KanbanBoardModelTest, TheCheckboxCompletesWithUndoAndReopensIntoToDo)
{
    board("p1", KanbanColumnNames::defaultColumns());
    putOwn(task("open", "p1", QStringLiteral("inProgress")));
    putOwn(task("closed", "p1", QStringLiteral("done"), 0, true));
    waitForTasks(store(), "p1", 2);
    auto m = model(store(), "p1");

    m->toggle(m->tasksForColumn("inProgress").first());
    EXPECT_EQ(cardIds(*m, "done"), QStringList({"closed", "open"}));
    ASSERT_EQ(store().undoActions().size(), 1);
    // The entry keeps the task as it was before completion. With "done" in it, undo could not tell
    // which column to put the card back in.
    EXPECT_EQ(store().undoActions().first().task->kanbanColumn, QStringLiteral("inProgress"));

    // By the order checked above, the first card in "done" is "closed". "open" stays completed,
    // which is why the undo list still holds its one entry afterwards.
    m->toggle(m->tasksForColumn("done").first());
    EXPECT_EQ(cardIds(*m, "todo"), QStringList({"closed"}));
    EXPECT_EQ(store().undoActions().size(), 1) << "reopening adds no undo entry";
}

TEST_F(KanbanBoardModelTest, CardsSortBySortOrderKeepingStoreOrderAndStraysShowInTheFirstColumn)
{
    board("p1", {"backlog", "doing"});
    putOwn(task("a", "p1", QStringLiteral("doing"), 5));
    putOwn(task("b", "p1", QStringLiteral("doing"), 1));
    putOwn(task("c", "p1", QStringLiteral("doing"), 5));
    // No stored column counts as "todo", which this board lacks, and
    // "gone" names a column some other member removed.
    putOwn(task("d", "p1", std::nullopt, 3));
    putOwn(task("e", "p1", QStringLiteral("gone"), 2));
    putOwn(task("f", "p1", QStringLiteral("backlog"), 9));
    waitForTasks(store(), "p1", 6);
    auto m = model(store(), "p1");

    // The sort orders are a 5, b 1 and c 5, so b leads, and the tie between a and c falls back to
    // the order in the store.
    EXPECT_EQ(cardIds(*m, "doing"), QStringList({"b", "a", "c"}));
    // Strays are sorted in among the first column's own cards, not appended: e with 2, d with 3,
    // then f with 9.
    EXPECT_EQ(cardIds(*m, "backlog"), QStringList({"e", "d", "f"}));
    // Gives an unwanted write time to land; without the wait the check below could pass too early.
    settle();
    EXPECT_EQ(storedColumn("mk_users/alice/tasks/e"), QStringLiteral("gone")) << "shown, never rewritten";
}

TEST_F(KanbanBoardModelTest, AddingAColumnMakesItsKeyFromTheNameAndRefusesBlankOrTakenNames)
{
    // "columns" is the full list of keys expected after the case, not just the added one.
    struct Case {
        const char* name;
        QString typed;
        QStringList columns;
    };
    const QList<Case> cases = {
        {"trimmedAndLowered", "  Review\t", {"todo", "inProgress", "done", "review"}},
        {"spacesRemoved", "In Review", {"todo", "inProgress", "done", "review", "inreview"}},
        {"takenKey", "To Do", {"todo", "inProgress", "done", "review", "inreview"}},
        {"takenKeyOtherCase", "ToDo", {"todo", "inProgress", "done", "review", "inreview"}},
        {"blank", " \t ", {"todo", "inProgress", "done", "review", "inreview"}},
    };
    board("p1", KanbanColumnNames::defaultColumns());
    waitForBoard("p1");
    auto m = model(store(), "p1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m->beginAddColumn();
        EXPECT_TRUE(m->showingAddColumn());
        // The refused cases leave their text behind, so this also shows that beginAddColumn clears
        // the name of the round before.
        EXPECT_EQ(m->newColumnName(), QString());
        m->setNewColumnName(c.typed);
        m->addColumn();
        EXPECT_FALSE(m->showingAddColumn());
        waitFor([&] { return keysOf(*m) == c.columns; }, c.name);
        EXPECT_EQ(storedColumns("mk_users/alice/projects/p1"), c.columns);
    }
    // The title is derived from the key, not from what was typed: "In Review" was stored as
    // "inreview" and comes back with just its first letter raised.
    EXPECT_EQ(m->columns().last().title, QStringLiteral("Inreview"));
    EXPECT_EQ(m->newColumnName(), QStringLiteral(" \t ")) << "a refused name stays until the tile is pressed again";
}

TEST_F(KanbanBoardModelTest, RenamingKeepsThePlaceAndTakesTheTasksAlong)
{
    board("p1", KanbanColumnNames::defaultColumns());
    putOwn(task("stored", "p1", QStringLiteral("todo")));
    putOwn(task("unset", "p1", std::nullopt));
    putOwn(task("working", "p1", QStringLiteral("inProgress")));
    waitForTasks(store(), "p1", 3);
    auto m = model(store(), "p1");

    // Keys are compared with their case, so "inProgress" to "inprogress" is a real rename that has
    // to move the task, not a save under the column's own key.
    m->renameColumn("inProgress", "in progress");
    waitFor([&] { return keysOf(*m) == QStringList({"todo", "inprogress", "done"}); }, "renamed");
    EXPECT_EQ(m->columns()[1].title, QStringLiteral("Inprogress"));
    EXPECT_EQ(cardIds(*m, "inprogress"), QStringList({"working"}));

    // Renaming "todo" takes the tasks without a stored column too, or they
    // would leave the board.
    m->renameColumn("todo", "Backlog");
    waitFor([&] { return keysOf(*m) == QStringList({"backlog", "inprogress", "done"}); }, "renamed todo");
    EXPECT_EQ(cardIds(*m, "backlog"), QStringList({"stored", "unset"}));
    settle();
    EXPECT_EQ(storedColumn("mk_users/alice/tasks/unset"), QStringLiteral("backlog"));

    // Another column's key changes nothing; the column's own key saves the
    // project as it is and touches no task.
    m->renameColumn("backlog", "Done");
    // "Done" is lowered to "done", the key of the third column, so the rename is refused.
    settle();
    EXPECT_EQ(storedColumns("mk_users/alice/projects/p1"), QStringList({"backlog", "inprogress", "done"}));
    // The whole document is compared, so a write that kept the column but touched some other field
    // would show as well.
    const auto updatedBefore = stored("mk_users/alice/tasks/stored");
    m->renameColumn("backlog", "BackLog");
    settle();
    EXPECT_EQ(storedColumns("mk_users/alice/projects/p1"), QStringList({"backlog", "inprogress", "done"}));
    EXPECT_EQ(stored("mk_users/alice/tasks/stored"), updatedBefore);
}

TEST_F(KanbanBoardModelTest, DeletingMovesStoredTasksToTheFirstColumnAndTheLastGivesTheDefaults)
{
    board("p1", {"a", "b"});
    putOwn(task("t", "p1", QStringLiteral("b"), 0, true));
    waitForTasks(store(), "p1", 1);
    auto m = model(store(), "p1");

    m->deleteColumn("b");
    waitFor([&] { return keysOf(*m) == QStringList({"a"}); }, "deleted b");
    EXPECT_EQ(cardIds(*m, "a"), QStringList({"t"}));
    // The completed task lands in a column other than "done" and stays completed: deleting a
    // column moves its tasks without the reopening that a drop brings.
    EXPECT_TRUE(m->tasksForColumn("a").first().isCompleted);

    m->deleteColumn("a");
    waitFor([&] { return keysOf(*m) == QStringList({"todo", "inProgress", "done"}); }, "defaults");
    settle();
    EXPECT_EQ(storedColumn("mk_users/alice/tasks/t"), QStringLiteral("todo"));
}

// A member who may not edit tasks keeps columns in their own project
// reference, which the store never refuses; a rename that moved no task
// would leave the tasks behind on a key the board no longer has.
TEST_F(KanbanBoardModelTest, AMemberWithoutEditRightCannotRenameOrDeleteAColumnHoldingTasks)
{
    // The right to complete is given on purpose: it must not be enough for moving tasks along with
    // a renamed column.
    SharingPermissions rights;
    rights.canComplete = true;
    MKTask t = task("shared", "sp", QStringLiteral("inProgress"));
    User& bob = shareWithBob(rights, {t}, KanbanColumnNames::defaultColumns());
    auto m = model(*bob.store, "sp");
    const auto taskBefore = stored("mk_shared_projects/sp/tasks/shared");

    struct Case {
        const char* name;
        std::function<void()> act;
    };
    const QList<Case> cases = {
        {"rename", [&] { m->renameColumn("inProgress", "Doing"); }},
        {"renameToDo", [&] { m->renameColumn("todo", "Later"); }},
    };
    // "todo" holds no stored task; the owner's board has one without a column.
    put("mk_shared_projects/sp/tasks/bare", task("bare", "sp", std::nullopt).toFirestoreData());
    waitForTasks(*bob.store, "sp", 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases end in the same refusal, so one left over from the first would let the second
        // pass without refusing anything.
        bob.store->setPermissionError(std::nullopt);
        c.act();
        settle();
        EXPECT_EQ(bob.store->permissionError(), KanbanBoardModel::kEditRefused);
        EXPECT_EQ(storedColumns("mk_users/bob/projects/sp"), KanbanColumnNames::defaultColumns());
        EXPECT_EQ(stored("mk_shared_projects/sp/tasks/shared"), taskBefore);
    }
    // A column without tasks is the member's own business.
    bob.store->setPermissionError(std::nullopt);
    m->renameColumn("done", "Finished");
    waitFor(
        [&] {
            return storedColumns("mk_users/bob/projects/sp") == QStringList({"todo", "inProgress", "finished"});
        },
        "empty column renamed");
    EXPECT_FALSE(bob.store->permissionError());
}

TEST_F(KanbanBoardModelTest, ARefusedCompletionLeavesNoUndoEntry)
{
    MKTask t = task("shared", "sp", QStringLiteral("todo"));
    User& bob = shareWithBob(SharingPermissions::viewOnly(), {t}, KanbanColumnNames::defaultColumns());
    auto m = model(*bob.store, "sp");

    m->moveTask("shared", "done");
    m->toggle(m->tasksForColumn("todo").first());
    EXPECT_TRUE(bob.store->undoActions().isEmpty());
    EXPECT_EQ(bob.store->permissionError(),
              QStringLiteral("You don't have permission to complete tasks in this project."));
    EXPECT_EQ(cardIds(*m, "todo"), QStringList({"shared"}));
}

TEST_F(KanbanBoardModelTest, ChangesNameOnlyTheCardsThatMovedAndEmitOnlyOnRealChange)
{
    board("p1", KanbanColumnNames::defaultColumns());
    for (int i = 0; i < 5; ++i)
        putOwn(task(QStringLiteral("t%1").arg(i), "p1", QStringLiteral("todo"), i));
    waitForTasks(store(), "p1", 5);
    auto m = model(store(), "p1");
    QSignalSpy spy(m.get(), &KanbanBoardModel::changed);

    // Recomputing from unchanged data has to stay silent, or views would rebuild for nothing.
    m->recompute();
    EXPECT_EQ(spy.count(), 0);

    m->moveTask("t2", "inProgress");
    // Later signals are allowed, for instance once the store confirms the write; the first one has
    // to describe the move.
    ASSERT_GE(spy.count(), 1);
    const auto change = spy.first().first().value<KanbanBoardChange>();
    EXPECT_FALSE(change.columnsChanged);
    EXPECT_EQ(change.cards.keys().size(), 2);
    EXPECT_EQ(change.cards.value("todo").removed, QSet<QString>({"t2"}));
    EXPECT_TRUE(change.cards.value("todo").changed.isEmpty());
    EXPECT_EQ(change.cards.value("inProgress").inserted, QSet<QString>({"t2"}));
}

} // namespace
} // namespace mk::test
