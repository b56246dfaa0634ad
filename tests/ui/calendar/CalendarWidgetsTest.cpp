/*
 * Checks the calendar's smaller widgets without the full screens around them. The grid tests run a
 * month grid over a real model and compare selection, row sizes and grabbed pixels with the
 * model's cells. The title toggle needs a shown window for its measurements, while its panel shape
 * and the title and chip colours come from static functions and need no widget.
 */
#include "CalendarFixture.h"

#include "support/UiDriver.h"
#include "ui/calendar/CalendarModel.h"
#include "ui/calendar/HistoryFilterChip.h"
#include "ui/calendar/HistoryTitleToggle.h"
#include "ui/calendar/MonthGridView.h"
#include "ui/components/ColorRoles.h"
#include "ui/theme/HexColor.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QSignalSpy>

using namespace mk;
using namespace mk::test;

namespace {

class MonthGridTest : public CalendarFixture {
protected:
    void SetUp() override
    {
        CalendarFixture::SetUp();
        model = std::make_unique<CalendarModel>(calendarStore(), *me->settings, cloud->clock(), berlinCalendar());
        window = std::make_unique<QWidget>();
        setEnvironmentTheme(window.get(), AppTheme::stellar);
        setEnvironmentAppearanceMode(window.get(), AppearanceMode::dark);
        grid = new MonthGridView(*model, window.get());
        // The height follows the month's row count: six rows in March 2026 give 6 * 44 + 5 * 4 =
        // 284, which fits the 320 pixel window.
        grid->setGeometry(0, 0, 700, grid->sizeHint().height());
        window->resize(700, 320);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    int indexOfDay(int day) const
    {
        for (int i = 0; i < model->cells().size(); ++i)
            if (model->cells()[i].date && model->cells()[i].dayNumber == day)
                return i;
        return -1;
    }

    // Declared before the window so that it is destroyed after it: the grid, a child of the
    // window, works on this model.
    std::unique_ptr<CalendarModel> model;
    std::unique_ptr<QWidget> window;
    MonthGridView* grid = nullptr;
};

// Allows a difference of up to 11 in each of red, green and blue, to absorb blending and rounding;
// alpha is not compared.
bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12 &&
           std::abs(a.blue() - b.blue()) < 12;
}

} // namespace

TEST_F(MonthGridTest, ClicksSelectDaysAndBlanksDoNothing)
{
    // March 2026: six blanks, then the 1st on a Sunday.
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(0).center());
    EXPECT_FALSE(model->selectedDate().has_value());

    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(indexOfDay(17)).center());
    EXPECT_EQ(model->selectedDate(), berlin(2026, 3, 17));
    // A second click on the selected day keeps it and does not clear the selection.
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(indexOfDay(17)).center());
    EXPECT_EQ(model->selectedDate(), berlin(2026, 3, 17));

    grid->setFocus();
    // Arrow keys move only a cursor: right goes from 17 to 18, down a week to 25, while the
    // selection stays at 17 until Return takes the cursor's day.
    QTest::keyClick(grid, Qt::Key_Right);
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(model->selectedDate(), berlin(2026, 3, 17));
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(model->selectedDate(), berlin(2026, 3, 25));
}

TEST_F(MonthGridTest, RowsAreFortyFourPixelsWithFourBetweenWhateverTheMonth)
{
    struct Case {
        int monthSteps;
        int rows;
    };
    // March 2026 needs six rows, February 2027 four, February 2028 five.
    for (const Case& c : {Case{0, 6}, Case{11, 4}, Case{12, 5}}) {
        // The steps add up: 0 stays in March 2026, 11 more lead to February 2027 and 12 more to
        // February 2028. March needs 6 blanks + 31 days = 37 cells, hence six rows.
        model->changeMonth(c.monthSteps);
        UiDriver::settle();
        EXPECT_EQ(grid->rowCount(), c.rows);
        EXPECT_EQ(grid->sizeHint().height(), c.rows * 44 + (c.rows - 1) * 4);
        for (int i = 0; i < model->cells().size(); ++i)
            EXPECT_EQ(grid->cellRect(i).height(), MonthGridView::kCellHeight) << "cell " << i;
        EXPECT_EQ(grid->cellRect(7).top(), 48);
    }
}

