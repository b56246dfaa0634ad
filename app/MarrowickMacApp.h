#pragma once

#include "app/ServerConnection.h"
#include "app/StartupSequence.h"
#include "app/StorageProblem.h"
#include "platform/SessionSecureStorage.h"
#include "session/CorvaneAccountSession.h"
#include "ui/settings/SettingsServices.h"
#include "ui/shell/MenuCommands.h"
#include "ui/shell/ShellServices.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <QWidget>
#include <memory>

class QAction;

namespace mk {

class AlertPresenter;
class BackgroundBackup;
class DelayScheduler;
class KeyringWait;
class Desktop;
class DiagnosticLog;
class FirestoreService;
class HttpClient;
class ProductAnalyticsClient;
class IdentityServer;
class LaunchCoordinator;
class AppBackend;
class MacNavModel;
class MainWindow;
class MarrowickMacAppDelegate;
class QuickAddModel;
class QuickAddStore;
class QuickAddTray;
class CorvaneInstallMetrics;
class SecureStorage;
class Settings;
class ShellStore;
class AuthService;
class ShareService;
class ActivityService;
class TaskCsvExporter;
class UpdatePresenter;
class UpdaterService;
struct AuthState;

// The application object: runs the start-up sequence once, then owns every
// long-lived service for the life of the process and hands them to the main
// window, which it builds anew each time it is opened. It also reacts to
// every auth-state change, whether or not the main window is open.
class MarrowickMacApp : public QObject, private StartupSteps {
    Q_OBJECT
public:
    struct Options {
        QVariant version; // the package's version text
        QVariant build; // the package's build text
        QString dataFolder; // local mode's data; LocalBackend::defaultDataFolder() when empty
        // The identity server's base URL; empty runs the loopback stand-in
        // (or, with a server, the server's).
        QUrl identityURL;
        // The marrowick-server to work against (ServerConnection::load);
        // none runs local mode.
        std::optional<ServerConnection> server = std::nullopt;
        // Times how long the launch waits for the keyring before it offers
        // to go on; the event loop's when none.
        DelayScheduler* keyringWaitScheduler = nullptr;
    };

    explicit MarrowickMacApp(Options options, QObject* parent = nullptr);
    ~MarrowickMacApp() override;

    // Start-up, launch finished, and the main window on screen.
    void start();
    // Opens the main window (a new one when it was closed), raises and
    // activates it.
    MainWindow* showMainWindow();
    MainWindow* mainWindow() const;
    // URLs handed over by the system or by a later launch; none shows the
    // main window.
    void openUrls(const QStringList& urls);

    MarrowickMacAppDelegate& delegate() { return *m_delegate; }
    MacNavModel& macNav() { return *m_nav; }
    AuthService& authService() { return *m_auth; }
    CorvaneAccountSession& corvaneAccount() { return *m_account; }
    ShellStore& shellStore() { return *m_store; }
    FirestoreService* firestoreService() { return m_firestore.get(); }
    ShareService& shareService() { return *m_share; }
    Settings& settings() { return *m_settings; }
    QUrl identityURL() const { return m_identityURL; }
    // The one updater of the process; the windows share it.
    UpdaterService& updater() { return *m_updater; }
    // The menu commands, alive for the whole run whether or not the main
    // window is open.
    MenuCommands* menuCommands() const { return m_menuCommands.get(); }
    // Opens the settings window (one at a time), raises and activates it.
    QWidget* showSettingsWindow();
    QWidget* settingsWindow() const { return m_settingsWindow; }
    QuickAddModel* quickAdd() const { return m_quickAdd.get(); }
    // None when the desktop has no tray.
    QuickAddTray* tray() const { return m_tray.get(); }

private:
    // StartupSteps
    void createUpdater() override;
    void installCrashCapture() override;
    void bootstrapLog(const BundleVersion& version) override;
    void configureErrorTelemetry(const QString& appVersion, const QString& osVersion) override;
    void startErrorTelemetry() override;
    void startRegionProbe() override;
    void logLaunch(const QString& message) override;
    void setupAnalytics() override;
    void emitLaunchSpine() override;
    void afterAnalyticsReady() override;
    bool hasHostedDatabaseConfiguration() const override;
    void configureHostedDatabase() override;

    // Pieces built elsewhere in the shell, each joined in one place
    // (MarrowickMacAppExtras.cpp).
    void createMenuCommands();
    void installMenus(MainWindow& window);
    void installTray();
    void applyAuthState(const AuthState& state);
    void exportTasks();
    void openHelp();
    SettingsServices settingsServices() const;

