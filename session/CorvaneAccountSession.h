#pragma once

#include "account/CorvaneAccount.h"
#include "account/CorvaneAccountManager.h"
#include "account/CorvaneDeprecationNotice.h"
#include "account/OAuthProviderHint.h"
#include "account/SignInWithAppleDriver.h"
#include "account/WindowAnchor.h"
#include "session/AuthService.h"
#include "session/AuthState.h"
#include "session/FirebaseMirrorClient.h"
#include "session/SessionEndpoints.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace mk {

class AuthService;
class Clock;
class DataIdentity;
class Desktop;
class DiagnosticLog;
class HttpClient;
class SecureStorage;
class Settings;
namespace auth {
class Auth;
}

// A Corvane session as the account session hands it out.
struct CorvaneSessionInfo {
    QString cas; // the session token
    QString accountID;
    QString email;
};

// The app's session over the Corvane account system: owns the account
// manager, runs browser and native sign-ins that each end with the
// hosted-database sign-in (the custom-token mirror), restores the stored
// session at launch, signs out of both, and raises the flag that asks for
// the sign-up consent screen. Sign-ins never raise: they return a flag or an
// outcome and leave a sentence in lastErrorMessage. GUI thread.
class CorvaneAccountSession : public QObject {
    Q_OBJECT
public:
    static inline const QString kAppSlug = QStringLiteral("marrowick");
    static inline const QString kRedirectURI = QStringLiteral("marrowick://auth/callback");
    static inline const QString kScope = QStringLiteral("corvane.account");
    static inline const QString kNoAnchorMessage = QStringLiteral("Couldn't find a presentation anchor.");

    struct FirebaseMirrorState {
        enum class Kind { idle, minting, signedIn, failed };
        Kind kind = Kind::idle;
        QString uid; // signedIn
        std::optional<QString> legacyUid; // signedIn
        QString projectId; // signedIn
        QString reason; // failed

        static FirebaseMirrorState idle() { return {}; }
        static FirebaseMirrorState minting() { return {Kind::minting, {}, {}, {}, {}}; }
        static FirebaseMirrorState signedIn(QString uid, std::optional<QString> legacyUid, QString projectId)
        {
            return {Kind::signedIn, std::move(uid), std::move(legacyUid), std::move(projectId), {}};
        }
        static FirebaseMirrorState failed(QString reason) { return {Kind::failed, {}, {}, {}, std::move(reason)}; }
        friend bool operator==(const FirebaseMirrorState&, const FirebaseMirrorState&) = default;
    };

    struct AppleSignInOutcome {
        enum class Kind { signedIn, cancelled, unavailable, failed };
        Kind kind = Kind::failed;
        QString reason; // unavailable, failed

        static AppleSignInOutcome signedIn() { return {Kind::signedIn, {}}; }
        static AppleSignInOutcome cancelled() { return {Kind::cancelled, {}}; }
        static AppleSignInOutcome unavailable(QString reason) { return {Kind::unavailable, std::move(reason)}; }
        static AppleSignInOutcome failed(QString reason) { return {Kind::failed, std::move(reason)}; }
        friend bool operator==(const AppleSignInOutcome&, const AppleSignInOutcome&) = default;
    };

    struct Services {
        SessionEndpoints endpoints;
        HttpClient* http = nullptr;
        SecureStorage* secureStorage = nullptr;
        Desktop* desktop = nullptr;
        Clock* clock = nullptr; // Clock::system() when empty
        Settings* settings = nullptr; // Settings::standard() when empty
        DiagnosticLog* log = nullptr; // DiagnosticLog::shared() when empty
        // The hosted-database client the mirror signs in to; none leaves the
        // mirror failing.
        auth::Auth* auth = nullptr;
        DataIdentity* identity = nullptr; // DataIdentity::shared() when empty
        // The window a sign-in is anchored to: the active, main or first
        // visible window of the shell; none when the app has no window.
        std::function<std::optional<WindowAnchor>()> presentationAnchor;
        // The package's version; "0.0.0" when empty.
        std::function<QString()> clientVersion;
        std::optional<QString> installID;
        SignInWithAppleDriverFactory appleDriverFactory = UnavailableSignInWithAppleDriver::factory();
        std::chrono::milliseconds browserTimeout = std::chrono::seconds(300);
        std::chrono::milliseconds justRestoredDuration = std::chrono::seconds(5);
        // A restored session whose mirror could not reach the server tries
        // again after this, doubling up to the cap.
        std::chrono::milliseconds mirrorRetryDelay = std::chrono::seconds(5);
        std::chrono::milliseconds mirrorRetryMaxDelay = std::chrono::minutes(5);
        // The sentence for a failure of the account client where the app
        // knows better than the failure's own words (local mode, where the
        // service is part of the app); none keeps those words.
        std::function<std::optional<QString>(const CorvaneError&)> describeFailure;
    };

    explicit CorvaneAccountSession(Services services, QObject* parent = nullptr);
    ~CorvaneAccountSession() override;

