/*
 * Drives the sidebar window and its model on fakes and checks what a user would meet: row order,
 * selection, detail screens, the friend banner, the launch toast and label colours. The fixture
 * lends each test a store, a navigation model, settings and a log through services(), and the view
 * is built on those. A click on a row changes nav.selection(), and the view answers with the
 * section's screen; tests also change nav or the store directly and expect the view to follow.
 * Where the order of store calls matters, SidebarModel is built without a window and store.calls
 * is read.
 */
#include "support/AccessibleTree.h"
#include "support/ShellFakes.h"
#include "support/UiDriver.h"
#include "ui/components/FreshLaunchToast.h"
#include "ui/components/LineLimitedLabel.h"
#include "ui/components/PushedPages.h"
#include "ui/navigation/MacNavModel.h"
#include "ui/shell/MacSidebarRootView.h"
#include "ui/shell/PlaceholderScreen.h"
#include "ui/shell/SidebarModel.h"
#include "ui/shell/SidebarRowButton.h"
#include "ui/theme/HexColor.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace mk;
using mk::test::UiDriver;

// settingsLines() counts by this text, so it must match the logged line to the letter.
const QString kSettingsLine = QStringLiteral("info|settings|mac sidebar settings selected");

// The name serves as the id too, so requests made for one test need different names to count as
// different people.
FriendRequest request(const QString& from)
{
    FriendRequest r;
    r.id = from;
    r.fromDisplayName = from;
    return r;
}

class SidebarTest : public ::testing::Test {
protected:
    void SetUp() override { log = test::quietLog(settings); }
    // Lends pointers to the fixture's members, so a view built on them must end before the fixture
    // does. The first two, an auth service and an account session in the main window tests, are
    // null: the sidebar is built without either.
    ShellServices services() { return {nullptr, nullptr, &store, &nav, &settings, log.get()}; }
    int settingsLines() const { return test::logLines(*log).count(kSettingsLine); }

    // Declared before the log that is made from it, so it is destroyed after the log.
    Settings settings;
    std::unique_ptr<DiagnosticLog> log;
    test::FakeShellStore store;
    MacNavModel nav;
};

TEST_F(SidebarTest, ElevenRowsInOrderWithIdentifiersInAFixedColumn)
{
    MacSidebarRootView view(services());
    view.resize(1400, 700);
    view.show();
    UiDriver ui(&view);
    const QStringList ids{"today",   "tasks", "projects", "calendar", "notes",   "templates",
                          "friends", "stats", "history",  "trash",    "settings"};
    const QStringList titles{"Today",   "Tasks", "Projects", "Calendar", "Notes",   "Templates",
                             "Friends", "Stats", "History",  "Trash",    "Settings"};
    // Starts below zero so that a first row at the very top, y = 0, still passes the strict
    // comparison.
    int lastY = -1;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const QString& raw = ids[i];
        auto* row = ui.require<SidebarRowButton>("mac_sidebar_" + raw);
        ASSERT_NE(row, nullptr);
        // Found by its identifier, heard by its title.
        EXPECT_EQ(test::spokenName(row), titles[i]);
        // Measured in the view's coordinates, because a row's own y counts only from its parent.
        const int y = row->mapTo(&view, QPoint()).y();
        EXPECT_GT(y, lastY) << raw.toStdString();
        lastY = y;
    }
    // The loop finds just the rows it names; this count catches an extra one.
    EXPECT_EQ(view.findChildren<SidebarRowButton*>().size(), 11);
    EXPECT_EQ(ui.require("mac_sidebar_column")->width(), 220);
    // The window loses 500 pixels of width and the column none of its 220.
    view.resize(900, 600);
    UiDriver::settle();
    EXPECT_EQ(ui.require("mac_sidebar_column")->width(), 220);
}

TEST_F(SidebarTest, RowsSelectSectionsAndEachSwitchBuildsTheScreenAnew)
{
    MacSidebarRootView view(services());
    view.show();
    UiDriver ui(&view);
    EXPECT_TRUE(view.row(MacSidebarItem::today)->isSelectedRow());
    EXPECT_NE(ui.find("placeholder_today"), nullptr);

    ui.click("mac_sidebar_projects");
    EXPECT_EQ(nav.selection(), MacSidebarItem::projects);
    // A QPointer turns null when its widget is destroyed, which tells a screen that was deleted
    // from one merely hidden.
    QPointer<QWidget> projects = view.detailScreen();
    EXPECT_EQ(qobject_cast<PlaceholderScreen*>(projects.data())->name(), "Projects");
    EXPECT_TRUE(view.row(MacSidebarItem::projects)->isSelectedRow());
    EXPECT_FALSE(view.row(MacSidebarItem::today)->isSelectedRow());

    // Leaving and coming back is what builds the screen anew; a second click on the chosen row
    // would keep it, as the next test shows.
    ui.click("mac_sidebar_templates");
    ui.click("mac_sidebar_projects");
    EXPECT_TRUE(projects.isNull());
    EXPECT_NE(ui.find("placeholder_projects"), nullptr);

    // The menus change the selection too.
    nav.setSelection(MacSidebarItem::trash);
    EXPECT_NE(ui.find("placeholder_trash"), nullptr);
}

