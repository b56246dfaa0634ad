#include "inputbar/InputBarFakes.h"
#include "platform/Settings.h"
#include "support/ComponentFakes.h"
#include "support/ShellFakes.h"
#include "ui/EveryMode.h"
#include "ui/inputbar/TaskInputBar.h"
#include "ui/navigation/MacNavModel.h"
#include "ui/shell/MacSidebarRootView.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace {

using namespace mk;
using namespace mk::test;

const auto kModes = everyMode();

QWidget* focused()
{
    return QApplication::focusWidget();
}

// Presses Tab (or Shift+Tab) on whatever holds the keyboard, as a person does.
void pressTab(QWidget* window, bool back = false)
{
    QWidget* target = focused() ? focused() : window;
    QTest::keyClick(target, Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
}

class SidebarByKeyboard : public ::testing::TestWithParam<ModeCase> {
protected:
    void SetUp() override
    {
        log = test::quietLog(settings);
        view = std::make_unique<MacSidebarRootView>(
            ShellServices{nullptr, nullptr, &store, &nav, &settings, log.get()});
        setEnvironmentAppearanceMode(view.get(), GetParam().mode);
        view->resize(1100, 760);
        view->show();
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    }

    Settings settings;
    std::unique_ptr<DiagnosticLog> log;
    test::FakeShellStore store;
    MacNavModel nav;
    std::unique_ptr<MacSidebarRootView> view;
};

// Tab walks the sidebar's rows from the top down, each once.
TEST_P(SidebarByKeyboard, TabReachesEveryRowInReadingOrder)
{
    const QStringList rows{"today",   "tasks", "projects", "calendar", "notes",   "templates",
                           "friends", "stats", "history",  "trash",    "settings"};
    // The keyboard starts on the first row of a window just shown.
    QStringList reached{focused() ? focused()->objectName() : QStringLiteral("(nothing)")};
    for (qsizetype i = 1; i < rows.size(); ++i) {
        pressTab(view.get());
        reached << (focused() ? focused()->objectName() : QStringLiteral("(nothing)"));
    }
    QStringList expected;
    for (const QString& row : rows)
        expected << QStringLiteral("mac_sidebar_") + row;
    EXPECT_EQ(reached, expected);
    // Shift+Tab walks back the same way.
    pressTab(view.get(), true);
    ASSERT_TRUE(focused());
    EXPECT_EQ(focused()->objectName(), QStringLiteral("mac_sidebar_trash"));
}

// The row the keyboard is on looks different from the same row without it,
// and a click puts the look back as it was.
TEST_P(SidebarByKeyboard, TheFocusedRowIsMarkedUntilAClick)
{
    auto* row = view->findChild<QWidget*>(QStringLiteral("mac_sidebar_tasks"));
    ASSERT_TRUE(row);
    const QRect around = QRect(row->mapTo(view.get(), QPoint()), row->size()).adjusted(-4, -4, 4, 4);
    const QImage unfocused = view->grab(around).toImage();
    for (int i = 0; i < 4 && focused() != row; ++i)
        pressTab(view.get());
    ASSERT_EQ(focused(), row);
    EXPECT_NE(view->grab(around).toImage(), unfocused);

    QTest::mouseClick(view->findChild<QWidget*>(QStringLiteral("mac_sidebar_text_title")), Qt::LeftButton);
    EXPECT_EQ(view->grab(around).toImage(), unfocused);
}

INSTANTIATE_TEST_SUITE_P(Modes, SidebarByKeyboard, kModes, modeName);

bool ringShownIn(QWidget* window)
{
    for (QWidget* ring : window->findChildren<QWidget*>(QStringLiteral("keyboardFocusRing")))
        if (ring->isVisible())
            return true;
    return false;
}

// A sheet opened by a click gives its first control the keyboard without
// a ring, as the pointer leads; the first Tab brings the ring.
TEST(KeyboardFocusRing, ASheetOpenedByAClickShowsTheRingOnlyOnceTabIsPressed)
{
    QWidget window;
    setEnvironmentAppearanceMode(&window, AppearanceMode::dark);
    auto* layout = new QVBoxLayout(&window);
    auto* open = new QPushButton(QStringLiteral("Open"), &window);
    layout->addWidget(open);
    auto* sheet = new QDialog(&window);
    auto* column = new QVBoxLayout(sheet);
    column->addWidget(new QLineEdit(sheet));
    column->addWidget(new QPushButton(QStringLiteral("Done"), sheet));
    QObject::connect(open, &QPushButton::clicked, sheet, &QDialog::open);
    window.resize(320, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    QTest::mouseClick(open, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->focusWidget() != nullptr; }));
    EXPECT_FALSE(ringShownIn(sheet));

    pressTab(sheet);
    ASSERT_TRUE(ringShownIn(sheet));
    QWidget* ring = sheet->findChild<QWidget*>(QStringLiteral("keyboardFocusRing"));
    EXPECT_TRUE(ring->geometry().contains(focused()->geometry()));
}

class InputBarByKeyboard : public ::testing::TestWithParam<ModeCase> {};

// The project picker, the field and the add button, left to right.
TEST_P(InputBarByKeyboard, TabReachesThePickerTheFieldAndTheAddButtonInOrder)
{
    Settings settings;
    test::FakeInputBarStore store;
    test::ManualScheduler scheduler;
    MacNavModel nav;
    QWidget window;
    setEnvironmentAppearanceMode(&window, GetParam().mode);
    auto* layout = new QVBoxLayout(&window);
    auto* above = new QLineEdit(&window);
    layout->addWidget(above);
    auto* bar = new TaskInputBar({&store, &settings, nullptr, &scheduler, &nav}, std::nullopt, {}, &window);
    layout->addWidget(bar);
    window.resize(640, 320);
    above->setFocus();
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return above->hasFocus(); }));

    const auto heard = [&] {
        QWidget* w = focused();
        return w == bar->field() ? QStringLiteral("(field)") : w ? w->accessibleName() : QStringLiteral("(nothing)");
    };
    QStringList reached;
    pressTab(&window);
    reached << heard();
    pressTab(&window);
    reached << heard();
    // Add Task takes the keyboard once there is something to add.
    QTest::keyClicks(bar->field(), QStringLiteral("Buy milk"));
    pressTab(&window);
    reached << heard();
    EXPECT_EQ(reached, (QStringList{"Choose Project", "(field)", "Add Task"}));
}

INSTANTIATE_TEST_SUITE_P(Modes, InputBarByKeyboard, kModes, modeName);

} // namespace
