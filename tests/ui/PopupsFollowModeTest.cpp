/*
 * Opens combo box lists and menus from a screen with a theme and mode written on its root, and
 * checks that they take that screen's colours. One suite reads the palettes the popups hold; the
 * other grabs the list and reads a painted pixel, for several widget styles. Both take the
 * expected colour from the theme's palette through one helper. Popups open asynchronously, so the
 * tests wait for the screen to be active before clicking and for the popup to be visible before
 * looking at it.
 */
#include "support/ParamNames.h"
#include "support/QtPrinters.h"
#include "ui/theme/HexColor.h"
#include "ui/theme/ThemeEnvironment.h"
#include "ui/theme/ThemePalette.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QMenu>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>

namespace {

using mk::AppearanceMode;
using mk::AppTheme;

// One mode and whether text on its background is expected to be light.
struct PopupCase {
    const char* name;
    AppearanceMode mode;
    bool lightText;
};

// The colour a popup is expected to have: the theme's bottom colour for the mode.
QColor screenColour(AppTheme theme, AppearanceMode mode)
{
    const mk::ThemePalette& p = mk::palette(theme);
    switch (mode) {
    case AppearanceMode::dark: return mk::colorFromHex(p.darkBottom);
    case AppearanceMode::medium: return mk::colorFromHex(p.mediumBottom);
    case AppearanceMode::light: return mk::colorFromHex(p.lightBottom);
    }
    // Reached only for a value outside the enumerators; the invalid colour it gives would match no
    // real one.
    return {};
}

// A screen holding a combo box and a menu, in a mode and theme written at
// its top as the window hosts do.
struct ModeScreen {
    // Owns the layout and the combo box through Qt's parent links, so the raw combo pointer is
    // valid as long as the screen is.
    QWidget root;
    QComboBox* combo = nullptr;

    ModeScreen(AppTheme theme, AppearanceMode mode)
    {
        auto* layout = new QVBoxLayout(&root);
        combo = new QComboBox(&root);
        combo->addItems({QStringLiteral("None"), QStringLiteral("Work"), QStringLiteral("Home")});
        layout->addWidget(combo);
        root.resize(240, 120);
        mk::setEnvironmentTheme(&root, theme);
        mk::setEnvironmentAppearanceMode(&root, mode);
        root.show();
        root.activateWindow();
    }
};

// Popup and list are passed apart because a combo box's list sits inside a separate popup window,
// whose background is the Window role while the list's is Base. A menu is both at once and is
// passed twice.
void expectFollows(const QWidget* popup, const QWidget* list, AppTheme theme, const PopupCase& c)
{
    const QColor expected = screenColour(theme, c.mode);
    EXPECT_EQ(popup->palette().color(QPalette::Window), expected);
    EXPECT_EQ(list->palette().color(QPalette::Base), expected);
    const QColor text = list->palette().color(QPalette::Text);
    // Lightness runs from 0 to 255, so 128 splits light text from dark.
    EXPECT_EQ(text.lightness() > 128, c.lightText) << text.name().toStdString();
    EXPECT_NE(list->palette().color(QPalette::Highlight), expected) << "the row under the pointer is marked";
}

MK_PRINT_ROW_AS(PopupCase, name)

class PopupsFollowMode : public ::testing::TestWithParam<PopupCase> {};

TEST_P(PopupsFollowMode, AComboBoxListOpenedByAClickLiesOnTheScreensColour)
{
    const PopupCase& c = GetParam();
    ModeScreen screen(AppTheme::ember, c.mode);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen.root));

    QTest::mouseClick(screen.combo, Qt::LeftButton);
    // The list's top-level window is the popup. The check two lines down makes sure it is not the
    // screen itself, which would have the right colour without any popup being involved.
    QWidget* popup = screen.combo->view()->window();
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isVisible(); }));
    ASSERT_NE(popup, &screen.root);
    expectFollows(popup, screen.combo->view(), AppTheme::ember, c);
    screen.combo->hidePopup();

    // A later change of mode reaches the list the next time it opens.
    const AppearanceMode other = c.mode == AppearanceMode::light ? AppearanceMode::dark : AppearanceMode::light;
    // Light turns to dark and both other modes turn to light, so the expected colour differs from
    // the one just checked.
    mk::setEnvironmentAppearanceMode(&screen.root, other);
    // The popup must be gone before the next click; otherwise the wait after that click could be
    // met by the old showing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !popup->isVisible(); }));
    QTest::mouseClick(screen.combo, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isVisible(); }));
    EXPECT_EQ(popup->palette().color(QPalette::Window), screenColour(AppTheme::ember, other));
    screen.combo->hidePopup();
}

