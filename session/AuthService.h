#pragma once

#include "cloud/auth/Auth.h"
#include "cloud/functions/Functions.h"
#include "session/AuthState.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <optional>

namespace mk {

class CorvaneAccountSession;
class DataIdentity;
class DiagnosticLog;

// Mirrors the hosted database's sign-in into one observable state, and owns
// the local sign-out and the account deletion. It never signs anybody in:
// the account session's custom-token mirror does, and the client's state
// listener reports the result here. GUI thread.
//
// Signed out is published only when the session really ended: by signOut(),
// or when the client has no user while no restore of the account's session
// is under way and the account session could not sign the client in again.
// A report overtaken by a later sign-in changes nothing, and while a restore
// runs the state stays as it is (unknown at launch, so the splash shows and
// the sign-in screen never flashes before the restored session).
class AuthService : public QObject {
    Q_OBJECT
public:
    struct Services {
        // None: the hosted-database client is not configured.
        auth::Auth* auth = nullptr;
        functions::Functions* functions = nullptr;
        DataIdentity* identity = nullptr; // DataIdentity::shared() when empty
        DiagnosticLog* log = nullptr; // DiagnosticLog::shared() when empty
    };

    static inline const QString kDeleteFunction = QStringLiteral("deleteCurrentUserAccount");
    static inline const QString kSignOutFailedMessage = QStringLiteral(
        "Couldn't fully clear your session. Try signing in again.");
    static inline const QString kDeleteFailedMessage = QStringLiteral(
        "We couldn't fully delete your account. Please check your connection, and if needed sign in again and retry.");

    explicit AuthService(Services services, QObject* parent = nullptr);
    ~AuthService() override;

    const AuthState& authState() const { return m_state; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    // A screen that showed the message clears it.
    void clearErrorMessage() { setErrorMessage(std::nullopt); }
    bool isLoading() const { return m_isLoading; }
    bool isConfigured() const { return m_auth != nullptr; }
    // The signed-in user's name and e-mail as the client holds them; none
    // when the client is not configured or nobody is signed in.
    std::optional<QString> userDisplayName() const;
    std::optional<QString> userEmail() const;

    // Linked by the launch task. A deleted account also ends its account
    // session through it, so the next launch cannot restore it.
    void setAccountSession(CorvaneAccountSession* session);

    // Clears the data identity, signs the client out, reports signed out.
    void signOut();
    // True when the server deleted the account and the sign-out ran.
    QCoro::Task<bool> deleteAccount();

    // Publishes a state; only real changes are signalled.
    void setAuthState(AuthState state);

    // Held while the account session restores or renews the client's
    // sign-in: meanwhile the client having no user is no sign-out.
    class RestoreHold {
    public:
        explicit RestoreHold(AuthService* service);
        ~RestoreHold();
        RestoreHold(const RestoreHold&) = delete;
        RestoreHold& operator=(const RestoreHold&) = delete;

    private:
        QPointer<AuthService> m_service;
    };

signals:
    void authStateChanged(const mk::AuthState& state);
    void errorMessageChanged();
    void isLoadingChanged(bool loading);

private:
    // Publishes what the client holds now.
    void followClient();
    QCoro::Task<> confirmLostUser();
    void setErrorMessage(std::optional<QString> message);
    void setLoading(bool loading);

    QPointer<auth::Auth> m_auth;
    QPointer<functions::Functions> m_functions;
    DataIdentity* m_identity;
    DiagnosticLog* m_log;
    QPointer<CorvaneAccountSession> m_accountSession;
    quint64 m_listener = 0;
    AuthState m_state;
    std::optional<QString> m_errorMessage;
    bool m_isLoading = false;
    int m_restoreHolds = 0;
    bool m_confirmingLostUser = false;
};

} // namespace mk
