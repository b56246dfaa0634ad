#include "BrowserCatcher.h"
#include "app/DatabaseBackups.h"
#include "app/LocalBackend.h"
#include "app/MarrowickMacApp.h"
#include "cloud/docdb/CollectionReference.h"
#include "platform/Settings.h"
#include "session/AuthService.h"
#include "session/CorvaneAccountSession.h"
#include "sharing/ProjectSharingService.h"
#include "sharing/ShareService.h"
#include "store/DataIdentity.h"
#include "store/FirestoreService.h"
#include "support/BrowserStandIn.h"
#include "support/TempDir.h"
#include "support/UiDriver.h"
#include "testkit/cloud/docdb/DamagedDocument.h"
#include "ui/shell/MacRootView.h"
#include "ui/shell/MainWindow.h"
#include "ui/signin/CorvaneProviderButtons.h"

#include <QDesktopServices>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace mk::test {
namespace {

// The whole application in local mode, twice over the same files: the
// in-process identity stand-in, the embedded database, the secret store.
class SignInEndToEndTest : public TempDirTest {
protected:
    // Shared by creating the account and by later sign-ins, so a refusal after the deletion cannot
    // come from mistyped details.
    static inline const QString email = QStringLiteral("grace@example.com");
    static inline const QString password = QStringLiteral("a long enough passphrase");

    void SetUp() override
    {
        TempDirTest::SetUp();
        // From here QDesktopServices hands http addresses to the catcher's "open" slot, so no real
        // browser starts.
        QDesktopServices::setUrlHandler("http", &catcher, "open");
    }
    void TearDown() override
    {
        // The handler is registered for the whole process but points at a member of this fixture,
        // so it has to go before the fixture does.
        QDesktopServices::unsetUrlHandler("http");
        TempDirTest::TearDown();
    }

    // Starts the app over the same "backend" folder at each call, which is what lets one launch
    // see the data of another. The caller owns the app, and letting go of it is the quit. The
    // window check is an EXPECT because an ASSERT cannot be used in a function that returns a
    // value.
    std::unique_ptr<MarrowickMacApp> launch()
    {
        auto app = std::make_unique<MarrowickMacApp>(
            MarrowickMacApp::Options{QStringLiteral("1.1.0"), QStringLiteral("7"), path("backend"), {}});
        app->start();
        EXPECT_TRUE(QTest::qWaitForWindowActive(app->mainWindow()));
        return app;
    }

    // Needs a main window, since it is dereferenced here; the result is null while that window
    // holds no root view.
    static MacRootView* root(MarrowickMacApp& app) { return app.mainWindow()->findChild<MacRootView*>(); }

