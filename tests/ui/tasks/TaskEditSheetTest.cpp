/*
 * Drives the task editor dialog the way a person does: widgets are found by identifier, clicked
 * and typed into, and the outcome is read from the widgets, the sheet's form, the recording
 * presenters or the store. The fixture keeps one sheet at a time together with a driver bound to
 * it, and open() replaces both. The usual path is to add a task, open its published copy, act on
 * it, press Save and call settle() before reading published() again. Without that settle() a test
 * could read the store before the write has come through.
 */
#include "ui/tasks/TasksFixture.h"
#include <QPointer>

#include "support/AccessibleTree.h"
#include "support/AnsweringConfirmationPresenter.h"
#include "support/ComponentFakes.h"
#include "support/ModeShots.h"
#include "support/UiDriver.h"
#include "support/WheelInput.h"
#include "testkit/platform/RecordingDesktop.h"
#include "ui/components/AssigneeBadges.h"
#include "ui/components/FormSection.h"
#include "ui/components/WheelFocusGuard.h"
#include "ui/sharing/AssigneePickerView.h"
#include "ui/tasks/TaskEditSheet.h"
#include "ui/tasks/TaskEditorForm.h"

#include "support/WaitUntil.h"
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTimeEdit>

namespace mk::test {
namespace {

// The sheet is handed the addresses of the desktop, confirmations and sheets members, so they have
// to live as long as it does. They are destroyed after TearDown() has deleted the sheet.
class TaskEditSheetTest : public TasksFixture {
protected:
    // The sheet goes first because it holds pointers to the store, settings and clock, which come
    // from the base fixture. A test that opened nothing leaves the pointer null, and deleting null
    // does nothing.
    void TearDown() override
    {
        delete sheet;
        TasksFixture::TearDown();
    }

    // Builds and shows a sheet for a copy of the task, then binds a fresh driver to it. The
    // returned pointer is the fixture's own, so a caller must not keep a second owner. An earlier
    // sheet is not deleted here: a test that opens twice deletes the first one itself.
    TaskEditSheet* open(const MKTask& t, bool isNew = false)
    {
        TaskEditSheet::Services services{&store(), &settings(), &cloud->clock(), &desktop, &confirmations, &sheets};
        sheet = new TaskEditSheet(services, t, isNew);
        sheet->show();
        // Key events and hasFocus() checks depend on the window being active, so nothing goes on
        // before that. EXPECT is used because ASSERT returns without a value and cannot stand in a
        // function that returns a pointer.
        EXPECT_TRUE(QTest::qWaitForWindowActive(sheet));
        ui = std::make_unique<UiDriver>(sheet);
        return sheet;
    }

    // A task that shows every section but the assignees.
    MKTask fullTask()
    {
        // The Kanban Column section depends on the chosen project's view, so the board has to be a
        // kanban project and the task has to name it by id.
        Project board = makeProject("board", "Board", 0, now());
        board.defaultView = ProjectViewMode::kanban;
        addProject(board);
        // The address stands in the title because that is where the link section looks; one in the
        // notes alone would not show the section.
        MKTask t = task("t1", "Read https://example.com/a and https://example.com/a");
        t.notes = QStringLiteral("Notes");
        t.dueDate = day(2);
        t.dueTime = QStringLiteral("09:30");
        t.projectId = QStringLiteral("board");
        t.kanbanColumn = QStringLiteral("inProgress");
        RecurringRule rule;
        rule.frequency = RecurringFrequency::weekly;
        // Days count from 1, which is the first weekday button. Button index 0 therefore stands
        // for the stored 1 and index 4 for the stored 5.
        rule.daysOfWeek = QList<qint64>{1, 5};
        rule.endDate = day(30);
        t.recurringRule = rule;
        // One row is done and one is open, so a test can tell which of the two a click has
        // changed.
        t.subtasks = QList<SubTask>{{QStringLiteral("s1"), QStringLiteral("Step"), true},
                                    {QStringLiteral("s2"), QStringLiteral("Next"), false}};
        return t;
    }

