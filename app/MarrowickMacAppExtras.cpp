// The pieces of the shell that are built on their own — the updater, the
// menus with their shortcuts and the tray quick add — join the application
// object here, one call each.

#include "app/MarrowickMacApp.h"
#include "diagnostics/DiagnosticLog.h"
#include "platform/AppQuit.h"
#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "session/AuthService.h"
#include "session/AuthState.h"
#include "sharing/ActivityService.h"
#include "sharing/ShareService.h"
#include "store/FirestoreService.h"
#include "ui/components/AlertPresenter.h"
#include "ui/components/WindowSizer.h"
#include "ui/navigation/MacNavModel.h"
#include "ui/settings/MacSettingsView.h"
#include "ui/settings/SettingsStore.h"
#include "ui/shell/CorvaneMenuChrome.h"
#include "ui/shell/DockIconArtwork.h"
#include "ui/shell/MacAppIcon.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/MenuCommands.h"
#include "ui/shell/QuickAddModel.h"
#include "ui/shell/QuickAddPanel.h"
#include "ui/shell/QuickAddStore.h"
#include "ui/shell/QuickAddTray.h"
#include "ui/shell/TaskCsvExporter.h"
#include "ui/updater/UpdatePresenter.h"
#include "updater/UpdaterService.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QSystemTrayIcon>

// Build settings (ui/CMakeLists.txt); empty ones leave their feature off.
#ifndef MARROWICK_UPDATE_FEED_URL
#define MARROWICK_UPDATE_FEED_URL ""
#endif
#ifndef MARROWICK_UPDATE_PUBLIC_KEY
#define MARROWICK_UPDATE_PUBLIC_KEY ""
#endif
#ifndef MARROWICK_HELP_URL
#define MARROWICK_HELP_URL ""
#endif
#ifndef MARROWICK_WEBSITE_URL
#define MARROWICK_WEBSITE_URL ""
#endif

