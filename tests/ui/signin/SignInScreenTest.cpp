/*
 * Tests the sign-in and consent screens at two levels. The model tests call handle, play the
 * browser's part with completeBrowser and compare the phase and the recorded analytics lines. The
 * screen tests show real widgets and look at what each phase makes visible, enabled and audible,
 * often by setting the phase on the screen directly. The fixture gives each test a fresh backend,
 * disk and running app, so a browser sign-in goes through the real session code, with failures
 * injected at the desktop, the network or the server.
 */
#include "session/SessionWorld.h"
#include "support/AccessibleTree.h"
#include "support/UiDriver.h"
#include "ui/signin/ConsentConfirmView.h"
#include "ui/signin/CorvaneProviderButtons.h"
#include "ui/signin/CorvaneSignInScreen.h"
#include "ui/signin/GoogleGGlyph.h"
#include "ui/signin/MacSignInScreen.h"
#include "ui/signin/SignInScreenModel.h"

#include "support/WaitUntil.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace mk::test {
namespace {

// The request in which the database sign-in is confirmed; a test replaces the backend's next
// answer on this path to have the account refused there.
const QString kMintPath = QStringLiteral("/api/account/firebase-mirror/marrowick");

class SignInScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app = std::make_unique<AppRun>(backend, disk);
        model = std::make_unique<SignInScreenModel>(*app->session, analyticsHooks());
        QObject::connect(model.get(), &SignInScreenModel::phaseChanged,
                         [this](const SignInPhase& phase) { phases << phase; });
    }

    // Turns each report into one line of text, so a test can compare names, properties and order
    // at once. QVariantMap iterates by sorted key, which puts method before source in
    // "sign_in_completed method=corvane_account source=login_first". A context without an id is
    // written as "context -".
    SignInScreenModel::Analytics analyticsHooks()
    {
        return {[this](const QString& event, const QVariantMap& properties) {
                    QString line = event;
                    for (auto it = properties.begin(); it != properties.end(); ++it)
                        line += " " + it.key() + "=" + it.value().toString();
                    events << line;
                },
                [this](const std::optional<QString>& id, const std::optional<QString>&) {
                    events << "context " + id.value_or("-");
                }};
    }

    // The order matters: members are destroyed from the last to the first, so the model goes
    // before the app whose session it refers to, and the app before its backend and disk.
    Backend backend;
    AppRun::Disk disk;
    std::unique_ptr<AppRun> app;
    std::unique_ptr<SignInScreenModel> model;
    QList<SignInPhase> phases;
    QStringList events;
};

TEST_F(SignInScreenTest, EmailSignInGoesBusyThenReadyAndReportsOnce)
{
    // Appearing twice stands for a screen that is shown again; the event list below has
    // login_screen_shown once.
    model->appeared();
    model->appeared();
    // handle runs until it has to wait for the browser, so the busy phase can be checked right
    // here, before the sign-in has finished.
    Started<Done> tap(finished(model->handle(OAuthProviderHint::Email)));
    EXPECT_EQ(model->phase(), SignInPhase::busy());
    // A second tap while busy starts nothing.
    Started<Done> second(finished(model->handle(OAuthProviderHint::Google)));
    // The second tap ends by itself while the browser step is still open. The single opened
    // address below proves that it started no sign-in of its own.
    second.wait();
    ASSERT_TRUE(app->completeBrowser());
    tap.wait();
    EXPECT_EQ(app->desktop.openedUrls().size(), 1);
    EXPECT_EQ(model->phase(), SignInPhase::ready());
    // The whole list is compared, order included: the account id is set as context before the
    // completed events, so that they are reported under it.
    EXPECT_EQ(events, (QStringList{"login_screen_shown", "onboarding_started entry_choice=fresh",
                                   "context " + backend.accountId,
                                   "sign_in_completed method=corvane_account source=login_first",
                                   "onboarding_completed method=login_first"}));
}

