/*
 * Checks that a wheel turn over an unfocused value control scrolls the page around it, and changes
 * the control's value only once it has the focus. Each row of kCases supplies a factory and a
 * value reader, so one test body serves several kinds of control. The fixture installs the guard,
 * builds a scrollable page around the row's control and leaves the focus on the scroll area. A
 * separate test covers scroll bars, which the guard does not govern.
 */
#include "support/ParamNames.h"
#include "support/WaitUntil.h"
#include "support/WheelInput.h"
#include "ui/components/WheelFocusGuard.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace mk::test {
namespace {

// One kind of control that changes its value on the wheel, and how to read
// that value.
struct WheelCase {
    QString name;
    std::function<QWidget*()> make;
    // Casts to the concrete type that make returned, so the two must stay paired within a row.
    std::function<QVariant(QWidget*)> value;
};

MK_PRINT_ROW_AS(WheelCase, name)

class WheelFocusGuardTest : public testing::TestWithParam<WheelCase> {
protected:
    // Runs before each row, and the scroll bar test calls install() too, so it is called
    // repeatedly when the whole suite runs in one process.
    void SetUp() override { WheelFocusGuard::install(); }

    // A tall page in a scroll area, the control near its top.
    void build()
    {
        window = std::make_unique<QScrollArea>();
        window->resize(320, 240);
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        column->addSpacing(40);
        control = GetParam().make();
        column->addWidget(control);
        // Far taller than the 240-pixel window, so the scroll bar has a range to move in.
        column->addSpacing(1200);
        // The page is filled before this call because the scroll area sizes it by its size hint
        // here. From then on the area owns the page, and the page owns the control.
        window->setWidget(page);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // Nothing is focused until the user chooses.
        window->setFocus();
    }

    std::unique_ptr<QScrollArea> window;
    // Owned by the page inside window, so it is valid only as long as window is.
    QWidget* control = nullptr;
};

TEST_P(WheelFocusGuardTest, TakesTheWheelOnlyOnceFocused)
{
    build();
    const QVariant before = GetParam().value(control);
    ASSERT_FALSE(control->hasFocus());

    // Unfocused: the wheel scrolls the page and leaves the value, and the
    // control does not take the focus from it.
    turnWheel(control);
    EXPECT_EQ(GetParam().value(control), before);
    EXPECT_GT(window->verticalScrollBar()->value(), 0);
    EXPECT_FALSE(control->hasFocus());

    // Focused (Tab or a click): the wheel is the control's.
    window->verticalScrollBar()->setValue(0);
    control->setFocus(Qt::TabFocusReason);
    MK_TRY_VERIFY(control->hasFocus());
    turnWheel(control);
    EXPECT_NE(GetParam().value(control), before);
    EXPECT_EQ(window->verticalScrollBar()->value(), 0);
}

QWidget* spinBox()
{
    auto* box = new QSpinBox;
    // Starting at 5 between 0 and 10 leaves room both ways, so a turn in either direction changes
    // the value.
    box->setRange(0, 10);
    box->setValue(5);
    return box;
}

QWidget* doubleSpinBox()
{
    auto* box = new QDoubleSpinBox;
    box->setRange(0, 10);
    box->setValue(5);
    return box;
}

QWidget* dateEdit()
{
    auto* edit = new QDateEdit(QDate(2026, 6, 15));
    edit->setCalendarPopup(true);
    return edit;
}

QWidget* timeEdit()
{
    return new QTimeEdit(QTime(9, 30));
}

QWidget* comboBox()
{
    auto* box = new QComboBox;
    box->addItems({QStringLiteral("Daily"), QStringLiteral("Weekly"), QStringLiteral("Monthly")});
    // The middle item has a neighbour on both sides.
    box->setCurrentIndex(1);
    return box;
}

QWidget* slider()
{
    auto* s = new QSlider(Qt::Horizontal);
    s->setRange(0, 100);
    s->setValue(50);
    return s;
}

const WheelCase kCases[] = {
    {QStringLiteral("spin box"), spinBox, [](QWidget* w) { return QVariant(static_cast<QSpinBox*>(w)->value()); }},
    {QStringLiteral("double spin box"), doubleSpinBox,
     [](QWidget* w) { return QVariant(static_cast<QDoubleSpinBox*>(w)->value()); }},
    {QStringLiteral("date edit with a calendar"), dateEdit,
     [](QWidget* w) { return QVariant(static_cast<QDateEdit*>(w)->date()); }},
    {QStringLiteral("time edit"), timeEdit, [](QWidget* w) { return QVariant(static_cast<QTimeEdit*>(w)->time()); }},
    {QStringLiteral("combo box"), comboBox,
     [](QWidget* w) { return QVariant(static_cast<QComboBox*>(w)->currentIndex()); }},
    {QStringLiteral("slider"), slider, [](QWidget* w) { return QVariant(static_cast<QSlider*>(w)->value()); }},
};

INSTANTIATE_TEST_SUITE_P(Controls, WheelFocusGuardTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<WheelCase>& row) {
                             return paramName(row.index, row.param.name);
                         });

// The scroll bars themselves are sliders that keep the wheel, focused or not.
TEST(WheelFocusGuard, ScrollBarsKeepTheWheel)
{
    WheelFocusGuard::install();
    QScrollArea window;
    window.resize(320, 240);
    auto* page = new QWidget;
    page->setMinimumHeight(1200);
    window.setWidget(page);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QScrollBar* bar = window.verticalScrollBar();
    ASSERT_FALSE(bar->hasFocus());
    turnWheel(bar);
    EXPECT_GT(bar->value(), 0);
    // The bar moved without the focus, and the guard itself reports that it leaves this widget
    // alone.
    EXPECT_FALSE(WheelFocusGuard::governs(bar));
}

} // namespace
} // namespace mk::test
