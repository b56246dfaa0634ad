// Draws every tab of the settings window, and its sheets, into PNG files for
// looking at, in the three appearance modes: the real widgets over the
// embedded backend, signed in as "ann".
//
//   screenshots settings <folder>
#include "session/AuthService.h"
#include "sharing/ShareService.h"
#include "support/ScreenShots.h"
#include "support/ShellFakes.h"
#include "support/ShotWorld.h"
#include "testkit/platform/RecordingDesktop.h"
#include "ui/settings/AccountSettingsTab.h"
#include "ui/settings/AppearanceButtons.h"
#include "ui/settings/DiagnosticsSettingsTab.h"
#include "ui/settings/GeneralSettingsTab.h"
#include "ui/settings/MacDeleteAccountSheet.h"
#include "ui/settings/MacSettingsView.h"
#include "ui/settings/OptOutNoteSheet.h"
#include "ui/settings/SettingsStore.h"
#include "ui/shell/DockIconArtwork.h"
#include "updater/UpdaterService.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>

using namespace mk;

namespace {

using test::folder;
using test::modeName;
using test::save;
using test::settle;

// Adds the account side to the shared shot world. The base class supplies the cloud client,
// settings, store, identity, log, sheets and scheduler, and all of them outlive the members
// declared here.
struct World : test::ShotWorld {
    std::unique_ptr<AuthService> authService;
    std::unique_ptr<ShareService> share;
    test::RecordingAccountSession account;
    RecordingDesktop desktop;
    UpdaterService updater{UpdaterConfig{}, UpdaterService::Services{&settings, nullptr, nullptr, {}}};
    // Dereferences `store` during member initialisation, so the base constructor must already have
    // created it.
    FirestoreSettingsStore settingsStore{*store};

    World()
    {
        authService = std::make_unique<AuthService>(
            AuthService::Services{client->auth.get(), client->functions.get(), identity.get(), log.get()});
        ShareService::Services s;
        s.db = client->database.get();
        s.functions = client->functions.get();
        // This `auth` is the base world's object. The settings bundle below has a field of the
        // same name that takes `authService` instead.
        s.auth = auth.get();
        s.identity = identity.get();
        s.log = log.get();
        s.clock = &cloud.clock();
        share = std::make_unique<ShareService>(s);
        account.setAuthService(authService.get());
        // Passes on the state the service holds at this moment; this constructor does not wait for
        // a later one.
        account.applyFirebaseAuthState(authService->authState());
    }

    SettingsServices services()
    {
        SettingsServices s;
        s.settings = &settings;
        s.store = &settingsStore;
        s.account = &account;
        s.auth = authService.get();
        s.profile = &share->parts().profile;
        s.updater = &updater;
        s.notifications = notifications.get();
        s.log = log.get();
        s.desktop = &desktop;
        s.clock = &cloud.clock();
        // With no alert presenter, and no uploadReport set in this bundle, a new shot that needs a
        // prompt or a report upload has to supply them first.
        s.alerts = nullptr;
        s.sheets = &sheets;
        s.scheduler = &scheduler;
        s.version = QStringLiteral("2.3.1");
        s.website = QUrl(QStringLiteral("https://marrowick.test"));
        s.track = [](const QString&, const QVariantMap&) {};
        s.quit = [] {};
        s.appIcon.artwork = [](AppTheme theme, bool light, int side) {
            return renderDockIconArtwork(theme, light, side, 1);
        };
        return s;
    }
};

// Must follow the tab order of MacSettingsView, because the position is used both as tab index and
// as part of the file name. The loop bound of 6 and the fixed indexes 0, 1 and 2 further down
// (general, appearance, account) depend on the same order.
const char* const kTabNames[] = {"general", "appearance", "account", "updates", "diagnostics", "about"};

} // namespace

