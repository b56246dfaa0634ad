// The statistics screen and its share sheet over a real store, offscreen:
// the figures, the streak block, the colours by mode, live updates and the
// share sheet's choices and images.
#include "store/WriteTest.h"
#include "support/AccessibleTree.h"
#include "support/ComponentFakes.h"
#include "support/ModeShots.h"
#include "support/ParamNames.h"
#include "support/ShellFakes.h"
#include "support/TimeZonePin.h"
#include "testkit/platform/RecordingDesktop.h"
#include "ui/navigation/MacNavModel.h"
#include "ui/shell/MacSidebarRootView.h"
#include "ui/stats/ShareCardPreviewButton.h"
#include "ui/stats/StatsScreenModel.h"
#include "ui/stats/StatsSection.h"
#include "ui/stats/StatsShareSheet.h"
#include "ui/stats/StatsView.h"
#include "ui/theme/HexColor.h"
#include "ui/theme/ThemeEnvironment.h"
#include "ui/today/TodayView.h"

#include "support/WaitUntil.h"
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

using namespace mk;
using namespace mk::test;

namespace {

// Fixture for a StatsView over the store of one user, ann. A test usually calls ann(), writes
// documents with putTask() or putStreak(), lets them settle, calls show() and reads the rows with
// value(). The cloud's clock is set to a fixed date and handed to the view, so the day, week and
// month figures do not depend on when the tests run.
class StatsViewTest : public WriteTest {
protected:
    void SetUp() override
    {
        WriteTest::SetUp();
        cloud->clock().set(utcAt(2026, 1, 14, 12)); // a Wednesday
    }

    void TearDown() override
    {
        // The view was given plain pointers to the store and the clock, so it has to go before the
        // base class tears down what lies beneath it.
        view.reset();
        WriteTest::TearDown();
    }

    // The hour defaults to midnight UTC. The date must exist, because the result is dereferenced
    // without a check.
    static Timestamp utcAt(int y, int m, int d, int h = 0)
    {
        return *Calendar(QStringLiteral("UTC")).date({.year = y, .month = m, .day = d, .hour = h});
    }

    // Starts ann's session on the first call and returns the same one afterwards. Tests that write
    // documents call it first, so that the session is there when the writes arrive.
    Session& ann()
    {
        if (!m_ann)
            m_ann = &listening("ann");
        return *m_ann;
    }

    // Creates ann's session if no test step has done so, and replaces any earlier view. The mode
    // is set before the window appears. The wait uses EXPECT because an ASSERT returns without a
    // value, which a function returning a reference cannot do.
    StatsView& show(AppearanceMode mode = AppearanceMode::medium)
    {
        view = std::make_unique<StatsView>(StatsView::Services{ann().store.get(), &cloud->clock(), &sheets, &desktop});
        setEnvironmentAppearanceMode(view.get(), mode);
        view->resize(600, 900);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(view.get()));
        return *view;
    }

    // Files the task under ann by its own id, so putting the same id again writes to the same
    // document. This overload hides the base class's putTask(), hence the qualified call. It does
    // not settle, so several tasks can be put before one settle().
    void putTask(MKTask t) { WriteTest::putTask("mk_users/ann/tasks/" + t.id, t); }
    // Stores the start date as the text it is given, valid or not, which lets tests feed in
    // malformed dates. Unlike putTask() it settles by itself.
    void putStreak(qint64 current, qint64 longest, const QString& start)
    {
        put("mk_users/ann/profile/streaks",
            docdb::Map{{"currentStreak", current}, {"longestStreak", longest}, {"streakStartDate", start}});
        settle();
    }

    // Gives the text of a row's value, or an empty string when the row is missing or hidden, so
    // comparing with "" is how tests check that a row is not shown. The section itself must exist.
    // isVisibleTo() asks about hiding below the view, not about whether the window is on screen.
    QString value(const QString& section, const QString& label) const
    {
        QLabel* l = view->section(section)->valueLabel(label);
        return l && l->isVisibleTo(view.get()) ? l->text() : QString();
    }

