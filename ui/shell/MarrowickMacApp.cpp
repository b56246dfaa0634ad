/*
 * Brings the application up in a fixed order and owns the services the rest of the shell borrows.
 * start() runs the start-up sequence, which calls back the step methods at the end; they leave the
 * identity address, secure storage and backend in members. createServices() then wires auth,
 * store, navigation and launch coordinator around that backend, or around a store that stays
 * empty. Last come the delegate, the tray and the main window, whose appearance on screen runs the
 * launch task. The window and the coordinator work through plain pointers to services owned here.
 */
#include "ui/shell/MarrowickMacApp.h"

#include "account/CorvaneInstallMetrics.h"
#include "cloud/identity/IdentityServer.h"
#include "diagnostics/Analytics.h"
#include "diagnostics/AppVersion.h"
#include "diagnostics/CrashCapture.h"
#include "diagnostics/DiagnosticLog.h"
#include "diagnostics/DiagnosticUploader.h"
#include "diagnostics/ErrorFirehoseClient.h"
#include "diagnostics/GeoProbeClient.h"
#include "diagnostics/HttpProductAnalyticsClient.h"
#include "platform/QtHttpClient.h"
#include "platform/SystemDesktop.h"
#include "platform/SecureStorage.h"
#include "platform/Settings.h"
#include "store/FirestoreService.h"
#include "store/NotificationService.h"
#include "ui/components/AlertPresenter.h"
#include "ui/shell/FirestoreShellStore.h"
#include "ui/shell/LaunchCoordinator.h"
#include "ui/shell/LocalBackend.h"
#include "ui/shell/MacNavModel.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/MarrowickMacAppDelegate.h"
#include "ui/shell/MenuCommands.h"
#include "ui/shell/QuickAddModel.h"
#include "ui/shell/QuickAddStore.h"
#include "ui/shell/QuickAddTray.h"
#include "ui/shell/StandInAccountSession.h"
#include "ui/shell/StandInAuthService.h"
#include "ui/shell/StandInShareService.h"
#include "ui/shell/TaskCsvExporter.h"
#include "ui/shell/UpdaterService.h"

#include <QApplication>
#include <QSysInfo>

