/*
 * Drives HistoryModel against a real store on a fake cloud and checks how finished and trashed
 * items are grouped, filtered, restored and purged. A test writes records as documents, waits
 * until the store shows them, then reads the model or calls an action on it. Results are read from
 * three places: the model's lists, the store behind it, and the raw documents. The cloud's clock
 * decides what counts as today, so tests about dates set it before they build the model.
 */
#include "CalendarFixture.h"

#include "support/ParamNames.h"
#include "ui/calendar/HistoryModel.h"
#include "ui/calendar/HistoryStore.h"

#include <QSignalSpy>

using namespace mk;
using namespace mk::test;

namespace {

class HistoryModelTest : public CalendarFixture {
protected:
    // The screen's door onto the store, shared by the models a test makes.
    std::unique_ptr<FirestoreHistoryStore> history;
    // The history store is built on the first call and reused after that, so two models in one
    // test see the same data. Without an argument the model can switch between modes; with one it
    // is pinned to that mode. The history store is a fixture member, so it outlives the models,
    // which are locals of the test body.
    std::unique_ptr<HistoryModel> makeModel(std::optional<QString> fixedMode = std::nullopt)
    {
        if (!history)
            history = std::make_unique<FirestoreHistoryStore>(*me->store);
        return std::make_unique<HistoryModel>(*history, cloud->clock(), berlinCalendar(), std::move(fixedMode));
    }

    // completedAt may be null on purpose: that gives a completed task without a completion date,
    // which the grouping must still place somewhere.
    static MKTask done(const QString& id, std::optional<Timestamp> completedAt,
                       std::optional<QString> projectId = std::nullopt)
    {
        MKTask t = makeTask(id, QStringLiteral("Done ") + id, berlin(2025, 1, 1));
        t.isCompleted = true;
        t.completedAt = completedAt;
        t.projectId = std::move(projectId);
        return t;
    }

    // Leaves isCompleted alone, so a test that wants a task both done and deleted has to set that
    // flag itself.
    static MKTask trashed(const QString& id, std::optional<QString> projectId = std::nullopt)
    {
        MKTask t = makeTask(id, QStringLiteral("Gone ") + id, berlin(2026, 3, 1));
        t.isDeleted = true;
        t.deletedAt = berlin(2026, 3, 2);
        t.projectId = std::move(projectId);
        return t;
    }

    // This writes the document to the cloud, not to the store. Tests therefore wait with qWaitFor
    // until me->store lists the record before they rely on it.
    void putProject(const Project& p) { put("mk_users/alice/projects/" + p.id, p.toFirestoreData()); }
    void putTemplate(const TaskTemplate& t) { put("mk_users/alice/templates/" + t.id, t.toFirestoreData()); }

    // Reduces groups to comparable pairs. Both lists keep their order, so one comparison checks
    // the order of the groups and the order of the tasks inside each.
    static QList<std::pair<QString, QStringList>> labelsAndIds(const QList<HistoryGroup>& groups)
    {
        QList<std::pair<QString, QStringList>> out;
        for (const HistoryGroup& g : groups)
            out.append({g.label, idsOf(g.tasks)});
        return out;
    }
};

struct GroupCase {
    const char* name;
    Timestamp completedAt;
    const char* label;
};

MK_PRINT_ROW_AS(GroupCase, name)

class HistoryGroupLabels : public HistoryModelTest, public ::testing::WithParamInterface<GroupCase> {};

// Now is Tuesday 31 March 2026, 10:00 in Berlin: the week boundary is
// 24 March, the month boundary the start of 28 February.
const Timestamp kNow = berlinTime(2026, 3, 31, 10);

} // namespace

// One task is stored, so exactly one group must come back; a label with no tasks yields no group.
TEST_P(HistoryGroupLabels, BoundariesHoldToTheSecond)
{
    cloud->clock().set(kNow);
    storeTasks({done("t", GetParam().completedAt)});
    const auto model = makeModel();
    const auto groups = model->groupedByDate();
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups.first().label, QString::fromUtf8(GetParam().label));
}