    RecordingDesktop desktop;
    AnsweringConfirmationPresenter confirmations;
    RecordingSheetPresenter sheets;
    // Owned by the fixture and deleted in TearDown(). A test that deletes it midway has to call
    // open() again before it ends, or the same address would be deleted twice.
    TaskEditSheet* sheet = nullptr;
    std::unique_ptr<UiDriver> ui;
};

TEST_F(TaskEditSheetTest, EveryIdentifierIsThereAndEveryControlIsHeardInWords)
{
    // fullTask() leaves the reminder unset. With a due time and notifications on, the form loads
    // an unset reminder as switched on at 0 minutes, which is what brings up the reminder's time
    // picker.
    settings().set(QStringLiteral("notificationsEnabled"), true);
    MKTask t = fullTask();
    add({t});
    open(*published("t1"));
    const QStringList ids{
        "taskEdit_button_cancel",       "taskEdit_button_save",          "taskEdit_field_title",
        "taskEdit_field_notes",         "taskEdit_toggle_hasDueDate",    "taskEdit_picker_dueDate",
        "taskEdit_toggle_hasDueTime",   "taskEdit_picker_dueTime",       "taskEdit_toggle_reminder",
        "taskEdit_picker_reminderWhen", "taskEdit_picker_project",       "taskEdit_picker_priority",
        "taskEdit_button_assignee",     "taskEdit_toggle_repeats",       "taskEdit_picker_frequency",
        "taskEdit_stepper_interval",    "taskEdit_button_dayOfWeek",     "taskEdit_toggle_endDate",
        "taskEdit_picker_endDate",      "taskEdit_picker_kanbanColumn",  "taskEdit_button_subtaskToggle",
        "taskEdit_field_subtaskTitle",  "taskEdit_button_subtaskDelete", "taskEdit_button_addSubtask",
        "taskEdit_field_addSubtask",    "taskEdit_button_duplicate",     "taskEdit_button_delete"};
    for (const QString& id : ids) {
        // Found by the identifier, heard by a person's words.
        if (QWidget* w = ui->require(id)) {
            EXPECT_TRUE(hasSpokenName(w)) << id.toStdString() << " is heard as " << spokenName(w).toStdString();
        }
    }
    EXPECT_TRUE(heardInWords(sheet));
    // Repeated controls share one identifier, so they are counted: seven weekdays, and one title
    // field for each of the two subtasks.
    EXPECT_EQ(sheet->findChildren<QWidget*>("taskEdit_button_dayOfWeek").size(), 7);
    EXPECT_EQ(sheet->findChildren<QWidget*>("taskEdit_field_subtaskTitle").size(), 2);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Edit Task"));
    EXPECT_TRUE(sheet->section("Link")->isVisible());
    EXPECT_TRUE(sheet->section("Kanban Column")->isVisible());
    // The board is not a shared project, so this section stays hidden although its button exists
    // and was found in the loop above.
    EXPECT_FALSE(sheet->section("Assigned To")->isVisible());
    // The task stores the key "inProgress"; the picker shows its label.
    EXPECT_EQ(ui->require<QComboBox>("taskEdit_picker_kanbanColumn")->currentText(), QStringLiteral("In Progress"));
    EXPECT_EQ(ui->require<QTimeEdit>("taskEdit_picker_dueTime")->time(), QTime(9, 30));
    EXPECT_GE(sheet->width(), TaskEditSheet::kMinimumSize.width());
    EXPECT_LE(sheet->height(), TaskEditSheet::kMaximumSize.height());
}

TEST_F(TaskEditSheetTest, TheAssigneeRowShowsWhoIsAssignedAndOpensThePicker)
{
    Project team = makeProject("team", "Team", 0, now());
    // The project goes in while it is still plain. Sharing and members are set on the local copy
    // afterwards and reach the store through replacePublishedProject().
    addProject(team);
    team.isShared = true;
    SharedProjectMember a, b;
    a.userId = QStringLiteral("alice");
    a.displayName = QStringLiteral("Alice");
    a.isOwner = true;
    b.userId = QStringLiteral("bob");
    b.displayName = QStringLiteral("Bob");
    team.members = QList<SharedProjectMember>{a, b};
    store().replacePublishedProject(team);
    MKTask t = task("t1", "Shared work");
    t.projectId = QStringLiteral("team");
    // This task is opened without being added to the store, which is enough because the test reads
    // the sheet and its form and never saves.
    t.assigneeIds = QStringList{"bob"};
    t.assigneeNames = QMap<QString, QString>{{"bob", "Bob"}};
    open(t);
    EXPECT_TRUE(sheet->section("Assigned To")->isVisible());
    auto* row = ui->require<QPushButton>("taskEdit_button_assignee");
    EXPECT_EQ(row->accessibleDescription(), QStringLiteral("Bob"));

    // The picker edits the editor's copy at once; the row and badges follow.
    ui->click("taskEdit_button_assignee");
    // A QPointer turns null when its object is destroyed, so the check after Done can ask about a
    // picker that may already be gone.
    QPointer<AssigneePickerView> picker = sheets.open<AssigneePickerView>();
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(picker));
    UiDriver pick(picker);
    pick.click("assigneePicker_button_toggleMember_alice");
    // The ids stay in the order of choosing, Bob before Alice. The names are a QMap and therefore
    // sorted by key, and the row's description also reads Alice first, so the two orders must not
    // be expected to agree.
    EXPECT_EQ(sheet->form().assigneeIds, (QStringList{"bob", "alice"}));
    EXPECT_EQ(sheet->form().assigneeNames, (QMap<QString, QString>{{"alice", "Alice"}, {"bob", "Bob"}}));
    EXPECT_EQ(row->accessibleDescription(), QStringLiteral("Alice, Bob"));
    EXPECT_EQ(sheet->findChild<AssigneeBadges*>()->currentBadges().size(), 2);
    pick.click("assigneePicker_button_done");
    // A closed picker deletes itself.
    EXPECT_TRUE(!picker || !picker->isVisible());
    EXPECT_TRUE(sheet->isVisible());

