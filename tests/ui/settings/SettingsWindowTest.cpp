/*
 * Checks the settings view as a whole, its tabs, colours, keyboard order, closing and
 * accessibility, along with the updates and about tabs. The view is built either as its own window
 * or as a sidebar inside a host widget, and several tests compare the two, since closing keys and
 * sign-out affect the first alone. Colour tests store a mode and theme, then compare the view's
 * palette, and in places a grabbed pixel, with the theme's palette. Windows that delete themselves
 * on closing are created on the heap and followed through a QPointer.
 */
#include "SettingsWorld.h"
#include "support/ParamNames.h"

#include "support/AccessibleTree.h"
#include "support/Await.h"
#include "testkit/platform/FakeHttpClient.h"
#include "ui/components/FormToggle.h"
#include "ui/settings/AboutSettingsTab.h"
#include "ui/settings/AccountSettingsTab.h"
#include "ui/settings/GeneralSettingsTab.h"
#include "ui/settings/MacAppearanceSettingsTab.h"
#include "ui/settings/MacDeleteAccountSheet.h"
#include "ui/settings/MacSettingsView.h"
#include "ui/settings/UpdatesSettingsTab.h"
#include "ui/theme/HexColor.h"
#include "ui/theme/ThemeEnvironment.h"
#include "ui/theme/ThemePalette.h"
#include <QAbstractItemView>
#include <QComboBox>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace mk::test {
namespace {

using SettingsWindow = SettingsWorld;

TEST_F(SettingsWindow, SixTabsSwitchAndReportTheViewsThatCount)
{
    MacSettingsView view(services());
    showActive(&view);
    QTabWidget* tabs = view.tabs();
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i)
        titles << tabs->tabText(i);
    // The order matters as much as the names: the tests switch tabs by index, such as 1 for
    // Appearance, 2 for Account and 4 for Help & Diagnostics.
    EXPECT_EQ(titles, (QStringList{"General", "Appearance", "Account", "Updates", "Help & Diagnostics", "About"}));
    EXPECT_TRUE(view.general()->isVisible());

    tabs->setCurrentIndex(1);
    EXPECT_TRUE(view.appearance()->isVisible());
    EXPECT_FALSE(view.general()->isVisible());
    tabs->setCurrentIndex(5);
    EXPECT_TRUE(view.about()->isVisible());
    // A second visit to Appearance, to show that each showing counts and not just the first.
    tabs->setCurrentIndex(1);
    tabs->setCurrentIndex(2);
    EXPECT_TRUE(view.account()->isVisible());
    // The account tab reports its view once it is on screen.
    EXPECT_TRUE(QTest::qWaitFor([&] { return trackedCount(QStringLiteral("settings_viewed")) == 3; }, 5000));
    // Of the five pages shown, General and About add nothing, so the total is 2 + 1 = 3.
    EXPECT_EQ(trackedCount(QStringLiteral("settings_viewed")), 3) << "appearance twice, account once";
}

// One stored mode and the look it must lead to.
struct ModeCase {
    const char* name;
    // The raw text in the settings, which need not name a known mode.
    const char* stored;
    AppearanceMode mode;
    // Whether the window background is light, judged by a lightness above 128 on a scale of 0 to
    // 255.
    bool lightScheme;
    // Whether the highlight colour is pure white, which is expected in medium alone.
    bool whiteTint;
};

MK_PRINT_ROW_AS(ModeCase, name)

class SettingsWindowLook : public SettingsWorld, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(SettingsWindowLook, PaintsInTheStoredModeAndTheme)
{
    const ModeCase& c = GetParam();
    settings.set(QStringLiteral("appearanceMode"), QString::fromUtf8(c.stored));
    // The stored theme "void" has to resolve to stellar, as checked below.
    settings.set(QStringLiteral("appTheme"), QStringLiteral("void"));
    MacSettingsView view(services());
    // Mode and theme are read from a page inside the view, which shows that they are passed down
    // to the children.
    EXPECT_EQ(environmentAppearanceMode(view.general()), c.mode);
    EXPECT_EQ(environmentTheme(view.general()), AppTheme::stellar);
    EXPECT_EQ(view.palette().color(QPalette::Window).lightness() > 128, c.lightScheme);
    EXPECT_EQ(view.palette().color(QPalette::Highlight) == QColor(Qt::white), c.whiteTint);
}