namespace mk {

namespace {

// The store of a run without a backend: never loads anything.
class InertShellStore final : public ShellStore {
public:
    using ShellStore::ShellStore;
    // Stays false, since without a backend there is no data to wait for.
    bool hasLoadedInitialData() const override { return false; }
    QList<FriendRequest> pendingFriendRequests() const override { return {}; }
    void startListening() override {}
    void stopListening() override {}
    void checkStreakOnOpen() override {}
    void migrateStatsIfNeeded() override {}
    void cleanupOldItems() override {}
    qint64 taskCount() const override { return 0; }
    qint64 sharedProjectCount() const override { return 0; }
};

} // namespace

MarrowickMacApp::MarrowickMacApp(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_settings(&Settings::standard())
    , m_log(&DiagnosticLog::shared())
    , m_http(std::make_unique<QtHttpClient>())
    , m_desktop(std::make_unique<SystemDesktop>())
    , m_alerts(std::make_unique<WidgetAlertPresenter>())
{
    // Settled here so that configureHostedDatabase() can use the folder as it stands.
    if (m_options.dataFolder.isEmpty())
        m_options.dataFolder = LocalBackend::defaultDataFolder();
}

MarrowickMacApp::~MarrowickMacApp()
{
    // Background loops and requests finish now, while everything they
    // report to still exists, rather than stay suspended for ever.
    ErrorFirehoseClient::shared().stop();
    // Comes after the stop above, so requests the telemetry client still had under way end here
    // too, while their receivers exist.
    m_http->cancelAll();
    // The window is created without a parent and holds plain pointers to the services, so it must
    // go before the members are destroyed after this body. If it is already closed, there is
    // nothing to delete.
    delete m_mainWindow;
}

void MarrowickMacApp::start()
{
    // This calls back the step methods on this object. They open m_backend and the telemetry that
    // createServices() and the launch task build on, so nothing below may move above it.
    runStartupSequence(*this, BundleVersion::from(m_options.version, m_options.build),
                       osVersionText(QSysInfo::productVersion()));
    createServices();
    // The window's closing must not end the process: the tray and a second
    // launch bring it back.
    QApplication::setQuitOnLastWindowClosed(false);
    // The delegate exists only once createServices() has run.
    m_delegate->applicationDidFinishLaunching();
    installTray();
    showMainWindow();
}

void MarrowickMacApp::createServices()
{
    MarrowickMacAppDelegate::Hooks hooks;
    hooks.activateForAuthReturn = [this] { activateForAuthReturn(); };
    // Both hooks bring forward a window that is already there; neither creates one.
    hooks.activateApp = [this] { activateForAuthReturn(); };
    // The check runs on by itself; its task frame outlives the handle.
    hooks.checkNotificationPermission = [] { (void)NotificationService::shared().checkPermissionStatus(); };
    m_delegate = std::make_unique<MarrowickMacAppDelegate>(*m_settings, *m_log, std::move(hooks));

    // The auth service is created either way; a null pointer tells it that there is no backend
    // behind it.
    m_auth = std::make_unique<StandInAuthService>(m_backend ? &m_backend->auth() : nullptr);
    // The menus and the quick add follow the auth state at application
    // level: a sign-out with the main window closed still disables them.
    connect(m_auth.get(), &StandInAuthService::authStateChanged, this,
            [this](const AuthState& state) { applyAuthState(state); });
    // m_backend is null when the data folder could not be opened. The inert store then takes the
    // real one's place, so m_store is set in both cases and its users need no check of their own.
    if (m_backend) {
        m_firestore = std::make_unique<FirestoreService>(
            FirestoreService::Services{&m_backend->database(), &m_backend->authAccess()});
        m_store = std::make_unique<FirestoreShellStore>(*m_firestore);
    } else {
        m_store = std::make_unique<InertShellStore>();
    }
    m_share = std::make_unique<StandInShareService>();
    m_account = std::make_unique<StandInAccountSession>();
    m_nav = std::make_unique<MacNavModel>();

    // Filled in last, because it takes plain pointers to the objects created above; one created
    // later would be handed over as null.
    LaunchCoordinator::Services launch;
    launch.auth = m_auth.get();
    launch.store = m_store.get();
    launch.share = m_share.get();
    launch.account = m_account.get();
    launch.delegate = m_delegate.get();
    launch.log = m_log;
    // Passed as a callback, so the coordinator decides when the uploader is linked to the account
    // and the store.
    launch.linkDiagnosticUploader = [this] { linkDiagnosticUploader(); };
    m_launch = std::make_unique<LaunchCoordinator>(std::move(launch));
}

ShellServices MarrowickMacApp::shellServices() const
{
    // The values are matched by position, so their order must follow ShellServices. The pointers
    // are set only after createServices() and stay owned here.
    return {m_auth.get(), m_account.get(), m_store.get(), m_nav.get(), m_settings, m_log};
}

MainWindow* MarrowickMacApp::mainWindow() const
{
    return m_mainWindow;
}

// Shows the one main window, building it when there is none. A second call with the window open
// only restores and raises it.
MainWindow* MarrowickMacApp::showMainWindow()
{
    if (!m_mainWindow) {
        auto* window = new MainWindow(shellServices());
        // Closing destroys the window, and the next call builds a new one on the same services.
        // What must survive a close, such as the navigation model, therefore lives in this object
        // and not in the window.
        window->setAttribute(Qt::WA_DeleteOnClose);
        // Connected before show() below, or the first contentShown would go unheard and the launch
        // task would not run for this window.
        connect(window, &MainWindow::contentShown, this, [this] { m_launch->runLaunchTask(); });
        installMenus(*window);
        m_mainWindow = window;
    }
    m_mainWindow->show();
    // Clears the minimized bit alone: a window that was both maximized and minimized comes back
    // maximized.
    m_mainWindow->setWindowState(m_mainWindow->windowState() & ~Qt::WindowMinimized);
    m_mainWindow->raise();
    m_mainWindow->activateWindow();
    return m_mainWindow;
}

// With no address, this only brings the main window up; otherwise the delegate takes the list. The
// delegate is created in start(), so addresses may be passed only after that.
void MarrowickMacApp::openUrls(const QStringList& urls)
{
    if (urls.isEmpty()) {
        showMainWindow();
        return;
    }
    m_delegate->openUrls(urls);
}

// Picks the active window, then the main window, then the first visible top-level one. With the
// main window closed and another window showing but inactive, that other window is raised. With
// nothing visible it does nothing.
void MarrowickMacApp::activateForAuthReturn()
{
    QWidget* window = QApplication::activeWindow();
    if (!window)
        window = m_mainWindow;
    if (!window) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) {
                window = w;
                break;
            }
    }
    if (!window)
        return;
    window->raise();
    window->activateWindow();
}