    // A done task is completed at the current test time, whatever its due date. Leaving out
    // created gives a timestamp of zero, which stands for now, so a task cannot be created at time
    // zero this way.
    MKTask task(const QString& id, bool done, std::optional<Timestamp> due, Timestamp created = {})
    {
        MKTask t = makeTask(id, id, created.micros ? created : now());
        t.isCompleted = done;
        if (done)
            t.completedAt = now();
        t.dueDate = due;
        return t;
    }

    // The expected texts such as "Jan 14, 2026" and the day limits rely on this zone and language.
    TimeZonePin pin{QStringLiteral("UTC"), QStringLiteral("en_US")};
    // The two recorders stand before view and so are destroyed after it, as the view keeps
    // pointers to both.
    RecordingSheetPresenter sheets;
    RecordingDesktop desktop;
    std::unique_ptr<StatsView> view;

private:
    Session* m_ann = nullptr;
};

TEST_F(StatsViewTest, NewUserSeesZerosNoStartAndNoShare)
{
    show();
    EXPECT_EQ(view->streakNumber()->text(), "0");
    EXPECT_EQ(view->streakUnit()->text(), "days");
    EXPECT_EQ(value("Streak", "Longest Streak"), "0 days");
    // Empty means that the row is not shown.
    EXPECT_EQ(value("Streak", "Started"), "");
    EXPECT_FALSE(view->shareButton()->isVisibleTo(view.get()));
    for (const auto& [section, label] : QList<std::pair<QString, QString>>{{"Today", "Completed"},
                                                                           {"Today", "Remaining"},
                                                                           {"This Week", "Completed"},
                                                                           {"This Month", "Created"},
                                                                           {"All Time", "Tasks Created"},
                                                                           {"All Time", "Projects"}})
        EXPECT_EQ(value(section, label), "0") << section.toStdString() << " " << label.toStdString();
    // With nothing due there is nothing to divide by, and the rate reads as zero.
    EXPECT_EQ(value("This Week", "Completion Rate"), "0%");
    // The heading is shown in capitals, while the section is looked up by its ordinary spelling.
    EXPECT_EQ(view->section("All Time")->titleLabel()->text(), "ALL TIME");
}

// One row of the table: the stored streak first, then what the screen must show for it. An empty
// started means that the Started row must be absent.
struct StreakCase {
    QString name;
    qint64 current;
    qint64 longest;
    QString start;
    QString number, unit, longestText, started;
    bool share;
};

MK_PRINT_ROW_AS(StreakCase, name)

class StatsViewStreak : public StatsViewTest, public ::testing::WithParamInterface<StreakCase> {};

TEST_P(StatsViewStreak, BlockLongestStartedAndShare)
{
    const StreakCase& c = GetParam();
    ann();
    putStreak(c.current, c.longest, c.start);
    show();
    EXPECT_EQ(view->streakNumber()->text(), c.number);
    EXPECT_EQ(view->streakUnit()->text(), c.unit);
    EXPECT_EQ(value("Streak", "Longest Streak"), c.longestText);
    EXPECT_EQ(value("Streak", "Started"), c.started);
    // Sharing depends on the current streak alone: a longest streak of 5 does not bring the button
    // back at 0, and an unreadable start date does not take it away.
    EXPECT_EQ(view->shareButton()->isVisibleTo(view.get()), c.share);
}

// The first row has a valid start date that still must not appear, because the current streak is
// 0. In the last two the streak runs but its start is empty or not in year-month-day form, so only
// the Started row drops out.
INSTANTIATE_TEST_SUITE_P(
    Table, StatsViewStreak,
    ::testing::Values(StreakCase{"lapsed streak keeps its longest", 0, 5, "2026-01-01", "0", "days", "5 days", "",
                                 false},
                      StreakCase{"one day", 1, 1, "2026-01-14", "1", "day", "1 day", "Jan 14, 2026", true},
                      StreakCase{"two days", 2, 2, "2026-01-13", "2", "days", "2 days", "Jan 13, 2026", true},
                      StreakCase{"empty start still shares", 3, 9, "", "3", "days", "9 days", "", true},
                      StreakCase{"bad start still shares", 12, 30, "13/01/2026", "12", "days", "30 days", "", true}),
    [](const ::testing::TestParamInfo<StreakCase>& row) { return paramName(row.index, row.param.name); });

