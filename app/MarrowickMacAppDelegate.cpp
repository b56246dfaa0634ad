/*
 * Turns launch, notification and URL events into calls on the settings, the hooks and the account
 * session. Launch work on the settings and icon runs at once, while the permission check and the
 * activation after an answered notification wait for a later event-loop pass. Texts that
 * authReturnLink accepts are offered to the linked session, and the app is then brought forward
 * whether or not the session took them.
 */
#include "app/MarrowickMacAppDelegate.h"

#include "app/AuthReturnLink.h"
#include "diagnostics/DiagnosticLog.h"
#include "models/SettingsKeys.h"
#include "platform/Settings.h"
#include "session/CorvaneAccountSession.h"
#include "ui/shell/MacAppIcon.h"

#include <QTimer>

namespace mk {

namespace {

const QString kLostReturn = QStringLiteral(
    "auth callback arrived but no in-flight session matched (resume=false) — sign-in flow lost mid-return");

// The table's defaults of the Dock icon and the digests, registered so
// every reader, with a default or without, sees the same value.
SettingsMap launchDefaults()
{
    namespace keys = settingsKeys;
    SettingsMap defaults;
    const auto add = [&defaults](const auto& key) { defaults.emplace(key.name, SettingValue(key.fallback)); };
    add(keys::appIconTheme);
    add(keys::appIconLight);
    // Slots count from 1 up to and including kDigestSlots.
    for (int slot = 1; slot <= keys::kDigestSlots; ++slot) {
        add(keys::digestEnabled(slot));
        add(keys::digestHour(slot));
        add(keys::digestMinute(slot));
    }
    return defaults;
}

// An empty hook is skipped. With context as the timer's receiver, a call still pending when that
// object is destroyed is dropped.
void callLater(QObject* context, const std::function<void()>& fn)
{
    if (fn)
        QTimer::singleShot(0, context, fn);
}

} // namespace

const QStringList& MarrowickMacAppDelegate::authCallbackHosts()
{
    return mk::authCallbackHosts();
}

MarrowickMacAppDelegate::MarrowickMacAppDelegate(Settings& settings, DiagnosticLog& log, Hooks hooks, QObject* parent)
    : QObject(parent), m_settings(settings), m_log(log), m_hooks(std::move(hooks))
{
}

void MarrowickMacAppDelegate::applicationDidFinishLaunching()
{
    // Must precede the icon step, so a launch with no stored icon choice already has the defaults
    // to fall back on.
    m_settings.registerDefaults(launchDefaults());
    MacAppIcon::applyStored(m_settings);
    callLater(this, m_hooks.checkNotificationPermission);
}

MarrowickMacAppDelegate::PresentationOptions MarrowickMacAppDelegate::foregroundPresentationOptions()
{
    return PresentationOption::badge | PresentationOption::sound | PresentationOption::list |
           PresentationOption::banner;
}

void MarrowickMacAppDelegate::notificationAnswered()
{
    callLater(this, m_hooks.activateApp);
}

void MarrowickMacAppDelegate::openUrls(const QStringList& urls)
{
    for (const QString& url : urls)
        routeUrl(url);
}

void MarrowickMacAppDelegate::routeUrl(const QString& text)
{
    const std::optional<QUrl> url = authReturnLink(text);
    if (!url)
        return;

    // Stays false when no session is linked or the linked one was destroyed, as the QPointer then
    // reads null; the return is then logged as lost.
    bool taken = false;
    if (CorvaneAccountSession* session = m_corvaneAccount)
        taken = session->resumeAuthReturn(*url);
    if (m_hooks.activateForAuthReturn)
        m_hooks.activateForAuthReturn();
    if (!taken)
        m_log.add(DiagnosticLog::Level::Warn, QStringLiteral("auth"), kLostReturn);
}

} // namespace mk
