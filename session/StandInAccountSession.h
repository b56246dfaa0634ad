#pragma once

#include "session/AuthState.h"
#include "session/StandInAuthService.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <optional>

namespace mk {


// A Corvane session as the account session hands it out.
struct CorvaneSessionInfo {
    QString cas;       // the session token
    QString accountID;
    std::optional<QString> email;
};

// The shell's stand-in for the account session until the sign-in subsystem
// provides the real one. It holds no Corvane session, so restoring finds
// nothing and a browser return is never taken. The members are virtual so the
// real session's adapter (and tests) can stand behind the same calls.
class StandInAccountSession : public QObject {
    Q_OBJECT
public:
    explicit StandInAccountSession(QObject* parent = nullptr);

    // Linked by the launch task; not owned.
    StandInAuthService* authService() const { return m_authService; }
    void setAuthService(StandInAuthService* service) { m_authService = service; }

    bool needsConsentConfirm() const { return m_needsConsentConfirm; }
    void setNeedsConsentConfirm(bool needs);
    const std::optional<QString>& corvaneAccountUID() const { return m_corvaneAccountUID; }
    void setCorvaneAccountUID(std::optional<QString> uid);

    virtual void applyFirebaseAuthState(const AuthState& state);
    virtual QCoro::Task<bool> restoreOnLaunch();
    virtual std::optional<CorvaneSessionInfo> currentSession() const;
    // Offers a browser's return URL to a pending sign-in; true when taken.
    virtual bool resumeAuthReturn(const QUrl& url);

signals:
    void needsConsentConfirmChanged(bool needs);
    void corvaneAccountUIDChanged();

private:
    QPointer<StandInAuthService> m_authService;
    bool m_needsConsentConfirm = false;
    std::optional<QString> m_corvaneAccountUID;
};

} // namespace mk
