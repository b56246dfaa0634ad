// Makes the profile the launch soak starts the real program over: an account
// signed in through the app's own sign-in page, a stored session and some
// tasks, all under the XDG folders of the environment it runs in. It ends by
// naming the account's data id, under which a benchmark may store more tasks
// straight into the database.
//
// `make-launch-profile N [--project NAME [--share]]`: N tasks, in the Inbox or
// in a new project NAME; with --share the project is then shared and the
// program waits for the share to end, so a trial can kill it between two of
// the share's batches.

#include "app/MarrowickMacApp.h"
#include "sharing/ProjectSharingService.h"
#include "sharing/ShareService.h"
#include "store/DataIdentity.h"
#include "store/FirestoreService.h"
#include "support/BrowserStandIn.h"
#include "ui/shell/MacRootView.h"
#include "ui/shell/MainWindow.h"
#include "ui/signin/CorvaneProviderButtons.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QDesktopServices>
#include <QTest>
#include <QUrlQuery>

#include <algorithm>
#include <cstdio>

namespace {

class BrowserCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

int fail(const char* why)
{
    std::fprintf(stderr, "make-launch-profile: %s\n", why);
    return 1;
}

mk::MacRootView* root(mk::MarrowickMacApp& app)
{
    return app.mainWindow() ? app.mainWindow()->findChild<mk::MacRootView*>() : nullptr;
}

bool shows(mk::MarrowickMacApp& app, mk::RootScreen screen)
{
    return QTest::qWaitFor([&] { return root(app) && root(app)->currentScreen() == screen; }, 20'000);
}

QAbstractButton* namedButton(QWidget* window, const QString& text)
{
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
        if (button->isVisible() && (button->text() == text || button->accessibleName() == text))
            return button;
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Marrowick"));
    QApplication::setOrganizationName(QStringLiteral("Marrowick"));
    const int taskCount = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 40;
    const QStringList options = QApplication::arguments().mid(2);
    const qsizetype named = options.indexOf(QStringLiteral("--project"));
    const QString projectName = named >= 0 ? options.value(named + 1) : QString();
    const bool share = !projectName.isEmpty() && options.contains(QStringLiteral("--share"));

    QString dataUid;
    BrowserCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    {
        mk::MarrowickMacApp app({QStringLiteral("1.1.0"), QStringLiteral("7"), {}, {}});
        app.start();
        if (!QTest::qWaitForWindowExposed(app.mainWindow()))
            return fail("the window did not show");
        if (!shows(app, mk::RootScreen::signIn))
            return fail("no sign-in screen (is the profile folder fresh?)");
        QAbstractButton* email = nullptr;
        (void)QTest::qWaitFor(
            [&] { return (email = namedButton(app.mainWindow(), mk::CorvaneProviderButtons::kEmailTitle)); }, 10'000);
        if (!email)
            return fail("no e-mail sign-in button");
        email->click();
        if (!QTest::qWaitFor([&] { return !catcher.urls.isEmpty(); }, 10'000))
            return fail("the sign-in page was not opened");
        mk::testkit::BrowserStandIn browser;
        const auto answer = browser.submitSignIn(catcher.urls.last(), QStringLiteral("soak@example.com"),
                                                 QStringLiteral("a long enough passphrase"),
                                                 QStringLiteral("create_account"));
        if (answer.location.scheme() != QLatin1String("marrowick"))
            return fail("the sign-in page did not hand back to the app");
        app.openUrls({answer.location.toString(QUrl::FullyEncoded)});
        if (!shows(app, mk::RootScreen::sidebar))
            return fail("signing in did not open the sidebar");
        if (!QTest::qWaitFor([] { return mk::DataIdentity::shared().effectiveDataUid().has_value(); }, 10'000))
            return fail("no data identity after signing in");
        dataUid = *mk::DataIdentity::shared().effectiveDataUid();
        mk::Project project;
        if (!projectName.isEmpty()) {
            project.id = QStringLiteral("SOAK-PROJECT");
            project.name = projectName;
            project.createdAt = mk::Timestamp::fromMicros(QDateTime::currentMSecsSinceEpoch() * 1000);
            project.updatedAt = project.createdAt;
            app.firestoreService()->addProject(project);
        }
        for (int i = 0; i < taskCount; ++i) {
            mk::MKTask task;
            if (!projectName.isEmpty()) {
                task.projectId = project.id;
                // Due today, so Today and the badge list them too.
                task.dueDate = project.createdAt;
            }
            task.id = QStringLiteral("SOAK-%1").arg(i, 4, 10, QLatin1Char('0'));
            task.title = QStringLiteral("Launch soak task %1").arg(i + 1);
            app.firestoreService()->addTask(task, true);
        }
        const bool stored = QTest::qWaitFor(
            [&] {
                const auto& tasks = app.firestoreService()->tasks();
                return std::count_if(tasks.begin(), tasks.end(), [](const mk::MKTask& t) {
                           return t.id.startsWith(QLatin1String("SOAK-"));
                       }) == taskCount;
            },
            20'000);
        if (!stored)
            return fail("the tasks were not stored");
        if (share) {
            std::printf("sharing %s\n", qPrintable(projectName));
            std::fflush(stdout);
            if (!QCoro::waitFor(app.shareService().parts().projects.shareProject(project, *app.firestoreService())))
                return fail("the share failed");
        }
    }
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    std::printf("profile made: %d tasks, signed in as %s\n", taskCount, qPrintable(dataUid));
    return 0;
}

#include "MakeLaunchProfile.moc"