    // Moving the task to the Inbox hides the row and keeps the assignees.
    auto* project = ui->require<QComboBox>("taskEdit_picker_project");
    project->setCurrentIndex(0);
    // QComboBox emits activated() for a user's choice and not for setCurrentIndex(), so the signal
    // is sent by hand to run what a real choice would run.
    emit project->activated(0);
    EXPECT_FALSE(sheet->section("Assigned To")->isVisible());
    // Hiding the row must not clear the ids, so they are read from the form once the section is
    // gone.
    EXPECT_EQ(sheet->form().assigneeIds, (QStringList{"bob", "alice"}));
}

// Every shared Inbox is stored as "Shared Inbox"; the picker names each by
// its friend, as the Inbox screen does, so two of them read apart.
TEST_F(TaskEditSheetTest, TheProjectPickerTellsSharedInboxesApartByTheFriend)
{
    // Adds an inbox whose stored name is the same each time, so the friend's name can come only
    // from the members. Alice is the signed-in user and stands in every list; the other member is
    // the one the picker should name.
    auto sharedInbox = [&](const char* id, const char* friendId, const char* friendName, qint64 order) {
        Project inbox = makeProject(QString::fromUtf8(id), QStringLiteral("Shared Inbox"), order, now());
        inbox.isSharedInbox = true;
        SharedProjectMember me, other;
        me.userId = QStringLiteral("alice");
        me.displayName = QStringLiteral("Alice");
        other.userId = QString::fromUtf8(friendId);
        other.displayName = QString::fromUtf8(friendName);
        inbox.members = QList<SharedProjectMember>{me, other};
        addProject(inbox);
    };
    sharedInbox("inboxBob", "bob", "Bob", 0);
    sharedInbox("inboxCara", "cara", "Cara", 1);
    addProject(makeProject("home", "Home", 2, now()));
    add({task("t1", "Plain")});
    open(*published("t1"));
    auto* project = ui->require<QComboBox>("taskEdit_picker_project");
    QStringList texts;
    // The entries are compared as a whole list, which checks the order too: the own Inbox comes
    // first, then the projects by their order values 0, 1 and 2.
    for (int i = 0; i < project->count(); ++i)
        texts << project->itemText(i);
    EXPECT_EQ(texts, (QStringList{"Inbox", "From Bob", "From Cara", "Home"}));
}

// A view-only member opens a shared task read-only: typing changes nothing,
// Save, Duplicate and Delete are disabled, and nothing is lost to a refusal.
TEST_F(TaskEditSheetTest, AViewOnlyMemberSeesTheTaskReadOnly)
{
    shareProjectWith(QStringLiteral("team"), QStringLiteral("olga"), QStringLiteral("alice"),
                     SharingPermissions::viewOnly());
    MKTask shared = task("t1", "Olga's task");
    shared.projectId = QStringLiteral("team");
    // The task is written to the shared project's own path instead of through add(), so it arrives
    // as somebody else's data. The settle() that follows lets the store take it in before
    // published() is asked.
    put(QStringLiteral("mk_shared_projects/team/tasks/t1"), shared.toFirestoreData());
    settle();
    ASSERT_TRUE(published("t1"));
    open(*published("t1"));
    auto* title = ui->require<QLineEdit>("taskEdit_field_title");
    EXPECT_FALSE(title->isEnabled());
    // The click and the keys are sent straight to the field, so the test shows that a disabled
    // field ignores input and not merely that it looks disabled.
    QTest::mouseClick(title, Qt::LeftButton);
    QTest::keyClicks(title, QStringLiteral(" edited"));
    EXPECT_EQ(title->text(), QStringLiteral("Olga's task"));
    for (const char* name : {"taskEdit_button_save", "taskEdit_button_duplicate", "taskEdit_button_delete"})
        EXPECT_FALSE(ui->require<QPushButton>(name)->isEnabled()) << name;
    EXPECT_TRUE(ui->require<QPushButton>("taskEdit_button_cancel")->isEnabled());
    EXPECT_FALSE(store().permissionError());
    // It says so, and what it refuses looks refused.
    auto* notice = ui->require<QLabel>("taskEdit_text_readOnly");
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(notice->text().startsWith(QStringLiteral("View only"))) << notice->text().toStdString();
    // The pictures are taken now because the widgets die with this sheet. A QImage keeps its own
    // pixels, so both can still be compared after the second sheet is open.
    const QImage refusedSave = ui->require<QPushButton>("taskEdit_button_save")->grab().toImage();
    const QImage refusedTitle = title->grab().toImage();

    // An own task in the same sheet offers everything.
    delete sheet;
    // A task of the user's own carries no view-only limit, so the same controls have to come back
    // enabled in a new sheet.
    add({task("t2", "Mine")});
    open(*published("t2"));
    EXPECT_TRUE(ui->require<QLineEdit>("taskEdit_field_title")->isEnabled());
    for (const char* name : {"taskEdit_button_save", "taskEdit_button_duplicate", "taskEdit_button_delete"})
        EXPECT_TRUE(ui->require<QPushButton>(name)->isEnabled()) << name;
    EXPECT_FALSE(ui->require<QLabel>("taskEdit_text_readOnly")->isVisible());
    EXPECT_NE(ui->require<QPushButton>("taskEdit_button_save")->grab().toImage(), refusedSave)
        << "an enabled Save looks like a refused one";
    auto* ownTitle = ui->require<QLineEdit>("taskEdit_field_title");
    // The own title is given the same words as the refused one, so a difference between the
    // pictures comes from the field's look and not from its text.
    ownTitle->setText(QStringLiteral("Olga's task"));
    EXPECT_NE(ownTitle->grab().toImage(), refusedTitle) << "an editable title looks like a refused one";
}

// The priority is one choice of four: a reader hears radio buttons, the
// chosen one checked.
TEST_F(TaskEditSheetTest, ThePrioritySegmentsAreHeardAsOneChoice)
{
    MKTask t = task("t1", "Plain");
    t.priority = TaskPriority::high;
    add({t});
    open(*published("t1"));
    const QList<QPushButton*> segments = ui->require<QWidget>("taskEdit_picker_priority")->findChildren<QPushButton*>();
    // The count is asserted before the loop, as an empty list would let the loop pass without
    // checking anything.
    ASSERT_EQ(segments.size(), 4);
    for (QPushButton* b : segments) {
        QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(b);
        ASSERT_NE(heard, nullptr);
        EXPECT_EQ(heard->role(), QAccessible::RadioButton) << b->text().toStdString();
        // The checked flag is a one-bit integer field, so it is cast to bool before the
        // comparison. Comparing both sides on every segment proves two things at once: High is
        // checked and the other three are not.
        EXPECT_EQ(bool(heard->state().checked), b->text() == QStringLiteral("High")) << b->text().toStdString();
    }
}

TEST_F(TaskEditSheetTest, TypedEditsAreSavedThroughTheStore)
{
    add({task("t1", "Old")});
    open(*published("t1"));
    auto* title = ui->require<QLineEdit>("taskEdit_field_title");
    // With the old text selected, typing replaces it; otherwise the new words would be added to
    // "Old".
    title->selectAll();
    // The blanks at both ends are typed on purpose: the saved title has to be "New title" without
    // them.
    ui->type("taskEdit_field_title", "  New title ");
    ui->click("taskEdit_toggle_hasDueDate");
    ui->click("taskEdit_toggle_repeats");
    ui->type("taskEdit_field_addSubtask", "Milk");
    // Return has to add the row and nothing more. The focus check that follows shows that the next
    // item can be typed at once, and the later click on Save shows that the sheet is still open.
    ui->press("taskEdit_field_addSubtask", Qt::Key_Return);
    EXPECT_TRUE(ui->require<QLineEdit>("taskEdit_field_addSubtask")->hasFocus());
    ui->click("taskEdit_button_save");
    // A saved sheet is hidden and not destroyed, so the fixture's pointer still holds and
    // TearDown() can delete it.
    EXPECT_FALSE(sheet->isVisible());
    settle();
    const auto saved = published("t1");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->title, QStringLiteral("New title"));
    EXPECT_TRUE(saved->dueDate);
    ASSERT_TRUE(saved->recurringRule);
    // Nobody picked a frequency, so daily is what switching the repeat on starts with.
    EXPECT_EQ(saved->recurringRule->frequency, RecurringFrequency::daily);
    ASSERT_TRUE(saved->subtasks);
    EXPECT_EQ(saved->subtasks->at(0).title, QStringLiteral("Milk"));
}

