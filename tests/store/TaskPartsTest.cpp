// The task parts and the templates part assembled without the facade: each
// reaches the others only through their interfaces.
#include "PartTest.h"
#include "store/NoteStore.h"
#include "store/ProjectDeletion.h"
#include "store/ProjectStore.h"
#include "store/Purge.h"
#include "store/SharedTrees.h"
#include "store/StreaksAndCounters.h"
#include "store/TaskCompletion.h"
#include "store/TaskLists.h"
#include "store/TaskQueries.h"
#include "store/TaskWrites.h"
#include "store/TemplateStore.h"

using namespace mk;
using namespace mk::test;

namespace {

class TaskPartsTest : public PartTest {
protected:
    // Wires the parts together over one session's context, passing each part references to the
    // ones it works with.
    struct Parts {
        // The counters receive a function instead of a list, so they read the tasks as they stand
        // at the time of the call; its spelled-out reference return type keeps that from copying
        // the list. The function captures this, so a Parts object has to stay where it was built.
        explicit Parts(StoreContext& context)
            : projects(context),
              lists(context),
              counters(context, [this]() -> const QList<MKTask>& { return lists.tasks(); }),
              notes(context, projects),
              templates(context, projects),
              trees(context, projects, lists, notes, templates),
              writes(context, lists, projects, counters),
              completion(context, lists, projects, writes, counters),
              queries(context, lists, projects),
              deletion(context, projects, lists, notes, writes, trees),
              purge(context, lists, projects, templates, writes, deletion)
        {
            // A delivery of projects makes the trees bring their listeners up to date. The
            // connection names no receiver object, so it lasts as long as projects does.
            QObject::connect(&projects, &ProjectStore::projectsDelivered, [this] { trees.updateListeners(); });
        }
        // Runs after the constructor has connected projectsDelivered, so the first delivery of
        // projects already reaches the trees, which have no attach call of their own here.
        void attach()
        {
            projects.attach();
            lists.attach();
            counters.attach();
            templates.attach();
        }
        // Members are built in the order declared here, whatever the initializer list says, and
        // destroyed in reverse. Keep each part below those it refers to: trees needs notes and
        // templates, deletion needs trees, and purge comes last because it uses deletion.
        ProjectStore projects;
        TaskLists lists;
        StreaksAndCounters counters;
        NoteStore notes;
        TemplateStore templates;
        SharedTrees trees;
        TaskWrites writes;
        TaskCompletion completion;
        TaskQueries queries;
        ProjectDeletion deletion;
        Purge purge;
    };
};

} // namespace