// The rows sit on both sides of each boundary. Berlin moves to summer time on 29 March 2026, so
// the week must be counted in calendar days: 7 x 24 hours before the start of 31 March is 23 March
// 23:00, and the row one second before 24 March would then wrongly read "This Week". A date in the
// future still falls under "Today", and anything older than the month boundary is labelled with
// its own month and year.
INSTANTIATE_TEST_SUITE_P(
    Labels, HistoryGroupLabels,
    ::testing::Values(GroupCase{"in the future", berlinTime(2026, 4, 2, 8), "Today"},
                      GroupCase{"at today's start", berlinTime(2026, 3, 31), "Today"},
                      GroupCase{"a second before today", berlinTime(2026, 3, 31).addSeconds(-1), "Yesterday"},
                      GroupCase{"at yesterday's start", berlinTime(2026, 3, 30), "Yesterday"},
                      GroupCase{"a second before yesterday", berlinTime(2026, 3, 30).addSeconds(-1), "This Week"},
                      GroupCase{"exactly seven days back", berlinTime(2026, 3, 24), "This Week"},
                      GroupCase{"a second before the week", berlinTime(2026, 3, 24).addSeconds(-1), "This Month"},
                      GroupCase{"on March 10", berlinTime(2026, 3, 10, 15), "This Month"},
                      GroupCase{"at the clamped month boundary", berlinTime(2026, 2, 28), "This Month"},
                      GroupCase{"on February 27", berlinTime(2026, 2, 27, 12), "February 2026"},
                      GroupCase{"a year ago", berlinTime(2025, 3, 15), "March 2025"}),
    [](const auto& param) { return paramName(param.index, param.param.name); });

TEST_F(HistoryModelTest, GroupsComeNewestFirstOnlyWhenFilledAndKeepTiesInOrder)
{
    cloud->clock().set(kNow);
    // With no completedAt the task is grouped by its updatedAt, here 30 March, which is why it is
    // expected under "Yesterday".
    MKTask undated = done("undated", std::nullopt);
    undated.updatedAt = berlin(2026, 3, 30, 9);
    storeTasks({done("old-b", berlin(2025, 3, 3)), done("today", berlin(2026, 3, 31, 8)),
                done("old-a", berlin(2025, 3, 3)), done("older", berlin(2025, 1, 7)), undated});
    const auto model = makeModel();

    // Tasks with equal dates keep the filtered list's order.
    QStringList tie;
    // The expected order of the two equal dates is read from the model instead of being written
    // down, so the test demands a stable grouping without fixing which of the two comes first.
    for (const MKTask& t : model->filteredTasks())
        if (t.id.startsWith("old-"))
            tie << t.id;
    ASSERT_EQ(tie.size(), 2);

    // Five tasks fill four groups. "This Week" and "This Month" have no tasks and must be absent,
    // and March 2025 comes before January 2025.
    const QList<std::pair<QString, QStringList>> expected{
        {"Today", {"today"}}, {"Yesterday", {"undated"}}, {"March 2025", tie}, {"January 2025", {"older"}}};
    EXPECT_EQ(labelsAndIds(model->groupedByDate()), expected);
}

TEST_F(HistoryModelTest, ModesPickCompletedOrDeletedTasksAndPinningHoldsTheMode)
{
    shareProject("shared", {{QStringLiteral("alice"), SharingPermissions::all()}});
    MKTask sharedDone = done("shared-done", berlin(2026, 3, 4), QStringLiteral("shared"));
    putTask("mk_shared_projects/shared/tasks/shared-done", sharedDone);
    // Completed and deleted at once: it must be missing from the completed list and present in the
    // trash, so deletion outweighs completion.
    MKTask doneAndDeleted = trashed("done-deleted");
    doneAndDeleted.isCompleted = true;
    storeTasks(
        {done("mine", berlin(2026, 3, 3)), doneAndDeleted, trashed("never-done"), makeTask("open", "Open", now())});
    // The three are "mine", "open" and "shared-done"; the two deleted tasks are not counted.
    // Waiting for the full number makes sure the shared project's task has arrived too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return me->store->allTasksIncludingShared().size() == 3; }, 5000));

    const auto free = makeModel();
    EXPECT_EQ(free->viewMode(), HistoryModel::kCompleted);
    const QStringList completed = idsOf(free->filteredTasks());
    // Compared as sets because the order is not the point here.
    EXPECT_EQ(QSet<QString>(completed.begin(), completed.end()), (QSet<QString>{"mine", "shared-done"}));
    free->setViewMode(HistoryModel::kDeleted);
    EXPECT_EQ(idsOf(free->baseTasks()), idsOf(me->store->deletedTasks()));
    EXPECT_EQ(free->baseTasks().size(), 2);

    const auto pinned = makeModel(HistoryModel::kDeleted);
    EXPECT_EQ(pinned->pinnedTitle(), QStringLiteral("Trash"));
    // On a pinned model this call must change nothing, and the next line reads the mode back to
    // prove it.
    pinned->setViewMode(HistoryModel::kCompleted);
    EXPECT_EQ(pinned->viewMode(), HistoryModel::kDeleted);
    EXPECT_EQ(makeModel(HistoryModel::kCompleted)->pinnedTitle(), QStringLiteral("Completed"));
}

