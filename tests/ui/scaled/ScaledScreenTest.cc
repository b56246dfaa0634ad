// The app's windows on a 1920 × 1080 screen at a scale factor of 2 (960 ×
// 540 device-independent pixels). The scale is read when the application
// starts, so this program sets it, and the screen, before main() runs.
#include "session/AuthService.h"
#include "store/Records.h"
#include "store/StoreTest.h"
#include "support/AnsweringConfirmationPresenter.h"
#include "support/ComponentFakes.h"
#include "support/ShellFakes.h"
#include "support/UiDriver.h"
#include "support/WaitUntil.h"
#include "testkit/platform/RecordingDesktop.h"
#include "ui/components/SheetPresenter.h"
#include "ui/navigation/MacNavModel.h"
#include "ui/shell/MainWindow.h"
#include "ui/tasks/TaskEditSheet.h"
#include "ui/today/TodayTitleToggle.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

// Runs as a dynamic initialiser, before gtest or Qt start. The two variables that are unset could
// otherwise come in from the caller's environment and change the scale, and with it every size
// checked here.
const bool kScaledScreen = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" MK_SCALED_SCREEN_CONFIG);
    qputenv("QT_SCALE_FACTOR", "2");
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
    qunsetenv("QT_ENABLE_HIGHDPI_SCALING");
    return true;
}();

} // namespace

namespace mk::test {
namespace {

// Holds the fakes the main window and the editor are given by pointer. As fixture members they
// outlive the widgets, which are made in the test body.
class ScaledScreenTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        QScreen* screen = QGuiApplication::primaryScreen();
        ASSERT_NE(screen, nullptr);
        // The lambda can only return true, so this checks that the initialiser ran at all.
        ASSERT_TRUE(kScaledScreen);
        // 1920 / 2 = 960 and 1080 / 2 = 540. If the environment was not picked up, the test stops
        // here and no later check passes on a larger screen.
        ASSERT_EQ(screen->geometry().size(), QSize(960, 540)) << "a 1920 x 1080 screen at scale 2";
        area = screen->availableGeometry();
    }

    // Compares the frame, title bar and borders included, because a window whose content fits can
    // still have its frame cut off. Touching the screen's edge counts as inside. The failure text
    // gives position and size, so an overflow can be read from the log.
    static void expectOnScreen(const QWidget* window, const QRect& area, const char* what)
    {
        const QRect frame = window->frameGeometry();
        EXPECT_TRUE(area.contains(frame)) << what << ": frame " << frame.x() << "," << frame.y() << " " << frame.width()
                                          << "x" << frame.height() << " on " << area.width() << "x" << area.height();
    }

    Settings settings;
    // Built without services; the test sets the signed-in state directly instead of going through
    // a sign-in.
    AuthService auth{AuthService::Services{}};
    RecordingAccountSession account;
    FakeShellStore shellStore;
    MacNavModel nav;
    RecordingAlertPresenter alerts;
    ManualScheduler time;
    RecordingDesktop desktop;
    AnsweringConfirmationPresenter confirmations;
    QRect area;
};

// The main window and the task editor over it stay whole on the screen, and
// the editor's last controls are reached by scrolling its form.
TEST_F(ScaledScreenTest, TheWindowAndTheEditorFitAndTheEditorsEndIsReached)
{
    Session& ann = listening(QStringLiteral("ann"));
    auth.setAuthState(AuthState::signedIn({"ann", {}, {}}));
    ShellServices services{&auth, &account, &shellStore, &nav, &settings, log.get()};
    services.firestore = ann.store.get();
    services.alerts = &alerts;
    services.scheduler = &time;
    MainWindow window(services);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The Today screen's title button appears some time after the window does, so its presence
    // marks the moment when the content is there to be measured.
    MK_TRY_VERIFY(!window.findChildren<TodayTitleButton*>().isEmpty());
    UiDriver::settle();
    expectOnScreen(&window, area, "main window");
    // A minimum height above the 540 available could never fit, whatever size the window opens
    // with.
    EXPECT_LE(window.minimumHeight(), area.height());

    MKTask t = makeTask(QStringLiteral("t1"), QStringLiteral("Water the plants"), now());
    ASSERT_TRUE(ann.store->addTask(t, true));
    UiDriver::settle();
    TaskEditSheet::Services sheetServices{ann.store.get(), ann.settings.get(), &cloud->clock(),
                                          &desktop,        &confirmations,     nullptr};
    auto* sheet = new TaskEditSheet(sheetServices, t, false);
    // The sheet may be deleted once it closes, so the clean-up at the end goes through a guarded
    // pointer.
    QPointer<TaskEditSheet> guarded(sheet);
    SheetPresenter::windowModal().presentSheet(sheet, &window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    UiDriver::settle();
    expectOnScreen(sheet, area, "task editor");

    // Wheeled to the end, Delete Task lies inside the sheet and the screen.
    auto* scroll = sheet->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    auto* remove = sheet->findChild<QPushButton*>(QStringLiteral("taskEdit_button_delete"));
    ASSERT_NE(remove, nullptr);
    QScrollBar* bar = scroll->verticalScrollBar();
    const QPoint inside = scroll->viewport()->rect().center();
    // One wheel step is 120 units, and a negative y scrolls down. The events are sent
    // synchronously, so the bar's value is current at each check. The limit of 60 steps ends the
    // loop if the form does not move, and the checks below then fail instead of hanging.
    for (int i = 0; i < 60 && bar->value() < bar->maximum(); ++i) {
        QWheelEvent wheel(inside, scroll->viewport()->mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(scroll->viewport(), &wheel);
    }
    UiDriver::settle();
    // The button's rectangle in viewport coordinates: it must lie wholly inside the visible part
    // of the form, not just exist in the scrolled content.
    const QRect shown(remove->mapTo(scroll->viewport(), QPoint(0, 0)), remove->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(shown)) << "Delete Task is reached by scrolling";
    // The same rectangle in global coordinates, since a button visible in the viewport could still
    // lie below the screen's edge if the sheet did.
    const QRect onScreen(remove->mapToGlobal(QPoint(0, 0)), remove->size());
    EXPECT_TRUE(area.contains(onScreen)) << onScreen.y() << "+" << onScreen.height();
    if (guarded)
        guarded->close();
}

} // namespace
} // namespace mk::test
