/*
 * Checks the general settings tab and its notifications section from the click to the place where
 * the choice ends up. The tests change a widget or the stored settings and then look in three
 * places: settings for this device, profile() for the synced document, and center for notification
 * requests. Permission answers and stored values are prepared before the widget is shown, because
 * it takes its starting state from them. Writes to the profile and permission answers arrive
 * later, so these are awaited, while device settings are read at once.
 */
#include "SettingsWorld.h"
#include "support/AccessibleTree.h"
#include "support/ModeShots.h"
#include "support/ParamNames.h"
#include "ui/ControlContrast.h"
#include "ui/components/ThemedScrollBarStyle.h"
#include "ui/settings/MacSettingsView.h"

#include "support/WaitUntil.h"
#include "testkit/cloud/docdb/FaultInjector.h"
#include "ui/components/FormToggle.h"
#include "ui/components/SheetPresenter.h"
#include "ui/settings/GeneralSettingsTab.h"
#include "ui/settings/MacNotificationsSection.h"
#include "ui/settings/ProfileSettingsWriter.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QStyleFactory>
#include <QTimeEdit>
#include <QToolButton>

namespace mk::test {
namespace {

using GeneralTab = SettingsWorld;

TEST_F(GeneralTab, FreshInstallShowsTheDefaultsAndAHundredDayChoices)
{
    GeneralSettingsTab tab(services());
    showActive(&tab);
    EXPECT_TRUE(tab.smartInputToggle()->isChecked());
    EXPECT_TRUE(tab.inboxToastToggle()->isChecked());
    QComboBox* picker = tab.upcomingPicker();
    // Index i stands for i + 1 days: index 0 is "1 day", index 99 is "100 days", and the default
    // of 14 days sits at index 13. The tests below rely on this offset.
    ASSERT_EQ(picker->count(), 100);
    EXPECT_EQ(picker->itemText(0), QStringLiteral("1 day"));
    EXPECT_EQ(picker->itemText(1), QStringLiteral("2 days"));
    EXPECT_EQ(picker->itemText(99), QStringLiteral("100 days"));
    EXPECT_EQ(picker->currentText(), QStringLiteral("14 days"));
    // Found by its identifier; the picker in it is heard by the row's
    // label, never by the identifier.
    QWidget* upcomingRow = tab.findChild<QWidget*>(QStringLiteral("settings_picker_upcomingWindow"));
    ASSERT_NE(upcomingRow, nullptr);
    EXPECT_TRUE(spokenName(upcomingRow).isEmpty()) << spokenName(upcomingRow).toStdString();
    EXPECT_EQ(picker->accessibleName(), QStringLiteral("Upcoming Window"));
    EXPECT_EQ(labelledBy(picker), QStringList{QStringLiteral("Upcoming Window")});
    EXPECT_FALSE(tab.notifications()->toggle()->isChecked());
    // The digest rows are shown only while notifications are on, so a fresh install hides them.
    EXPECT_FALSE(tab.notifications()->digestRows()->isVisible());
}

TEST_F(GeneralTab, SyncedPreferencesReachTheProfileAndDeviceOnesStayLocal)
{
    // Another device's fields stay as they are: every write merges.
    QCoro::waitFor(cloud.admin()
                       .document(QStringLiteral("mk_users/ann/profile/settings"))
                       .set(docdb::Map{{QStringLiteral("friendCode"), docdb::Value(QStringLiteral("ABCD2345"))}}));
    GeneralSettingsTab tab(services());
    showActive(&tab);

    // These two settings belong to the device: they must be stored here and leave the profile
    // untouched.
    tab.use24HourToggle()->click();
    tab.inboxToastToggle()->click();
    EXPECT_EQ(settings.value(QStringLiteral("showInboxToast")), SettingValue(false));
    EXPECT_TRUE(settings.contains(QStringLiteral("use24HourTime")));
    // Gives a queued write one turn of the event loop. Without it the next check could pass merely
    // by looking too early.
    QTest::qWait(0);
    // The one field is the friendCode seeded above.
    EXPECT_EQ(profile().size(), 1u) << "device-only settings are not synced";

    tab.smartInputToggle()->click();
    QComboBox* picker = tab.upcomingPicker();
    picker->setCurrentIndex(29);
    // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the user,
    // so the test emits it. Index 29 is "30 days", stored as 30.
    emit picker->activated(29);
    EXPECT_EQ(settings.value(QStringLiteral("smartInputEnabled")), SettingValue(false));
    EXPECT_EQ(settings.value(QStringLiteral("upcomingDays")), SettingValue(qint64(30)));
    // Waits for the later of the two changes; smartInputEnabled is then read from the same copy of
    // the document.
    EXPECT_TRUE(QTest::qWaitFor([&] { return profile().contains(QStringLiteral("upcomingDays")); }));
    const docdb::Map doc = profile();
    EXPECT_EQ(doc.value(QStringLiteral("smartInputEnabled"))->asBool(), false);
    EXPECT_EQ(doc.value(QStringLiteral("upcomingDays"))->asInt(), 30);
    // The time of the write comes from the cloud's clock, which the test does not move, so it can
    // be compared exactly.
    EXPECT_EQ(doc.value(QStringLiteral("updatedAt"))->asTimestamp(), cloud.clock().now());
    // The seeded field is still there, which a write replacing the whole document would have
    // dropped.
    EXPECT_EQ(textOf(doc, "friendCode"), QStringLiteral("ABCD2345"));
}

// Makes three writes that must not reach the profile: one before the tab is first shown, one that
// repeats the stored value, and one while it is hidden. The profile starts empty here, so a single
// synced field would fail the check.
TEST_F(GeneralTab, OnlyChangesWhileTheTabIsShownAreSynced)
{
    GeneralSettingsTab tab(services());
    settings.set(QStringLiteral("smartInputEnabled"), false); // before it is shown
    showActive(&tab);
    settings.set(QStringLiteral("smartInputEnabled"), false); // no change
    tab.hide();
    settings.set(QStringLiteral("upcomingDays"), qint64(3)); // while hidden
    // Lets a queued write run before the profile is read, so that an empty profile means nothing
    // was sent.
    QTest::qWait(0);
    EXPECT_TRUE(profile().empty());
    EXPECT_EQ(tab.upcomingPicker()->currentText(), QStringLiteral("3 days")) << "the picker follows the stored value";
}

// The layout stretches a toggle across its row; a click on the empty space
// beside its text leaves the setting alone, a click on the text or the box
// flips it.
TEST_F(GeneralTab, OnlyTheBoxAndItsTextTakeAToggleClick)
{
    GeneralSettingsTab tab(services());
    tab.resize(600, tab.sizeHint().height());
    showActive(&tab);
    FormToggle* toggle = tab.smartInputToggle();
    // The size hint covers the box and its text, so its width marks where the clickable part ends,
    // however wide the layout makes the widget.
    const int textEnd = toggle->sizeHint().width();
    // Guards the points below: with more than 100 spare pixels, both textEnd + 20 and width - 10
    // lie in the empty part of the row.
    ASSERT_GT(toggle->width(), textEnd + 100) << "the row is wider than its text";
    const int y = toggle->height() / 2;
    struct Case {
        const char* what;
        QPoint at;
        bool flips;
    };
    const Case cases[] = {
        {"far right of the text", QPoint(toggle->width() - 10, y), false},
        {"just past the text", QPoint(textEnd + 20, y), false},
        {"on the text", QPoint(textEnd - 10, y), true},
        {"on the box", QPoint(8, y), true},
    };
    for (const Case& c : cases) {
        // Each case starts from the state the last one left, so the change is compared and not the
        // state. From the default, on, the four clicks leave the toggle on, on, off and on.
        const bool before = toggle->isChecked();
        QTest::mouseClick(toggle, Qt::LeftButton, {}, c.at);
        EXPECT_EQ(toggle->isChecked() != before, c.flips) << c.what;
        // Until the first flip nothing is stored, and the fallback of true stands for the default.
        EXPECT_EQ(settings.value(QStringLiteral("smartInputEnabled")).value_or(SettingValue(true)),
                  SettingValue(toggle->isChecked()))
            << c.what;
    }
}

TEST_F(GeneralTab, TheInboxToastExplainerAndTheReferenceSheetOpen)
{
    GeneralSettingsTab tab(services());
    showActive(&tab);
    tab.findChild<QToolButton*>(QStringLiteral("settings_button_inboxToastInfo"))->click();
    // The fixture records the alert instead of showing it, so its title and buttons can be read
    // without closing a real dialog.
    ASSERT_EQ(alerts.titles(), QStringList{QStringLiteral("Inbox Toast")});
    EXPECT_EQ(alerts.prompts.at(0).buttons.at(0).text, QStringLiteral("Got it"));

    tab.referenceButton()->click();
    // value(0) gives a null pointer when no sheet was opened, so the test fails at the assertion
    // and does not read past the list.
    QDialog* sheet = sheets.sheets.value(0);
    ASSERT_TRUE(sheet);
    EXPECT_GE(sheet->minimumWidth(), 520);
    EXPECT_GE(sheet->minimumHeight(), 600);
    sheet->findChild<QPushButton*>(QStringLiteral("settings_button_smartReferenceDone"))->click();
    // Closing may finish after the click returns, so the sheet's disappearance is awaited.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sheets.sheets.value(0); }));
}

// Shown for real, the reference is a dialog of the settings window with its
// own title, not a second window named after the app.
TEST_F(GeneralTab, TheReferenceSheetIsATitledDialogOfTheSettingsWindow)
{
    SettingsServices s = services();
    // Swaps the recording presenter for the one that really shows sheets. The change is made in a
    // local copy, so the fixture's services keep theirs.
    s.sheets = &SheetPresenter::windowModal();
    GeneralSettingsTab tab(s);
    showActive(&tab);
    tab.referenceButton()->click();
    QPointer<QDialog> sheet;
    // The search is part of the condition and is repeated until the dialog exists and is visible.
    // The QPointer becomes null when the dialog is deleted, which the last wait of this test
    // depends on.
    MK_TRY_VERIFY((sheet = tab.findChild<QDialog*>(QStringLiteral("settings_sheet_smartReference"))) &&
                  sheet->isVisible());
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Smart Input"));
    // A dialog without minimise and maximise buttons belongs to the settings window and is not
    // offered as a window of its own.
    EXPECT_EQ(sheet->windowType(), Qt::Dialog);
    EXPECT_FALSE(sheet->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    sheet->findChild<QPushButton*>(QStringLiteral("settings_button_smartReferenceDone"))->click();
    MK_TRY_VERIFY(!sheet);
}

// The permission as the system answers it, and what the section ends with.
struct PermissionCase {
    const char* name;
    // What the centre reports before the click.
    NotificationAuthorization status;
    // The answer given if the user is asked. It plays no part in a row with no request.
    bool grant;
    // The expected end state, shared by the stored setting, the switch and the visibility of the
    // digest rows.
    bool enabled;
    // How often the system may be asked: once while undecided, not at all after an earlier
    // refusal.
    int requests;
};

MK_PRINT_ROW_AS(PermissionCase, name)

class NotificationsSection : public SettingsWorld, public ::testing::WithParamInterface<PermissionCase> {};

TEST_P(NotificationsSection, TurningOnFollowsThePermission)
{
    const PermissionCase& c = GetParam();
    center.setAuthorizationStatus(c.status);
    center.setAuthorizationAnswer(c.grant);
    MacNotificationsSection section(services());
    showActive(&section);
    // Enabling waits for the permission, so the end is announced by a signal. The spy is attached
    // before the click to catch an answer that comes at once.
    QSignalSpy finished(&section, &MacNotificationsSection::enablingFinished);
    section.toggle()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }));

