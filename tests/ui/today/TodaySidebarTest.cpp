// The sidebar builds the Today screen for its Today section when a store is
// there, and the menu's search request reaches it from any section.
#include "TodayTestKit.h"
#include "support/ShellFakes.h"
#include "ui/components/FreshLaunchToast.h"
#include "ui/shell/MacSidebarRootView.h"
#include "ui/shell/PlaceholderScreen.h"
#include "ui/today/SearchView.h"
#include "ui/today/TodayView.h"

#include <QPushButton>
#include <QTest>

using namespace mk;
using namespace mk::test;

namespace {

class TodaySidebarTest : public TodayTest {
protected:
    ShellServices services(bool withStore)
    {
        ShellServices s{nullptr, nullptr, &shellStore, &nav, ann().settings.get(), shellLog.get()};
        if (withStore)
            s.firestore = ann().store.get();
        s.sheets = &sheets;
        s.scheduler = &scheduler;
        return s;
    }

    Settings logSettingsForShell;
    std::unique_ptr<DiagnosticLog> shellLog = quietLog(logSettingsForShell);
    FakeShellStore shellStore;
    RecordingSheetPresenter sheets;
};

} // namespace

TEST_F(TodaySidebarTest, TodayIsTheRealScreenWithAStoreAndAPlaceholderWithout)
{
    {
        MacSidebarRootView bare(services(false));
        EXPECT_NE(qobject_cast<PlaceholderScreen*>(bare.detailScreen()), nullptr);
    }
    MacSidebarRootView view(services(true));
    view.resize(1200, 800);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    EXPECT_NE(qobject_cast<TodayView*>(view.detailScreen()), nullptr);
    ASSERT_NE(view.launchToast(), nullptr);
    EXPECT_EQ(view.launchToast()->objectName(), "freshLaunchToast");
    EXPECT_FALSE(view.launchToast()->isShown()) << "no session restored";
}

TEST_F(TodaySidebarTest, TheSearchCommandSwitchesToTodayAndOpensSearchOnce)
{
    MacSidebarRootView view(services(true));
    view.resize(1200, 800);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    nav.setSelection(MacSidebarItem::projects);
    ASSERT_EQ(qobject_cast<TodayView*>(view.detailScreen()), nullptr);

    nav.requestSearch();
    settle();
    EXPECT_NE(qobject_cast<TodayView*>(view.detailScreen()), nullptr);
    int open = 0;
    for (const auto& sheet : sheets.sheets)
        open += sheet && qobject_cast<SearchView*>(sheet.data()) && sheet->isVisible();
    EXPECT_EQ(open, 1);
    sheets.open<SearchView>()->doneButton()->click();
    nav.setSelection(MacSidebarItem::projects);
    nav.setSelection(MacSidebarItem::today);
    settle();
    EXPECT_EQ(sheets.open<SearchView>(), nullptr) << "the request was consumed";
}