namespace mk {

namespace {

// The quick add's store when the app runs without a backend: nobody can
// sign in then, so it is never written to.
class InertQuickAddStore final : public QuickAddStore {
public:
    QList<MKTask> tasks() const override { return {}; }
    QList<MKTask> allTasksIncludingShared() const override { return {}; }
    QList<Project> projects() const override { return {}; }
    void addProject(const Project&) override {}
    bool addTask(const MKTask&, bool) override { return false; }
};

} // namespace

// First of all start-up work: the updater's own start-up meets the log and
// analytics before they are set up.
void MarrowickMacApp::createUpdater()
{
    UpdaterConfig config;
    config.feedUrl = QStringLiteral(MARROWICK_UPDATE_FEED_URL);
    config.publicKey = QStringLiteral(MARROWICK_UPDATE_PUBLIC_KEY);
    config.appVersion = BundleVersion::from(m_options.version, m_options.build).version;
    UpdaterService::Services services;
    services.settings = m_settings;
    services.http = m_http.get();
    services.desktop = m_desktop.get();
    m_updater = std::make_unique<UpdaterService>(std::move(config), std::move(services));
    // Only a check the user asked for is answered on screen; the scheduled
    // ones stay silent.
    m_updatePresenter = std::make_unique<WidgetUpdatePresenter>(*m_updater, *m_desktop);
    connect(m_updater.get(), &UpdaterService::userCheckFinished, this,
            [this](const UpdateCheckOutcome& outcome) { m_updatePresenter->showUpdateOutcome(outcome, m_mainWindow); });
}

// The updater's post-install report needs analytics set up; the version
// marker is written only after its events are tracked.
void MarrowickMacApp::afterAnalyticsReady()
{
    m_updater->trackPostInstallIfNeeded();
}

// The commands belong to the app, not to a window: the main window deletes
// itself on close, and its shortcuts must still bring it back.
void MarrowickMacApp::createMenuCommands()
{
    MenuContext context;
    context.nav = m_nav.get();
    context.showMainWindow = [this] { showMainWindow(); };
    context.exportTasks = [this] { exportTasks(); };
    m_menuCommands = std::make_unique<MenuCommands>(std::move(context));
    m_menuCommands->setCanUseApp(m_auth->authState().isSignedIn());

    // The settings window's command, apart from the app's commands: it
    // stays usable while signed out, where its Account tab signs in.
    m_settingsAction = new QAction(QCoreApplication::translate("MarrowickMacApp", "Settings\u2026"), this);
    m_settingsAction->setObjectName(QStringLiteral("menu_settings"));
    m_settingsAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    m_settingsAction->setShortcutContext(Qt::ApplicationShortcut);
    m_settingsAction->setMenuRole(QAction::PreferencesRole);
    connect(m_settingsAction, &QAction::triggered, this, [this] { showSettingsWindow(); });
}

SettingsServices MarrowickMacApp::settingsServices() const
{
    SettingsServices s;
    s.settings = m_settings;
    s.store = m_settingsStore.get();
    s.account = m_account.get();
    s.auth = m_auth.get();
    s.profile = &m_share->parts().profile;
    s.updater = m_updater.get();
    s.log = m_log;
    s.desktop = m_desktop.get();
    s.alerts = m_alerts.get();
    s.version = m_options.version;
    s.website = QUrl(QStringLiteral(MARROWICK_WEBSITE_URL), QUrl::StrictMode);
    Settings* settings = m_settings;
    s.appIcon.set = [settings](AppTheme theme, bool light) { MacAppIcon::set(*settings, theme, light); };
    s.appIcon.artwork = [](AppTheme theme, bool light, int side) {
        return renderDockIconArtwork(theme, light, side, 1);
    };
    s.appIcon.restoreBundled = [] { MacAppIcon::restoreBundledIcon(); };
    return s;
}

QWidget* MarrowickMacApp::showSettingsWindow()
{
    if (!m_settingsWindow) {
        auto* window = new MacSettingsView(settingsServices(), MacSettingsView::Host::window);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowTitle(QCoreApplication::translate("MarrowickMacApp", "Settings"));
        window->setFixedSize(MacSettingsView::kWindowSize);
        fitWindowToScreen(window);
        m_settingsWindow = window;
    }
    m_settingsWindow->show();
    m_settingsWindow->raise();
    m_settingsWindow->activateWindow();
    return m_settingsWindow;
}

void MarrowickMacApp::installMenus(MainWindow& window)
{
    installMenuCommands(&window, *m_menuCommands);

    QMenuBar* bar = window.menuBar();
    // Closing the window keeps the app running, so the File menu ends with
    // the way out the system's application menu would offer.
    for (QAction* a : bar->actions()) {
        if (QMenu* file = a->menu(); file && file->objectName() == u"menu_file") {
            file->addSeparator();
            file->addAction(m_settingsAction);
            file->addSeparator();
            QAction* quit = file->addAction(QCoreApplication::translate("MarrowickMacApp", "Quit"));
            quit->setObjectName(QStringLiteral("quit"));
            quit->setShortcut(QKeySequence::Quit);
            connect(
                quit, &QAction::triggered, qApp, [] { quitApplication(); }, Qt::QueuedConnection);
        }
    }

    // Without an application menu, help and updates share the Help menu.
    QMenu* help = bar->addMenu(QCoreApplication::translate("MarrowickMacApp", "Help"));
    help->setObjectName(QStringLiteral("menu_help"));
    QAction* helpItem = help->addAction(QCoreApplication::translate("MarrowickMacApp", "Marrowick Help"));
    helpItem->setObjectName(QStringLiteral("help"));
    connect(helpItem, &QAction::triggered, this, &MarrowickMacApp::openHelp);
    help->addSeparator();
    QAction* check = help->addAction(QCoreApplication::translate("MarrowickMacApp", "Check for Updates\u2026"));
    check->setObjectName(QStringLiteral("checkForUpdates"));
    check->setEnabled(m_updater->canCheckForUpdates());
    connect(m_updater.get(), &UpdaterService::canCheckForUpdatesChanged, check, &QAction::setEnabled);
    connect(check, &QAction::triggered, m_updater.get(), &UpdaterService::checkForUpdates);

    CorvaneMenuChrome::installSanitizer(bar);
}

void MarrowickMacApp::installTray()
{
    if (m_firestore)
        m_quickAddStore = std::make_unique<FirestoreQuickAddStore>(*m_firestore);
    else
        m_quickAddStore = std::make_unique<InertQuickAddStore>();
    m_quickAdd = std::make_unique<QuickAddModel>(*m_quickAddStore, *m_settings, Clock::system());
    m_quickAdd->setSignedIn(m_auth->authState().isSignedIn());

    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        m_log->add(DiagnosticLog::Level::Info, QStringLiteral("launch"),
                   QStringLiteral("no system tray; quick add is off for this run"));
        // Without the tray nothing could bring a closed window back.
        QApplication::setQuitOnLastWindowClosed(true);
        return;
    }
    m_tray = std::make_unique<QuickAddTray>(*m_quickAdd, [this] { showMainWindow(); });
    // The panel is the window the app shows while the main window is closed.
    m_menuCommands->attachTo(m_tray->panel());
    m_tray->panel()->addAction(m_settingsAction);
    m_tray->show();
}

void MarrowickMacApp::applyAuthState(const AuthState& state)
{
    const bool signedIn = state.isSignedIn();
    if (m_menuCommands)
        m_menuCommands->setCanUseApp(signedIn);
    if (m_quickAdd)
        m_quickAdd->setSignedIn(signedIn);
    // The next user must see none of this user's feeds.
    if (!signedIn && m_activity)
        m_activity->stopListening();
}

void MarrowickMacApp::exportTasks()
{
    if (!m_firestore)
        return;
    if (!m_exporter)
        m_exporter = std::make_unique<TaskCsvExporter>(*m_desktop, *m_alerts, Clock::system());
    m_exporter->runWith(m_firestore->allTasksIncludingShared(), m_firestore->projects(), m_mainWindow);
}

void MarrowickMacApp::openHelp()
{
    const QUrl url(QStringLiteral(MARROWICK_HELP_URL), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return;
    m_desktop->openUrl(url);
}

} // namespace mk