// Scrolling the editor with the wheel passes over every picker; none of
// them changes, and Save writes the task back as it was.
TEST_F(TaskEditSheetTest, TheWheelScrollsPastEveryPickerAndSaveWritesNothingNew)
{
    WheelFocusGuard::install();
    settings().set(QStringLiteral("notificationsEnabled"), true);
    addProject(makeProject("other", "Other", 1, now()));
    MKTask t = fullTask();
    // The reminder of 15 minutes, the interval of 3 and the weekly rule each have neighbours on
    // both sides. A wheel step that got through would therefore change the value in either
    // direction, where a value at the end of its range could hide it.
    t.reminderMinutes = 15;
    t.recurringRule->interval = 3;
    add({t});
    // The published copy is kept as the measure for the save, so the comparison is between two
    // states that both went through the store.
    const MKTask stored = *published("t1");
    open(stored);
    // At the smallest height the content is taller than the view, which gives the scroll bar the
    // room to move that the loop relies on.
    sheet->resize(sheet->width(), TaskEditSheet::kMinimumSize.height());
    auto* scroll = ui->require<QScrollArea>("taskEdit_scroll");
    auto* title = ui->require<QLineEdit>("taskEdit_field_title");
    for (const char* id : {"taskEdit_picker_dueDate", "taskEdit_picker_dueTime", "taskEdit_picker_reminderWhen",
                           "taskEdit_picker_project", "taskEdit_picker_frequency", "taskEdit_stepper_interval",
                           "taskEdit_picker_endDate", "taskEdit_picker_kanbanColumn"}) {
        SCOPED_TRACE(id);
        QWidget* picker = ui->require(QString::fromLatin1(id));
        ASSERT_TRUE(picker);
        ASSERT_TRUE(picker->isVisible());
        // The focus is moved to the title before each turn, so no picker holds it when the wheel
        // arrives. Waiting for it makes the later check that the picker has no focus meaningful.
        title->setFocus();
        MK_TRY_VERIFY(title->hasFocus());
        scroll->ensureWidgetVisible(picker, 0, 80);
        QScrollBar* bar = scroll->verticalScrollBar();
        const int before = bar->value();
        // The wheel turns towards the side that has room. A bar already at its maximum is turned
        // back instead, because a turn against the end would leave it in place and fail the scroll
        // check.
        turnWheel(picker, before < bar->maximum() ? 1 : -1);
        EXPECT_FALSE(picker->hasFocus());
        EXPECT_NE(bar->value(), before) << "the sheet scrolled";
    }
    // The form is checked before Save, so a failure tells whether the wheel changed a value or the
    // save did.
    const TaskEditorForm& f = sheet->form();
    EXPECT_EQ(f.selectedProjectId, std::optional<QString>(QStringLiteral("board")));
    EXPECT_EQ(f.reminderMinutes, 15);
    EXPECT_EQ(f.recurringFrequency, RecurringFrequency::weekly);
    EXPECT_EQ(f.recurringInterval, 3);
    EXPECT_EQ(f.kanbanColumn, QStringLiteral("inProgress"));

    ui->click("taskEdit_button_save");
    settle();
    const auto saved = published("t1");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->dueDate, stored.dueDate);
    EXPECT_EQ(saved->dueTime, stored.dueTime);
    EXPECT_EQ(saved->reminderMinutes, stored.reminderMinutes);
    EXPECT_EQ(saved->projectId, stored.projectId);
    EXPECT_EQ(saved->kanbanColumn, stored.kanbanColumn);
    ASSERT_TRUE(saved->recurringRule);
    EXPECT_EQ(saved->recurringRule->frequency, RecurringFrequency::weekly);
    EXPECT_EQ(saved->recurringRule->interval, 3);
    EXPECT_EQ(saved->recurringRule->endDate, stored.recurringRule->endDate);
}

