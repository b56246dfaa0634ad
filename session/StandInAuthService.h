#pragma once

#include "session/AuthState.h"

#include <QObject>

namespace mk {

namespace auth {
class Auth;
}

// The shell's stand-in for the auth-state service until the sign-in
// subsystem provides the real one: it follows the authentication client's
// state listener and publishes unknown → signed in / signed out. Without a
// client (no hosted-database configuration) it is signed out from the start.
// GUI thread only.
class StandInAuthService : public QObject {
    Q_OBJECT
public:
    explicit StandInAuthService(auth::Auth* client = nullptr, QObject* parent = nullptr);
    ~StandInAuthService() override;

    const AuthState& authState() const { return m_state; }
    // Publishes only real changes.
    void setAuthState(AuthState state);
    void signOut();

signals:
    void authStateChanged(const mk::AuthState& state);

private:
    auth::Auth* m_client = nullptr;
    quint64 m_listener = 0;
    AuthState m_state;
};

} // namespace mk
