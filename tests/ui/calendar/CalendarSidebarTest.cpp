/*
 * Checks that the app's navigation leads to the calendar, history and trash screens. A sidebar
 * view is built over a fake shell store but with the signed-in user's real store and the fixture's
 * row services. One test changes the navigation model's selection and reads the sidebar's detail
 * screen; the other goes through the button on the Today screen.
 */
#include "CalendarScreenFixture.h"

#include "support/ShellFakes.h"
#include "ui/calendar/CalendarModel.h"
#include "ui/calendar/CalendarView.h"
#include "ui/calendar/CompletedHistoryView.h"
#include "ui/calendar/HistoryModel.h"
#include "ui/navigation/MacNavModel.h"
#include "ui/shell/MacSidebarRootView.h"
#include "ui/today/TodayView.h"

#include <QToolButton>

#include <QLabel>

using namespace mk;
using namespace mk::test;

namespace {

class CalendarSidebarTest : public CalendarScreenFixture {};

} // namespace

TEST_F(CalendarSidebarTest, SidebarSectionsBuildTheCalendarHistoryAndTrash)
{
    FakeShellStore shellStore;
    MacNavModel nav;
    auto shellLog = quietLog(*me->settings);
    ShellServices services{nullptr, nullptr, &shellStore, &nav, me->settings.get(), shellLog.get()};
    services.firestore = me->store.get();
    services.alerts = &alerts;
    services.rows = rows;
    auto* sidebar = present(new MacSidebarRootView(services));

    nav.setSelection(MacSidebarItem::calendar);
    EXPECT_NE(qobject_cast<CalendarView*>(sidebar->detailScreen()), nullptr);

    struct Case {
        MacSidebarItem item;
        QString title;
        QString mode;
    };
    for (const Case& c : {Case{MacSidebarItem::history, "Completed", HistoryModel::kCompleted},
                          Case{MacSidebarItem::trash, "Trash", HistoryModel::kDeleted}}) {
        // The detail screen is read right after the selection changes, with no event loop turn
        // between, so the sidebar has to swap it synchronously. History and trash are the same
        // view class, told apart by the mode it is pinned to.
        nav.setSelection(c.item);
        auto* history = qobject_cast<CompletedHistoryView*>(sidebar->detailScreen());
        ASSERT_NE(history, nullptr) << c.title.toStdString();
        EXPECT_EQ(history->model().viewMode(), c.mode);
        ASSERT_NE(history->pinnedTitle(), nullptr);
        EXPECT_EQ(history->pinnedTitle()->text(), c.title);
    }
}

TEST_F(CalendarSidebarTest, TodaysCalendarButtonOpensTheCalendar)
{
    FakeShellStore shellStore;
    MacNavModel nav;
    auto shellLog = quietLog(*me->settings);
    ShellServices services{nullptr, nullptr, &shellStore, &nav, me->settings.get(), shellLog.get()};
    services.firestore = me->store.get();
    services.alerts = &alerts;
    services.rows = rows;
    auto* sidebar = present(new MacSidebarRootView(services));
    // No selection was made, so this relies on Today being the sidebar's starting screen.
    auto* today = qobject_cast<TodayView*>(sidebar->detailScreen());
    ASSERT_NE(today, nullptr);
    QTest::mouseClick(today->calendarButton(), Qt::LeftButton);
    UiDriver::settle();
    // Searched for beneath the Today screen, because the button opens the calendar inside it.
    auto* calendarScreen = today->findChild<CalendarView*>();
    ASSERT_NE(calendarScreen, nullptr);
    EXPECT_TRUE(calendarScreen->isVisible());
    EXPECT_EQ(calendarScreen->model().selectedDate(), berlin(2026, 3, 5));
}
