// The sidebar builds the Today screen for its Today section when a store is
// there, and the menu's search request reaches it from any section.
#include "TodayTestKit.h"
#include "store/StoreParts.h"
#include "store/TaskCompletion.h"
#include "support/ShellFakes.h"
#include "ui/components/FreshLaunchToast.h"
#include "ui/components/TaskListView.h"
#include "ui/shell/MacSidebarRootView.h"
#include "ui/shell/PlaceholderScreen.h"
#include "ui/today/SearchView.h"
#include "ui/today/TodayView.h"

#include <QPushButton>
#include <QTest>

using namespace mk;
using namespace mk::test;

namespace {

// The fakes are members here while each sidebar is a local of its test, so a view is gone before
// the objects its services point to.
class TodaySidebarTest : public TodayTest {
protected:
    // Ann's session is opened with either argument, because the settings come from it; the flag
    // decides only whether the shell is handed her store.
    ShellServices services(bool withStore)
    {
        // These values are filled in by position, so their order must follow the declaration of
        // ShellServices.
        ShellServices s{nullptr, nullptr, &shellStore, &nav, ann().settings.get(), shellLog.get()};
        if (withStore)
            s.firestore = ann().store.get();
        s.sheets = &sheets;
        s.scheduler = &scheduler;
        return s;
    }

    // Declared before shellLog, whose initialiser uses it: members are built in the order they are
    // declared.
    Settings logSettingsForShell;
    std::unique_ptr<DiagnosticLog> shellLog = quietLog(logSettingsForShell);
    FakeShellStore shellStore;
    RecordingSheetPresenter sheets;
};

} // namespace

TEST_F(TodaySidebarTest, TodayIsTheRealScreenWithAStoreAndAPlaceholderWithout)
{
    {
        // The block destroys this sidebar before the next one is built over the same nav and shell
        // store.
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
    // Leaving Today first gives the later check its meaning: a TodayView found after the request
    // can only come from the switch it made.
    nav.setSelection(MacSidebarItem::projects);
    ASSERT_EQ(qobject_cast<TodayView*>(view.detailScreen()), nullptr);

    nav.requestSearch();
    settle();
    EXPECT_NE(qobject_cast<TodayView*>(view.detailScreen()), nullptr);
    int open = 0;
    // A recorded sheet pointer may be null, so it is tested before the cast. Each visible search
    // adds one to the sum, so a request answered twice would give 2.
    for (const auto& sheet : sheets.sheets)
        open += sheet && qobject_cast<SearchView*>(sheet.data()) && sheet->isVisible();
    EXPECT_EQ(open, 1);
    sheets.open<SearchView>()->doneButton()->click();
    // Going away and back shows Today once more, where a request still pending would open a second
    // search.
    nav.setSelection(MacSidebarItem::projects);
    nav.setSelection(MacSidebarItem::today);
    settle();
    EXPECT_EQ(sheets.open<SearchView>(), nullptr) << "the request was consumed";
}

// Today's model is kept while another section shows. Opened again after
// edits here and elsewhere, a setting changed and the screen left with its
// filter strip, Today shows what a screen made afresh shows; opened again
// after nothing changed, it computes nothing.
TEST_F(TodaySidebarTest, TodayOpenedAgainShowsWhatAScreenMadeAfreshShows)
{
    // Three tasks are due today and "d" tomorrow, so "d" can be listed only once upcoming tasks
    // are included.
    putOwn({task("a", 0, "Alpha"), task("b", 0, "Beta"), task("c", 0, "Gamma"), task("d", 1, "Delta")});
    ShellServices shell = services(true);
    shell.rows.clock = &cloud->clock();
    MacSidebarRootView view(shell);
    view.resize(1200, 800);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    auto* first = qobject_cast<TodayView*>(view.detailScreen());
    ASSERT_NE(first, nullptr);
    // The model's address is what gets compared later; the view itself is not used again after the
    // section changes.
    TodayModel* kept = &first->model();
    kept->setShowFilterBar(true);

    nav.setSelection(MacSidebarItem::projects);
    settle();
    const auto a = find(ann().store->tasks(), "a");
    ASSERT_TRUE(a.has_value());
    ann().store->parts().completion.completeTask(*a);
    // This write goes to the database and not through Ann's store, so it reaches the model only by
    // way of the store's listener, which settle() lets run.
    putTask("mk_users/ann/tasks/e", task("e", 0, "Epsilon"));
    ann().settings->set(todayKeys::includeUpcoming, true);
    settle();
    nav.setSelection(MacSidebarItem::today);
    settle();

    auto* again = qobject_cast<TodayView*>(view.detailScreen());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(&again->model(), kept) << "the model is kept across sections";
    TodayView::Services made;
    made.store = FirestoreTodayStore::over(*ann().store);
    made.settings = ann().settings.get();
    made.nav = &nav;
    // The shell's row services, with the pinned clock, are copied first and completed afterwards;
    // copying them later would overwrite the fields set below.
    made.rows = shell.rows;
    made.rows.store = ann().store.get();
    made.rows.settings = made.settings;
    made.rows.scheduler = &scheduler;
    made.rows.sheets = &sheets;
    const TodayView fresh(made);
    EXPECT_EQ(again->model().showFilterBar(), fresh.model().showFilterBar());
    QStringList shown;
    QStringList expected;
    for (int i = 0; i < again->list()->entryCount(); ++i)
        shown.append(again->list()->keyAt(i));
    for (int i = 0; i < fresh.list()->entryCount(); ++i)
        expected.append(fresh.list()->keyAt(i));
    EXPECT_EQ(shown, expected);
    // Two equal lists could both be wrong, so each change is checked by itself: "e" arrived, "a"
    // was completed, and "d" came in with the upcoming setting.
    EXPECT_TRUE(shown.contains("e") && !shown.contains("a") && shown.contains("d")) << shown.join(' ').toStdString();

    // The counters are read after the first return to Today, so the work of catching up with the
    // edits is left out.
    const quint64 recomputes = kept->fullRecomputes();
    const quint64 walks = kept->rowWalks() + kept->entriesCompared();
    nav.setSelection(MacSidebarItem::projects);
    settle();
    nav.setSelection(MacSidebarItem::today);
    settle();
    EXPECT_EQ(kept->fullRecomputes(), recomputes);
    EXPECT_EQ(kept->rowWalks() + kept->entriesCompared(), walks);
}
