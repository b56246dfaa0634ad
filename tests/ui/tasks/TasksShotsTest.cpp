#include "ui/tasks/TasksFixture.h"

#include "support/UiDriver.h"
#include "testkit/platform/RecordingDesktop.h"
#include "ui/tasks/TaskEditSheet.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QDir>
#include <QScrollArea>

namespace mk::test {
namespace {

// Pictures of the task screens for people to look at; written only when
// MARROWICK_SHOTS names a folder (run under xvfb-run for real fonts).
class TasksShotsTest : public TasksFixture {
protected:
    void SetUp() override
    {
        folder = qEnvironmentVariable("MARROWICK_SHOTS");
        if (folder.isEmpty())
            GTEST_SKIP() << "MARROWICK_SHOTS is not set";
        QDir().mkpath(folder);
        TasksFixture::SetUp();
    }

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
    t.dueDate = day(2, 9, 30);
    t.dueTime = QStringLiteral("09:30");
    t.reminderMinutes = 15;
    t.projectId = QStringLiteral("board");
    t.kanbanColumn = QStringLiteral("inProgress");
    t.priority = TaskPriority::medium;
    RecurringRule rule;
    rule.frequency = RecurringFrequency::weekly;
    rule.daysOfWeek = QList<qint64>{1, 5};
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
        scroll->widget()->resize(scroll->widget()->width(), scroll->widget()->sizeHint().height());
        shoot(*scroll->widget(), "editor-form-" + rawValue(mode));
    }
}

} // namespace
} // namespace mk::test
