/*
 * Brings the sign-in screens into chosen states and saves a picture of each as a PNG. The
 * fixture's SetUp() picks the output folder or skips the test; each test body then builds its
 * widgets, waits until the window is exposed and hands it to shoot(), which grabs and saves it.
 * What the pictures look like is not compared with anything, so a test fails only when a window is
 * not exposed or a file cannot be saved.
 */
#include "session/SessionWorld.h"
#include "support/UiDriver.h"
#include "ui/shell/MacAppIcon.h"
#include "ui/signin/ConsentConfirmView.h"
#include "ui/signin/CorvaneSignInScreen.h"
#include "ui/signin/GoogleGGlyph.h"
#include "ui/signin/MacSignInScreen.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QDir>
#include <QVBoxLayout>

namespace mk::test {
namespace {

// Pictures of the screens for people to look at; written only when
// MARROWICK_SHOTS names a folder (run under xvfb-run for real fonts).
class SignInShotsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = qEnvironmentVariable("MARROWICK_SHOTS");
        // Skipping here also keeps the test body from running, so shoot() never works with an
        // empty folder.
        if (folder.isEmpty())
            GTEST_SKIP() << "MARROWICK_SHOTS is not set";
        QDir().mkpath(folder);
    }

    void shoot(QWidget& widget, const QString& name)
    {
        UiDriver::settle(5);
        EXPECT_TRUE(widget.grab().save(QDir(folder).filePath("signin-" + name + ".png")));
    }

    QString folder;
    // Both are fixture members, so they outlive the AppRun that each test builds on them.
    Backend backend;
    AppRun::Disk disk;
};

TEST_F(SignInShotsTest, SignInScreenInEachPhase)
{
    AppRun app(backend, disk);
    MacSignInScreen screen(*app.session, MacAppIcon::bundledIcon(), {[](auto&&...) {}, [](auto&&...) {}});
    screen.resize(720, 820);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    // Taken before any setPhase() call, so it shows the phase the screen starts in.
    shoot(screen, "ready");
    screen.screen()->setPhase(SignInPhase::busy());
    shoot(screen, "busy");
    screen.screen()->setPhase(SignInPhase::offline());
    shoot(screen, "offline");
    screen.screen()->setPhase(SignInPhase::error("Firebase mirror request failed (HTTP 401). The session has ended; "
                                                 "please sign in again to continue."));
    shoot(screen, "error");
}

TEST_F(SignInShotsTest, GoogleMarkLarge)
{
    QWidget canvas;
    canvas.setFixedSize(120, 120);
    canvas.setStyleSheet("background: white;");
    auto* glyph = new GoogleGGlyph(&canvas);
    glyph->setFixedSize(96, 96);
    // Centres the mark: 12 + 96 + 12 fills the 120 pixel canvas.
    glyph->move(12, 12);
    canvas.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
    shoot(canvas, "google-g");
}

TEST_F(SignInShotsTest, ConsentScreenDarkAndLight)
{
    AppRun app(backend, disk);
    for (const auto& [mode, name] :
         {std::pair{AppearanceMode::dark, "consent-dark"}, std::pair{AppearanceMode::light, "consent-light"}}) {
        // A new host for each mode, with theme and mode set before the consent view is created
        // inside it.
        QWidget host;
        setEnvironmentTheme(&host, AppTheme::stellar);
        setEnvironmentAppearanceMode(&host, mode);
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(
            new ConsentConfirmView(*app.session, QLocale(QLocale::English, QLocale::UnitedStates), &host));
        host.resize(720, 640);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        shoot(host, name);
    }
}

} // namespace
} // namespace mk::test