// A click on the item already chosen takes its screen back to its list: a
// page pushed on the screen's navigation stack goes, the screen stays.
TEST_F(SidebarTest, ClickingTheChosenItemGoesBackToItsList)
{
    MacSidebarRootView view(services());
    view.show();
    UiDriver ui(&view);
    ui.click("mac_sidebar_projects");
    QPointer<QWidget> screen = view.detailScreen();
    ASSERT_TRUE(screen);
    // A stack put in by hand and marked as the screen's navigation stack: page 0 is the list, page
    // 1 the pushed page, which is the one showing when the row is clicked.
    auto* stack = new QStackedWidget(screen);
    markNavigationStack(*stack);
    stack->addWidget(new QLabel(QStringLiteral("list")));
    QPointer<QWidget> pushed = new QLabel(QStringLiteral("a project"));
    stack->addWidget(pushed);
    stack->setCurrentWidget(pushed);

    ui.click("mac_sidebar_projects");
    // A widget released with deleteLater lives until its DeferredDelete event is handled. Sending
    // those events now lets the check on the pushed page see it gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view.detailScreen(), screen.data()) << "the same screen, not built anew";
    EXPECT_EQ(stack->count(), 1);
    EXPECT_EQ(stack->currentIndex(), 0);
    EXPECT_TRUE(pushed.isNull());
    EXPECT_EQ(nav.selection(), MacSidebarItem::projects);

    // At its list already, a second click changes nothing.
    ui.click("mac_sidebar_projects");
    EXPECT_EQ(view.detailScreen(), screen.data());
}

// Every row shows without scrolling in a short window (a small screen at a
// large scale): the gaps close up first; with room they are the full 8.
TEST_F(SidebarTest, EveryRowShowsInAShortWindow)
{
    MacSidebarRootView view(services());
    UiDriver ui(&view);
    auto* list = ui.require<QScrollArea>("mac_sidebar_list");
    // One height with room to spare, then two short ones, on the same view, so the gaps have to
    // shrink as the window does.
    for (const int height : {800, 560, 540}) {
        SCOPED_TRACE(height);
        view.resize(1000, height);
        view.show();
        UiDriver::settle();
        auto* settingsRow = ui.require<SidebarRowButton>("mac_sidebar_settings");
        // The lower edge of the last row, in the coordinates of the visible part of the list. If
        // this row fits, those above it fit too.
        const int bottom = settingsRow->mapTo(list->viewport(), QPoint(0, settingsRow->height())).y();
        EXPECT_LE(bottom, list->viewport()->height()) << "Settings is cut";
        // A maximum of 0 means the list has nothing to scroll.
        EXPECT_EQ(list->verticalScrollBar()->maximum(), 0);
    }
    // Growing back from 540 checks that the gaps open again and do not stay closed up.
    view.resize(1000, 800);
    UiDriver::settle();
    const auto* today = view.row(MacSidebarItem::today);
    const auto* tasks = view.row(MacSidebarItem::tasks);
    EXPECT_EQ(tasks->y() - (today->y() + today->height()), 8);
}

TEST_F(SidebarTest, FriendRequestBannerTextAndClick)
{
    // No request gives no text at all, one gives the sender's name, and from two on only the
    // number is told.
    EXPECT_EQ(SidebarModel::friendBannerText({}), std::nullopt);
    EXPECT_EQ(SidebarModel::friendBannerText({request("Ann")}), "Ann wants to be friends");
    EXPECT_EQ(SidebarModel::friendBannerText({request("Ann"), request("Bo")}), "2 friend requests");

    MacSidebarRootView view(services());
    // A child of a hidden window never counts as visible, so without this the banner could not
    // pass the later check.
    view.show();
    UiDriver ui(&view);
    auto* banner = ui.require<QPushButton>("mac_sidebar_friendRequestBanner");
    EXPECT_FALSE(banner->isVisible());
    // The banner must follow the store at once: no events are run between this change and the
    // check.
    store.setPending({request("Ann")});
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(ui.require<LineLimitedLabel>("mac_sidebar_friendRequestBanner_text")->text(), "Ann wants to be friends");
    ui.click("mac_sidebar_friendRequestBanner");
    EXPECT_EQ(nav.selection(), MacSidebarItem::friends);
}

