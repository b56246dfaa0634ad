// A task ticked shortly before the app stops is stored done: the row's pause
// is for the eye only, and quitting, a signal from the session or the
// window's going completes it first.
#include "platform/QuitSignals.h"
#include "session/AuthService.h"
#include "store/Records.h"
#include "store/StoreTest.h"
#include "support/ComponentFakes.h"
#include "support/ShellFakes.h"
#include "ui/components/DeferredCompletion.h"
#include "ui/navigation/MacNavModel.h"
#include "ui/shell/MainWindow.h"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>

namespace mk::test {
namespace {

// Two stores are in play: the one StoreTest provides holds the tasks and writes them to the test
// cloud, while the fake shell store only serves the window's shell.
class MainWindowQuitTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        auth.setAuthState(AuthState::unknown());
    }

    // Reads the stored document, not the store's list in memory, so a completion that was never
    // written does not pass. A missing document counts as not completed.
    bool storedCompleted(const QString& id)
    {
        const auto data = stored("mk_users/ann/tasks/" + id);
        return data && MKTask::from(*data, std::nullopt, cloud->clock())->isCompleted;
    }

    // Runs the event loop until something quits it; false when nothing did.
    static bool runUntilQuit()
    {
        // Both ends of the loop go through quit(), so this flag is what tells them apart: it is
        // set only when the 5000 ms guard fires first.
        bool timedOut = false;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            timedOut = true;
            QCoreApplication::quit();
        });
        guard.start(5000);
        QCoreApplication::exec();
        return !timedOut;
    }

    Settings settings;
    AuthService auth{AuthService::Services{}};
    RecordingAccountSession account;
    FakeShellStore shellStore;
    MacNavModel nav;
    ManualScheduler time; // never moved on: the pause does not end by itself
};

TEST_F(MainWindowQuitTest, APendingCompletionIsStoredOnQuitOnEachSignalAndWhenTheWindowGoes)
{
    struct Case {
        const char* name;
        std::function<void(std::unique_ptr<MainWindow>&)> stop;
    };
    // Makes the stop step for one signal. The handler object lives only as long as that step, so
    // each signal gets a newly installed one.
    const auto bySignal = [](int sig) {
        return [sig](std::unique_ptr<MainWindow>&) {
            QuitSignals quitSignals;
            // Must hold before the signal is raised: by default each of these signals would end
            // the test process.
            ASSERT_TRUE(quitSignals.isInstalled());
            int received = 0;
            QObject::connect(&quitSignals, &QuitSignals::received, [&](int s) { received = s; });
            ::raise(sig);
            EXPECT_TRUE(runUntilQuit()) << "the signal did not quit the event loop";
            EXPECT_EQ(received, sig);
        };
    };
    const Case cases[] = {
        {"Quit",
         [](std::unique_ptr<MainWindow>&) {
             // Posted for when the loop runs, since a quit() called before exec() has no effect.
             QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
             EXPECT_TRUE(runUntilQuit());
         }},
        {"SIGTERM", bySignal(SIGTERM)},
        {"SIGINT", bySignal(SIGINT)},
        {"SIGHUP", bySignal(SIGHUP)},
        {"window closed", [](std::unique_ptr<MainWindow>& window) { window.reset(); }},
    };
    // Each case gets its own task, t1 to t5, because a completed one cannot serve again. They are
    // stored before the listener starts, and the loop below counts the same way to find them.
    for (int i = 0; const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = QStringLiteral("t%1").arg(++i);
        put("mk_users/ann/tasks/" + id, makeTask(id, "Ticked", now()).toFirestoreData());
    }
    Session& ann = listening(QStringLiteral("ann"));
    ShellServices services{&auth, &account, &shellStore, &nav, &settings, log.get()};
    services.firestore = ann.store.get();
    services.scheduler = &time;

    for (int i = 0; const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = QStringLiteral("t%1").arg(++i);
        auto window = std::make_unique<MainWindow>(services);
        const auto held = std::find_if(ann.store->tasks().begin(), ann.store->tasks().end(),
                                       [&](const MKTask& t) { return t.id == id; });
        ASSERT_NE(held, ann.store->tasks().end());
        // A copy, because the completion runs later, when the store's list may have changed and
        // the iterator with it.
        const MKTask task = *held;
        FirestoreService* store = ann.store.get();
        ASSERT_TRUE(window->deferredCompletion()->begin(id, [store, task] { store->completeTaskWithUndo(task); }));
        // Nothing is written while the pause lasts; otherwise the check after the stop would prove
        // nothing.
        ASSERT_FALSE(storedCompleted(id));

        c.stop(window);
        settle();
        EXPECT_TRUE(storedCompleted(id));
        // In the last case the window is already gone, so there is no pause left to ask about.
        EXPECT_FALSE(window && window->deferredCompletion()->isPending(id));
        // Ending the pause later does not complete it a second time.
        window.reset();
        // Moves the clock by the full delay after the window has gone, when a timer left behind
        // would fire.
        time.advance(DeferredCompletion::kDelayMilliseconds);
    }
}

} // namespace
} // namespace mk::test
