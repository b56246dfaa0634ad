// The whole app pointed at a server by its settings: the sign-in button opens
// the server's page, the page's answer comes back through
// marrowick://auth/callback, and what the user writes lands on the server.
#include "ServerFixture.h"

#include "app/MarrowickMacApp.h"
#include "session/AuthService.h"
#include "store/FirestoreService.h"
#include "support/BrowserStandIn.h"
#include "support/UiDriver.h"
#include "ui/shell/MacRootView.h"
#include "ui/shell/MainWindow.h"
#include "ui/signin/CorvaneProviderButtons.h"

#include <QDesktopServices>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTest>

using mk::server::test::ServerFixture;

namespace {

using namespace mk;

// Takes the pages the app hands the system browser.
class PageCatcher : public QObject {
    Q_OBJECT
public:
    // Pages are appended and never cleared, so tests wait until the list is non-empty and then
    // take the last entry.
    QList<QUrl> urls;
public slots:
    // QDesktopServices calls this by name through the meta-object system, so it must stay a slot
    // taking one QUrl, and a new name must also go into the string in SetUp.
    void open(const QUrl& url) { urls << url; }
};

class AppAgainstServerTest : public ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"}) {
            // Read before the next line overwrites it. Keeping the bare name pointer is fine
            // because it points at a string literal.
            m_saved.emplace_back(name, qgetenv(name));
            // XDG_CONFIG_HOME, for example, becomes the directory xdg_config_home under m_dir.
            // This has to happen before a test constructs the app, so that the app does not pick
            // up the directories of whoever runs the tests.
            qputenv(name, m_dir.filePath(QString::fromLatin1(name).toLower()).toUtf8());
        }
        QDesktopServices::setUrlHandler("http", &catcher, "open");
    }
    void TearDown() override
    {
        // The handler is process-wide and refers to `catcher`, a member of this fixture, so it is
        // removed before the fixture is destroyed.
        QDesktopServices::unsetUrlHandler("http");
        for (const auto& [name, value] : m_saved)
            qputenv(name, value);
    }

    // Signs the app in through the server's page as a new account.
    void signIn(MarrowickMacApp& app)
    {
        // The ASSERT macros return from the function they stand in, so this helper has to return
        // void, and a failure here ends signIn but not the test that called it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(app.mainWindow()));
        // Looked up afresh on each call, because the view may not exist yet when the window does;
        // the wait below checks for null first.
        const auto root = [&] { return app.mainWindow()->findChild<MacRootView*>(); };
        ASSERT_TRUE(QTest::qWaitFor([&] { return root() && root()->currentScreen() == RootScreen::signIn; }, 20'000));
        test::UiDriver(app.mainWindow()).clickNamed(CorvaneProviderButtons::kEmailTitle);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !catcher.urls.isEmpty(); }, 10'000));
        testkit::BrowserStandIn browser;
        const auto answer = browser.submitSignIn(catcher.urls.last(), "grace@example.com", "a long enough passphrase",
                                                 "create_account");
        ASSERT_EQ(answer.location.scheme(), "marrowick") << answer.body.left(300).toStdString();
        // Hands the app the callback link directly, without the desktop's link handling. The fully
        // encoded form keeps the percent escapes in the link intact.
        app.openUrls({answer.location.toString(QUrl::FullyEncoded)});
        ASSERT_TRUE(QTest::qWaitFor([&] { return root()->currentScreen() == RootScreen::sidebar; }, 20'000));
    }

    // The shown dialog whose title is `title`.
    static QDialog* shownBox(const QString& title)
    {
        // Returns null while nothing matches, so the search can serve as a condition polled by
        // qWaitFor. Hidden dialogs are passed over.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(w);
            if (!dialog || !dialog->isVisible())
                continue;
            // A message box is matched on its main text, not its window title; failing that, a
            // label inside the dialog with exactly this text will do.
            if (auto* box = qobject_cast<QMessageBox*>(dialog); box && box->text() == title)
                return dialog;
            for (QLabel* l : dialog->findChildren<QLabel*>())
                if (l->text() == title)
                    return dialog;
        }
        return nullptr;
    }

    PageCatcher catcher;
    std::vector<std::pair<const char*, QByteArray>> m_saved;
};

} // namespace

