// Quitting ends the app whatever a sheet waits for: the Quit command, a
// signal from the session and Ctrl+Q typed into the sheet all end the event
// loop while the account deletion sheet is busy and refuses to be closed.
#include "platform/AppQuit.h"
#include "platform/QuitSignals.h"
#include "ui/components/SheetPresenter.h"
#include "ui/settings/MacDeleteAccountSheet.h"
#include "ui/shell/QuitKey.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>

namespace mk::test {
namespace {

// Runs the event loop until something ends it; false when nothing did. The
// guard ends it without asking the windows, which the busy sheet would refuse.
bool runUntilQuit()
{
    bool timedOut = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        timedOut = true;
        QCoreApplication::exit(1);
    });
    guard.start(5000);
    QCoreApplication::exec();
    return !timedOut;
}

class QuitWhileASheetWaits : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<QMainWindow>();
        window->resize(600, 400);
        // The File menu's Quit, as the app's menus carry it (the platform's
        // Quit key is Ctrl+Q under X11).
        quitAction = window->menuBar()->addMenu(QStringLiteral("File"))->addAction(QStringLiteral("Quit"));
        quitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
        QObject::connect(quitAction, &QAction::triggered, [this] {
            ++menuQuits;
            quitApplication();
        });
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    void TearDown() override
    {
        QuitKey::install({});
        if (sheet) {
            sheet->setDeleting(false);
            sheet->done(0);
        }
        window.reset();
    }

    // The deletion sheet over the window, busy with a deletion that never ends.
    MacDeleteAccountSheet* openBusySheet()
    {
        auto* s = new MacDeleteAccountSheet(QStringLiteral("delete"), window.get());
        SheetPresenter::windowModal().presentSheet(s, window.get());
        s->setDeleting(true);
        sheet = s;
        EXPECT_TRUE(QTest::qWaitForWindowActive(s));
        return s;
    }

    std::unique_ptr<QMainWindow> window;
    QAction* quitAction = nullptr;
    QPointer<MacDeleteAccountSheet> sheet;
    int menuQuits = 0;
};

TEST_F(QuitWhileASheetWaits, TheQuitCommandAndEachSignalEndTheApp)
{
    openBusySheet();
    // Its own close button does not close it while the deletion runs.
    sheet->close();
    EXPECT_TRUE(sheet->isVisible());

    QTimer::singleShot(0, qApp, [] { quitApplication(); });
    EXPECT_TRUE(runUntilQuit()) << "the Quit command";

    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        QuitSignals quitSignals;
        ASSERT_TRUE(quitSignals.isInstalled());
        ::raise(sig);
        EXPECT_TRUE(runUntilQuit()) << "the signal did not end the app";
    }
    EXPECT_TRUE(sheet) << "nothing asked the sheet";
}

TEST_F(QuitWhileASheetWaits, CtrlQQuitsOnceFromTheSheetAndFromTheWindow)
{
    QuitKey::install([] { quitApplication(); });

    // No sheet: the menu's command takes the key, and only it quits.
    QTimer::singleShot(0, qApp, [this] { QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier); });
    EXPECT_TRUE(runUntilQuit());
    EXPECT_EQ(menuQuits, 1);

    // The sheet blocks the window's shortcuts; the key quits all the same,
    // typed into its field or anywhere in it.
    MacDeleteAccountSheet* s = openBusySheet();
    for (QWidget* target : {static_cast<QWidget*>(s->field()), static_cast<QWidget*>(s)}) {
        int quits = 0;
        QuitKey::install([&quits] {
            ++quits;
            quitApplication();
        });
        QTimer::singleShot(0, qApp, [target] { QTest::keyClick(target, Qt::Key_Q, Qt::ControlModifier); });
        EXPECT_TRUE(runUntilQuit()) << target->metaObject()->className();
        EXPECT_EQ(quits, 1);
    }
    EXPECT_EQ(menuQuits, 1);
    EXPECT_EQ(s->field()->text(), QStringLiteral("delete")) << "the key types nothing";
}

} // namespace
} // namespace mk::test