// The titles of the tab row read on the window in every mode, in the
// window's own text colour, as the symbols above them do.
TEST_P(SettingsWindowLook, TabTitlesPaintInTheWindowsTextColour)
{
    const ModeCase& c = GetParam();
    settings.set(QStringLiteral("appearanceMode"), QString::fromUtf8(c.stored));
    MacSettingsView view(services());
    showActive(&view);
    auto* row = view.findChild<QWidget*>(QStringLiteral("settings_tabRow"));
    ASSERT_TRUE(row);
    const QList<QToolButton*> titles = row->findChildren<QToolButton*>();
    ASSERT_EQ(titles.size(), 6);
    // The expected colour comes from the view itself, so the test holds for all modes without a
    // table of colours.
    const QColor text = view.palette().color(QPalette::WindowText);
    for (QToolButton* title : titles)
        EXPECT_EQ(title->palette().color(QPalette::ButtonText).name(), text.name()) << title->text().toStdString();
}

// With the keyboard alone: Tab reaches the row of tab titles on the
// current one (the arrows move between them, as in a tab bar), then the
// General page's controls from the top down, and comes round again.
TEST_P(SettingsWindowLook, TabWalksTheTabRowThenThePageInReadingOrder)
{
    settings.set(QStringLiteral("appearanceMode"), QString::fromUtf8(GetParam().stored));
    MacSettingsView view(services());
    // A fixed size keeps the layout the same on each run.
    view.resize(520, 560);
    showActive(&view);
    // Gives the focused control as a reader would name it: its accessible name, or else the name
    // worked out by spokenName(). Lost focus becomes a text of its own, so it shows up in the
    // comparison.
    const auto heard = [] {
        QWidget* w = QApplication::focusWidget();
        if (!w)
            return QStringLiteral("(nothing)");
        return w->accessibleName().isEmpty() ? test::spokenName(w) : w->accessibleName();
    };
    QStringList reached{heard()};
    // Eight presses pass the seven controls of the page and return to the row, giving nine entries
    // with the starting one. A control added to the General page needs one more press and one more
    // entry.
    for (int i = 0; i < 8; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached << heard();
    }
    EXPECT_EQ(reached,
              (QStringList{"General", "Use 24-hour time", "Smart Input", "Smart Reference Guide\u2026",
                           "Upcoming Window", "Inbox Toast", "About Inbox Toast", "Notifications", "General"}));
    // From the row, Shift+Tab goes round backwards to the last control of the page.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(heard(), QStringLiteral("Notifications"));

    // Back on the row, the arrow moves to the next tab and shows it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(heard(), QStringLiteral("General"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(heard(), QStringLiteral("Appearance"));
    EXPECT_TRUE(view.appearance()->isVisible());
}

// "sepia" is not a known mode and must look exactly like dark. The three parameterised tests above
// run for each of the four rows, twelve tests in all.
INSTANTIATE_TEST_SUITE_P(Modes, SettingsWindowLook,
                         ::testing::Values(ModeCase{"Medium", "medium", AppearanceMode::medium, false, true},
                                           ModeCase{"Light", "light", AppearanceMode::light, true, false},
                                           ModeCase{"Dark", "dark", AppearanceMode::dark, false, false},
                                           ModeCase{"Unknown", "sepia", AppearanceMode::dark, false, false}),
                         [](const ::testing::TestParamInfo<ModeCase>& param) { return std::string(param.param.name); });

// In medium the window lies on the theme's colour like every other screen,
// and changes with the theme while open.
TEST_F(SettingsWindow, InMediumTheWindowTakesTheThemesColour)
{
    settings.set(QStringLiteral("appearanceMode"), QStringLiteral("medium"));
    settings.set(QStringLiteral("appTheme"), QStringLiteral("stellar"));
    MacSettingsView view(services());
    // The view is built once, before the loop, so the later passes check a window that is already
    // open when its theme changes.
    for (AppTheme theme : {AppTheme::stellar, AppTheme::ember, AppTheme::nebula}) {
        settings.set(QStringLiteral("appTheme"), rawValue(theme));
        // The expected colour is taken from the theme's own palette, so changing a theme does not
        // break the test.
        const QColor expected = colorFromHex(palette(theme).mediumBottom);
        EXPECT_EQ(view.palette().color(QPalette::Window), expected) << rawValue(theme).toStdString();
        // Buttons are raised over that colour, not a neutral grey.
        const QColor button = view.palette().color(QPalette::Button);
        EXPECT_GT(button.lightness(), expected.lightness());
        // A neutral grey has a saturation of 0 on the scale of 0 to 255, so a value above 16 shows
        // a visible tint.
        EXPECT_GT(button.hsvSaturation(), 16) << "tinted by the theme";
    }
}