    EXPECT_EQ(settings.boolValue(QStringLiteral("notificationsEnabled")), c.enabled);
    EXPECT_EQ(section.toggle()->isChecked(), c.enabled);
    // Whatever the answer, the switch must be usable again once enabling has finished.
    EXPECT_TRUE(section.toggle()->isEnabled());
    EXPECT_EQ(section.digestRows()->isVisible(), c.enabled);
    EXPECT_EQ(center.authorizationRequestCount(), c.requests);
    EXPECT_EQ(center.pendingRequests().size(), c.enabled ? 3 : 0) << "the three digests";
    // The event counts notifications that were really turned on, so an attempt that was denied
    // adds none.
    EXPECT_EQ(trackedCount(QStringLiteral("notifications_enabled")), c.enabled ? 1 : 0);
    // A refusal given now and one given earlier end in the same alert.
    EXPECT_EQ(alerts.titles(), c.enabled ? QStringList{} : QStringList{MacNotificationsSection::kDeniedTitle});
}

// DeniedBefore carries a grant of true on purpose: the section must not ask, so that answer must
// have no effect. Refused, in contrast, asks once, hears no, and ends with the setting off, no
// digests and one alert.
INSTANTIATE_TEST_SUITE_P(
    Permissions, NotificationsSection,
    ::testing::Values(PermissionCase{"Granted", NotificationAuthorization::NotDetermined, true, true, 1},
                      PermissionCase{"Refused", NotificationAuthorization::NotDetermined, false, false, 1},
                      PermissionCase{"DeniedBefore", NotificationAuthorization::Denied, true, false, 0}),
    [](const ::testing::TestParamInfo<PermissionCase>& param) { return std::string(param.param.name); });