TEST_F(HistoryModelTest, FilterSeparatesAllInboxAndEachProject)
{
    Project work = makeProject("work", "Work", 0, now());
    Project inbox = makeProject("inbox-project", "Inbox", 1, now());
    inbox.isPersonalInbox = true;
    Project friendsInbox = makeProject("shared-inbox", "Ann & Bo", 2, now());
    friendsInbox.isSharedInbox = true;
    putProject(work);
    putProject(inbox);
    putProject(friendsInbox);
    storeTasks({done("no-project", berlin(2026, 3, 1)), done("empty-project", berlin(2026, 3, 1), QString()),
                done("work", berlin(2026, 3, 1), QStringLiteral("work")),
                done("in-inbox-project", berlin(2026, 3, 1), QStringLiteral("inbox-project"))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return me->store->projects().size() == 3; }, 5000));
    const auto model = makeModel();

    // The personal and the shared inbox are both held back from the projects on offer, which
    // leaves "work" alone.
    EXPECT_EQ(idsOf(model->displayProjects()), QStringList{"work"});
    // A null filter means all tasks, while an empty string means tasks without a project. The two
    // must not be merged. A task whose projectId is an empty string, rather than null, appears
    // under the null filter but not under the empty one.
    struct Case {
        std::optional<QString> filter;
        QSet<QString> shown;
    };
    // The inbox project can still be selected by its id, although displayProjects leaves it out.
    const Case cases[] = {
        {std::nullopt, {"no-project", "empty-project", "work", "in-inbox-project"}},
        {QString(), {"no-project"}},
        {QStringLiteral("work"), {"work"}},
        {QStringLiteral("inbox-project"), {"in-inbox-project"}},
    };
    for (const Case& c : cases) {
        model->setSelectedProjectId(c.filter);
        const QStringList shown = idsOf(model->filteredTasks());
        EXPECT_EQ(QSet<QString>(shown.begin(), shown.end()), c.shown) << c.filter.value_or("(none)").toStdString();
    }
    // The filter outlives a change of mode and narrows the trash too.
    model->setSelectedProjectId(QStringLiteral("work"));
    model->setViewMode(HistoryModel::kDeleted);
    EXPECT_EQ(model->selectedProjectId(), QStringLiteral("work"));
}

TEST_F(HistoryModelTest, EmptyTrashMessageCountsItemsWithTheRightPlural)
{
    struct Case {
        qint64 count;
        const char* text;
    };
    // Only 1 takes the singular. 11 guards against a rule that looks at the last digit, and 0
    // takes the plural.
    for (const Case& c : {Case{0, "Permanently delete 0 items? This cannot be undone."},
                          Case{1, "Permanently delete 1 item? This cannot be undone."},
                          Case{2, "Permanently delete 2 items? This cannot be undone."},
                          Case{11, "Permanently delete 11 items? This cannot be undone."}})
        EXPECT_EQ(HistoryModel::emptyTrashMessage(c.count), QString::fromUtf8(c.text));
}

TEST_F(HistoryModelTest, ContentChoosesEmptyStatesOnlyWhenNothingIsShown)
{
    // Nothing is stored yet, so each mode must report its own empty state.
    const auto model = makeModel();
    EXPECT_EQ(model->content(), HistoryModel::Content::completedEmpty);
    model->setViewMode(HistoryModel::kDeleted);
    EXPECT_EQ(model->content(), HistoryModel::Content::trashEmpty);

    TaskTemplate t = makeTemplate("tpl", "Packing", 0, now());
    t.isDeleted = true;
    putTemplate(t);
    ASSERT_TRUE(QTest::qWaitFor([&] { return me->store->deletedTemplates().size() == 1; }, 5000));
    // A template keeps the trash on screen whatever the chip narrows.
    model->setSelectedProjectId(QStringLiteral("nothing-here"));
    EXPECT_EQ(model->content(), HistoryModel::Content::list);
    EXPECT_EQ(model->trashCount(), 1);
}

