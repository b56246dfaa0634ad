/*
 * Seeds the signed-in user's store, shows real task widgets over it and saves a PNG of each state
 * they are put into. Each test adds its data through the fixture first, then builds a widget,
 * waits until its window is exposed and passes it to shoot(), which writes into the folder chosen
 * in SetUp(). The checks cover little more than windows appearing and files being saved, so a
 * wrong-looking screen still passes. File names carry the appearance mode, which keeps one pass of
 * a loop from overwriting the pictures of another.
 */
#include "ui/tasks/TasksFixture.h"

#include "support/ComponentFakes.h"
#include "support/UiDriver.h"
#include "testkit/platform/RecordingDesktop.h"
#include "ui/components/ConfirmationPresenter.h"
#include "ui/components/DeferredCompletion.h"
#include "ui/components/SheetPresenter.h"
#include "ui/tasks/AllTasksModel.h"
#include "ui/tasks/AllTasksView.h"
#include "ui/tasks/BulkMoveSheet.h"
#include "ui/tasks/TaskEditSheet.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QScrollArea>

namespace mk::test {
namespace {

// Pictures of the task screens for people to look at; written only when
// MARROWICK_SHOTS names a folder (run under xvfb-run for real fonts).
class TasksShotsTest : public TasksFixture {
protected:
    // The folder is checked before the base class sets anything up, so a skipped run starts no
    // store and leaves alice null. The skip returns from here, and GoogleTest then leaves the test
    // body out.
    void SetUp() override
    {
        folder = qEnvironmentVariable("MARROWICK_SHOTS");
        if (folder.isEmpty())
            GTEST_SKIP() << "MARROWICK_SHOTS is not set";
        QDir().mkpath(folder);
        TasksFixture::SetUp();
    }

    // The widget draws itself into the picture, so parts that a scroll area clips still appear. A
    // failed save, for instance into a folder that could not be made, fails the test but lets the
    // remaining pictures go on.
    void shoot(QWidget& widget, const QString& name)
    {
        UiDriver::settle(5);
        EXPECT_TRUE(widget.grab().save(QDir(folder).filePath("tasks-" + name + ".png")));
    }