int mk::shots::settings(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Arguments are counted from the `settings` word, so argv[1] is the folder. Without one the
    // pictures go to the current directory.
    folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(folder);
    // Created after the QApplication, which Qt requires before any widget, and destroyed before
    // it.
    World world;
    world.account.session = CorvaneSessionInfo{QStringLiteral("cas"), QStringLiteral("acct"),
                                               QStringLiteral("ann@example.org")};
    world.settings.set(QStringLiteral("notificationsEnabled"), true);
    world.center.setAuthorizationStatus(NotificationAuthorization::Authorized);
    world.settings.set(QStringLiteral("dailyDigest2Enabled"), false);

    for (AppearanceMode mode : allAppearanceModes()) {
        // Set before the view is built, so each round draws a new window that starts in its mode.
        // The world itself is shared, and changes made in one round carry over to the next.
        world.settings.set(QStringLiteral("appearanceMode"), rawValue(mode));
        MacSettingsView view(world.services());
        view.setFixedSize(MacSettingsView::kWindowSize);
        view.show();
        for (int i = 0; i < 6; ++i) {
            view.tabs()->setCurrentIndex(i);
            settle();
            save(&view,
                 QStringLiteral("settings-%1-%2").arg(QLatin1String(kTabNames[i]), QLatin1String(modeName(mode))));
        }
        // The tall tabs scrolled to their ends.
        view.tabs()->setCurrentIndex(0);
        // Finds the scroll areas of all tabs, though only the General tab is in the picture. An
        // area whose content fits has a maximum equal to its start and does not move.
        for (QScrollArea* scroll : view.findChildren<QScrollArea*>())
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        save(&view, QStringLiteral("settings-general-end-%1").arg(QLatin1String(modeName(mode))));

        view.account()->showDeleteAccount();
        // If no such sheet is open the shots are skipped without an error, so a missing picture is
        // the only sign.
        if (auto* sheet = world.sheets.open<MacDeleteAccountSheet>()) {
            save(sheet, QStringLiteral("settings-delete-idle-%1").arg(QLatin1String(modeName(mode))));
            sheet->field()->setText(QStringLiteral("delete"));
            // The busy look is switched on by hand for the picture and taken back before the sheet
            // is closed.
            sheet->setDeleting(true);
            save(sheet, QStringLiteral("settings-delete-busy-%1").arg(QLatin1String(modeName(mode))));
            sheet->setDeleting(false);
            sheet->done(QDialog::Rejected);
        }
        // Cleared in every round so that the note can open again for the second and third mode,
        // not just the first.
        world.settings.remove(QStringLiteral("corvane.error_telemetry_opt_out_shown"));
        view.diagnostics()->setErrorTelemetry(false);
        if (auto* note = world.sheets.open<OptOutNoteSheet>()) {
            save(note, QStringLiteral("settings-optout-%1").arg(QLatin1String(modeName(mode))));
            note->done(QDialog::Rejected);
        }
        settle();
    }

    // A mode picked on the Appearance tab restyles the tab on screen at once.
    {
        // Starting from medium and picking light, dark, medium makes each click a real change of
        // mode. The window stays the same throughout, since the point is that an open one follows.
        world.settings.set(QStringLiteral("appearanceMode"), QStringLiteral("medium"));
        MacSettingsView live(world.services());
        live.setFixedSize(MacSettingsView::kWindowSize);
        live.show();
        live.tabs()->setCurrentIndex(1);
        settle();
        for (AppearanceMode mode : {AppearanceMode::light, AppearanceMode::dark, AppearanceMode::medium}) {
            for (ModeButton* pick : live.findChildren<ModeButton*>())
                if (pick->mode() == mode)
                    pick->click();
            settle();
            save(&live, QStringLiteral("settings-appearance-switched-%1").arg(QLatin1String(modeName(mode))));
        }
    }

    // Signed out, the Account tab offers the sign-in.
    world.account.session.reset();
    world.settings.set(QStringLiteral("appearanceMode"), QStringLiteral("medium"));
    // Built after the session was reset, so the window starts out signed out instead of having to
    // react to it.
    MacSettingsView signedOut(world.services());
    signedOut.setFixedSize(MacSettingsView::kWindowSize);
    signedOut.show();
    signedOut.tabs()->setCurrentIndex(2);
    save(&signedOut, QStringLiteral("settings-account-signedout-medium"));
    return 0;
}