    // Turns the event loop until the screen is there, or gives false after 20 seconds. Callers
    // assert the result, as their next steps act on that screen.
    static bool shows(MarrowickMacApp& app, RootScreen screen)
    {
        return QTest::qWaitFor([&] { return root(app) && root(app)->currentScreen() == screen; }, 20'000);
    }

    // Click, the browser's page, the way back into the app.
    void signInThroughTheBrowser(MarrowickMacApp& app, const QString& action)
    {
        // The catcher keeps the addresses of earlier sign-ins in the same test, so only growth
        // counts: for a second sign-in the list already holds one, and the wait is for two.
        const auto before = catcher.urls.size();
        UiDriver(app.mainWindow()).clickNamed(CorvaneProviderButtons::kEmailTitle);
        // A failed ASSERT leaves only this helper and the test body runs on, which is why callers
        // check for the sidebar right after it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return catcher.urls.size() > before; }, 10'000));
        const QUrl page = catcher.urls.last();
        EXPECT_EQ(page.host(), "127.0.0.1");
        // The browser's command line, which every user of the machine reads,
        // holds a one-time entry, not the identity server's key.
        const QString key = app.identityURL().path().mid(1);
        // An empty key is contained in any string and would make the next check fail for the wrong
        // reason.
        ASSERT_FALSE(key.isEmpty());
        EXPECT_FALSE(page.toString(QUrl::FullyEncoded).contains(key));
        EXPECT_TRUE(page.path().startsWith("/enter/"));
        testkit::BrowserStandIn browser;
        const auto entered = browser.get(page);
        ASSERT_EQ(entered.status, 303);
        // The redirect may be relative, so it is resolved against the page it came from.
        const QUrl signInPage = page.resolved(entered.location);
        EXPECT_EQ(QUrlQuery(signInPage).queryItemValue("provider"), "email");
        // Used once, it leads nowhere again.
        EXPECT_EQ(testkit::BrowserStandIn().get(page).status, 404);
        // The first browser goes on from the page it already reached; the refused second visit
        // must not have spoiled its sign-in.
        const auto answer = browser.submitSignIn(signInPage, email, password, action);
        ASSERT_EQ(answer.location.scheme(), "marrowick");
        app.openUrls({answer.location.toString(QUrl::FullyEncoded)});
    }

    BrowserCatcher catcher;
};

// A share cut short after its last batch, before the project was marked
// shared: the tasks are all in the tree, the project still reads as the
// user's own. The next launch finishes the share before the user acts on a
// project that looks empty.
TEST_F(SignInEndToEndTest, AShareCutShortIsFinishedAtTheNextLaunch)
{
    constexpr int count = 30;
    Project project;
    project.id = "GARDEN";
    project.name = "Garden";
    {
        // The first launch makes the interrupted state by sharing completely and then taking back
        // only the project's mark.
        auto app = launch();
        ASSERT_TRUE(shows(*app, RootScreen::signIn));
        signInThroughTheBrowser(*app, "create_account");
        ASSERT_TRUE(shows(*app, RootScreen::sidebar));
        FirestoreService& store = *app->firestoreService();
        store.addProject(project);
        for (int i = 0; i < count; ++i) {
            MKTask task;
            task.id = "T" + QString::number(i);
            task.title = "Task " + QString::number(i);
            task.projectId = project.id;
            store.addTask(task, true);
        }
        // All 30 tasks must be in the personal list before the share starts, or it could run with
        // fewer.
        ASSERT_TRUE(QTest::qWaitFor([&] { return store.tasks().size() == count; }, 10'000));
        bool shared = false;
        // The coroutine starts at once and goes on while the waits below turn the event loop. It
        // takes parameters instead of captures because the lambda object is gone after this
        // statement, while parameters live in the coroutine's own frame.
        [](ShareService& share, Project p, FirestoreService& s, bool& outcome) -> QCoro::Task<> {
            outcome = co_await share.parts().projects.shareProject(p, s);
        }(app->shareService(), project, store, shared);
        ASSERT_TRUE(QTest::qWaitFor([&] { return shared; }, 10'000));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto& projects = store.projects();
                return std::any_of(projects.begin(), projects.end(),
                                   [](const Project& p) { return p.id == "GARDEN" && p.isShared; });
            },
            10'000));
        // The stop: the record as it was before the share's mark.
        Project personal;
        // Starts from the stored record, not from the local project, so whatever else the share
        // wrote stays as it is and only the sharing fields are cleared below.
        for (const Project& p : store.projects())
            if (p.id == project.id)
                personal = p;
        personal.isShared = false;
        personal.ownerId.reset();
        personal.memberIds.reset();
        personal.sharedProjectId.reset();
        personal.members.reset();
        personal.memberLimit.reset();
        personal.myPermissions.reset();
        personal.amOwner.reset();
        store.updateProject(personal);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto& projects = store.projects();
                return std::any_of(projects.begin(), projects.end(),
                                   [](const Project& p) { return p.id == "GARDEN" && !p.isShared; });
            },
            10'000));
        // With the project unmarked, its 30 tasks appear in no personal list: this is the
        // empty-looking project the next launch has to mend.
        EXPECT_TRUE(store.tasks().isEmpty());
    }
    {
        // Nothing in this block asks for a share, so the mark and the tasks can only come back
        // through the launch itself.
        auto app = launch();
        ASSERT_TRUE(shows(*app, RootScreen::sidebar));
        FirestoreService& store = *app->firestoreService();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const auto& projects = store.projects();
                const bool marked = std::any_of(projects.begin(), projects.end(),
                                                [](const Project& p) { return p.id == "GARDEN" && p.isShared; });
                // A project without an entry yields an empty list, so the poll simply goes on
                // until the mark and all 30 tasks are there together.
                return marked && store.sharedProjectTasks().value("GARDEN").size() == count;
            },
            10'000))
            << store.sharedProjectTasks().value("GARDEN").size() << " shown";
        EXPECT_TRUE(store.tasks().isEmpty());
    }
}

// A launch over a file that holds a task that can no longer be read: the
// day's copies it makes (at launch and at quit) are kept beside the good copy
// of the launch before, which stays the one a restore offers.
TEST_F(SignInEndToEndTest, CopiesOfAFileWithAnUnreadableTaskKeepTheGoodCopy)
{
    // Kept outside the block because the path comes from the live store but is needed after the
    // quit.
    QString damagedPath;
    {
        auto app = launch();
        ASSERT_TRUE(shows(*app, RootScreen::signIn));
        signInThroughTheBrowser(*app, "create_account");
        ASSERT_TRUE(shows(*app, RootScreen::sidebar));
        FirestoreService& store = *app->firestoreService();
        for (int i = 0; i < 5; ++i) {
            MKTask task;
            task.id = "T" + QString::number(i);
            task.title = "Task " + QString::number(i);
            store.addTask(task, true);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return store.tasks().size() == 5; }, 10'000));
        damagedPath = store.paths().tasksCollection()->document("T2").path().toString();
    }
    const DatabaseBackups backups(path("backend"));
    ASSERT_EQ(backups.copies().size(), 1) << "the first launch's copy, refreshed at its quit";
    const DatabaseBackups::Copy good = backups.copies().front();
    ASSERT_EQ(good.holds, DatabaseBackups::Holds::readable);
    // Done between two launches, while no app has the database open, so the next one meets the
    // damage when it reads the file.
    ASSERT_TRUE(docdb::testkit::flipBitOfStoredDocument(QDir(path("backend")).filePath(LocalBackend::databaseFileName),
                                                        damagedPath, 0.5));
    {
        auto app = launch();
        ASSERT_TRUE(shows(*app, RootScreen::sidebar));
        FirestoreService& store = *app->firestoreService();
        // Waiting for the error first makes the count meaningful: T2 is left out and the other
        // four of the five tasks still show.
        ASSERT_TRUE(QTest::qWaitFor([&] { return store.unreadableError().has_value(); }, 10'000));
        EXPECT_EQ(store.tasks().size(), 4);
    }
    const QList<DatabaseBackups::Copy> copies = backups.copies();
    // One new copy for the second launch and its quit together, beside the good one. The newest
    // comes first, so the front is the unreadable copy and the back the good one.
    ASSERT_EQ(copies.size(), 2);
    EXPECT_EQ(copies.front().holds, DatabaseBackups::Holds::unreadable);
    EXPECT_EQ(copies.back().file, good.file) << "the good copy stays";
    ASSERT_TRUE(backups.newestWhole());
    EXPECT_EQ(backups.newestWhole()->file, good.file);
}

// Three launches follow one account: created, then restored, signed out, signed in again and
// deleted, and at last gone.
TEST_F(SignInEndToEndTest, SignInStaysAcrossLaunchesUntilSignOutAndDeletion)
{
    QString accountId;
    {
        auto app = launch();
        ASSERT_TRUE(shows(*app, RootScreen::signIn));
        signInThroughTheBrowser(*app, "create_account");
        ASSERT_TRUE(shows(*app, RootScreen::sidebar));
        accountId = app->authService().authState().user->uid;
        EXPECT_TRUE(accountId.startsWith("ca_"));
        // The data identity is shared by the process and follows the sign-in with a delay, so it
        // is polled and not read once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return DataIdentity::shared().effectiveDataUid() == accountId; }, 10'000));
        EXPECT_EQ(DataIdentity::shared().email(), email);
        // Saves a picture of the window only when the variable names a folder; an ordinary run
        // skips this.
        if (const QString shots = qEnvironmentVariable("MARROWICK_SHOTS"); !shots.isEmpty()) {
            UiDriver::settle(5);
            app->mainWindow()->grab().save(shots + "/signin-sidebar.png");
        }

        MKTask task;
        task.id = "E2E-TASK";
        task.title = "Written after signing in";
        ASSERT_TRUE(app->firestoreService());
        app->firestoreService()->addTask(task, true);
    }
    {
        // Restored straight to the sidebar, with the task read back from
        // the user's own tree.
        auto app = launch();
        ASSERT_TRUE(shows(*app, RootScreen::sidebar));
        EXPECT_EQ(app->authService().authState().user->uid, accountId);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const auto& tasks = app->firestoreService()->tasks();
                return std::any_of(tasks.begin(), tasks.end(), [](const MKTask& t) { return t.id == "E2E-TASK"; });
            },
            10'000));

        // Sign-out: back to the sign-in screen, nothing stored.
        bool done = false;
        // Signing out gives no result to test, so the flag is set after the await to show that it
        // came to its end.
        [](CorvaneAccountSession& session, bool& finished) -> QCoro::Task<> {
            co_await session.signOut();
            finished = true;
        }(app->corvaneAccount(), done);
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10'000));
        ASSERT_TRUE(shows(*app, RootScreen::signIn));
        EXPECT_EQ(app->corvaneAccount().currentSession(), std::nullopt);
        EXPECT_EQ(DataIdentity::shared().effectiveDataUid(), std::nullopt);

        // In again, then delete the account.
        signInThroughTheBrowser(*app, "sign_in");
        ASSERT_TRUE(shows(*app, RootScreen::sidebar));
        bool deleted = false;
        // The wait below ends only on a true outcome; a deletion that reports failure runs into
        // the time limit.
        [](AuthService& auth, bool& outcome) -> QCoro::Task<> {
            outcome = co_await auth.deleteAccount();
        }(app->authService(), deleted);
        ASSERT_TRUE(QTest::qWaitFor([&] { return deleted; }, 10'000));
        ASSERT_TRUE(shows(*app, RootScreen::signIn));
    }
    {
        auto app = launch();
        ASSERT_TRUE(shows(*app, RootScreen::signIn));
        // The wait above stops at the first match, so the loop turns a little longer and the
        // screen is read again, in case a late restore replaces it.
        UiDriver::settle(10);
        EXPECT_EQ(root(*app)->currentScreen(), RootScreen::signIn);
        // The sign-in account went with the data: the old password opens
        // nothing.
        const auto before = catcher.urls.size();
        // These steps are written out because the sign-in helper demands a link back into the app,
        // and here the refusal is what is wanted.
        UiDriver(app->mainWindow()).clickNamed(CorvaneProviderButtons::kEmailTitle);
        ASSERT_TRUE(QTest::qWaitFor([&] { return catcher.urls.size() > before; }, 10'000));
        testkit::BrowserStandIn browser;
        const auto entered = browser.get(catcher.urls.last());
        ASSERT_EQ(entered.status, 303);
        const auto refused = browser.submitSignIn(catcher.urls.last().resolved(entered.location), email, password,
                                                  "sign_in");
        EXPECT_NE(refused.location.scheme(), "marrowick");
        EXPECT_TRUE(refused.body.contains("Wrong e-mail or password.")) << refused.body.left(300).toStdString();
    }
}

} // namespace
} // namespace mk::test