// Five tasks that each differ in one respect, so that every figure counts a different subset of
// them. Later steps change the store under the open screen.
TEST_F(StatsViewTest, FiguresFollowTheStoreRowByRow)
{
    Project hidden = makeProject("quiet", "Quiet", 0, now());
    hidden.hideFromToday = true;
    ann();
    put("mk_users/ann/projects/quiet", hidden.toFirestoreData());
    putTask(task("doneToday", true, utcAt(2026, 1, 14)));
    putTask(task("overdue", false, utcAt(2026, 1, 13)));
    putTask(task("undated", false, std::nullopt));
    // Due today but in a project hidden from Today: it is left out of Remaining there, yet still
    // counts in the week's rate.
    MKTask quiet = task("quietTask", false, utcAt(2026, 1, 14));
    quiet.projectId = QStringLiteral("quiet");
    putTask(quiet);
    // Due on the Monday after, outside the current week, and created an hour before the new year,
    // outside the current month.
    putTask(task("nextWeek", false, utcAt(2026, 1, 19), utcAt(2025, 12, 31, 23)));
    settle();
    show();

    EXPECT_EQ(value("Today", "Completed"), "1");
    EXPECT_EQ(value("Today", "Remaining"), "1") << "overdue counts; undated and hidden-project tasks do not";
    EXPECT_EQ(value("This Week", "Completed"), "1");
    // The three are doneToday, overdue and quietTask; one is completed, and 1 / 3 is shown as 33
    // %.
    EXPECT_EQ(value("This Week", "Completion Rate"), "33%") << "1 of the 3 due this week";
    // All but nextWeek, which was created in December.
    EXPECT_EQ(value("This Month", "Created"), "4");
    EXPECT_EQ(value("All Time", "Tasks Completed"), "1");
    EXPECT_EQ(value("All Time", "Tasks Created"), "5");
    EXPECT_EQ(value("All Time", "Projects"), "1");

    // The pointer is kept to compare after the update: the same label must carry the new number.
    QLabel* completed = view->section("Today")->valueLabel("Completed");
    QSignalSpy changed(&view->model(), &StatsScreenModel::changed);
    // Has no due date, so what raises Today's count from 1 to 2 is its completion time.
    putTask(task("alsoDone", true, std::nullopt));
    settle();
    // One write to the store leads to exactly one signal.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(view->section("Today")->valueLabel("Completed"), completed) << "rows are updated, not rebuilt";
    EXPECT_EQ(completed->text(), "2");

    // Stored totals take the place of counted ones: the tasks alone would give 2 completed and 6
    // created.
    put("mk_users/ann/profile/stats", docdb::Map{{"totalTasksCompleted", 40}, {"totalTasksCreated", 1234}});
    settle();
    EXPECT_EQ(value("All Time", "Tasks Completed"), "40");
    EXPECT_EQ(value("All Time", "Tasks Created"), "1234");

    // Forget the signals so far; a recount with equal results must stay silent.
    changed.clear();
    view->model().refresh();
    EXPECT_EQ(changed.count(), 0) << "nothing shown changed";
}

// The store's changes are counted as they come; what moves the figures
// while the screen is away is the day turning, and showing it again counts
// the new day.
TEST_F(StatsViewTest, ShownAgainAfterTheDayTurnedItCountsTheNewDay)
{
    ann();
    putTask(task("doneToday", true, utcAt(2026, 1, 14)));
    settle();
    show();
    EXPECT_EQ(value("Today", "Completed"), "1");

    view->hide();
    view->show();
    EXPECT_EQ(value("Today", "Completed"), "1") << "the same day: the same figures";

    view->hide();
    // The clock moves while the screen is hidden and no document changes, so only showing the
    // screen can bring the new figures.
    cloud->clock().set(utcAt(2026, 1, 15, 9));
    view->show();
    EXPECT_EQ(value("Today", "Completed"), "0");
    // Wednesday's completion is no longer today's on Thursday, but both days lie in the same week.
    EXPECT_EQ(value("This Week", "Completed"), "1");
}