TEST_F(SignInScreenTest, FailuresMapToTheirPhases)
{
    // Cancelled from the screen's link: back to ready without a line.
    Started<Done> cancelled(finished(model->handle(OAuthProviderHint::Email)));
    // The cancel has to hit a sign-in that is already waiting for the browser, so the test holds
    // until an address has been opened.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app->desktop.openedUrls().isEmpty(); }, 5000));
    model->cancel();
    cancelled.wait();
    EXPECT_EQ(model->phase(), SignInPhase::ready());

    // The network drops at the exchange: the offline card; Retry starts nothing.
    app->openedBefore = app->desktop.openedUrls().size();
    // Only the exchange is cut. The browser part still succeeds, and the failure comes in the step
    // after it.
    app->http.cutPaths << "/api/app-sessions/exchange";
    Started<Done> offline(finished(model->handle(OAuthProviderHint::Email)));
    ASSERT_TRUE(app->completeBrowser());
    offline.wait();
    EXPECT_EQ(model->phase(), SignInPhase::offline());
    // Retry leads from the offline card back to the buttons. The user has to tap again to sign in,
    // so the number of opened addresses must not grow.
    const auto opened = app->desktop.openedUrls().size();
    model->retry();
    EXPECT_EQ(model->phase(), SignInPhase::ready());
    EXPECT_EQ(app->desktop.openedUrls().size(), opened);
    // Neither a cancelled nor a failed attempt is reported. The model was not told that it
    // appeared, so the list is empty altogether.
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(SignInScreenTest, AnAccountTheDatabaseRefusesIsAnErrorNotASuccess)
{
    // The browser sign-in itself goes through and the refusal comes afterwards, at the last step.
    // Half a success has to count as none: no completed event and no signed-in user.
    backend.identity.respondNext(kMintPath, 401, "nope");
    Started<Done> tap(finished(model->handle(OAuthProviderHint::Email)));
    ASSERT_TRUE(app->completeBrowser());
    tap.wait();
    // A sentence, never the status code or the server's body.
    EXPECT_EQ(model->phase(), SignInPhase::error("Your sign-in could not be confirmed. Please sign in again."));
    EXPECT_TRUE(events.filter("sign_in_completed").isEmpty());
    EXPECT_TRUE(events.filter("onboarding_completed").isEmpty());
    EXPECT_FALSE(app->authService->authState().isSignedIn());
}

TEST_F(SignInScreenTest, NativeSignInUnavailableContinuesInTheBrowserWithTheAppleHint)
{
    // The app from SetUp gets no native driver, so a tap on the Apple button falls back to the
    // browser. The choice must not get lost on the way: it travels as the provider item of the
    // address.
    Started<Done> tap(finished(model->handle(OAuthProviderHint::Apple)));
    ASSERT_TRUE(app->completeBrowser());
    tap.wait();
    EXPECT_EQ(QUrlQuery(app->lastAuthorizeUrl).queryItemValue("provider"), "apple");
    EXPECT_EQ(model->phase(), SignInPhase::ready());
    EXPECT_EQ(events.filter("sign_in_completed").join(""),
              "sign_in_completed method=corvane_account source=login_first");
}

TEST_F(SignInScreenTest, TheScreenShowsEachPhase)
{
    // The screen brings its own model, wired to the same analytics list. Setting phases on the
    // inner screen below bypasses that model, so no sign-in has to run to reach each state.
    MacSignInScreen screen(*app->session, QIcon(), analyticsHooks());
    screen.resize(520, 760);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    UiDriver ui(&screen);
    CorvaneSignInScreen* host = screen.screen();
    EXPECT_EQ(events.first(), "login_screen_shown");
    for (const QString& title :
         {CorvaneProviderButtons::kAppleTitle, CorvaneProviderButtons::kGoogleTitle,
          CorvaneProviderButtons::kEmailTitle, CorvaneSignInScreen::kPrivacy, CorvaneSignInScreen::kTerms})
        EXPECT_TRUE(ui.requireNamed(title)->isVisible()) << title.toStdString();
    EXPECT_TRUE(ui.findNamed("Marrowick")->isVisible());

    host->setPhase(SignInPhase::busy());
    UiDriver::settle();
    auto* apple = ui.requireNamed<ProviderButton>(CorvaneProviderButtons::kAppleTitle);
    EXPECT_FALSE(apple->isEnabled());
    // Busy disables the buttons, but they do not look alike: the Apple button fades to 0.55 while
    // the Google button stays at full strength.
    EXPECT_DOUBLE_EQ(apple->drawOpacity(), 0.55);
    EXPECT_FALSE(ui.requireNamed(CorvaneProviderButtons::kEmailTitle)->isEnabled());
    EXPECT_DOUBLE_EQ(ui.requireNamed<ProviderButton>(CorvaneProviderButtons::kGoogleTitle)->drawOpacity(), 1.0);
    EXPECT_TRUE(ui.requireNamed(CorvaneProviderButtons::kCancelTitle)->isVisible());
    EXPECT_TRUE(ui.requireNamed(CorvaneSignInScreen::busyLine("Marrowick"))->isVisible());
    EXPECT_EQ(CorvaneSignInScreen::busyLine("Marrowick"), QString::fromUtf8("Signing in to Marrowick\u2026"));

    host->setPhase(SignInPhase::offline());
    UiDriver::settle();
    // The buttons are hidden and not deleted on the offline card, so the lookup still finds them
    // and visibility is what has to be asked.
    EXPECT_FALSE(ui.findNamed(CorvaneProviderButtons::kEmailTitle)->isVisible());
    EXPECT_TRUE(ui.requireNamed(CorvaneSignInScreen::kRetry)->isVisible());

    // The text is 16 characters repeated 12 times, 192 in all, which cannot fit on one line within
    // the 360 pixels allowed. The label must wrap and grow past two lines, not widen or cut the
    // text.
    const QString longMessage = QString("Sign-in failed: ").repeated(12);
    host->setPhase(SignInPhase::error(longMessage));
    UiDriver::settle();
    auto* error = ui.requireNamed<QLabel>(longMessage);
    EXPECT_TRUE(error->isVisible());
    // A message may hold characters that look like markup; as plain text they are shown the way
    // they are written.
    EXPECT_EQ(error->textFormat(), Qt::PlainText);
    EXPECT_TRUE(error->wordWrap());
    EXPECT_GT(error->height(), QFontMetrics(error->font()).height() * 2);
    EXPECT_LE(error->width(), 360);
    // An error ends the attempt, so the buttons work again and the cancel link is gone.
    EXPECT_TRUE(ui.requireNamed(CorvaneProviderButtons::kEmailTitle)->isEnabled());
    EXPECT_FALSE(ui.findNamed(CorvaneProviderButtons::kCancelTitle)->isVisible());
}

// No browser opens (xdg-open finds none): the screen says so and offers the
// address; opened by hand, it still signs the user in.
TEST_F(SignInScreenTest, WithoutABrowserTheScreenOffersTheAddressAndTheSignInStillCompletes)
{
    // The opener starts and then fails, so the address is still recorded as opened although no
    // browser shows it.
    app->desktop.setOpenerFailsAfterStart(true);
    MacSignInScreen screen(*app->session, QIcon(), analyticsHooks());
    screen.resize(520, 760);
    screen.show();
    screen.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
    UiDriver ui(&screen);
    ui.clickNamed(CorvaneProviderButtons::kEmailTitle);

    QLineEdit* address = nullptr;
    // The lookup sits inside the condition and is repeated with it, so address ends up pointing at
    // the field once it is on screen.
    MK_TRY_VERIFY((address = ui.find<QLineEdit>(QStringLiteral("signIn_field_browserAddress"))) != nullptr &&
                  address->isVisible());
    ASSERT_FALSE(app->desktop.openedUrls().isEmpty());
    // The comparison uses the fully encoded form, because the user pastes this text into a browser
    // and it must be the very address the app tried to open.
    EXPECT_EQ(address->text(), app->desktop.openedUrls().last().toString(QUrl::FullyEncoded));
    EXPECT_TRUE(address->isReadOnly());
    EXPECT_TRUE(ui.requireNamed(CorvaneSignInScreen::kNoBrowserMessage)->isVisible());
    EXPECT_TRUE(ui.requireNamed(CorvaneProviderButtons::kCancelTitle)->isVisible()) << "still waiting";
    ui.click(QStringLiteral("signIn_button_copyBrowserAddress"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), address->text());

    // The user pastes the address into a browser and signs in there.
    ASSERT_TRUE(app->completeBrowser());
    MK_TRY_VERIFY(app->authService->authState().isSignedIn());
    // Once the sign-in is through, the address has no further use and must leave the screen.
    MK_TRY_VERIFY(!address->isVisible());
    EXPECT_TRUE(events.contains("sign_in_completed method=corvane_account source=login_first"));
}

// A screen reader hears each control of the sign-in screen by its words in
// every phase, the address field and its copy button among them, and
// nothing hidden; the identifiers stay the object names.
TEST_F(SignInScreenTest, AScreenReaderHearsWordsNeverIdentifiersInEveryPhase)
{
    app->desktop.setOpenerFailsAfterStart(true);
    MacSignInScreen screen(*app->session, QIcon(), analyticsHooks());
    screen.resize(520, 760);
    screen.show();
    screen.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
    UiDriver ui(&screen);
    // Both widgets exist from the start and are fetched while still hidden, so the same pointers
    // serve to compare the hidden and the shown state.
    auto* address = ui.require<QLineEdit>(QStringLiteral("signIn_field_browserAddress"));
    auto* copy = ui.require<QPushButton>(QStringLiteral("signIn_button_copyBrowserAddress"));
    ASSERT_TRUE(address && copy);
    // Reads the accessible tree anew at each call, so a list taken before a phase change, such as
    // ready, stays as it was for comparison.
    const auto heardNames = [&] {
        QStringList names;
        for (const Announced& a : announced(&screen))
            names << a.name;
        return names;
    };

    // The fault check is repeated in each phase, because controls that were hidden before come
    // into the tree and have to be named then.
    QStringList faults = accessibilityFaults(&screen);
    EXPECT_TRUE(faults.isEmpty()) << "ready: " << faults.join('\n').toStdString();
    const QStringList ready = heardNames();
    for (const QString& words :
         {CorvaneProviderButtons::kAppleTitle, CorvaneProviderButtons::kGoogleTitle,
          CorvaneProviderButtons::kEmailTitle, CorvaneSignInScreen::kPrivacy, CorvaneSignInScreen::kTerms})
        EXPECT_TRUE(ready.contains(words)) << words.toStdString();
    // Hidden until a browser fails to open: not announced.
    EXPECT_FALSE(ready.contains(CorvaneSignInScreen::kAddressFieldName));
    EXPECT_FALSE(ready.contains(CorvaneSignInScreen::kCopyAddress));
    // The field already has an accessible object while it is hidden; its invisible state is what
    // keeps a screen reader from it.
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(address)->state().invisible);

    ui.clickNamed(CorvaneProviderButtons::kEmailTitle);
    MK_TRY_VERIFY(address->isVisible());
    faults = accessibilityFaults(&screen);
    EXPECT_TRUE(faults.isEmpty()) << "no browser: " << faults.join('\n').toStdString();
    EXPECT_EQ(spokenName(address), CorvaneSignInScreen::kAddressFieldName);
    // Read-only as it is, the field keeps the role of an editable text, so its content can be read
    // out and selected like that of other fields.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(address)->role(), QAccessible::EditableText);
    EXPECT_EQ(spokenName(copy), CorvaneSignInScreen::kCopyAddress);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(copy)->role(), QAccessible::PushButton);
    const QStringList busy = heardNames();
    EXPECT_TRUE(busy.contains(CorvaneSignInScreen::kNoBrowserMessage));
    EXPECT_TRUE(busy.contains(CorvaneProviderButtons::kCancelTitle));
    ui.click(QStringLiteral("signIn_button_copyBrowserAddress"));
    // The button changes its caption after the copy, and the spoken name has to follow, or a
    // listener would not learn that the click worked.
    EXPECT_EQ(spokenName(copy), CorvaneSignInScreen::kAddressCopied) << "heard as it now reads";
    EXPECT_EQ(address->objectName(), QStringLiteral("signIn_field_browserAddress"));
    EXPECT_EQ(copy->objectName(), QStringLiteral("signIn_button_copyBrowserAddress"));

    CorvaneSignInScreen* host = screen.screen();
    // The browser sign-in begun above is still open; the phase is set over it, and the address
    // must disappear with the busy phase it belongs to.
    host->setPhase(SignInPhase::error(QStringLiteral("Sign-in failed.")));
    UiDriver::settle();
    faults = accessibilityFaults(&screen);
    EXPECT_TRUE(faults.isEmpty()) << "error: " << faults.join('\n').toStdString();
    EXPECT_TRUE(heardNames().contains(QStringLiteral("Sign-in failed.")));
    EXPECT_FALSE(heardNames().contains(CorvaneSignInScreen::kAddressFieldName)) << "hidden again";

    host->setPhase(SignInPhase::offline());
    UiDriver::settle();
    faults = accessibilityFaults(&screen);
    EXPECT_TRUE(faults.isEmpty()) << "offline: " << faults.join('\n').toStdString();
    EXPECT_TRUE(heardNames().contains(CorvaneSignInScreen::kRetry));
    EXPECT_FALSE(heardNames().contains(CorvaneProviderButtons::kEmailTitle)) << "the buttons are hidden";
}

