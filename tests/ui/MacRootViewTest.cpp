/*
 * Checks the root of the main window: which screen stands for each sign-in state, how the stored
 * theme and mode reach the widgets, and how the window is sized and placed. The pure functions are
 * tested with tables, the rest on a live root view or window over the fixture's services. Tests
 * change the auth, account or settings object while the view is up and read back what it shows.
 * Window tests wait on the event loop, because exposure, placement and contentShown come after the
 * call that causes them.
 */
#include "session/AuthService.h"
#include "support/ShellFakes.h"
#include "support/UiDriver.h"
#include "ui/components/SheetPresenter.h"
#include "ui/components/WindowSizer.h"
#include "ui/navigation/MacNavModel.h"
#include "ui/shell/MacRootView.h"
#include "ui/shell/MainWindow.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QDialog>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

using namespace mk;
using mk::test::UiDriver;

TEST(RootViewModel, ChoosesTheScreenAndSizerByAuthStateAndConsent)
{
    using K = AuthState::Kind;
    struct Case {
        K auth;
        bool consent;
        RootChoice expected;
    };
    // Consent decides only in the signedIn rows, where true puts the consent screen, still at the
    // sign-in size, before the sidebar. While the state is unknown the splash asks for no window
    // size at all.
    const Case cases[] = {
        {K::unknown, false, {RootScreen::splash, std::nullopt}},
        {K::unknown, true, {RootScreen::splash, std::nullopt}},
        {K::signedOut, true, {RootScreen::signIn, WindowSizePhase::signIn}},
        {K::signedIn, true, {RootScreen::consent, WindowSizePhase::signIn}},
        {K::signedIn, false, {RootScreen::sidebar, WindowSizePhase::app}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chooseRootScreen(c.auth, c.consent), c.expected) << int(c.auth) << c.consent;
}

TEST(RootViewModel, StoredThemeAndModeFallBackExactly)
{
    EXPECT_EQ(rootTheme("nebula"), AppTheme::nebula);
    // Names match by exact case, so "Nebula" is as unknown as an empty string and gives stellar.
    EXPECT_EQ(rootTheme("Nebula"), AppTheme::stellar);
    EXPECT_EQ(rootTheme(""), AppTheme::stellar);

    struct Case {
        QString raw;
        AppearanceMode mode;
        ColorScheme scheme;
    };
    // Medium is a mode of its own but uses the dark scheme. Text that matches no mode, "Light"
    // with a capital included, falls back to dark and not to medium.
    const Case cases[] = {
        {"medium", AppearanceMode::medium, ColorScheme::dark}, {"dark", AppearanceMode::dark, ColorScheme::dark},
        {"light", AppearanceMode::light, ColorScheme::light},  {"Light", AppearanceMode::dark, ColorScheme::dark},
        {"sepia", AppearanceMode::dark, ColorScheme::dark},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rootAppearanceMode(c.raw), c.mode) << c.raw.toStdString();
        EXPECT_EQ(rootColorScheme(c.raw), c.scheme) << c.raw.toStdString();
    }
}

class MacRootViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        log = test::quietLog(settings);
        // Tests begin on the splash unless they set another state before they build the root view.
        auth.setAuthState(AuthState::unknown());
    }
    // Hands out plain pointers to the fixture's members, so a view built from them must be gone
    // before the fixture is.
    ShellServices services() { return {&auth, &account, &store, &nav, &settings, log.get()}; }

    // Declared before log, which is made from it, and so destroyed after it.
    Settings settings;
    std::unique_ptr<DiagnosticLog> log;
    AuthService auth{AuthService::Services{}};
    test::RecordingAccountSession account;
    test::FakeShellStore store;
    MacNavModel nav;
};

TEST_F(MacRootViewTest, FollowsAuthStateAndConsentWithSizersOnlyBehindRealScreens)
{
    MacRootView root(services());
    root.show();
    UiDriver ui(&root);
    EXPECT_NE(ui.find("root_splash"), nullptr);
    EXPECT_EQ(root.currentScreenWidget()->findChild<OnboardingWindowSizer*>(), nullptr);

    auth.setAuthState(AuthState::signedOut());
    ASSERT_NE(ui.find("root_signIn"), nullptr);
    EXPECT_EQ(ui.find("root_splash"), nullptr);
    EXPECT_EQ(root.currentScreenWidget()->findChild<OnboardingWindowSizer*>()->phase(), WindowSizePhase::signIn);

    account.setNeedsConsentConfirm(true);
    EXPECT_EQ(root.currentScreen(), RootScreen::signIn); // consent is read only when signed in
    auth.setAuthState(AuthState::signedIn({"u1", {}, {}}));
    EXPECT_NE(ui.find("root_consent"), nullptr);

    account.setNeedsConsentConfirm(false);
    // Clearing the consent flag alone moves the view on; the auth state does not change here.
    ASSERT_NE(ui.find("root_sidebar"), nullptr);
    EXPECT_EQ(root.currentScreenWidget()->findChild<OnboardingWindowSizer*>()->phase(), WindowSizePhase::app);
}