TEST_P(PopupsFollowMode, AMenuAndItsSubmenuLieOnTheScreensColour)
{
    const PopupCase& c = GetParam();
    ModeScreen screen(AppTheme::nebula, c.mode);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen.root));

    // The combo box as parent ties the menu to the screen's widget tree and has it deleted with
    // the screen.
    auto* menu = new QMenu(screen.combo);
    menu->addAction(QStringLiteral("Rename"));
    QMenu* sub = menu->addMenu(QStringLiteral("Move to"));
    sub->addAction(QStringLiteral("Inbox"));
    menu->popup(screen.root.mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
    expectFollows(menu, menu, AppTheme::nebula, c);
    // The submenu is opened directly, without hovering over its entry, so the test does not depend
    // on pointer position or menu delays.
    sub->popup(menu->mapToGlobal(QPoint(menu->width(), 0)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sub->isVisible(); }));
    expectFollows(sub, sub, AppTheme::nebula, c);
    sub->hide();
    menu->hide();
}

INSTANTIATE_TEST_SUITE_P(Modes, PopupsFollowMode,
                         ::testing::Values(PopupCase{"Dark", AppearanceMode::dark, true},
                                           PopupCase{"Medium", AppearanceMode::medium, true},
                                           PopupCase{"Light", AppearanceMode::light, false}),
                         [](const ::testing::TestParamInfo<PopupCase>& param) {
                             return std::string(param.param.name);
                         });

// A mode together with the name of the widget style that draws the list in it.
struct PaintedCase {
    const char* name;
    const char* style;
    AppearanceMode mode;
};

// Lets GoogleTest print the case by name in its messages instead of as raw bytes.
void PrintTo(const PaintedCase& c, std::ostream* out)
{
    *out << c.name;
}

class PopupListsPaint : public ::testing::TestWithParam<PaintedCase> {};

// What the list paints, not only the palette it holds: a style that draws a
// combo box's list as a menu (the desktop's usual one does) lays each row
// over the system's menu colours.
TEST_P(PopupListsPaint, AComboBoxListsRowsOnTheScreensColourInEachStyle)
{
    const PaintedCase& c = GetParam();
    // QWidget::setStyle takes no ownership. The style is declared before the screen, so the screen
    // and its combo box are destroyed first and never hold a deleted style.
    const std::unique_ptr<QStyle> style(QStyleFactory::create(QString::fromLatin1(c.style)));
    // The factory returns null for a style it does not know, which ends the test here.
    ASSERT_TRUE(style) << c.style;
    ModeScreen screen(AppTheme::ember, c.mode);
    screen.combo->setStyle(style.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen.root));

    QTest::mouseClick(screen.combo, Qt::LeftButton);
    QAbstractItemView* list = screen.combo->view();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->window()->isVisible(); }));
    // The last row is neither the chosen one nor under the pointer.
    const QRect row = list->visualRect(list->model()->index(2, 0));
    ASSERT_FALSE(row.isEmpty());
    const QImage painted = list->viewport()->grab().toImage();
    // Probes near the right end of the row, away from the text at its start. The smaller of the
    // two widths keeps the point in view: with a row ending at 239 and a viewport 230 wide, x is
    // 227.
    const QPoint probe(std::min(row.right(), list->viewport()->width()) - 3, row.center().y());
    ASSERT_TRUE(list->viewport()->rect().contains(probe));
    // The grabbed image is in device pixels while the probe is in logical ones, so at a ratio of 2
    // the point (100, 10) is read at (200, 20).
    EXPECT_EQ(painted.pixelColor(probe * painted.devicePixelRatio()).name(),
              screenColour(AppTheme::ember, c.mode).name());
    screen.combo->hidePopup();
}

INSTANTIATE_TEST_SUITE_P(Modes, PopupListsPaint,
                         ::testing::Values(PaintedCase{"FusionDark", "Fusion", AppearanceMode::dark},
                                           PaintedCase{"FusionMedium", "Fusion", AppearanceMode::medium},
                                           PaintedCase{"FusionLight", "Fusion", AppearanceMode::light},
                                           PaintedCase{"WindowsMedium", "Windows", AppearanceMode::medium}),
                         [](const ::testing::TestParamInfo<PaintedCase>& param) {
                             return std::string(param.param.name);
                         });

// A popup opened where no screen wrote a mode keeps the colours it was given.
TEST(PopupsOutsideAnyMode, KeepTheirOwnColours)
{
    QWidget root;
    auto* combo = new QComboBox(&root);
    combo->addItems({QStringLiteral("One"), QStringLiteral("Two")});
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
    // Some other tree wrote a mode, so popups are watched.
    QWidget elsewhere;
    mk::setEnvironmentAppearanceMode(&elsewhere, AppearanceMode::dark);

    QTest::mouseClick(combo, Qt::LeftButton);
    QWidget* popup = combo->view()->window();
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isVisible(); }));
    // Only rules out the dark colour of one theme; the popup's actual colour is left open because
    // it comes from the platform.
    EXPECT_NE(popup->palette().color(QPalette::Window), screenColour(AppTheme::stellar, AppearanceMode::dark));
    combo->hidePopup();
}

} // namespace