TEST_F(SignInScreenTest, WithoutACancelHandlerBusyShowsNoLinkAndTapsReachNobody)
{
    // The bare screen gets its content by hand and has no session behind it. Without a cancel
    // handler a link would lead nowhere, so it has to stay hidden even while busy.
    CorvaneSignInScreen::Content content;
    content.appName = "Marrowick";
    content.style = CorvaneProviderButtonStyle::light(Qt::blue);
    CorvaneSignInScreen screen(content);
    screen.resize(480, 700);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    int taps = 0;
    QObject::connect(&screen, &CorvaneSignInScreen::tapped, [&] { ++taps; });
    screen.setPhase(SignInPhase::busy());
    UiDriver ui(&screen);
    UiDriver::settle();
    EXPECT_FALSE(ui.findNamed(CorvaneProviderButtons::kCancelTitle)->isVisible());
    // The first click falls on a disabled button and gives no signal. The same click after ready
    // counts 1, which shows that the zero came from the phase and not from a missing connection.
    ui.clickNamed(CorvaneProviderButtons::kGoogleTitle);
    EXPECT_EQ(taps, 0);
    screen.setPhase(SignInPhase::ready());
    ui.clickNamed(CorvaneProviderButtons::kGoogleTitle);
    EXPECT_EQ(taps, 1);
    // Light style: the Apple button is black with white text.
    const auto& look = ui.requireNamed<ProviderButton>(CorvaneProviderButtons::kAppleTitle)->look();
    EXPECT_EQ(look.fill, QColor(Qt::black));
    EXPECT_EQ(look.text, QColor(Qt::white));
}

