// The task editor with the keyboard alone, in every mode.
#include "support/AnsweringConfirmationPresenter.h"
#include "support/ComponentFakes.h"
#include "support/ModeShots.h"
#include "testkit/platform/RecordingDesktop.h"
#include "ui/EveryMode.h"
#include "ui/KeyboardWalk.h"
#include "ui/tasks/TaskEditSheet.h"
#include "ui/tasks/TasksFixture.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QAbstractButton>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <algorithm>
#include <ostream>

namespace mk::test {
namespace {

class TaskEditSheetByKeyboard : public TasksFixture, public ::testing::WithParamInterface<ModeCase> {
protected:
    void TearDown() override
    {
        sheet.reset();
        TasksFixture::TearDown();
    }

    // A task with a link, a weekly repeat and two checklist items, in a
    // kanban project: every section but the assignees shows.
    void openFullTask()
    {
        settings().set(QStringLiteral("notificationsEnabled"), true);
        Project board = makeProject("board", "Board", 0, now());
        board.defaultView = ProjectViewMode::kanban;
        addProject(board);
        MKTask t = task("t1", "Read https://example.com/a");
        t.notes = QStringLiteral("Notes");
        t.dueDate = day(2);
        t.dueTime = QStringLiteral("09:30");
        t.projectId = QStringLiteral("board");
        t.kanbanColumn = QStringLiteral("inProgress");
        t.priority = TaskPriority::medium;
        RecurringRule rule;
        rule.frequency = RecurringFrequency::weekly;
        rule.daysOfWeek = QList<qint64>{1, 5};
        rule.endDate = day(30);
        t.recurringRule = rule;
        t.subtasks = QList<SubTask>{{QStringLiteral("s1"), QStringLiteral("Step"), true},
                                    {QStringLiteral("s2"), QStringLiteral("Next"), false}};
        add({t});
        TaskEditSheet::Services services{&store(), &settings(), &cloud->clock(), &desktop, &confirmations, &sheets};
        sheet = std::make_unique<TaskEditSheet>(services, *published("t1"), false);
        setEnvironmentAppearanceMode(sheet.get(), GetParam().mode);
        sheet->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
    }

    QWidget* focusOn(const QString& identifier)
    {
        auto* w = sheet->findChild<QWidget*>(identifier);
        if (!w)
            return nullptr;
        w->setFocus(Qt::TabFocusReason);
        return QTest::qWaitFor([&] { return w->hasFocus(); }) ? w : nullptr;
    }

