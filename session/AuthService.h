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
class AuthService : public QObject {
    Q_OBJECT
public:
    struct Services {
        // None: the hosted-database client is not configured.
        auth::Auth* auth = nullptr;
        functions::Functions* functions = nullptr;
        DataIdentity* identity = nullptr; // DataIdentity::shared() when empty
        DiagnosticLog* log = nullptr;     // DiagnosticLog::shared() when empty
    };

    static inline const QString kDeleteFunction = QStringLiteral("deleteCurrentUserAccount");
    static inline const QString kSignOutFailedMessage =
        QStringLiteral("Couldn't fully clear your session. Try signing in again.");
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

signals:
    void authStateChanged(const mk::AuthState& state);
    void errorMessageChanged();
    void isLoadingChanged(bool loading);

private:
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
};

} // namespace mk
