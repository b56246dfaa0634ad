#pragma once

#include "ui/theme/AppTheme.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>
#include <functional>

namespace mk {

class AlertPresenter;
class AuthService;
class Clock;
class CorvaneAccountSession;
class DelayScheduler;
class Desktop;
class DiagnosticLog;
class NotificationService;
class ProfileService;
class Settings;
class SettingsStore;
class SheetPresenter;
class UpdaterService;

// The app icon as the settings window may change it; the shell fills these
// in, since only it knows how the running app shows its icon.
struct AppIconHooks {
    // Stores the choice under settingsKeys::appIconTheme and appIconLight
    // and shows it at once. Empty: only stores it.
    std::function<void(AppTheme theme, bool light)> set;
    // The artwork of a theme's icon at side × side pixels. Empty: a plain
    // tile in the theme's accent.
    std::function<QImage(AppTheme theme, bool light, int side)> artwork;
    // Shows the app's own icon again.
    std::function<void()> restoreBundled;
};

// What the settings window and its tabs borrow. The application object owns
// every service; a null one takes the shared default where there is one.
struct SettingsServices {
    Settings* settings = nullptr;
    // The document store as the settings see it (see SettingsStore). None
    // without a backend: the mirror writes then write nothing.
    SettingsStore* store = nullptr;
    CorvaneAccountSession* account = nullptr;
    AuthService* auth = nullptr;
    // The user's public profile: the friend code and whether friend requests
    // are welcome. None: the Account tab shows neither.
    ProfileService* profile = nullptr;
    UpdaterService* updater = nullptr;
    NotificationService* notifications = nullptr;
    DiagnosticLog* log = nullptr;
    Desktop* desktop = nullptr;
    const Clock* clock = nullptr;
    AlertPresenter* alerts = nullptr;
    SheetPresenter* sheets = nullptr;
    DelayScheduler* scheduler = nullptr;
    AppIconHooks appIcon;
    // The package's version text, shown verbatim; anything else shows "—".
    QVariant version;
    // The maker's website: scheme and host; the pages add their paths.
    QUrl website;
    // Empty: Analytics::track.
    std::function<void(const QString& event, const QVariantMap& properties)> track;
    // Empty: the shared diagnostic uploader's manual report.
    std::function<QCoro::Task<QString>()> uploadReport;
    // Ends the app after a deleted account. Empty: QCoreApplication::quit.
    std::function<void()> quit;
};

// The version as the settings show it: the package's text verbatim, or "—"
// when it is missing or not text.
QString shownVersion(const QVariant& version);

// The app icon's artwork through the hooks, or a plain tile in the theme's
// accent when the shell gave none.
QImage appIconArtwork(const AppIconHooks& hooks, AppTheme theme, bool light, int side);

// The same services with every default filled in.
SettingsServices resolved(SettingsServices services);

} // namespace mk