TEST_F(AppAgainstServerTest, SignsInOnTheServersPageAndKeepsItsDataThere)
{
    startServer();
    ServerConnection server;
    server.baseUrl = m_server->baseUrl();
    MarrowickMacApp app({QStringLiteral("1.1.0"), QStringLiteral("7"), m_dir.filePath("local"), {}, server});
    app.start();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.mainWindow()));
    const auto root = [&] { return app.mainWindow()->findChild<MacRootView*>(); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return root() && root()->currentScreen() == RootScreen::signIn; }, 20'000));

    test::UiDriver(app.mainWindow()).clickNamed(CorvaneProviderButtons::kEmailTitle);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !catcher.urls.isEmpty(); }, 10'000));
    const QUrl page = catcher.urls.last();
    // The port tells this test's server apart from another one on the same host.
    EXPECT_EQ(page.port(), m_server->baseUrl().port()) << "the server's own page";
    testkit::BrowserStandIn browser;
    const auto answer = browser.submitSignIn(page, "grace@example.com", "a long enough passphrase", "create_account");
    ASSERT_EQ(answer.location.scheme(), "marrowick") << answer.body.left(300).toStdString();
    app.openUrls({answer.location.toString(QUrl::FullyEncoded)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return root()->currentScreen() == RootScreen::sidebar; }, 20'000));
    const QString uid = app.authService().authState().user->uid;
    EXPECT_TRUE(uid.startsWith("ca_"));

    MKTask task;
    task.id = "REMOTE-TASK";
    task.title = "Written against the server";
    ASSERT_TRUE(app.firestoreService());
    app.firestoreService()->addTask(task, true);
    // Another client of the server, signed in as the same account, finds it.
    auto reader = connectAs(uid);
    // Polled, since addTask may return before the write has reached the server. Reading over a
    // separate connection shows what the server holds, not what the app has cached.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const auto doc = reader->call(
                {{"op", "get"}, {"path", ("mk_users/" + uid + "/tasks/REMOTE-TASK").toStdString()}});
            // An answer without a document, or with one that has no data, counts as not there yet.
            return doc && doc->contains("doc") && (*doc)["doc"].contains("data");
        },
        10'000));
    // Local mode's files were never made.
    EXPECT_FALSE(QFile::exists(m_dir.filePath("local/marrowick.docdb")));
}

// Signing out while edits have not reached the server says so: they are
// kept, and wait for that account to sign in here again.
TEST_F(AppAgainstServerTest, SigningOutWithEditsWaitingSaysTheyWaitForTheAccount)
{
    startServer();
    ServerConnection server;
    server.baseUrl = m_server->baseUrl();
    MarrowickMacApp app({QStringLiteral("1.1.0"), QStringLiteral("7"), m_dir.filePath("local"), {}, server});
    app.start();
    signIn(app);
    ASSERT_TRUE(app.firestoreService());
    // The server has to be gone before the task is added; otherwise the edit could arrive and
    // nothing would be waiting at sign-out.
    ASSERT_EQ(m_server->stop(), 0);
    MKTask task;
    task.id = "WAITING-TASK";
    task.title = "Written while the server is away";
    app.firestoreService()->addTask(task, true);
    app.authService().signOut();
    QDialog* box = nullptr;
    // The assignment inside the condition keeps the dialog found by the successful poll for the
    // checks below.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (box = shownBox(QStringLiteral("Edits Are Waiting for the Server"))); }, 20'000));
    // The sentence may sit in a label or in a message box's informative text, so both are
    // searched, and only for a part of it.
    bool toldWhen = false;
    for (QLabel* l : box->findChildren<QLabel*>())
        toldWhen = toldWhen || l->text().contains(QLatin1String("next time the account that made"));
    if (auto* message = qobject_cast<QMessageBox*>(box))
        toldWhen = toldWhen || message->informativeText().contains(QLatin1String("next time the account that made"));
    EXPECT_TRUE(toldWhen);
    box->close();
}

#include "AppAgainstServerTest.moc"