// A rule typed elsewhere ("every 120 days") outlives a save from the
// editor; only the stepper keeps to 1 to 99.
TEST_F(TaskEditSheetTest, AStoredIntervalBeyondTheStepperIsKept)
{
    MKTask t = task("t1", "Water the cactus");
    RecurringRule rule;
    rule.frequency = RecurringFrequency::daily;
    rule.interval = 120;
    t.recurringRule = rule;
    add({t});
    open(*published("t1"));
    auto* stepper = ui->require<QSpinBox>("taskEdit_stepper_interval");
    // The spin box has to show 120 unclipped. If it were cut to 99 while loading, the next Save
    // could write 99 over a rule the user never touched.
    EXPECT_EQ(stepper->value(), 120);
    EXPECT_EQ(sheet->form().recurringInterval, 120);
    EXPECT_EQ(sheet->form().intervalText(), QStringLiteral("Every 120 days"));

    // An unrelated edit, then Save.
    ui->require<QLineEdit>("taskEdit_field_title")->selectAll();
    ui->type("taskEdit_field_title", "Water the big cactus");
    ui->click("taskEdit_button_save");
    settle();
    auto saved = published("t1");
    ASSERT_TRUE(saved && saved->recurringRule);
    EXPECT_EQ(saved->title, QStringLiteral("Water the big cactus"));
    EXPECT_EQ(saved->recurringRule->interval, 120);
    // open() only overwrites the pointer, so the first sheet has to go here. The saved copy is a
    // separate value and survives it.
    delete sheet;

    // The stepper cannot step up from there, and a step down lands in range.
    open(*saved);
    // The earlier pointer died with the first sheet, so the spin box is looked up again in the new
    // one.
    stepper = ui->require<QSpinBox>("taskEdit_stepper_interval");
    stepper->setFocus();
    // Up at 120 changes nothing, and Down goes to 99 and not to 119. From there the usual range
    // holds: Up stays at 99 and Down gives 98.
    QTest::keyClick(stepper, Qt::Key_Up);
    EXPECT_EQ(sheet->form().recurringInterval, 120);
    QTest::keyClick(stepper, Qt::Key_Down);
    EXPECT_EQ(sheet->form().recurringInterval, 99);
    QTest::keyClick(stepper, Qt::Key_Up);
    EXPECT_EQ(sheet->form().recurringInterval, 99);
    QTest::keyClick(stepper, Qt::Key_Down);
    EXPECT_EQ(sheet->form().recurringInterval, 98);
}

