/*
 * Opens real windows in the dark, medium and light modes and checks that what belongs to them,
 * such as dialogs, the menu bar, menu symbols and the calendar drop-down, takes their colours.
 * Each parameterised test builds a ModeWindow, waits until it is active, opens or builds something
 * over it and compares palettes and grabbed pixels with screenColour and lightText. Two of them
 * then switch the mode on the window while it is showing. A separate test measures the prompt's
 * width against its title. The tests need a platform on which windows can become active.
 */
#include "EveryMode.h"
#include "ui/components/AlertPresenter.h"
#include "ui/components/ConfirmationPresenter.h"
#include "ui/components/IconProvider.h"
#include "ui/theme/HexColor.h"
#include "ui/theme/ThemeEnvironment.h"
#include "ui/theme/ThemePalette.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace mk::test {
namespace {

constexpr AppTheme kTheme = AppTheme::aurora;

// The expected background is the theme's bottom colour for the mode. The listed modes all return
// inside the switch; the invalid colour at the end is for a value outside them.
QColor screenColour(AppearanceMode mode)
{
    const ThemePalette& p = palette(kTheme);
    switch (mode) {
    case AppearanceMode::dark: return colorFromHex(p.darkBottom);
    case AppearanceMode::medium: return colorFromHex(p.mediumBottom);
    case AppearanceMode::light: return colorFromHex(p.lightBottom);
    }
    return {};
}

// Medium counts as a dark background, so it wants light text just as dark does.
bool lightText(AppearanceMode mode)
{
    return mode != AppearanceMode::light;
}

// Dark and medium both go to light, and light goes to dark, so the text's lightness has to flip
// too. A step from medium to dark would keep light text and show less.
AppearanceMode otherMode(AppearanceMode mode)
{
    return mode == AppearanceMode::light ? AppearanceMode::dark : AppearanceMode::light;
}

// The window's main screen, with a menu bar and a date field, in a mode
// written at its top as the window host does.
struct ModeWindow {
    QMainWindow window;
    // Owned by the window through its central widget; this is only a shortcut for the tests.
    QDateEdit* date = nullptr;

    explicit ModeWindow(AppearanceMode mode)
    {
        QMenu* file = window.menuBar()->addMenu(QStringLiteral("File"));
        file->addAction(QStringLiteral("New Task"));
        window.menuBar()->addMenu(QStringLiteral("Edit"));
        auto* central = new QWidget(&window);
        auto* layout = new QVBoxLayout(central);
        // A fixed date opens the drop-down on the same month in every run.
        date = new QDateEdit(QDate(2026, 1, 7), central);
        date->setCalendarPopup(true);
        layout->addWidget(date);
        layout->addStretch(1);
        window.setCentralWidget(central);
        window.resize(480, 360);
        // Theme and mode are written before show(), so the first paint is already in the mode.
        // They are set on the window alone; the widgets under test have to take them from there.
        setEnvironmentTheme(&window, kTheme);
        setEnvironmentAppearanceMode(&window, mode);
        window.show();
        window.activateWindow();
    }
};

// Looks at the palette, not at pixels. The background must match exactly, while the text need only
// lie on the right side of lightness 128, which leaves its exact shade free. The last argument
// names the widget in a failure.
void expectInMode(const QWidget* widget, AppearanceMode mode, const char* what)
{
    EXPECT_EQ(widget->palette().color(QPalette::Window), screenColour(mode)) << what;
    const QColor text = widget->palette().color(QPalette::WindowText);
    EXPECT_EQ(text.lightness() > 128, lightText(mode)) << what << " " << text.name().toStdString();
}

// What a grab shows most: the colour a window is painted in.
QColor commonestColour(const QImage& image)
{
    // Reads every second pixel in both directions, about a quarter of the image. That is enough,
    // since the background covers far more of a window than its text and borders.
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            ++counts[image.pixel(x, y)];
    QRgb best = 0;
    // Starting below zero lets the first counted colour win at once. An image without pixels gives
    // black.
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            best = it.key();
            most = it.value();
        }
    return QColor::fromRgb(best);
}

// Has no state of its own; it hands the current mode to a test through GetParam().
class DialogsFollowMode : public ::testing::TestWithParam<ModeCase> {};