// The launch toast sits at the bottom centre unless a screen keeps a control
// there (the input bar); then it rises above it. Lists that scroll do not
// count: their rows move out from under it.
TEST_F(SidebarTest, TheLaunchToastCoversNoControlAtTheBottom)
{
    MacSidebarRootView view(services());
    view.resize(1000, 700);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    UiDriver::settle();
    FreshLaunchToast* toast = view.launchToast();
    ASSERT_NE(toast, nullptr);
    const int restingBottom = toast->geometry().bottom();
    // QRect::bottom() is the last row inside the rectangle, hence the 1: in a view 700 high that
    // row is 699, and 24 above it is 675. The toast's widget reaches kShadowRoom further down than
    // that.
    EXPECT_EQ(restingBottom, view.height() - 1 - 24 + FreshLaunchToast::kShadowRoom);

    QWidget* screen = view.detailScreen();
    auto* list = new QScrollArea(screen);
    auto* rows = new QWidget;
    rows->resize(400, 2000);
    auto* rowButton = new QPushButton(QStringLiteral("row"), rows);
    // One button as tall as the whole list lies under the toast wherever it goes. If buttons in a
    // scrolling list counted, the toast would have to leave the bottom altogether.
    rowButton->setGeometry(0, 0, 400, 2000);
    list->setWidget(rows);
    list->setGeometry(QRect(QPoint(0, 0), screen->size()));
    // A child added to a parent that is already showing stays hidden until it is shown itself.
    list->show();
    auto* field = new QLineEdit(screen);
    // Covers the band from 60 to 20 pixels above the screen's bottom, across its full width, so
    // the toast cannot avoid it by moving sideways.
    field->setGeometry(0, screen->height() - 60, screen->width(), 40);
    field->show();
    // One pixel more is enough for a resize event, which arrives with the field already in place.
    view.resize(1000, 701);
    UiDriver::settle();

    const QRect fieldRect(field->mapTo(&view, QPoint(0, 0)), field->size());
    EXPECT_FALSE(toast->geometry().intersects(fieldRect));
    EXPECT_LT(toast->geometry().bottom(), fieldRect.top());
    EXPECT_GT(toast->geometry().bottom(), fieldRect.top() - 40) << "just above the field, not far up";
    // Centres are whole pixels, so an odd and an even width can differ by one.
    EXPECT_NEAR(toast->geometry().center().x(), QRect(QPoint(), view.size()).center().x(), 1);
}

// Sizes are device-independent pixels, so the banner wraps where the design
// says it does: a name of ordinary length fits on two lines, a longer one is
// cut with an ellipsis on the second line, never sliced through a line.
TEST_F(SidebarTest, TheFriendBannerShowsAtMostTwoWholeLines)
{
    MacSidebarRootView view(services());
    view.resize(1000, 640);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    LineLimitedLabel* text = view.bannerText();
    // pixelSize() is -1 for a font set in points, so this also proves the size does not depend on
    // the display's resolution.
    EXPECT_EQ(text->font().pixelSize(), 12);
    EXPECT_EQ(view.findChild<QLabel*>("mac_sidebar_text_title")->font().pixelSize(), 20);

    // lines is how many the label draws, elided whether the last one ends in an ellipsis. The last
    // name has no space to break at and must still be cut to two lines.
    struct Case {
        QList<FriendRequest> pending;
        int lines;
        bool elided;
    } const cases[] = {
        {{request("Ann"), request("Bo")}, 1, false},
        {{request("Bo Fairweather")}, 2, false},
        {{request("Maximilian Alexander Bartholomew Fairweather-Montgomery")}, 2, true},
        {{request("Supercalifragilisticexpialidociousandthensomemoreletters")}, 2, true},
    };
    for (const Case& c : cases) {
        // Each case has at least one request, so there is always a text to take out of the
        // optional.
        const QString full = *SidebarModel::friendBannerText(c.pending);
        SCOPED_TRACE(full.toStdString());
        store.setPending(c.pending);
        auto* banner = view.findChild<QPushButton*>("mac_sidebar_friendRequestBanner");
        // Every line drawn is whole: once laid out, the label is as tall as
        // its lines.
        const QFontMetrics metrics(text->font());
        // The first line needs the font's height and each further one a line spacing: two lines
        // take lineSpacing() + height().
        const int linesHeight = (c.lines - 1) * metrics.lineSpacing() + metrics.height();
        // The label gets its final height only after layout events have run, so this polls for up
        // to two seconds instead of checking once.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return banner->isVisible() && text->shownLines().size() == c.lines && text->height() >= linesHeight;
            },
            2000))
            << text->shownLines().join(u'|').toStdString() << " in " << text->height() << " pixels";
        const QStringList lines = text->shownLines();
        EXPECT_EQ(lines.last().endsWith(QChar(0x2026)), c.elided) << lines.join(u'|').toStdString();
        // Three letters are enough to show that the text starts at its beginning, wherever the
        // line happens to break.
        EXPECT_TRUE(full.startsWith(lines.first().left(3)));
        // The label lies inside the banner, which lies inside the column.
        const QRect inBanner(text->mapTo(banner, QPoint()), text->size());
        EXPECT_TRUE(banner->rect().contains(inBanner));
        const QWidget* column = view.findChild<QWidget*>("mac_sidebar_column");
        EXPECT_TRUE(column->rect().contains(QRect(banner->mapTo(column, QPoint()), banner->size())));
        // A screen reader gets the whole sentence even when the drawn one is cut.
        EXPECT_EQ(text->accessibleName(), full);
        // On a real display, MARROWICK_SCREENSHOT_DIR keeps a picture of each
        // banner for a look by eye.
        if (const QString dir = qEnvironmentVariable("MARROWICK_SCREENSHOT_DIR"); !dir.isEmpty()) {
            UiDriver::settle();
            view.screen()
                ->grabWindow(view.winId())
                .save(dir + QStringLiteral("/sidebar-friend-banner-%1.png").arg(&c - cases + 1));
        }
    }
}