// A desktop without per-application permissions reads "authorized" at
// every check: the switch still stays where the user put it.
TEST_F(GeneralTab, WithoutAnAppPermissionTheSwitchStaysWhereTheUserPutIt)
{
    center.setHasAppPermission(false);
    center.setAuthorizationStatus(NotificationAuthorization::Authorized);
    MacNotificationsSection section(services());
    showActive(&section);
    // Gives the check made on showing time to run; reading "authorized" there must not turn
    // notifications on by itself.
    QTest::qWait(0);
    EXPECT_FALSE(settings.contains(QStringLiteral("notificationsEnabled"))) << "a fresh install reads it as off";
    EXPECT_FALSE(section.toggle()->isChecked());

    QSignalSpy finished(&section, &MacNotificationsSection::enablingFinished);
    section.toggle()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }));
    EXPECT_TRUE(section.toggle()->isChecked());
    EXPECT_EQ(center.pendingRequests().size(), 3) << "the three digests";

    section.toggle()->click();
    // Turning off needs no permission and is stored at once. The fallback of true makes a missing
    // key fail.
    EXPECT_FALSE(settings.boolValue(QStringLiteral("notificationsEnabled"), true));
    // The section is shown again, as when the settings window reopens.
    section.hide();
    showActive(&section);
    // The check on showing runs again and reads "authorized" once more, which must not undo the
    // user's choice.
    QTest::qWait(0);
    EXPECT_FALSE(settings.boolValue(QStringLiteral("notificationsEnabled"), true));
    EXPECT_FALSE(section.toggle()->isChecked());
    EXPECT_TRUE(center.pendingRequests().isEmpty());
    EXPECT_EQ(alerts.titles(), QStringList{}) << "nothing was denied";
}

