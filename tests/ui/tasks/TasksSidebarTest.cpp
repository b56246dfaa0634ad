/*
 * Clicks real task rows in the sidebar shell and checks that a title edited in the sheet reaches
 * the store. The fixture builds the editor presenter, services() puts it among the shell's row
 * services, and the sheet a click opens is then looked up in the same recording presenter. One
 * view serves both halves of the test, and the selection in the shared navigation model decides
 * which screen it shows.
 */
#include "ui/tasks/TasksFixture.h"

#include "support/ComponentFakes.h"
#include "support/ShellFakes.h"
#include "support/UiDriver.h"
#include "ui/components/TaskListView.h"
#include "ui/navigation/MacNavModel.h"
#include "ui/shell/MacSidebarRootView.h"
#include "ui/tasks/AllTasksView.h"
#include "ui/tasks/TaskEditSheet.h"
#include "ui/tasks/TaskEditSheetPresenter.h"
#include "ui/today/TodayView.h"

#include <QLineEdit>

namespace mk::test {
namespace {

// The Tasks section shows All Tasks, and a click on a task on Today or on
// All Tasks opens the editor sheet, whose Save writes through the store.
class TasksSidebarTest : public TasksFixture {
protected:
    // The editor has to exist before services() is called, because that call copies out its raw
    // pointer.
    void SetUp() override
    {
        TasksFixture::SetUp();
        editor = std::make_unique<TaskEditSheetPresenter>(TaskRowServices{&store(), &settings(), nullptr, &sheets,
                                                                          nullptr, &scheduler, nullptr, &cloud->clock(),
                                                                          nullptr},
                                                          &window);
    }

    ShellServices services()
    {
        ShellServices s{nullptr, nullptr, &shellStore, &nav, &settings(), shellLog.get()};
        s.firestore = &store();
        s.sheets = &sheets;
        s.scheduler = &scheduler;
        s.rows.clock = &cloud->clock();
        s.rows.sheets = &sheets;
        s.rows.store = &store();
        s.rows.settings = &settings();
        s.rows.editor = editor.get();
        return s;
    }

    // A failed ASSERT in this helper ends only the helper; the test body carries on with the
    // failure recorded.
    void clickRow(TaskListView* list, const QString& id)
    {
        QWidget* row = list->widgetFor(id);
        ASSERT_TRUE(row) << id.toStdString();
        QWidget* content = row->findChild<QWidget*>(QStringLiteral("taskRowContent"));
        ASSERT_TRUE(content);
        // The point is taken from the content's current size: 300 wide and 40 high gives (296,
        // 20).
        QTest::mouseClick(content, Qt::LeftButton, Qt::NoModifier, QPoint(content->width() - 4, content->height() / 2));
        UiDriver::settle(10);
    }

    void renameInOpenEditor(const QString& title)
    {
        auto* sheet = sheets.open<TaskEditSheet>();
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
        UiDriver driver(sheet);
        // The whole old title is selected so that the typed text replaces it.
        driver.require<QLineEdit>("taskEdit_field_title")->selectAll();
        driver.type("taskEdit_field_title", title);
        driver.click("taskEdit_button_save");
        UiDriver::settle(10);
        settle();
    }

    // Declared before shellLog, whose initializer uses it; members are built in declaration order.
    Settings logSettingsForShell;
    std::unique_ptr<DiagnosticLog> shellLog = quietLog(logSettingsForShell);
    FakeShellStore shellStore;
    MacNavModel nav;
    ManualScheduler scheduler;
    RecordingSheetPresenter sheets;
    QWidget window;
    // Declared last, so it is destroyed first, while the sheets, scheduler and window it points to
    // still exist.
    std::unique_ptr<TaskEditSheetPresenter> editor;
};

TEST_F(TasksSidebarTest, ClicksOnTodayAndAllTasksOpenTheEditor)
{
    MKTask dueToday = task("t1", "Due today", 1);
    dueToday.dueDate = day(0, 18);
    add({dueToday});
    MacSidebarRootView view(services());
    view.resize(1200, 800);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    auto* today = qobject_cast<TodayView*>(view.detailScreen());
    ASSERT_TRUE(today);
    clickRow(today->list(), "t1");
    renameInOpenEditor("Renamed on Today");
    EXPECT_EQ(published("t1")->title, QStringLiteral("Renamed on Today"));

    nav.setSelection(MacSidebarItem::tasks);
    UiDriver::settle(10);
    // The screen is fetched again after the switch; the cast gives null unless All Tasks is now
    // the one shown.
    auto* all = qobject_cast<AllTasksView*>(view.detailScreen());
    ASSERT_TRUE(all);
    clickRow(all->list(), "t1");
    renameInOpenEditor("Renamed on All Tasks");
    EXPECT_EQ(published("t1")->title, QStringLiteral("Renamed on All Tasks"));
}

} // namespace
} // namespace mk::test
