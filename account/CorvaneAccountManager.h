#pragma once

#include "account/AuthClient.h"
#include "account/CorvaneAccount.h"
#include "account/CorvaneAccountState.h"
#include "account/CorvaneConfig.h"
#include "account/CorvaneDeprecationNotice.h"
#include "account/DPoPSigner.h"
#include "account/KeychainStorage.h"
#include "account/LibVersionPolicy.h"
#include "account/OAuthDriver.h"
#include "account/SignInWithAppleDriver.h"
#include "account/StateSubscription.h"
#include "account/WindowAnchor.h"

#include <QHash>
#include <QObject>
#include <QUuid>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace mk {

class Clock;
class Desktop;
class SecureStorage;

// The account client's facade: signs users in through the browser, keeps
// the session in the secure storage, restores, refreshes and revokes it,
// and tells subscribers of every state change. Lives on the GUI thread;
// its operations are QCoro tasks.
class CorvaneAccountManager : public QObject {
    Q_OBJECT
public:
    using State = CorvaneAccountState;
    using StateHandler = std::function<void(const State&)>;

    // What this desktop supplies in place of the platform services.
    struct Services {
        SecureStorage& secureStorage;
        Desktop& desktop;
        Clock& clock;
        SignInWithAppleDriverFactory appleDriverFactory = UnavailableSignInWithAppleDriver::factory();
        std::chrono::milliseconds browserTimeout = std::chrono::seconds(300);
    };

    CorvaneAccountManager(const CorvaneConfig& config, Services services, QObject* parent = nullptr);
    ~CorvaneAccountManager() override;

    // Observable fields: each signals only a real change.
    const State& state() const { return m_state; }
    const std::optional<LibVersionPolicy>& libVersionPolicy() const { return m_libVersionPolicy; }
    const std::optional<CorvaneDeprecationNotice>& lastDeprecationNotice() const { return m_lastDeprecationNotice; }
    bool isOffline() const { return m_isOffline; }
    std::optional<bool> lastAppleSignInIsNewUser() const { return m_lastAppleSignInIsNewUser; }
    const CorvaneConfig& config() const { return m_config; }

    // Calls the handler at once with the current state, then on every
    // transition (also to the state already held), on the GUI thread.
    [[nodiscard]] StateSubscription onStateChange(StateHandler handler);

    std::optional<QString> dpopThumbprint() const;
    // Nothing without a signer; throws what the signer throws.
    std::optional<QString> generateDPoPProof(const QUrl& htu, const QString& htm,
                                             const std::optional<QString>& accessToken) const;

    // Sign-in. Failures end in the failed state and are thrown as CorvaneError.
    QCoro::Task<CorvaneAccount> signIn(std::optional<WindowAnchor> from, std::optional<OAuthProviderHint> provider,
                                       std::optional<QString> installID);
    QCoro::Task<CorvaneAccount> signInViaSystemBrowser(std::optional<OAuthProviderHint> provider,
                                                       std::optional<QString> installID);
    QCoro::Task<CorvaneAccount> signInWithApple(std::optional<WindowAnchor> from, std::optional<QString> installID);
    // Hands a callback URL to the browser flow in progress.
    bool resume(const QUrl& url);
    bool cancelSignIn();
    // Brings the app forward when the browser returns; the shell installs how.
    static void activateForAuthReturn(std::optional<WindowAnchor> bringing);
    static void setActivateForAuthReturnHook(std::function<void(std::optional<WindowAnchor>)> hook);

    // Session lifecycle. restore and signOut never throw.
    QCoro::Task<std::optional<CorvaneAccount>> restore(bool forceRefresh);
    // For a still-valid session the server answered sessionExpired: renew
    // it, or drop it and sign out. True while the user stays signed in.
    QCoro::Task<bool> recoverRejectedSession();
    QCoro::Task<void> signOut();
    QCoro::Task<QString> getAppDataToken();

    static bool isDefinitiveAuthFailure(const CorvaneError& error);

    AuthClient& authClient() { return *m_authClient; }
    OAuthDriver& oauthDriver() { return *m_oauthDriver; }

signals:
    void stateChanged();
    void libVersionPolicyChanged();
    void lastDeprecationNoticeChanged();
    void isOfflineChanged();
    void lastAppleSignInIsNewUserChanged();

private:
    struct HandlerTable {
        std::mutex lock;
        QHash<QUuid, StateHandler> handlers;
    };

    void transition(const State& state);
    void setOffline(bool offline);
    void setLastAppleSignInIsNewUser(std::optional<bool> value);
    void handleDeprecationNotices(const QList<CorvaneDeprecationNotice>& notices);
    void applyDeprecationNotice(const CorvaneDeprecationNotice& notice);

    QCoro::Task<CorvaneAccount> runBrowserSignIn(bool systemBrowser, std::optional<WindowAnchor> from,
                                                 std::optional<OAuthProviderHint> provider,
                                                 std::optional<QString> installID);
    CorvaneAccount complete(const CasResponse& exchange);
    std::optional<StoredSession> readStoredSession();
    void deleteStoredSession();
    CorvaneError failSignIn(std::exception_ptr error);

    CorvaneConfig m_config;
    Clock& m_clock;
    SignInWithAppleDriverFactory m_appleDriverFactory;
    State m_state = State::signedOut();
    std::optional<LibVersionPolicy> m_libVersionPolicy;
    std::optional<CorvaneDeprecationNotice> m_lastDeprecationNotice;
    bool m_isOffline = false;
    std::optional<bool> m_lastAppleSignInIsNewUser;
    std::shared_ptr<HandlerTable> m_handlers = std::make_shared<HandlerTable>();
    std::shared_ptr<KeychainStorage> m_storage;
    std::unique_ptr<DPoPSigner> m_dpopSigner;
    std::unique_ptr<AuthClient> m_authClient;
    std::unique_ptr<OAuthDriver> m_oauthDriver;
    // Tasks that outlive the manager check this before touching it.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace mk