// In light the pane lies on the theme's light colour, as every other screen
// does, not on a neutral grey.
TEST_F(SettingsWindow, InLightThePaneTakesTheThemesLightColour)
{
    settings.set(QStringLiteral("appearanceMode"), QStringLiteral("light"));
    settings.set(QStringLiteral("appTheme"), QStringLiteral("stellar"));
    MacSettingsView view(services(), MacSettingsView::Host::window);
    showActive(&view);
    for (AppTheme theme : {AppTheme::stellar, AppTheme::ember, AppTheme::nebula}) {
        settings.set(QStringLiteral("appTheme"), rawValue(theme));
        const QColor expected = colorFromHex(palette(theme).lightBottom);
        EXPECT_EQ(view.palette().color(QPalette::Window), expected) << rawValue(theme).toStdString();
        // The page has to carry the colour too, because a page with its own background would cover
        // that of the view.
        EXPECT_EQ(view.general()->palette().color(QPalette::Window), expected) << rawValue(theme).toStdString();
        // The palette alone does not prove what is painted, so a pixel near the bottom right
        // corner is read from a real rendering, two pixels in from the edges.
        const QImage shot = view.grab().toImage();
        EXPECT_EQ(shot.pixelColor(shot.width() - 2, shot.height() - 2), expected) << rawValue(theme).toStdString();
    }
}

// In dark the pane lies on the theme's dark colour, beside the sidebar's.
TEST_F(SettingsWindow, InDarkThePaneTakesTheThemesDarkColour)
{
    settings.set(QStringLiteral("appearanceMode"), QStringLiteral("dark"));
    settings.set(QStringLiteral("appTheme"), QStringLiteral("stellar"));
    MacSettingsView view(services(), MacSettingsView::Host::window);
    showActive(&view);
    for (AppTheme theme : {AppTheme::stellar, AppTheme::ember, AppTheme::nebula}) {
        settings.set(QStringLiteral("appTheme"), rawValue(theme));
        const QColor expected = colorFromHex(palette(theme).darkBottom);
        // Checked at once after the change, so the palette must follow the setting without waiting
        // for the event loop.
        EXPECT_EQ(view.palette().color(QPalette::Window), expected) << rawValue(theme).toStdString();
        // As in light, the corner pixel shows that the colour also reaches the screen.
        const QImage shot = view.grab().toImage();
        EXPECT_EQ(shot.pixelColor(shot.width() - 2, shot.height() - 2), expected) << rawValue(theme).toStdString();
    }
}

// Its own window closes on Escape and on the close-window keys, from any
// tab; inside the main window the same keys leave that window open.
TEST_F(SettingsWindow, EscapeAndTheCloseKeysCloseItsOwnWindowOnly)
{
    for (const QKeyCombination keys :
         {QKeyCombination(Qt::Key_Escape), QKeyCombination(Qt::ControlModifier, Qt::Key_W)}) {
        // Created with new because WA_DeleteOnClose makes Qt delete the window when it closes,
        // which must not happen to a local object.
        auto* window = new MacSettingsView(services(), MacSettingsView::Host::window);
        window->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<MacSettingsView> guard(window);
        showActive(window);
        // Moves to the last tab and puts the focus there, so the keys are tried away from the
        // first page.
        window->tabButtons().last()->click();
        window->tabButtons().last()->setFocus();
        // The key goes to the focused widget, as it would from a keyboard, and has to find its way
        // to the window. Without a focused widget the window gets it directly.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, keys.key(),
                        keys.keyboardModifiers());
        // The QPointer turns null when the window is deleted, so this waits for closing and
        // deletion together.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !guard; })) << QKeySequence(keys).toString().toStdString();
        // Cleans up if the window did not close; after a normal close the pointer is null and
        // delete does nothing.
        delete guard.data();
    }

    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    // Here the view is a child of the host, which deletes it, so nothing needs to be cleaned up by
    // hand.
    auto* view = new MacSettingsView(services(), MacSettingsView::Host::sidebar, &host);
    layout->addWidget(view);
    showActive(&host);
    QTest::keyClick(&host, Qt::Key_Escape);
    QTest::keyClick(&host, Qt::Key_W, Qt::ControlModifier);
    // Lets a queued close take effect before the host is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(host.isVisible());
}