    QString folder;
    RecordingDesktop desktop;
};

TEST_F(TasksShotsTest, EditorInEachMode)
{
    settings().set(QStringLiteral("notificationsEnabled"), true);
    Project board = makeProject("board", "Launch board", 0, now());
    board.defaultView = ProjectViewMode::kanban;
    board.kanbanColumns = {"todo", "inProgress", "review", "done"};
    addProject(board);
    MKTask t = task("t1", "Review the launch notes https://example.com/launch/plan");
    t.notes = QStringLiteral("Check the numbers with Sam before Friday.");
    // With the clock on 1 January this is 3 January at 09:30, the same time that dueTime spells
    // out; change the two together.
    t.dueDate = day(2, 9, 30);
    t.dueTime = QStringLiteral("09:30");
    t.reminderMinutes = 15;
    t.projectId = QStringLiteral("board");
    t.kanbanColumn = QStringLiteral("inProgress");
    t.priority = TaskPriority::medium;
    RecurringRule rule;
    rule.frequency = RecurringFrequency::weekly;
    rule.daysOfWeek = QList<qint64>{1, 5};
    // Asks the calendar for 61 January, so it relies on the day carrying over into the following
    // months, here to 2 March.
    rule.endDate = day(60);
    t.recurringRule = rule;
    t.subtasks = QList<SubTask>{{"s1", "Draft the summary", true}, {"s2", "Send to the team", false}};
    add({t});
    for (AppearanceMode mode : allAppearanceModes()) {
        TaskEditSheet::Services services{&store(), &settings(), &cloud->clock(), &desktop, nullptr};
        TaskEditSheet sheet(services, t, false);
        setEnvironmentAppearanceMode(&sheet, mode);
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        shoot(sheet, "editor-" + rawValue(mode));
        // The whole form, below the fold too.
        auto* scroll = sheet.findChild<QScrollArea*>();
        // Growing the form to its preferred height at the same width lets the next picture take in
        // all of it. This comes after the picture of the sheet, which should show the form at its
        // normal size.
        scroll->widget()->resize(scroll->widget()->width(), scroll->widget()->sizeHint().height());
        shoot(*scroll->widget(), "editor-form-" + rawValue(mode));
    }
}

// The editor as the app opens it: built without a window, then handed to
// the window whose mode it must take.
TEST_F(TasksShotsTest, EditorOpenedOverAWindowInEachMode)
{
    MKTask t = task("t1", "Water the plants");
    t.notes = QStringLiteral("The ferns twice.");
    add({t});
    for (AppearanceMode mode : allAppearanceModes()) {
        QWidget window;
        setEnvironmentAppearanceMode(&window, mode);
        window.resize(900, 700);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        TaskEditSheet::Services services{&store(), &settings(), &cloud->clock(), &desktop, nullptr};
        QPointer<TaskEditSheet> sheet = new TaskEditSheet(services, t, false);
        SheetPresenter::windowModal().presentSheet(sheet, &window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
        shoot(*sheet, "editor-presented-" + rawValue(mode));
        sheet->close();
    }
}

TEST_F(TasksShotsTest, AllTasksInItsStates)
{
    for (const char* name : {"Website", "Errands", "Book club"}) {
        // The id is the name in lower case without spaces, so "Book club" becomes "bookclub"; the
        // projects array below must use the same spelling.
        Project p = makeProject(QString::fromUtf8(name).toLower().remove(' '), QString::fromUtf8(name), 0, now());
        addProject(p);
    }
    QList<MKTask> tasks;
    const char* titles[] = {"Draft the landing page copy",
                            "Review pull request https://example.com/pr/42",
                            "Buy stamps",
                            "Pick up the dry cleaning",
                            "Choose next month's book",
                            "Book the meeting room",
                            "Renew passport",
                            "Water the plants"};
    const char* projects[] = {"website", "website", "errands", "errands", "bookclub", "bookclub", "", ""};
    for (int i = 0; i < 8; ++i) {
        MKTask t = task(QStringLiteral("t%1").arg(i), QString::fromUtf8(titles[i]), i);
        // An empty entry leaves the task without a project.
        if (*projects[i])
            t.projectId = QString::fromUtf8(projects[i]);
        // Tasks 0, 3 and 6 get high priority and the others none, so the priority filter has
        // something to leave out.
        t.priority = i % 3 == 0 ? std::optional(TaskPriority::high) : std::nullopt;
        // Even tasks fall due at noon on days -2, 0, 2 and 4, giving one overdue, one today and
        // two later; odd ones have no due date.
        if (i % 2 == 0)
            t.dueDate = day(i - 2);
        tasks.append(t);
    }
    for (int i = 0; i < 3; ++i) {
        // Ages from 20 up make these newer than the open tasks, whose ages run from 0 to 7.
        MKTask done = task(QStringLiteral("d%1").arg(i), QStringLiteral("Finished chore %1").arg(i + 1), 20 + i);
        done.isCompleted = true;
        done.completedAt = now();
        tasks.append(done);
    }
    add(tasks);

    // Declared outside the loop because every view holds pointers to both, including the last one
    // below, and must be destroyed before them.
    RecordingSheetPresenter sheets;
    DeferredCompletion completion;
    for (AppearanceMode mode : {AppearanceMode::medium, AppearanceMode::light}) {
        settings().set(AllTasksModel::kGroupModeKey, QStringLiteral("project"));
        AllTasksView::Services services;
        services.rows.store = &store();
        services.rows.settings = &settings();
        services.rows.sheets = &sheets;
        services.rows.completion = &completion;
        services.rows.clock = &cloud->clock();
        AllTasksView view(services);
        setEnvironmentAppearanceMode(&view, mode);
        view.resize(720, 900);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        const QString m = rawValue(mode);
        shoot(view, "alltasks-by-project-" + m);

        view.model().setShowFilterBar(true);
        view.model().setPriorityFilterRaw(QStringLiteral("high"));
        view.model().setSortModeRaw(QStringLiteral("Title"));
        view.model().setShowCompleted(true);
        shoot(view, "alltasks-filters-completed-" + m);
        // The filters are undone before selecting, since t1 has no priority and the high filter
        // would leave it out.
        view.model().clearFilters();
        view.model().setShowFilterBar(false);
        view.model().setShowCompleted(false);

        view.model().startSelecting();
        view.model().handleTaskClick(QStringLiteral("t1"), Qt::NoModifier);
        view.model().handleTaskClick(QStringLiteral("t3"), Qt::NoModifier);
        shoot(view, "alltasks-selecting-" + m);

        UiDriver(&view).click(QStringLiteral("allTasks_button_bulkMove"));
        // If no move sheet was opened, its picture is left out without failing the test.
        if (auto* sheet = sheets.open<BulkMoveSheet>()) {
            shoot(*sheet, "alltasks-move-sheet-" + m);
            sheet->close();
        }
        // Built by hand rather than through the view's own delete action, so the 2 in the title
        // has to match the two tasks clicked above.
        ConfirmationRequest request;
        request.title = QStringLiteral("Delete 2 Tasks");
        request.message = QStringLiteral("The selected tasks will move to Recently Deleted.");
        request.confirmText = QStringLiteral("Delete");
        request.parent = &view;
        ConfirmationPresenter::windowModal().confirm(request, {});
        UiDriver::settle(5);
        if (auto* box = view.findChild<QMessageBox*>()) {
            shoot(*box, "alltasks-delete-confirm-" + m);
            // Rejecting closes the question without deleting, so the next pass finds the same
            // tasks.
            box->reject();
        }
        view.model().finishSelecting();
    }

    // A second user to whom no tasks or projects are added, which gives the empty list without
    // clearing the first user's store.
    Session& empty = listening(QStringLiteral("newcomer"));
    AllTasksView::Services services;
    services.rows.store = empty.store.get();
    services.rows.settings = empty.settings.get();
    services.rows.sheets = &sheets;
    services.rows.completion = &completion;
    AllTasksView view(services);
    view.resize(720, 600);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    shoot(view, "alltasks-empty-medium");
}

} // namespace
} // namespace mk::test