TEST_F(GeneralTab, TheDeniedAlertOffersNoLinkToAnotherSystemsSettings)
{
    center.setAuthorizationStatus(NotificationAuthorization::Denied);
    MacNotificationsSection section(services());
    showActive(&section);
    QSignalSpy finished(&section, &MacNotificationsSection::enablingFinished);
    section.toggle()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }));
    ASSERT_EQ(alerts.titles(), QStringList{MacNotificationsSection::kDeniedTitle});
    // With a single button, "Not Now", there is no room for one that opens system settings.
    ASSERT_EQ(alerts.prompts.at(0).buttons.size(), 1);
    EXPECT_EQ(alerts.prompts.at(0).buttons.at(0).text, QStringLiteral("Not Now"));
}

TEST_F(GeneralTab, DigestsRescheduleAndTurningOffClearsEverything)
{
    center.setAuthorizationStatus(NotificationAuthorization::Authorized);
    // Stored before the section is built, so it opens as already turned on, without a click or a
    // request.
    settings.set(QStringLiteral("notificationsEnabled"), true);
    MacNotificationsSection section(services());
    showActive(&section);
    // The rows appear after the permission has been checked, which may take a turn of the event
    // loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return section.digestRows()->isVisible(); }));
    // Schedules the three digests directly, as a known starting point for the counts below.
    notifications->scheduleDailyDigests();
    ASSERT_EQ(center.pendingRequests().size(), 3);

    // Digests are numbered from 1. One edit of the time is stored as two numbers, hour 7 and
    // minute 30.
    section.digestTime(1)->setTime(QTime(7, 30));
    EXPECT_EQ(settings.intValue(QStringLiteral("dailyDigest1Hour")), 7);
    EXPECT_EQ(settings.intValue(QStringLiteral("dailyDigest1Minute")), 30);
    section.digestToggle(3)->click();
    EXPECT_FALSE(section.digestTime(3)->isVisible());
    // Three digests less the one switched off leaves two; its time field is hidden along with it.
    EXPECT_EQ(center.pendingRequests().size(), 2) << "Evening is off";

    section.toggle()->click();
    EXPECT_FALSE(settings.boolValue(QStringLiteral("notificationsEnabled"), true));
    // Turning the section off withdraws the two digests still pending, not just the setting.
    EXPECT_TRUE(center.pendingRequests().isEmpty());
    EXPECT_FALSE(section.digestRows()->isVisible());
    EXPECT_EQ(trackedCount(QStringLiteral("notifications_disabled")), 1);
}

