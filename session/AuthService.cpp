#include "session/AuthService.h"

#include "cloud/auth/Auth.h"
#include "cloud/functions/Functions.h"
#include "diagnostics/DiagnosticLog.h"
#include "session/CorvaneAccountSession.h"
#include "store/DataIdentity.h"

namespace mk {

AuthService::AuthService(Services services, QObject* parent)
    : QObject(parent),
      m_auth(services.auth),
      m_functions(services.functions),
      m_identity(services.identity ? services.identity : &DataIdentity::shared()),
      m_log(services.log ? services.log : &DiagnosticLog::shared())
{
    if (!m_auth) {
        m_state = AuthState::signedOut();
        return;
    }
    // The client calls listeners later on this thread; the guard drops a
    // report that arrives after this service is gone.
    QPointer<AuthService> self(this);
    m_listener = m_auth
                     ->addStateDidChangeListener([self](const std::optional<auth::User>&) {
                         if (self)
                             self->followClient();
                     })
                     .id;
}

AuthService::RestoreHold::RestoreHold(AuthService* service) : m_service(service)
{
    if (m_service)
        ++m_service->m_restoreHolds;
}

AuthService::RestoreHold::~RestoreHold()
{
    if (m_service && --m_service->m_restoreHolds == 0)
        m_service->followClient();
}

void AuthService::followClient()
{
    if (!m_auth)
        return;
    // Reports arrive queued: the client's user of this moment counts, not
    // the one the report was made for.
    if (const std::optional<auth::User> user = m_auth->currentUser()) {
        setAuthState(AuthState::signedIn(*user));
        return;
    }
    if (m_restoreHolds > 0 || m_confirmingLostUser)
        return;
    // Signed in, and the client lost its user on its own: the session ends
    // only if the account session cannot sign the client in again.
    if (m_state.isSignedIn() && m_accountSession && m_accountSession->hasAccount()) {
        (void)confirmLostUser(); // runs on by itself
        return;
    }
    setAuthState(AuthState::signedOut());
}

QCoro::Task<> AuthService::confirmLostUser()
{
    QPointer<AuthService> self(this);
    m_confirmingLostUser = true;
    m_log->add(DiagnosticLog::Level::Warn, QStringLiteral("auth"),
               QStringLiteral("hosted database lost its user; signing in again"));
    QCoro::Task<> again = m_accountSession->renewDatabaseSignIn();
    co_await std::move(again);
    if (!self)
        co_return;
    m_confirmingLostUser = false;
    if (m_auth && !m_auth->currentUser())
        setAuthState(AuthState::signedOut());
    else
        followClient();
}

AuthService::~AuthService()
{
    if (m_auth && m_listener)
        m_auth->removeStateDidChangeListener({m_listener});
}

std::optional<QString> AuthService::userDisplayName() const
{
    const auto user = m_auth ? m_auth->currentUser() : std::nullopt;
    return user ? user->displayName : std::nullopt;
}

std::optional<QString> AuthService::userEmail() const
{
    const auto user = m_auth ? m_auth->currentUser() : std::nullopt;
    return user ? user->email : std::nullopt;
}

void AuthService::setAccountSession(CorvaneAccountSession* session)
{
    m_accountSession = session;
}

void AuthService::setAuthState(AuthState state)
{
    if (state == m_state)
        return;
    m_state = std::move(state);
    emit authStateChanged(m_state);
}

void AuthService::setErrorMessage(std::optional<QString> message)
{
    if (message == m_errorMessage)
        return;
    m_errorMessage = std::move(message);
    emit errorMessageChanged();
}

void AuthService::setLoading(bool loading)
{
    if (loading == m_isLoading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged(loading);
}

void AuthService::signOut()
{
    // First, so no later query reads the previous user's tree.
    m_identity->clear();
    if (m_auth)
        m_auth->signOut(); // the local client's sign-out cannot fail
    setAuthState(AuthState::signedOut());
    setLoading(false);
}

QCoro::Task<bool> AuthService::deleteAccount()
{
    if (!m_auth || !m_auth->currentUser() || !m_functions)
        co_return false;
    QPointer<AuthService> self(this);
    setLoading(true);
    // Each awaited task is a named local: GCC 12 may destroy temporaries of
    // a co_await expression twice.
    const functions::HTTPSCallable callable = m_functions->httpsCallable(kDeleteFunction);
    QCoro::Task<functions::CallResult> calling = callable.call(docdb::Map{});
    const functions::CallResult result = co_await std::move(calling);
    if (!self)
        co_return false;
    if (!result) {
        m_log->add(DiagnosticLog::Level::Error, QStringLiteral("auth"),
                   QStringLiteral("deleteCurrentUserAccount Cloud Function failed"),
                   LoggedError{QStringLiteral("mk::functions::CallError"), result.error().message});
        setErrorMessage(kDeleteFailedMessage);
        setLoading(false);
        co_return false;
    }
    // The server forgot the account; a session still stored for it would be
    // restored at the next launch and mint a token for a fresh, empty tree.
    // Ending the account session also signs out here (it calls signOut()).
    if (CorvaneAccountSession* session = m_accountSession) {
        QCoro::Task<> signingOut = session->signOut();
        co_await std::move(signingOut);
        if (!self)
            co_return true;
    }
    signOut();
    setLoading(false);
    co_return true;
}

} // namespace mk
