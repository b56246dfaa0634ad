/*
 * Keeps the consent flag and the account id for the shell, emitting a change signal only when a
 * setter receives a different value, and answers the session calls as if no session existed.
 */
#include "session/StandInAccountSession.h"

#include "session/StandInAuthService.h"

namespace mk {

StandInAccountSession::StandInAccountSession(QObject* parent)
    : QObject(parent)
{
}

void StandInAccountSession::setNeedsConsentConfirm(bool needs)
{
    if (needs == m_needsConsentConfirm)
        return;
    // Stored before the signal, so a slot that reads the getter sees the new value.
    m_needsConsentConfirm = needs;
    emit needsConsentConfirmChanged(needs);
}

void StandInAccountSession::setCorvaneAccountUID(std::optional<QString> uid)
{
    if (uid == m_corvaneAccountUID)
        return;
    m_corvaneAccountUID = std::move(uid);
    emit corvaneAccountUIDChanged();
}

void StandInAccountSession::applyFirebaseAuthState(const AuthState& state)
{
    // Signing out ends any consent still pending.
    if (!state.isSignedIn())
        setNeedsConsentConfirm(false);
}

QCoro::Task<bool> StandInAccountSession::restoreOnLaunch()
{
    co_return false;
}

std::optional<CorvaneSessionInfo> StandInAccountSession::currentSession() const
{
    return std::nullopt;
}

bool StandInAccountSession::resumeAuthReturn(const QUrl&)
{
    return false;
}

} // namespace mk