TEST_F(MonthGridTest, PaintsTheSelectedSquareAndTheDotsOfEachDay)
{
    // With today on 5 March, the open task of the 2nd is overdue and gets the red dot; the 9th has
    // just a finished one.
    storeTasks({due("late", berlin(2026, 3, 2, 9)), due("done", berlin(2026, 3, 9, 9), true)});
    model->selectDate(berlin(2026, 3, 20));
    UiDriver::settle();
    const QImage image = grid->grab().toImage();
    const QColor accent = colorFromHex(palette(AppTheme::stellar).accent);

    const QRect selected = grid->cellRect(indexOfDay(20));
    EXPECT_TRUE(near(image.pixelColor(selected.topLeft() + QPoint(2, 2)), accent));

    // A dot sits 2 pixels under the number, centred.
    const auto dotColor = [&](int day) {
        const QRect cell = grid->cellRect(indexOfDay(day));
        QFont f = grid->font();
        f.setPixelSize(15);
        const int textHeight = QFontMetrics(f).height();
        // Number, gap and dot are centred in the cell as one block. With a text height of 18 and a
        // dot of 4, the block is 24 high, starts 10 down a 44 pixel cell, and the dot's middle is
        // sampled at 10 + 18 + 2 + 2 = 32.
        const int top = cell.top() + (cell.height() - (textHeight + 2 + MonthGridView::kDotSide)) / 2;
        return image.pixelColor(cell.center().x(), top + textHeight + 2 + MonthGridView::kDotSide / 2);
    };
    EXPECT_TRUE(near(dotColor(2), ColorRoles::systemRed()));
    // Done in the dark mode: white at half opacity over the dark window.
    const QColor done = dotColor(9);
    // Brightness above 80 rules out the bare dark window, but a red dot would pass too, hence the
    // second check.
    EXPECT_GT(done.red(), 80);
    EXPECT_FALSE(near(done, ColorRoles::systemRed()));
}

TEST(HistoryTitleToggleTest, PanelSplitsAtTheGapOrTheCentre)
{
    struct Case {
        qreal midX;
        qreal split;
    };
    for (const Case& c : {Case{0, 150}, Case{-5, 150}, Case{100, 100}}) {
        // A midX of 0 or less splits at the centre, 300 / 2 = 150. The dividing line leans by 8
        // each way, so midX 100 runs from (108, 0) to (92, 60), and both halves share those two
        // corners.
        const auto [left, right] = HistoryTitleToggle::panelHalves(300, 60, c.midX);
        EXPECT_EQ(left[1], QPointF(c.split + 8, 0)) << c.midX;
        EXPECT_EQ(left[2], QPointF(c.split - 8, 60)) << c.midX;
        EXPECT_EQ(right[0], left[1]);
        EXPECT_EQ(right[3], left[2]);
        EXPECT_EQ(right[2], QPointF(300, 60));
    }
}

TEST(HistoryTitleToggleTest, MeasuresTheGapAfterLayoutAndSwitchesOnClicks)
{
    QWidget window;
    auto* toggle = new HistoryTitleToggle(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    toggle->adjustSize();
    UiDriver::settle();
    const QRect left = toggle->completedButton()->geometry();
    EXPECT_EQ(left.left(), 14);
    // QRect::right() is the last pixel inside, so 1 is added to reach the button's edge; half the
    // gap then leads to the middle.
    EXPECT_DOUBLE_EQ(toggle->diagonalMidX(), left.right() + 1 + HistoryTitleToggle::kGap / 2.0);

    QSignalSpy chosen(toggle, &HistoryTitleToggle::modeChosen);
    QTest::mouseClick(toggle->deletedButton(), Qt::LeftButton);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.first().first().toString(), QStringLiteral("deleted"));
    // The switch is applied by hand here. The logical state changes at once, while the weight may
    // take time to get to 0.
    toggle->setLeftActive(false, true);
    EXPECT_FALSE(toggle->isLeftActive());
    EXPECT_TRUE(QTest::qWaitFor([&] { return toggle->leftWeight() == 0; }, 2000));
}

TEST(HistoryColorsTest, TitleAndChipColoursFollowTheMode)
{
    const QColor accent = colorFromHex(palette(AppTheme::nebula).accent);
    const QColor nearBlack = colorFromHex(u"111827");
    const auto alpha = [](QColor c, qreal a) {
        c.setAlphaF(float(a));
        return c;
    };
    struct Case {
        AppearanceMode mode;
        QColor active, inactive;
        QColor chipText, chipFill, chipOutline;
    };
    const Case cases[] = {
        {AppearanceMode::dark, accent, alpha(Qt::white, 0.5), alpha(Qt::white, 0.7), alpha(Qt::white, 0.06),
         alpha(Qt::white, 0.1)},
        {AppearanceMode::medium, Qt::white, alpha(Qt::white, 0.45), alpha(Qt::white, 0.8), alpha(Qt::white, 0.12),
         alpha(Qt::white, 0.18)},
        {AppearanceMode::light, accent, alpha(nearBlack, 0.5), alpha(nearBlack, 0.72), Qt::white,
         colorFromHex(u"E5E7EB")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HistoryTitleToggle::activeTitleColor(AppTheme::nebula, c.mode), c.active);
        EXPECT_EQ(HistoryTitleToggle::inactiveTitleColor(c.mode), c.inactive);
        const auto unselected = HistoryFilterChip::look(AppTheme::nebula, c.mode, false);
        EXPECT_EQ(unselected.text, c.chipText);
        EXPECT_EQ(unselected.fill, c.chipFill);
        EXPECT_EQ(unselected.outline, c.chipOutline);
        const auto selected = HistoryFilterChip::look(AppTheme::nebula, c.mode, true);
        // A selected chip looks the same in each mode; its outline is invisible, so only the alpha
        // is checked.
        EXPECT_EQ(selected.text, QColor(Qt::white));
        EXPECT_EQ(selected.fill, accent);
        EXPECT_EQ(selected.outline.alpha(), 0);
    }
}
