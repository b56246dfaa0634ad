/*
 * Brings listeners, lookup entry and analytics in line with the sign-in state by two paths. The
 * launch task links the account and auth services, restores the account session and then serves a
 * user who is already signed in. The auth-state handler serves each later change, including
 * sign-out. Both paths can run for the same sign-in, and both end in the same two helpers.
 */
#include "app/LaunchCoordinator.h"

#include "app/MarrowickMacAppDelegate.h"
#include "diagnostics/Analytics.h"
#include "diagnostics/DiagnosticLog.h"
#include "session/AuthService.h"
#include "session/CorvaneAccountSession.h"
#include "sharing/ShareService.h"
#include "ui/shell/ShellStore.h"

namespace mk {

LaunchCoordinator::LaunchCoordinator(Services services, QObject* parent) : QObject(parent), m_s(std::move(services))
{
    // Gaps in the services are filled once here, so later code calls these three unchecked;
    // linkDiagnosticUploader gets no default and is tested where it is used.
    if (!m_s.log)
        m_s.log = &DiagnosticLog::shared();
    if (!m_s.configureAnalyticsAuthContext)
        m_s.configureAnalyticsAuthContext = [](const std::optional<QString>& id, const std::optional<QString>& token) {
            Analytics::configureAuthContext(id, token);
        };
    if (!m_s.resetAnalytics)
        m_s.resetAnalytics = [] { Analytics::reset(); };
    connect(m_s.auth, &AuthService::authStateChanged, this, &LaunchCoordinator::handleAuthStateChange);
}

QCoro::Task<> LaunchCoordinator::runLaunchTask()
{
    // The coordinator may be destroyed while the restore is suspended; without this check the
    // resumed coroutine would use members that are gone.
    QPointer<LaunchCoordinator> self(this);
    m_s.delegate->setCorvaneAccount(m_s.account);
    m_s.account->setAuthService(m_s.auth);
    m_s.auth->setAccountSession(m_s.account);
    // The account is given the present state before the restore starts, since the signal reports
    // only changes.
    m_s.account->applyFirebaseAuthState(m_s.auth->authState());
    co_await m_s.account->restoreOnLaunch();
    if (!self)
        co_return;
    if (m_s.linkDiagnosticUploader)
        m_s.linkDiagnosticUploader();

    if (!m_s.auth->authState().isSignedIn())
        co_return;
    // A user signed in from the start may cause no state change, so the listeners are started
    // here. When the task runs again with data already loaded, the start is skipped.
    if (!m_s.store->hasLoadedInitialData()) {
        m_s.log->add(DiagnosticLog::Level::Info, QStringLiteral("sync"),
                     QStringLiteral("launch kick: authState already signedIn with no data loaded — starting "
                                    "Firestore listeners"));
        m_s.store->startListening();
    }
    startLookupEntry();
    setAnalyticsAccountContext();
}

void LaunchCoordinator::handleAuthStateChange(const AuthState& state)
{
    // Goes first because the analytics context set below is read from the account.
    m_s.account->applyFirebaseAuthState(state);
    if (state.isSignedIn()) {
        m_s.store->startListening();
        startLookupEntry();
        setAnalyticsAccountContext();
    } else {
        m_s.store->stopListening();
        m_s.resetAnalytics();
    }
}

void LaunchCoordinator::startLookupEntry()
{
    // Not awaited: the entry writes and logs on its own.
    m_s.share->storeEmailForLookup();
}

void LaunchCoordinator::setAnalyticsAccountContext()
{
    // With a session its account ID and token are used; without one, the account's UID goes alone,
    // with no token.
    if (auto session = m_s.account->currentSession())
        m_s.configureAnalyticsAuthContext(session->accountID, session->cas);
    else
        m_s.configureAnalyticsAuthContext(m_s.account->corvaneAccountUID(), std::nullopt);
}

} // namespace mk