TEST_F(TaskEditSheetTest, SaveStaysDisabledForABlankTitleAndEscapeWritesNothing)
{
    add({task("t1", "Keep")});
    open(*published("t1"));
    auto* title = ui->require<QLineEdit>("taskEdit_field_title");
    title->selectAll();
    // Three blanks replace the selected title. They count as no title, so Save has to be disabled
    // although the field is not empty.
    ui->type("taskEdit_field_title", "   ");
    EXPECT_FALSE(ui->require<QPushButton>("taskEdit_button_save")->isEnabled());
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(sheet->result(), QDialog::Rejected);
    // Settling before the read gives a mistaken write time to arrive; without it the old title
    // would prove nothing.
    settle();
    EXPECT_EQ(published("t1")->title, QStringLiteral("Keep"));
}

// Showing the sheet again must not load the stored task over the fields. The line edit and the
// form are both checked, as either could fall back to "Stored" without the other.
TEST_F(TaskEditSheetTest, ShowingAgainKeepsUnsavedEdits)
{
    add({task("t1", "Stored")});
    open(*published("t1"));
    ui->require<QLineEdit>("taskEdit_field_title")->selectAll();
    ui->type("taskEdit_field_title", "Typed");
    sheet->hide();
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    EXPECT_EQ(ui->require<QLineEdit>("taskEdit_field_title")->text(), QStringLiteral("Typed"));
    EXPECT_EQ(sheet->form().title, QStringLiteral("Typed"));
}

TEST_F(TaskEditSheetTest, TheDateTogglesShowAndHideTheirControls)
{
    // Switching a due time on turns the reminder on only while notifications are enabled, and the
    // check of the reminder picker below depends on that.
    settings().set(QStringLiteral("notificationsEnabled"), true);
    add({task("t1", "Plain")});
    open(*published("t1"));
    // isVisible() is also false when a parent is hidden, so this holds whether a control or its
    // whole row is put away.
    auto visible = [&](const char* id) { return ui->require(QString::fromUtf8(id))->isVisible(); };
    EXPECT_FALSE(visible("taskEdit_picker_dueDate"));
    EXPECT_FALSE(sheet->section("Reminder")->isVisible());
    ui->click("taskEdit_toggle_hasDueDate");
    EXPECT_TRUE(visible("taskEdit_picker_dueDate"));
    // A date brings up the time toggle but not the time picker, and it shows the reminder section
    // with its own picker still hidden. Each control waits for the toggle before it.
    EXPECT_TRUE(visible("taskEdit_toggle_hasDueTime"));
    EXPECT_FALSE(visible("taskEdit_picker_dueTime"));
    EXPECT_TRUE(sheet->section("Reminder")->isVisible());
    EXPECT_FALSE(visible("taskEdit_picker_reminderWhen"));
    ui->click("taskEdit_toggle_hasDueTime");
    EXPECT_TRUE(visible("taskEdit_picker_dueTime"));
    EXPECT_TRUE(visible("taskEdit_picker_reminderWhen")) << "the time hook turns the reminder on";
    ui->click("taskEdit_toggle_hasDueDate");
    EXPECT_FALSE(visible("taskEdit_picker_dueDate"));
    // The time toggle is out of sight by now, so its state is read directly: switching the date
    // off has to switch the time off too.
    EXPECT_FALSE(ui->require<QCheckBox>("taskEdit_toggle_hasDueTime")->isChecked());
}