TEST_F(SidebarTest, RowLabelColoursByModeAndSelection)
{
    struct Case {
        AppearanceMode mode;
        bool selected;
        QString rgb;
        double alpha;
    };
    const Case cases[] = {
        {AppearanceMode::dark, true, "#ffffff", 1.0},    {AppearanceMode::light, true, "#ffffff", 1.0},
        {AppearanceMode::dark, false, "#ffffff", 0.70},  {AppearanceMode::medium, false, "#ffffff", 0.80},
        {AppearanceMode::light, false, "#111827", 0.72},
    };
    for (const Case& c : cases) {
        const QColor color = SidebarModel::rowLabelColor(c.mode, c.selected);
        // name() leaves out the alpha, which is why that is checked apart.
        EXPECT_EQ(color.name(), c.rgb);
        // QColor keeps alpha as an integer, so 0.70 does not come back exactly.
        EXPECT_NEAR(color.alphaF(), c.alpha, 0.005);
    }
    EXPECT_EQ(SidebarModel::bottomColor(AppTheme::nova, AppearanceMode::light),
              colorFromHex(palette(AppTheme::nova).lightBottom));
}

TEST_F(SidebarTest, AppearStartsListeningOnlyWhenNothingLoadedThenChecksStreak)
{
    SidebarModel model(store, nav, *log);
    model.appeared();
    // The extra parentheses keep the macro from reading the comma in the list as one between its
    // arguments.
    EXPECT_EQ(store.calls, (QStringList{"startListening", "checkStreakOnOpen"}));
    store.calls.clear();
    // Sets the field without the notice that setLoaded() gives, which would add the first-data
    // calls to the list.
    store.loaded = true;
    model.appeared();
    EXPECT_EQ(store.calls, QStringList{"checkStreakOnOpen"});
}

TEST_F(SidebarTest, FirstDataRunsMigrationBeforePurgeAndUnloadingDoesNothing)
{
    SidebarModel model(store, nav, *log);
    store.setLoaded(true);
    // The order is part of the check: statistics are migrated before old items are cleaned up.
    EXPECT_EQ(store.calls, (QStringList{"migrateStatsIfNeeded", "cleanupOldItems"}));
    store.calls.clear();
    store.setLoaded(false);
    EXPECT_TRUE(store.calls.isEmpty());
}

TEST_F(SidebarTest, SelectingSettingsLogsEachTimeButNotTheSelectionFoundWhenShown)
{
    // Chosen before the view exists, so the view finds this selection and does not see it change.
    nav.setSelection(MacSidebarItem::settings);
    MacSidebarRootView view(services());
    view.show();
    UiDriver::settle();
    EXPECT_EQ(settingsLines(), 0);
    nav.setSelection(MacSidebarItem::today);
    EXPECT_EQ(settingsLines(), 0);
    UiDriver(&view).click("mac_sidebar_settings");
    EXPECT_EQ(settingsLines(), 1);
    // Another section in between makes the second choice of settings a real change.
    nav.setSelection(MacSidebarItem::notes);
    nav.setSelection(MacSidebarItem::settings);
    EXPECT_EQ(settingsLines(), 2);
}

} // namespace
