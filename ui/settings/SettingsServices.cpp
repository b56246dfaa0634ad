/*
 * Completes the bundle of services the settings window borrows, and supplies the version text and
 * icon artwork shown with it. resolved() works on its own copy: it replaces a null pointer or
 * empty function with the shared default and returns the result, so the caller's struct stays as
 * it was. The store, account, auth and profile pointers get no default and can still be null
 * afterwards, so users of the bundle must test them.
 */
#include "ui/settings/SettingsServices.h"

#include "diagnostics/Analytics.h"
#include "diagnostics/DiagnosticLog.h"
#include "diagnostics/DiagnosticUploader.h"
#include "platform/AppQuit.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "store/NotificationService.h"
#include "ui/components/AlertPresenter.h"
#include "ui/components/DelayScheduler.h"
#include "ui/components/SheetPresenter.h"
#include "ui/components/SystemDesktop.h"
#include "ui/settings/SettingsStore.h"
#include "updater/UpdaterService.h"

#include "ui/theme/HexColor.h"
#include "ui/theme/ThemePalette.h"

#include <QCoreApplication>
#include <QPainter>

namespace mk {

QString shownVersion(const QVariant& version)
{
    // Tests the type rather than convertibility: a QVariant holding the number 5 would convert to
    // "5", but here it shows the dash.
    if (version.typeId() == QMetaType::QString)
        return version.toString();
    return QStringLiteral("\u2014");
}

QImage appIconArtwork(const AppIconHooks& hooks, AppTheme theme, bool light, int side)
{
    if (hooks.artwork)
        return hooks.artwork(theme, light, side);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so the area around the tile has to be cleared
    // first.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(light ? QPen(colorFromHex(u"E5E7EB"), 1) : Qt::NoPen);
    p.setBrush(light ? QColor(Qt::white) : colorFromHex(palette(theme).accent));
    // The tile leaves a tenth of the side free at each edge: at side 100 it runs from 10 to 90,
    // with corners of radius 18.
    p.drawRoundedRect(QRectF(side * 0.1, side * 0.1, side * 0.8, side * 0.8), side * 0.18, side * 0.18);
    return image;
}

SettingsServices resolved(SettingsServices s)
{
    if (!s.settings)
        s.settings = &Settings::standard();
    if (!s.log)
        s.log = &DiagnosticLog::shared();
    if (!s.clock)
        s.clock = &Clock::system();
    // The store's own service comes first, so that reminders set from the settings and those the
    // store schedules go through one object.
    if (!s.notifications)
        s.notifications = s.store ? &s.store->notificationService() : &NotificationService::shared();
    if (!s.updater)
        s.updater = &UpdaterService::inertDefault();
    if (!s.desktop) {
        // Static, so the pointer stays valid in every copy of the bundle; it is built the first
        // time a caller brings no desktop.
        static SystemDesktop desktop;
        s.desktop = &desktop;
    }
    if (!s.alerts) {
        static WidgetAlertPresenter alerts;
        s.alerts = &alerts;
    }
    if (!s.sheets)
        s.sheets = &SheetPresenter::windowModal();
    if (!s.scheduler)
        s.scheduler = &DelayScheduler::eventLoop();
    if (!s.track)
        s.track = [](const QString& event, const QVariantMap& properties) { Analytics::track(event, properties); };
    if (!s.uploadReport)
        s.uploadReport = [] { return DiagnosticUploader::shared().uploadManual(); };
    if (!s.quit)
        s.quit = [] { quitApplication(); };
    return s;
}

} // namespace mk