// Only weekly repeats have days to pick; for the others their row goes
// whole, padding and hairline included, not only its contents.
TEST_F(TaskEditSheetTest, ARepeatWithoutWeekdaysLeavesNoEmptyRow)
{
    MKTask t = task("t1", "Water the plants");
    RecurringRule rule;
    rule.frequency = RecurringFrequency::daily;
    t.recurringRule = rule;
    add({t});
    open(*published("t1"));
    // The button's parent is the strip of seven days, and the strip's parent is the holder that
    // makes up the row in the card. Hiding the strip alone would leave the holder's padding
    // behind.
    QWidget* days = ui->require("taskEdit_button_dayOfWeek")->parentWidget();
    ASSERT_NE(days, nullptr);
    QWidget* card = sheet->section(QStringLiteral("Recurring"))->card();
    // Each visible row of the card shows something.
    const auto emptyRows = [&] {
        int empty = 0;
        // Only direct children count as rows. A deeper search would take the controls inside a row
        // for rows of their own.
        for (QWidget* holder : card->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!holder->isVisible())
                continue;
            bool shows = false;
            // One visible direct child is enough for a row to count as filled. A visible holder
            // with no visible child is the empty row this test looks for.
            for (QWidget* inner : holder->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                shows = shows || inner->isVisible();
            empty += shows ? 0 : 1;
        }
        return empty;
    };
    EXPECT_FALSE(days->isVisible());
    EXPECT_FALSE(days->parentWidget()->isVisible()) << "the row's holder goes with it";
    EXPECT_EQ(emptyRows(), 0);
    shootInEachMode(sheet, QStringLiteral("editor-daily"));

    auto* frequency = ui->require<QComboBox>("taskEdit_picker_frequency");
    const auto choose = [&](int index) {
        frequency->setCurrentIndex(index);
        // A change of index from code does not emit activated(), so the signal is sent as a user's
        // choice would send it.
        emit frequency->activated(index);
        UiDriver::settle();
    };
    choose(1); // Weekly
    EXPECT_TRUE(days->isVisible());
    EXPECT_EQ(emptyRows(), 0);
    choose(2); // Monthly
    // Going weekly and then monthly shows that the row also leaves after it has been shown, not
    // just when the sheet opens without it.
    EXPECT_FALSE(days->parentWidget()->isVisible());
    EXPECT_EQ(emptyRows(), 0);
}

// The editor's time reads hours and minutes in the clock the user chose,
// and turns with the setting while it is open.
TEST_F(TaskEditSheetTest, TheDueTimeShowsHoursAndMinutesInTheChosenClock)
{
    settings().set(QStringLiteral("use24HourTime"), true);
    MKTask t = task("t1", "Call");
    t.dueDate = day(2);
    t.dueTime = QStringLiteral("08:59");
    add({t});
    open(*published("t1"));
    auto* time = ui->require<QTimeEdit>("taskEdit_picker_dueTime");
    EXPECT_EQ(time->text(), QStringLiteral("08:59"));
    // The setting changes while the sheet is open, with no reload in between. The text turns from
    // "08:59" to "8:59 AM" while the value stays 8:59.
    settings().set(QStringLiteral("use24HourTime"), false);
    EXPECT_EQ(time->text(), QStringLiteral("8:59 AM"));
    EXPECT_EQ(time->time(), QTime(8, 59)) << "the time stays as it was";
    shootInEachMode(sheet, QStringLiteral("editor-time-12h"));
}

TEST_F(TaskEditSheetTest, WeekdayButtonsAndChecklistRowsEditTheForm)
{
    MKTask t = fullTask();
    add({t});
    open(*published("t1"));
    auto days = sheet->findChildren<QPushButton*>("taskEdit_button_dayOfWeek");
    ASSERT_EQ(days.size(), 7);
    // Index 2 is day 3, so the stored {1, 5} becomes {1, 3, 5} in sorted order. Index 0 is day 1,
    // and pressing it takes that day out again, which leaves {3, 5}.
    QTest::mouseClick(days[2], Qt::LeftButton);
    EXPECT_EQ(sheet->form().recurringDaysOfWeek, (QList<qint64>{1, 3, 5}));
    QTest::mouseClick(days[0], Qt::LeftButton);
    EXPECT_EQ(sheet->form().recurringDaysOfWeek, (QList<qint64>{3, 5}));

    auto toggles = sheet->findChildren<QAbstractButton*>("taskEdit_button_subtaskToggle");
    ASSERT_EQ(toggles.size(), 2);
    QTest::mouseClick(toggles[1], Qt::LeftButton);
    EXPECT_TRUE(sheet->form().subtasks[1].isCompleted);
    auto deletes = sheet->findChildren<QAbstractButton*>("taskEdit_button_subtaskDelete");
    QTest::mouseClick(deletes[0], Qt::LeftButton);
    // The removal is waited for, because the row's widgets need not be gone when the click
    // returns. The form and the widgets are checked apart, so a row left on screen would be
    // noticed.
    MK_TRY_COMPARE(sheet->form().subtasks.size(), 1);
    MK_TRY_COMPARE(sheet->findChildren<QWidget*>("taskEdit_field_subtaskTitle").size(), 1);
}