TEST_F(StatsViewTest, ColoursFollowTheMode)
{
    ann();
    putStreak(4, 4, "2026-01-11");
    show(AppearanceMode::medium);
    // Reads the text colour from the widget's palette, so no pixels have to be compared.
    const auto inkOf = [](QWidget* w) { return w->palette().color(QPalette::WindowText); };
    EXPECT_EQ(inkOf(view->section("Today")->valueLabel("Completed")), QColor(Qt::white));
    EXPECT_EQ(inkOf(view->streakNumber()), QColor(Qt::white));

    // Switches the mode on the view that is already open; it must recolour its existing labels.
    setEnvironmentAppearanceMode(view.get(), AppearanceMode::light);
    settle();
    EXPECT_EQ(inkOf(view->section("Today")->valueLabel("Completed")), colorFromHex(palette(AppTheme::stellar).accent));
    // The section has no accessor in use here for a row's caption, so it is found by its text.
    // Value labels hold numbers and cannot match.
    QLabel* label = nullptr;
    for (QLabel* l : view->section("Today")->findChildren<QLabel*>())
        if (l->text() == "Completed")
            label = l;
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(inkOf(label), colorFromHex("111827"));
}

TEST_F(StatsViewTest, ShareSheetOpensOnStreakStoryAndSharesTheChosenCard)
{
    ann();
    putStreak(5, 8, "2026-01-10");
    show();
    ASSERT_TRUE(view->shareButton()->isVisible());
    QTest::mouseClick(view->shareButton(), Qt::LeftButton);
    settle();
    // The presenter records what the view opens, so the sheet is taken from there by its type.
    auto* sheet = sheets.open<StatsShareSheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(heardInWords(sheet));
    EXPECT_TRUE(heardInWords(&*view)) << "the statistics screen";
    EXPECT_TRUE(view->isShowingShareSheet());
    EXPECT_EQ(sheet->selectedTemplate(), ShareCardTemplate::streak);
    EXPECT_EQ(sheet->selectedFormat(), ShareCardFormat::story);
    EXPECT_TRUE(sheet->templateButton(ShareCardTemplate::streak)->isSelected());
    for (const char* id :
         {"statsShare_button_templateStreak", "statsShare_button_templateWeekly", "statsShare_button_templateMonthly",
          "statsShare_button_templateAllTime", "statsShare_button_formatStory", "statsShare_button_formatPost",
          "statsShare_button_share", "statsShare_button_dismiss"}) {
        auto* w = sheet->findChild<QWidget*>(id);
        ASSERT_NE(w, nullptr) << id;
        // Found by the identifier, heard by a person's words.
        EXPECT_TRUE(hasSpokenName(w)) << id << " is heard as " << spokenName(w).toStdString();
    }
    // The preview is the 1080 x 1920 story image at a sixth of its size.
    EXPECT_EQ(sheet->templateButton(ShareCardTemplate::weekly)->cardRect().size(), QSize(180, 320));

    QTest::mouseClick(sheet->shareButton(), Qt::LeftButton);
    // What is copied is the full-size image and not the preview.
    EXPECT_EQ(desktop.clipboardImage().size(), QSize(1080, 1920));
    EXPECT_TRUE(sheet->copiedNote()->isVisible());

    QTest::mouseClick(sheet->formatButton(ShareCardFormat::post), Qt::LeftButton);
    QTest::mouseClick(sheet->templateButton(ShareCardTemplate::allTime), Qt::LeftButton);
    // The weekly card is not the selected one, yet it turns square too: the format applies to the
    // whole row of cards.
    EXPECT_EQ(sheet->templateButton(ShareCardTemplate::weekly)->cardRect().size(), QSize(320, 320));
    EXPECT_TRUE(sheet->templateButton(ShareCardTemplate::allTime)->isSelected());
    EXPECT_FALSE(sheet->templateButton(ShareCardTemplate::streak)->isSelected());
    // The note spoke of the earlier card, so a new choice has to clear it.
    EXPECT_FALSE(sheet->copiedNote()->isVisible());
    // Shared twice in a row, so that a first copy which altered the choices would show in the
    // second.
    QTest::mouseClick(sheet->shareButton(), Qt::LeftButton);
    QTest::mouseClick(sheet->shareButton(), Qt::LeftButton);
    EXPECT_EQ(desktop.clipboardImage().size(), QSize(1080, 1080));
    EXPECT_EQ(sheet->selectedTemplate(), ShareCardTemplate::allTime) << "sharing leaves the choices alone";

    QTest::mouseClick(sheet->dismissButton(), Qt::LeftButton);
    // Closing may take a few turns of the event loop, so this waits instead of checking once.
    MK_TRY_VERIFY(!view->isShowingShareSheet());
    QTest::mouseClick(view->shareButton(), Qt::LeftButton);
    auto* again = sheets.open<StatsShareSheet>();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->selectedTemplate(), ShareCardTemplate::streak) << "each opening starts afresh";
    EXPECT_EQ(again->selectedFormat(), ShareCardFormat::story);
}

