#pragma once

#include "session/AuthState.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

namespace mk {

class DiagnosticLog;
class MarrowickMacAppDelegate;
class ShellStore;
class CorvaneAccountSession;
class AuthService;
class ShareService;

// Keeps the store's listeners, the e-mail lookup entry and the analytics
// account context in step with the signed-in user. The launch task runs each
// time the main window's content comes on screen; the auth-state reaction
// belongs to the application, so a sign-out while the main window is closed
// still stops the listeners and resets analytics. GUI thread.
class LaunchCoordinator : public QObject {
    Q_OBJECT
public:
    struct Services {
        AuthService* auth = nullptr;
        ShellStore* store = nullptr;
        ShareService* share = nullptr;
        CorvaneAccountSession* account = nullptr;
        MarrowickMacAppDelegate* delegate = nullptr;
        DiagnosticLog* log = nullptr;
        // Analytics::configureAuthContext and Analytics::reset when empty.
        std::function<void(const std::optional<QString>& accountID, const std::optional<QString>& token)>
            configureAnalyticsAuthContext;
        std::function<void()> resetAnalytics;
        // Points the diagnostic uploader at the account session and the store.
        std::function<void()> linkDiagnosticUploader;
    };

    // All services must outlive the coordinator. Starts following the
    // auth-state service at once.
    explicit LaunchCoordinator(Services services, QObject* parent = nullptr);

    QCoro::Task<> runLaunchTask();
    void handleAuthStateChange(const AuthState& state);

private:
    void startLookupEntry();
    void setAnalyticsAccountContext();

    Services m_s;
};

} // namespace mk