// The Delete Account sheet takes the settings' colours in every mode, also
// from the sidebar, where the main window around keeps the system palette.
TEST_F(SettingsWindow, TheDeleteAccountSheetTakesTheSettingsColours)
{
    signInSession();
    for (const char* mode : {"medium", "dark", "light"}) {
        SCOPED_TRACE(mode);
        settings.set(QStringLiteral("appearanceMode"), QString::fromLatin1(mode));
        // A new host in each pass keeps the colours of the previous mode out of the comparison.
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        auto* view = new MacSettingsView(services(), MacSettingsView::Host::sidebar, &host);
        layout->addWidget(view);
        host.resize(700, 600);
        showActive(&host);
        view->account()->deleteButton()->click();
        MacDeleteAccountSheet* sheet = sheets.open<MacDeleteAccountSheet>();
        ASSERT_TRUE(sheet);
        // Presented, it becomes a dialog of the main window.
        sheet->setParent(&host, Qt::Dialog);
        // A child widget takes its palette from its parent unless it has its own. After moving to
        // the host the sheet must still match the view, so it has to carry the settings' colours
        // itself.
        EXPECT_EQ(sheet->palette().color(QPalette::Window), view->palette().color(QPalette::Window));
        EXPECT_EQ(sheet->palette().color(QPalette::WindowText), view->palette().color(QPalette::WindowText));
        // Makes the checks above meaningful: if host and view had the same background, a sheet
        // that took the host's colours would pass as well.
        EXPECT_NE(sheet->palette().color(QPalette::Window), host.palette().color(QPalette::Window));
        sheet->reject();
        // The sheet is now a child of the host, so its closing is awaited before the host is
        // destroyed at the end of the pass.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !sheets.open<MacDeleteAccountSheet>(); }));
    }
}

TEST_F(SettingsWindow, SigningOutClosesItsOwnWindowOnce)
{
    signInSession();
    auto* window = new MacSettingsView(services(), MacSettingsView::Host::window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<MacSettingsView> guard(window);
    showActive(window);
    // Waits until the view knows the window it belongs to, because signing out closes that window.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->settingsWindow(); }));
    account.session.reset();
    // Runs the sign-out to its end; the window may close a little later, which the next wait
    // allows for.
    QCoro::waitFor(account.signOut());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !guard; }));

    // Opened while signed out, it stays open.
    MacSettingsView again(services(), MacSettingsView::Host::window);
    showActive(&again);
    EXPECT_TRUE(QTest::qWaitFor([&] { return again.settingsWindow(); }));
    // Reports "signed out" to a view that was opened without a session. Nobody is signed out by
    // this, so the window must not close.
    account.applyFirebaseAuthState(AuthState::signedOut());
    EXPECT_TRUE(again.isVisible());
}

TEST_F(SettingsWindow, InsideTheMainWindowASignOutLeavesTheWindowAlone)
{
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* view = new MacSettingsView(services(), MacSettingsView::Host::sidebar, &host);
    layout->addWidget(view);
    showActive(&host);
    QCoro::waitFor(account.signOut());
    // That something does not happen cannot be awaited like an event, so the host is watched for
    // 50 milliseconds and must stay visible throughout.
    EXPECT_TRUE(neverWithin([&] { return !host.isVisible(); }, std::chrono::milliseconds(50)));
}

// With the fixture's services no updater is configured, so the tab must disable its controls and
// give the reason.
TEST_F(SettingsWindow, UpdatesWithoutAConfiguredUpdaterExplainWhyNothingChecks)
{
    UpdatesSettingsTab tab(services());
    showActive(&tab);
    EXPECT_EQ(tab.versionLabel()->text(), QStringLiteral("2.3.1"));
    EXPECT_FALSE(tab.checkButton()->isEnabled());
    EXPECT_TRUE(tab.disabledNote()->isVisible());
    EXPECT_EQ(tab.disabledNote()->text(), QStringLiteral("Automatic updates are disabled in this build."));
    // ...and why: the build has no update feed.
    EXPECT_TRUE(tab.unconfiguredNote()->isVisible());
    EXPECT_TRUE(tab.unconfiguredNote()->text().contains(QStringLiteral("package manager")));
    // The status line stays hidden, since no check has run that it could report on.
    EXPECT_FALSE(tab.statusLabel()->isVisible());
    EXPECT_FALSE(tab.betaToggle()->isEnabled());
    tab.setBetaUpdatesEnabled(true); // stores only
    // The toggle is disabled and would ignore a click, which is why the test calls the setter. The
    // choice is still stored and shown.
    EXPECT_TRUE(settings.boolValue(UpdaterService::kBetaEnabledKey));
    EXPECT_TRUE(tab.betaToggle()->isChecked());
    tab.setBetaUpdatesEnabled(false);
    // The fallback of true makes a missing key fail, so false must really have been written.
    EXPECT_FALSE(settings.boolValue(UpdaterService::kBetaEnabledKey, true));
}

