#include "ProjectListWorld.h"
#include "support/AccessibleTree.h"
#include "support/AnsweringConfirmationPresenter.h"
#include "support/ShellFakes.h"
#include "ui/components/ProjectChoiceName.h"
#include "ui/components/TaskListView.h"
#include "ui/projects/ProjectDetailFilterBar.h"
#include "ui/projects/ProjectDetailModel.h"
#include "ui/projects/ProjectDetailPieces.h"
#include "ui/projects/ProjectDetailView.h"
#include "ui/projects/ProjectNotesTab.h"
#include "ui/projects/ProjectsStore.h"
#include "ui/tasks/BulkActionBar.h"
#include "ui/tasks/FilterChip.h"

#include "support/WaitUntil.h"
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

namespace mk::test {
namespace {

// One day in microseconds, the unit addMicros takes: 86,400 seconds times 1,000,000.
constexpr qint64 kDay = 86'400'000'000;

class ProjectDetailTest : public ProjectListWorld {
protected:
    // Without a project id the task belongs to the Inbox.
    MKTask task(const QString& id, std::optional<QString> projectId)
    {
        MKTask t = makeTask(id, id, now());
        t.projectId = std::move(projectId);
        return t;
    }
    void putOwn(const MKTask& t) { put("mk_users/alice/tasks/" + t.id, t.toFirestoreData()); }
    // Counts Alice's own tasks across projects and the Inbox, completed ones included; tasks of
    // shared projects are held elsewhere in the store.
    void waitForTasks(qsizetype n)
    {
        waitFor([&] { return store().tasks().size() == n; }, "tasks");
    }
    // Each call builds a new model over the same store and settings, so a stored setting changed
    // through one model also applies to the next.
    std::unique_ptr<ProjectDetailModel> detail(std::optional<QString> projectId)
    {
        return std::make_unique<ProjectDetailModel>(store(), *alice->settings, cloud->clock(), std::move(projectId));
    }
    static QStringList ids(const QList<MKTask>& tasks)
    {
        QStringList out;
        for (const MKTask& t : tasks)
            out << t.id;
        return out;
    }
    // Writes each undo entry as its type number, a colon and the task's id, such as "1:a". An
    // entry that carries no single task has nothing after the colon.
    QStringList undoTypes()
    {
        QStringList out;
        for (const UndoAction& a : store().undoActions())
            out << QString::number(int(a.type)) + QLatin1Char(':') + (a.task ? a.task->id : QString());
        return out;
    }

    std::unique_ptr<ProjectDetailView> show(std::optional<QString> projectId, const QString& name)
    {
        ProjectDetailView::Services s;
        s.rows.store = alice->store.get();
        s.rows.settings = alice->settings.get();
        s.rows.sheets = &sheets;
        s.rows.scheduler = &scheduler;
        s.confirmations = &confirmations;
        // Records which project a board was requested for, so a test can tell whether and how
        // often the screen built one.
        s.makeBoard = [this](const QString& id, QWidget* parent) {
            boardsMade << id;
            auto* w = new QWidget(parent);
            w->setObjectName(QStringLiteral("fakeBoard"));
            return w;
        };
        auto view = std::make_unique<ProjectDetailView>(std::move(s), std::move(projectId), name);
        view->resize(600, 800);
        view->show();
        view->activateWindow();
        // EXPECT rather than ASSERT, because ASSERT can be used only in functions that return
        // void.
        EXPECT_TRUE(QTest::qWaitForWindowActive(view.get()));
        return view;
    }

    // The control carrying an identifier (its object name).
    template <typename W = QWidget>
    static W* named(const QWidget& root, const char* identifier)
    {
        // The search covers the whole widget tree and also matches the type W, so a null result
        // can mean a wrong type as well as a missing name.
        return root.findChild<W*>(QString::fromLatin1(identifier));
    }

