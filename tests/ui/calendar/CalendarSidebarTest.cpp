#include "CalendarScreenFixture.h"

#include "support/ShellFakes.h"
#include "ui/calendar/CalendarView.h"
#include "ui/calendar/CompletedHistoryView.h"
#include "ui/calendar/HistoryModel.h"
#include "ui/navigation/MacNavModel.h"
#include "ui/shell/MacSidebarRootView.h"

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
        nav.setSelection(c.item);
        auto* history = qobject_cast<CompletedHistoryView*>(sidebar->detailScreen());
        ASSERT_NE(history, nullptr) << c.title.toStdString();
        EXPECT_EQ(history->model().viewMode(), c.mode);
        ASSERT_NE(history->pinnedTitle(), nullptr);
        EXPECT_EQ(history->pinnedTitle()->text(), c.title);
    }
}