void MarrowickMacApp::linkDiagnosticUploader()
{
    DiagnosticUploader& uploader = DiagnosticUploader::shared();
    // The uploader is shared by the whole process and may outlive this object. The guarded pointer
    // turns null when the account session is destroyed, and the source then answers with no token.
    QPointer<StandInAccountSession> account(m_account.get());
    uploader.setSessionTokenSource([account]() -> std::optional<QString> {
        if (!account)
            return std::nullopt;
        if (auto session = account->currentSession())
            return session->cas;
        return std::nullopt;
    });
    QPointer<ShellStore> store(m_store.get());
    // The store is asked at each call, so the counts are those of the moment and not of the
    // linking. Once the store is gone, they keep their default values.
    uploader.setStoreCountsSource([store] {
        DiagnosticUploader::StoreCounts counts;
        if (store) {
            counts.taskCount = store->taskCount();
            counts.sharedProjectCount = store->sharedProjectCount();
        }
        return counts;
    });
}

// Start-up steps, in the order runStartupSequence calls them.

void MarrowickMacApp::installCrashCapture()
{
    CrashCapture::install();
}

void MarrowickMacApp::bootstrapLog(const BundleVersion& version)
{
    AppVersion::set(version.version, version.build);
    m_log->bootstrap(version.version, version.build);
}

void MarrowickMacApp::configureErrorTelemetry(const QString& appVersion, const QString& osVersion)
{
    if (m_options.identityURL.isEmpty()) {
        // Local mode: the identity server's stand-in answers on loopback.
        m_identityServer = std::make_unique<IdentityServer>();
        // If the server cannot listen, m_identityURL keeps its initial value and start-up goes on.
        if (m_identityServer->listen())
            m_identityURL = m_identityServer->baseUrl();
    } else {
        m_identityURL = m_options.identityURL;
    }
    // Kept as a member because setupAnalytics() dereferences it later; this step must therefore
    // run first.
    m_secureStorage = SecureStorage::create();
    // The reader object is needed only for this one value. setupAnalytics() builds its own from
    // the same name and storage.
    const QString installId = CorvaneInstallMetrics(QStringLiteral("marrowick"), *m_secureStorage).installID();
    ErrorFirehoseClient::shared().configure(QStringLiteral("marrowick"), QStringLiteral("mac"), appVersion, osVersion,
                                            installId, m_identityURL, m_http.get());
}

void MarrowickMacApp::startErrorTelemetry()
{
    ErrorFirehoseClient::shared().start();
}

void MarrowickMacApp::startRegionProbe()
{
    // Not awaited: the probe keeps its answer and handles its own failure.
    GeoProbeClient::probe(*m_http, m_identityURL, *m_settings);
}

void MarrowickMacApp::logLaunch(const QString& message)
{
    m_log->add(DiagnosticLog::Level::Info, QStringLiteral("launch"), message);
}

void MarrowickMacApp::setupAnalytics()
{
    // Analytics receives a plain pointer to this client, so the member keeps it alive.
    m_analyticsClient = std::make_unique<HttpProductAnalyticsClient>(*m_http);
    Analytics::Services services;
    services.settings = m_settings;
    services.installMetrics = std::make_shared<CorvaneInstallMetrics>(QStringLiteral("marrowick"), *m_secureStorage);
    services.client = m_analyticsClient.get();
    services.http = m_http.get();
    services.identityURL = m_identityURL;
    Analytics::configureServices(std::move(services));
    // Works on the services handed over just above, so the two calls keep this order.
    Analytics::setup();
    // Only the transport and the address are set here; the token and count sources follow in
    // linkDiagnosticUploader(), when the account and the store exist.
    DiagnosticUploader::shared().configure(m_http.get(), m_identityURL);
}

void MarrowickMacApp::emitLaunchSpine()
{
    Analytics::emitLaunchSpine();
}

bool MarrowickMacApp::hasHostedDatabaseConfiguration() const
{
    // Local mode: the embedded backend is the app's hosted database.
    return true;
}

// A failure does not stop the start: the reason is logged, m_backend stays null, and
// createServices() falls back to the inert store.
void MarrowickMacApp::configureHostedDatabase()
{
    QString why;
    m_backend = LocalBackend::open(m_options.dataFolder, &why);
    if (!m_backend)
        m_log->add(DiagnosticLog::Level::Error, QStringLiteral("launch"),
                   QStringLiteral("local backend unavailable: ") + why);
}

} // namespace mk
