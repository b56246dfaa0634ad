/*
 * Renders the calendar, the completed history, the trash and two message boxes to PNG files,
 * checking that the data arrives and the files save, not that the pictures look right. Each test
 * seeds the store, sets the appearance mode on the window, presents a screen there and hands the
 * window to shoot(). A screen is deleted before the next one is presented, so a picture shows a
 * single screen.
 */
#include "CalendarScreenFixture.h"

#include "ui/calendar/CalendarModel.h"
#include "ui/calendar/CalendarView.h"
#include "ui/calendar/CompletedHistoryView.h"
#include "ui/calendar/EmptyTrashButton.h"
#include "ui/calendar/HistoryModel.h"
#include "ui/calendar/HistoryTitleToggle.h"
#include "ui/components/ConfirmationPresenter.h"

#include <QDir>
#include <QMessageBox>

using namespace mk;
using namespace mk::test;

namespace {

// Pictures of the calendar, history and trash for people to look at;
// written only when MARROWICK_SHOTS names a folder (run under xvfb-run for
// real fonts).
class CalendarShotsTest : public CalendarScreenFixture {
protected:
    // The skip returns before the base set-up runs, so without a folder the fixture's window is
    // not built and the test body does not run.
    void SetUp() override
    {
        folder = qEnvironmentVariable("MARROWICK_SHOTS");
        if (folder.isEmpty())
            GTEST_SKIP() << "MARROWICK_SHOTS is not set";
        QDir().mkpath(folder);
        CalendarScreenFixture::SetUp();
        // present() sizes a screen from the window's rectangle at that moment, so this has to come
        // before the first present().
        window->resize(640, 820);
    }

    // Lets pending events and painting finish, then grabs the widget and saves it; the name
    // history-medium becomes calendar-history-medium.png in the folder. A failed save marks the
    // test failed but lets the remaining pictures be taken.
    void shoot(QWidget& widget, const QString& name)
    {
        UiDriver::settle(8);
        EXPECT_TRUE(widget.grab().save(QDir(folder).filePath("calendar-" + name + ".png")));
    }

    static MKTask titled(MKTask t, const QString& title)
    {
        t.title = title;
        return t;
    }

    static MKTask done(const QString& id, const QString& title, Timestamp at, std::optional<QString> project = {})
    {
        MKTask t = makeTask(id, title, at);
        t.isCompleted = true;
        t.completedAt = at;
        t.projectId = std::move(project);
        return t;
    }

    QString folder;
};

} // namespace

// The tasks give the grid different days to draw: the 2nd is overdue, the 5th holds four with one
// done, the 10th has one, the 12th three, and the 3rd and 24th have only finished ones.
TEST_F(CalendarShotsTest, MonthInEachMode)
{
    // Today is Thursday 5 March 2026.
    storeTasks({titled(due("late", berlin(2026, 3, 2, 9)), "Send the tax papers"),
                titled(due("t1", berlin(2026, 3, 5, 9), false, "09:30"), "Stand-up with the team"),
                titled(due("t2", berlin(2026, 3, 5, 12), false, "14:00"), "Call the plumber https://example.com/fix"),
                titled(due("t3", berlin(2026, 3, 5, 8), true, "08:00"), "Morning run"),
                titled(due("t4", berlin(2026, 3, 5, 18), false, {}, 1), "Buy groceries"),
                titled(due("one", berlin(2026, 3, 10, 9)), "Dentist"),
                titled(due("m1", berlin(2026, 3, 12, 9)), "Quarterly report"),
                titled(due("m2", berlin(2026, 3, 12, 10)), "Review slides"),
                titled(due("m3", berlin(2026, 3, 12, 11)), "Book flights"),
                titled(due("gone", berlin(2026, 3, 3, 9), true), "Water the plants"),
                titled(due("later", berlin(2026, 3, 24, 9), true), "Renew passport")});
    for (AppearanceMode mode : allAppearanceModes()) {
        setEnvironmentAppearanceMode(window.get(), mode);
        auto* view = present(new CalendarView(rows, &confirmations));
        shoot(*window, "month-" + rawValue(mode));
        delete view;
    }
    setEnvironmentAppearanceMode(window.get(), AppearanceMode::medium);
    auto* view = present(new CalendarView(rows, &confirmations));
    // Selected after present() because showing the screen selects today; the 18th has no task, so
    // the empty-day panel appears.
    view->model().selectDate(berlin(2026, 3, 18));
    shoot(*window, "empty-day-medium");
}