TEST_F(TaskPartsTest, AddCompleteAndPurgeThroughTheParts)
{
    Session& ann = open("ann");
    Parts parts(contextFor(ann));
    parts.attach();
    settle();

    MKTask daily = makeTask("d", "Daily", now());
    // The due date puts the task in today's list, and the default rule makes it recurring, which
    // is what gives it a follow-up when completed.
    daily.dueDate = now();
    daily.recurringRule = RecurringRule{};
    ASSERT_TRUE(parts.writes.addTask(daily, false));
    settle();
    ASSERT_EQ(idsOf(parts.queries.todayTasks()), QStringList{"d"});

    ASSERT_TRUE(parts.completion.completeTask(*parts.lists.heldTask("d")));
    EXPECT_TRUE(parts.lists.ownTask("d")->isCompleted) << "published before the database answers";
    // heldTask() is asked again, so this call is handed the copy already marked completed, before
    // the database has answered.
    EXPECT_FALSE(parts.completion.completeTask(*parts.lists.heldTask("d"))) << "a second completion does nothing";
    settle();
    ASSERT_EQ(parts.lists.tasks().size(), 2) << "the follow-up of the daily task";
    // One completion although completeTask() was called twice; two created, since the follow-up
    // counts as well as the task added by hand.
    EXPECT_EQ(parts.counters.statsData()->totalTasksCompleted, 1);
    EXPECT_EQ(parts.counters.statsData()->totalTasksCreated, 2);
    EXPECT_EQ(parts.counters.streakData()->currentStreak, 1);
    EXPECT_TRUE(parts.queries.todayTasks().isEmpty()) << "the follow-up is due tomorrow";

    // A week and a day of use later (a task added then): the purge counts
    // its week back from the newest stored time.
    cloud->clock().advanceSeconds(8 * 86'400);
    ASSERT_TRUE(parts.writes.addTask(makeTask("later", "later", now()), false));
    settle();
    // Three tasks are held at this point: "d", its follow-up and "later". "d" was completed eight
    // days before "later" was added, which is past the week, while the follow-up is still open, so
    // two remain.
    parts.purge.cleanupOldItems();
    settle();
    EXPECT_FALSE(stored("mk_users/ann/tasks/d")) << "completed more than a week ago";
    EXPECT_EQ(parts.lists.tasks().size(), 2) << "the follow-up and the later task";
}

TEST_F(TaskPartsTest, RightsInASharedProjectAreCheckedBeforeAnyWrite)
{
    shareProject("p", {{"ann", SharingPermissions::viewOnly()}});
    Session& ann = open("ann");
    Parts parts(contextFor(ann));
    parts.attach();
    settle();

    MKTask task = makeTask("t", "T", now());
    task.projectId = QStringLiteral("p");
    EXPECT_FALSE(parts.writes.addTask(task, false));
    TaskTemplate inProject = makeTemplate("tp", "In p", 0, now());
    inProject.projectId = QStringLiteral("p");
    // canManageTemplate() only answers the question. The two sentences expected below come from
    // addTask() and deleteTemplate(), so asking about rights adds no refusal.
    EXPECT_FALSE(parts.templates.canManageTemplate(inProject));
    parts.templates.deleteTemplate(inProject);
    EXPECT_TRUE(parts.templates.canManageTemplate(makeTemplate("own", "Own", 0, now())));
    settle();
    EXPECT_EQ(refusals, QStringList({"You don't have permission to add tasks to this project.",
                                     "You don't have permission to delete this shared template."}));
    EXPECT_FALSE(stored("mk_shared_projects/p/tasks/t"));
    EXPECT_EQ(parts.counters.statsData(), std::nullopt) << "a refused add counts nothing";
}

TEST_F(TaskPartsTest, ATemplateIsWrittenInOneGoAndRefusedOnceWhereAddingIsNot)
{
    shareProject("p", {{"ann", SharingPermissions::all()}});
    shareProject("v", {{"ann", SharingPermissions::viewOnly()}});
    Session& ann = open("ann");
    Parts parts(contextFor(ann));
    parts.attach();
    settle();
    // The shared tasks checked below reach the lists through listeners that the trees keep. They
    // are brought up to date and given time to deliver before a template is applied.
    parts.trees.updateListeners();
    settle();

    TaskTemplate lines = makeTemplate("t", "Trip", 0, now());
    for (int i = 0; i < 3; ++i) {
        TemplateItem item;
        item.id = QStringLiteral("i%1").arg(i);
        item.title = QStringLiteral("Line %1").arg(i);
        item.sortOrder = i;
        lines.items.append(item);
    }
    // Counts the documents through the admin client, independent of what the lists hold. A failed
    // read gives -1, so it cannot pass for the empty collection expected of "v".
    const auto storedIn = [&](const QString& collection) {
        auto snap = QCoro::waitFor(cloud->admin().collection(collection).get());
        return snap.ok() ? int(snap->size()) : -1;
    };

    // Created only after the listeners have settled, so publications from loading are left out and
    // the count covers the template alone.
    QSignalSpy own(&parts.lists, &TaskLists::tasksChanged);
    EXPECT_TRUE(parts.writes.applyTemplate(lines, std::nullopt));
    settle();
    EXPECT_EQ(parts.lists.tasks().size(), 3);
    EXPECT_EQ(own.count(), 1) << "one delivery for the whole template";
    // tasksChange() describes the latest publication, so three added tasks here mean the lines
    // came in together and not one by one.
    EXPECT_EQ(parts.lists.tasksChange().added.size(), 3);

    EXPECT_TRUE(parts.writes.applyTemplate(lines, QStringLiteral("p")));
    settle();
    EXPECT_EQ(storedIn("mk_shared_projects/p/tasks"), 3);
    EXPECT_EQ(parts.lists.sharedProjectTasks().value("p").size(), 3);

    EXPECT_FALSE(parts.writes.applyTemplate(lines, QStringLiteral("v")));
    settle();
    EXPECT_EQ(storedIn("mk_shared_projects/v/tasks"), 0);
    const QString refused = QStringLiteral("You don't have permission to add tasks to this project.");
    EXPECT_EQ(refusals, QStringList({refused})) << "one sentence for the whole template";
    TaskTemplate empty = lines;
    empty.items.clear();
    EXPECT_TRUE(parts.writes.applyTemplate(empty, QStringLiteral("v"))) << "no lines: nothing to refuse";
    settle();
    EXPECT_EQ(refusals.size(), 1);
    ASSERT_TRUE(parts.counters.statsData());
    // Three lines went to the own list and three to "p". The refused template and the empty one
    // add nothing, which leaves 3 + 3 = 6.
    EXPECT_EQ(parts.counters.statsData()->totalTasksCreated, 6);
}