// The shapes are laid out on a grid 24 wide, so at width 24 the numbers are the drawing's own. At
// 48 they double: 22.56 becomes 45.12 and 12.25 becomes 24.5.
TEST(GoogleGGlyphTest, TheMarkScalesByWidthAlone)
{
    const auto small = GoogleGGlyph::shapes(24);
    ASSERT_EQ(small.size(), 4);
    EXPECT_EQ(small[0].path.elementAt(0), QPointF(22.56, 12.25));
    EXPECT_EQ(small[0].color, QColor::fromRgbF(0.26, 0.52, 0.96));
    // The edges are measured on the curves themselves, so they may miss the round number slightly,
    // hence the tolerance of 0.01. The index is the place in the list of four pieces, whose order
    // is fixed.
    EXPECT_NEAR(small[3].path.boundingRect().top(), 1.0, 0.01); // red reaches y = 1
    EXPECT_NEAR(small[2].path.boundingRect().left(), 1.0, 0.01); // yellow's leftmost x = 1
    EXPECT_NEAR(small[1].path.boundingRect().bottom(), 23.0, 0.01);
    const auto wide = GoogleGGlyph::shapes(48);
    EXPECT_EQ(wide[0].path.elementAt(0), QPointF(45.12, 24.5));
}

TEST_F(SignInScreenTest, ConsentContinueRecordsOnceAndLetsTheUserIn)
{
    ASSERT_TRUE(app->signIn());
    // Puts the app by hand in the state a new account leaves it in: the flag on the session and
    // the account's id in the settings. Both have to be gone or cleared at the end.
    app->session->setNeedsConsentConfirm(true);
    disk.settings.set("marrowick.pendingConsentConfirmCaId", SettingValue(backend.accountId));
    ConsentConfirmView view(*app->session, QLocale(QLocale::English, QLocale::UnitedStates));
    view.resize(600, 700);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The American locale starts with the marketing box ticked; the test never touches it, which
    // is why the recorded method below is default_checked.
    EXPECT_TRUE(view.model().marketingChecked());
    EXPECT_TRUE(heardInWords(&view));
    UiDriver ui(&view);
    ui.clickNamed(ConsentConfirmView::kContinue);
    // The second click comes while the first is still being sent. The button is disabled by then,
    // so the 2 consents and the single marketing capture stem from one confirmation.
    ui.clickNamed(ConsentConfirmView::kContinue);
    EXPECT_FALSE(ui.requireNamed(ConsentConfirmView::kContinue)->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app->session->needsConsentConfirm(); }, 10'000));
    EXPECT_EQ(backend.identity.appRoutes().consents().size(), 2);
    ASSERT_EQ(backend.identity.appRoutes().marketingCaptures().size(), 1);
    EXPECT_EQ(backend.identity.appRoutes().marketingCaptures().first()["consent_method"], "default_checked");
    // With the id still in the settings, the next launch would ask for consent again.
    EXPECT_FALSE(disk.settings.contains("marrowick.pendingConsentConfirmCaId"));
}