    // These outlive a view created inside a test, which matters because the view is given pointers
    // to them.
    RecordingSheetPresenter sheets;
    AnsweringConfirmationPresenter confirmations;
    ManualScheduler scheduler;
    QStringList boardsMade;
};

TEST_F(ProjectDetailTest, InboxFiltersOrdersAndSharedInboxes)
{
    MKTask undated = task("undated", std::nullopt);
    MKTask soon = task("soon", std::nullopt);
    soon.dueDate = now().addMicros(kDay);
    soon.priority = TaskPriority::high;
    MKTask later = task("later", std::nullopt);
    later.dueDate = now().addMicros(3 * kDay);
    later.priority = TaskPriority::medium;
    MKTask doneOld = task("doneOld", std::nullopt);
    doneOld.isCompleted = true;
    doneOld.completedAt = now().addMicros(-kDay);
    MKTask doneNoTime = task("doneNoTime", std::nullopt);
    doneNoTime.isCompleted = true;
    MKTask elsewhere = task("elsewhere", QStringLiteral("P"));
    for (const MKTask& t : {undated, soon, later, doneOld, doneNoTime, elsewhere})
        putOwn(t);
    putSharedInbox(QStringLiteral("zeta"), 2, false);
    putSharedInbox(QStringLiteral("Zed"), 0, false);
    putSharedInbox(QStringLiteral("hidden"), 1, true);
    waitForTasks(6);
    // The six own tasks say nothing about shared inboxes, which arrive separately. The hidden one
    // is in the store too, hence three.
    waitFor(
        [&] {
            return store().sharedInboxProjects().size() == 3 && store().sharedProjectTasks().value("zeta").size() == 2;
        },
        "shared inboxes");

    auto m = detail(std::nullopt);
    // The friend's name depends on who is looking: for Alice the other member is Bob, and without
    // an account the name falls back to Shared.
    m->setAccountUid(QStringLiteral("alice"));
    m->rebuild();
    // A completed task with no completion time comes before one with a time.
    EXPECT_EQ(ids(m->completedTasks()), (QStringList{"doneNoTime", "doneOld"}));
    m->setSortMode(TaskSortMode::dueDate);
    // Sorting by due date puts the task without a date last.
    EXPECT_EQ(ids(m->activeTasks()), (QStringList{"soon", "later", "undated"}));

    // The stored flag hides undated open tasks of the Inbox only.
    m->setShowNoDate(false);
    EXPECT_EQ(ids(m->activeTasks()), (QStringList{"soon", "later"}));
    // Neither completed task has a due date, yet both stay: the flag affects open tasks.
    EXPECT_EQ(m->completedTasks().size(), 2);
    auto project = detail(QStringLiteral("P"));
    // The flag is still off here and this task has no date, but a project's list shows it all the
    // same.
    EXPECT_EQ(ids(project->activeTasks()), (QStringList{"elsewhere"}));
    m->setShowNoDate(true);

    m->pressPriorityChip(TaskPriority::medium);
    EXPECT_EQ(ids(m->activeTasks()), (QStringList{"later"}));
    // Pressing the active chip a second time removes the filter.
    m->pressPriorityChip(TaskPriority::medium);
    EXPECT_FALSE(m->priorityFilter().has_value());

    // Plain code-point order: upper-case Z first; hidden inboxes left out.
    QStringList inboxes;
    for (const Project& p : m->visibleSharedInboxes())
        inboxes << p.id;
    EXPECT_EQ(inboxes, (QStringList{"Zed", "zeta"}));
    const Project zeta = m->visibleSharedInboxes().last();
    EXPECT_EQ(m->friendNameForInbox(zeta), QStringLiteral("bob"));
    // One name on every screen: the Inbox's section of it, every picker
    // (editor, input bar, quick edit) and a row's project label.
    const auto namesOnEveryScreen = [&](const std::optional<QString>& uid) {
        // Collects the name from the section header, the single-project helper and the list of
        // choices, in that order.
        QStringList names{InboxSectionHeader(m->friendNameForInbox(zeta), 0, 0, false).titleText(),
                          projectChoiceName(zeta, uid)};
        for (const ProjectChoice& c : projectChoices(store().projects(), uid))
            if (c.projectId == zeta.id)
                names << c.name;
        return names;
    };
    // Comparing with exactly three equal names also fails when the choice list leaves the inbox
    // out or holds it twice.
    EXPECT_EQ(namesOnEveryScreen(QStringLiteral("alice")), QStringList(3, QStringLiteral("From bob")));
    m->setAccountUid(std::nullopt);
    EXPECT_EQ(m->friendNameForInbox(zeta), QStringLiteral("Shared"));
    EXPECT_EQ(namesOnEveryScreen(std::nullopt), QStringList(3, QStringLiteral("From Shared")));
    EXPECT_EQ(m->sharedInboxActiveTasks("zeta").size(), 2);

    // No own open tasks on a filter, but completed ones: no empty state.
    m->pressPriorityChip(TaskPriority::low);
    QStringList keys;
    for (const TaskListEntry& e : m->entries())
        keys << e.key;
    EXPECT_FALSE(keys.contains(ProjectDetailModel::kEmptyKey));
    EXPECT_TRUE(keys.contains(ProjectDetailModel::kCompletedToggleKey));
    // Shared inbox entries are keyed by a prefix plus the project id. The header for zeta stays
    // although the filter matches no own open task, and Zed, which has no tasks, gets its own
    // empty entry.
    EXPECT_TRUE(keys.contains(ProjectDetailModel::kInboxHeaderPrefix + "zeta"));
    EXPECT_TRUE(keys.contains(ProjectDetailModel::kInboxEmptyPrefix + "Zed"));
}

TEST_F(ProjectDetailTest, BulkCompletionGivesAnEntryPerAcceptedTaskAndDeletionOne)
{
    putProject(project("P", 0));
    for (const char* id : {"a", "b", "c", "d"})
        putOwn(task(QString::fromLatin1(id), QStringLiteral("P")));
    waitForTasks(4);
    auto m = detail(QStringLiteral("P"));
    m->setSelecting(true);
    // No task has the id "gone"; it can be selected, but completing the selection must not create
    // an undo entry for it.
    for (const char* id : {"a", "b", "c", "gone"})
        m->toggleSelected(QString::fromLatin1(id));
    m->bulkComplete();
    EXPECT_FALSE(m->isSelecting());
    EXPECT_TRUE(m->selectedTaskIds().isEmpty());
    // Checked before any wait: the entries are there as soon as bulkComplete returns, ahead of the
    // completed tasks leaving the active list.
    EXPECT_EQ(undoTypes(), (QStringList{"1:a", "1:b", "1:c"}));
    waitFor([&] { return m->activeTasks().size() == 1; }, "completed");

    m->setSelecting(true);
    // A completed and an open task are chosen together, so the deletion is seen to cover both.
    m->toggleSelected(QStringLiteral("a"));
    m->toggleSelected(QStringLiteral("d"));
    m->bulkDelete();
    // Three entries from the completions plus a single one for the deletion, which covers two
    // tasks and so can be undone in one go.
    ASSERT_EQ(store().undoActions().size(), 4);
    EXPECT_EQ(store().undoActions().last().type, UndoAction::UndoType::deleted);
    EXPECT_EQ(store().undoActions().last().taskCount(), 2);
    EXPECT_FALSE(m->isSelecting());
}

TEST_F(ProjectDetailTest, ARefusedCompletionAddsNoUndoEntry)
{
    // Bob's project shared with Alice, who may view, add and edit but not complete.
    SharingPermissions mine{true, true, true, false};
    SharedProjectMember bob;
    bob.userId = QStringLiteral("bob");
    bob.displayName = QStringLiteral("bob");
    bob.permissions = SharingPermissions::all();
    bob.isOwner = true;
    SharedProjectMember me;
    me.userId = QStringLiteral("alice");
    me.displayName = QStringLiteral("alice");
    me.permissions = mine;
    // Alice's rights are stored in two places, her member record here and myPermissions in her own
    // copy of the project. Both are set to the same value so they cannot contradict each other.
    put("mk_shared_projects/S/meta/info",
        {{"ownerId", "bob"},
         {"memberIds", docdb::Array{"bob", "alice"}},
         {"members", docdb::Array{docdb::Value(bob.toFirestoreData()), docdb::Value(me.toFirestoreData())}},
         {"memberLimit", 10}});
    Project shared = makeProject("S", "Shared", 0, now());
    shared.isShared = true;
    shared.ownerId = QStringLiteral("bob");
    shared.myPermissions = mine;
    shared.memberIds = QStringList{QStringLiteral("bob"), QStringLiteral("alice")};
    putProject(shared);
    put("mk_shared_projects/S/tasks/t1", task("t1", QStringLiteral("S")).toFirestoreData());
    waitFor([&] { return store().sharedProjectTasks().value("S").size() == 1; }, "shared task");

    auto m = detail(QStringLiteral("S"));
    // Stops here if the task is not listed, because the next line takes the first element.
    ASSERT_EQ(m->activeTasks().size(), 1);
    m->toggleCompletion(m->activeTasks().first());
    // An entry for a refused completion would offer to undo something that did not happen.
    EXPECT_TRUE(store().undoActions().isEmpty());
    m->setSelecting(true);
    m->toggleSelected(QStringLiteral("t1"));
    m->bulkComplete();
    EXPECT_TRUE(store().undoActions().isEmpty());
    // Selection mode ends even when none of the selected tasks could be completed.
    EXPECT_FALSE(m->isSelecting());
}

TEST_F(ProjectDetailTest, AMoveBetweenTiedProjectsReallyMovesAndWritesOnlyWhatChanged)
{
    // A and B share the order 0, so swapping their two numbers would change nothing. The move has
    // to renumber: B gets 0, A gets 1 and C keeps 2.
    putProject(project("A", 0));
    putProject(project("B", 0));
    putProject(project("C", 2));
    waitForProjects(3);
    // C has the highest order and is therefore last; its updatedAt is kept to show later that no
    // write touched it.
    const Project storedC = store().regularProjects().last();
    FirestoreProjectsStore door(store());
    ProjectOrders::moveProject(door, QStringLiteral("B"), ProjectMoveDirection::up);
    // The first half of place() is the sort order. Both projects are awaited together, since B
    // alone already stood at 0 before the move.
    waitFor([&] { return place("B").first == 0 && place("A").first == 1; }, "moved");
    EXPECT_EQ(place("C").first, 2);
    // C already stood at 2: not rewritten.
    const auto c = stored("mk_users/alice/projects/C");
    ASSERT_TRUE(c);
    EXPECT_EQ(Project::from(*c)->updatedAt, storedC.updatedAt);
}

TEST_F(ProjectDetailTest, ScreenToolbarFilterSelectionBoardAndClosing)
{
    Project p = project("P", 0);
    p.defaultView = ProjectViewMode::kanban;
    putProject(p);
    for (const char* id : {"a", "b"})
        putOwn(task(QString::fromLatin1(id), QStringLiteral("P")));
    MKTask done = task("done", QStringLiteral("P"));
    done.isCompleted = true;
    putOwn(done);
    waitForTasks(3);
    waitForProjects(1);

    // All three tasks belong to P, so the Inbox opens empty. It offers the switch for undated
    // tasks but no choice between list and board.
    auto inbox = show(std::nullopt, QStringLiteral("Inbox"));
    EXPECT_NE(named(*inbox, "projectDetail_button_toggleNoDate"), nullptr);
    EXPECT_EQ(named(*inbox, "projectDetail_button_viewMode"), nullptr);
    EXPECT_NE(inbox->findChild<QWidget*>(QStringLiteral("projectDetail_view_emptyState")), nullptr);
    int visibleItems = 0;
    // Hidden actions remain in the menu, so the visible ones are counted by adding each flag as 0
    // or 1.
    for (QAction* a : inbox->moreMenu()->actions())
        visibleItems += a->isVisible();
    EXPECT_EQ(visibleItems, 2);
    EXPECT_TRUE(heardInWords(&*inbox));
    // The first window goes away before the next one has to become the active window.
    inbox.reset();

    auto view = show(QStringLiteral("P"), QStringLiteral("P"));
    // A kanban project opens on the board; the toggle flips to the list.
    EXPECT_EQ(boardsMade, QStringList{"P"});
    view->viewModeButton()->click();
    EXPECT_EQ(view->model().viewMode(), ProjectViewMode::list);
    EXPECT_EQ(named(*view, "projectDetail_picker_contentTab") != nullptr, true);

    // Filter bar: a chip filters, "Clear" appears and resets.
    EXPECT_FALSE(view->filterScroll()->isVisible());
    view->filterButton()->click();
    EXPECT_TRUE(view->filterScroll()->isVisible());
    view->filterBar()->priorityChip(1)->click();
    EXPECT_TRUE(view->filterBar()->priorityChip(1)->isActive());
    EXPECT_TRUE(view->filterBar()->clearButton()->isVisible());
    EXPECT_TRUE(heardInWords(&*view)) << "the list with its filter bar";
    view->filterBar()->clearButton()->click();
    EXPECT_FALSE(view->model().priorityFilter().has_value());
    EXPECT_FALSE(view->filterBar()->clearButton()->isVisible());

    // Completed section behind its toggle.
    auto* toggle = named<QPushButton>(*view, "projectDetail_button_toggleCompleted");
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->text(), QStringLiteral("Completed (1)"));
    // The section starts closed, so the completed task has no row even though the toggle already
    // counts it.
    EXPECT_EQ(view->list()->rowFor("done"), nullptr);
    toggle->click();
    // The row is awaited rather than checked at once, as the list need not have built it when the
    // click returns.
    MK_TRY_VERIFY(view->list()->rowFor("done") != nullptr);

