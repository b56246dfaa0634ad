/*
 * Checks how the main window turns errors set on the store into alerts, and how the store's error
 * is cleared again. Each test listens as one user, fills in the services with that user's store, a
 * recording or holding presenter and a manual scheduler, and only then builds the window from
 * them. It then sets an error or makes a commit fail, and reads what the presenter was handed.
 * Permission refusals are recorded as alerts, while failed writes and unreadable items open
 * prompts that stay up until answered.
 */
#include "session/AuthService.h"
#include "store/StoreTest.h"
#include "support/ComponentFakes.h"
#include "support/ShellFakes.h"
#include "ui/components/DeferredCompletion.h"
#include "ui/navigation/MacNavModel.h"
#include "ui/shell/MainWindow.h"

#include "store/Records.h"
#include "testkit/cloud/docdb/FaultInjector.h"
#include "ui/components/StorageAlertPresenter.h"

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
    // The same sentence again must alert again: two refusals give two alerts, even with equal
    // text.
    ann.store->setPermissionError(sentence);
    ASSERT_EQ(alerts.alerts.size(), 2);
    EXPECT_EQ(alerts.alerts[0].messageText, QStringLiteral("Permission Denied"));
    EXPECT_EQ(alerts.alerts[1].informativeText, sentence);
    EXPECT_EQ(alerts.alerts[0].parent, &window);
    // The error is cleared once it has been shown, which lets an equal one count as new.
    EXPECT_FALSE(ann.store->permissionError());

    // The deferred completion is the window's and runs on its scheduler.
    ASSERT_NE(window.deferredCompletion(), nullptr);
    bool ran = false;
    window.deferredCompletion()->begin(QStringLiteral("t1"), [&] { ran = true; });
    // The scheduler moves only by hand, so the work runs here exactly when the full delay has
    // passed, without real waiting.
    time.advance(DeferredCompletion::kDelayMilliseconds);
    EXPECT_TRUE(ran);
}

// Keeps each prompt open until the test answers it.
class HeldPromptPresenter final : public AlertPresenter {
public:
    // done is empty once the prompt has been answered; the entry itself stays in the list.
    struct Held {
        PromptRequest request;
        std::function<void(int, QString)> done;
    };
    QList<Held> prompts;
    void showAlert(const AlertRequest&) override {}
    void showPrompt(const PromptRequest& request, std::function<void(int, QString)> done) override
    {
        prompts.append({request, std::move(done)});
    }
    // Counts answered prompts as well as open ones, so its size is the number shown so far under
    // that title.
    QList<PromptRequest> titled(const QString& title) const
    {
        QList<PromptRequest> out;
        for (const Held& h : prompts)
            if (h.request.title == title)
                out.append(h.request);
        return out;
    }
    // Presses the first button, with no text typed, on every open prompt of this title. The
    // callback is taken out before it is called, so no prompt is answered twice.
    void answer(const QString& title)
    {
        for (Held& h : prompts)
            if (h.request.title == title && h.done)
                std::exchange(h.done, nullptr)(0, QString());
    }
};

TEST_F(MainWindowRefusalTest, AWriteTheDiskRefusesAlertsNotSavedOnceUntilDismissed)
{
    auto faults = std::make_shared<docdb::FaultInjector>();
    // The hooks are in place before the store starts to listen, but nothing fails until a test
    // names a document.
    cloud->engine()->setFaultHooks(faults);
    Session& ann = listening(QStringLiteral("ann"));
    HeldPromptPresenter prompts;
    ShellServices services{&auth, &account, &shellStore, &nav, &settings, log.get()};
    services.firestore = ann.store.get();
    services.alerts = &prompts;
    services.scheduler = &time;
    MainWindow window(services);

    // Arms one failure for this task's own path and then adds the task. addTask() still returns
    // true, because the refusal comes only with the commit, which settle() lets happen.
    const auto refusedAdd = [&](const QString& id) {
        faults->failNextCommit("mk_users/ann/tasks/" + id,
                               docdb::Error::unavailable("commit: database or disk is full"));
        ASSERT_TRUE(ann.store->addTask(makeTask(id, "Buy milk", now()), false));
        settle();
    };
    refusedAdd(QStringLiteral("t1"));
    auto shown = prompts.titled(StorageAlertPresenter::kTitle);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].message.startsWith(QStringLiteral("This task wasn\u2019t saved")))
        << shown[0].message.toStdString();
    EXPECT_EQ(shown[0].parent, &window);
    ASSERT_EQ(shown[0].buttons.size(), 1);
    EXPECT_EQ(shown[0].buttons[0].identifier, QStringLiteral("storageAlert_button_ok"));

    // More failures while it is up are the same story.
    refusedAdd(QStringLiteral("t2"));
    // Still one: the first prompt has not been answered, so the failure of t2 opens no second one.
    EXPECT_EQ(prompts.titled(StorageAlertPresenter::kTitle).size(), 1);

    // Once dismissed, the next failure alerts again.
    prompts.answer(StorageAlertPresenter::kTitle);
    // Dismissing the prompt is what clears the store's error.
    EXPECT_FALSE(ann.store->storageError());
    refusedAdd(QStringLiteral("t3"));
    // Two in all, the dismissed prompt for t1 and the new one for t3; t2 never had its own.
    EXPECT_EQ(prompts.titled(StorageAlertPresenter::kTitle).size(), 2);
}

TEST_F(MainWindowRefusalTest, ItemsThatCannotBeReadAreToldOnce)
{
    Session& ann = listening(QStringLiteral("ann"));
    HeldPromptPresenter prompts;
    ShellServices services{&auth, &account, &shellStore, &nav, &settings, log.get()};
    services.firestore = ann.store.get();
    services.alerts = &prompts;
    services.scheduler = &time;
    MainWindow window(services);

    const QString sentence = QStringLiteral("2 items of your data can\u2019t be read.");
    // Set directly on the store, so the test needs no damaged documents to reach the window's
    // part.
    ann.store->setUnreadableError(sentence);
    const auto shown = prompts.titled(StorageAlertPresenter::kUnreadableTitle);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].message, sentence);
    EXPECT_EQ(shown[0].parent, &window);
    prompts.answer(StorageAlertPresenter::kUnreadableTitle);
    // As with a failed write, the error stays on the store until the prompt is dismissed.
    EXPECT_FALSE(ann.store->unreadableError());
}

} // namespace
} // namespace mk::test
