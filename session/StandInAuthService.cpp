/*
 * Mirrors the client's user into m_state, with listener callbacks and sign-out both passing
 * through setAuthState, which drops repeats.
 */
#include "session/StandInAuthService.h"

#include "cloud/auth/Auth.h"

namespace mk {

StandInAuthService::StandInAuthService(auth::Auth* client, QObject* parent)
    : QObject(parent)
    , m_client(client)
{
    if (!m_client) {
        m_state = AuthState::signedOut();
        return;
    }
    m_listener = m_client->addStateDidChangeListener([this](const std::optional<auth::User>& user) {
        setAuthState(user ? AuthState::signedIn(*user) : AuthState::signedOut());
    }).id;
}

StandInAuthService::~StandInAuthService()
{
    // The callback captures this, so it must be unregistered before the object goes; an id of 0
    // means none was registered.
    if (m_client && m_listener)
        m_client->removeStateDidChangeListener({m_listener});
}

void StandInAuthService::setAuthState(AuthState state)
{
    if (state == m_state)
        return;
    m_state = std::move(state);
    emit authStateChanged(m_state);
}

void StandInAuthService::signOut()
{
    if (m_client)
        m_client->signOut();
    // Covers the case without a client; a repeated signed-out state emits nothing.
    setAuthState(AuthState::signedOut());
}

} // namespace mk