// A confirmation, a message and a prompt opened over the window lie on its
// colours, and a change of mode while they show reaches them.
TEST_P(DialogsFollowMode, MessageAndPromptBoxesLieOnTheWindowsColours)
{
    const AppearanceMode mode = GetParam().mode;
    ModeWindow host(mode);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host.window));

    ConfirmationRequest question;
    question.title = QStringLiteral("Delete Task?");
    question.message = QStringLiteral("This cannot be undone.");
    question.confirmText = QStringLiteral("Delete");
    // The parent ties the box to this window, whose mode it is meant to take.
    question.parent = &host.window;
    ConfirmationPresenter::windowModal().confirm(
        question, [] {}, [] {});
    WidgetAlertPresenter alerts;
    alerts.showAlert({QStringLiteral("Tasks exported"), QString(), &host.window, AlertRequest::Kind::information});
    alerts.showPrompt({QStringLiteral("New Project Group"),
                       QStringLiteral("Enter a name for the new group."),
                       QString(),
                       QString(),
                       {{QStringLiteral("Cancel"), PromptButton::Role::cancel}},
                       &host.window},
                      [](int, const QString&) {});
    // The list is rebuilt on each poll, so a box seen twice is not counted twice. The three are
    // the confirmation, the message and the prompt; the cast to QDialog leaves out other top-level
    // widgets.
    QList<QWidget*> boxes;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        boxes.clear();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != &host.window && w->isVisible() && qobject_cast<QDialog*>(w))
                boxes.append(w);
        return boxes.size() == 3;
    }));
    for (QWidget* box : boxes) {
        // Kept in a variable because the c_str() passed below must stay valid during the call.
        const std::string name = box->metaObject()->className() + std::string(" ") + box->objectName().toStdString();
        expectInMode(box, mode, name.c_str());
        // A correct palette does not prove that the style paints with it, so the pixels are
        // checked too. name() compares as #rrggbb and leaves alpha out.
        EXPECT_EQ(commonestColour(box->grab().toImage()).name(), screenColour(mode).name()) << name;
        for (QLabel* label : box->findChildren<QLabel*>()) {
            if (!label->text().isEmpty()) {
                // A label may draw its text in a role other than WindowText, so the colour is
                // looked up through the role it really uses.
                EXPECT_EQ(label->palette().color(label->foregroundRole()).lightness() > 128, lightText(mode))
                    << name << " " << label->text().toStdString();
            }
        }
    }

    // Only the window is told. No events are processed before the checks, so the new palettes must
    // be in place when this call returns.
    setEnvironmentAppearanceMode(&host.window, otherMode(mode));
    for (QWidget* box : boxes)
        expectInMode(box, otherMode(mode), "after the change");
    for (QWidget* box : boxes)
        box->close();
}

// The prompt's title is whole in its window's title bar: the window is wide
// enough for the title in bold beside the bar's buttons.
TEST(PromptTitle, TheNewGroupPromptIsWideEnoughForItsTitle)
{
    QWidget host;
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    WidgetAlertPresenter alerts;
    const QString title = QStringLiteral("New Project Group");
    alerts.showPrompt({title,
                       QStringLiteral("Enter a name for the new group."),
                       QString(),
                       QString(),
                       {{QStringLiteral("Cancel"), PromptButton::Role::cancel}},
                       &host},
                      [](int, const QString&) {});
    // Found among the host's children, so the prompt must have the host as its parent.
    auto* prompt = host.findChild<QDialog*>(QStringLiteral("prompt_dialog"));
    ASSERT_NE(prompt, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(prompt));
    // Bold letters usually run wider than regular ones, so measuring the prompt's normal font
    // could pass a window that is too narrow. The 120 pixels are the room left for the buttons.
    QFont bold = prompt->font();
    bold.setBold(true);
    EXPECT_GE(prompt->width(), QFontMetrics(bold).horizontalAdvance(title) + 120);
    prompt->close();
}