TEST_F(MacRootViewTest, SignOutAndInAgainBuildsAFreshSidebarWhoseAppearRunsAgain)
{
    auth.setAuthState(AuthState::signedIn({"u1", {}, {}}));
    MacRootView root(services());
    root.show();
    UiDriver::settle();
    // A QPointer turns null when its widget is deleted, so the check below tells a deleted sidebar
    // from one that is merely hidden.
    QPointer<QWidget> first = root.currentScreenWidget();
    EXPECT_EQ(store.calls.count("checkStreakOnOpen"), 1);

    auth.setAuthState(AuthState::signedOut());
    UiDriver::settle();
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(root.currentScreen(), RootScreen::signIn);

    auth.setAuthState(AuthState::signedIn({"u1", {}, {}}));
    UiDriver::settle();
    EXPECT_EQ(root.currentScreen(), RootScreen::sidebar);
    // The fake store counts across both sidebars: one call from the first and one from the second.
    EXPECT_EQ(store.calls.count("checkStreakOnOpen"), 2);
}

TEST_F(MacRootViewTest, WritesStoredThemeAndModeIntoTheEnvironmentLive)
{
    MacRootView root(services());
    EXPECT_EQ(environmentTheme(root.currentScreenWidget()), AppTheme::stellar);
    // With nothing stored the mode is medium, whereas a stored text that matches no mode, such as
    // "LIGHT" below, gives dark.
    EXPECT_EQ(environmentAppearanceMode(root.currentScreenWidget()), AppearanceMode::medium);
    EXPECT_EQ(root.colorScheme(), ColorScheme::dark);

    settings.set("appTheme", QStringLiteral("ember"));
    settings.set("appearanceMode", QStringLiteral("light"));
    EXPECT_EQ(environmentTheme(root.currentScreenWidget()), AppTheme::ember);
    EXPECT_EQ(environmentAppearanceMode(root.currentScreenWidget()), AppearanceMode::light);
    EXPECT_EQ(root.colorScheme(), ColorScheme::light);

    settings.set("appearanceMode", QStringLiteral("LIGHT"));
    EXPECT_EQ(environmentAppearanceMode(&root), AppearanceMode::dark);
}

// A sheet opened over the window (a child of the window, not of the root
// view) opens in the stored mode and follows a change while it is open.
TEST_F(MacRootViewTest, SheetsOverTheWindowOpenInTheModeAndFollowItsChanges)
{
    class ModeReadingSheet final : public QDialog {
    public:
        // Starts as medium, a value the test never stores, so reading light or dark later proves
        // that a change event arrived.
        AppearanceMode seen = AppearanceMode::medium;
        int changes = 0;
        bool event(QEvent* event) override
        {
            if (event->type() == environmentChangeEventType()) {
                seen = environmentAppearanceMode(this);
                ++changes;
            }
            // Passes the event on after noting it, so the dialog still handles it and all others
            // as usual.
            return QDialog::event(event);
        }
    };

    settings.set("appearanceMode", QStringLiteral("light"));
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* root = new MacRootView(services(), &window);
    column->addWidget(root);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // Created without a parent; presenting it over the root's screen is what makes the window its
    // parent, as checked below.
    QPointer<ModeReadingSheet> sheet = new ModeReadingSheet;
    SheetPresenter::windowModal().presentSheet(sheet, root->currentScreenWidget());
    ASSERT_EQ(sheet->parentWidget(), &window);
    EXPECT_EQ(environmentAppearanceMode(sheet), AppearanceMode::light);
    EXPECT_EQ(sheet->seen, AppearanceMode::light) << "built without a window, told once it has one";

    settings.set("appearanceMode", QStringLiteral("dark"));
    EXPECT_GE(sheet->changes, 1);
    EXPECT_EQ(sheet->seen, AppearanceMode::dark);
    settings.set("appTheme", QStringLiteral("ember"));
    EXPECT_EQ(environmentTheme(sheet), AppTheme::ember);
    sheet->close();
}