TEST_F(CalendarShotsTest, HistoryTrashAndTheirAlerts)
{
    // Moved on from the fixture's 5 March so that the completions below lie today, yesterday,
    // within the past week and back in January.
    cloud->clock().set(berlin(2026, 3, 20, 10));
    setEnvironmentAppearanceMode(window.get(), AppearanceMode::medium);
    put("mk_users/alice/projects/work", makeProject("work", "Work", 0, now()).toFirestoreData());
    put("mk_users/alice/projects/home", makeProject("home", "Home & garden", 1, now()).toFirestoreData());
    storeTasks({done("a", "Ship the release notes", berlin(2026, 3, 20, 8), "work"),
                done("b", "Pay the electricity bill", berlin(2026, 3, 20, 7)),
                done("c", "Fix the garden gate", berlin(2026, 3, 19, 17), "home"),
                done("d", "Read chapter 4", berlin(2026, 3, 16, 9)),
                done("e", "Plan the team offsite", berlin(2026, 3, 15, 9), "work"),
                done("f", "Winter tyres off", berlin(2026, 1, 12, 9), "home")});
    // The two projects reach the store asynchronously, and the history's filter chips need them,
    // so the picture waits for both.
    ASSERT_TRUE(QTest::qWaitFor([&] { return me->store->projects().size() == 2; }, 5000));
    auto* history = present(new CompletedHistoryView({rows, &alerts, &confirmations}, HistoryModel::kCompleted));
    shoot(*window, "history-medium");
    delete history;

    Project gone = makeProject("gone", "Old garden", 0, now());
    gone.isDeleted = true;
    put("mk_users/alice/projects/gone", gone.toFirestoreData());
    TaskTemplate tpl = makeTemplate("tpl", "Packing list", 0, now());
    tpl.icon = QStringLiteral("suitcase.fill");
    tpl.isDeleted = true;
    put("mk_users/alice/templates/tpl", tpl.toFirestoreData());
    MKTask trashedTask = makeTask("x", "Cancel the gym https://example.com/gym", now());
    trashedTask.isDeleted = true;
    trashedTask.deletedAt = now();
    storeTasks({trashedTask});
    ASSERT_TRUE(QTest::qWaitFor([&] { return me->store->deletedTemplates().size() == 1; }, 5000));

    auto* free = present(new CompletedHistoryView({rows, &alerts, &confirmations}, std::nullopt));
    QTest::mouseClick(free->titleToggle()->deletedButton(), Qt::LeftButton);
    // The toggle's weight moves gradually after the click; at 0 the switch is finished and the
    // picture shows no halfway state.
    ASSERT_TRUE(QTest::qWaitFor([&] { return free->titleToggle()->leftWeight() == 0; }, 2000));
    shoot(*window, "toggle-deleted-medium");
    delete free;

    for (AppearanceMode mode : {AppearanceMode::dark, AppearanceMode::light}) {
        setEnvironmentAppearanceMode(window.get(), mode);
        auto* trash = present(new CompletedHistoryView({rows, &alerts, &confirmations}, HistoryModel::kDeleted));
        shoot(*window, "trash-" + rawValue(mode));
        delete trash;
    }

    // The real dialogs.
    setEnvironmentAppearanceMode(window.get(), AppearanceMode::medium);
    // Built without presenters, the screen puts up real message boxes, which the searches below
    // find among the window's children.
    auto* trash = present(new CompletedHistoryView({rows, nullptr, nullptr}, HistoryModel::kDeleted));
    shoot(*window, "trash-medium");
    trash->askEmptyTrash();
    QMessageBox* confirm = nullptr;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (confirm = window->findChild<QMessageBox*>()) && confirm->isVisible(); }, 3000));
    shoot(*confirm, "empty-trash-confirmation");
    // Cancels, so nothing is deleted, and closes this box before the next search, which would
    // otherwise accept it as the alert.
    confirm->reject();
    UiDriver::settle();
    // Raises the refusal straight in the store instead of provoking one. The history screen, which
    // handles refusals while shown, answers with its own box, whereas the window's presenter would
    // only record it.
    me->store->setPermissionError(QStringLiteral("You don't have permission to edit tasks in this project."));
    QMessageBox* alert = nullptr;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (alert = window->findChild<QMessageBox*>()) && alert->isVisible(); }, 3000));
    shoot(*alert, "couldnt-delete");
}