TEST_F(HistoryModelTest, RestoreWritesTheRecordBackUndeleted)
{
    Project project = makeProject("p", "Garden", 0, berlin(2026, 1, 1));
    project.isDeleted = true;
    project.deletedAt = berlin(2026, 3, 1);
    putProject(project);
    TaskTemplate tpl = makeTemplate("tpl", "Packing", 0, berlin(2026, 1, 1));
    tpl.isDeleted = true;
    tpl.deletedAt = berlin(2026, 3, 1);
    putTemplate(tpl);
    storeTasks({trashed("task")});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return me->store->deletedProjects().size() == 1 && me->store->deletedTemplates().size() == 1; }, 5000));
    const auto model = makeModel(HistoryModel::kDeleted);
    // Moving the clock on gives the restore a time of its own, so an updatedAt equal to now()
    // shows that the record was written again.
    cloud->clock().advanceSeconds(60);

    struct Case {
        const char* name;
        std::function<void()> restore;
        QString path;
    };
    // Each lambda looks up its record when it is called, not when the table is built. first()
    // needs a non-empty list, which the wait above ensures for the project and the template.
    const Case cases[] = {
        {"project", [&] { model->restoreProject(me->store->deletedProjects().first()); }, "mk_users/alice/projects/p"},
        {"template", [&] { model->restoreTemplate(me->store->deletedTemplates().first()); },
         "mk_users/alice/templates/tpl"},
        {"task", [&] { model->restoreTask(model->filteredTasks().first()); }, "mk_users/alice/tasks/task"},
    };
    for (const Case& c : cases) {
        c.restore();
        // A false flag may be left out of the document.
        ASSERT_TRUE(QTest::qWaitFor([&] { return field(c.path, "updatedAt") == docdb::Value(now()); }, 5000)) << c.name;
        EXPECT_NE(field(c.path, "isDeleted"), docdb::Value(true)) << c.name;
        // The field has to be gone from the document; a leftover date would fail here even with
        // the flag cleared.
        EXPECT_FALSE(field(c.path, "deletedAt").has_value()) << c.name;
    }
    // trashCount covers projects, templates and tasks together, so it reaches zero once all three
    // restores have come through.
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->trashCount() == 0; }, 5000));
    EXPECT_FALSE(me->store->permissionError().has_value());
}

TEST_F(HistoryModelTest, RefusalsReachTheScreenOnceAndLeaveTheItemInTheTrash)
{
    // Alice may only view Olga's project; her own trash holds a task and a
    // template filed under it.
    shareProject("viewonly", {{QStringLiteral("alice"), SharingPermissions::viewOnly()}});
    TaskTemplate tpl = makeTemplate("tpl", "Shared packing", 0, now());
    tpl.projectId = QStringLiteral("viewonly");
    tpl.isDeleted = true;
    putTemplate(tpl);
    storeTasks({trashed("task", QStringLiteral("viewonly"))});
    // Alice has no project of her own here, so a non-empty list means that the view-only project,
    // with her rights in it, has arrived. The refusals below depend on those rights.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return me->store->deletedTemplates().size() == 1 && !me->store->projects().isEmpty(); }, 5000));

    // A sentence already waiting when the screen appears is not its to show.
    me->store->setPermissionError(QStringLiteral("Earlier refusal."));
    const auto model = makeModel(HistoryModel::kDeleted);
    // The spy is attached before the model starts taking errors, so a signal sent at that very
    // moment would be counted.
    QSignalSpy raised(model.get(), &HistoryModel::permissionErrorRaised);
    model->setTakingPermissionErrors(true);
    EXPECT_EQ(raised.count(), 0);
    // The earlier sentence is removed by hand, since the model left it in place. The loop below
    // checks that the store holds no error after each refusal.
    me->store->setPermissionError(std::nullopt);

    struct Case {
        const char* name;
        std::function<void()> act;
        QString sentence;
    };
    // Emptying the trash meets both the task and the template filed under the view-only project,
    // yet it must raise one sentence, the one about the template.
    const Case cases[] = {
        {"task", [&] { model->restoreTask(model->filteredTasks().first()); },
         "You don't have permission to edit tasks in this project."},
        {"template", [&] { model->restoreTemplate(me->store->deletedTemplates().first()); },
         "You don't have permission to restore this shared template."},
        {"empty trash", [&] { model->emptyTrash(); }, "You don't have permission to delete this shared template."},
    };
    for (const Case& c : cases) {
        raised.clear();
        c.act();
        // There is no wait between the action and this check: the refusal must be raised before
        // the call returns.
        ASSERT_EQ(raised.count(), 1) << c.name;
        EXPECT_EQ(raised.first().first().toString(), c.sentence) << c.name;
        EXPECT_EQ(model->permissionErrorText(), c.sentence) << c.name;
        // Handed over and cleared, so the same sentence can come again.
        EXPECT_FALSE(me->store->permissionError().has_value()) << c.name;
    }
    // Gives any write that was sent in spite of the refusal time to show up before the template is
    // counted.
    settle();
    EXPECT_EQ(me->store->deletedTemplates().size(), 1);

    // Once the model no longer takes errors, the same refused restore must raise no signal.
    model->setTakingPermissionErrors(false);
    raised.clear();
    model->restoreTemplate(me->store->deletedTemplates().first());
    EXPECT_EQ(raised.count(), 0);
}

