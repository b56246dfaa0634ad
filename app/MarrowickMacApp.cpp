#include "app/MarrowickMacApp.h"

#include "app/BrowserEntryDesktop.h"
#include "platform/AppQuit.h"

#include "app/KeptWritesNotice.h"
#include "app/KeyringNotices.h"
#include "app/KeyringWait.h"

#include "access/DataPaths.h"
#include "account/CorvaneAccountManager.h"
#include "account/CorvaneInstallMetrics.h"
#include "account/DPoPSigner.h"
#include "account/KeychainStorage.h"
#include "app/AfterFirstPaint.h"
#include "app/BackgroundBackup.h"
#include "app/DataSafetyNotices.h"
#include "app/DatabaseBackups.h"
#include "app/EarlierData.h"
#include "app/FirestoreShellStore.h"
#include "app/LaunchCoordinator.h"
#include "app/LocalBackend.h"
#include "app/LocalModeMessages.h"
#include "app/MarrowickMacAppDelegate.h"
#include "app/ServerBackend.h"
#include "cloud/docdb/Engine.h"
#include "cloud/docdb/QueryDefinition.h"
#include "cloud/docdb/RemoteBackend.h"
#include "cloud/functions/FunctionsServer.h"
#include "cloud/identity/AccountStore.h"
#include "cloud/identity/AppAccountRoutes.h"
#include "cloud/identity/IdentityAccounts.h"
#include "cloud/identity/IdentityServer.h"
#include "cloud/identity/SqliteAccountStore.h"
#include "diagnostics/Analytics.h"
#include "diagnostics/AppVersion.h"
#include "diagnostics/CrashCapture.h"
#include "diagnostics/DiagnosticLog.h"
#include "diagnostics/DiagnosticUploader.h"
#include "diagnostics/ErrorFirehoseClient.h"
#include "diagnostics/GeoProbeClient.h"
#include "diagnostics/HttpProductAnalyticsClient.h"
#include "models/SettingsKeys.h"
#include "platform/Clock.h"
#include "platform/DataFolderState.h"
#include "platform/NotificationCenter.h"
#include "platform/QtHttpClient.h"
#include "platform/SecureStorage.h"
#include "platform/SessionSecureStorage.h"
#include "platform/Settings.h"
#include "session/AuthService.h"
#include "session/CorvaneAccountSession.h"
#include "sharing/ActivityService.h"
#include "sharing/ShareService.h"
#include "store/AuthAccess.h"
#include "store/DataIdentity.h"
#include "store/FirestoreService.h"
#include "store/NotificationService.h"
#include "ui/components/AlertPresenter.h"
#include "ui/components/DelayScheduler.h"
#include "ui/components/SystemDesktop.h"
#include "ui/components/WheelFocusGuard.h"
#include "ui/navigation/MacNavModel.h"
#include "ui/settings/MacSettingsView.h"
#include "ui/settings/SettingsStore.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/MenuCommands.h"
#include "ui/shell/QuickAddModel.h"
#include "ui/shell/QuickAddStore.h"
#include "ui/shell/QuickAddTray.h"
#include "ui/shell/QuitKey.h"
#include "ui/shell/RootViewModel.h"
#include "ui/shell/SplashView.h"
#include "ui/shell/StoredAppearance.h"
#include "ui/shell/TaskCsvExporter.h"
#include "ui/theme/AppTheme.h"
#include "ui/theme/HexColor.h"
#include "ui/theme/ThemeEnvironment.h"
#include "ui/updater/UpdatePresenter.h"
#include "updater/UpdaterService.h"

#include <QApplication>
#include <QDir>
#include <QSslConfiguration>
#include <QSysInfo>