// A build with an update feed shows no "no feed" reason, even while the
// check button waits.
TEST_F(SettingsWindow, UpdatesWithAFeedSayNothingAboutAMissingOne)
{
    // Declared before the updater, which holds a pointer to it, and therefore destroyed after it.
    FakeHttpClient http;
    UpdaterService configured{UpdaterConfig{QStringLiteral("https://updates.example/feed.xml"),
                                            QString::fromLatin1(QByteArray(32, '\x07').toBase64()),
                                            QStringLiteral("2.3.1")},
                              UpdaterService::Services{&settings, &http, nullptr, {}}};
    // Stops here if the configuration is not accepted, since the checks below would then describe
    // a tab without a feed.
    ASSERT_TRUE(configured.isConfigured());
    SettingsServices s = services();
    // Replaces the updater in this test's copy of the services; it has to outlive the tab that
    // uses it.
    s.updater = &configured;
    UpdatesSettingsTab tab(s);
    showActive(&tab);
    EXPECT_TRUE(tab.checkButton()->isEnabled());
    EXPECT_FALSE(tab.disabledNote()->isVisible());
    EXPECT_FALSE(tab.unconfiguredNote()->isVisible());
}

// A version as the services hand it over, and the text the tabs make of it.
struct VersionCase {
    const char* name;
    // A QVariant, so it can be missing or hold something other than text.
    QVariant version;
    const char* shown;
};

MK_PRINT_ROW_AS(VersionCase, name)

class AboutVersion : public SettingsWorld, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(AboutVersion, ShowsThePackageVersionOrADash)
{
    SettingsServices s = services();
    s.version = GetParam().version;
    AboutSettingsTab about(s);
    UpdatesSettingsTab updates(s);
    // Both tabs show the same value, About with "Version " in front and Updates without it.
    EXPECT_EQ(about.versionLabel()->text(), QStringLiteral("Version ") + QString::fromUtf8(GetParam().shown));
    EXPECT_EQ(updates.versionLabel()->text(), QString::fromUtf8(GetParam().shown));
}

// The number 231 could be converted to the text "231", but it must show as a dash just like a
// missing version: the tabs accept text alone.
INSTANTIATE_TEST_SUITE_P(Versions, AboutVersion,
                         ::testing::Values(VersionCase{"Text", QVariant(QStringLiteral("2.3.1")), "2.3.1"},
                                           VersionCase{"Missing", QVariant(), "\u2014"},
                                           VersionCase{"NotText", QVariant(231), "\u2014"}),
                         [](const ::testing::TestParamInfo<VersionCase>& param) {
                             return std::string(param.param.name);
                         });

TEST_F(SettingsWindow, AboutLinksLeadToTheMakersPages)
{
    AboutSettingsTab tab(services());
    showActive(&tab);
    QStringList identifiers;
    for (QPushButton* link : tab.links()) {
        // Name and click are taken in the same pass, so the identifiers and the opened addresses
        // are in the same order as the links.
        identifiers << link->objectName();
        link->click();
    }
    EXPECT_EQ(identifiers, (QStringList{"settings_link_visitWebsite", "settings_link_sendFeedback", "", ""}));
    const QList<QUrl> expected{QUrl(QStringLiteral("https://marrowick.test")),
                               QUrl(QStringLiteral("https://marrowick.test/contact?app=marrowick&platform=mac")),
                               QUrl(QStringLiteral("https://marrowick.test/privacy/marrowick")),
                               QUrl(QStringLiteral("https://marrowick.test/terms/marrowick"))};
    EXPECT_EQ(desktop.openedUrls(), expected);
    // Neither showing this tab nor following its links is tracked, which fits the window's count
    // of views, where About adds nothing.
    EXPECT_TRUE(tracked.isEmpty());
}

} // namespace
} // namespace mk::test