TEST_F(HistoryModelTest, EmptyTrashUnderAChipDeletesOnlyThoseTasksButEveryProjectAndTemplate)
{
    Project work = makeProject("work", "Work", 0, now());
    putProject(work);
    Project gone = makeProject("gone", "Old", 1, now());
    gone.isDeleted = true;
    putProject(gone);
    TaskTemplate tpl = makeTemplate("tpl", "Packing", 0, now());
    tpl.isDeleted = true;
    putTemplate(tpl);
    storeTasks({trashed("w1", QStringLiteral("work")), trashed("w2", QStringLiteral("work")), trashed("inbox")});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return me->store->deletedProjects().size() == 1 && me->store->deletedTemplates().size() == 1; }, 5000));

    const auto model = makeModel(HistoryModel::kDeleted);
    model->setSelectedProjectId(QStringLiteral("work"));
    // Four is two tasks under "work" plus one project and one template. The chip leaves out the
    // third task but not the project or the template.
    EXPECT_EQ(model->trashCount(), 4);
    model->emptyTrash();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return me->store->deletedProjects().isEmpty() && me->store->deletedTemplates().isEmpty() &&
                   me->store->deletedTasks().size() == 1;
        },
        5000));
    EXPECT_EQ(me->store->deletedTasks().first().id, QStringLiteral("inbox"));
    // The task's document itself is removed, not merely flagged as deleted.
    EXPECT_FALSE(stored("mk_users/alice/tasks/w1").has_value());
    EXPECT_EQ(model->selectedProjectId(), QStringLiteral("work"));
}

TEST_F(HistoryModelTest, ReopeningDropsTheTaskFromTheListWithoutAnUndoEntry)
{
    storeTasks({done("a", berlin(2026, 3, 4)), done("b", berlin(2026, 3, 3))});
    const auto model = makeModel();
    // The change must show in the list at once, as the next line checks the size without waiting.
    model->reopen(model->filteredTasks().first());
    EXPECT_EQ(model->filteredTasks().size(), 1);
    EXPECT_TRUE(me->store->undoActions().isEmpty());
}

TEST_F(HistoryModelTest, TheTurnOfTheDayMovesTodayToYesterday)
{
    // This is 23:59:59.95, 50 milliseconds before midnight in Berlin.
    cloud->clock().set(berlin(2026, 3, 5, 23, 59).addSeconds(59).addMicros(950'000));
    storeTasks({done("late", berlin(2026, 3, 5, 22))});
    const auto model = makeModel();
    ASSERT_EQ(model->groupedByDate().first().label, QStringLiteral("Today"));
    // One second into 6 March. The same model must relabel the task finished at 22:00 on the 5th;
    // the wait allows for a change that arrives through the event loop.
    cloud->clock().set(berlin(2026, 3, 6, 0, 0).addSeconds(1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->groupedByDate().first().label == "Yesterday"; }, 3000));
}