namespace mk {

namespace {

// How long a quit may spend on the day's copy once the window is gone; a
// copy at 100,000 tasks takes well under a second on an ordinary disk.
constexpr std::chrono::milliseconds kQuitBackupBound{3000};
// When the day's first copy starts if the window has not been painted.
constexpr std::chrono::milliseconds kUnpaintedBackupDelay{30'000};

// The store of a run without a backend: never loads anything.
class InertShellStore final : public ShellStore {
public:
    using ShellStore::ShellStore;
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
    : QObject(parent),
      m_options(std::move(options)),
      m_settings(&Settings::standard()),
      m_log(&DiagnosticLog::shared()),
      m_http(std::make_unique<QtHttpClient>()),
      m_desktop(std::make_unique<SystemDesktop>()),
      m_alerts(std::make_unique<WidgetAlertPresenter>())
{
    if (m_options.dataFolder.isEmpty())
        m_options.dataFolder = LocalBackend::defaultDataFolder();
    DataFolderState::setFolder(m_options.dataFolder);
    // Every connection to a server with a certificate of its own (the
    // account client's too) trusts the authorities its settings name.
    if (m_options.server && m_options.server->tls)
        QSslConfiguration::setDefaultConfiguration(*m_options.server->tls);
}

MarrowickMacApp::~MarrowickMacApp()
{
    // Background loops and requests finish now, while everything they
    // report to still exists, rather than stay suspended for ever.
    ErrorFirehoseClient::shared().stop();
    m_http->cancelAll();
    CorvaneAccountManager::setActivateForAuthReturnHook({});
    // Completions already queued on this thread (sign-in, token and query
    // results) run now, while everything they reach still exists: dropped
    // with their objects, they would leave the coroutines awaiting them
    // suspended for ever. Listening stops first so none of them attaches
    // anything new; a bounded number of rounds covers completions that queue
    // one more step.
    if (m_firestore)
        m_firestore->stopListening();
    for (int round = 0; round < 20; ++round)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    // At quit the day's copy takes in the day's work, with the window gone
    // already: what the user wrote is in the database itself, so a copy cut
    // short by the bound loses nothing and the earlier copies stay.
    if (m_backupTimer)
        m_backupTimer->stop();
    if (m_mainWindow)
        m_mainWindow->hide();
    if (m_backup)
        m_backup->refreshWithin(QDateTime::currentDateTime(), kQuitBackupBound, backupHolds());
    m_backup.reset();
    delete m_mainWindow;
    // The process-wide identity must not keep reading a backend that goes.
    DataIdentity::shared().clear();
    DataIdentity::shared().setAuth(nullptr);
    clearApplicationEnvironment();
}

void MarrowickMacApp::start()
{
    // Before any window: a box shown at start (a queue or a database that
    // cannot be opened) has no window to read the mode from, and is drawn
    // in the user's mode all the same, as is everything after it.
    applyStoredAppearance(*m_settings, nullptr);
    connect(m_settings, &Settings::changed, this, [this](const QString& key) {
        if (key == settingsKeys::appTheme || key == settingsKeys::appearanceMode)
            applyStoredAppearance(*m_settings, nullptr);
    });
    // The sign-in and the install id live in the keyring: nothing reads them
    // before it is known whether the keyring answers. A keyring that asks
    // the user to unlock it, or takes its time waking up, is waited for with
    // the splash on the screen; no keyring on the bus is known at once.
    m_secureStorage = SecureStorage::create();
    auto* session = dynamic_cast<SessionSecureStorage*>(m_secureStorage.get());
    if (session)
        connect(session, &SessionSecureStorage::keyringDeclined, this, [this] { tellKeyringDeclined(); });
    const bool undecided = session && !session->isDecided();
    const bool keyring = session && session->backend() == SessionSecureStorage::Backend::keyring;
    SplashView* splash = nullptr;
    if (undecided || keyring) {
        const QString themeRaw = m_settings->get(settingsKeys::appTheme);
        splash = new SplashView(colorFromHex(mk::palette(rootTheme(themeRaw)).accent));
        splash->setAttribute(Qt::WA_DeleteOnClose);
        splash->setWindowTitle(QStringLiteral("Marrowick"));
        splash->resize(520, 640);
        m_keyringWait = std::make_unique<KeyringWait>(
            *splash, *session, DelayScheduler::orEventLoop(m_options.keyringWaitScheduler), [] { quitApplication(); });
        splash->show();
    }
    // The secrets the launch reads are read ahead without holding this
    // thread, so the splash keeps moving while the keyring takes its time
    // or shows its unlock prompt.
    const auto readAheadThenStart = [this, session] {
        session->readAhead(launchSecrets(), [this] {
            startWithSecrets();
            m_keyringWait->finish();
            // What a later launch handed over meanwhile.
            if (!m_urlsWhileWaiting.isEmpty())
                openUrls(std::exchange(m_urlsWhileWaiting, {}));
        });
    };
    if (keyring) {
        afterFirstPaint(*splash, readAheadThenStart);
        return;
    }
    if (undecided) {
        connect(session, &SessionSecureStorage::backendDecided, this, readAheadThenStart, Qt::SingleShotConnection);
        return;
    }
    startWithSecrets();
}

QList<SessionSecureStorage::Item> MarrowickMacApp::launchSecrets() const
{
    const QString slug = CorvaneAccountSession::kAppSlug;
    const QString service = KeychainStorage::kServicePrefix + slug;
    QList<SessionSecureStorage::Item> items{
        {service, CorvaneInstallMetrics::Keys::installID},
        {KeychainStorage::kLegacyServicePrefix + slug, CorvaneInstallMetrics::Keys::installID},
        {service, CorvaneInstallMetrics::Keys::firstOpenFired},
        {DPoPSigner::kDeviceKeyTag, DPoPSigner::kDeviceKeyAccount},
        {service, KeychainStorage::Keys::session},
    };
    if (m_options.server)
        items.append({ServerBackend::kSessionService, ServerBackend::sessionAccount(*m_options.server)});
    return items;
}

void MarrowickMacApp::startWithSecrets()
{
    runStartupSequence(*this, BundleVersion::from(m_options.version, m_options.build),
                       osVersionText(QSysInfo::productVersion()));
    if (m_storageProblem) {
        showStorageProblem();
        return;
    }
    finishStart();
}

void MarrowickMacApp::finishStart()
{
    if (dynamic_cast<LocalBackend*>(m_backend.get())) {
        m_backup = std::make_unique<BackgroundBackup>(m_options.dataFolder, [this](const docdb::Status& result) {
            if (result && result->code == docdb::ErrorCode::aborted)
                m_log->add(DiagnosticLog::Level::Info, QStringLiteral("launch"),
                           QStringLiteral("the copy of the task database was stopped; the earlier copies stay"));
            else if (result)
                backupFailed(*result);
        });
        // A session left running for days still keeps a copy a day.
        m_backupTimer = new QTimer(this);
        m_backupTimer->setInterval(60 * 60 * 1000);
        connect(m_backupTimer, &QTimer::timeout, this, [this] { keepBackup(); });
        m_backupTimer->start();
    }
    createServices();
    // The window's closing must not end the process: the tray and a second
    // launch bring it back.
    QApplication::setQuitOnLastWindowClosed(false);
    // Before any window: a notch while scrolling a list or a sheet must not
    // change (and so write) the field that passes under the pointer.
    WheelFocusGuard::install();
    QuitKey::install([] { quitApplication(); });
    m_delegate->applicationDidFinishLaunching();
    installTray();
    showMainWindow();
    tellKeyringDeclined();
    // Settings that could not be read were reset: said once, with where the
    // unreadable file is kept.
    if (m_settings->foundUnreadable() && !m_toldSettingsReset) {
        m_toldSettingsReset = true;
        m_log->add(DiagnosticLog::Level::Warn, QStringLiteral("launch"),
                   QStringLiteral("the settings file could not be read; the settings were reset"));
        m_alerts->showAlert(dataSafetyNotices::settingsReset(m_settings->filePath(), m_mainWindow));
    }
    // Sign-in records started afresh beside tasks of earlier accounts: the
    // user is told why nobody is signed in, and how to reach the tasks.
    if (m_signInRecordsStarted && databaseKnowsAccounts()) {
        m_log->add(DiagnosticLog::Level::Warn, QStringLiteral("launch"),
                   QStringLiteral("the sign-in records were missing; new ones were started"));
        m_alerts->showAlert(dataSafetyNotices::signInRecordsLost(accountStoreFile(), m_mainWindow));
    }
    m_signInRecordsStarted = false;
    if (auto* local = dynamic_cast<LocalBackend*>(m_backend.get()); local && local->damagedLogAside()) {
        m_log->add(DiagnosticLog::Level::Error, QStringLiteral("launch"),
                   QStringLiteral("the log of the task database was damaged; kept as ") + *local->damagedLogAside());
        m_alerts->showAlert(
            dataSafetyNotices::damagedLog(*local->damagedLogAside(), local->damagedLogCommits(), m_mainWindow));
    }
    // The first launch of a day copies the whole database: it starts once
    // the window is on the screen, and, should the window never be painted
    // (kept minimised), a little later all the same.
    if (m_backup) {
        if (m_mainWindow)
            afterFirstPaint(*m_mainWindow, [this] { keepBackup(); });
        QTimer::singleShot(kUnpaintedBackupDelay, this, [this] { keepBackup(); });
    }
}

void MarrowickMacApp::showStorageProblem()
{
    const StorageProblem problem = *m_storageProblem;
    m_log->add(DiagnosticLog::Level::Error, QStringLiteral("launch"),
               problem.kind == StorageProblem::Kind::damaged   ? QStringLiteral("the task database is damaged")
               : problem.kind == StorageProblem::Kind::missing ? QStringLiteral("the task database is missing")
               : problem.kind == StorageProblem::Kind::notAFile
                   ? QStringLiteral("something that is not a file stands in the task database's place")
                   : QStringLiteral("the data folder takes no writes"));
    QPointer<MarrowickMacApp> self(this);
    m_alerts->showPrompt(problem.prompt(nullptr), [self, buttons = problem.buttons()](int index, const QString&) {
        if (self)
            self->answerStorageProblem(buttons.value(index, StorageProblem::quit));
    });
}

void MarrowickMacApp::answerStorageProblem(StorageProblem::Button button)
{
    if (button == StorageProblem::quit) {
        QCoreApplication::exit(1);
        return;
    }
    if (button == StorageProblem::setAside)
        setAccountStoreAside();
    if (button == StorageProblem::startEmpty) {
        m_startEmpty = true;
        m_log->add(DiagnosticLog::Level::Info, QStringLiteral("launch"),
                   QStringLiteral("starting with an empty task database, as the user chose; the copies stay"));
    }
    if (button == StorageProblem::restoreCopy && m_storageProblem->copy) {
        auto aside =
            DatabaseBackups(m_options.dataFolder).restore(*m_storageProblem->copy, QDateTime::currentDateTime());
        if (aside.ok())
            m_log->add(DiagnosticLog::Level::Info, QStringLiteral("launch"),
                       QStringLiteral("restored the last good copy; the damaged file was put aside"));
        else {
            m_log->add(DiagnosticLog::Level::Error, QStringLiteral("launch"),
                       QStringLiteral("restoring the last good copy failed: ") + aside.error().message);
            // Asked again with why, and the copy that passes the check now.
            m_storageProblem->restoreFailure = StorageProblem::restoreFailed(aside.error(), m_options.dataFolder);
            m_storageProblem->copy = DatabaseBackups(m_options.dataFolder).newestWhole();
            showStorageProblem();
            return;
        }
    }
    // Tried again from the start: space may have been freed since, or the
    // copy is in place now.
    m_storageProblem.reset();
    if (!m_options.server && m_identityServer && !m_accountStoreOpen)
        openAccountStore();
    if (!m_backend)
        configureHostedDatabase();
    if (m_storageProblem) {
        showStorageProblem();
        return;
    }
    finishStart();
}

QString MarrowickMacApp::accountStoreFile() const
{
    return QDir(m_options.dataFolder).filePath(QStringLiteral("auth/") + SqliteAccountStore::fileName);
}

void MarrowickMacApp::openAccountStore()
{
    QString why;
    bool damaged = false;
    const bool hadRecords = earlierData::present(accountStoreFile());
    m_accountStoreOpen = m_identityServer->accounts().openStore(
        QDir(m_options.dataFolder).filePath(QStringLiteral("auth")), &why, &damaged);
    if (m_accountStoreOpen) {
        m_signInRecordsStarted = !hadRecords;
        return;
    }
    // Never an account store in memory: accounts made there would be gone
    // at the next launch, and the address with them.
    m_log->add(DiagnosticLog::Level::Error, QStringLiteral("launch"),
               QStringLiteral("cannot open the sign-in accounts: ") + why);
    if (m_storageProblem)
        return;
    StorageProblem problem;
    problem.kind = damaged ? StorageProblem::Kind::signInDamaged : StorageProblem::Kind::unwritable;
    problem.folder = m_options.dataFolder;
    if (damaged)
        problem.file = accountStoreFile();
    m_storageProblem = problem;
}

void MarrowickMacApp::setAccountStoreAside()
{
    const QString file = accountStoreFile();
    const QString aside = file + QStringLiteral(".damaged-") +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // rename(2): a folder or a link in the file's place moves as it is.
    for (const QString& end : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        if (earlierData::present(file + end) &&
            ::rename(QFile::encodeName(file + end).constData(), QFile::encodeName(aside + end).constData()) != 0)
            m_log->add(DiagnosticLog::Level::Error, QStringLiteral("launch"),
                       QStringLiteral("cannot set the damaged sign-in records aside: ") + file + end);
    m_log->add(DiagnosticLog::Level::Info, QStringLiteral("launch"),
               QStringLiteral("the damaged sign-in records were set aside as ") + aside);
}

std::optional<QString> MarrowickMacApp::earlierAccountOf(const QString& normalisedEmail) const
{
    auto* local = dynamic_cast<LocalBackend*>(m_backend.get());
    if (!local)
        return std::nullopt;
    const docdb::ResourcePath entry = DataPaths::treeDocument(DataPaths::userEmails(), normalisedEmail);
    if (!entry.isDocument())
        return std::nullopt;
    const auto found = local->engine().get(docdb::Access{std::nullopt, true}, entry);
    if (!found.ok() || !found->exists())
        return std::nullopt;
    // The field the directory writes beside each address.
    const docdb::Map& entryData = found->data();
    const auto uid = entryData.find(QStringLiteral("userId"));
    const QString* text = uid != entryData.end() ? uid->second.asString() : nullptr;
    return text ? std::optional<QString>(*text) : std::nullopt;
}

bool MarrowickMacApp::databaseKnowsAccounts() const
{
    auto* local = dynamic_cast<LocalBackend*>(m_backend.get());
    if (!local)
        return false;
    docdb::QueryDefinition query;
    query.collection = DataPaths::tree(DataPaths::userEmails());
    query.limit = 1;
    const auto found = local->engine().runQuery(docdb::Access{std::nullopt, true}, query);
    return found.ok() && !found->empty();
}

void MarrowickMacApp::backupFailed(const docdb::Error& error)
{
    m_log->add(DiagnosticLog::Level::Warn, QStringLiteral("launch"),
               QStringLiteral("no copy of the task database today: ") + error.message);
    // Damage in the file itself is said at once; a folder that takes no
    // copies only once it has lasted for days, and once.
    if (error.code == docdb::ErrorCode::dataLoss) {
        if (!m_toldBackupDamage)
            m_alerts->showAlert(dataSafetyNotices::damagedWhileCopying(
                QDir(m_options.dataFolder).filePath(LocalBackend::databaseFileName), m_mainWindow));
        m_toldBackupDamage = true;
        return;
    }
    const DatabaseBackups backups(m_options.dataFolder);
    const int days = backups.daysFailing(QDateTime::currentDateTime());
    if (days < DatabaseBackups::kFailingDaysTold || m_toldBackupsFailing || !backups.claimFailureNotice())
        return;
    m_toldBackupsFailing = true;
    m_alerts->showAlert(dataSafetyNotices::copiesFailing(m_options.dataFolder, days, backups.newest(), m_mainWindow));
}

void MarrowickMacApp::keepBackup()
{
    if (!m_backup)
        return;
    // Whether the file holds a document that cannot be read is known once
    // the signed-in user's data has been read; the copy waits for that.
    if (m_firestore && !m_firestore->hasLoadedInitialData() && m_backend && m_backend->authAccess().currentUser())
        return;
    m_backup->start(QDateTime::currentDateTime(), false, backupHolds());
}

DatabaseBackups::Holds MarrowickMacApp::backupHolds() const
{
    const auto* local = dynamic_cast<const LocalBackend*>(m_backend.get());
    return local && local->engine().unreadableFound() > 0 ? DatabaseBackups::Holds::unreadable
                                                          : DatabaseBackups::Holds::readable;
}

void MarrowickMacApp::createServices()
{
    MarrowickMacAppDelegate::Hooks hooks;
    hooks.activateForAuthReturn = [this] { activateForAuthReturn(); };
    // Answering a notification brings the main window forward, opening it
    // again when it was closed: a click on it must always show something.
    hooks.activateApp = [this] { showMainWindow(); };
    // The account client brings the app forward through the shell when the
    // browser hands a sign-in back.
    CorvaneAccountManager::setActivateForAuthReturnHook(
        [this](std::optional<WindowAnchor>) { activateForAuthReturn(); });
    // The check runs on by itself; its task frame outlives the handle.
    hooks.checkNotificationPermission = [] { (void)NotificationService::shared().checkPermissionStatus(); };
    m_delegate = std::make_unique<MarrowickMacAppDelegate>(*m_settings, *m_log, std::move(hooks));
    // A click on one of the app's desktop notifications brings it forward.
    connect(&NotificationService::shared().center(), &NotificationCenter::answered, m_delegate.get(),
            &MarrowickMacAppDelegate::notificationAnswered);

    // Without this every resolve would find nobody signed in: the legacy
    // tree and the by-e-mail listeners would never run.
    if (m_backend)
        DataIdentity::shared().setAuth(&m_backend->authAccess());
    AuthService::Services authServices;
    authServices.auth = m_backend ? &m_backend->auth() : nullptr;
    authServices.functions = m_backend ? &m_backend->functions() : nullptr;
    authServices.identity = &DataIdentity::shared();
    authServices.log = m_log;
    m_auth = std::make_unique<AuthService>(authServices);
    // The menus and the quick add follow the auth state at application
    // level: a sign-out with the main window closed still disables them.
    connect(m_auth.get(), &AuthService::authStateChanged, this,
            [this](const AuthState& state) { applyAuthState(state); });
    if (m_backend) {
        FirestoreService::Services storeServices;
        storeServices.db = &m_backend->database();
        storeServices.auth = &m_backend->authAccess();
        storeServices.keptOnServer = dynamic_cast<ServerBackend*>(m_backend.get()) != nullptr;
        if (!storeServices.keptOnServer)
            storeServices.storedAt = QDir(m_options.dataFolder).filePath(LocalBackend::databaseFileName);
        m_firestore = std::make_unique<FirestoreService>(storeServices);
        m_store = std::make_unique<FirestoreShellStore>(*m_firestore);
        m_settingsStore = std::make_unique<FirestoreSettingsStore>(*m_firestore);
        // Writes an earlier run kept for the server and the server refused
        // are reported as the store reports its own refused writes.
        if (auto* server = dynamic_cast<ServerBackend*>(m_backend.get()))
            server->remote().setRefusedWriteHandler(
                m_firestore.get(),
                [store = m_firestore.get()](const docdb::Error& error, const std::vector<docdb::Mutation>& writes) {
                    store->reportRefusedKeptWrite(error, writes);
                });
        // Kept edits that could not be read at launch: the user hears once.
        if (auto* server = dynamic_cast<ServerBackend*>(m_backend.get())) {
            server->remote().setKeptWritesLostHandler(
                this, [alerts = m_alerts.get()](const docdb::RemoteBackend::KeptWritesLost& lost) {
                    alerts->showAlert(keptWritesLostAlert(lost));
                });
            // Signing out with edits still on their way: they wait for that
            // account to sign in here again, and the user is told so.
            connect(m_auth.get(), &AuthService::authStateChanged, this,
                    [this, server, wasSignedIn = false](const AuthState& state) mutable {
                        const bool signedOut = wasSignedIn && state.kind == AuthState::Kind::signedOut;
                        wasSignedIn = state.isSignedIn();
                        if (const size_t waiting = server->remote().pendingWriteCount(); signedOut && waiting > 0)
                            m_alerts->showAlert(editsWaitingAtSignOutAlert(waiting));
                    });
        }
    } else {
        m_store = std::make_unique<InertShellStore>();
    }
    if (m_backend) {
        ShareService::Services share;
        share.db = &m_backend->database();
        share.functions = &m_backend->functions();
        share.auth = &m_backend->authAccess();
        share.identity = &DataIdentity::shared();
        share.log = m_log;
        m_share = std::make_unique<ShareService>(share);
        m_activity = std::make_unique<ActivityService>(
            ActivityService::Services{&m_backend->database(), m_log, nullptr});
    } else {
        m_share = std::make_unique<ShareService>();
        m_activity = std::make_unique<ActivityService>(ActivityService::Services{});
    }
    // A share or unshare cut short by the last session is finished as soon
    // as the data is open again. Not awaited: it logs on its own.
    if (m_firestore)
        connect(m_firestore.get(), &FirestoreService::hasLoadedInitialDataChanged, this, [this] {
            if (!m_firestore->hasLoadedInitialData())
                return;
            m_share->resumeInterruptedMoves(*m_firestore);
            keepBackup();
        });
    m_account = std::make_unique<CorvaneAccountSession>(accountServices());
    m_nav = std::make_unique<MacNavModel>();
    createMenuCommands();

    LaunchCoordinator::Services launch;
    launch.auth = m_auth.get();
    launch.store = m_store.get();
    launch.share = m_share.get();
    launch.account = m_account.get();
    launch.delegate = m_delegate.get();
    launch.log = m_log;
    launch.linkDiagnosticUploader = [this] { linkDiagnosticUploader(); };
    m_launch = std::make_unique<LaunchCoordinator>(std::move(launch));
}

CorvaneAccountSession::Services MarrowickMacApp::accountServices()
{
    CorvaneAccountSession::Services s;
    s.endpoints = SessionEndpoints::allAt(m_identityURL);
    s.http = m_http.get();
    s.secureStorage = m_secureStorage.get();
    s.desktop = m_desktop.get();
    if (m_identityServer) {
        m_accountDesktop = std::make_unique<BrowserEntryDesktop>(
            *m_desktop, [server = m_identityServer.get()](const QUrl& url) { return server->browserEntryFor(url); });
        s.desktop = m_accountDesktop.get();
    }
    s.clock = &Clock::system();
    s.settings = m_settings;
    s.log = m_log;
    s.auth = m_backend ? &m_backend->auth() : nullptr;
    s.identity = &DataIdentity::shared();
    s.presentationAnchor = []() -> std::optional<WindowAnchor> {
        if (QWidget* window = presentationWindow())
            return WindowAnchor{reinterpret_cast<quintptr>(window)};
        return std::nullopt;
    };
    const QString version = BundleVersion::from(m_options.version, m_options.build).version;
    s.clientVersion = [version] { return version; };
    // Analytics' own id becomes the install id when none is stored yet.
    Analytics::seedLibInstallIDIfNeeded();
    s.installID = m_installMetrics->installID();
    if (m_identityServer)
        s.describeFailure = [folder = m_options.dataFolder](const CorvaneError& failure) {
            return localModeMessages::accountFailure(failure, folder);
        };
    return s;
}

QWidget* MarrowickMacApp::presentationWindow()
{
    if (QWidget* active = QApplication::activeWindow())
        return active;
    QWidget* firstVisible = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || w->windowType() == Qt::ToolTip || w->windowType() == Qt::Popup)
            continue;
        if (qobject_cast<MainWindow*>(w))
            return w;
        if (!firstVisible)
            firstVisible = w;
    }
    return firstVisible;
}

ShellServices MarrowickMacApp::shellServices() const
{
    ShellServices services{m_auth.get(), m_account.get(), m_store.get(), m_nav.get(), m_settings, m_log};
    services.firestore = m_firestore.get();
    services.share = m_share.get();
    services.activity = m_activity.get();
    services.makeSettings = [this](QWidget* parent) -> QWidget* {
        return new MacSettingsView(settingsServices(), MacSettingsView::Host::sidebar, parent);
    };
    return services;
}

MainWindow* MarrowickMacApp::mainWindow() const
{
    return m_mainWindow;
}

MainWindow* MarrowickMacApp::showMainWindow()
{
    // Until the data is open there is nothing to show but why it is not.
    if (!m_launch)
        return nullptr;
    if (!m_mainWindow) {
        auto* window = new MainWindow(shellServices());
        window->setAttribute(Qt::WA_DeleteOnClose);
        connect(window, &MainWindow::contentShown, this, [this] { m_launch->runLaunchTask(); });
        installMenus(*window);
        m_mainWindow = window;
    }
    m_mainWindow->show();
    m_mainWindow->setWindowState(m_mainWindow->windowState() & ~Qt::WindowMinimized);
    m_mainWindow->raise();
    m_mainWindow->activateWindow();
    return m_mainWindow;
}

void MarrowickMacApp::openUrls(const QStringList& urls)
{
    // Still waiting for the keyring: the splash is what there is to show,
    // and the URLs are opened once the launch is through.
    if (!m_delegate && m_keyringWait && m_keyringWait->isWaiting()) {
        m_urlsWhileWaiting << urls;
        m_keyringWait->bringForward();
        return;
    }
    if (!m_delegate)
        return;
    if (urls.isEmpty()) {
        showMainWindow();
        return;
    }
    m_delegate->openUrls(urls);
}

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

void MarrowickMacApp::tellKeyringDeclined()
{
    auto* session = dynamic_cast<SessionSecureStorage*>(m_secureStorage.get());
    // Going on without the keyring was the user's own step, said on the
    // splash.
    if (!session || !session->wasKeyringDeclined() || m_toldKeyringDeclined || !m_mainWindow ||
        (m_keyringWait && m_keyringWait->wentOn()))
        return;
    m_toldKeyringDeclined = true;
    m_alerts->showAlert(keyringNotices::declined(m_mainWindow));
}

void MarrowickMacApp::linkDiagnosticUploader()
{
    DiagnosticUploader& uploader = DiagnosticUploader::shared();
    QPointer<CorvaneAccountSession> account(m_account.get());
    uploader.setSessionTokenSource([account]() -> std::optional<QString> {
        if (!account)
            return std::nullopt;
        if (auto session = account->currentSession())
            return session->cas;
        return std::nullopt;
    });
    QPointer<ShellStore> store(m_store.get());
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
    if (m_options.identityURL.isEmpty() && m_options.server) {
        // The server hosts the identity endpoints beside its other services.
        m_identityURL = m_options.server->baseUrl;
    } else if (m_options.identityURL.isEmpty()) {
        // Local mode: the identity server's stand-in answers on loopback.
        m_identityServer = std::make_unique<IdentityServer>();
        m_identityServer->accounts().setUnavailableText(
            [folder = m_options.dataFolder] { return localModeMessages::signInUnavailable(folder); });
        // Its accounts and sessions live beside the auth server's signing key.
        openAccountStore();
        // The same port as last time where it is still free: the browser's
        // permission for the sign-in pages' address then holds.
        const qint64 last = m_settings->get(settingsKeys::localSignInPort);
        const quint16 preferred = last > 0 && last <= 65535 ? quint16(last) : 0;
        if (m_identityServer->listenPreferring(preferred)) {
            m_identityURL = m_identityServer->baseUrl();
            if (m_identityServer->port() != preferred)
                m_settings->set(settingsKeys::localSignInPort.name, qint64(m_identityServer->port()));
        }
    } else {
        m_identityURL = m_options.identityURL;
    }
    if (!m_secureStorage)
        m_secureStorage = SecureStorage::create();
    // Read here, before any window shows, and kept: later readers (analytics,
    // the account client) get it from memory.
    m_installMetrics = std::make_shared<CorvaneInstallMetrics>(CorvaneAccountSession::kAppSlug, *m_secureStorage);
    const QString installId = m_installMetrics->installID();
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
    m_analyticsClient = std::make_unique<HttpProductAnalyticsClient>(*m_http);
    Analytics::Services services;
    services.settings = m_settings;
    services.installMetrics = m_installMetrics;
    services.client = m_analyticsClient.get();
    services.http = m_http.get();
    services.identityURL = m_identityURL;
    Analytics::configureServices(std::move(services));
    Analytics::setup();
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

void MarrowickMacApp::configureHostedDatabase()
{
    if (m_options.server) {
        m_backend = std::make_unique<ServerBackend>(*m_options.server,
                                                    m_options.dataFolder.isEmpty() ? LocalBackend::defaultDataFolder()
                                                                                   : m_options.dataFolder,
                                                    m_secureStorage.get());
        m_log->add(DiagnosticLog::Level::Info, QStringLiteral("launch"),
                   QStringLiteral("working against the server at ") + m_options.server->baseUrl.toString());
        return;
    }
    QString why;
    auto refusal = LocalBackend::Refusal::unwritable;
    auto local = LocalBackend::open(m_options.dataFolder, &why, &refusal,
                                    m_startEmpty ? LocalBackend::IfMissing::fresh
                                                 : LocalBackend::IfMissing::freshOnFirstUse);
    if (!local) {
        m_log->add(DiagnosticLog::Level::Error, QStringLiteral("launch"),
                   QStringLiteral("local backend unavailable: ") + why);
        // Damage, a missing file or something else in its place outranks a
        // failed account store: its answer is the copy.
        if (refusal != LocalBackend::Refusal::unwritable) {
            const QString file = QDir(m_options.dataFolder).filePath(LocalBackend::databaseFileName);
            StorageProblem problem;
            problem.kind = refusal == LocalBackend::Refusal::damaged   ? StorageProblem::Kind::damaged
                           : refusal == LocalBackend::Refusal::missing ? StorageProblem::Kind::missing
                                                                       : StorageProblem::Kind::notAFile;
            problem.folder = m_options.dataFolder;
            problem.file = file;
            problem.copy = DatabaseBackups(m_options.dataFolder).newestWhole();
            problem.inPlace = earlierData::inPlaceOf(file).value_or(QString());
            m_storageProblem = problem;
        } else if (!m_storageProblem)
            m_storageProblem = StorageProblem{StorageProblem::Kind::unwritable, m_options.dataFolder, {}, {}, {}};
        return;
    }
    // Local mode: the stand-in mints custom tokens with the backend's key,
    // and an account made again for an address whose records were lost
    // finds the tasks that address kept here.
    if (m_identityServer) {
        m_identityServer->appRoutes().setAuthServer(local->authServer());
        m_identityServer->accounts().setEarlierAccountFinder(
            [this](const QString& email) { return earlierAccountOf(email); });
        // Deleting the account takes its sign-in with it; both run on this
        // thread.
        local->functionsServer().setSignInAccountRemover(
            [server = m_identityServer.get()](const QString& accountId) -> docdb::Status {
                const auto removed = server->accounts().store().removeAccount(accountId);
                if (!removed.ok())
                    return docdb::Error::internal(QStringLiteral("The sign-in account could not be removed: ") +
                                                  removed.error().message);
                return std::nullopt;
            });
    }
    m_backend = std::move(local);
}

} // namespace mk
