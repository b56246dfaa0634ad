#pragma once

#include <QFlags>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>

namespace mk {

class DiagnosticLog;
class Settings;
class CorvaneAccountSession;

// The application's delegate: registers the defaults other parts read when
// launching finishes, applies the stored window icon, decides how
// notifications show while the app is in front, and routes "marrowick" URLs
// (a browser's return from a sign-in) to the account session. GUI thread.
class MarrowickMacAppDelegate : public QObject {
    Q_OBJECT
public:
    enum class PresentationOption { badge = 1, sound = 2, list = 4, banner = 8 };
    Q_DECLARE_FLAGS(PresentationOptions, PresentationOption)

    struct Hooks {
        // Brings the app and a window to the front after a browser return.
        std::function<void()> activateForAuthReturn;
        // Brings the app to the front after the user answered a notification.
        std::function<void()> activateApp;
        // Brings the stored notification switch in line with the system.
        std::function<void()> checkNotificationPermission;
    };

    // The hosts of a sign-in callback, compared after lower-casing.
    static const QStringList& authCallbackHosts();

    MarrowickMacAppDelegate(Settings& settings, DiagnosticLog& log, Hooks hooks, QObject* parent = nullptr);

    // Linked by the main window's launch task; not owned.
    CorvaneAccountSession* corvaneAccount() const { return m_corvaneAccount; }
    void setCorvaneAccount(CorvaneAccountSession* session) { m_corvaneAccount = session; }

    // Registers the defaults, applies the stored icon and starts the
    // permission check without waiting for it.
    void applicationDidFinishLaunching();
    // Any thread; looks at nothing.
    static PresentationOptions foregroundPresentationOptions();
    void notificationAnswered();
    // Each URL on its own, in order. Taken as text, because the scheme is
    // compared as written and parsing would lower-case it.
    void openUrls(const QStringList& urls);

private:
    void routeUrl(const QString& text);

    Settings& m_settings;
    DiagnosticLog& m_log;
    Hooks m_hooks;
    QPointer<CorvaneAccountSession> m_corvaneAccount;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(MarrowickMacAppDelegate::PresentationOptions)

} // namespace mk
