#include "session/AuthService.h"
#include "store/StoreTest.h"
#include "support/ComponentFakes.h"
#include "support/ShellFakes.h"
#include "ui/components/DeferredCompletion.h"
#include "ui/navigation/MacNavModel.h"
#include "ui/shell/MainWindow.h"

#include <gtest/gtest.h>

namespace mk::test {
namespace {

// The window, not a screen, shows the store's refusals: whatever section is
// on (here none has even been built), each refusal alerts once.
class MainWindowRefusalTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        auth.setAuthState(AuthState::unknown());
    }

    Settings settings;
    AuthService auth{AuthService::Services{}};
    RecordingAccountSession account;
    FakeShellStore shellStore;
    MacNavModel nav;
    RecordingAlertPresenter alerts;
    ManualScheduler time;
};

TEST_F(MainWindowRefusalTest, EachRefusalAlertsOnceAndTheRowsShareTheWindowsPause)
{
    Session& ann = listening(QStringLiteral("ann"));
    ShellServices services{&auth, &account, &shellStore, &nav, &settings, log.get()};
    services.firestore = ann.store.get();
    services.alerts = &alerts;
    services.scheduler = &time;
    MainWindow window(services);

    const QString sentence = QStringLiteral("You don't have permission to delete tasks in this project.");
    ann.store->setPermissionError(sentence);
    ann.store->setPermissionError(sentence);
    ASSERT_EQ(alerts.alerts.size(), 2);
    EXPECT_EQ(alerts.alerts[0].messageText, QStringLiteral("Permission Denied"));
    EXPECT_EQ(alerts.alerts[1].informativeText, sentence);
    EXPECT_EQ(alerts.alerts[0].parent, &window);
    EXPECT_FALSE(ann.store->permissionError());

    // The deferred completion is the window's and runs on its scheduler.
    ASSERT_NE(window.deferredCompletion(), nullptr);
    bool ran = false;
    window.deferredCompletion()->begin(QStringLiteral("t1"), [&] { ran = true; });
    time.advance(DeferredCompletion::kDelayMilliseconds);
    EXPECT_TRUE(ran);
}

} // namespace
} // namespace mk::test