    RecordingDesktop desktop;
    AnsweringConfirmationPresenter confirmations;
    RecordingSheetPresenter sheets;
    std::unique_ptr<TaskEditSheet> sheet;
};

// Once round the sheet as it reads: the bar, the title, the notes, the
// link, the dates, the reminder, project and priority, the repeat, the
// column, each checklist item with its buttons, the row that adds one, and
// Duplicate and Delete last; with the ring on each control, and Shift+Tab
// the same way back. Tab in the notes moves on instead of typing a tab, and
// the sheet's scrolling frame takes no place of its own.
TEST_P(TaskEditSheetByKeyboard, TabWalksTheEditorInReadingOrderWithTheRingOnEachControl)
{
    openFullTask();
    QWidget* first = focusOn(QStringLiteral("taskEdit_button_cancel"));
    ASSERT_TRUE(first);

    // Tab steps through a date or time field's parts before leaving it.
    const auto parts = [this](const char* identifier) {
        QStringList stops;
        auto* field = sheet->findChild<QDateTimeEdit*>(QString::fromLatin1(identifier));
        for (int i = 0; field && i < field->sectionCount(); ++i)
            stops << QString::fromLatin1(identifier);
        return stops;
    };
    QStringList order{"taskEdit_button_cancel", "taskEdit_button_save", "taskEdit_field_title",
                      "taskEdit_field_notes",   "example.com/…",        "taskEdit_toggle_hasDueDate"};
    order << parts("taskEdit_picker_dueDate") << "taskEdit_toggle_hasDueTime" << parts("taskEdit_picker_dueTime")
          << "taskEdit_toggle_reminder"
          << "taskEdit_picker_reminderWhen"
          << "taskEdit_picker_project"
          << "Medium"
          << "taskEdit_toggle_repeats"
          << "taskEdit_picker_frequency"
          << "taskEdit_stepper_interval";
    for (int i = 0; i < 7; ++i)
        order << "taskEdit_button_dayOfWeek";
    order << "taskEdit_toggle_endDate" << parts("taskEdit_picker_endDate") << "taskEdit_picker_kanbanColumn";
    for (int i = 0; i < 2; ++i)
        order << "taskEdit_button_subtaskToggle"
              << "taskEdit_field_subtaskTitle"
              << "taskEdit_button_subtaskDelete";
    order << "taskEdit_button_addSubtask"
          << "taskEdit_field_addSubtask"
          << "taskEdit_button_duplicate"
          << "taskEdit_button_delete";
    const KeyboardWalk forth = walkByTab(first, int(order.size()) + 4);
    EXPECT_EQ(forth.reached, order);
    EXPECT_EQ(forth.withoutRing, QStringList{});

    QStringList backwards{order.first()};
    for (qsizetype i = order.size() - 1; i > 0; --i)
        backwards << order[i];
    EXPECT_EQ(walkByTab(first, int(order.size()) + 4, true).reached, backwards);
    EXPECT_EQ(sheet->findChild<QPlainTextEdit*>(QStringLiteral("taskEdit_field_notes"))->toPlainText(),
              QStringLiteral("Notes"));
}

// The priority reads as one choice: the arrow keys move the choice along
// the segments, and Tab then leaves from the newly chosen one.
TEST_P(TaskEditSheetByKeyboard, TheArrowsChooseThePriorityAndTabLeavesFromTheChoice)
{
    openFullTask();
    QWidget* project = focusOn(QStringLiteral("taskEdit_picker_project"));
    ASSERT_TRUE(project);
    QTest::keyClick(project, Qt::Key_Tab);
    auto* chosen = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->text(), QStringLiteral("Medium"));
    QTest::keyClick(chosen, Qt::Key_Right);
    auto* low = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    ASSERT_TRUE(low);
    EXPECT_EQ(low->text(), QStringLiteral("Low"));
    EXPECT_TRUE(low->isChecked());
    shootInEachMode(sheet.get(), QStringLiteral("editor-keyboard-priority"));
    QTest::keyClick(low, Qt::Key_Tab);
    EXPECT_EQ(walkName(QApplication::focusWidget()), QStringLiteral("taskEdit_toggle_repeats"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), low);
}

// An item added by the keyboard takes its place at the end of the list:
// Shift+Tab from the field that added it meets the add button, then the new
// item's own buttons, not Duplicate and Delete.
TEST_P(TaskEditSheetByKeyboard, AnAddedChecklistItemIsMetWhereItStands)
{
    openFullTask();
    QWidget* add = focusOn(QStringLiteral("taskEdit_field_addSubtask"));
    ASSERT_TRUE(add);
    QTest::keyClicks(add, QStringLiteral("Third"));
    QTest::keyClick(add, Qt::Key_Return);
    // The new row shows once the event loop has laid it out.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QList<QWidget*> titles = sheet->findChildren<QWidget*>(QStringLiteral("taskEdit_field_subtaskTitle"));
        return titles.size() == 3 &&
               std::all_of(titles.cbegin(), titles.cend(), [](QWidget* w) { return w->isVisible(); });
    }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return walkName(QApplication::focusWidget()) == "taskEdit_field_addSubtask"; }));

    const KeyboardWalk back = walkByTab(QApplication::focusWidget(), 4, true);
    EXPECT_EQ(back.reached,
              (QStringList{"taskEdit_field_addSubtask", "taskEdit_button_addSubtask", "taskEdit_button_subtaskDelete",
                           "taskEdit_field_subtaskTitle", "taskEdit_button_subtaskToggle"}));
    auto* title = qobject_cast<QLineEdit*>(QApplication::focusWidget()->parentWidget()->findChild<QLineEdit*>(
        QStringLiteral("taskEdit_field_subtaskTitle")));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("Third"));
}

INSTANTIATE_TEST_SUITE_P(Modes, TaskEditSheetByKeyboard, everyMode(), modeName);

} // namespace
} // namespace mk::test