    // Selection: the bar only once something is selected.
    view->model().setSelecting(true);
    // Selection mode alone does not bring up the bar; the first selected task does.
    EXPECT_FALSE(view->bulkBar()->isVisible());
    view->model().toggleSelected("a");
    view->model().toggleSelected("b");
    EXPECT_TRUE(view->bulkBar()->isVisible());
    EXPECT_EQ(view->bulkBar()->countText(), QStringLiteral("2 selected"));
    EXPECT_NE(named(*view, "projectDetail_button_bulkDone"), nullptr);
    named<QPushButton>(*view, "projectDetail_button_bulkDone")->click();
    // Completing the selection also ends selection mode, and the bar disappears with it.
    EXPECT_FALSE(view->bulkBar()->isVisible());

    // Notes tab hides the tasks.
    view->showTab(QStringLiteral("notes"));
    EXPECT_TRUE(view->notesTab()->isVisible());
    EXPECT_TRUE(view->notesTab()->emptyState()->isVisible());

    // Renamed (in its settings or by a member): the title follows.
    auto* title = view->findChild<QLabel*>(QStringLiteral("projectDetail_text_title"));
    // The label is used directly afterwards, so a missing one must end the test here.
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("P"));
    Project renamed = p;
    renamed.name = QStringLiteral("Garden plans");
    // Same id, so this overwrites the stored project. The new name reaches the title through the
    // store's delivery and is therefore awaited.
    putProject(renamed);
    MK_TRY_COMPARE(title->text(), QStringLiteral("Garden plans"));

    // Deleted elsewhere: the screen asks to be closed.
    bool dismissed = false;
    // The view does not close itself but signals its owner, so the test listens for the request.
    QObject::connect(view.get(), &ProjectDetailView::dismissRequested, [&] { dismissed = true; });
    Project gone = renamed;
    // Deletion is a mark on the record, which stays in the database; the screen has to react to
    // the flag rather than to a missing project.
    gone.isDeleted = true;
    gone.deletedAt = now();
    putProject(gone);
    waitFor([&] { return dismissed; }, "dismissed");
}

} // namespace
} // namespace mk::test