// The digest times follow "Use 24-hour time" like every other time, and
// turning the clock rewrites no digest.
TEST_F(GeneralTab, DigestTimesFollowTheChosenClock)
{
    center.setAuthorizationStatus(NotificationAuthorization::Authorized);
    settings.set(QStringLiteral("notificationsEnabled"), true);
    settings.set(QStringLiteral("use24HourTime"), false);
    // 18:05 tells both clocks apart, as "6:05 PM" and "18:05", and its minute shows that the
    // leading zero is kept.
    settings.set(QStringLiteral("dailyDigest3Hour"), qint64(18));
    settings.set(QStringLiteral("dailyDigest3Minute"), qint64(5));
    MacNotificationsSection section(services());
    showActive(&section);
    EXPECT_EQ(section.digestTime(3)->text(), QStringLiteral("6:05 PM"));
    shootInEachMode(&section, QStringLiteral("digests-12h"));

    // Counting begins after the setup above, whose own writes to dailyDigest keys would otherwise
    // be included.
    int writes = 0;
    QObject::connect(&settings, &Settings::changed,
                     [&](const QString& key) { writes += key.startsWith(QStringLiteral("dailyDigest")) ? 1 : 0; });
    settings.set(QStringLiteral("use24HourTime"), true);
    EXPECT_EQ(section.digestTime(3)->text(), QStringLiteral("18:05"));
    // A new display format must not come back as an edited time, or changing the clock would store
    // the digests again.
    EXPECT_EQ(writes, 0);
}

TEST_F(GeneralTab, ASyncedSettingTheDiskRefusesIsTold)
{
    // The first load has to be complete before the fault is set, so that the failure meets the
    // write below.
    store->startListening();
    MK_TRY_VERIFY(store->hasLoadedInitialData());
    auto faults = std::make_shared<docdb::FaultInjector>();
    cloud.engine()->setFaultHooks(faults);
    faults->failNextCommit("mk_users/ann/profile/settings",
                           docdb::Error::internal("commit: attempt to write a readonly database"));
    // Writes through the helper directly, without a tab, so the message is shown to come from the
    // store noticing the refused commit.
    writeProfileSetting(settingsStore.get(), cloud.clock(), QStringLiteral("smartInputEnabled"), docdb::Value(false));
    MK_TRY_VERIFY(store->storageError().has_value());
    // Just the beginning is compared, which leaves the rest of the message free to change.
    EXPECT_TRUE(store->storageError()->startsWith(
        QStringLiteral("Your change to the settings kept with your account wasn\u2019t saved")))
        << store->storageError()->toStdString();
}

} // namespace
} // namespace mk::test

namespace mk::test {
namespace {

// The unticked "Use 24-hour time" stands at least 3:1 against the settings
// window behind it in every mode, under the style the app installs.
TEST_F(GeneralTab, AnUntickedToggleStandsOutInEveryMode)
{
    // The style belongs to the whole application, so its name is kept and the style is put back at
    // the end for the tests that follow.
    const QString previousStyle = QApplication::style()->name();
    QApplication::setStyle(new ThemedScrollBarStyle);
    for (const char* mode : {"dark", "medium", "light"}) {
        settings.set(QStringLiteral("appearanceMode"), QString::fromLatin1(mode));
        MacSettingsView view(services());
        showActive(&view);
        // The toggle must be off here, because a ticked box is drawn differently and would say
        // nothing about the unticked one.
        FormToggle* toggle = view.general()->use24HourToggle();
        ASSERT_TRUE(toggle->isVisible());
        ASSERT_FALSE(toggle->isChecked());
        view.setFocus();
        EXPECT_GE(indicatorContrast(toggle), 3.0) << mode;
    }
    QApplication::setStyle(QStyleFactory::create(previousStyle));
}

} // namespace
} // namespace mk::test