TEST_F(TaskEditSheetTest, ALinkRowOpensItsAddress)
{
    add({task("t1", "See https://example.com/page now")});
    open(*published("t1"));
    FormSection* links = sheet->section("Link");
    // Both parts are asserted, since the card is used right after and a null section would crash
    // the test.
    ASSERT_TRUE(links && links->isVisible());
    auto rows = links->card()->findChildren<QPushButton*>();
    ASSERT_EQ(rows.size(), 1);
    QTest::mouseClick(rows[0], Qt::LeftButton);
    // The desktop here records addresses instead of opening them. The recorded one has to end
    // before the blank, without the word "now" that follows in the title.
    ASSERT_EQ(desktop.openedUrls().size(), 1);
    EXPECT_EQ(desktop.openedUrls()[0], QUrl("https://example.com/page"));
}

TEST_F(TaskEditSheetTest, DeleteAsksFirstAndCancelKeepsTheTask)
{
    add({task("t1", "Doomed")});
    open(*published("t1"));
    ui->click("taskEdit_button_delete");
    // The presenter keeps the request and gives no answer until answer() is called, so the task is
    // still there while the question is open.
    ASSERT_EQ(confirmations.asked.size(), 1);
    const ConfirmationRequest& asked = confirmations.asked[0].request;
    EXPECT_EQ(asked.title, QStringLiteral("Delete Task"));
    EXPECT_EQ(asked.message, QStringLiteral("Are you sure you want to delete this task?"));
    EXPECT_EQ(asked.confirmIdentifier, QStringLiteral("taskEdit_button_deleteConfirm"));
    EXPECT_EQ(asked.cancelIdentifier, QStringLiteral("taskEdit_button_deleteCancel"));
    // A refusal has to leave the sheet open and usable, which the second click on Delete relies
    // on.
    confirmations.answer(false);
    EXPECT_TRUE(sheet->isVisible());
    ui->click("taskEdit_button_delete");
    confirmations.answer(true);
    EXPECT_FALSE(sheet->isVisible());
    settle();
    EXPECT_FALSE(published("t1"));
    // A deleted task leaves the published list and appears among the deleted ones, so both sides
    // are checked.
    EXPECT_EQ(store().deletedTasks().size(), 1);
}

TEST_F(TaskEditSheetTest, TheRealConfirmationCarriesTheIdentifiers)
{
    add({task("t1", "Doomed")});
    // No confirmation presenter is passed, so the sheet has to put up its own dialog, whose
    // buttons are then found among its children. The sheet presenter is left out as well, as
    // nothing here opens a picker.
    TaskEditSheet::Services services{&store(), &settings(), &cloud->clock(), &desktop, nullptr};
    sheet = new TaskEditSheet(services, *published("t1"), false);
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    // This test does not go through open(), so the fixture's driver is unset and a temporary one
    // does the click.
    UiDriver(sheet).click(QStringLiteral("taskEdit_button_delete"));
    QPushButton* confirm = nullptr;
    // The search sits inside the waited condition so that it is repeated until the button exists;
    // a single search could come before the dialog is up.
    MK_TRY_VERIFY((confirm = sheet->findChild<QPushButton*>("taskEdit_button_deleteConfirm")) != nullptr);
    // Heard by its text, never by its identifier.
    EXPECT_TRUE(hasSpokenName(confirm)) << spokenName(confirm).toStdString();
    // An ampersand in a button's text marks its shortcut letter and is not spoken, so it is taken
    // out before the comparison.
    EXPECT_EQ(spokenName(confirm), confirm->text().remove(QLatin1Char('&')));
    ASSERT_TRUE(sheet->findChild<QPushButton*>("taskEdit_button_deleteCancel"));
    QTest::mouseClick(confirm, Qt::LeftButton);
    MK_TRY_VERIFY(!sheet->isVisible());
    settle();
    EXPECT_FALSE(published("t1"));
}

TEST_F(TaskEditSheetTest, DuplicateAddsACopyAndCloses)
{
    add({task("t1", "Twice")});
    open(*published("t1"));
    ui->click("taskEdit_button_duplicate");
    EXPECT_FALSE(sheet->isVisible());
    settle();
    // Two tasks have to be left, the original and its copy, which also shows that duplicating does
    // not move or replace the first.
    EXPECT_EQ(store().tasks().size(), 2);
}

} // namespace
} // namespace mk::test