    void createServices();
    // start() once the keyring is known to answer or not.
    void startWithSecrets();
    // Every secret the launch reads, asked of the keyring before it starts.
    QList<SessionSecureStorage::Item> launchSecrets() const;
    // The rest of start() once the user's data is open.
    void finishStart();
    // Says why the data cannot be opened and waits for the user's answer;
    // nothing else runs meanwhile.
    void showStorageProblem();
    // A day's copy that failed: logged with its reason, and said to the
    // user when the file is damaged or copies have failed for days.
    void backupFailed(const docdb::Error& error);
    void answerStorageProblem(StorageProblem::Button button);
    // Opens the account store of local mode; a problem when it cannot.
    void openAccountStore();
    QString accountStoreFile() const;
    // Moves the damaged sign-in records (and their logs) aside, as they are.
    void setAccountStoreAside();
    // The data id the local task database records for an address.
    std::optional<QString> earlierAccountOf(const QString& normalisedEmail) const;
    // Whether the task database records any account's address.
    bool databaseKnowsAccounts() const;
    // Today's last good copy of the local database, taken off this thread.
    void keepBackup();
    // What the day's copy would hold, as far as the data read so far tells.
    DatabaseBackups::Holds backupHolds() const;
    void activateForAuthReturn();
    // Says once, over the main window, that the keyring stayed locked.
    void tellKeyringDeclined();
    void linkDiagnosticUploader();
    CorvaneAccountSession::Services accountServices();
    // The window a sign-in is anchored to: the active one, else the main
    // window, else the first visible one.
    static QWidget* presentationWindow();
    ShellServices shellServices() const;

    Options m_options;
    Settings* m_settings;
    DiagnosticLog* m_log;
    std::unique_ptr<HttpClient> m_http;
    std::unique_ptr<Desktop> m_desktop;
    // What the account session opens the browser through in local mode.
    std::unique_ptr<Desktop> m_accountDesktop;
    std::unique_ptr<AlertPresenter> m_alerts;
    std::unique_ptr<UpdaterService> m_updater;
    std::unique_ptr<UpdatePresenter> m_updatePresenter;
    std::unique_ptr<SecureStorage> m_secureStorage;
    // The splash shown while the keyring is asked at launch.
    std::unique_ptr<KeyringWait> m_keyringWait;
    // URLs a later launch handed over while the keyring was waited for.
    QStringList m_urlsWhileWaiting;
    std::shared_ptr<CorvaneInstallMetrics> m_installMetrics;
    std::unique_ptr<ProductAnalyticsClient> m_analyticsClient;
    std::unique_ptr<IdentityServer> m_identityServer;
    QUrl m_identityURL;
    std::unique_ptr<AppBackend> m_backend;
    bool m_configChecked = false;
    // Why the data could not be opened; the app then shows only that.
    std::optional<StorageProblem> m_storageProblem;
    bool m_toldBackupDamage = false;
    bool m_toldBackupsFailing = false;
    bool m_toldKeyringDeclined = false;
    bool m_accountStoreOpen = false;
    // The user chose Start Empty over a missing database.
    bool m_startEmpty = false;
    // The sign-in records were made new at this launch (none were there).
    bool m_signInRecordsStarted = false;
    bool m_toldSettingsReset = false;
    QTimer* m_backupTimer = nullptr;
    std::unique_ptr<BackgroundBackup> m_backup;

    std::unique_ptr<MarrowickMacAppDelegate> m_delegate;
    std::unique_ptr<AuthService> m_auth;
    std::unique_ptr<FirestoreService> m_firestore;
    std::unique_ptr<ShellStore> m_store;
    // The settings window's door to the store; none without a backend.
    std::unique_ptr<SettingsStore> m_settingsStore;
    std::unique_ptr<ShareService> m_share;
    // The one follower of shared projects' activity feeds.
    std::unique_ptr<ActivityService> m_activity;
    std::unique_ptr<CorvaneAccountSession> m_account;
    std::unique_ptr<MacNavModel> m_nav;
    std::unique_ptr<LaunchCoordinator> m_launch;
    std::unique_ptr<TaskCsvExporter> m_exporter;
    std::unique_ptr<QuickAddStore> m_quickAddStore;
    std::unique_ptr<QuickAddModel> m_quickAdd;
    std::unique_ptr<QuickAddTray> m_tray;
    QPointer<MainWindow> m_mainWindow;
    std::unique_ptr<MenuCommands> m_menuCommands;
    // "Settings…": always usable, signed in or not.
    QAction* m_settingsAction = nullptr;
    QPointer<QWidget> m_settingsWindow;
};

} // namespace mk