TEST_F(StatsViewTest, ShareSheetSavesTheChosenCardAsAPictureWhereTheUserPicks)
{
    ann();
    putStreak(5, 8, "2026-01-10");
    show();
    QTest::mouseClick(view->shareButton(), Qt::LeftButton);
    settle();
    auto* sheet = sheets.open<StatsShareSheet>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(sheet->saveImageButton(), nullptr);
    EXPECT_EQ(sheet->saveImageButton()->objectName(), QStringLiteral("statsShare_button_saveImage"));
    EXPECT_EQ(sheet->saveImageButton()->text(), QStringLiteral("Save Image\u2026"));

    // Cancelled: nothing written, nothing said.
    QTest::mouseClick(sheet->saveImageButton(), Qt::LeftButton);
    // No save answer has been set yet, which the recorder treats as a cancelled dialog. The
    // request is still recorded and can be examined.
    ASSERT_EQ(desktop.saveRequests().size(), 1);
    const SaveFileRequest asked = desktop.saveRequests().first();
    EXPECT_EQ(asked.title, QStringLiteral("Save Image"));
    // The date in the name is the test clock's day.
    EXPECT_EQ(asked.suggestedName, QStringLiteral("Marrowick_Stats_2026-01-14.png"));
    EXPECT_EQ(asked.nameFilters, QStringList{QStringLiteral("PNG images (*.png)")});
    EXPECT_EQ(asked.defaultSuffix, QStringLiteral("png"));
    EXPECT_FALSE(sheet->copiedNote()->isVisible());

    // A name typed without an extension still becomes a PNG file.
    desktop.setSaveAnswer(path(QStringLiteral("card")));
    // Post is not the sheet's opening format, so a square file proves that the chosen format was
    // saved.
    QTest::mouseClick(sheet->formatButton(ShareCardFormat::post), Qt::LeftButton);
    QTest::mouseClick(sheet->saveImageButton(), Qt::LeftButton);
    // Loads the file from disk. A missing or unreadable file gives a null image, whose size fails
    // the next check.
    const QImage written(path(QStringLiteral("card.png")));
    EXPECT_EQ(written.size(), QSize(1080, 1080));
    EXPECT_TRUE(sheet->copiedNote()->isVisible());
    EXPECT_EQ(sheet->copiedNote()->text(), QStringLiteral("Image saved to ") + path(QStringLiteral("card.png")));
    // Nothing is shared in this test, so the clipboard must still be empty.
    EXPECT_TRUE(desktop.clipboardImage().isNull()) << "saving leaves the clipboard alone";
    shootInEachMode(sheet, QStringLiteral("stats-share-saved"));

    // A folder in the way: the note says so.
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("taken.png"))));
    desktop.setSaveAnswer(path(QStringLiteral("taken.png")));
    QTest::mouseClick(sheet->saveImageButton(), Qt::LeftButton);
    EXPECT_TRUE(sheet->copiedNote()->text().startsWith(QStringLiteral("Couldn't save the image")))
        << sheet->copiedNote()->text().toStdString();
}