    CorvaneAccountManager& manager() { return *m_manager; }
    const FirebaseMirrorClient& firebaseMirrorClient() const { return *m_firebaseMirrorClient; }
    AuthService* authService() const { return m_authService; }
    void setAuthService(AuthService* service) { m_authService = service; }
    const SessionEndpoints& endpoints() const { return m_s.endpoints; }
    HttpClient& http() const { return *m_s.http; }
    DiagnosticLog& log() const { return *m_s.log; }
    Settings& settings() const { return *m_s.settings; }
    QString currentClientVersion() const;

    // Published values.
    bool isAuthorizing() const { return m_isAuthorizing; }
    const std::optional<CorvaneDeprecationNotice>& deprecationNotice() const { return m_deprecationNotice; }
    const std::optional<QString>& lastErrorMessage() const { return m_lastErrorMessage; }
    bool lastErrorWasNetwork() const { return m_lastErrorWasNetwork; }
    // While a browser sign-in waits although no browser could be opened: the
    // address the user can open by hand.
    const std::optional<QUrl>& browserUnavailableAddress() const { return m_browserUnavailableAddress; }
    bool didJustRestore() const { return m_didJustRestore; }
    // Whoever announces a restore clears the flag, so it is announced once.
    void clearDidJustRestore() { setDidJustRestore(false); }
    bool needsConsentConfirm() const { return m_needsConsentConfirm; }
    void setNeedsConsentConfirm(bool needs);
    const FirebaseMirrorState& firebaseMirrorState() const { return m_firebaseMirrorState; }
    const std::optional<QString>& corvaneAccountUID() const { return m_corvaneAccountUID; }

    // The stored session of the signed-in account; none when signed out or
    // when the item is missing or unreadable.
    virtual std::optional<CorvaneSessionInfo> currentSession();
    virtual void applyFirebaseAuthState(const AuthState& state);
    void evaluateConsentConfirm(const QString& afterMethod);
    // A browser's return to the app, handed to the manager's flow in
    // progress; true when that flow took it.
    virtual bool resumeAuthReturn(const QUrl& url) { return m_manager->resume(url); }

    QCoro::Task<bool> signInWithBrowser(std::optional<OAuthProviderHint> provider);
    QCoro::Task<AppleSignInOutcome> signInWithApple();
    virtual QCoro::Task<bool> restoreOnLaunch();
    // Whether the account client holds a signed-in account.
    bool hasAccount() const;
    // Signs the hosted database in again for the signed-in account, through
    // the custom-token mirror; never fails to the caller.
    QCoro::Task<> renewDatabaseSignIn();
    // Never fails to the caller.
    QCoro::Task<> signOut();
    // The custom-token mirror: never fails to the caller.
    QCoro::Task<> bridgeFirestoreSdk(CorvaneAccount account);

signals:
    void isAuthorizingChanged(bool authorizing);
    void deprecationNoticeChanged();
    void lastErrorChanged();
    void didJustRestoreChanged(bool justRestored);
    void needsConsentConfirmChanged(bool needs);
    void firebaseMirrorStateChanged();
    void corvaneAccountUIDChanged();
    void browserUnavailableAddressChanged();

private:
    void setAuthorizing(bool authorizing);
    void setBrowserUnavailableAddress(std::optional<QUrl> address);
    void setLastError(std::optional<QString> message, bool network);
    // The account client's failure as the last error; its description, empty when it has none.
    QString setLastErrorFrom(const CorvaneError& failure);
    // After a sign-in: mirrors the account to the database, then ends the authorizing state.
    QCoro::Task<> finishSignIn(CorvaneAccount account, QString okEvent);
    void setDidJustRestore(bool value);
    void setMirrorState(FirebaseMirrorState state);
    void setCorvaneAccountUID(std::optional<QString> uid);
    void copyDeprecationNotice();
    // Tries the mirror again later while the client has nobody and the
    // last try failed for want of the network.
    void retryMirrorIfOffline();
    QCoro::Task<> retryMirror();
    void logInfo(const QString& category, const QString& message);
    void logError(const QString& category, const QString& message, const std::optional<QString>& error = {},
                  const QString& errorType = {});

    Services m_s;
    std::unique_ptr<CorvaneAccountManager> m_manager;
    std::unique_ptr<FirebaseMirrorClient> m_firebaseMirrorClient;
    QPointer<AuthService> m_authService;
    QTimer m_justRestoredTimer;
    QTimer m_mirrorRetryTimer;
    std::chrono::milliseconds m_mirrorRetryDelay{0};
    bool m_mirrorFailedForNetwork = false;

    bool m_isAuthorizing = false;
    std::optional<CorvaneDeprecationNotice> m_deprecationNotice;
    std::optional<QString> m_lastErrorMessage;
    bool m_lastErrorWasNetwork = false;
    bool m_didJustRestore = false;
    bool m_needsConsentConfirm = false;
    FirebaseMirrorState m_firebaseMirrorState;
    std::optional<QString> m_corvaneAccountUID;
    std::optional<QUrl> m_browserUnavailableAddress;
};

} // namespace mk