TEST_F(SignInScreenTest, ConsentOptInFollowsTheTerritoryAndTheUsersTouch)
{
    // toggles is the number of clicks on the marketing box; checked and method are what the model
    // must report after them.
    struct Case {
        const char* name;
        QLocale locale;
        int toggles;
        bool checked;
        QString method;
    };
    // The method is default_checked only for a box that started ticked and was left alone. Two
    // clicks in the US bring it back to ticked, yet count as the user's choice. Germany starts
    // unticked, so one click ticks it. A locale without a territory starts unticked as well and
    // reports explicit_checkbox even with no click.
    const Case cases[] = {
        {"US untouched", QLocale(QLocale::English, QLocale::UnitedStates), 0, true, "default_checked"},
        {"US off and on", QLocale(QLocale::English, QLocale::UnitedStates), 2, true, "explicit_checkbox"},
        {"US off", QLocale(QLocale::English, QLocale::UnitedStates), 1, false, "explicit_checkbox"},
        {"Germany ticked", QLocale(QLocale::German, QLocale::Germany), 1, true, "explicit_checkbox"},
        {"no territory", QLocale::c(), 0, false, "explicit_checkbox"},
    };
    for (const Case& c : cases) {
        // A new model for each case, since it remembers that the box was touched.
        ConsentConfirmModel consent(*app->session, c.locale);
        for (int i = 0; i < c.toggles; ++i)
            consent.toggleMarketing();
        EXPECT_EQ(consent.marketingChecked(), c.checked) << c.name;
        EXPECT_EQ(consent.consentMethod(), c.method) << c.name;
    }
}

} // namespace
} // namespace mk::test