TEST_F(StatsViewTest, EveryPostCardCanBeReachedWithTheWheel)
{
    ann();
    show();
    QTest::mouseClick(view->shareButton(), Qt::LeftButton);
    settle();
    auto* sheet = sheets.open<StatsShareSheet>();
    ASSERT_NE(sheet, nullptr);
    // Narrow on purpose: four post cards of 320 pixels need at least 1280, so the row cannot fit
    // into 820.
    sheet->resize(820, 600);
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    QTest::mouseClick(sheet->formatButton(ShareCardFormat::post), Qt::LeftButton);
    settle();
    QScrollArea* strip = sheet->templateStrip();
    ASSERT_NE(strip, nullptr);
    QScrollBar* bar = strip->horizontalScrollBar();
    // The scroll range is known only after the layout has run, hence the wait.
    MK_TRY_VERIFY(bar->maximum() > 0);
    EXPECT_TRUE(bar->isVisible()) << "what lies out of sight shows a bar";
    auto* last = sheet->templateButton(ShareCardTemplate::allTime);
    // Translates the card's rectangle into the viewport's coordinates and asks for all of it, so a
    // card cut off at the edge does not count as in view.
    const auto inView = [&] {
        const QRect r(last->mapTo(strip->viewport(), QPoint(0, 0)), last->size());
        return strip->viewport()->rect().contains(r);
    };
    // The last card has to start out of sight, or the loop below would end at once and prove
    // nothing.
    EXPECT_FALSE(inView());

    // The plain up-and-down wheel scrolls the row sideways to its end.
    const QPoint at = strip->viewport()->rect().center();
    // Stops as soon as the card is fully in view. The limit of 40 turns makes a row that does not
    // scroll fail the check below instead of looping forever.
    for (int i = 0; i < 40 && !inView(); ++i) {
        // A vertical angle of -120 is one ordinary notch downwards; the pixel delta stays empty,
        // as with a plain mouse wheel.
        QWheelEvent wheel(at, strip->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // sendEvent() delivers at once, so inView() already sees the new position on the next
        // pass.
        QApplication::sendEvent(strip->viewport(), &wheel);
    }
    EXPECT_TRUE(inView());
    EXPECT_GT(bar->value(), 0);
    shootInEachMode(sheet, QStringLiteral("stats-share-post-scrolled"));
}

TEST_F(StatsViewTest, TheStatsSectionAndTodaysStreakButtonOpenTheScreen)
{
    ann();
    putStreak(3, 3, "2026-01-12");
    // The shell's helpers are declared before the sidebar and so outlive it, since it is given
    // pointers to them. This test builds the whole sidebar and leaves the fixture's own view
    // unset.
    FakeShellStore shellStore;
    MacNavModel nav;
    auto shellLog = quietLog(*ann().settings);
    ShellServices services{nullptr, nullptr, &shellStore, &nav, ann().settings.get(), shellLog.get()};
    services.firestore = ann().store.get();
    services.sheets = &sheets;
    MacSidebarRootView sidebar(services);
    sidebar.resize(1000, 800);
    sidebar.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sidebar));

    // No section has been chosen yet; Today is what the sidebar opens on.
    auto* today = qobject_cast<TodayView*>(sidebar.detailScreen());
    ASSERT_NE(today, nullptr);
    ASSERT_TRUE(today->streakButton()->isVisible());
    QTest::mouseClick(today->streakButton(), Qt::LeftButton);
    settle();
    // The streak button places the statistics screen inside Today, so it is looked up among
    // Today's children.
    auto* pushed = today->findChild<StatsView*>();
    ASSERT_NE(pushed, nullptr);
    EXPECT_TRUE(pushed->isVisible());
    EXPECT_EQ(pushed->streakNumber()->text(), "3");

    nav.setSelection(MacSidebarItem::stats);
    settle();
    // Chosen from the sidebar, the statistics screen is the detail screen itself. The cast gives
    // null if another screen is there.
    auto* screen = qobject_cast<StatsView*>(sidebar.detailScreen());
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->shareButton()->isVisible());
}

} // namespace