// The menu bar takes the window's colours, and so do the symbols of a menu's
// entries, built before the menu first shows.
TEST_P(DialogsFollowMode, TheMenuBarAndMenuSymbolsTakeTheModesColours)
{
    const AppearanceMode mode = GetParam().mode;
    ModeWindow host(mode);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host.window));
    QMenuBar* bar = host.window.menuBar();
    expectInMode(bar, mode, "menu bar");
    const QImage painted = bar->grab().toImage();
    // Near the right end at half height the bar is bare, well past its two short entries, so this
    // pixel shows the background.
    EXPECT_EQ(painted.pixelColor(painted.width() - 4, painted.height() / 2).name(), screenColour(mode).name());

    auto* menu = new QMenu(&host.window);
    // The menu is never shown, so the symbol's colour cannot depend on the menu having been
    // opened.
    const QIcon icon = IconProvider::shared().menuIcon(menu, u"trash");
    const QImage symbol = icon.pixmap(16, QIcon::Normal).toImage();
    int inked = 0;
    for (int y = 0; y < symbol.height(); ++y)
        for (int x = 0; x < symbol.width(); ++x)
            if (const QColor c = symbol.pixelColor(x, y); c.alpha() > 200) {
                // Only nearly opaque pixels count, because the faint ones on smoothed edges carry
                // less exact colours. Without the counter a blank symbol would pass with nothing
                // checked.
                ++inked;
                EXPECT_EQ(c.lightness() > 128, lightText(mode)) << x << "," << y << " " << c.name().toStdString();
            }
    EXPECT_GT(inked, 0);

    setEnvironmentAppearanceMode(&host.window, otherMode(mode));
    expectInMode(bar, otherMode(mode), "menu bar after the change");
}

// The date field's drop-down: its header lies on the popup's colour with the
// month and the arrows in its text colour, and weekend days read like the
// other days.
TEST_P(DialogsFollowMode, TheDateDropDownsHeaderArrowsAndWeekendFollowTheMode)
{
    const AppearanceMode mode = GetParam().mode;
    ModeWindow host(mode);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host.window));
    // The drop-down opens from a click on the field's arrow, so the test asks the style where that
    // button lies. If the style gives no valid rectangle, the click goes 6 pixels in from the top
    // right corner.
    QStyleOptionSpinBox option;
    option.initFrom(host.date);
    option.subControls = QStyle::SC_SpinBoxUp;
    const QRect arrow = host.date->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp,
                                                           host.date);
    QTest::mouseClick(host.date, Qt::LeftButton, Qt::NoModifier,
                      arrow.isValid() ? arrow.center() : QPoint(host.date->width() - 6, 6));
    QCalendarWidget* calendar = host.date->calendarWidget();
    ASSERT_TRUE(QTest::qWaitFor([&] { return calendar->isVisible(); }));

    const QColor surface = screenColour(mode);
    // Qt gives the calendar's inner widgets these names itself. They are not documented, so
    // another Qt release could change them; the ASSERT then fails here instead of a null pointer
    // being used.
    auto* header = calendar->findChild<QWidget*>(QStringLiteral("qt_calendar_navigationbar"));
    ASSERT_NE(header, nullptr);
    const QImage headerImage = header->grab().toImage();
    EXPECT_EQ(commonestColour(headerImage).name(), surface.name());
    const QColor text = calendar->palette().color(QPalette::WindowText);
    for (const char* name : {"qt_calendar_prevmonth", "qt_calendar_nextmonth"}) {
        auto* button = calendar->findChild<QToolButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        const QImage glyph = button->icon().pixmap(16).toImage();
        int inked = 0;
        for (int y = 0; y < glyph.height(); ++y)
            for (int x = 0; x < glyph.width(); ++x)
                if (const QColor c = glyph.pixelColor(x, y); c.alpha() > 200) {
                    ++inked;
                    // The differences of the three channels are added up and may reach 6, which
                    // leaves room for rounding in the smoothed icon. Against white, (253, 253,
                    // 253) gives 6 and passes, while (252, 252, 252) gives 9 and fails.
                    EXPECT_LE(std::abs(c.red() - text.red()) + std::abs(c.green() - text.green()) +
                                  std::abs(c.blue() - text.blue()),
                              6)
                        << name << " " << c.name().toStdString();
                }
        EXPECT_GT(inked, 0) << name;
    }
    // Qt draws weekend days in red by default, so matching text here means that their formats were
    // set on purpose.
    for (const Qt::DayOfWeek day : {Qt::Saturday, Qt::Sunday})
        EXPECT_EQ(calendar->weekdayTextFormat(day).foreground().color().rgb(), text.rgb()) << int(day);
    EXPECT_EQ(text.lightness() > 128, lightText(mode));
    // Closes the popup so that it does not stay open over the next case.
    calendar->window()->hide();
}

// The mode ends each test's name, as in
// Modes/DialogsFollowMode.TheMenuBarAndMenuSymbolsTakeTheModesColours/Dark.
INSTANTIATE_TEST_SUITE_P(Modes, DialogsFollowMode, everyMode(), modeName);

} // namespace
} // namespace mk::test