TEST_F(MacRootViewTest, SplashSpinnerTakesTheStoredThemesAccentOrStellars)
{
    // "Mars" is no theme, so the spinner has to take stellar's accent.
    settings.set("appTheme", QStringLiteral("Mars"));
    MacRootView root(services());
    auto* spinner = UiDriver(&root).require<QProgressBar>("splash_progress_spinner");
    // QColor::name() gives "#rrggbb"; dropping the first character and raising both sides to upper
    // case leaves bare hex digits to compare.
    ASSERT_NE(spinner, nullptr);
    EXPECT_EQ(spinner->palette().color(QPalette::Highlight).name().mid(1).toUpper(),
              QString(palette(AppTheme::stellar).accent).toUpper());
}

TEST_F(MacRootViewTest, MainWindowIsTitledWithItsMinimumAndSaysWhenShown)
{
    MainWindow window(services());
    int shown = 0;
    QObject::connect(&window, &MainWindow::contentShown, [&] { ++shown; });
    window.show();
    // Said once the show is over, from the event loop: what listens starts
    // the launch's store work, which has no place inside show().
    EXPECT_EQ(shown, 0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.windowTitle(), "Marrowick");
    EXPECT_EQ(window.objectName(), "main");
    EXPECT_EQ(window.minimumSize(), QSize(640, 480));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown == 1; }, 5000));
    window.hide();
    window.show();
    // Showing the window again counts again, but still not inside show(): the count stays 1 here
    // and reaches 2 once the event loop has run.
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown == 2; }, 5000));
}

TEST_F(MacRootViewTest, TheSignInWindowIsCentredAtItsSizeAndTheAppWindowGetsItsMinimumBack)
{
    auth.setAuthState(AuthState::signedOut());
    MainWindow window(services());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRect area = window.screen()->availableGeometry();
    // Centred on each axis, or at the area's start where the frame is
    // longer than the area.
    const auto placed = [](int start, int length, int areaStart, int areaLength) {
        // Compares doubled centres to stay in whole numbers. A length of 600 at 340 in an area of
        // 1280 from 0 gives 680 + 600 - 1280 = 0; at 341 it gives 2 and passes, at 342 it gives 4
        // and fails. The tolerance is thus one pixel, enough for rounding an odd remainder.
        return length > areaLength ? start == areaStart
                                   : std::abs(2 * start + length - (2 * areaStart + areaLength)) <= 2;
    };
    const auto centredAt = [&](const QSize& content) {
        // Polls for up to two seconds, as the window system may apply a new size or position some
        // time after it was asked for.
        return QTest::qWaitFor(
            [&] {
                const QRect frame = window.frameGeometry();
                // The size is that of the content, while the position is that of the whole frame
                // with its title bar and borders.
                return window.rootView()->size() == content &&
                       placed(frame.x(), frame.width(), area.x(), area.width()) &&
                       placed(frame.y(), frame.height(), area.y(), area.height());
            },
            2000);
    };

    const QSize signIn = targetContentSize(area, WindowSizePhase::signIn);
    // If this did not hold, the sign-in size would fit within the app's minimum and the test could
    // not show that the minimum gives way.
    ASSERT_LT(signIn.width(), MainWindow::kMinimumSize.width())
        << "the sign-in phase is narrower than the app's minimum";
    EXPECT_TRUE(centredAt(signIn)) << "content " << window.rootView()->width() << "x" << window.rootView()->height()
                                   << " frame at " << window.frameGeometry().x() << "," << window.frameGeometry().y();

    auth.setAuthState(AuthState::signedIn({"u1", {}, {}}));
    // The app's size as far as its frame fits the area: a frame as wide as
    // the area leaves the content that much narrower.
    EXPECT_TRUE(centredAt(
        fittedContentSize(area, expectedFrameMargins(&window), targetContentSize(area, WindowSizePhase::app))))
        << "frame " << window.frameGeometry().width() << "x" << window.frameGeometry().height() << " at "
        << window.frameGeometry().x() << "," << window.frameGeometry().y();
    // The minimum lifted for signing in must be back, or the app window could be dragged smaller
    // than it allows.
    EXPECT_EQ(window.minimumSize(), MainWindow::kMinimumSize);

    // Signing out shrinks it back below the minimum, centred again.
    auth.setAuthState(AuthState::signedOut());
    // A window cannot be resized below its minimum size, so this passes only if the minimum just
    // restored is lifted once more.
    EXPECT_TRUE(centredAt(signIn));
}

} // namespace