namespace mk::test {
namespace {

// A reader hears the settings window's tabs as one list of page tabs, the
// shown one selected, each by its title as written; no second, hidden list.
TEST_F(SettingsWindow, TheTabsAreHeardAsOneListOfPageTabs)
{
    MacSettingsView view(services());
    showActive(&view);
    // Picks a tab other than the first, so the selected state has to follow the switch and cannot
    // be a leftover of the start.
    view.tabs()->setCurrentIndex(4);
    QStringList faults;
    const QList<Announced> heard = announced(&view, &faults);
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
    QStringList tabs;
    int lists = 0;
    QString selected;
    for (const Announced& a : heard) {
        // Two spaces in a row would point to a name pieced together for layout and not the title
        // as written.
        EXPECT_FALSE(a.name.contains(QStringLiteral("  "))) << describe(a).toStdString();
        if (a.role == QAccessible::PageTabList)
            ++lists;
        if (a.role == QAccessible::PageTab) {
            tabs << a.name;
            // The selection is asked of the accessibility interface, which is what a reader hears,
            // and not of the tab widget.
            if (QAccessible::queryAccessibleInterface(a.widget)->state().selected)
                selected = a.name;
        }
        // The title buttons must not be heard as check boxes, which would offer the tab a second
        // time in another role.
        EXPECT_FALSE(a.role == QAccessible::CheckBox && a.name == QStringLiteral("General"))
            << describe(a).toStdString();
    }
    // One list means that the view's tab widget and its row of title buttons are not both
    // announced.
    EXPECT_EQ(lists, 1);
    EXPECT_EQ(tabs, (QStringList{"General", "Appearance", "Account", "Updates", "Help & Diagnostics", "About"}));
    EXPECT_EQ(selected, QStringLiteral("Help & Diagnostics"));
}

} // namespace
} // namespace mk::test

namespace mk::test {
namespace {

// A closed drop-down's choices are not shown to a reader; opened by a click,
// each is there by its text, the chosen one selected, and a reader's press
// chooses another and closes the list.
TEST_F(SettingsWindow, AClosedDropDownShowsNoChoicesToAReader)
{
    MacSettingsView view(services());
    showActive(&view);
    QComboBox* picker = view.general()->upcomingPicker();
    ASSERT_TRUE(picker->isVisible());
    // The interfaces are fetched once, while the list is closed, and used to the end, so they must
    // stay valid through opening and closing.
    QAccessibleInterface* combo = QAccessible::queryAccessibleInterface(picker);
    ASSERT_GE(combo->childCount(), 1);
    QAccessibleInterface* list = combo->child(0);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->state().invisible);
    // The choices exist in the closed state with their full number; they are marked invisible, not
    // left out.
    ASSERT_EQ(list->childCount(), picker->count());
    for (int i = 0; i < list->childCount(); ++i)
        EXPECT_TRUE(list->child(i)->state().invisible) << i;

    QTest::mouseClick(picker, Qt::LeftButton);
    // Opening may take a few turns of the event loop, so the states are read after the list is on
    // screen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker->view()->isVisible(); }));
    EXPECT_FALSE(list->state().invisible);
    EXPECT_EQ(list->child(0)->text(QAccessible::Name), QStringLiteral("1 day"));
    EXPECT_FALSE(list->child(0)->state().invisible);
    EXPECT_TRUE(list->child(picker->currentIndex())->state().selected);
    // Looking up a child and asking for its index must lead back to the same place, so a reader
    // can tell where it is in the list.
    EXPECT_EQ(list->indexOfChild(list->child(4)), 4);
    // The press goes through the accessibility action, as from a reader, without a mouse click.
    // Row 4 is the fifth choice, so "5 days" is chosen and 5 is stored.
    list->child(4)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(picker->currentText(), QStringLiteral("5 days"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !picker->view()->isVisible(); }));
    EXPECT_TRUE(list->child(4)->state().invisible);
    // The press must count as a choice by the user: it has to reach the settings and not just
    // change the text shown.
    EXPECT_EQ(settings.value(QStringLiteral("upcomingDays")), SettingValue(qint64(5)));
}

} // namespace
} // namespace mk::test
